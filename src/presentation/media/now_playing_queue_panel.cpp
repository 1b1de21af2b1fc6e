/*
 * Lays out the queue header, the track list and the empty text, and shows either the list or the
 * text. The model holds the rows and the delegate draws them; the owner reaches both through the
 * accessors.
 */
#include "presentation/media/now_playing_queue_panel.h"

#include "presentation/media/thumbnail_store.h"
#include "presentation/media/track_list_model.h"
#include "presentation/media/track_row_delegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

NowPlayingQueuePanel::NowPlayingQueuePanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("nowPlayingQueue"));
    setMinimumWidth(220);
    setMaximumWidth(380);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Now Playing"), this);
    title->setObjectName(QStringLiteral("sidebarTitle"));
    _clear = new QPushButton(QStringLiteral("Clear Queue"), this);
    _clear->setObjectName(QStringLiteral("iconToolBtn"));
    header->addWidget(title);
    header->addStretch();
    header->addWidget(_clear);
    layout->addLayout(header);

    _model = new TrackListModel(this);
    _model->set_reorderable(true);
    _delegate = new TrackRowDelegate(TrackRowDelegate::Kind::QUEUE, this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("queueList"));
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _list->setSpacing(2);
    _list->setMouseTracking(true);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Reordering needs both sides: the view moves rows within itself, and the model has been told
    // above to allow it.
    _list->setDragDropMode(QAbstractItemView::InternalMove);
    _list->setDefaultDropAction(Qt::MoveAction);
    _list->setDragEnabled(true);
    _list->setAcceptDrops(true);
    _list->setDropIndicatorShown(true);
    _list->setCursor(Qt::PointingHandCursor);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_list, 1);
    _empty = new QLabel(EMPTY_TEXT, this);
    _empty->setObjectName(QStringLiteral("cardMeta"));
    _empty->setAlignment(Qt::AlignCenter);
    // Same stretch as the list, so whichever of the two is visible fills the panel.
    layout->addWidget(_empty, 1);
    // Thumbnails can arrive after their rows were painted, so each arrival repaints the viewport.
    // As the context object, the viewport also ends the connection when it goes.
    connect(&ThumbnailStore::shared(), &ThumbnailStore::ready, _list->viewport(),
            [viewport = _list->viewport()] { viewport->update(); });
    update_empty_state();
}

// Nothing here listens to the model, so whoever changes the rows has to call this afterwards.
void NowPlayingQueuePanel::update_empty_state()
{
    const bool empty = _model->rowCount() == 0;
    _list->setVisible(!empty);
    _empty->setVisible(empty);
}

} // namespace korvane
