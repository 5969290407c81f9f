// What the main window does for every popup and small dialog: Esc, the
// deferred freeing of closed popups, the file-list keys, screen positions,
// the context popup of edit boxes, the confirmation dialog and the screenshot.
#include "frontend/main/umain.h"

#include "frontend/main/ulangs.h"
#include "frontend/main/upopupdisabletips.h"
#include "frontend/main/upopupeditcontext.h"
#include "frontend/main/uwarning.h"
#include "frontend/main/xscreenshot.h"
#include "platform/ui/ui.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include <cmath>
#include <exception>

namespace frontend {

namespace {

// Hands an edit box's right-button release to the main window.
class EditContextFilter : public QObject {
public:
    // The control is the filter's parent, so the filter is deleted with it and the plain control_
    // pointer does not outlive its target. The main window is held by a QPointer because it has no
    // such tie.
    EditContextFilter(QWidget* control, TfMain* main) : QObject(control), control_(control), main_(main) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && main_)
            main_->Edit1MouseUp(control_, static_cast<QMouseEvent*>(e));
        // False lets the edit box handle the release as well. The button is not tested here;
        // Edit1MouseUp drops releases of other buttons.
        return false;
    }

private:
    QWidget* control_;
    QPointer<TfMain> main_;
};

QPoint mouse_point()
{
    const QPointF at = get_mouse_pos();
    return {round_half_away(at.x()), round_half_away(at.y())};
}

} // namespace

// Returns the slot itself so that callers can store a new popup in it. A code outside 1 to
// kClosePanelCodes - 1 gets a shared dummy slot, which is cleared on each such call so that
// nothing stored there reaches the next caller. The result is never a dangling reference, but a
// popup stored under a bad code is forgotten.
QPointer<QWidget>& TfMain::popup_form(int code)
{
    static QPointer<QWidget> none;
    if (code <= 0 || code >= kClosePanelCodes) {
        none = nullptr;
        return none;
    }
    return popups_[static_cast<std::size_t>(code)];
}

void TfMain::close_popups()
{
    // Hidden popups are skipped, so close() is not called again on one that waits to be freed. A
    // new popup that Esc should close has to be added to this list; the edit box menu is not in
    // it.
    for (int code : {kCloseSaveToPanel, kCloseFormatSettingsPanel, kCloseFormatPanel, kCloseLoadingPanel,
                     kClosePopupAddFiles, kClosePopupDetails, kCloseAdditionalPanel, kClosePopupFileName,
                     kClosePopupMain, kClosePopupActions, kClosePopupDisableTips})
        if (QWidget* p = popup_form(code); p && p->isVisible())
            p->close();
}

