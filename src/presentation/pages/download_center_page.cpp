/*
 * Moves URLs from the user to the tabs and reports from the queue to the screen. Text from a
 * paste, a drop or the clipboard passes single_web_url() before it reaches a field. In the other
 * direction, a changed list rebuilds the queue tab, a task report updates its row and then goes to
 * the progress callback, and a failure opens a message box. The folder label is read back from the
 * container, so refresh() picks up a change made elsewhere.
 */
#include "presentation/pages/download_center_page.h"

#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "application/services/download_requests.h"
#include "application/services/settings_service.h"
#include "domain/readable_text.h"
#include "presentation/components/elided_label.h"
#include "presentation/pages/download_queue_tab.h"
#include "presentation/pages/download_texts.h"
#include "presentation/pages/error_box.h"
#include "presentation/pages/media_download_tab.h"
#include "presentation/pages/playlist_download_tab.h"
#include "presentation/pages/url_analysis_box.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace korvane {
namespace {

// The one http(s) URL a pasted or dropped text holds, else an empty text.
QString single_web_url(const QString& text)
{
    // Whitespace inside rejects the text as a whole, so a sentence with a link in it, or two URLs
    // on separate lines, gives an empty result.
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QRegularExpression(QStringLiteral("\\s"))))
        return QString();
    // Strict parsing refuses malformed input that Qt's default mode would try to repair. The
    // scheme check then drops the "file" URL of a local file.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return trimmed;
}

// Gives an empty text for a missing key and also for a value that is not a string, such as null,
// on which get() would throw.
QString text_of(const JsonMap& task, const char* key)
{
    const auto found = task.find(key);
    return found != task.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

} // namespace

DownloadCenterPage::DownloadCenterPage(AppContainer& container, ProgressCallback progress_callback, QWidget* parent)
    : BasePage(QStringLiteral("Download Center"),
               QStringLiteral("Download videos, playlists, and media from supported websites"), parent)
    , _container(container)
    , _progress_callback(std::move(progress_callback))
{
    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(new QLabel(tr("Save to:"), this));
    _folder = new ElidedLabel(this);
    _change_folder = new QPushButton(tr("Change Folder\u2026"), this);
    folder_row->addWidget(_folder, 1);
    folder_row->addWidget(_change_folder);
    content_layout()->addLayout(folder_row);
    connect(_change_folder, &QPushButton::clicked, this, &DownloadCenterPage::change_folder);
    show_folder();

    _tabs = new QTabWidget(this);
    _single = new MediaDownloadTab(MediaDownloadTab::Kind::SINGLE, container, _tabs);
    _playlist = new PlaylistDownloadTab(container, _tabs);
    _universal = new MediaDownloadTab(MediaDownloadTab::Kind::UNIVERSAL, container, _tabs);
    DownloadQueueManager& queue = container.download_queue_manager();
    _queue = new DownloadQueueTab(queue, _tabs);
    _tabs->addTab(_single, QStringLiteral("Single Video"));
    _tabs->addTab(_playlist, QStringLiteral("Playlist"));
    _tabs->addTab(_universal, QStringLiteral("Universal Downloader"));
    _tabs->addTab(_queue, QStringLiteral("Download Queue"));
    // At the window's smallest size all four tabs stay in view, their names shortened,
    // rather than hiding "Download Queue" behind scroll arrows.
    _tabs->setUsesScrollButtons(false);
    _tabs->setElideMode(Qt::ElideRight);
    for (int i = 0; i < _tabs->count(); ++i)
        _tabs->setTabToolTip(i, _tabs->tabText(i));
    content_layout()->addWidget(_tabs, 1);
    setAcceptDrops(true);

    // A paste while focus sits outside every field still reaches the current tab's field.
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    // Keeps the shortcut to this page and its children; the default context would answer anywhere
    // in the window. A focused line edit claims the paste key itself, so nothing is pasted twice.
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, [this] { take_url(QApplication::clipboard()->text()); });

    // Every addition ends with queue_changed, once per batch: rebuilding on each task_added
    // as well would rebuild a 500-task playlist 500 times.
    connect(&queue, &DownloadQueueManager::queue_changed, _queue, &DownloadQueueTab::rebuild);
    connect(&queue, &DownloadQueueManager::task_updated, this, &DownloadCenterPage::on_task_updated);
    connect(&queue, &DownloadQueueManager::task_failed, this, &DownloadCenterPage::on_task_failed);
}

DownloadCenterPage::~DownloadCenterPage() = default;

