/*
 * Lays out the modal frame that settings windows derive from and keeps its parts in place as the
 * window is resized. The page control may be moved to another parent for a while; resizeEvent
 * leaves its geometry alone until reclaim_pages has put it back under PageArea. OK is passed to
 * the subclass through ok_pressed, while Cancel rejects the dialog directly.
 */
#include "frontend/settings/option_form.h"

#include "frontend/main/umain.h"
#include "platform/ui/ui.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>


namespace frontend {

namespace {

constexpr int kMenuWidth = 220;
constexpr int kButtonsHeight = 52;

} // namespace

TOptionForm::TOptionForm(QWidget* owner, const QString& name, const QString& caption, QSize size)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral(" ") + caption.trimmed());
    setModal(true);
    // The window is still hidden, so Qt holds the resize event back until it is shown; resizeEvent
    // can then rely on the children created below.
    resize(size);
    if (fMain)
        fMain->add_screenshot_key(this);

    VertScrollBox1 = new QScrollArea(this);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setGeometry(0, 0, kMenuWidth, size.height() - kButtonsHeight);
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VertScrollBox1->setWidgetResizable(true);
    PageArea = new QWidget(this);
    PageArea->setObjectName(QStringLiteral("PageArea"));
    PageArea->setGeometry(0, 0, size.width(), size.height() - kButtonsHeight);
    TabControl1 = new QStackedWidget(PageArea);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setGeometry(pos_x, 0, size.width() - pos_x, size.height() - kButtonsHeight);
    // PageArea spans the full width and was created after the menu, so without this it would lie
    // over the menu and take its clicks.
    VertScrollBox1->raise();

    AdvOk = new QPushButton(QStringLiteral("OK"), this);
    AdvOk->setObjectName(QStringLiteral("AdvOk"));
    AdvCancel = new QPushButton(QStringLiteral("Cancel"), this);
    AdvCancel->setObjectName(QStringLiteral("AdvCancel"));
    for (QPushButton* b : {AdvOk, AdvCancel}) {
        b->setFixedSize(96, 28);
        b->setAutoDefault(false);
    }
    connect(AdvOk, &QPushButton::clicked, this, [this] { ok_pressed(); });
    connect(AdvCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TOptionForm::restyle_menu(int page)
{
    for (QRadioButton* entry : menu_entries) {
        const bool current = ui::tag(entry) == page;
        entry->setProperty("StyleLookup", QString::fromLatin1(current ? "RadioButton01Style3" : "RadioButton01Style1"));
        QFont f = entry->font();
        f.setBold(current);
        entry->setFont(f);
        entry->setChecked(current);
    }
}

void TOptionForm::centre_on_main()
{
    if (fMain)
        fMain->centre_over_panel(this);
}

void TOptionForm::reclaim_pages()
{
    if (TabControl1->parentWidget() != PageArea) {
        // Changing the parent hides a widget, which is why show() is needed below.
        TabControl1->setParent(PageArea);
        TabControl1->setContentsMargins(0, 0, 0, 0);
    }
    TabControl1->setCurrentIndex(ind);
    TabControl1->setGeometry(pos_x, 0, width() - pos_x, height() - kButtonsHeight);
    TabControl1->show();
    VertScrollBox1->raise();
}

void TOptionForm::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int h = height() - kButtonsHeight;
    VertScrollBox1->setGeometry(0, 0, kMenuWidth, h);
    PageArea->setGeometry(0, 0, width(), h);
    if (TabControl1->parentWidget() == PageArea)
        TabControl1->setGeometry(pos_x, 0, width() - pos_x, h);
    // In a window of 800 by 600, h is 548: Cancel goes to x 800 - 96 - 16 = 688, y 548 + (52 - 28)
    // / 2 = 560, and OK to x 688 - 96 - 8 = 584. The constructor leaves both unplaced.
    AdvCancel->move(width() - AdvCancel->width() - 16, h + (kButtonsHeight - AdvCancel->height()) / 2);
    AdvOk->move(AdvCancel->x() - AdvOk->width() - 8, AdvCancel->y());
}


} // namespace frontend
