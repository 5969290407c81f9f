// The option windows grabbed to PNG, each page of them, for a person to look at.
#include "frontend_env.h"
#include "grab_util.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "frontend/settings/uNewEditPLTColorsNew.h"
#include "frontend/settings/uNewEditSVGFonts.h"
#include "frontend/settings/option_host_panel.h"
#include "frontend/settings/uLoadingSettingsPanel.h"
#include "frontend/settings/uSaveToPanel.h"
#include "frontend/main/upopup.h"

#include <QAbstractButton>
#include <QLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>

using namespace frontend;

namespace {

using GrabSettings = FrontEnv;

// The shown page's rows fit the page control unclipped and every button shows
// its whole caption, at the run's scale.
void expect_page_fits(QStackedWidget* pages, const char* form)
{
    {
        // The index is used only in the failure messages, so that a failure names the form and the
        // page.
        const int i = pages->currentIndex();
        QWidget* page = pages->currentWidget();
        // ASSERT_TRUE returns from this helper only, before the null layout would be used below.
        // The calling test goes on with its next page.
        ASSERT_TRUE(page->layout()) << form << " page " << i;
        // The layout's minimum size is the least its rows need without being clipped. It is held
        // against the page control, which is the room they really have. A page needing 420 pixels
        // in a control 400 high fails here.
        EXPECT_LE(page->layout()->minimumSize().height(), pages->height()) << form << " page " << i;
        EXPECT_LE(page->layout()->minimumSize().width(), pages->width()) << form << " page " << i;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            // findChildren also goes into nested widgets. Check boxes and radio buttons are
            // abstract buttons too, and the cast to QPushButton leaves them out.
            if (b->text().isEmpty() || qobject_cast<QPushButton*>(b) == nullptr)
                continue;
            // The style's own margin is added to the width of the text: a caption 60 wide with a
            // margin of 6 needs a button at least 66 wide.
            const int frame = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + frame)
                << form << " page " << i << " " << b->objectName().toStdString();
            // The size hint already counts the font and the frame, so a fixed height that is too
            // low for the scaled font shows up here.
            EXPECT_GE(b->height(), b->sizeHint().height())
                << form << " page " << i << " " << b->objectName().toStdString();
        }
    }
}

TEST_F(GrabSettings, ReadingOptionsEveryPageAndTheRowEditors)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Both tables are filled before the dialog is constructed, so its constructor and its show
    // both find rows to put into the editors grabbed at the end.
    main.MainSettings->svg_fonts = {{"Arial", "Liberation Sans"}, {"Times", "DejaVu Serif"}};
    main.MainSettings->plt_pens = {{1, "0.35", "rgb(200, 0, 0)"}, {2, "0.7", "rgb(0, 0, 200)"}};
    main.MainSettings->plt_apply_pens = true;
    TfLoadingSettings dlg(&main);
    // One dialog serves all pages. ind is set while it is hidden, and the hide at the end of each
    // round makes the next show a new one that meets the new ind.
    for (int page = 0; page < TfLoadingSettings::kPages; ++page) {
        dlg.ind = page;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // Pending layout and paint events are handled first, so that the grab and the size checks
        // see the finished page.
        QCoreApplication::processEvents();
        // The number is padded to two digits, so page 3 becomes loading_page03 and the files sort
        // in page order.
        grab(dlg, QStringLiteral("loading_page%1").arg(page, 2, 10, QLatin1Char('0')));
        expect_page_fits(dlg.TabControl1, "reading options");
        dlg.hide();
    }
    // The two row editors are members of the dialog and are shown directly, one after the other,
    // while the dialog itself is hidden.
    dlg.fNewEditSVGFonts->show();
    QCoreApplication::processEvents();
    grab(*dlg.fNewEditSVGFonts, "svg_font_editor");
    dlg.fNewEditSVGFonts->hide();
    dlg.fNewEditPLTColors->show();
    QCoreApplication::processEvents();
    grab(*dlg.fNewEditPLTColors, "plt_pen_editor");
    dlg.fNewEditPLTColors->hide();
}

TEST_F(GrabSettings, SavingSettingsEveryPage)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    TfAdditional form(&main);
    for (int page = 0; page < TfAdditional::kPages; ++page) {
        // As with the reading options, the page is chosen while the form is hidden and takes
        // effect with the show that follows.
        form.ind = page;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        grab(form, QStringLiteral("saving_page%1").arg(page, 2, 10, QLatin1Char('0')));
        expect_page_fits(form.TabControl1, "saving settings");
        form.hide();
    }
}

TEST_F(GrabSettings, OutputFolderPanel)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // One saved place is put in before the click, so the panel opens with the settings already
    // holding it.
    main.MainSettings->save_places = {{"local", "/home/user/Pictures/", "Converted", 1, 0}};
    main.fSaveToPanelt1 = 0; // no closing to guard against
    // The handler is called directly, with the panel a click would come from. save_to_panel is
    // asked only afterwards, and the assertion stops the test before a null or hidden panel is
    // grabbed.
    main.Panel4Click(main.Panel4);
    QWidget* panel = main.save_to_panel();
    ASSERT_TRUE(panel && panel->isVisible());
    QCoreApplication::processEvents();
    grab(*panel, "output_folder_panel");
}

TEST_F(GrabSettings, LoadingAndSavingPanels)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The extensions are registered by hand, so the test needs no real files of these types.
    for (const char* e : {"png", "pdf", "psd", "raw", "svg", "exr"})
        main.add_to_ext_list(e);
    main.fLoadingPanelt1 = main.fAdditionalPanelt1 = 0; // no closing to guard against
    main.Button4Click();
    QWidget* loading = main.popup_form(kCloseLoadingPanel);
    ASSERT_TRUE(loading && loading->isVisible());
    QCoreApplication::processEvents();
    grab(*loading, "loading_panel");
    // A tab of the bottom row under the mouse, joined to its neighbours.
    auto* host = qobject_cast<TOptionHostPanel*>(loading);
    // More than two labels are needed for the one before the last to have a neighbour on both
    // sides: with three, index 1 lies between 0 and 2.
    ASSERT_TRUE(host && host->strip.size() > 2);
    TTabLabel* hovered = host->strip[host->strip.size() - 2];
    // The signal is emitted by hand, so the hover look does not depend on where the real pointer
    // is. The matching emit with false undoes it before the panel closes.
    emit hovered->hovered(hovered, true);
    QCoreApplication::processEvents();
    grab(*loading, "loading_panel_hover");
    emit hovered->hovered(hovered, false);
    loading->close();
    // The target extension is set before the click that opens the saving panel.
    main.MainSettings->dest_ext = "jpg";
    main.Rectangle69Click();
    QWidget* saving = main.popup_form(kCloseAdditionalPanel);
    ASSERT_TRUE(saving && saving->isVisible());
    QCoreApplication::processEvents();
    grab(*saving, "saving_panel");
}

} // namespace
