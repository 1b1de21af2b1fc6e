#pragma once

#include <QLayout>
#include <QList>

namespace korvane {

// Lays its widgets out left to right and starts a new row when the next one would not
// fit, so a row of check boxes or buttons never cuts a label short at a narrow width.
// With `uniform_cells` every item gets the width of the widest, which lines the items up
// in columns (a grid of check boxes); without, each keeps its own width (a row of buttons).
class FlowLayout final : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr, bool uniform_cells = false);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `apply` is false); answers the height used.
    int arrange(const QRect& rect, bool apply) const;
    int cell_width() const;
    int gap() const;

    QList<QLayoutItem*> _items;
    bool _uniform_cells = false;
};

} // namespace korvane
