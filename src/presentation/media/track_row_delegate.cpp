#include "presentation/media/track_row_delegate.h"

#include "domain/entities/media_library_records.h"
#include "presentation/media/thumbnail_store.h"
#include "presentation/media/track_list_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace korvane {
namespace {

const QColor TEXT(0xe6, 0xe9, 0xf2);
const QColor TEXT_PLAYING(0xff, 0x8f, 0xa3);
const QColor TEXT_MUTED(0x8a, 0x93, 0xb0);
const QColor INDEX_TEXT(0x6b, 0x73, 0x91);
const QColor HOVER(0x15, 0x1a, 0x2e);
const QColor PLAYING_BACKGROUND(255, 92, 122, 31);
const QColor BADGE_BACKGROUND(255, 92, 122, 41);
const QColor THUMB_BACKGROUND(0x1b, 0x21, 0x38);
const QColor THUMB_BORDER(0x23, 0x2a, 0x42);

} // namespace

TrackRowDelegate::TrackRowDelegate(Kind kind, QObject* parent) : QStyledItemDelegate(parent), _kind(kind) {}

QSize TrackRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), _kind == Kind::PLAYLIST ? PLAYLIST_ROW_HEIGHT : QUEUE_ROW_HEIGHT};
}

QRect TrackRowDelegate::remove_button_rect(const QRect& row_rect) const
{
    const int side = 28;
    const int right_margin = _kind == Kind::PLAYLIST ? 12 : 10;
    return {row_rect.right() - right_margin - side + 1, row_rect.center().y() - side / 2, side, side};
}

void TrackRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool playing = index.data(TrackListModel::PlayingRole).toBool();
    const bool hover = option.state.testFlag(QStyle::State_MouseOver);
    const QRect row = option.rect.adjusted(0, 2, 0, -2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (playing || hover) {
        QPainterPath background;
        background.addRoundedRect(row, 8, 8);
        painter->fillPath(background, playing ? PLAYING_BACKGROUND : HOVER);
    }

    const bool playlist = _kind == Kind::PLAYLIST;
    int x = row.left() + (playlist ? 14 : 10);
    const int spacing = playlist ? 12 : 10;
    QFont font = option.font;

    if (playing) {
        const QRect badge(x, row.center().y() - 10, 76, 20);
        QPainterPath pill;
        pill.addRoundedRect(badge, 9, 9);
        painter->fillPath(pill, BADGE_BACKGROUND);
        QFont badge_font = font;
        badge_font.setPixelSize(10);
        badge_font.setBold(true);
        painter->setFont(badge_font);
        painter->setPen(TEXT_PLAYING);
        const bool pulse = index.data(TrackListModel::PulseRole).toBool();
        painter->drawText(badge, Qt::AlignCenter, pulse ? QStringLiteral("▸ Playing") : QStringLiteral("▶ Playing"));
        x += 76 + spacing;
    }
    if (!playlist) {
        QFont index_font = font;
        index_font.setPixelSize(12);
        painter->setFont(index_font);
        painter->setPen(INDEX_TEXT);
        painter->drawText(QRect(x, row.top(), 22, row.height()), Qt::AlignCenter, QString::number(index.row() + 1));
        x += 22 + spacing;
    }

    const int thumb_side = playlist ? 52 : 48;
    const QRect thumb(x, row.center().y() - thumb_side / 2, thumb_side, thumb_side);
    QPainterPath thumb_path;
    thumb_path.addRoundedRect(thumb, 6, 6);
    painter->fillPath(thumb_path, THUMB_BACKGROUND);
    const auto item = index.data(TrackListModel::ItemRole).value<MediaItem>();
    const QImage picture = ThumbnailStore::shared().picture(item, thumb.size());
    if (!picture.isNull()) {
        painter->setClipPath(thumb_path);
        painter->drawImage(thumb, picture);
        painter->setClipping(false);
    } else {
        painter->setPen(TEXT_MUTED);
        QFont note = font;
        note.setPixelSize(18);
        painter->setFont(note);
        painter->drawText(thumb, Qt::AlignCenter, QStringLiteral("♪"));
    }
    painter->setPen(THUMB_BORDER);
    painter->drawPath(thumb_path);
    x += thumb_side + spacing;

    const QRect remove = remove_button_rect(option.rect);
    int text_right = remove.left() - spacing;
    if (playlist) {
        QFont duration_font = font;
        duration_font.setPixelSize(12);
        painter->setFont(duration_font);
        painter->setPen(TEXT_MUTED);
        const QString duration = index.data(TrackListModel::DurationTextRole).toString();
        const int width = painter->fontMetrics().horizontalAdvance(duration) + 4;
        painter->drawText(QRect(text_right - width, row.top(), width, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                          duration);
        text_right -= width + spacing;
    }

    const int text_width = std::max(0, text_right - x);
    QFont title_font = font;
    title_font.setPixelSize(13);
    title_font.setWeight(QFont::DemiBold);
    painter->setFont(title_font);
    painter->setPen(playing ? TEXT_PLAYING : TEXT);
    const QString title = painter->fontMetrics().elidedText(item.title, Qt::ElideRight, text_width);
    painter->drawText(QRect(x, row.top(), text_width, row.height() / 2), Qt::AlignLeft | Qt::AlignBottom, title);
    QFont subtitle_font = font;
    subtitle_font.setPixelSize(12);
    painter->setFont(subtitle_font);
    painter->setPen(TEXT_MUTED);
    const QString subtitle = index
                                 .data(playlist ? static_cast<int>(TrackListModel::SubtitleRole)
                                                : static_cast<int>(TrackListModel::QueueSubtitleRole))
                                 .toString();
    painter->drawText(QRect(x, row.center().y() + 3, text_width, row.height() / 2 - 3), Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(subtitle, Qt::ElideRight, text_width));

    QFont remove_font = font;
    remove_font.setPixelSize(14);
    painter->setFont(remove_font);
    painter->setPen(hover ? TEXT : TEXT_MUTED);
    painter->drawText(remove, Qt::AlignCenter, playlist ? QStringLiteral("⌫") : QStringLiteral("✕"));
    painter->restore();
}

bool TrackRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    if (event->type() == QEvent::MouseButtonDblClick) {
        _double_click_row = index.row();
        _double_click_clock.start();
        return true;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Only a double-click marks its release: two separate clicks, however quick, both play.
    const bool ends_double_click = index.row() == _double_click_row && _double_click_clock.isValid()
                                   && _double_click_clock.elapsed() < QApplication::doubleClickInterval();
    _double_click_row = -1;
    if (remove_button_rect(option.rect).contains(mouse->pos())) {
        if (!ends_double_click)
            Q_EMIT remove_requested(index.row());
        return true;
    }
    if (!ends_double_click)
        Q_EMIT play_requested(index.row());
    return true;
}

bool TrackRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && remove_button_rect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(),
                           _kind == Kind::PLAYLIST ? QStringLiteral("Remove from playlist")
                                                   : QStringLiteral("Remove from queue"),
                           view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace korvane
