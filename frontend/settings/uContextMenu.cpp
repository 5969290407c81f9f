/*
 * Shows `list` as rows and turns clicks, presses and drags into calls on it. The list view passes
 * its mouse and drop events to the window; the window changes `list`, then rebuilds the rows in
 * refresh(). The selection is shared through `list.sel_ind`, which presses, keyboard moves and
 * refresh() work with. Changes stay in memory until save_step() writes them, which Save, adding
 * and editing all use. The free functions at the end serve the main menu with one shared window.
 */
#include "frontend/settings/uContextMenu.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uContextEdit.h"
#include "frontend/settings/uPopupContextList.h"

#include <QDateTime>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <unistd.h>

namespace frontend {

namespace {

// A press must be this old before a move starts a drag.
constexpr qint64 kDragDelayMs = 49;
// An entry dragged inside the list: the process and the entry's position.
const QString kEntryMime = QStringLiteral("application/x-tervalon-menu-item");

enum class Sign { plus, minus, pencil };

// The three list buttons' signs, drawn at twice the size for sharp HiDPI.
QIcon sign_icon(Sign sign)
{
    // At ratio 2 the 40 x 40 pixels are a 20 x 20 drawing area, the icon size list_button() sets,
    // so the coordinates below run from 0 to 20.
    QPixmap pm(40, 40);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x43, 0x57, 0x65), 2.2, Qt::SolidLine, Qt::RoundCap));
    switch (sign) {
    case Sign::plus:
        p.drawLine(QPointF(10, 4), QPointF(10, 16));
        [[fallthrough]];
    case Sign::minus:
        p.drawLine(QPointF(4, 10), QPointF(16, 10));
        break;
    case Sign::pencil:
        p.drawLine(QPointF(5, 15), QPointF(15, 5));
        p.drawLine(QPointF(4, 16), QPointF(6.5, 15.5));
        p.drawLine(QPointF(13, 3.5), QPointF(16.5, 7));
        break;
    }
    return QIcon(pm);
}

QToolButton* list_button(QWidget* owner, const char* name, Sign sign, const char* hint)
{
    auto* b = new QToolButton(owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(sign_icon(sign));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(QString::fromLatin1(hint));
    b->setAccessibleName(QString::fromLatin1(hint));
    b->setAutoRaise(true);
    b->setFixedSize(30, 30);
    return b;
}

// Being a child of the window puts the text within reach of the window's translation; words() then
// reads it back.
QLabel* hidden_word(QWidget* owner, const char* name, const std::string& text)
{
    auto* l = new QLabel(QString::fromStdString(text), owner);
    l->setObjectName(QString::fromLatin1(name));
    l->hide();
    return l;
}

// Becomes null by itself when the window is deleted, for example with its owner, so
// context_menu_form() makes a new one instead of handing out a dead pointer.
QPointer<TfContextMenu> the_form;

const QString kIniFilter = QStringLiteral("Context menu settings (.ini) (*.ini)");

} // namespace

TfContextMenu* context_menu_form()
{
    if (!the_form)
        the_form = new TfContextMenu(fMain);
    return the_form;
}

// ---------------------------------------------------------------------------
// The list

