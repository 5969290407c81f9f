// The colour filter and channel dialogs and the filter and clean-up dialogs
// in real tabs: the line each user change writes (and the engine takes), the
// same line loaded into a fresh dialog, lenient and damaged lines, and what
// loading does to the controls that follow others.
#include "action_dialogs_env.h"

#include "engine/core/declare.h"
#include "frontend/actions/ucolor_filter_dialogs.h"
#include "frontend/actions/ufilter_dialogs.h"
#include "frontend/settings/settings_hooks.h"
#include "platform/number_format.h"
#include "platform/ui/ui.h"

#include <QFocusEvent>

#include <functional>

namespace {

using namespace frontend;

// GoogleTest builds a new fixture for each test, so both families of dialogs are registered again
// before every test body runs, after the base fixture's own set-up.
class FilterDialogs : public ActionDialogs {
protected:
    void SetUp() override
    {
        ActionDialogs::SetUp();
        register_color_filter_dialogs();
        register_filter_dialogs();
    }
};

// A radius as this user's locale writes it.
std::string sep(const char* text)
{
    // Blur is the one command here written with a fraction, so its expected lines go through this
    // helper. Where the separator is a comma, "1.0" becomes "1,0"; where it is a point, the text
    // is unchanged.
    std::string s = text;
    for (char& ch : s)
        if (ch == '.')
            ch = plat::decimal_separator();
    return s;
}

// One case of the change table: the action id to open, what the user does in the dialog, and the
// exact command line expected afterwards. The id only opens a dialog and does not pick its mode:
// "mono_noise" with the slider at 70 is expected to write Color_noise(70).
struct Row {
    const char* id;
    // With nullptr the row checks the line an untouched dialog writes, which pins its defaults.
    std::function<void(TActForm&)> change; ///< user changes, or none
    std::string line;
    // Must match the number of control changes made in the callback. A click followed by a typed
    // colour counts as 2, while a click that also moves a linked control stays at 1.
    int changes = 1; ///< how many separate user changes `change` makes
};

// Built by a function rather than held as a constant because the blur lines depend on the decimal
// separator in force when the test runs.
std::vector<Row> rows()
{
    // Blur slider positions are twentieths of the radius, written to one decimal: 50 gives 2.5,
    // 100 gives 5.0, and 37 gives 1.85, written as 1.9. The other sliders write their position as
    // it is. A background path of blanks only counts as no path, so the line keeps its default
    // file name.
    std::vector<Row> out = {
        {"photo_filter", nullptr, "Photo_filter(1;236;138;0;25;1)"},
        {"photo_filter", on<TfPhotoFilter>([](TfPhotoFilter& d) { d.RadioButton2->click(); }),
         "Photo_filter(0;255;255;255;25;1)"},
        {"photo_filter",
         on<TfPhotoFilter>([](TfPhotoFilter& d) {
             // The custom colour is chosen first because the hex field is disabled while the
             // preset list is in use. The click alone already writes 255;255;255, so the typed
             // colour is a second change.
             d.RadioButton2->click();
             // Hex pairs become decimal fields: 10, 20 and 30 give 16;32;48.
             d.color->Edit1->setText(QStringLiteral("102030"));
         }),
         "Photo_filter(0;16;32;48;25;1)", 2},
        {"photo_filter", on<TfPhotoFilter>([](TfPhotoFilter& d) { d.trbRed->setValue(60); }),
         "Photo_filter(1;236;138;0;60;1)"},
        {"photo_filter", on<TfPhotoFilter>([](TfPhotoFilter& d) { d.CheckBox1->click(); }),
         "Photo_filter(1;236;138;0;25;0)"},
        {"color_replace", nullptr, "Color_replace(255;0;0;0;255;0;10)"},
        {"color_replace", on<TfSelectiveColorChange>([](TfSelectiveColorChange& d) { d.trbTol->setValue(25); }),
         "Color_replace(255;0;0;0;255;0;25)"},
        {"color_replace",
         on<TfSelectiveColorChange>([](TfSelectiveColorChange& d) { d.edColorRep2[1]->setValue(128); }),
         "Color_replace(255;0;0;0;128;0;10)"},
        {"color_replace",
         on<TfSelectiveColorChange>([](TfSelectiveColorChange& d) {
             // The first triple of the line is color1, so only that one changes, from 255;0;0 to
             // 0;0;255. The second triple and the tolerance keep their defaults.
             d.color1->Edit1->setText(QStringLiteral("0000FF"));
         }),
         "Color_replace(0;0;255;0;255;0;10)"},
        {"auto_white", nullptr, "Auto_white"},
        {"white_balance", on<TfWhiteBalance>([](TfWhiteBalance& d) { d.RadioButton2->click(); }),
         "White_balance(255;255;255)"},
        {"whitebalance",
         on<TfWhiteBalance>([](TfWhiteBalance& d) {
             // Without this click the dialog stays on Auto_white, which writes no colour at all.
             d.RadioButton2->click();
             d.color->Edit1->setText(QStringLiteral("808080"));
         }),
         "White_balance(128;128;128)", 2},
        {"separate_rgb", nullptr, "Separate_rgb(1;1;1)"},
        {"separate_rgb", on<TfSeparate>([](TfSeparate& d) { d.cbGreen->click(); }), "Separate_rgb(1;0;1)"},
        {"separate_channels", on<TfSeparate>([](TfSeparate& d) { d.RadioButton2->click(); }),
         "Separate_cmyk(1;1;1;1)"},
        // A CMYK box chooses CMYK by itself, still one change.
        {"separate_cmyk", on<TfSeparate>([](TfSeparate& d) { d.cbCyan->click(); }), "Separate_cmyk(0;1;1;1)"},

        {"antialias", nullptr, "Antialias(20)"},
        {"antialias", on<TfAntiAliasing>([](TfAntiAliasing& d) { d.TrackBar1->setValue(35); }), "Antialias(35)"},
        {"blur", nullptr, "Blur(" + sep("1.0") + ")"},
        {"blur", on<TfBlur>([](TfBlur& d) { d.trbBlurRadius->setValue(50); }), "Blur(" + sep("2.5") + ")"},
        {"blur", on<TfBlur>([](TfBlur& d) { d.trbBlurRadius->setValue(100); }), "Blur(" + sep("5.0") + ")"},
        {"blur", on<TfBlur>([](TfBlur& d) { d.trbBlurRadius->setValue(37); }), "Blur(" + sep("1.9") + ")"},
        {"split_blur", on<TfBlur>([](TfBlur& d) { d.kinds[1]->click(); }), "Split_blur(20)"},
        {"gaussian_blur", on<TfBlur>([](TfBlur& d) { d.kinds[2]->click(); }), "Gaussian_blur(20)"},
        {"noise", nullptr, "Color_noise(20)"},
        {"color_noise", on<TfNoise>([](TfNoise& d) { d.kinds[1]->click(); }), "Mono_noise(20)"},
        {"mono_noise", on<TfNoise>([](TfNoise& d) { d.trbBlurRadius->setValue(70); }), "Color_noise(70)"},
        {"jpeg_repair", nullptr, "Jpeg_repair(15;10)"},
        {"jpeg_repair", on<TfJpeg>([](TfJpeg& d) { d.trbIntensity->setValue(0); }), "Jpeg_repair(0;10)"},
        {"jpeg_repair", on<TfJpeg>([](TfJpeg& d) { d.trbSharpen->setValue(100); }), "Jpeg_repair(15;100)"},
        {"remove_noise", nullptr, "remove_noise(2;1)"},
        {"remove_noise", on<TfBlackWhiteNoiseRemove>([](TfBlackWhiteNoiseRemove& d) { d.Edit1->setValue(7); }),
         "remove_noise(7;1)"},
        {"remove_noise", on<TfBlackWhiteNoiseRemove>([](TfBlackWhiteNoiseRemove& d) { d.RadioButton2->click(); }),
         "remove_noise(2;2)"},
        {"static_background", nullptr, "Static_background(nonmame.jpg;50;50;100;0)"},
        {"static_background",
         on<TfStaticBackground>([](TfStaticBackground& d) { d.edWatermark->setText(QStringLiteral("/p/back.jpg")); }),
         "Static_background(/p/back.jpg;50;50;100;0)"},
        {"static_background",
         on<TfStaticBackground>([](TfStaticBackground& d) { d.edWatermark->setText(QStringLiteral("   ")); }),
         "Static_background(nonmame.jpg;50;50;100;0)"},
        {"static_background",
         on<TfStaticBackground>([](TfStaticBackground& d) { d.edWatermark->setText(QStringLiteral("D:\\back.jpg")); }),
         "Static_background(D:\\back.jpg;50;50;100;0)"},
        {"static_background",
         on<TfStaticBackground>([](TfStaticBackground& d) {
             d.edWatermark->setText(QStringLiteral("D:\\back.jpg"));
             // Ticking the box puts four fields, the colour 255;255;255 and the tolerance 5,
             // between the opacity and the position. The position therefore stays the last field
             // in both forms of the line.
             d.cbWatermark11->click();
         }),
         "Static_background(D:\\back.jpg;50;50;100;255;255;255;5;0)", 2},
        {"static_background", on<TfStaticBackground>([](TfStaticBackground& d) { d.edWatermarkX->setValue(10); }),
         "Static_background(nonmame.jpg;10;50;100;0)"},
        {"static_background", on<TfStaticBackground>([](TfStaticBackground& d) { d.edWatermarkY->setValue(20); }),
         "Static_background(nonmame.jpg;50;20;100;0)"},
        {"static_background",
         on<TfStaticBackground>([](TfStaticBackground& d) { d.cmbPosition->setCurrentIndex(1); }),
         "Static_background(nonmame.jpg;50;50;100;1)"},
        {"static_background", on<TfStaticBackground>([](TfStaticBackground& d) { d.trbOpacity->setValue(40); }),
         "Static_background(nonmame.jpg;50;50;40;0)"},
        {"static_background", on<TfStaticBackground>([](TfStaticBackground& d) { d.cbWatermark11->click(); }),
         "Static_background(nonmame.jpg;50;50;100;255;255;255;5;0)"},
        {"static_background",
         on<TfStaticBackground>([](TfStaticBackground& d) {
             d.cbWatermark11->click();
             // Four digits are an incomplete colour. FF and 00 give red 255 and green 0, and the
             // missing blue pair is taken as 255, hence 255;0;255 in the expected line.
             d.color->Edit1->setText(QStringLiteral("FF00"));
             d.TrackBar2->setValue(30);
         }),
         "Static_background(nonmame.jpg;50;50;100;255;0;255;30;0)", 3},
        {"sharpen", nullptr, "Auto_sharp"},
        {"auto_sharp", on<TfSharp>([](TfSharp& d) { d.kinds[1]->click(); }), "Sharpen(20)"},
        {"unsharp_mask", on<TfSharp>([](TfSharp& d) { d.kinds[2]->click(); }), "Unsharp_mask(20)"},
        {"sharpen",
         on<TfSharp>([](TfSharp& d) {
             // The kind comes first because the slider is disabled for Auto sharp. The click gives
             // Sharpen(20) and the slider move then gives Sharpen(55), two changes in all.
             d.kinds[1]->click();
             d.trbBlurRadius->setValue(55);
         }),
         "Sharpen(55)", 2},
    };
    // Every preset of the filter list, by the colour the list shows for it.
    const char* const presets[20] = {"236;138;0", "250;150;0", "235;177;19", "0;109;255", "0;93;255",
                                     "0;181;255", "234;26;26", "243;132;23", "249;227;28", "25;201;25",
                                     "29;203;234", "29;53;234", "155;29;234", "227;24;227", "172;122;51",
                                     "255;0;0",    "0;34;205",  "0;140;0",   "255;213;0",  "0;193;177"};
    // Starts at 1 because entry 0 is already selected in a fresh dialog, and setting a combo box
    // to its current index signals no change. The first row of the table covers that entry. The
    // index is captured by value since the callback runs long after this loop has ended.
    for (int i = 1; i < 20; ++i)
        out.push_back({"photo_filter", on<TfPhotoFilter>([i](TfPhotoFilter& d) { d.ComboBox1->setCurrentIndex(i); }),
                       std::string("Photo_filter(1;") + presets[i] + ";25;1)"});
    return out;
}

TEST_F(FilterDialogs, EachChangeWritesItsLineAndLoadsBack)
{
    // Rows are independent of each other: each names its own id and counts its changes from the
    // dialog's defaults.
    for (const Row& row : rows())
        expect_row(row.id, row.change, row.line, row.changes);
}

TEST_F(FilterDialogs, LenientAndDamagedLinesLoadWhatTheyCan)
{
    // Each entry gives a line to load and the line the dialog must write afterwards. Numbers out
    // of range are clamped: 300 becomes 255 in a colour, and 500 becomes 100 as a tolerance. For
    // the photo filter and the background, reading stops at the first bad field, so
    // Photo_filter(0;1;2;3;x;0) keeps the colour but returns to 25 and 1, ignoring the final 0.
    // Command names match in any letter case. Surplus fields are dropped by Color_replace but make
    // Antialias ignore the whole line.
    const struct {
        const char* id;
        const char* line;
        std::string written;
    } loads[] = {
        // A filter line selects the preset of its colour; a colour no preset
        // has stays that colour, so the chain keeps its filter.
        {"photo_filter", "Photo_filter(1;172;122;51;25;1)", "Photo_filter(1;172;122;51;25;1)"},
        {"photo_filter", "Photo_filter(1;1;2;3;40;0)", "Photo_filter(0;1;2;3;40;0)"},
        {"photo_filter", "Photo_filter(2;0;34;205;25;1)", "Photo_filter(0;0;34;205;25;1)"},
        {"photo_filter", "Photo_filter(0;10;20;30;40;0)", "Photo_filter(0;10;20;30;40;0)"},
        {"photo_filter", "Photo_filter(0;236;138;0;25;1)", "Photo_filter(0;236;138;0;25;1)"},
        {"photo_filter", "Photo_filter(0;1;2;3;x;0)", "Photo_filter(0;1;2;3;25;1)"},
        {"photo_filter", "Photo_filter(x;1;2;3;40;0)", "Photo_filter(1;236;138;0;25;1)"},
        {"photo_filter", "Photo_filter(0;1;2", "Photo_filter(1;236;138;0;25;1)"},
        {"color_replace", "Color_replace(1;2;3)", "Color_replace(1;2;3;0;255;0;10)"},
        {"color_replace", "Color_replace(1;2;3;4;5;6;7;8)", "Color_replace(1;2;3;4;5;6;7)"},
        {"color_replace", "Color_replace(300;0;0;0;0;0;500)", "Color_replace(255;0;0;0;0;0;100)"},
        {"white_balance", "WHITE_BALANCE(1;2;3)", "White_balance(1;2;3)"},
        {"white_balance", "Other(1;2;3)", "Auto_white"},
        {"separate_rgb", "Separate_rgb(1;0)", "Separate_rgb(1;1;1)"},
        {"separate_rgb", "separate_cmyk(1;0;0;1)", "Separate_cmyk(1;0;0;1)"},
        {"separate_rgb", "Separate_cmyk(1;0;0)", "Separate_rgb(1;1;1)"},
        {"separate_rgb", "Separate_rgb(1;2;0)", "Separate_rgb(1;0;0)"},
        {"antialias", "Antialias(5;6)", "Antialias(20)"},
        {"antialias", "Antialias(35)", "Antialias(35)"},
        {"antialias", "Antialias(x)", "Antialias(20)"},
        {"blur", "Blur(2,5)", "Blur(" + sep("2.5") + ")"},
        {"blur", "Blur(2.5)", "Blur(" + sep("2.5") + ")"},
        {"blur", "Blur(x)", "Blur(" + sep("0.1") + ")"},
        {"blur", "Blur(9)", "Blur(" + sep("5.0") + ")"},
        {"blur", "GAUSSIAN_BLUR(7)", "Gaussian_blur(7)"},
        {"blur", "split_blur(x)", "Split_blur(20)"},
        {"blur", "Other(40)", "Blur(" + sep("1.0") + ")"},
        {"noise", "mono_noise(30;1)", "Mono_noise(30)"},
        {"noise", "Color_noise(x)", "Color_noise(20)"},
        {"jpeg_repair", "Jpeg_repair(30;x)", "Jpeg_repair(30;10)"},
        {"jpeg_repair", "Other(1;2)", "Jpeg_repair(1;2)"},
        {"remove_noise", "remove_noise(7)", "remove_noise(2;1)"},
        {"remove_noise", "remove_noise(7;3)", "remove_noise(7;1)"},
        {"remove_noise", "remove_noise(1500;2)", "remove_noise(1000;2)"},
        {"sharpen", "Sharpen(500)", "Sharpen(100)"},
        {"sharpen", "UNSHARP_MASK(0)", "Unsharp_mask(1)"},
        {"sharpen", "Other(50)", "Auto_sharp"},
        {"static_background", "Static_background(nonmame.jpg;1;2;3;1)", "Static_background(nonmame.jpg;1;2;3;1)"},
        {"static_background", "Static_background(a.jpg;1;x;3;1)", "Static_background(a.jpg;1;50;100;0)"},
        {"static_background", "Static_background(a.jpg;1;2;3;4;5;6)", "Static_background(a.jpg;1;2;3;0)"},
        {"static_background", "Watermark(a.jpg;1;2;3;1)", "Static_background(nonmame.jpg;50;50;100;0)"},
    };
    // What is compared is the line written back, so a damaged line passes only if the dialog ends
    // up with a complete, well-formed command.
    for (const auto& l : loads)
        expect_load(l.id, l.line, l.written);
}

// Looks at the widgets themselves, which the written line cannot show: enabled states, captions,
// hex fields and spin boxes. Several loads go into the same dialog on purpose, so each step starts
// from the state the previous one left.
TEST_F(FilterDialogs, LoadedControlsFollowTheirLinks)
{
    auto& pf = add<TfPhotoFilter>("photo_filter");
    // A fresh dialog uses the preset list, so the custom colour field starts disabled.
    EXPECT_FALSE(pf.color->Edit1->isEnabled());
    load(pf, "Photo_filter(0;10;20;30;40;0)");
    EXPECT_TRUE(pf.RadioButton2->isChecked());
    // 10, 20 and 30 in hex are 0A, 14 and 1E, with leading zeros kept so that the field has six
    // digits.
    EXPECT_EQ(pf.color->Edit1->text(), QStringLiteral("0A141E"));
    EXPECT_TRUE(pf.color->Edit1->isEnabled());
    EXPECT_FALSE(pf.ComboBox1->isEnabled());
    EXPECT_EQ(pf.Label1->text(), QStringLiteral("40"));
    EXPECT_FALSE(pf.CheckBox1->isChecked());
    // Going back to a preset must undo the custom state: the list is enabled again and shows the
    // entry whose colour is 172;122;51.
    load(pf, "Photo_filter(1;172;122;51;25;1)");
    EXPECT_EQ(pf.ComboBox1->currentText(), QStringLiteral("Sepia"));
    EXPECT_TRUE(pf.ComboBox1->isEnabled());
    // Leaving the hex field keeps what was typed here.
    load(pf, "Photo_filter(0;10;20;30;40;0)");
    pf.color->Edit1->setText(QStringLiteral("FF00"));
    // Sent directly so that the result does not depend on the window really having focus.
    // sendEvent delivers at once and does not take ownership, so this stack object can be used
    // again for the next dialog.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(pf.color->Edit1, &out);
    EXPECT_EQ(pf.color->Edit1->text(), QStringLiteral("FF00"));
    // The missing blue pair counts as 255 here, not as the 30 from the colour loaded before.
    EXPECT_EQ(pf.GetCommand(), "Photo_filter(0;255;0;255;40;0)");

    // The spin boxes set the swatch, not the hex field; loading sets both.
    auto& sc = add<TfSelectiveColorChange>("color_replace");
    // Only the green of the second colour moves, from 255 to 128, and the hex field still shows
    // the starting 00FF00.
    sc.edColorRep2[1]->setValue(128);
    EXPECT_EQ(sc.color2->Edit1->text(), QStringLiteral("00FF00"));
    sc.trbTol->setValue(25);
    EXPECT_EQ(sc.Label3->text(), QStringLiteral("25%"));
    sc.color1->Edit1->setText(QStringLiteral("FF00"));
    QCoreApplication::sendEvent(sc.color1->Edit1, &out);
    // Unlike the photo filter's field, this one completes a short entry when focus leaves it: FF00
    // becomes FF00FF.
    EXPECT_EQ(sc.color1->Edit1->text(), QStringLiteral("FF00FF"));
    EXPECT_EQ(sc.edColorRep1[1]->value(), 0) << "typing leaves the boxes";
    // Seven different values show which control takes which field: 1 to 3 go to the first colour's
    // boxes, 4 to 6 to the second's, and 7 to the tolerance.
    load(sc, "Color_replace(1;2;3;4;5;6;7)");
    EXPECT_EQ(sc.edColorRep1[2]->value(), 3);
    EXPECT_EQ(sc.edColorRep2[0]->value(), 4);
    EXPECT_EQ(sc.color2->Edit1->text(), QStringLiteral("040506"));
    EXPECT_EQ(sc.Label3->text(), QStringLiteral("7%"));

    auto& wb = add<TfWhiteBalance>("white_balance");
    EXPECT_FALSE(wb.color->Edit1->isEnabled());
    load(wb, "White_balance(1;2;3)");
    EXPECT_TRUE(wb.color->Edit1->isEnabled());
    // Loaded over a custom colour, so this checks that the colour controls are switched off again
    // and not merely off from the start.
    load(wb, "Auto_white");
    EXPECT_TRUE(wb.RadioButton1->isChecked());
    EXPECT_FALSE(wb.color->Edit1->isEnabled());
    EXPECT_FALSE(wb.color->Color1->isEnabled());

    auto& aa = add<TfAntiAliasing>("antialias");
    load(aa, "Antialias(35)");
    EXPECT_EQ(aa.Label2->text(), QStringLiteral("35"));

    auto& sh = add<TfSharp>("sharpen");
    EXPECT_FALSE(sh.trbBlurRadius->isEnabled()) << "hosting leaves the intensity off for Auto sharp";
    load(sh, "Sharpen(60)");
    EXPECT_TRUE(sh.trbBlurRadius->isEnabled());
    EXPECT_TRUE(sh.slider_caption_label->isEnabled());
    EXPECT_EQ(sh.Label131->text(), QStringLiteral("60"));
    // A line without a number puts the slider back to its default of 20, so the 60 loaded just
    // before does not linger behind the disabled control.
    load(sh, "Auto_sharp");
    EXPECT_EQ(sh.trbBlurRadius->value(), 20);
    EXPECT_FALSE(sh.trbBlurRadius->isEnabled());
    EXPECT_FALSE(sh.Label131->isEnabled());

    auto& sb = add<TfStaticBackground>("static_background");
    EXPECT_FALSE(sb.TrackBar2->isEnabled());
    EXPECT_FALSE(sb.color->Edit1->isEnabled());
    // The long form has nine fields: path, x 1, y 2, opacity 3, colour 10;20;30, tolerance 40 and
    // position 1. All the numbers differ, so a field read from the wrong place shows up in the
    // checks below.
    load(sb, "Static_background(nonmame.jpg;1;2;3;10;20;30;40;1)");
    EXPECT_TRUE(sb.cbWatermark11->isChecked());
    EXPECT_TRUE(sb.TrackBar2->isEnabled());
    EXPECT_TRUE(sb.lbTolerance11->isEnabled());
    EXPECT_TRUE(sb.color->Edit1->isEnabled());
    EXPECT_EQ(sb.color->Edit1->text(), QStringLiteral("0A141E"));
    EXPECT_EQ(sb.edWatermark->text(), QStringLiteral("nonmame.jpg"));
    EXPECT_EQ(sb.Label1->text(), QStringLiteral("40%"));
    EXPECT_EQ(sb.Label41->text(), QStringLiteral("3%"));
    EXPECT_EQ(sb.cmbPosition->currentIndex(), 1);
    // A line without a transparent colour leaves the box as it was.
    load(sb, "Static_background(b.png;5;6;7;0)");
    EXPECT_TRUE(sb.cbWatermark11->isChecked());
    // Path, place, opacity and position come from the short line, while 10;20;30;40 are left from
    // the load before it. They are written again because the box is still ticked, so this result
    // depends on the order of the two loads.
    EXPECT_EQ(sb.GetCommand(), "Static_background(b.png;5;6;7;10;20;30;40;0)");
}

// The path holds characters that have a meaning in a command line: a semicolon separates fields
// and a closing bracket ends the list. It is followed from the browse button to the written line,
// through the engine's parser, and into a second dialog.
TEST_F(FilterDialogs, BackgroundPathKeepsEveryCharacter)
{
    auto& sb = add<TfStaticBackground>("static_background");
    const QString path = QStringLiteral("/p/a;b)c//d.jpg");
    // Stands in for the file chooser, so no real window opens. The lambda holds a reference to the
    // local path, which is why the hook is cleared right after the click: called after this test
    // ended, it would read a dead string.
    choose_file = [&](QWidget*, const QString&, const QString&) { return path; };
    sb.btnWatermarkBrowse->click();
    choose_file = nullptr;
    // The change notice is counted only once queued events have run. Choosing a file must count as
    // one change.
    QCoreApplication::processEvents();
    EXPECT_EQ(small_posts, 1);
    const std::string line = sb.GetCommand();
    // Escapes carry the character code: 59 for the semicolon, 41 for the closing bracket and 47
    // for a slash. Only the second slash of a double one is escaped, so single slashes in the path
    // stay readable.
    EXPECT_EQ(line, "Static_background(/p/a\\chr59\\b\\chr41\\c/\\chr47\\d.jpg;50;50;100;0)");
    // The engine reads the path as chosen, with the count it takes.
    tv::Script_com c;
    tv::command_params(line, c);
    // Path, x, y, opacity and position make five. An unescaped semicolon in the path would have
    // added a sixth and shifted all the fields after it. The parameters are read from index 1.
    EXPECT_EQ(c.count, 5);
    EXPECT_EQ(c.params[1], path.toStdString());
    auto& fresh = add<TfStaticBackground>("static_background");
    load(fresh, line);
    EXPECT_EQ(fresh.edWatermark->text(), path);
    EXPECT_EQ(fresh.GetCommand(), line);
}

TEST_F(FilterDialogs, SwitchesReportEachTime)
{
    auto& n = add<TfNoise>("noise");
    // Each click that selects another kind must be reported, including the one back to the
    // starting kind, so the three clicks give two notices.
    n.kinds[1]->click();
    n.kinds[0]->click();
    n.kinds[0]->click(); // already selected: nothing changes
    QCoreApplication::processEvents();
    EXPECT_EQ(small_posts, 2);

    auto& s = add<TfSeparate>("separate_rgb");
    // A CMYK box switches the dialog to CMYK, and the red box then switches it back to RGB while
    // clearing red. The line is therefore Separate_rgb(0;1;1), with no trace of the magenta click.
    s.cbMagenta->click();
    s.cbRed->click();
    QCoreApplication::processEvents();
    // Two again, for the two clicks in this dialog. The clicks in the noise dialog are not added
    // to it.
    EXPECT_EQ(small_posts, 2);
    EXPECT_EQ(s.GetCommand(), "Separate_rgb(0;1;1)");
}

TEST_F(FilterDialogs, ChainSavedReloadedAndSavedAgainIsTheSame)
{
    // The order matters: the casts below find each dialog by its place in this list, such as 5 for
    // blur and 9 for static_background. A new id belongs at the end, and the count of 11 further
    // down must grow with it.
    const char* ids[] = {"photo_filter", "color_replace", "white_balance", "separate_channels",
                         "antialias",    "blur",          "noise",         "jpeg_repair",
                         "remove_noise", "static_background", "sharpen"};
    for (const char* id : ids)
        add_any(id);
    // The dialogs are moved off their defaults, since a reload that lost a setting would otherwise
    // go unnoticed. Entry 14 is the preset with colour 172;122;51. The casts are to references, so
    // a dialog of the wrong type throws instead of giving a null pointer.
    dynamic_cast<TfPhotoFilter&>(*act_forms[0]).ComboBox1->setCurrentIndex(14);
    dynamic_cast<TfWhiteBalance&>(*act_forms[2]).RadioButton2->click();
    dynamic_cast<TfSeparate&>(*act_forms[3]).cbCyan->click();
    dynamic_cast<TfBlur&>(*act_forms[5]).kinds[2]->click();
    auto& sb = dynamic_cast<TfStaticBackground&>(*act_forms[9]);
    // The semicolon makes the saved chain depend on the escaping of the path as well.
    sb.edWatermark->setText(QStringLiteral("/p/a;b.jpg"));
    sb.cbWatermark11->click();
    dynamic_cast<TfSharp&>(*act_forms[10]).kinds[2]->click();
    // The reloaded filter is the preset it was, not the list's first entry.
    expect_chain_reloads(11, [] {
        // Counted from the end, so this is the first of the last eleven dialogs whether or not
        // earlier ones are still in the list.
        auto* filter = dynamic_cast<TfPhotoFilter*>(act_forms[act_forms.size() - 11].get());
        // A failed ASSERT returns only from this lambda, which is enough to keep the next line
        // from using a null pointer.
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->ComboBox1->currentText(), QStringLiteral("Sepia"));
    });
}

TEST_F(FilterDialogs, BlurRadiusUnderACommaLocale)
{
    // The separator is the user's; this machine may have no "," locale.
    EXPECT_EQ(TfBlur::radius_text(20, ','), "1,0");
    // The lowest slider position is 1/20 = 0.05, which is rounded up to 0,1, so the written radius
    // does not fall to zero.
    EXPECT_EQ(TfBlur::radius_text(1, ','), "0,1");
    EXPECT_EQ(TfBlur::radius_text(100, '.'), "5.0");
    // The engine has to accept the comma form too, because the dialog writes the radius with the
    // user's own separator.
    EXPECT_TRUE(engine_takes("Blur(1,0)"));
}

} // namespace
