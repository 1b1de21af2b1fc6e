#pragma once

#include "domain/entities/media_info.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace korvane {

class AppContainer;
class DownloadRequests;
class QualityList;
class UrlAnalysisBox;

// The "Playlist" tab: analyse a playlist, tick the entries wanted, queue them into a
// folder named after the playlist, all with the quality of its first readable entry.
// GUI thread only.
class PlaylistDownloadTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistDownloadTab)

public:
    explicit PlaylistDownloadTab(AppContainer& container, QWidget* parent = nullptr);

    UrlAnalysisBox* analysis() const { return _analysis; }
    QLabel* info_label() const { return _info; }
    QTableWidget* entry_table() const { return _entries; }
    QualityList* quality_list() const { return _qualities; }
    QPushButton* select_all_button() const { return _select_all; }
    QPushButton* unselect_all_button() const { return _unselect_all; }
    QPushButton* invert_button() const { return _invert; }
    QPushButton* download_button() const { return _download; }
    // What the last Download did.
    QLabel* status_label() const { return _status; }
    // The analysis Download acts on: only ever that of the URL now in the field.
    const std::optional<MediaInfo>& result() const { return _result; }

private:
    void show_result(const MediaInfo& info);
    void forget_result();
    void download();
    // Sets each row's box to what `next` makes of its current state.
    template <typename Next>
    void tick_rows(Next next);

    DownloadRequests& _requests;
    QLabel* _status = nullptr;
    UrlAnalysisBox* _analysis = nullptr;
    QLabel* _info = nullptr;
    QPushButton* _select_all = nullptr;
    QPushButton* _unselect_all = nullptr;
    QPushButton* _invert = nullptr;
    QTableWidget* _entries = nullptr;
    QualityList* _qualities = nullptr;
    QPushButton* _download = nullptr;
    std::optional<MediaInfo> _result;
};

} // namespace korvane