TContextListView::TContextListView(TfContextMenu* form, QWidget* parent) : QTreeWidget(parent), form_(form)
{
    setObjectName(QStringLiteral("ListBox1"));
    setAccessibleName(QStringLiteral("Menu items"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideMiddle);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setHeaderLabels({QStringLiteral("Item name"), QStringLiteral("Configuration file (.cfg)"),
                     QStringLiteral("File with editing actions (.act)"), QStringLiteral("Description")});
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    // Each column at least as wide as its heading.
    const int widths[] = {170, 190, 190};
    // A heading 180 wide in the first column gives max(170, 180 + 24) = 204, while one of 100
    // keeps 170.
    for (int c = 0; c < 3; ++c)
        header()->resizeSection(
            c, std::max(widths[c], header()->fontMetrics().horizontalAdvance(headerItem()->text(c)) + 24));
}

void TContextListView::set_line(int index)
{
    if (line_at == index)
        return;
    line_at = index;
    viewport()->update();
}

void TContextListView::mousePressEvent(QMouseEvent* e)
{
    const int row = indexAt(e->position().toPoint()).row();
    if (row < 0) {
        QTreeWidget::mousePressEvent(e);
        return;
    }
    // The base class doesn't see a press on an entry: select_item() does the selecting, for the
    // left and right button alike.
    form_->ListBoxItemMouseDown(row, e);
}

void TContextListView::mouseMoveEvent(QMouseEvent* e)
{
    // Leaving out the base class keeps a held button from selecting the entries it passes, so
    // `list.sel_ind` stays the entry that was pressed until the drag starts.
    form_->ListBoxItemMouseMove(e);
}

void TContextListView::mouseReleaseEvent(QMouseEvent* e)
{
    form_->ListBoxItemMouseUp();
    QTreeWidget::mouseReleaseEvent(e);
}

void TContextListView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && indexAt(e->position().toPoint()).row() >= 0)
        form_->bEditClick();
}

void TContextListView::dragEnterEvent(QDragEnterEvent* e)
{
    // Every drag is accepted on entering, foreign ones too, because Qt sends no move events to a
    // widget that refused the enter event. ListBoxItemDragDrop() does the refusing.
    e->setDropAction(TfContextMenu::dragged_item(e->mimeData()) >= 0 ? Qt::MoveAction : Qt::LinkAction);
    e->accept();
}

void TContextListView::dragMoveEvent(QDragMoveEvent* e)
{
    form_->ListBoxItemDragOver(indexAt(e->position().toPoint()).row(), e);
}

void TContextListView::dragLeaveEvent(QDragLeaveEvent*) { form_->ListBoxItemDragLeave(); }

void TContextListView::dropEvent(QDropEvent* e)
{
    form_->ListBoxItemDragDrop(indexAt(e->position().toPoint()).row(), e);
}

void TContextListView::paintEvent(QPaintEvent* e)
{
    QTreeWidget::paintEvent(e);
    if (line_at < 0 || line_at >= topLevelItemCount())
        return;
    // The drop place: directly above the entry.
    const QRect r = visualItemRect(topLevelItem(line_at));
    QPainter p(viewport());
    p.setPen(QPen(QColor(0x43, 0x57, 0x65), 2));
    p.drawLine(r.left() + 2, r.top() + 1, r.right() - 2, r.top() + 1);
}

// ---------------------------------------------------------------------------
// The window

