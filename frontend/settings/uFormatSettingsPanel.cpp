/*
 * Shows one format's settings in a drop-down panel by borrowing the whole page control,
 * `TabControl1`, from the format settings window. `open_page` moves the control into `Layout1`,
 * showing the panel loads the stored settings into it, Apply stores them, and `hideEvent` gives
 * the control back. `main` has to be set before `open_page`, because it decides the arrow's side
 * and where the panel goes. `close1` works as a lock: while it is false, neither `FormDeactivate`
 * nor a close event closes the panel.
 */
#include "frontend/settings/uFormatSettingsPanel.h"

#include "frontend/main/umain.h"
#include "frontend/main/upopup.h"
#include "frontend/settings/uFormatlSet.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <algorithm>

namespace frontend {

namespace {

constexpr int kMargin = 6;   // transparent margin around the body
constexpr int kArrow = 8;    // depth of the pointer arrow
constexpr int kInset = 8;    // page area inside the body
constexpr int kButtons = 44; // the row of Apply and Cancel

} // namespace

TfFormatSettingsPanel::TfFormatSettingsPanel(QWidget* owner, TfFormatSet* form) : TDropDownPanel(owner), form_(form)
{
    setObjectName(QStringLiteral("fFormatSettingsPanel"));
    setWindowTitle(QStringLiteral("Format settings"));
    Panel1 = make_body(5);
    Layout1 = new QWidget(Panel1);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    Button1 = new QPushButton(QStringLiteral("Apply"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* b : {Button1, Button2}) {
        b->setFixedSize(88, 28);
        b->setAutoDefault(false);
    }
    Rectangle120 = new QWidget(Panel1);
    Rectangle120->setObjectName(QStringLiteral("Rectangle120"));
    Arrow = new TPanelArrow(this, QStringLiteral("Layout2"), false);
    Arrow->resize(16, kArrow);
    ArrowLeft = new TPanelArrow(this, QStringLiteral("Layout3"), true);
    ArrowLeft->resize(kArrow, 16);
    connect(Button1, &QPushButton::clicked, this, &TfFormatSettingsPanel::Button1Click);
    // Cancel only closes: nothing is stored on this path, and the next showing loads the stored
    // values over the edits.
    connect(Button2, &QPushButton::clicked, this, &TfFormatSettingsPanel::FormDeactivate);

    // What the panel adds around the borrowed page.
    dx = 2 * (kMargin + kInset) + kArrow;
    // With the constants above, dx is 2 * (6 + 8) + 8 = 36 and dy is 12 + 8 + 44 + 8 = 72. lay_out
    // subtracts the same amounts, so a 500 by 300 page gives a 536 by 372 panel and Layout1 comes
    // out at exactly 500 by 300. A change to the margins has to keep both places in step.
    dy = 2 * kMargin + kInset + kButtons + kArrow;
    dyy = kInset + kButtons;
    for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2), Layout1, Rectangle120})
        w->hide();
    if (fMain)
        fMain->fFormatSettingsPanelt1 = fMain->now_ms();
    close1 = true;
    was_color_dialog = false;
}

void TfFormatSettingsPanel::open_page(int page, QSize page_size, QWidget* button)
{
    button_ = button;
    resize(page_size.width() + dx, page_size.height() + dy);
    QStackedWidget* pages = form_->TabControl1;
    pages->setCurrentIndex(page);
    // Has to precede lay_out, which sizes the control only while Layout1 is its parent. Qt hides a
    // widget when its parent changes, hence the show() below.
    pages->setParent(Layout1);
    lay_out();
    pages->show();
    if (!button)
        return;
    // Above the button with the arrow at its middle (main window), or to its
    // right, centred on it (editors); kept on the screen.
    QPoint at;
    if (main) {
        const QPoint top = button->mapToGlobal(QPoint(button->width() / 2, 0));
        at = QPoint(top.x() - width() / 2, top.y() - height());
    } else {
        const QPoint right = button->mapToGlobal(QPoint(button->width(), button->height() / 2));
        at = QPoint(right.x(), right.y() - height() / 2);
    }
    if (const QScreen* s = button->screen()) {
        const QRect work = s->availableGeometry();
        // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
        // requires; a panel wider than the screen then starts at the left edge. On a work area
        // from 0 to 1919, a panel 536 wide gets an x of at most 1383.
        at.setX(std::clamp(at.x(), work.left(), std::max(work.left(), work.right() - width())));
        at.setY(std::clamp(at.y(), work.top(), std::max(work.top(), work.bottom() - height())));
    }
    move(at);
    // The arrow's place is reckoned from pos(), so it has to be worked out again after the move.
    lay_out();
}

