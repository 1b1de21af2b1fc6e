#pragma once

#include <QScrollArea>

namespace korvane {

// A vertical scroll area that asks a box layout for exactly the height its content needs at
// the current width. Given that height it shows everything with no empty band below; given
// less, because something else on the page holds a minimum, it scrolls instead of cutting.
class FittedScrollArea final : public QScrollArea {
    Q_OBJECT

public:
    explicit FittedScrollArea(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int content_height() const;

    int _last_width = -1;
};

} // namespace korvane
