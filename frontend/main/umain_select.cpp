// Selection and navigation in the file list: the current item, clicks with
// Shift and Ctrl, the rubber band, the arrow keys, removal, reordering by
// dragging an item, and the previous and next buttons of step 2.
#include "frontend/main/umain.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/file_list_view.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <unistd.h>

namespace frontend {

// The item that clicks, arrow keys and the buttons of step 2 start from; -1 stands for no current
// item, as after select_all or once the list has been emptied.
int selected_index = -1;
// Where a Shift range began. ListBox1KeyDown stores it when Shift goes down while shift_anchor_set
// is false. A plain selection clears the flag, so the next Shift press takes a new anchor; the
// number itself stays in place until then.
int shift_anchor = 0;
bool shift_anchor_set = false;

namespace {

// Least time between the press and a move that may start an item drag, so that a slight shake
// during a click does not become a drag.
constexpr int kDragDelayMs = 50;
// An item dragged inside the list: the process and the item's index.
const QString kItemMime = QStringLiteral("application/x-tervalon-file-item");

} // namespace

// Publishes selected_index: the list item takes it over, the viewport is repainted and
// current_item_changed goes out. Callers therefore set selected_index first.
void TfMain::restart_read_pages()
{
    ListBoxItem1->current = selected_index;
    ListBox1->viewport()->update();
    emit current_item_changed();
}

// An index outside the list is ignored, so a caller may pass count - 1 of an empty list, which is
// -1.
void TfMain::scroll_into_view(int i)
{
    if (files->valid(i))
        ListBox1->scrollTo(files->index(i));
}

// ---------------------------------------------------------------------------
// The current item and the selection

void TfMain::select_file_item(int _i)
{
    // With Shift the range runs from the current item, not from shift_anchor, and includes both
    // ends: with 3 current, a click on 6 selects 3, 4, 5 and 6. Items outside the range keep their
    // state. Without a current item there is no range, and the other branch runs.
    if (shift_down && selected_index != -1) {
        files->BeginUpdate();
        for (int i = std::min(selected_index, _i); i <= std::max(selected_index, _i); ++i)
            files->set_selected(i, true);
        files->set_selected(_i, true);
        files->EndUpdate();
    } else {
        shift_anchor_set = false;
        // This does nothing while Ctrl is held, so a Ctrl click adds the item to what is already
        // selected. The new item is marked after the clearing, because the clearing takes in its
        // flag as well.
        deselect_selected(_i);
        files->set_selected(_i, true);
    }
    selected_index = _i;
    restart_read_pages();
}

// Clears in two passes: the visible items first, with the new one already marked, then the whole
// list, the new item included. The caller has to select that item again, as select_file_item does.
void TfMain::deselect_selected(int _new_sel_ind)
{
    if (shift_down || ctrl_down || files->count() == 0)
        return;
    update_selection_for_visible_items(false, _new_sel_ind);
    files->set_all_selected(false);
}

// _new_sel_ind is selected and left out of the clearing; -1 means there is no such item. With
// _update set, the other visible items keep their flags and are just handed to edit().
void TfMain::update_selection_for_visible_items(bool _update, int _new_sel_ind)
{
    const auto [first, last] = visible_items(ListBox1->geometry_now());
    files->BeginUpdate();
    if (_new_sel_ind != -1)
        files->set_selected(_new_sel_ind, true);
    for (int i = first; i <= last && i < files->count(); ++i) {
        if (_update)
            files->edit(i); // painted from its flag
        else if (i != _new_sel_ind)
            files->set_selected(i, false);
    }
    files->EndUpdate();
}

void TfMain::invert_file_selection(int index)
{
    if (files->valid(index))
        files->set_selected(index, !files->selected(index));
}

// Adds an item without clearing others, for the rubber band. band_pass calls it in rising order,
// so the last item the band covers ends up current.
void TfMain::select_file_item_more(int _i)
{
    files->set_selected(_i, true);
    selected_index = _i;
    restart_read_pages();
}

// Does nothing while Shift or Ctrl is held, so a band drawn then adds to the selection and items
// it has left again stay selected.
void TfMain::deselect_file_item(int _i)
{
    if (!shift_down && !ctrl_down)
        files->set_selected(_i, false);
}

// With the whole list selected no single item is current. A step to the right after this starts
// from -1 and so goes to item 0.
void TfMain::select_all()
{
    files->set_all_selected(true);
    selected_index = -1;
    restart_read_pages();
}

// Does not call restart_read_pages: step_item and step_row come through here on the way to a new
// current item and publish once at their end, rather than announcing -1 in between.
void TfMain::deselect_all()
{
    files->set_all_selected(false);
    selected_index = -1;
}

void TfMain::SelectAll1Execute()
{
    if (current_step == 1 && files->count() > 0)
        select_all();
}

// ---------------------------------------------------------------------------
// Keys

void TfMain::ListBox1KeyDown(QKeyEvent* e)
{
    // The key is tested beside the modifiers, because the flags sent with the press of Shift
    // itself need not include it yet. The same holds for Ctrl below.
    const bool shift = (e->modifiers() & Qt::ShiftModifier) || e->key() == Qt::Key_Shift;
    // The anchor survives the release of Shift, so pressing Shift again goes on with the same
    // range until a plain selection clears shift_anchor_set. The shift_down test keeps key repeat
    // from counting as a new press.
    if (!shift_down && shift && e->key() == Qt::Key_Shift && !shift_anchor_set) {
        shift_anchor = selected_index;
        shift_anchor_set = true;
    }
    shift_down = shift;
    ctrl_down = (e->modifiers() & Qt::ControlModifier) || e->key() == Qt::Key_Control;
}

void TfMain::ListBox1KeyUp(QKeyEvent* e)
{
    // The released key no longer counts as held.
    shift_down = (e->modifiers() & Qt::ShiftModifier) && e->key() != Qt::Key_Shift;
    ctrl_down = (e->modifiers() & Qt::ControlModifier) && e->key() != Qt::Key_Control;
    // Arrow steps are made on release, and in this handler just together with Shift or Ctrl. An
    // arrow released alone ends here.
    if (!shift_down && !ctrl_down)
        return;
    switch (e->key()) {
    case Qt::Key_Left: Left1Execute(); break;
    case Qt::Key_Up: Up1Execute(); break;
    case Qt::Key_Right: Right1Execute(); break;
    case Qt::Key_Down: Down1Execute(); break;
    default: break;
    }
}

// The test s <= 0 covers both ends of the matter: item 0 has nothing before it, and -1 means no
// current item.
void TfMain::Left1Execute()
{
    const int s = selected_index;
    if (s <= 0 || s > files->count())
        return;
    step_item(s, s - 1);
}

// Here -1 is let through, so with no current item the step goes to item 0. In an empty list count
// - 1 is -1 as well, and the first test returns.
void TfMain::Right1Execute()
{
    const int s = selected_index;
    if (s >= files->count() - 1 || s < -1)
        return;
    step_item(s, s + 1);
}

// Moves the current item from s to its neighbour t. The callers check the bounds, as t goes on to
// set_selected without a test.
void TfMain::step_item(int s, int t)
{
    if (ScrollBar1->opacity() > 0)
        scroll_into_view(t);
    if (shift_down) {
        // Moving back towards the anchor gives up the item left behind.
        const bool towards_anchor = t < s ? s > shift_anchor : s < shift_anchor;
        // With the anchor at 2, a step from 5 to 4 comes back towards it, so 5 is toggled off and
        // 2 to 4 stay selected. A step from 2 to 1 leads away from it, so 1 joins the range.
        if (towards_anchor)
            invert_file_selection(s);
        else
            files->set_selected(t, true);
    } else {
        shift_anchor_set = false;
        deselect_all();
        files->set_selected(t, true);
    }
    selected_index = t;
    restart_read_pages();
    update_listbox();
}

// A row up is per_row items back. With 4 in a row, item 6 goes to item 2, while item 2 would give
// -2 and goes to item 0 instead. That case runs through select_file_item, which with Shift selects
// the whole stretch from the current item to 0.
void TfMain::Up1Execute()
{
    if (current_step == 1) {
        const int s = selected_index;
        const int t = s - ListBox1->per_row();
        if (t < 0) {
            if (ScrollBar1->opacity() > 0)
                scroll_into_view(0);
            select_file_item(0);
        } else {
            step_row(s, t);
        }
    }
    update_listbox();
}

// The mirror of Up1Execute: with 4 in a row and 10 items, item 3 goes to 7, while 7 would give 11
// and ends on item 9. With no current item the sum is per_row - 1.
void TfMain::Down1Execute()
{
    if (current_step == 1) {
        const int s = selected_index;
        const int t = s + ListBox1->per_row();
        const int count = files->count();
        if (t < count - 1) {
            step_row(s, t);
        } else {
            scroll_into_view(count - 1);
            select_file_item(count - 1);
        }
    }
    update_listbox();
}

void TfMain::step_row(int s, int t)
{
    scroll_into_view(t);
    if (shift_down && t != s) {
        // Items beyond the anchor join the range; those between the anchor
        // and the new item change their state.
        files->BeginUpdate();
        // With the anchor at 5 and a step from 7 to 3, items 3 and 4 lie beyond the anchor and are
        // selected, while 5, 6 and 7 are toggled and so go off. Where t lies on the near side of
        // the anchor, it is left out of the toggling to stay selected.
        for (int k = std::min(s, t); k <= std::max(s, t); ++k) {
            const bool beyond = t < s ? k < shift_anchor : k > shift_anchor;
            if (beyond)
                files->set_selected(k, true);
            else if (k != t)
                invert_file_selection(k);
        }
        // The loop toggles the anchor when it lies in the stretch, as in a step from 5 down to 9
        // with the anchor at 5. It belongs to the range, so it is selected again.
        files->set_selected(shift_anchor, true);
        files->EndUpdate();
    } else {
        shift_anchor_set = false;
        deselect_all();
        // Nothing is selected after deselect_all, so toggling t selects it; an index outside the
        // list is ignored on the way.
        invert_file_selection(t);
    }
    selected_index = t;
    restart_read_pages();
}

// ---------------------------------------------------------------------------
// Removal and reordering

void TfMain::Del1Execute() { remove_selection(false); }

void TfMain::Del2Execute() { remove_selection(true); }

void TfMain::remove_selection(bool backspace)
{
    if (current_step != 1)
        return;
    // Held to the end of the method, so that the removal and the choice of the next current item
    // happen under one lock.
    plat::Lock guard(*CS_block_list);
    int p = files->remove_selected().second;
    if (files->count() > 0) {
        // Delete makes the item now in the first gap current, Backspace the one before it.
        if (backspace && p > 0)
            --p;
        // If items 2 and 3 of 6 are removed, p is 2: Delete makes the former item 4 current,
        // Backspace item 1. When the tail is removed, p equals the new count and is cut back to
        // the last item.
        select_file_item(std::min(p, files->count() - 1));
    } else {
        // Nothing is left to show, so the name and the four images are emptied before
        // restart_read_pages announces the change.
        selected_index = -1;
        ed_filename.clear();
        bmp_original = bmp_edited = bmp_edited_small = bmp_original_small = QImage();
        restart_read_pages();
    }
    update_files_actions();
    update_listbox();
}

void TfMain::move_to(int _ind_from, int _ind_to)
{
    if (!files->valid(_ind_from) || !files->valid(_ind_to))
        return;
    // The item lands just before the target.
    const int at = _ind_from < _ind_to ? _ind_to - 1 : _ind_to;
    // From 1 to 4 this gives 3, since taking item 1 out shifts the target from 4 to 3. From 4 to 1
    // it gives 1, as nothing before the target moves. From 1 to 2 it gives 1, the item's own
    // place, and the order stays.
    files->move(_ind_from, at);
    // Done here because select_file_item would keep the old selection if Shift or Ctrl were held.
    files->set_all_selected(false);
    select_file_item(at);
}

// ---------------------------------------------------------------------------
// Items: clicks and drags

void TfMain::ListBoxItem1MouseDown(int index, QMouseEvent* /*e*/)
{
    mouse_down = true;
    const qint64 t = now_ms();
    down_time = t;
    // The double click is timed here, since list_event sends both the press and Qt's own
    // double-click event to this method. The second press opens the item and does not renew the
    // time stamp.
    if (t - item_double_click < 300) {
        open_view(index);
        return;
    }
    item_double_click = t;
    ListBox1->setFocus();
}

void TfMain::ListBoxItem1MouseMove(int index, QMouseEvent* e)
{
    // While a band is being drawn, moves that began on an item still belong to the band.
    if (files_select) {
        if (e->buttons() & Qt::LeftButton)
            ListBox1MouseMove(e);
        return;
    }
    if (now_ms() - down_time < kDragDelayMs)
        return;
    if (!(e->buttons() & Qt::LeftButton)) {
        drag_started = false;
        return;
    }
    // One press gives one drag: drag_started holds while it runs, and mouse_down is cleared when
    // it ends.
    if (!mouse_down || drag_started || !files->valid(index))
        return;
    drag_started = true;
    auto* data = new QMimeData;
    // The text is the process id, a space and the index, such as "812 3". dragged_item takes it
    // apart again.
    data->setData(kItemMime, QStringLiteral("%1 %2").arg(::getpid()).arg(index).toLatin1());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(ListBox1->snapshot(index));
    // Keeps the picture under the pointer where it was grabbed: for an item at (100, 40) and a
    // press at (130, 60) the hot spot is (30, 20).
    drag->setHotSpot(e->position().toPoint() - ListBox1->item_rect(index).topLeft());
    // Returns when the drag is over. A drop on this list has run ListBoxItem1DragDrop by then, so
    // the flags are reset after it.
    drag->exec(Qt::MoveAction);
    drag->deleteLater();
    drag_started = false;
    mouse_down = false;
}

void TfMain::ListBoxItem1MouseUp(int index, QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        return;
    // select_file_item works from these two fields, so they are brought up to date from the event
    // first. Selecting on release rather than on press leaves the selection alone when an item is
    // pressed to be dragged.
    shift_down = e->modifiers() & Qt::ShiftModifier;
    ctrl_down = e->modifiers() & Qt::ControlModifier;
    mouse_down = false;
    if (files_select || form_resize) {
        FormMouseUp(e);
        return;
    }
    select_file_item(index);
    selected_index = index;
    restart_read_pages();
    ListBox1->setFocus();
}

namespace {

// The list item a drag carries, when it comes from this program's list.
int dragged_item(const QMimeData* data)
{
    if (!data || !data->hasFormat(kItemMime))
        return -1;
    const QList<QByteArray> parts = data->data(kItemMime).split(' ');
    // An item from another running copy of the program carries a different process id. Its index
    // means nothing in this list, so it gives -1 like data in another format.
    if (parts.size() != 2 || parts[0].toLongLong() != ::getpid())
        return -1;
    bool ok = false;
    const int index = parts[1].toInt(&ok);
    return ok ? index : -1;
}

} // namespace

void TfMain::ListBoxItem1DragOver(int index, QDragMoveEvent* e)
{
    const int source = dragged_item(e->mimeData());
    // Takes the marker from the item the pointer has just left. Testing line1_visible first keeps
    // set_marker from being called for the whole list on every move.
    for (int i = 0; i < files->count(); ++i)
        if (i != index && files->item(i).line1_visible)
            files->set_marker(i, false);
    if (source >= 0) {
        files->set_marker(index, true);
        e->setDropAction(Qt::MoveAction);
    } else {
        e->setDropAction(e->possibleActions() & Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction);
    }
    e->accept();
}

void TfMain::ListBoxItem1DragLeave()
{
    files->BeginUpdate();
    for (int i = 0; i < files->count(); ++i)
        files->set_marker(i, false);
    files->EndUpdate();
}

void TfMain::ListBoxItem1DragDrop(int index, QDropEvent* e)
{
    const int source = dragged_item(e->mimeData());
    // Data that is not an item of this list goes the same way as files dropped on Label21.
    if (source < 0) {
        Label21DragDrop(e->mimeData());
        e->acceptProposedAction();
        return;
    }
    ListBoxItem1DragLeave();
    e->setDropAction(Qt::MoveAction);
    e->accept();
    // An item let go on itself keeps its place, and the selection is not touched either.
    if (source == index) {
        drag_started = false;
        return;
    }
    move_to(source, index);
    drag_started = false;
    update();
}

// ---------------------------------------------------------------------------
// The rubber band

void TfMain::ListBox1MouseDown(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // These values differ from the rectangle set below on purpose, since band_pass returns
        // early for an unchanged band. The rectangle lies above and to the left of the content,
        // touches no cell, and so makes the pass deselect.
        rec1_x = rec1_y = -5;
        rec1_w = rec1_h = 1;
        Rectangle1->setGeometry(-6, -6, 1, 1);
        const QPointF at = e->globalPosition();
        // Kept in screen coordinates; ListBox1MouseMove converts them with the scroll position of
        // the moment.
        pos_x1 = at.x();
        pos_y1 = at.y();
        files_select = true;
        // The band's first look: a press on the background clears the
        // visible rows, unless Shift or Ctrl keeps them.
        shift_down = e->modifiers() & Qt::ShiftModifier;
        ctrl_down = e->modifiers() & Qt::ControlModifier;
        band_pass();
    }
    shift_down = e->modifiers() & Qt::ShiftModifier;
    ctrl_down = e->modifiers() & Qt::ControlModifier;
    mouse_down = true;
    ListBox1->setFocus();
}

