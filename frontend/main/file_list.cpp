/*
 * Holds the files as a vector of items and announces changes to the attached view in batches. The
 * view knows shown_ rows, which may lag behind the vector while an update is open, and a single
 * range remembers the rows to repaint. Appending and editing work on the items at once; flush then
 * turns the difference into model signals, immediately or when the outermost update ends. Removing
 * and moving flush first, because they speak in rows the view must already know. The free
 * functions at the end compute cells and visible items from plain geometry numbers.
 */
#include "frontend/main/file_list.h"

#include <QRandomGenerator>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace frontend {

std::string get_path_from_hint(std::string_view hint)
{
    return std::string(hint.substr(0, hint.find('\r')));
}

QString new_text_id()
{
    // The random number is below 99 and not padded, so the id has 10 or 11 digits.
    return QTime::currentTime().toString(QStringLiteral("hhmmsszzz")) +
           QString::number(QRandomGenerator::global()->bounded(99));
}

TFileList::TFileList(QObject* parent) : QAbstractListModel(parent) {}

TFileItem& TFileList::edit(int i)
{
    // The index is not checked here, and the returned reference holds only until items are next
    // added, removed or moved.
    changed(i);
    return items_[static_cast<std::size_t>(i)];
}

void TFileList::BeginUpdate() { ++update_depth_; }

void TFileList::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the depth cannot go below 0.
    if (update_depth_ > 0 && --update_depth_ == 0)
        flush();
}

void TFileList::flush()
{
    if (shown_ < count()) {
        beginInsertRows({}, shown_, count() - 1);
        // rowCount answers with shown_, so it must grow between the begin and end calls: with 3
        // rows shown and 5 items, rows 3 to 4 are announced.
        shown_ = count();
        endInsertRows();
    }
    if (changed_first_ >= 0) {
        // One range covers all the changes: edits of rows 2 and 7 repaint 2 to 7.
        const int last = std::min(changed_last_, shown_ - 1);
        if (changed_first_ <= last)
            emit dataChanged(index(changed_first_), index(last));
        changed_first_ = changed_last_ = -1;
    }
}

void TFileList::changed(int i)
{
    changed_first_ = changed_first_ < 0 ? i : std::min(changed_first_, i);
    changed_last_ = std::max(changed_last_, i);
    if (!updating())
        flush();
}

void TFileList::append(TFileItem item)
{
    items_.push_back(std::move(item));
    if (!updating())
        flush();
}

void TFileList::clear()
{
    beginResetModel();
    items_.clear();
    shown_ = 0;
    changed_first_ = changed_last_ = -1;
    endResetModel();
}

std::pair<int, int> TFileList::remove_selected()
{
    // The view hears of the removals in the rows it knows.
    flush();
    int removed = 0, last = -1;
    for (int i = 0; i < count(); ++i)
        if (item(i).selected) {
            ++removed;
            last = i;
        }
    if (removed == 0)
        return {0, 0};
    // From the end, one block of neighbours at a time.
    for (int end = count() - 1; end >= 0;) {
        if (!item(end).selected) {
            --end;
            continue;
        }
        int begin = end;
        while (begin > 0 && item(begin - 1).selected)
            --begin;
        beginRemoveRows({}, begin, end);
        items_.erase(items_.begin() + begin, items_.begin() + end + 1);
        shown_ = count();
        endRemoveRows();
        end = begin - 1;
    }
    changed_first_ = changed_last_ = -1;
    // The index counts the survivors before the last removed item: with 1, 3 and 4 selected, last
    // is 4, removed is 3 and the result is 2.
    return {removed, last - (removed - 1)};
}

void TFileList::move(int from, int to)
{
    if (!valid(from) || !valid(to) || from == to)
        return;
    flush();
    // The view's move names the row the item goes before.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    TFileItem moving = std::move(items_[static_cast<std::size_t>(from)]);
    items_.erase(items_.begin() + from);
    // After the erase, to is already the final index: moving 1 to 3 turns a b c d into a c d b,
    // while the view was told row 4.
    items_.insert(items_.begin() + to, std::move(moving));
    endMoveRows();
}

void TFileList::set_selected(int i, bool on)
{
    if (!valid(i) || item(i).selected == on)
        return;
    edit(i).selected = on;
}

void TFileList::set_all_selected(bool on)
{
    BeginUpdate();
    for (int i = 0; i < count(); ++i)
        set_selected(i, on);
    EndUpdate();
}

int TFileList::selected_count() const
{
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const TFileItem& it) { return it.selected; }));
}

void TFileList::set_marker(int i, bool on)
{
    if (valid(i) && item(i).line1_visible != on)
        edit(i).line1_visible = on;
}

int TFileList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant TFileList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_)
        return {};
    const TFileItem& it = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return it.text;
    case Qt::ToolTipRole: {
        // The hint's lines are separated by CR.
        QString hint = QString::fromStdString(it.hint);
        hint.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return hint;
    }
    default:
        return {};
    }
}

Qt::ItemFlags TFileList::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled;
}

// ---------------------------------------------------------------------------

QRectF cell_rect(const TListGeometry& g, int i)
{
    const int per_row = std::max(1, g.per_row);
    return {g.cell_w * (i % per_row), g.cell_h * (i / per_row), g.cell_w, g.cell_h};
}

std::pair<int, int> visible_items(const TListGeometry& g)
{
    if (g.count <= 0 || g.cell_h <= 0)
        return {0, -1};
    const int per_row = std::max(1, g.per_row);
    const int first = per_row * static_cast<int>(std::floor(g.view_y / g.cell_h));
    // With 3 per row, cells 100 high, view_y 150, view_h 200 and 20 items, rows 1 to 3 show, so
    // the result is 3 to 11.
    const int last = std::min(g.count, per_row * static_cast<int>(std::ceil((g.view_y + g.view_h) / g.cell_h))) - 1;
    return {std::max(0, first), last};
}

int row_count(const TListGeometry& g)
{
    const int per_row = std::max(1, g.per_row);
    return (g.count + per_row - 1) / per_row;
}

} // namespace frontend
