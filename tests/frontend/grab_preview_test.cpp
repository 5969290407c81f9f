// The View window on a three-page file, in its narrow and its wide layout,
// grabbed to PNG.
#include "frontend_env.h"
#include "grab_util.h"

#include "../engine2/run_util.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/main/upreview.h"
#include "frontend/main/uwaitimage.h"
#include "platform/cmdline.h"

#include <QLabel>

using namespace frontend;

namespace {

using GrabPreview = FrontEnv;

TEST_F(GrabPreview, ViewWindowNarrowAndWide)
{
    set("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR);
    const std::string tif = (dir / "pages.tif").string();
    // Two canvases of different sizes go into one TIFF, which makes two pages, 900x600 and
    // 400x300. The wait below for Label5 to read "2" depends on that number.
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 900x600 gradient:orange-navy -size 400x300 xc:teal " +
                           plat::shell_quote(tif)));
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(main.add_file(tif));
    main.open_view(0);
    TfPreview* v = main.fPreview;
    ASSERT_TRUE(v);
    ASSERT_TRUE(wait_until([&] { return v->Label5->text() == "2"; }, 20000));
    QTest::qWait(150); // past the image's fade-in
    grab(*v, "view");
    v->resize(1200, 700);
    v->Button11Click();
    // The zoom reaches its target over several passes of the event loop, so it is polled against
    // new_scale. With EXPECT, a zoom that never arrives fails the test but the picture is still
    // taken.
    EXPECT_TRUE(wait_until([&] { return v->ImageViewer1->zoom() == v->new_scale; }));
    grab(*v, "view_wide");
    v->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(wait_until([&] { return v->dimmed(); }));
    grab(*v, "view_maximised_dimmed");
    v->reject();

    // Waiting for the full-size edited image: the spinner over the empty view.
    main.large_editing = true;
    // The flag and the edited image are both set before open(), so the view starts out waiting.
    main.bmp_edited = QImage(900, 600, QImage::Format_RGB32);
    main.bmp_edited.fill(Qt::darkCyan);
    v->editing = true;
    v->setWindowState(Qt::WindowNoState);
    v->resize(700, 500);
    v->open();
    // Reaching frame 4 shows that the spinner is really turning, not just visible.
    ASSERT_TRUE(wait_until([&] { return v->WaitImage1->frame() >= 4; }));
    grab(*v, "view_waiting");
    // Clearing the flag is all the test does to end the wait; the view has to notice it and hide
    // the spinner by itself.
    main.large_editing = false;
    ASSERT_TRUE(wait_until([&] { return !v->WaitImage1->isVisible(); }));
    v->reject();
}

} // namespace
