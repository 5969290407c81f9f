// The main window's action tabs: adding an action from its identifier,
// selecting, reordering and closing tabs, and the action-chain files.
#include "frontend/actions/uactions.h"
#include "frontend/actions/ulive_preview.h"
#include "frontend/main/declare_new.h"
#include "frontend/main/ulangs.h"
#include "frontend/main/umain.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace frontend {

namespace {

// The close button of a tab, style element "Circle1Style".
QToolButton* close_button(QTabWidget* tabs, int pos)
{
    // Null when the tab has no button there, so callers must check.
    return qobject_cast<QToolButton*>(tabs->tabBar()->tabButton(pos, QTabBar::RightSide));
}

// Every tab unselected but the given one, whose close button alone shows.
void restyle_tabs(QTabWidget* tabs, int selected)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (QToolButton* b = close_button(tabs, i))
            b->setVisible(i == selected);
}

// Keeps the tab row beside the preview as the step's panel changes size. The
// row is as wide as its widest dialog needs, so that no control of a dialog
// lies past the tab's edge; the preview keeps the rest.
class TabPlacer : public QObject {
public:
    // The placer is a child of the tab widget: it is freed with it, and place_tabs finds it among
    // the children.
    TabPlacer(QWidget* host, QTabWidget* tabs) : QObject(tabs), host_(host), tabs_(tabs)
    {
        host->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == host_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
            place();
        // False passes the event on, so the host still handles its own resizing.
        return false;
    }
    void place()
    {
        constexpr int kLeft = 12, kGap = 12, kPreviewMin = 200, kPageMargin = 8;
        int need = 0;
        // Hidden children do not count in childrenRect, so a dialog's hidden "Apply action" box
        // takes no room. right() is the last pixel inside, hence the + 1.
        for (int i = 0; i < tabs_->count(); ++i)
            if (const QWidget* page = tabs_->widget(i))
                need = std::max(need, page->childrenRect().right() + 1 + kPageMargin);
        // What the tab widget adds around its pages (nothing in document mode).
        const QWidget* stack = tabs_->currentWidget() ? tabs_->currentWidget()->parentWidget() : nullptr;
        const int frame = stack && stack->width() > 0 ? std::max(0, tabs_->width() - stack->width()) : 0;
        const int most = std::max(260, host_->width() - kLeft - kGap - kPreviewMin);
        // The usual width is 45 percent of the host within 260..420, wider if a page needs it, but
        // never past most. With a host of 1000 and a need of 500 (no frame), most is 776 and the
        // row gets 500; with a host of 600, most is 376 and the row stops there.
        const int w = std::min(most, std::max(std::clamp(host_->width() * 45 / 100, 260, 420), need + frame));
        tabs_->setGeometry(kLeft, 44, w, std::max(120, host_->height() - 44 - 52));
    }

private:
    QWidget* host_;
    QTabWidget* tabs_;
};

// The tab row anew after its dialogs changed.
void place_tabs(QTabWidget* tabs)
{
    if (!tabs)
        return;
    // dynamic_cast is used because TabPlacer has no Q_OBJECT macro, which qobject_cast would
    // require.
    for (QObject* c : tabs->children())
        if (auto* placer = dynamic_cast<TabPlacer*>(c))
            placer->place();
}

int dialog_index(const QWidget* tab) { return tab ? ui::tag(tab) : -1; }

// Tags can outlive the dialogs they point to, so the index is checked against the list and null is
// a normal answer.
TActForm* dialog_of(const QWidget* tab)
{
    const int i = dialog_index(tab);
    return i >= 0 && i < static_cast<int>(act_forms.size()) ? act_forms[i].get() : nullptr;
}

} // namespace

