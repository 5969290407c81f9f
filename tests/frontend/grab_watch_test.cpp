// The watch-folder list window, its menu and the wizard's four pages grabbed
// to PNG, for a person to look at.
#include "frontend_env.h"
#include "grab_util.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/settings/uItemSettingsControls.h"
#include "frontend/settings/uNewFolder.h"
#include "frontend/settings/uWatchFolders.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

using namespace frontend;

namespace {

using GrabWatch = FrontEnv;

// Every visible push button shows its whole caption.
void expect_captions_fit(QWidget& w, const QString& what)
{
    // isVisible is false for a button whose parent is hidden, so one call covers only what the
    // window shows at that moment. Another page needs a call of its own.
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        const int frame = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        // The caption's width and the style's margin together are the least width that cuts
        // nothing off.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + frame)
            << what.toStdString() << " " << b->objectName().toStdString();
    }
}

TEST_F(GrabWatch, ListWindowAndWizardPages)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const std::string in = path("Photos/incoming"), out = path("Photos/converted for the web site in full size");
    // The folders given to the wizard below are really made on disk. Scans and Camera are only
    // names in the list.
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);

    TfWatchFolders* form = watch_folders_form();
    // Two rows go straight into the list and the third goes through the form's add_item, after the
    // first row has been made the selected one. All are in place before the window is shown.
    form->list.add_item({in, user_wfolders_folder + "tvp1.cfg", "", "1", "*.jpg", "", "", "", "0", out, "Convert to PNG, 2 editing actions", "edit"});
    form->list.add_item({path("Scans"), user_wfolders_folder + "tvp2.cfg", "", "0", "", "", "", "", "0", path("Scans/pdf"), "Convert to PDF, no editing actions", "edit"});
    form->list.sel_ind = 0;
    form->add_item({path("Camera"), user_wfolders_folder + "tvp3.cfg", "", "1", "", "", "", "", "0", path("Camera/web"), "Convert to WebP, 1 editing actions", "new"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    expect_captions_fit(*form, QStringLiteral("list window"));
    grab(*form, QStringLiteral("watch_folders"));
    form->hide();

    TfNewFolder* w = form->wizard();
    // new_ is set before init_view and show, so both run with it in place.
    w->new_ = true;
    w->init_view();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The first page is grabbed twice: untouched here, and again once it has a source folder and
    // the box for all files is cleared.
    grab(*w, QStringLiteral("watch_wizard_1_empty"));
    w->load_source_folder(QString::fromStdString(in));
    w->cbAllFiles->setChecked(false);
    grab(*w, QStringLiteral("watch_wizard_1"));
    // Each NextClick goes one page on, so the fields filled after it belong to the page whose
    // number the next grab carries.
    w->NextClick();
    w->edMask->setText(QStringLiteral("*.jpg, *.png"));
    grab(*w, QStringLiteral("watch_wizard_2"));
    w->NextClick();
    w->load_output_folder(QString::fromStdString(out));
    grab(*w, QStringLiteral("watch_wizard_3"));
    w->NextClick();
    w->Controls->set_format(QStringLiteral("PNG"), 0xFFF44D00u);
    const std::string chain = path("resize and sharpen.act");
    // The action file has one action to a line, in UTF-16 with a byte order mark. It has to exist
    // before load_act is given its path, so a failed write ends the test here.
    ASSERT_TRUE(plat::write_lines(chain, {"mirror(0)", "invert"}, plat::TextEncoding::Utf16LEBom));
    w->load_act(chain);
    QCoreApplication::processEvents();
    // Of the wizard's pages only this one has its captions checked; the first three are just
    // grabbed.
    expect_captions_fit(*w, QStringLiteral("wizard page 4"));
    grab(*w, QStringLiteral("watch_wizard_4"));
    // The wizard is left through reject, without a further NextClick.
    w->reject();
}

} // namespace
