/*
 * Wraps items into rows through one routine, arrange, which heightForWidth runs as a measurement
 * and setGeometry runs to place the items, so the height promised and the height used follow the
 * same rules. Items that report themselves empty, such as hidden widgets, are skipped in sizes and
 * placement alike. The layout owns its items until takeAt hands one out.
 */
#include "presentation/components/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace korvane {

namespace {

constexpr int DEFAULT_GAP = 8;

} // namespace

FlowLayout::FlowLayout(QWidget* parent, bool uniform_cells) : QLayout(parent), _uniform_cells(uniform_cells)
{
    if (parent == nullptr)
        setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt answers null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

int FlowLayout::count() const { return static_cast<int>(_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// A negative spacing() means none is set or inherited; an explicit 0 is kept.
int FlowLayout::gap() const { return spacing() >= 0 ? spacing() : DEFAULT_GAP; }

int FlowLayout::cell_width() const
{
    int widest = 0;
    for (const QLayoutItem* item : _items) {
        if (!item->isEmpty())
            widest = std::max(widest, item->sizeHint().width());
    }
    return widest;
}

QSize FlowLayout::minimumSize() const
{
    // One item to a row: the widest item is the least width that cuts nothing.
    QSize size;
    for (const QLayoutItem* item : _items) {
        if (!item->isEmpty())
            size = size.expandedTo(_uniform_cells ? item->sizeHint() : item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // All on one row.
    int width = 0;
    int height = 0;
    const int cell = cell_width();
    for (const QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        // The gap goes between items, not before the first: widths 50 and 70 with gap 8 give 128,
        // or 148 with uniform cells.
        width += (width > 0 ? gap() : 0) + (_uniform_cells ? cell : item->sizeHint().width());
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int cell = cell_width();
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        const int width = std::min(_uniform_cells ? cell : hint.width(), std::max(area.width(), 0));
        // QRect::right() is the last pixel inside, hence the + 1. In an area 200 wide with gap 8,
        // items of 90 end at 90 and 188; the third would end at 286, so it wraps. The first item
        // of a row stays put, or a narrow area would produce empty rows.
        if (x > area.x() && x + width > area.right() + 1) {
            x = area.x();
            y += row_height + gap();
            row_height = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), QSize(width, hint.height())));
        x += width + gap();
        row_height = std::max(row_height, hint.height());
    }
    // y already includes the top margin, so only the bottom one is added; without items the answer
    // is the two margins.
    return y + row_height - rect.y() + margins.bottom();
}

} // namespace korvane