QTabWidget* TfMain::action_tabs()
{
    // The tab control is made at the first call and reused afterwards, so the connections below
    // are made once.
    if (TabControl1)
        return TabControl1;
    TabControl1 = new QTabWidget(ActionsRect);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setAccessibleName(QStringLiteral("Actions"));
    TabControl1->setDocumentMode(true);
    TabControl1->tabBar()->setObjectName(QStringLiteral("TabItem1Style1"));
    TabControl1->tabBar()->setExpanding(false);
    // Whole captions; the bar scrolls when the tabs outgrow it.
    TabControl1->tabBar()->setElideMode(Qt::ElideNone);
    TabControl1->tabBar()->setUsesScrollButtons(true);
    // Dragging a tab onto another moves the action there.
    TabControl1->setMovable(true);
    TabControl1->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: #FFFFFF; padding: 6px 10px; border: none; }"
        "QTabBar::tab:hover:!selected { background: #F9F9F9; }"
        "QTabBar::tab:selected { background: #EDEFF1; }"
        "QTabWidget::pane { border: 1px solid #EDEFF1; background: #FFFFFF; }"
        "QToolButton#Circle1Style { border: none; border-radius: 7px; background: #EDEFF1; padding: 0 3px; }"
        "QToolButton#Circle1Style:hover { background: #D6D9DD; }"));
    TabControl1->hide();
    new TabPlacer(ActionsRect, TabControl1);
    connect(TabControl1->tabBar(), &QTabBar::tabBarClicked, this, [this](int pos) {
        // Qt gives -1 for a click beside the tabs.
        if (pos >= 0)
            TabItem1Click(TabControl1->widget(pos));
    });
    connect(TabControl1->tabBar(), &QTabBar::tabMoved, this, [this](int /*from*/, int to) {
        // The moved action's chain place changed: a new preview follows.
        if (TActForm* form = dialog_of(TabControl1->widget(to)))
            form->was_changed = true;
        restyle_tabs(TabControl1, TabControl1->currentIndex());
        actions_string.clear();
        if (gMessageHandler)
            gMessageHandler->PostMessage(msg_edit_small, 0, 0);
    });
    action_commands = [this] {
        std::vector<std::string> out;
        // The chain follows the order of the tabs, not that of act_forms, which dragging leaves
        // unchanged. Closed dialogs have no tab and so drop out. Each command is read from its
        // dialog at the moment of the call.
        for (int i = 0; i < TabControl1->count(); ++i)
            if (TActForm* form = dialog_of(TabControl1->widget(i)))
                out.push_back(form->GetCommand());
        return out;
    };
    return TabControl1;
}

// An unknown identifier returns false before anything is touched, so not even the tab control is
// made. Otherwise the dialog joins act_forms first, because the steps after it find it by its
// index.
bool TfMain::AddAction(const std::string& _act_name)
{
    const std::string id = plat::lower_ascii(_act_name);
    std::unique_ptr<TActForm> form = create_action_dialog(id);
    if (!form)
        return false;
    QTabWidget* tabs = action_tabs();
    // Taken before push_back, so it is the place the new dialog gets. Tab and close button both
    // carry it as their tag.
    const int index = static_cast<int>(act_forms.size());
    act_forms.push_back(std::move(form));
    TActForm& dialog = *act_forms.back();
    // The language must be set before windowTitle is read below, as that title becomes the tab's
    // caption.
    if (global_langs && MainSettings)
        global_langs->set_lang(&dialog, MainSettings->lang_file);
    dialog.pMessageHandler = &gMessageHandler;

    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabItem") + QString::number(index));
    ui::set_tag(tab, index);
    const QString caption = dialog.windowTitle();
    const int pos = tabs->addTab(tab, caption);
    tabs->setTabToolTip(pos, caption);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("Circle1Style"));
    close->setText(QStringLiteral("\u00D7"));
    close->setAccessibleName(QStringLiteral("Close ") + caption);
    close->setToolTip(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    ui::set_tag(close, index);
    connect(close, &QToolButton::clicked, this, [this, close] { CloseAction1Click(close); });
    tabs->tabBar()->setTabButton(pos, QTabBar::RightSide, close);
    tabs->setCurrentIndex(pos);
    // A new Stylize gallery shows the current image.
    if (action_dialog_class(id) == "TfStylize" && live_preview && !bmp_original_small.isNull() &&
        CheckBox1->isChecked())
        live_preview->refresh_stylize();

    // The dialog's fields get the window's context popup.
    for (QObject* c : ui::components(&dialog))
        if (qobject_cast<QLineEdit*>(c) || qobject_cast<QAbstractSpinBox*>(c))
            attach_edit_context(static_cast<QWidget*>(c));
    // The controls must be in the tab before place_tabs runs, since the row's width is measured
    // from what lies on the pages.
    embed_action_form(index, tab);
    place_tabs(tabs);

    tabs->show();
    tabs->raise();
    restyle_tabs(tabs, pos);
    // Building and Init may have marked the dialog changed, so the mark is cleared here. Until
    // loading turns false the dialog's own preview requests are dropped; the single request for
    // the new action is posted below.
    dialog.was_changed = false;
    dialog.ready = true;
    dialog.loading = false;
    update_files_actions();
    actions_string.clear();
    if (gMessageHandler)
        gMessageHandler->PostMessage(msg_edit_small, 0, 0);
    return true;
}

