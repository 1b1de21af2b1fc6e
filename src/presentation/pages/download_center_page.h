#pragma once

#include "domain/json_map.h"
#include "domain/progress_record.h"
#include "presentation/components/folder_selector.h"
#include "presentation/pages/base_page.h"

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace korvane {

class AppContainer;
class DownloadQueueTab;
class ElidedLabel;
class MediaDownloadTab;
class PlaylistDownloadTab;

// Analyses media URLs, queues their downloads and steers the download queue, in four
// tabs: "Single Video", "Playlist", "Universal Downloader" and "Download Queue", below the
// folder downloads go to (changed here, stored as the download folder setting). Every
// task report also goes to the window's progress panel. A URL pasted or dropped on the
// page lands in the current tab's field, and one found on the clipboard when the page is
// shown fills the Single Video field; nothing starts by itself. GUI thread only.
class DownloadCenterPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadCenterPage)

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit DownloadCenterPage(AppContainer& container, ProgressCallback progress_callback = {},
                                QWidget* parent = nullptr);
    ~DownloadCenterPage() override;

    bool has_refresh() const override { return true; }
    void refresh() override;

    QTabWidget* tabs() const { return _tabs; }
    MediaDownloadTab* single_tab() const { return _single; }
    PlaylistDownloadTab* playlist_tab() const { return _playlist; }
    MediaDownloadTab* universal_tab() const { return _universal; }
    DownloadQueueTab* queue_tab() const { return _queue; }

    // The URL field of the current tab, or null on the queue tab.
    QLineEdit* current_url_field() const;
    // Puts `text` into the current tab's field when it is one http(s) URL; true when it did.
    bool take_url(const QString& text);

    // Where downloads go, and the button that changes it.
    ElidedLabel* folder_label() const { return _folder; }
    QPushButton* change_folder_button() const { return _change_folder; }
    void set_folder_chooser(FolderChooser chooser) { _choose_folder = std::move(chooser); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void on_task_updated(const JsonMap& task);
    void on_task_failed(const QString& title, const QString& message);
    void fill_from_clipboard();
    void show_folder();
    void change_folder();

    AppContainer& _container;
    ProgressCallback _progress_callback;
    QTabWidget* _tabs = nullptr;
    MediaDownloadTab* _single = nullptr;
    PlaylistDownloadTab* _playlist = nullptr;
    MediaDownloadTab* _universal = nullptr;
    DownloadQueueTab* _queue = nullptr;
    ElidedLabel* _folder = nullptr;
    QPushButton* _change_folder = nullptr;
    FolderChooser _choose_folder = choose_folder_with_system_dialog;
};

} // namespace korvane