void TfMain::FilesRect1MouseDown(QMouseEvent* e)
{
    files_select = true;
    // Here the rectangle and the stored band agree, and no pass is run, so the selection stays as
    // it is until the pointer moves.
    Rectangle1->setGeometry(0, 0, 0, 0);
    rec1_x = rec1_y = rec1_w = rec1_h = 0;
    shift_down = e->modifiers() & Qt::ShiftModifier;
    ctrl_down = e->modifiers() & Qt::ControlModifier;
    mouse_down = true;
    // The band starts on the list's left or right edge, at the press's height.
    const QPoint press = ListBox1->viewport()->mapFromGlobal(e->globalPosition().toPoint());
    // In a viewport 600 wide, a press at -12 starts the band at 0 and one at 640 starts it at 599.
    const int x = press.x() < 0 ? 0 : ListBox1->viewport()->width() - 1;
    const QPoint start = ListBox1->viewport()->mapToGlobal(QPoint(x, press.y()));
    pos_x1 = start.x();
    pos_y1 = start.y();
}

void TfMain::ListBox1MouseMove(QMouseEvent* e)
{
    // Ends the band even if the release of the button was not seen here.
    if (!(e->buttons() & Qt::LeftButton)) {
        files_select = false;
        return;
    }
    if (!files_select)
        return;
    const QPointF cur = e->globalPosition();
    const QRectF band = QRectF(QPointF(pos_x1, pos_y1), cur).normalized();
    QWidget* viewport = ListBox1->viewport();
    const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
    // At a scroll offset of 300, a band that starts 50 below the viewport's top starts at 350 in
    // the content.
    const int vy = ListBox1->view_y();
    // In content coordinates, for the hit test.
    const QRect content(static_cast<int>(band.x() - origin.x()), static_cast<int>(band.y() - origin.y()) + vy,
                        static_cast<int>(band.width()), static_cast<int>(band.height()));
    // Rectangle1 carries the band to band_pass; Rectangle2 is the one the user sees over the list.
    Rectangle1->setGeometry(content);
    // Over the visible part of the list.
    const int top = std::max(0, content.y() - vy);
    // Scrolled by 300, a band from 260 with height 100 has 40 above the view: top becomes 0 and a
    // height of 60 is left to show.
    const int above = std::max(0, vy - content.y());
    const int height = std::min(viewport->height(), content.height() - above);
    const QPoint list_at = viewport->mapTo(Layout4, QPoint(0, 0));
    Rectangle2->setGeometry(list_at.x() + content.x(), list_at.y() + top, content.width(), std::max(0, height));
    Rectangle2->show();
    Rectangle2->raise();
    band_pass();
}