TfContextMenu::TfContextMenu(QWidget* owner, TMainSettings* model)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      model_(model)
{
    setObjectName(QStringLiteral("fContextMenu"));
    setWindowTitle(QStringLiteral("Context menu settings"));
    setModal(true);
    resize(880, 400);
    now_ms = [] { return QDateTime::currentMSecsSinceEpoch(); };
    list.snapshot_folder = cmenu_folder;
    if (fMain)
        fMain->add_screenshot_key(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(8);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(4);
    bAdd = list_button(this, "bAdd", Sign::plus, "Add menu item");
    bEdit = list_button(this, "bEdit", Sign::pencil, "Edit menu item");
    bDel = list_button(this, "bDel", Sign::minus, "Remove menu item");
    for (QToolButton* b : {bAdd, bEdit, bDel})
        tools->addWidget(b);
    tools->addStretch(1);
    column->addLayout(tools);

    ListBox1 = new TContextListView(this, this);
    column->addWidget(ListBox1, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    AdvOk = new QPushButton(QStringLiteral("Save"), this);
    AdvOk->setObjectName(QStringLiteral("AdvOk"));
    AdvCancel = new QPushButton(QStringLiteral("Cancel"), this);
    AdvCancel->setObjectName(QStringLiteral("AdvCancel"));
    for (QPushButton* b : {AdvOk, AdvCancel}) {
        b->setMinimumWidth(96);
        // Otherwise Enter in the dialog could press one of these buttons, as push buttons in a
        // QDialog are auto-default.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    column->addLayout(row);

    const TDescriptionWords w;
    LabelConvertTo = hidden_word(this, "LabelConvertTo", w.convert_to);
    LabelAction = hidden_word(this, "LabelAction", w.action);
    LabelActions = hidden_word(this, "LabelActions", w.actions);
    LabelShowLog = hidden_word(this, "LabelShowLog", w.show_log);
    LabelShowCloseLog = hidden_word(this, "LabelShowCloseLog", w.show_close_log);
    LabelNoActions = hidden_word(this, "LabelNoActions", w.no_actions);

    connect(bAdd, &QToolButton::clicked, this, &TfContextMenu::bAddClick);
    connect(bEdit, &QToolButton::clicked, this, &TfContextMenu::bEditClick);
    connect(bDel, &QToolButton::clicked, this, &TfContextMenu::bDelClick);
    connect(AdvOk, &QPushButton::clicked, this, &TfContextMenu::AdvOkClick);
    connect(AdvCancel, &QPushButton::clicked, this, &TfContextMenu::AdvCancelClick);
    // Keyboard moves reach `list.sel_ind` here. A null item leaves the index alone, since
    // refresh() needs it to select the same place again.
    connect(ListBox1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            list.sel_ind = ListBox1->indexOfTopLevelItem(item);
    });
    enable_buttons();
}

TMainSettings& TfContextMenu::model() const { return model_ ? *model_ : *fMain->MainSettings; }

TDescriptionWords TfContextMenu::words()
{
    // The words in the interface language, also before the window first shows.
    if (fMain)
        fMain->apply_form_lang(this);
    auto t = [](const QLabel* l) { return l->text().toStdString(); };
    // Filled by position, so this order must stay that of the fields in TDescriptionWords.
    return {t(LabelConvertTo), t(LabelAction), t(LabelActions), t(LabelShowLog), t(LabelShowCloseLog),
            t(LabelNoActions)};
}

void TfContextMenu::refresh()
{
    // Rows are rebuilt from nothing, so afterwards row numbers and positions in `list.items`
    // agree. Pointers to tree items don't survive this call.
    ListBox1->clear();
    for (const TContextEntry& e : list.items) {
        auto* item = new QTreeWidgetItem(ListBox1);
        const QString name = QString::fromStdString(e.name), description = QString::fromStdString(e.description);
        item->setText(0, name);
        item->setText(1, QString::fromStdString(e.cfg));
        item->setText(2, QString::fromStdString(e.act));
        item->setText(3, description);
        for (int c = 0; c < 4; ++c)
            item->setToolTip(c, name + QLatin1Char('\n') + description);
    }
    ListBox1->line_at = -1;
    select_item(list.sel_ind);
    enable_buttons();
}

void TfContextMenu::enable_buttons()
{
    const bool any = !list.items.empty();
    bDel->setEnabled(any);
    bEdit->setEnabled(any);
}

void TfContextMenu::select_item(int index)
{
    if (index < 0 || index >= ListBox1->topLevelItemCount())
        return;
    // Set directly as well, because currentItemChanged isn't sent when the item is already the
    // current one.
    list.sel_ind = index;
    ListBox1->setCurrentItem(ListBox1->topLevelItem(index));
}

int TfContextMenu::read_ini(const std::string& file)
{
    list.words = words();
    list.on1 = model().context_on;
    const int result = list.read_ini(file);
    refresh();
    return result;
}

void TfContextMenu::write_ini(const std::string& file) { list.write_ini(file); }

void TfContextMenu::set_on(bool on) { list.set_on(model(), context_ini, on); }

bool TfContextMenu::add_item(TContextEntry e)
{
    // The origin is set here, whatever the caller put in. The result is true on error, so callers
    // test it with `!`.
    e.origin = "new";
    const bool error = list.add_item(std::move(e));
    refresh();
    return error;
}

bool TfContextMenu::update_item(int index, TContextEntry e)
{
    e.origin = "edit";
    const bool error = list.update_item(index, std::move(e));
    refresh();
    return error;
}

void TfContextMenu::move_to(int from, int to)
{
    list.move_to(from, to);
    refresh();
}

bool TfContextMenu::save_step()
{
    // Read again from the model, since the switch may have changed after read_ini() took it over.
    list.on1 = model().context_on;
    try {
        list.save(context_ini, context_txt, model().context_on);
        return true;
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(QString::fromStdString(e.what()));
        return false;
    }
}

void TfContextMenu::AdvOkClick()
{
    if (save_step())
        accept();
}

// Writes nothing. What adding or editing saved earlier stays in the files; other changes go when
// "context.ini" is next read into `list`.
void TfContextMenu::AdvCancelClick() { reject(); }

void TfContextMenu::bDelClick()
{
    // Changes memory only; the removal reaches the files with the next save_step(), be it from
    // Save or after adding or editing an item.
    list.remove_selected();
    refresh();
}

TfContextEdit* TfContextMenu::editor()
{
    if (!editor_)
        editor_ = new TfContextEdit(this);
    return editor_;
}

void TfContextMenu::bAddClick()
{
    TfContextEdit* ed = editor();
    // The order of the tests matters: `results` counts only once run() returned true, and nothing
    // is saved when add_item() reports an error. save_step() saves the whole list, so moves and
    // removals made before go to the files with the new item.
    if (ed->run(true, nullptr) && !add_item(ed->results))
        save_step();
}

void TfContextMenu::bEditClick()
{
    const int i = list.sel_ind;
    if (i < 0 || i >= int(list.items.size()))
        return;
    TfContextEdit* ed = editor();
    // A copy, so the pointer given to the editor stays valid for as long as the dialog runs,
    // whatever happens to `list.items` meanwhile.
    const TContextEntry entry = list.items[i];
    if (ed->run(false, &entry) && !update_item(i, ed->results))
        save_step();
}

// The editor comes first, so cancelling leaves `list` unread and unchanged. Then the file is read,
// so the item joins the saved list and not leftovers of an earlier visit. A read result of 1 is
// passed over, since this may be the first item.
bool TfContextMenu::add_new_item()
{
    TfContextEdit* ed = editor();
    if (!ed->run(true, nullptr))
        return false;
    read_ini(context_ini);
    return !add_item(ed->results) && save_step();
}

void TfContextMenu::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    mouse_down = drag_started = false;
    if (fMain) {
        fMain->apply_form_lang(this);
        fMain->centre_over_panel(this);
    }
    ListBox1->setFocus();
}

// ---------------------------------------------------------------------------
// Pressing, dragging and dropping

void TfContextMenu::ListBoxItemMouseDown(int index, QMouseEvent* e)
{
    mouse_down = true;
    down_time = now_ms();
    select_item(index);
    if (e->button() == Qt::RightButton)
        show_popup(e->globalPosition().toPoint());
}

void TfContextMenu::ListBoxItemMouseMove(QMouseEvent* e)
{
    // With the delay at 49, a press at 1000 lets moves through from 1050 on; those at 1049 or
    // earlier are taken as part of a click.
    if (now_ms() - down_time <= kDragDelayMs)
        return;
    if (!(e->buttons() & Qt::LeftButton)) {
        drag_started = false;
        return;
    }
    // The entry pressed (and selected) is the one dragged, wherever the
    // pointer is by now.
    const int index = list.sel_ind;
    // `drag_started` also stops a second drag when a move event comes in while exec() below is
    // still running.
    if (!mouse_down || drag_started || index < 0 || index >= ListBox1->topLevelItemCount())
        return;
    drag_started = true;
    auto* drag = new QDrag(this);
    drag->setMimeData(drag_data(index));
    const QRect r = ListBox1->visualItemRect(ListBox1->topLevelItem(index));
    drag->setPixmap(ListBox1->viewport()->grab(r));
    drag->setHotSpot(e->position().toPoint() - r.topLeft());
    // Blocks until the drag ends. A drop in this list runs ListBoxItemDragDrop() and refresh()
    // inside this call, so no tree item found before may be used after it. The returned action
    // isn't needed, since the drop handler does the moving.
    drag->exec(Qt::MoveAction);
    drag->deleteLater();
    drag_started = false;
    // The release that ended the drag went to the drag and not to the list, so
    // ListBoxItemMouseUp() didn't clear this.
    mouse_down = false;
}

void TfContextMenu::ListBoxItemMouseUp() { mouse_down = false; }

int TfContextMenu::dragged_item(const QMimeData* data)
{
    if (!data || !data->hasFormat(kEntryMime))
        return -1;
    // Two numbers, process and index. In process 4242 the data "4242 3" gives 3; in process 5000
    // it gives -1, so an entry of another running copy isn't taken for one of this list.
    const QList<QByteArray> parts = data->data(kEntryMime).split(' ');
    if (parts.size() != 2 || parts[0].toLongLong() != ::getpid())
        return -1;
    bool ok = false;
    const int index = parts[1].toInt(&ok);
    return ok ? index : -1;
}

QMimeData* TfContextMenu::drag_data(int index)
{
    // The caller owns the result; QDrag takes it over in setMimeData(). The text must keep the
    // form dragged_item() splits.
    auto* data = new QMimeData;
    data->setData(kEntryMime, QStringLiteral("%1 %2").arg(::getpid()).arg(index).toLatin1());
    return data;
}

void TfContextMenu::ListBoxItemDragOver(int index, QDragMoveEvent* e)
{
    if (dragged_item(e->mimeData()) >= 0 && index >= 0) {
        ListBox1->set_line(index);
        e->setDropAction(Qt::MoveAction);
    } else {
        // Below the entries, or with foreign data, the line goes but the event is still accepted;
        // the drop itself is refused later.
        ListBox1->set_line(-1);
        e->setDropAction(Qt::LinkAction);
    }
    e->accept();
}

void TfContextMenu::ListBoxItemDragLeave() { ListBox1->set_line(-1); }

void TfContextMenu::ListBoxItemDragDrop(int index, QDropEvent* e)
{
    // Qt sends no leave event after a drop, so the line has to go here.
    ListBox1->set_line(-1);
    const int source = dragged_item(e->mimeData());
    if (source < 0 || index < 0) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::MoveAction);
    e->accept();
    if (source != index)
        move_to(source, index);
    drag_started = false;
}

void TfContextMenu::show_popup(QPoint global)
{
    if (!popup) {
        popup = new TfPopupContextList(this, this);
        if (fMain)
            fMain->popup_form(kClosePopupContextList) = popup.data();
    }
    popup->show_at(global);
}

// ---------------------------------------------------------------------------
// The main menu's entries

void context_menu_add() { context_menu_form()->add_new_item(); }

void context_menu_manage()
{
    TfContextMenu* f = context_menu_form();
    // Reading anew drops changes a cancelled visit left in `list`.
    f->read_ini(context_ini);
    f->exec();
}

void context_menu_load()
{
    TfContextMenu* f = context_menu_form();
    const QString file = choose_file(f, QStringLiteral("Load context menu settings"), kIniFilter);
    if (file.isEmpty())
        return;
    f->read_ini(file.toStdString());
    f->exec();
}

void context_menu_save_as()
{
    TfContextMenu* f = context_menu_form();
    const QString file = choose_save_file(f, kIniFilter);
    if (file.isEmpty())
        return;
    // The saved list is exported, not what `list` may still hold from an earlier visit.
    f->read_ini(context_ini);
    try {
        f->write_ini(file.toStdString());
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(QString::fromStdString(e.what()));
    }
}

} // namespace frontend
