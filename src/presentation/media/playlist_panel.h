#pragma once

#include "domain/media_library_enums.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;

namespace korvane {

class TrackListModel;
class TrackRowDelegate;

// One playlist section of the Media Library page: the URL field, the playlist choice,
// "Create Playlist" and "Save", and the track list (a list view over a model, so only
// the visible rows are drawn). The page connects its controls.
class PlaylistPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistPanel)

public:
    PlaylistPanel(MediaStorageMode scope, QWidget* parent = nullptr);

    MediaStorageMode scope() const { return _scope; }
    QLineEdit* url_field() const { return _url; }
    QComboBox* playlist_combo() const { return _combo; }
    QPushButton* create_button() const { return _create; }
    QPushButton* save_button() const { return _save; }
    // Local audio and video files into an offline playlist; none on an online one.
    QPushButton* add_files_button() const { return _add_files; }
    QListView* track_view() const { return _view; }
    TrackListModel* model() const { return _model; }
    TrackRowDelegate* delegate() const { return _delegate; }

private:
    MediaStorageMode _scope;
    QLineEdit* _url = nullptr;
    QComboBox* _combo = nullptr;
    QPushButton* _create = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _add_files = nullptr;
    QListView* _view = nullptr;
    TrackListModel* _model = nullptr;
    TrackRowDelegate* _delegate = nullptr;
};

} // namespace korvane
