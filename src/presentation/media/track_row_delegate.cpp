/*
 * Paints a track row from the model's roles and turns mouse releases on it into play or remove
 * requests. Painting runs left to right with a moving x: badge, queue number, picture, then texts
 * in the space left before the remove button. The drawn button, its click area and its tooltip
 * share one rectangle computed from the row, so they stay aligned. The only state kept between
 * events is the row and time of the last double-click.
 */
#include "presentation/media/track_row_delegate.h"

#include "domain/entities/media_library_records.h"
#include "presentation/icons/nav_icons.h"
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

// Mixes per channel: a at 200 and b at 100 with a share of 0.55 give 155. The result is opaque,
// whatever the alpha of the inputs.
QColor blend(const QColor& a, const QColor& b, double share_of_a)
{
    const double rest = 1.0 - share_of_a;
    return QColor::fromRgbF(a.redF() * share_of_a + b.redF() * rest, a.greenF() * share_of_a + b.greenF() * rest,
                            a.blueF() * share_of_a + b.blueF() * rest);
}

QColor with_alpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

} // namespace

// The view's palette, as the theme's style sheet sets it for the track lists: `color`
// (titles), `alternate-background-color` (hover and picture frames),
// `selection-background-color` (the playing row's tint) and `selection-color` (its title).
// The muted texts are the title colour drawn toward the frame colour.
TrackRowDelegate::Colours TrackRowDelegate::colours_of(const QPalette& palette)
{
    Colours colours;
    colours.text = palette.color(QPalette::Text);
    colours.frame = palette.color(QPalette::AlternateBase);
    colours.playing_text = palette.color(QPalette::HighlightedText);
    colours.muted = blend(colours.text, colours.frame, 0.55);
    colours.index = blend(colours.text, colours.frame, 0.42);
    colours.hover = colours.frame;
    // 31 of 255 is about 12 percent opacity and 41 about 16. The badge is painted over the row's
    // tint, so the two add up and the pill stands out.
    colours.playing_background = with_alpha(palette.color(QPalette::Highlight), 31);
    colours.badge_background = with_alpha(palette.color(QPalette::Highlight), 41);
    colours.thumb_border = blend(colours.text, colours.frame, 0.12);
    return colours;
}

namespace {

} // namespace

TrackRowDelegate::TrackRowDelegate(Kind kind, QObject* parent) : QStyledItemDelegate(parent), _kind(kind) {}

QSize TrackRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height depends on the kind alone, never on the entry, so no text or picture can change
    // the layout.
    return {option.rect.width(), _kind == Kind::PLAYLIST ? PLAYLIST_ROW_HEIGHT : QUEUE_ROW_HEIGHT};
}

QRect TrackRowDelegate::remove_button_rect(const QRect& row_rect) const
{
    const int side = 28;
    const int right_margin = _kind == Kind::PLAYLIST ? 12 : 10;
    // QRect::right() is the last pixel inside, hence the + 1. In a playlist row 400 wide starting
    // at 0, right() is 399 and the button starts at 360, ends at 387 and leaves 12 pixels free.
    return {row_rect.right() - right_margin - side + 1, row_rect.center().y() - side / 2, side, side};
}

void TrackRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool playing = index.data(TrackListModel::PlayingRole).toBool();
    const Colours colours = colours_of(option.palette);
    const bool hover = option.state.testFlag(QStyle::State_MouseOver);
    // Two pixels off the top and bottom leave a gap of four between the backgrounds of
    // neighbouring rows.
    const QRect row = option.rect.adjusted(0, 2, 0, -2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (playing || hover) {
        QPainterPath background;
        background.addRoundedRect(row, 8, 8);
        // The playing tint wins over the hover colour when both apply.
        painter->fillPath(background, playing ? colours.playing_background : colours.hover);
    }

    const bool playlist = _kind == Kind::PLAYLIST;
    // x is the left edge of the next element, and each one drawn adds its width and the spacing.
    // In a playlist row at 0 the picture starts at 14 and the title at 78; with the badge, which
    // takes 76 + 12, they start at 102 and 166.
    int x = row.left() + (playlist ? 14 : 10);
    const int spacing = playlist ? 12 : 10;
    QFont font = option.font;

    if (playing) {
        const QRect badge(x, row.center().y() - 10, 76, 20);
        QPainterPath pill;
        pill.addRoundedRect(badge, 9, 9);
        painter->fillPath(pill, colours.badge_background);
        QFont badge_font = font;
        badge_font.setPixelSize(10);
        badge_font.setBold(true);
        painter->setFont(badge_font);
        painter->setPen(colours.playing_text);
        const bool paused = index.data(TrackListModel::PausedRole).toBool();
        // While it plays the mark beats gently; paused, it holds still.
        const bool dim = !paused && index.data(TrackListModel::PulseRole).toBool();
        const QRect mark(badge.left() + 9, badge.center().y() - 5, 10, 10);
        // The opacity applies to everything drawn after it, so it goes back to full before the
        // badge's text.
        painter->setOpacity(dim ? 0.55 : 1.0);
        icon(paused ? QStringLiteral("pause") : QStringLiteral("play"), 10, colours.playing_text.name())
            .paint(painter, mark);
        painter->setOpacity(1.0);
        painter->drawText(badge.adjusted(mark.width() + 12, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          paused ? tr("Paused") : tr("Playing"));
        x += 76 + spacing;
    }
    if (!playlist) {
        QFont index_font = font;
        index_font.setPixelSize(12);
        painter->setFont(index_font);
        painter->setPen(colours.index);
        // Rows count from 0, the number shown from 1.
        painter->drawText(QRect(x, row.top(), 22, row.height()), Qt::AlignCenter, QString::number(index.row() + 1));
        x += 22 + spacing;
    }

    const int thumb_side = playlist ? 52 : 48;
    const QRect thumb(x, row.center().y() - thumb_side / 2, thumb_side, thumb_side);
    QPainterPath thumb_path;
    thumb_path.addRoundedRect(thumb, 6, 6);
    // Fills the frame first, so the note has a background while there is no picture.
    painter->fillPath(thumb_path, colours.frame);
    const auto item = index.data(TrackListModel::ItemRole).value<MediaItem>();
    // Asked on each paint and answered at once: a null image draws the note, and a later paint
    // takes the picture once it is decoded.
    const QImage picture = ThumbnailStore::shared().picture(item, thumb.size());
    if (!picture.isNull()) {
        // Rounds the picture's corners. The clip must be off again before the texts, which lie
        // outside this path.
        painter->setClipPath(thumb_path);
        painter->drawImage(thumb, picture);
        painter->setClipping(false);
    } else {
        const QRect note(thumb.center().x() - 10, thumb.center().y() - 10, 20, 20);
        icon(QStringLiteral("music_note"), 20, colours.muted.name()).paint(painter, note);
    }
    painter->setPen(colours.thumb_border);
    painter->drawPath(thumb_path);
    x += thumb_side + spacing;

    const QRect remove = remove_button_rect(option.rect);
    int text_right = remove.left() - spacing;
    if (playlist) {
        QFont duration_font = font;
        duration_font.setPixelSize(12);
        painter->setFont(duration_font);
        painter->setPen(colours.muted);
        const QString duration = index.data(TrackListModel::DurationTextRole).toString();
        // Measured with the font set just above; the extra 4 pixels are slack against clipping.
        const int width = painter->fontMetrics().horizontalAdvance(duration) + 4;
        painter->drawText(QRect(text_right - width, row.top(), width, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                          duration);
        text_right -= width + spacing;
    }

    // For the 400 wide playlist row the texts must end by 348; a duration 34 wide leaves 302, and
    // from x = 78 the title gets 224. A row too narrow gives 0 rather than a negative width.
    const int text_width = std::max(0, text_right - x);
    QFont title_font = font;
    title_font.setPixelSize(13);
    title_font.setWeight(QFont::DemiBold);
    painter->setFont(title_font);
    painter->setPen(playing ? colours.playing_text : colours.text);
    const QString title = painter->fontMetrics().elidedText(item.title, Qt::ElideRight, text_width);
    painter->drawText(QRect(x, row.top(), text_width, row.height() / 2), Qt::AlignLeft | Qt::AlignBottom, title);
    QFont subtitle_font = font;
    subtitle_font.setPixelSize(12);
    painter->setFont(subtitle_font);
    painter->setPen(colours.muted);
    // Queue rows have no duration column, so their role falls back to the duration when the artist
    // is unknown.
    const QString subtitle = index
                                 .data(playlist ? static_cast<int>(TrackListModel::SubtitleRole)
                                                : static_cast<int>(TrackListModel::QueueSubtitleRole))
                                 .toString();
    painter->drawText(QRect(x, row.center().y() + 3, text_width, row.height() / 2 - 3), Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(subtitle, Qt::ElideRight, text_width));

    const QRect cross(remove.center().x() - 8, remove.center().y() - 8, 16, 16);
    // The cross is 16 wide inside a button of 28, so the clickable area is larger than the
    // drawing.
    icon(QStringLiteral("remove"), 16, (hover ? colours.text : colours.muted).name()).paint(painter, cross);
    painter->restore();
}

bool TrackRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    // Qt sends press, release, double-click, release. The first release has already made its
    // request, so this notes the row for the second one to be ignored: a double-click on row 3
    // asks to play it once.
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
    // Cleared on each left release, so one double-click swallows one release at most. A release
    // held past the double-click interval counts as a click of its own.
    _double_click_row = -1;
    if (remove_button_rect(option.rect).contains(mouse->pos())) {
        // After the first release removed a row, another may stand in its place; the second
        // release must not remove that too.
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
    // Elsewhere on the row the base class shows the model's tooltip, which is the title.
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
