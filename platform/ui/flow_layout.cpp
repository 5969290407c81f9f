/*
 * Arranges items in rows with one routine that both measures and positions, so the height promised
 * for a width matches the rows later laid out. Qt asks heightForWidth() first, which runs place()
 * without moving anything; setGeometry() runs it again and applies the result. The layout owns its
 * items until takeAt() hands one out.
 */
#include "platform/ui/flow_layout.h"

#include <QList>
#include <QPair>
#include <QWidget>

namespace ui {

FlowLayout::FlowLayout(QWidget* parent, int h_gap, int v_gap) : QLayout(parent), h_gap_(h_gap), v_gap_(v_gap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() = default;

void FlowLayout::addItem(QLayoutItem* item) { items_.emplace_back(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < count() ? items_[index].get() : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index)
{
    // Out-of-range indexes give null, which Qt's loops over a layout's items rely on to stop.
    if (index < 0 || index >= count())
        return nullptr;
    // The caller owns the item from here on, as Qt's layouts hand them out.
    QLayoutItem* item = items_[index].release();
    items_.erase(items_.begin() + index);
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    // Wide enough for the widest single item, since each can have a row to itself.
    QSize size;
    for (const auto& item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row holding everything.
    int w = 0, h = 0, n = 0;
    for (const auto& item : items_) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // The gap goes before every item but the first: three items 50 wide with a gap of 6 give
        // 162.
        w += s.width() + (n++ ? h_gap_ : 0);
        h = qMax(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    // Items of one row share its height and are centred in it.
    QList<QPair<QLayoutItem*, QRect>> row;
    // Must run before `y` and `row_height` move on, as it reads both: an item 20 high in a row of
    // 30 is set 5 lower.
    auto flush = [&] {
        if (apply)
            for (auto& [item, r] : row)
                item->setGeometry(QRect(r.x(), y + (row_height - r.height()) / 2, r.width(), r.height()));
        row.clear();
    };
    for (const auto& owned : items_) {
        QLayoutItem* item = owned.get();
        if (item->isEmpty())
            continue;
        // The minimum is applied last, so it wins over a smaller hint or maximum.
        const QSize s = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        // An item too wide for the area stays where it starts a row, so no empty row precedes it.
        // QRect::right() is one less than the true edge: in an area 100 wide from 0, an item at 56
        // fits if 44 wide and wraps if 45.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            flush();
            x = area.x();
            y += row_height + v_gap_;
            row_height = 0;
        }
        row.append({item, QRect(QPoint(x, 0), s)});
        x += s.width() + h_gap_;
        row_height = qMax(row_height, s.height());
    }
    flush();
    // `y` already includes the top margin. Two rows 20 high with a gap of 4 and no margins give
    // 44.
    return y + row_height - rect.y() + contentsMargins().bottom();
}

} // namespace ui