void TfMain::band_pass()
{
    const QRect band = Rectangle1->geometry();
    // The pointer can move without changing the band in whole units; the items are then left
    // alone.
    if (band.x() == rec1_x && band.y() == rec1_y && band.width() == rec1_w && band.height() == rec1_h)
        return;
    rec1_x = band.x();
    rec1_y = band.y();
    rec1_w = band.width();
    rec1_h = band.height();
    if (files->count() == 0)
        return;
    const TListGeometry g = ListBox1->geometry_now();
    const auto [first, last] = visible_items(g);
    files->BeginUpdate();
    // Just the visible cells are tested, so items scrolled out of view keep their state. A cell
    // whose edge the band touches counts as covered.
    for (int i = first; i <= last; ++i) {
        const QRectF cell = cell_rect(g, i);
        if (rect_inside(rec1_y + rec1_h, rec1_x + rec1_w, rec1_y, rec1_x, cell.bottom(), cell.right(), cell.top(),
                        cell.left()))
            select_file_item_more(i);
        else
            deselect_file_item(i);
    }
    files->EndUpdate();
}

void TfMain::ListBox1MouseUp(QMouseEvent* e) { FormMouseUp(e); }

// ---------------------------------------------------------------------------
// Step 2: previous and next image

void TfMain::Next1Click()
{
    // The file name and the edited image were made for the item shown so far, so they are emptied
    // before the message is posted. This happens on the last item too, where Right1Execute moves
    // nothing.
    Right1Execute();
    update_prev_next();
    ed_filename.clear();
    stop_full_edit = true;
    bmp_edited = QImage();
    gMessageHandler->PostMessage(1, 1, 0);
}

