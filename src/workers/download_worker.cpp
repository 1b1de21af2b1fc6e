#include "workers/download_worker.h"

#include "domain/user_error.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ytdlp/ytdlp_engine.h"

#include <exception>
#include <utility>

namespace korvane {

DownloadWorker::DownloadWorker(QString url, AppSettings settings, MediaDownloadType media_type,
                               std::optional<QString> format_selector, std::optional<QString> output_folder,
                               QObject* parent, QString partial_key)
    : BaseWorker(parent)
    , _url(std::move(url))
    , _settings(std::move(settings))
    , _media_type(media_type)
    , _format_selector(std::move(format_selector))
    , _output_folder(std::move(output_folder))
    , _partial_key(std::move(partial_key))
{
    if (_output_folder && _output_folder->isEmpty())
        _output_folder.reset();
}

void DownloadWorker::stop_for_later()
{
    _keep_partial = true;
    cancel();
}

QVariant DownloadWorker::execute()
{
    try {
        const YtDlpEngine engine;
        // The engine stops its whole process tree while paused, so this callback never
        // blocks: holding the reader would only leave the engine's output in the pipe. A
        // line already read when the pause came is dropped, like one after a cancel.
        const DownloadResultMap result = engine.download(
            _url, _settings, _media_type, _format_selector, _output_folder,
            [this](const DownloadProgressRecord& record) {
                if (!is_cancelled() && !is_paused())
                    report_progress(record);
            },
            cancel_check(), [this] { return is_paused(); }, _partial_key, [this] { return _keep_partial.load(); });
        return QVariant::fromValue(result);
    } catch (const std::exception& error) {
        if (is_cancelled())
            throw UserError(QStringLiteral("Download cancelled."));
        QString text = QString::fromUtf8(error.what());
        if (text.contains(QLatin1String("ffmpeg"), Qt::CaseInsensitive) && !app_paths::is_ffmpeg_available())
            text = app_paths::ffmpeg_error_message();
        throw UserError(text);
    }
}

} // namespace korvane
