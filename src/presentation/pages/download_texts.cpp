/*
 * Turns sizes, times, statuses, engine errors and request outcomes into short display strings. The
 * functions are stateless and can be called in any order; media_text reuses duration_text, so an
 * unknown length reads "-" there too.
 */
#include "presentation/pages/download_texts.h"

#include "domain/entities/download_request.h"
#include "domain/entities/media_info.h"
#include "presentation/media/duration_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace korvane::download_texts {

QString byte_text(std::int64_t bytes)
{
    if (bytes <= 0)
        return QStringLiteral("-");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    auto value = static_cast<double>(bytes);
    int unit = 0;
    // Stopping at index 4 keeps the lookup inside the five units, so 2048 TB stays "2048.0 TB".
    // The test precedes rounding: 1048575 bytes gives "1024.0 KB", not "1.0 MB".
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString duration_text(std::int64_t seconds)
{
    // The queue shows "-" for an unknown length where the player's clock shows "0:00".
    return seconds <= 0 ? QStringLiteral("-") : format_duration(static_cast<double>(seconds));
}

QString status_text(DownloadStatus status)
{
    QString text = to_text(status);
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QString media_text(const MediaInfo& info)
{
    return QStringList{QStringLiteral("Title: ") + info.title,
                       QStringLiteral("Duration: ") + duration_text(info.duration),
                       QStringLiteral("Channel: ") + info.channel, QStringLiteral("Platform: ") + info.platform}
        .join(QLatin1Char('\n'));
}

QString error_line(const QString& error, int length)
{
    QString line;
    // Takes the first line that isn't blank; trimming also drops the "\r" of Windows line ends.
    // Blank input leaves the result empty.
    for (const QString& candidate : error.split(QLatin1Char('\n'))) {
        if (!candidate.trimmed().isEmpty()) {
            line = candidate.trimmed();
            break;
        }
    }
    // "ERROR: [generic] x: Unable to ...", "yt_dlp.utils.DownloadError: ERROR: ...".
    static const QRegularExpression noise(QStringLiteral("^(?:(?:[A-Za-z_][\\w]*\\.)+[A-Z]\\w*(?:Error|Exception):\\s*|"
                                                         "ERROR:\\s*|WARNING:\\s*|\\[[^\\]]+\\]\\s*[^\\s:]*:\\s*)+"));
    // The repeated group strips stacked prefixes in one pass, and the anchor spares the same marks
    // later in the text.
    line.remove(noise);
    if (!line.isEmpty())
        line[0] = line.at(0).toUpper();
    // One character is reserved for the ellipsis; a length of 1 or less turns cutting off.
    if (length > 1 && line.size() > length)
        line = line.left(length - 1).trimmed() + QChar(0x2026);
    return line;
}

QString outcome_text(const DownloadRequestOutcome& outcome, const QString& what)
{
    const auto tr = [](const char* text, int n = -1) {
        return QCoreApplication::translate("korvane::DownloadCenterPage", text, nullptr, n);
    };
    QStringList parts;
    const auto queued = static_cast<int>(outcome.task_ids.size());
    const QString folder = QDir::toNativeSeparators(outcome.folder);
    // Both values go into one arg() call, so a "%2" inside a title is not taken for a placeholder.
    if (queued > 0 && !what.isEmpty())
        parts.append(tr("Queued %1 into %2.").arg(what, folder));
    else if (queued > 0)
        parts.append(tr("Queued %n download(s) into %1.", queued).arg(folder));
    // The single-item wording needs an empty queue; otherwise the count is reported.
    if (outcome.already_in_library > 0 && !what.isEmpty() && queued == 0)
        parts.append(
            tr("%1 is already in the Media Library: its file is used instead of downloading it again.").arg(what));
    else if (outcome.already_in_library > 0)
        parts.append(tr("%n video(s) already in the Media Library were left out.", outcome.already_in_library));
    parts.append(outcome.notices);
    return parts.join(QLatin1Char(' '));
}

} // namespace korvane::download_texts
