#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPalette>
#include <QRect>
#include <QStyledItemDelegate>

namespace korvane {

// Draws one track row of a playlist or of the now-playing queue, in colours taken from the
// view's palette (which the theme's style sheet sets, see colours_of), and turns clicks
// into play and remove requests: a click on the remove button removes, a click anywhere
// else plays.
class TrackRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrackRowDelegate)

public:
    enum class Kind { PLAYLIST, QUEUE };
    static constexpr int PLAYLIST_ROW_HEIGHT = 72;
    static constexpr int QUEUE_ROW_HEIGHT = 64;

    explicit TrackRowDelegate(Kind kind, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    struct Colours {
        QColor text;
        QColor muted;
        QColor index;
        QColor frame;
        QColor hover;
        QColor playing_text;
        QColor playing_background;
        QColor badge_background;
        QColor thumb_border;
    };
    static Colours colours_of(const QPalette& palette);

    // Where the remove button of a row drawn in `row_rect` sits (tests click it).
    QRect remove_button_rect(const QRect& row_rect) const;

Q_SIGNALS:
    void play_requested(int row);
    void remove_requested(int row);

private:
    Kind _kind;
    // Where the last double-click landed: the release that ends it belongs to the click
    // that already started the track.
    int _double_click_row = -1;
    QElapsedTimer _double_click_clock;
};

} // namespace korvane
