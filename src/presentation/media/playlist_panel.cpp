/*
 * Builds the whole panel in its constructor: a toolbar with a URL row and a playlist row, above a
 * track list that takes the remaining height. The scope decides whether the toolbar gets a button
 * for adding files. The list view reads its rows from the model and has the delegate paint them,
 * while thumbnails that finish loading later trigger a repaint.
 */
#include "presentation/media/playlist_panel.h"

#include "presentation/media/thumbnail_store.h"
#include "presentation/media/track_list_model.h"
#include "presentation/media/track_row_delegate.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

PlaylistPanel::PlaylistPanel(MediaStorageMode scope, QWidget* parent) : QWidget(parent), _scope(scope)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(12);

    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("playlistToolbar"));
    auto* tools = new QVBoxLayout(toolbar);
    tools->setContentsMargins(16, 14, 16, 14);
    tools->setSpacing(8);
    auto* url_row = new QHBoxLayout;
    url_row->addWidget(new QLabel(QStringLiteral("URL"), toolbar));
    _url = new QLineEdit(toolbar);
    _url->setPlaceholderText(QStringLiteral("Paste media URL..."));
    url_row->addWidget(_url, 1);
    // For any other scope _add_files stays null, so a caller of add_files_button() must check it
    // before use.
    if (scope == MediaStorageMode::OFFLINE) {
        _add_files = new QPushButton(tr("Add Files\u2026"), toolbar);
        _add_files->setToolTip(tr("Add audio and video files from this computer; they stay where they are"));
        url_row->addWidget(_add_files);
    }
    tools->addLayout(url_row);
    auto* choice_row = new QHBoxLayout;
    choice_row->addWidget(new QLabel(QStringLiteral("Playlist"), toolbar));
    _combo = new QComboBox(toolbar);
    _combo->setMinimumWidth(220);
    choice_row->addWidget(_combo, 1);
    _create = new QPushButton(QStringLiteral("Create Playlist"), toolbar);
    _save = new QPushButton(QStringLiteral("Save"), toolbar);
    _save->setObjectName(QStringLiteral("primaryButton"));
    _save->setMinimumWidth(96);
    choice_row->addSpacing(8);
    choice_row->addWidget(_create);
    choice_row->addWidget(_save);
    tools->addLayout(choice_row);
    layout->addWidget(toolbar);

    // The panel is the parent of both objects because a view takes no ownership of its model or
    // delegate.
    _model = new TrackListModel(this);
    _delegate = new TrackRowDelegate(TrackRowDelegate::Kind::PLAYLIST, this);
    _view = new QListView(this);
    _view->setObjectName(QStringLiteral("playlistScroll"));
    _view->setFrameShape(QFrame::NoFrame);
    _view->setModel(_model);
    _view->setItemDelegate(_delegate);
    // Without tracking, the view would get mouse moves only while a button is held down.
    _view->setMouseTracking(true);
    _view->setCursor(Qt::PointingHandCursor);
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row has the same height: the view lays out thousands without asking each.
    _view->setUniformItemSizes(true);
    layout->addWidget(_view, 1);
    // The viewport is also the connection's context object, so Qt drops the connection when the
    // viewport is destroyed and the captured pointer is not used after that; the shared store
    // lives on beyond the panel. The key sent with the signal is ignored, and one finished picture
    // repaints all visible rows.
    connect(&ThumbnailStore::shared(), &ThumbnailStore::ready, _view->viewport(),
            [viewport = _view->viewport()] { viewport->update(); });
}

} // namespace korvane