void TfMain::Action1Execute(QObject* sender)
{
    if (color_dialog && color_dialog->isVisible())
        color_dialog->close();
    close_popups();
    // With a sender (the key itself) the tips panel goes too.
    if (sender && PanelTips)
        hide_tips();
    // Ends a move or resize in progress and gives the step tabs their mouse events back, so the
    // window is left in its normal state even when Esc comes in the middle of a drag.
    form_move = false;
    form_resize = false;
    for (int step : {1, 2})
        StepPanel->tab(step)->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TfMain::close_panel_later(int code)
{
    // The timer carries the code in its tag, which holds one value, so a later call replaces the
    // code of an earlier one.
    ui::set_tag(TimerClosePanel, code);
    TimerClosePanel->set_enabled(true);
}

void TfMain::TimerClosePanelTimer()
{
    // Switched off first so that one request gives one run.
    TimerClosePanel->set_enabled(false);
    const int code = ui::tag(TimerClosePanel);
    QPointer<QWidget>& popup = popup_form(code);
    // A popup that was opened again before the timer fired is visible and must stay, as must one
    // marked as still running an entry. deleteLater waits for the event loop, so the slot is
    // cleared at once; otherwise the next opening would pick up a popup about to be deleted.
    if (popup && !popup->isVisible() && !popup->property("tvRunningEntry").toBool()) {
        popup->deleteLater();
        popup = nullptr;
    }
    // The panels the picker kept open come back, unless a picker is up again.
    if (code == kCloseColorDialog && !(color_dialog && color_dialog->isVisible()))
        for (int panel : {kCloseLoadingPanel, kCloseFormatSettingsPanel})
            if (QWidget* p = popup_form(panel); p && !p->property("close1").toBool()) {
                // Set before showing, so the next closing of a picker does not bring the panel up
                // again. A property that was never set also reads as false and counts as kept
                // open.
                p->setProperty("close1", true);
                p->show();
                p->raise();
                p->activateWindow();
            }
}

// Looks for one popup or dialog that may reach past the main window and returns its rectangle,
// multiplied by kkk. The sources are tried in order and the first hit wins; rectangles are not
// joined. On false the four outputs are untouched, and kkk must be current before the call.
bool TfMain::get_max_rect(double& left, double& top, double& right, double& bottom) const
{
    auto child = [](const QWidget* w, const char* name) { return w->findChild<QWidget*>(QString::fromLatin1(name)); };
    auto visible_child = [&](const QWidget* w, std::initializer_list<const char*> names) -> QWidget* {
        for (const char* n : names)
            if (QWidget* c = child(w, n); c && c->isVisible())
                return c;
        return nullptr;
    };
    QRectF r;
    // popup_form is not const, though the slots are just read here.
    auto* self = const_cast<TfMain*>(this);
    if (QWidget* panel = self->popup_form(kCloseFormatPanel)) {
        const QWidget* p1 = child(panel, "Panel1");
        const QWidget* l2 = child(panel, "Layout2");
        if (p1)
            r = QRectF(panel->pos() + p1->pos(), QSizeF(p1->width(), p1->height() + (l2 ? l2->height() : 0)));
    }
    // A QRectF is null while both its width and height are 0, so this stands for "nothing found
    // yet" and lets each later source run when the earlier ones gave nothing.
    if (r.isNull())
        if (QWidget* menu = self->popup_form(kClosePopupActions))
            if (QWidget* sub = visible_child(menu, {"MenuAlter", "MenuCreative", "MenuColor", "MenuWater"}))
                r = QRectF(menu->pos() + sub->pos(), QSizeF(sub->size()));
    if (r.isNull())
        if (QWidget* menu = self->popup_form(kClosePopupMain); menu && (menu->isVisible() || menu->isActiveWindow()))
            if (QWidget* sub = visible_child(menu, {"MenuHelp", "MenuCpu", "MenuLoading", "MenuSaving", "MenuContext",
                                                    "MenuLang", "MenuWatch"}))
                r = QRectF(menu->pos() + sub->pos(), QSizeF(sub->size()));
    if (r.isNull())
        for (const char* name : {"fAbout", "fAdditional", "fFileSelect", "fFormatSet", "fNewEditSVGFonts",
                                 "fContextEdit", "fContextMenu", "fLoadingSettings", "fNewFolder", "fPreview",
                                 "fWarning", "fWatchFolders"})
            if (QWidget* form = ui::find_form(QString::fromLatin1(name)); form && form->isVisible()) {
                r = QRectF(form->frameGeometry());
                break;
            }
    if (r.isNull())
        return false;
    // With kkk at 1.5, a rectangle at x 100 that is 200 wide gives left 150 and right 450.
    left = r.left() * kkk;
    top = r.top() * kkk;
    right = (r.left() + r.width()) * kkk;
    bottom = (r.top() + r.height()) * kkk;
    return true;
}

double TfMain::GetScreenPositionX(QObject* sender) const
{
    // A null sender, or one that is not a widget, gives 0, which cannot be told from a widget at
    // the screen's left edge.
    const auto* w = qobject_cast<const QWidget*>(sender);
    return w ? w->mapToGlobal(QPoint(0, 0)).x() : 0;
}

double TfMain::GetScreenPositionY(QObject* sender) const
{
    const auto* w = qobject_cast<const QWidget*>(sender);
    return w ? w->mapToGlobal(QPoint(0, 0)).y() : 0;
}

void TfMain::key_actions_on()
{
    // Must list the same actions as key_actions_off, or one of them would stay disabled. Calls are
    // not counted: one call here undoes any number of calls there.
    for (QAction* a : {Del1, Del2, Left1, Right1, Up1, Down1, SelectAll1, CopyPast1})
        a->setEnabled(true);
}

void TfMain::key_actions_off()
{
    for (QAction* a : {Del1, Del2, Left1, Right1, Up1, Down1, SelectAll1, CopyPast1})
        a->setEnabled(false);
}

void TfMain::ScreenShot1Execute(QWidget* /*sender*/)
{
    try {
        // Refreshed before anything else because get_max_rect scales by it too; both rectangles
        // have to be in the same units to be joined below.
        kkk = get_screen_scale();
        const QRect panel = BackgroundPanel->geometry();
        // The windows are rendered, not copied from the screen, so nothing
        // has to move onto whole pixels first.
        const double x = this->x() + panel.x(), y = this->y() + panel.y();
        // Position and size are rounded separately, and the right edge is built from the rounded
        // left. At a scale of 1.25, x 101 gives 126 and a width of 801 gives 1001, so the right
        // edge is 1127.
        double left = round_half_away(x * kkk), top = round_half_away(y * kkk);
        double right = left + round_half_away(panel.width() * kkk);
        double bottom = top + round_half_away(panel.height() * kkk);
        double l = 0, t = 0, r = 0, b = 0;
        // The area can grow but not shrink: a popup whose left edge is at 90 moves a left of 126
        // to 90, while one inside the panel changes nothing.
        if (get_max_rect(l, t, r, b)) {
            left = std::min(left, std::round(l));
            top = std::min(top, std::round(t));
            right = std::max(right, std::round(r));
            bottom = std::max(bottom, std::round(b));
        }
        // QRect takes a width and height here, not the far corner. The values are already whole
        // numbers, so the casts cut nothing off.
        const QRect source(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                           static_cast<int>(bottom - top));
        const QImage shot = capture_windows(source, kkk);
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setImage(shot);
    } catch (...) {
        // A screenshot that fails leaves the clipboard as it was.
    }
}

void TfMain::add_screenshot_key(QWidget* window)
{
    auto* key = new QAction(window);
    key->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // A window shortcut works while its own window is active, so a popup that is a window of its
    // own needs its own call. The action belongs to that window and goes with it.
    key->setShortcutContext(Qt::WindowShortcut);
    QPointer<QWidget> target(window);
    connect(key, &QAction::triggered, this, [this, target] { ScreenShot1Execute(target); });
    window->addAction(key);
}

void TfMain::centre_over_panel(QWidget* dialog) const
{
    const QRect panel = BackgroundPanel->geometry();
    // Dividing by 2.0 keeps the half unit until the rounding. A dialog 300 wide over a panel 800
    // wide at x 20 gets an offset of 270 at scale 1; a dialog wider than the panel sticks out
    // equally on both sides.
    dialog->move(x() + round_half_away(((panel.width() - dialog->width()) / 2.0 + panel.x()) * win7_scale),
                 y() + round_half_away(((panel.height() - dialog->height()) / 2.0 + panel.y()) * win7_scale));
}

void TfMain::apply_form_lang(QWidget* form)
{
    if (global_langs && MainSettings)
        global_langs->set_lang(form, MainSettings->lang_file);
}

void TfMain::Edit1MouseUp(QWidget* control, QMouseEvent* e)
{
    if (e->button() != Qt::RightButton)
        return;
    QPointer<QWidget>& popup = popup_form(kClosePopupEditContext);
    if (!popup)
        popup = new TfPopupEditContext(this);
    auto* menu = static_cast<TfPopupEditContext*>(popup.data());
    // One menu serves all the edit boxes, so its target has to be set again before each showing or
    // it would still point at the previous box.
    menu->pObj = control;
    menu->show_at(mouse_point());
}

void TfMain::attach_edit_context(QWidget* control)
{
    // In a spin box the inner line edit receives the mouse events, so the filter goes there, while
    // the menu is still given the outer control. Call this once for each control: every call adds
    // another filter, and a release would then be handled twice.
    QWidget* field = control;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        if (QLineEdit* inner = spin->findChild<QLineEdit*>())
            field = inner;
    // PreventContextMenu keeps Qt's own edit menu away and leaves the right button to the mouse
    // events the filter watches. For a plain edit box both entries are the same widget.
    for (QWidget* w : {control, field})
        w->setContextMenuPolicy(Qt::PreventContextMenu);
    field->installEventFilter(new EditContextFilter(control, this));
}

void TfMain::btnShowTipsMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton)
        return;
    // Built on the first right click and then reused until its slot is cleared, like the edit box
    // menu.
    QPointer<QWidget>& popup = popup_form(kClosePopupDisableTips);
    if (!popup)
        popup = new TfPopupDisableTips(this);
    static_cast<TfPopupDisableTips*>(popup.data())->show_at(mouse_point());
}

bool TfMain::warn(const QString& text, bool cancel) { return Warning->ask(text, cancel); }

} // namespace frontend
