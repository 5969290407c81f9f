// The tips: which appear for which choices, their order, the button's look
// and stepping through them on the panel.
#include "main_window_env.h"

#include "frontend/main/utips.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the tips at two levels. The table test hands settings, input extensions and a tab count
// straight to build_tips and compares the list of tips, in order, and the warning flag. The panel
// test makes one of the same choices in a real main window, then steps forward through the two
// tips and switches them off. A tip's widget belongs to fLangStrings and is only lent to the panel
// while it is shown.
struct Case {
    const char* name;
    std::set<std::string> inputs;
    const char* out;
    // Runs after the common settings, so it can override each of them; null leaves them as they
    // are.
    std::function<void(TMainSettings&)> change;
    // The third argument of build_tips; the cases named for an action pass 1.
    int tabs;
    std::vector<int> tips;
    bool warning;
};

TEST(Tips, AppearForTheirChoicesInOrder)
{
    const Case cases[] = {
        {"png to dxf", {"png"}, "dxf", [](TMainSettings& s) { s.ras2vec_option = 2; }, 0, {kTipRasterToVector}, false},
        {"png to svg", {"png"}, "svg", nullptr, 0, {}, false},
        {"delete, pdf at 1200 to jpg", {"pdf"}, "jpg",
         [](TMainSettings& s) {
             s.delete_after_conversion = true;
             // 1200 brings the second tip and 1000, two cases further down, does not, so the limit
             // lies between them.
             s.adobe_res = 1200;
         },
         0, {kTipDelete, kTipAdobe}, true},
        {"same to svg", {"pdf"}, "svg",
         [](TMainSettings& s) {
             // With a vector output the resolution no longer matters, but deleting still gives its
             // tip and the warning.
             s.delete_after_conversion = true;
             s.adobe_res = 1200;
         },
         0, {kTipDelete}, true},
        {"pdf at 1000 to jpg", {"pdf"}, "jpg", [](TMainSettings& s) { s.adobe_res = 1000; }, 0, {}, false},
        {"action, dwg to pdf", {"dwg"}, "pdf", nullptr, 1, {}, false},
        {"action, dwg to dxf", {"dwg"}, "dxf", nullptr, 1, {kTipVectorActions}, true},
        {"no action, dwg to dxf", {"dwg"}, "dxf", nullptr, 0, {}, false},
        {"multipage tif to pdf", {"tif"}, "pdf", [](TMainSettings& s) { s.multipage_option = 1; }, 0,
         {kTipMultipage}, false},
        {"multipage tif to png", {"tif"}, "png", [](TMainSettings& s) { s.multipage_option = 1; }, 0, {}, false},
        {"multipage tif to animated png", {"tif"}, "png",
         [](TMainSettings& s) {
             s.multipage_option = 1;
             // The same option without this flag gives no tip for png, as the case above shows.
             s.png_animated = true;
         },
         0, {kTipMultipage}, false},
        {"layered psd to tif", {"psd"}, "tif",
         [](TMainSettings& s) {
             s.multipage_option = 1;
             s.psd_load_layers = true;
         },
         0, {kTipMultipage}, false},
        {"improved dwg to png", {"dwg"}, "png",
         [](TMainSettings& s) {
             s.v2r_improve = true;
             // The dxf entry also covers dwg input, but not the cgm of the next case.
             s.v2r_formats = ";dxf;";
         },
         0, {kTipVectorToRaster}, false},
        {"improved cgm without its marker", {"cgm"}, "png",
         [](TMainSettings& s) {
             s.v2r_improve = true;
             s.v2r_formats = ";dxf;";
         },
         0, {}, false},
        {"empty output counts as vector", {"jpg"}, "", nullptr, 0, {kTipRasterToVector}, false},
    };
    for (const Case& c : cases) {
        TMainSettings s;
        s.SetDefault();
        // These values bring no tip by themselves, so what appears comes from the case and not
        // from the defaults.
        s.delete_after_conversion = false;
        s.adobe_res = 300;
        s.multipage_option = 2;
        s.v2r_improve = false;
        s.dest_ext = c.out;
        if (c.change)
            c.change(s);
        // Looks for the extension between semicolons, so tif is found in ;png;tif; but not in
        // ;tiff;. A list without the outer semicolons would miss its first and last entries.
        const auto has_any = [&](const std::string& list) {
            for (const std::string& in : c.inputs)
                if (list.find(";" + in + ";") != std::string::npos)
                    return true;
            return false;
        };
        const TTips t = build_tips(s, has_any, c.tabs);
        EXPECT_EQ(t.layouts, c.tips) << c.name;
        EXPECT_EQ(t.warning, c.warning) << c.name;
    }
}

class TipsPanel : public MainWindow {};

TEST_F(TipsPanel, StepsThroughTheTipsAndStaysHiddenWhenSwitchedOff)
{
    start();
    TMainSettings& s = *main->MainSettings;
    s.delete_after_conversion = true;
    s.adobe_res = 1200;
    s.show_tips = true;
    main->Panel1->text_element()->setText("JPG");
    main->add_to_ext_list("pdf");
    main->write_to_settings(); // rebuilds the tips
    ASSERT_EQ(main->tips, (std::vector<int>{kTipDelete, kTipAdobe}));
    EXPECT_TRUE(main->have_tips);
    EXPECT_TRUE(main->btnShowTips->isVisible());
    EXPECT_EQ(main->btnShowTips->property("Image").toString(), "Image2");
    EXPECT_FALSE(main->TipPrev->isEnabled());
    EXPECT_TRUE(main->TipNext->isEnabled());

    main->btnShowTipsMouseEnter();
    EXPECT_TRUE(main->PanelTips->isVisible());
    // Tip numbers start at 1 and FlowLayout at 0, hence the step down.
    const QWidget* first = fLangStrings->FlowLayout[kTipDelete - 1];
    EXPECT_EQ(first->parentWidget(), main->PanelTips);
    // The panel's right edge 35 right of the button's, its bottom 22 into the bar.
    const QPoint button = main->btnShowTips->mapTo(main->BackgroundPanel, QPoint(main->btnShowTips->width(), 0));
    // QRect's right() is the last column inside, one less than the edge: x 100 and width 50 give
    // 149, so 1 is added.
    EXPECT_EQ(main->PanelTips->geometry().right() + 1, button.x() + 35);
    EXPECT_EQ(main->PanelTips->geometry().bottom() + 1, main->Rect2->y() + 22);

    main->TipNext->click();
    EXPECT_EQ(main->tip_ind, 1);
    EXPECT_EQ(fLangStrings->FlowLayout[kTipAdobe - 1]->parentWidget(), main->PanelTips);
    // The tip that was left goes back to its owner, so the panel holds just the current one.
    EXPECT_EQ(first->parentWidget(), fLangStrings.data());
    EXPECT_FALSE(main->TipNext->isEnabled());
    EXPECT_TRUE(main->TipPrev->isEnabled());
    // Qt ignores click() on a disabled button, so the index stays at 1.
    main->TipNext->click(); // nothing past the last
    EXPECT_EQ(main->tip_ind, 1);

    // Switched off: the list is still built, the button hidden, the panel never opens.
    main->hide_tips();
    s.show_tips = false;
    main->update_tips();
    EXPECT_TRUE(main->have_tips);
    EXPECT_FALSE(main->btnShowTips->isVisible());
    // The handler is called directly, so it has to check show_tips itself; a hidden button alone
    // would not keep the panel shut.
    main->btnShowTipsMouseEnter();
    EXPECT_FALSE(main->PanelTips->isVisible());
}

} // namespace
