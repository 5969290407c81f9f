// The format saving settings grabbed to PNG: the window on every page, the
// drop-down panel on every format's page at the opener's size, and the
// output-format chooser.
#include "frontend_env.h"
#include "grab_util.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/main/upopup.h"
#include "frontend/settings/option_host_panel.h"
#include "frontend/settings/uFormatPanel.h"
#include "frontend/settings/uFormatSettingsPanel.h"
#include "frontend/settings/uFormatlSet.h"

#include <QStackedWidget>

using namespace frontend;

namespace {

using GrabFormats = FrontEnv;

TEST_F(GrabFormats, WindowPanelAndChooser)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    TfFormatSet* form = main.format_set_form();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // A page for which tab_of() gives null is selected by index instead, so it still gets its
    // picture.
    for (int page = 0; page < kFormatPages; ++page) {
        // Through its tab, so the strip shows the page's tab selected.
        if (TTabLabel* tab = form->tab_of(page))
            QTest::mouseClick(tab, Qt::LeftButton);
        else
            form->TabControl1->setCurrentIndex(page);
        QCoreApplication::processEvents();
        // The page number is padded to two digits, so page 3 becomes format_page03 and the files
        // sort in page order.
        grab(*form, QStringLiteral("format_page%1").arg(page, 2, 10, QLatin1Char('0')));
    }
    form->hide();

    for (const char* format : {"PCL", "AI", "DXF", "DWG", "SVG", "PLT", "EPS", "PS", "GBR", "SWF", "ICO", "TIF",
                               "TGA", "JP2", "PCX", "JXR", "WebP", "PDF", "PNG", "JPG", "GIF", "BMP", "BPG", "JXL",
                               "X3D", "SHP", "AVIF", "HPG"}) {
        main.fFormatSettingsPanelt1 = 0; // no closing to guard against
        main.Rectangle68Click(main.Rectangle68, QString::fromLatin1(format), true);
        // The panel is looked up anew for each format, because the end of each round closes it and
        // runs pending deletions; a pointer kept from an earlier round could dangle.
        QWidget* panel = main.popup_form(kCloseFormatSettingsPanel);
        ASSERT_TRUE(panel && panel->isVisible()) << format;
        QCoreApplication::processEvents();
        // The format name is lowered for the file name: "WebP" gives format_panel_webp.
        grab(*panel, QStringLiteral("format_panel_%1").arg(QString::fromLatin1(format).toLower()));
        // The cast is unchecked and relies on this closing code standing for a
        // TfFormatSettingsPanel only.
        static_cast<TfFormatSettingsPanel*>(panel)->Button2->click();
        // The closing timer's handler is called directly, so the loop need not wait for the timer
        // between formats.
        main.TimerClosePanelTimer();
        // processEvents() does not carry out deleteLater() requests, so they are sent explicitly;
        // the null receiver means those of all objects. This keeps an old panel from living on
        // into the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The recent formats and the chosen one are set before Panel1Click() opens the chooser, so
    // that they are in place when it is built.
    main.MainSettings->last_exts = "PNG;gltf;TIF;PDF;BMP;";
    main.MainSettings->dest_ext = "tif";
    main.fFormatPanelt1 = 0;
    main.Panel1Click();
    QWidget* chooser = main.popup_form(kCloseFormatPanel);
    ASSERT_TRUE(chooser && chooser->isVisible());
    QCoreApplication::processEvents();
    grab(*chooser, "format_chooser");
}

} // namespace
