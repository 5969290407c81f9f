// The file-manager menu list window, its right-click menu and the item
// editor in both modes, grabbed to PNG for a person to look at.
#include "frontend_env.h"
#include "grab_util.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/settings/uContextEdit.h"
#include "frontend/settings/uContextMenu.h"
#include "frontend/settings/uItemSettingsControls.h"
#include "frontend/main/uwarning.h"
#include "frontend/settings/uPopupContextList.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVariantAnimation>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace frontend;

namespace {

using GrabContextMenu = FrontEnv;

// Every caption of the editor shows whole at the run's scale, once the
// opening pulse of "Load current settings" is over.
void expect_captions_fit(TfContextEdit& w, const char* what)
{
    // Jumping the animation to its full duration puts it at its end values at once, so the widths
    // below are measured at rest without waiting. The event pass after it lets pending layout work
    // finish first.
    w.Controls->Pulse->setCurrentTime(w.Controls->Pulse->duration());
    QCoreApplication::processEvents();
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        // isVisible() is also false when a parent is hidden, so buttons on a page that is not
        // showing are left out; their widths need not come from a finished layout.
        if (!b->isVisible())
            continue;
        // EXPECT rather than ASSERT, so one run reports each cut caption, with the editor mode and
        // the object name.
        EXPECT_GE(b->width(), b->sizeHint().width()) << what << " " << b->objectName().toStdString();
    }
    for (QLabel* l : w.findChildren<QLabel*>()) {
        // A wrapping label may rightly be narrower than its size hint, since its text goes on to
        // more lines.
        if (!l->isVisible() || l->wordWrap())
            continue;
        EXPECT_GE(l->width(), l->sizeHint().width()) << what << " " << l->objectName().toStdString();
    }
}

TEST_F(GrabContextMenu, ListWindowMenuAndItemEditor)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    TfContextMenu list(&main);
    // The second item's chain file holds one action per line; its two lines agree with the "2
    // editing actions" in that item's description.
    const std::string chain = cmenu_folder + "tvp1.act";
    ASSERT_TRUE(plat::write_lines(chain, {"invert", "mirror"}, plat::TextEncoding::Utf16LEBom));
    list.add_item({"JPG", cmenu_folder + "tvp0.cfg", "", "1", "1", "edit", "Convert to JPG, show and close log"});
    list.add_item({"Web pictures (small PNG)", cmenu_folder + "tvp1.cfg", chain, "1", "0", "edit",
                   "Convert to PNG, 2 editing actions, show log"});
    list.add_item({"Archive as TIF", cmenu_folder + "tvp2.cfg", "", "0", "1", "edit", "Convert to TIF"});
    list.select_item(1);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    grab(list, QStringLiteral("context_menu_list"));

    // The popup takes a screen position, so a point 40 pixels into the list box is mapped to
    // global coordinates, as a right click there would give.
    list.show_popup(list.ListBox1->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(list.popup && list.popup->isVisible());
    grab(*list.popup, QStringLiteral("context_menu_popup"));
    list.popup->hide();

    TfContextEdit* ed = list.editor();
    ed->open_item(true, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed));
    expect_captions_fit(*ed, "new item");
    grab(*ed, QStringLiteral("context_edit_new"));
    ed->reject();

    main.action_commands = [] { return std::vector<std::string>{"invert", "mirror", "rotate 90"}; };
    // Index 1 is the item with the chain file. The editor gets the address of the list's own
    // element, where the new-item mode above passed null.
    ed->open_item(false, &list.list.items[1]);
    // "Load current settings" asks first.
    QTimer answer;
    // The click below does not return until the question is answered, so the answer has to come
    // from a timer running inside the question's event loop. The timer repeats because a first
    // tick may come before the warning window is visible; such ticks do nothing.
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (fWarning && fWarning->isVisible())
            fWarning->AdvOk->click();
    });
    answer.start(5);
    ed->Controls->btLoadCurrent->click();
    answer.stop();
    ed->CheckBox1->setChecked(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed));
    expect_captions_fit(*ed, "edited item");
    grab(*ed, QStringLiteral("context_edit_item"));
    ed->reject();
}

} // namespace