void TfFormatSettingsPanel::lay_out()
{
    // The arrow's depth is taken off both width and height in either mode. The left offset alone
    // differs: it leaves room at the left for an editor's arrow, otherwise the main window's arrow
    // uses the strip below the body.
    const QRect body(kMargin + (main ? 0 : kArrow), kMargin, width() - 2 * kMargin - kArrow,
                     height() - 2 * kMargin - kArrow);
    Panel1->setGeometry(body);
    Layout1->setGeometry(kInset, kInset, body.width() - 2 * kInset, body.height() - kInset - kButtons);
    if (form_->TabControl1->parentWidget() == Layout1)
        form_->TabControl1->setGeometry(Layout1->rect());
    Button2->move(body.width() - Button2->width() - 10, body.height() - kButtons + (kButtons - 28) / 2);
    Button1->move(Button2->x() - Button1->width() - 8, Button2->y());
    Arrow->setVisible(main);
    ArrowLeft->setVisible(!main);
    if (main) {
        // The arrow points at the button's middle.
        int x = width() / 2 - Arrow->width() / 2;
        if (button_)
            x = button_->mapToGlobal(QPoint(button_->width() / 2, 0)).x() - pos().x() - Arrow->width() / 2;
        // When the screen edge has pushed the panel sideways, the arrow still follows the button
        // but stays 6 pixels inside the ends of the body.
        Arrow->move(std::clamp(x, body.left() + 6, body.right() - 6 - Arrow->width()), body.bottom() + 1);
    } else {
        ArrowLeft->move(body.left() - kArrow, body.top() + body.height() / 2 - ArrowLeft->height() / 2);
    }
    Arrow->raise();
    ArrowLeft->raise();
}

void TfFormatSettingsPanel::resizeEvent(QResizeEvent* e)
{
    TDropDownPanel::resizeEvent(e);
    lay_out();
}

void TfFormatSettingsPanel::showEvent(QShowEvent* e)
{
    TDropDownPanel::showEvent(e);
    if (fMain)
        fMain->apply_form_lang(this);
    form_->read_settings();
    Button1->show();
    Button2->show();
    Layout1->show();
    lay_out();
}

void TfFormatSettingsPanel::hideEvent(QHideEvent* e)
{
    for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2), Layout1})
        w->hide();
    // While borrowed, the control is a child of Layout1 and would be deleted together with the
    // panel, so it goes back at every hide.
    if (form_)
        form_->take_pages_back();
    TDropDownPanel::hideEvent(e);
}

void TfFormatSettingsPanel::Button1Click()
{
    // Every page is stored, not only the one shown.
    form_->write_settings();
    // Lifts the lock; otherwise FormDeactivate would return at once and leave the panel open.
    close1 = true;
    FormDeactivate();
}

void TfFormatSettingsPanel::FormDeactivate()
{
    if (!close1)
        return;
    if (fMain) {
        fMain->fFormatSettingsPanelt1 = fMain->now_ms();
        fMain->key_actions_on();
    }
    // Hiding first lets hideEvent return the pages before closeEvent asks the main window to close
    // the panel.
    hide();
    close();
}

void TfFormatSettingsPanel::closeEvent(QCloseEvent* e)
{
    // The lock is tested here as well, since a close can arrive without passing through
    // FormDeactivate.
    if (!close1) {
        e->ignore();
        return;
    }
    e->accept();
    // Closed by the main window's Esc too: the list keys come back either way.
    if (fMain) {
        fMain->key_actions_on();
        fMain->close_panel_later(kCloseFormatSettingsPanel);
    }
}

void TfFormatSettingsPanel::keyPressEvent(QKeyEvent* e)
{
    // Esc closes only an editor's panel.
    if (panel_key(e, !main))
        return;
    TDropDownPanel::keyPressEvent(e);
}

} // namespace frontend