void TfMain::TabItem1Click(QWidget* tab)
{
    if (!TabControl1 || !tab)
        return;
    const int pos = TabControl1->indexOf(tab);
    // indexOf gives -1 for a widget that is not one of the pages, and then the selection stays.
    if (pos < 0)
        return;
    TabControl1->setCurrentIndex(pos);
    restyle_tabs(TabControl1, pos);
}

void TfMain::CloseAction1Click(QObject* sender)
{
    if (!TabControl1 || !sender)
        return;
    // The tag is the dialog's index, not the tab's position. The two differ once a tab was dragged
    // or an earlier one closed, so the position is searched for below.
    const int tag = ui::tag(sender);
    int pos = -1;
    for (int i = 0; i < TabControl1->count(); ++i)
        if (dialog_index(TabControl1->widget(i)) == tag)
            pos = i;
    if (tag >= 0 && tag < static_cast<int>(act_forms.size()) && act_forms[tag]) {
        // The entry stays in the list, merely marked, so that the tags of the other tabs remain
        // right. Its remaining controls must go to the tab now, before the tab is deleted.
        act_forms[tag]->deleted = true;
        move_controls_to_host(tag);
    }
    if (pos != -1) {
        QWidget* tab = TabControl1->widget(pos);
        TabControl1->removeTab(pos);
        // removeTab takes the page out of the tab widget without deleting it, so it has to be
        // deleted here.
        delete tab; // its controls go with it
        const int left = TabControl1->count();
        // The tab that moves into the gap is selected, or the new last one if the last was closed.
        // Closing position 1 of three selects position 1, the former third; closing position 2 of
        // three leaves two tabs and selects position 1.
        int next = pos;
        if (pos > 0 && left == 1)
            next = 0;
        else if (pos > 0 && pos == left)
            next = left - 1;
        if (left == 0) {
            TabControl1->hide();
            // With no tab left no tag is in use, so the list can be emptied and the next dialog
            // starts at index 0 again.
            free_act_forms();
        } else {
            TabControl1->setCurrentIndex(std::min(next, left - 1));
            restyle_tabs(TabControl1, TabControl1->currentIndex());
            place_tabs(TabControl1);
        }
    }
    update_files_actions();
    actions_string.clear();
    if (gMessageHandler)
        gMessageHandler->PostMessage(msg_edit_small, 0, 0);
    update();
}

bool TfMain::save_actions(const std::string& _act_file)
{
    // An empty chain counts as saved, but nothing is written: a file already there keeps its
    // content.
    if (!TabControl1 || TabControl1->count() == 0)
        return true;
    return plat::write_lines(_act_file, action_commands(), plat::TextEncoding::Utf16LEBom);
}

void TfMain::remove_all_actions()
{
    if (TabControl1) {
        // Marking and handing over come first for all tabs, as they need each tab's tag and the
        // dialogs still in the list.
        for (int i = 0; i < TabControl1->count(); ++i)
            if (TActForm* form = dialog_of(TabControl1->widget(i))) {
                form->deleted = true;
                move_controls_to_host(dialog_index(TabControl1->widget(i)));
            }
        while (TabControl1->count() > 0) {
            // Position 0 each time, because the remaining tabs move up after each removal.
            QWidget* tab = TabControl1->widget(0);
            TabControl1->removeTab(0);
            delete tab;
        }
        TabControl1->hide();
    }
    // This also frees closed dialogs that were still kept, and runs even if no tab control was
    // ever made.
    act_forms.clear();
}

bool TfMain::load_actions(const std::string& _act_file)
{
    std::optional<std::vector<std::string>> lines;
    try {
        lines = plat::read_lines(_act_file, plat::TextEncoding::Utf16LE);
    } catch (...) {
        // A folder or an unreadable file: the chain stays as it is.
    }
    // Reached with no lines both when reading threw and when it gave nothing; the current chain is
    // not touched in either case.
    if (!lines)
        return false;
    // A file without lines leaves the current chain in place and still returns true. One blank
    // line is enough to have the chain removed.
    if (!lines->empty()) {
        remove_all_actions();
        for (const std::string& line : *lines) {
            if (plat::trim(line).empty())
                continue;
            // A line whose action has no dialog is skipped and the rest of the file still loads.
            if (!AddAction(plat::lower_ascii(command_name(line))))
                continue;
            // AddAction appends to the list, so the last entry is the dialog just made.
            TActForm& form = *act_forms.back();
            // AddAction has already ended the loading state. It is set again so that handlers run
            // by LoadCommand do not post a preview request for each control. The result of
            // LoadCommand is not used, so the tab stays even when the dialog does not accept its
            // line.
            form.loading = true;
            form.LoadCommand(line);
            form.loading = false;
        }
    }
    update_files_actions();
    return true;
}

} // namespace frontend