void TfMain::Prev1Click()
{
    // Takes the same steps as Next1Click; here item 0 is the end where the current item stays.
    Left1Execute();
    update_prev_next();
    ed_filename.clear();
    stop_full_edit = true;
    bmp_edited = QImage();
    gMessageHandler->PostMessage(1, 1, 0);
}

// With 3 items and the box checked, item 0 enables Next alone and item 2 Prev alone. In an empty
// list -1 is not below -1, so both are off.
void TfMain::update_prev_next()
{
    const bool preview = CheckBox1->isChecked();
    Prev11->setEnabled(preview && selected_index > 0);
    Next11->setEnabled(preview && selected_index < files->count() - 1);
}

} // namespace frontend

// ---------------------------------------------------------------------------
// Events of the list, its panel and its scroll bar

namespace frontend {

// Returns true when the event is dealt with and must not reach the widget, false to let the widget
// have it as well. The watched object is looked at first, then the type of event.
bool TfMain::list_event(QObject* watched, QEvent* e)
{
    if (!ListBox1)
        return false;
    const QEvent::Type type = e->type();
    // Items of this list are moved, files are linked if the source offers that and copied
    // otherwise, and other data is refused. Qt sends the later moves and the drop to a widget that
    // has accepted the enter event, so this answer decides whether they come.
    auto accept_drag = [](QDropEvent* d) {
        const QMimeData* data = d->mimeData();
        if (dragged_item(data) >= 0 || (data && data->hasUrls())) {
            d->setDropAction(dragged_item(data) >= 0                        ? Qt::MoveAction
                             : d->possibleActions() & Qt::LinkAction ? Qt::LinkAction
                                                                    : Qt::CopyAction);
            d->accept();
        } else {
            d->ignore();
        }
    };

    if (watched == ListBox1->viewport()) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(e);
            // Remembered until the release, so that moves and the release go to the item that was
            // pressed, wherever the pointer is by then.
            pressed_item_ = ListBox1->item_at(m->position().toPoint());
            if (type == QEvent::MouseButtonDblClick && pressed_item_ < 0 && m->button() == Qt::LeftButton) {
                FilesRect1DblClick();
                return true;
            }
            if (pressed_item_ >= 0)
                ListBoxItem1MouseDown(pressed_item_, m);
            else
                ListBox1MouseDown(m);
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (pressed_item_ >= 0 && (m->buttons() & Qt::LeftButton))
                ListBoxItem1MouseMove(pressed_item_, m);
            else
                ListBox1MouseMove(m);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const int item = pressed_item_;
            // Reset before the branches, so that the early return for the right button leaves no
            // pressed item behind.
            pressed_item_ = -1;
            if (m->button() == Qt::RightButton) {
                show_list_popup();
                return true;
            }
            if (item >= 0)
                ListBoxItem1MouseUp(item, m);
            else
                ListBox1MouseUp(m);
            return true;
        }
        case QEvent::Wheel:
            ListBox1MouseWheel(static_cast<QWheelEvent*>(e));
            return true;
        case QEvent::DragEnter:
            accept_drag(static_cast<QDropEvent*>(e));
            return true;
        case QEvent::DragMove: {
            auto* d = static_cast<QDragMoveEvent*>(e);
            const int i = ListBox1->item_at(d->position().toPoint());
            if (i >= 0) {
                ListBoxItem1DragOver(i, d);
            } else {
                ListBoxItem1DragLeave();
                // An item is dropped onto another item only.
                if (dragged_item(d->mimeData()) >= 0)
                    d->ignore();
                else
                    accept_drag(d);
            }
            return true;
        }
        case QEvent::DragLeave:
            ListBoxItem1DragLeave();
            return true;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            const int i = ListBox1->item_at(d->position().toPoint());
            if (i >= 0) {
                ListBoxItem1DragDrop(i, d);
            } else {
                // An item let go on the background stays where it was and just loses the markers;
                // files dropped there are handed on.
                ListBoxItem1DragLeave();
                if (dragged_item(d->mimeData()) < 0) {
                    Label21DragDrop(d->mimeData());
                    d->acceptProposedAction();
                }
            }
            return true;
        }
        default:
            return false;
        }
    }
    if (watched == ListBox1) {
        static const Qt::Key moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                        Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
        auto is_move = [](int key) { return std::find(std::begin(moves), std::end(moves), key) != std::end(moves); };
        switch (type) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            // Records Shift and Ctrl; the step itself follows when the key is released. Keys
            // outside the list above, apart from Shift and Ctrl, go on to the widget.
            ListBox1KeyDown(k);
            // The list's own navigation is replaced by the window's.
            return is_move(k->key()) || k->key() == Qt::Key_Shift || k->key() == Qt::Key_Control;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            ListBox1KeyUp(k);
            return is_move(k->key());
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            ListBox1->viewport()->update();
            return false;
        default:
            return false;
        }
    }
    if (watched == ScrollBar1) {
        switch (type) {
        // Enter and Leave are passed on to the bar as well, while press, move, release and wheel
        // are handled here in its place.
        case QEvent::Enter: ScrollBar1MouseEnter(); return false;
        case QEvent::Leave: ScrollBar1MouseLeave(); return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: ScrollBar1MouseDown(static_cast<QMouseEvent*>(e)); return true;
        case QEvent::MouseMove: ScrollBar1MouseMove(static_cast<QMouseEvent*>(e)); return true;
        case QEvent::MouseButtonRelease: ScrollBar1MouseUp(static_cast<QMouseEvent*>(e)); return true;
        case QEvent::Wheel: ListBox1MouseWheel(static_cast<QWheelEvent*>(e)); return true;
        default: return false;
        }
    }
    if (watched == Label21 || watched == Layout4 || watched == FilesRect) {
        switch (type) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(e);
            // The surroundings of the list take files but refuse its own items, which can be
            // dropped onto another item alone.
            if (dragged_item(d->mimeData()) >= 0)
                d->ignore();
            else
                accept_drag(d);
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            if (dragged_item(d->mimeData()) < 0) {
                Label21DragDrop(d->mimeData());
                d->acceptProposedAction();
            }
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                FilesRect1DblClick();
            return true;
        case QEvent::MouseButtonPress:
            // A press beside the list starts a band at its edge; a press on Label21 is left to the
            // label.
            if (watched != Label21) {
                FilesRect1MouseDown(static_cast<QMouseEvent*>(e));
                return true;
            }
            return false;
        case QEvent::MouseMove:
            if (files_select)
                ListBox1MouseMove(static_cast<QMouseEvent*>(e));
            return false;
        case QEvent::MouseButtonRelease:
            if (watched != Label21) {
                FormMouseUp(static_cast<QMouseEvent*>(e));
                return true;
            }
            return false;
        case QEvent::Wheel:
            ListBox1MouseWheel(static_cast<QWheelEvent*>(e));
            return true;
        case QEvent::Resize:
            if (watched == Layout4)
                place_list();
            return false;
        default:
            return false;
        }
    }
    if (watched == btnShowTips && type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        btnShowTipsMouseDown(static_cast<QMouseEvent*>(e));
        return true;
    }
    // The tips panel stays while the pointer is on the button, the panel or its arrows.
    if (watched == btnShowTips && type == QEvent::Enter)
        btnShowTipsMouseEnter();
    else if ((watched == btnShowTips && have_tips) || watched == PanelTips) {
        // Entering the button was caught by the branch above, so for the button this one sees
        // Leave, and that while have_tips is set. For the panel it sees both.
        if (type == QEvent::Leave)
            tips_pointer_left();
        else if (type == QEvent::Enter)
            TimerTips->set_enabled(false);
    } else if ((watched == TipPrev || watched == TipNext) && type == QEvent::Enter) {
        TimerTips->set_enabled(false);
    }
    return false;
}

} // namespace frontend
