// The drawing and composition dialogs in their tabs, and the Stylize gallery
// showing the live preview's thumbnails of a real page, grabbed for a person
// to look at.
#include "grab_util.h"
#include "main_window_env.h"

#include "../engine2/run_util.h"

#include "frontend/actions/udrawing_dialogs.h"
#include "frontend/actions/ulive_preview.h"
#include "frontend/actions/uprimitives.h"
#include "frontend/actions/ustylize.h"
#include "platform/cmdline.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

namespace {

// Grabs the drawing dialogs in a running main window of fixed size. The open dialogs are reached
// through act_forms, a list shared by the whole process, so the order in which a test adds its
// actions decides which index it must use.
class DrawingGrab : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        set("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR);
        frontend::register_drawing_dialogs();
        start();
        main->resize(1100, 760);
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        // Emptied after the window is gone, because the list outlives the fixture: forms left from
        // one test would shift the indexes that the next one relies on.
        frontend::act_forms.clear();
    }
};

TEST_F(DrawingGrab, EachDialogInItsTab)
{
    main->show_step(2);
    // The order matters below: "primitives" comes fourth, hence index 3 both in act_forms and in
    // the tab control.
    for (const char* id : {"replace_background", "add_border", "add_shadow", "primitives", "clone", "image_replace",
                           "stylize"}) {
        ASSERT_TRUE(main->AddAction(id)) << id;
        QCoreApplication::processEvents();
        grab(*main->TabControl1, QStringLiteral("drawing_") + QLatin1String(id));
    }
    // Casting to a reference throws if the form at index 3 has another type, so a changed order
    // fails the test instead of grabbing the wrong dialog.
    auto& p = dynamic_cast<frontend::TfPrimitives&>(*frontend::act_forms[3]);
    main->TabControl1->setCurrentIndex(3);
    p.cmbType->setCurrentIndex(2);
    QCoreApplication::processEvents();
    grab(*main->TabControl1, QStringLiteral("drawing_primitives_rectangle"));
}

TEST_F(DrawingGrab, GalleryShowsThePageInEachLook)
{
    // A page of one colour: "None" shows it, the looks other colours.
    const std::string png = (dir / "page.png").string();
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 400x300 xc:'rgb(200,40,40)' " + plat::shell_quote(png)));
    ASSERT_TRUE(main->add_file(png));
    main->show_step(2);
    main->CheckBox1->setChecked(true);
    frontend::TLivePreview* lp = main->live_preview.get();
    // Needs both the small copy of the page and no small request still open before the gallery is
    // added.
    ASSERT_TRUE(wait_until([&] { return !main->bmp_original_small.isNull() && lp->small_requests == 0; }, 30000));
    ASSERT_TRUE(main->AddAction("stylize"));
    auto& s = dynamic_cast<frontend::TfStylize&>(*frontend::act_forms.back());
    QCoreApplication::processEvents();
    // Tiles are numbered from 1 while Panel counts from 0, so tile 24 is Panel[23].
    const auto centre = [&](int tile) {
        const QImage img = ui::style_element<QLabel>(s.Panel[static_cast<size_t>(tile - 1)], QStringLiteral("Image1"))
                               ->pixmap()
                               .toImage();
        return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
    };
    EXPECT_EQ(centre(1), QColor(200, 40, 40));
    for (int tile : {24, 30, 34}) {
        // A missing thumbnail yields an invalid colour, which would also differ from tile 1; this
        // check keeps the next one from passing on it.
        EXPECT_TRUE(centre(tile).isValid()) << tile;
        EXPECT_NE(centre(tile), centre(1)) << tile;
    }
    QTest::mouseClick(s.Panel[1], Qt::LeftButton);
    QCoreApplication::processEvents();
    grab(*main->TabControl1, QStringLiteral("drawing_stylize_live"));
}

} // namespace