void DownloadCenterPage::refresh()
{
    // The folder may have been changed on the settings page meanwhile.
    show_folder();
    _queue->rebuild();
    fill_from_clipboard();
}

// Compares widgets rather than tab indexes, so the tabs can be reordered without touching this.
QLineEdit* DownloadCenterPage::current_url_field() const
{
    QWidget* current = _tabs->currentWidget();
    if (current == _single)
        return _single->analysis()->url_field();
    if (current == _playlist)
        return _playlist->analysis()->url_field();
    if (current == _universal)
        return _universal->analysis()->url_field();
    return nullptr;
}

// Both checks come before the field is touched, so false means its old text is still there. On
// success the URL replaces that text.
bool DownloadCenterPage::take_url(const QString& text)
{
    const QString url = single_web_url(text);
    QLineEdit* field = current_url_field();
    if (url.isEmpty() || field == nullptr)
        return false;
    field->setText(url);
    field->setFocus();
    return true;
}

// Looks only at the kind of data; dropEvent() judges the content. The queue tab has no field to
// fill, so it takes no drags.
void DownloadCenterPage::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (current_url_field() != nullptr && (data->hasUrls() || data->hasText()))
        event->acceptProposedAction();
}

void DownloadCenterPage::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // With several URLs the plain text is tried instead, and must itself be one URL. A dropped
    // local file yields a "file" URL, which take_url() refuses, so the drop stays unaccepted.
    const QString text =
        data->hasUrls() && data->urls().size() == 1 ? data->urls().constFirst().toString() : data->text();
    if (take_url(text))
        event->acceptProposedAction();
}

// A URL already in one of the three fields is left there, so one pasted into the Playlist tab is
// not copied to Single Video by the next refresh(). Another URL replaces what the Single Video
// field held, without moving the focus.
void DownloadCenterPage::fill_from_clipboard()
{
    const QString url = single_web_url(QApplication::clipboard()->text());
    if (url.isEmpty())
        return;
    for (const QLineEdit* field :
         {_single->analysis()->url_field(), _playlist->analysis()->url_field(), _universal->analysis()->url_field()}) {
        if (field->text().trimmed() == url)
            return;
    }
    _single->analysis()->url_field()->setText(url);
}

void DownloadCenterPage::on_task_updated(const JsonMap& task)
{
    // A task without a row ends here, so the panel gets no report about a download the queue tab
    // does not show.
    if (!_queue->update_task(task))
        return;
    if (!_progress_callback)
        return;
    // The panel shows the status as the queue's table names it, never the stored value.
    const QString status = download_texts::status_text(download_status_from_text(text_of(task, "status")));
    ProgressRecord record = ProgressRecord::object();
    record["status"] = status.toStdString();
    record["current_file_name"] = text_of(task, "title").toStdString();
    // The default also sets the type read: 0.0 keeps 42.7 where a plain 0 would cut it to 42, and
    // the std::int64_t zeros below keep sizes past 2 GiB. It covers a missing key only, so a value
    // that is present must be a number.
    record["overall_percent"] = task.value("progress", 0.0);
    // The download's own figures, not the disk tools' "Recovered Space" and "Total Saved".
    record["downloaded_bytes"] = task.value("downloaded_bytes", std::int64_t{0});
    record["total_bytes"] = task.value("total_bytes", std::int64_t{0});
    record["speed"] = text_of(task, "speed").toStdString();
    record["eta_seconds"] = text_of(task, "eta").toStdString();
    record["message"] = status.toStdString();
    _progress_callback(record);
}

void DownloadCenterPage::on_task_failed(const QString& title, const QString& message)
{
    // Both texts go in with one arg() call: with two chained calls, a title holding "%2" would
    // have the message put into it.
    show_outside_error_box(this, QStringLiteral("Download Failed"), QStringLiteral("%1\n\n%2").arg(title, message));
}

void DownloadCenterPage::show_folder()
{
    _folder->set_full_text(
        readable_text(QDir::toNativeSeparators(_container.download_requests().folder_for(QString()))));
}

void DownloadCenterPage::change_folder()
{
    const QString chosen = _choose_folder(this, tr("Download Folder"));
    if (chosen.isEmpty())
        return;
    // A copy with one field changed, so saving it keeps the other settings. The label is redrawn
    // after the save because it reads the folder back from the container.
    AppSettings settings = _container.settings();
    settings.default_download_folder = QDir(chosen).absolutePath();
    _container.settings_service().save(settings);
    show_folder();
}

} // namespace korvane
