// The watermark dialogs in real tabs: the line each state of their controls
// writes (and that the engine runs), loading it back, the older forms and
// damaged lines, the views, and a text with the line's own characters
// surviving the chain file and the engine's parser.
#include "action_dialogs_env.h"

#include "frontend/actions/uimagewatermark.h"
#include "frontend/actions/utextwatermark.h"
#include "frontend/actions/uwatermark_dialogs.h"
#include "frontend/main/declare_new.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace {

using namespace frontend;

// Drives the image and text watermark dialogs as tabs and compares the command line GetCommand
// returns with an exact string. A test makes a tab with add or add_any, changes one control or
// loads a line, then reads the line back and asks posted how many posts followed. The tabs live in
// act_forms and the count in small_posts, both shared with the base fixture. The file, font and
// font-list hooks are static or global too, so a value that a test puts there outlasts the tab
// that used it.
class WatermarkDialogs : public ActionDialogs {
protected:
    void SetUp() override
    {
        ActionDialogs::SetUp();
        register_watermark_dialogs();
    }
    void TearDown() override
    {
        // FontDialog1 belongs to the class, not to one dialog, and the font test puts a lambda
        // there that refers to one of its own locals. Setting choose_font here keeps a later test
        // from calling into a finished one, also when a test ends early.
        TfTextWatermark::FontDialog1 = choose_font;
        ActionDialogs::TearDown();
    }
    // Posts wait in the event queue, so the queue is run before the counter is read. The counter
    // is not cleared here: a second call returns the running total, which is why the font test
    // expects 1 twice.
    int posted()
    {
        QCoreApplication::processEvents();
        return small_posts;
    }
};

// The line of an untouched text dialog, with 17 fields: text, x, y, opacity, family, size, red,
// green, blue, four style flags, image information, angle, page number and position. The size is a
// number or a code, here -2 for Medium, and a style flag is 1 for on and 2 for off.
const char* const kNewText = "Text_watermark2(copyright;50;50;100;Arial;-2;0;0;0;2;2;2;2;0;0;0;0)";

struct Row {
    const char* id;
    std::function<void(TActForm&)> change; ///< one user change, or none
    // Expected after the change, and also the line that a second tab must load and write back
    // unaltered.
    std::string line;
};

TEST_F(WatermarkDialogs, EachChangeWritesItsLineOnceAndLoadsBack)
{
    using IW = TfImageWatermark;
    using TW = TfTextWatermark;
    // Rows start from the default line, so the field that differs belongs to the control that was
    // changed. The image line has 7 fields, or 11 with the transparent colour on, when
    // 255;255;255;5 goes in between opacity and resize. A path of blanks is written as the default
    // name. The EXIF choice is written as its index plus one, so index 8 gives 9 and 0 stays free
    // for "no image information". The colour FF8000 becomes 255;128;0.
    const Row rows[] = {
        {"watermark", nullptr, "Watermark3(nonmame.jpg;50;50;100;100;0;0)"},
        {"watermark", on<IW>([](IW& d) { d.edWatermark->setText(QStringLiteral("/srv/logo.png")); }),
         "Watermark3(/srv/logo.png;50;50;100;100;0;0)"},
        {"watermark", on<IW>([](IW& d) { d.edWatermark->setText(QStringLiteral("  ")); }),
         "Watermark3(nonmame.jpg;50;50;100;100;0;0)"},
        {"watermark", on<IW>([](IW& d) { d.edWatermarkX->setValue(90); }), "Watermark3(nonmame.jpg;90;50;100;100;0;0)"},
        {"watermark", on<IW>([](IW& d) { d.edWatermarkY->setValue(7); }), "Watermark3(nonmame.jpg;50;7;100;100;0;0)"},
        {"watermark", on<IW>([](IW& d) { d.cmbPosition->setCurrentIndex(1); }),
         "Watermark3(nonmame.jpg;50;50;100;100;0;1)"},
        {"watermark", on<IW>([](IW& d) { d.trbOpacity->setValue(60); }), "Watermark3(nonmame.jpg;50;50;60;100;0;0)"},
        {"watermark", on<IW>([](IW& d) { d.TrackBar1->setValue(150); }), "Watermark3(nonmame.jpg;50;50;100;150;0;0)"},
        {"watermark", on<IW>([](IW& d) { d.cmbAngle->setEditText(QStringLiteral("45")); }),
         "Watermark3(nonmame.jpg;50;50;100;100;45;0)"},
        {"watermark", on<IW>([](IW& d) { d.cbWatermark11->click(); }),
         "Watermark3(nonmame.jpg;50;50;100;255;255;255;5;100;0;0)"},
        {"text_watermark", nullptr, kNewText},
        {"text_watermark", on<TW>([](TW& d) { d.edTWatermark->setText(QStringLiteral("Hello")); }),
         "Text_watermark2(Hello;50;50;100;Arial;-2;0;0;0;2;2;2;2;0;0;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.edTWatermarkX->setValue(10); }),
         "Text_watermark2(copyright;10;50;100;Arial;-2;0;0;0;2;2;2;2;0;0;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.trbOpacity->setValue(35); }),
         "Text_watermark2(copyright;50;50;35;Arial;-2;0;0;0;2;2;2;2;0;0;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.ComboBox2->setEditText(QStringLiteral("Small")); }),
         "Text_watermark2(copyright;50;50;100;Arial;-1;0;0;0;2;2;2;2;0;0;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.ComboBox2->setEditText(QStringLiteral("30")); }),
         "Text_watermark2(copyright;50;50;100;Arial;30;0;0;0;2;2;2;2;0;0;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.color->Edit1->setText(QStringLiteral("FF8000")); }),
         "Text_watermark2(copyright;50;50;100;Arial;-2;255;128;0;2;2;2;2;0;0;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.cbTWatermarkImgInfo->click(); }),
         "Text_watermark2(copyright;50;50;100;Arial;-2;0;0;0;2;2;2;2;1;0;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.cmbEXIF->setCurrentIndex(8); }),
         "Text_watermark2(copyright;50;50;100;Arial;-2;0;0;0;2;2;2;2;9;0;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.cmbAngle->setEditText(QStringLiteral("270")); }),
         "Text_watermark2(copyright;50;50;100;Arial;-2;0;0;0;2;2;2;2;0;270;0;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.cbPageNumber->click(); }),
         "Text_watermark2(copyright;50;50;100;Arial;-2;0;0;0;2;2;2;2;0;0;1;0)"},
        {"text_watermark", on<TW>([](TW& d) { d.cmbPosition->setCurrentIndex(1); }),
         "Text_watermark2(copyright;50;50;100;Arial;-2;0;0;0;2;2;2;2;0;0;0;1)"},
        {"text_watermark", on<TW>([](TW& d) { d.Button1->click(); }),
         "Text_watermark2(\u00A9;50;50;100;Arial;-2;0;0;0;2;2;2;2;0;0;0;0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        TActForm& d = add_any(row.id);
        // A row without a change checks the defaults: a new tab must write its line without having
        // posted anything.
        if (row.change)
            row.change(d);
        EXPECT_EQ(d.GetCommand(), row.line);
        EXPECT_EQ(posted(), row.change ? 1 : 0);
        // The expected text goes to the engine too, so the table cannot drift into a form that the
        // dialogs agree on but the engine refuses.
        EXPECT_TRUE(engine_takes(row.line));

        // The line is loaded into a second tab, because the first already holds the changed value
        // and would hide a field that the load skips.
        TActForm& fresh = add_any(row.id);
        load(fresh, row.line);
        EXPECT_EQ(fresh.GetCommand(), row.line);
        // Loading fills the same controls a user would change, yet it must not count as a user
        // change.
        EXPECT_EQ(posted(), 0);
    }
}

// Whatever form is read, the newest form is written. Fields an old form lacks get their defaults:
// "Watermark(...;80;45)" has an angle but no resize, so it becomes 80;100;45;0. The number of
// fields decides how a line is read: "Watermark2" with 80;150;0 takes 150 as the resize, while
// 80;150 alone falls back to 100. A bad number keeps the fields before it: with "big" as the size,
// text, place, opacity and family stay, and size, colour and styles return to their defaults. A
// line with too few fields changes nothing, not even the path.
TEST_F(WatermarkDialogs, OlderAndDamagedLinesLoadWhatTheyCan)
{
    // An entry with a null line is no case: it marks the point where the table passes from the
    // image dialog to the text dialog.
    struct Load {
        const char* line;
        const char* written;
    } loads[] = {
        // The image watermark's lines.
        {"Watermark(D:\\a.png;10;20;80;0;0;0;5;90)", "Watermark3(D:\\a.png;10;20;80;0;0;0;5;100;90;0)"},
        {"Watermark(D:\\a.png;10;20;80;45)", "Watermark3(D:\\a.png;10;20;80;100;45;0)"},
        {"watermark(D:\\a.png;10;20;80)", "Watermark3(D:\\a.png;10;20;80;100;0;0)"},
        {"Watermark2(D:\\a.png;10;20;80;150;0)", "Watermark3(D:\\a.png;10;20;80;150;0;0)"},
        {"Watermark2(D:\\a.png;10;20;80;150)", "Watermark3(D:\\a.png;10;20;80;100;0;0)"},
        {"Watermark2(D:\\a.png;10;20;80;1;2;3;9;150;0)", "Watermark3(D:\\a.png;10;20;80;1;2;3;9;150;0;0)"},
        {"Watermark3(D:\\logo.png;90;90;60;255;255;255;5;50;45;0)",
         "Watermark3(D:\\logo.png;90;90;60;255;255;255;5;50;45;0)"},
        {"Watermark3(D:\\logo.png;50;50;100;100;0;0)", "Watermark3(D:\\logo.png;50;50;100;100;0;0)"},
        {"Watermark3(D:\\a.png;10;20;80;70;400;1)", "Watermark3(D:\\a.png;10;20;80;70;360;1)"},
        // Values beyond a control's range are clamped; the first non-number ends the load.
        {"Watermark3(a.png;10;20;180;999;0;0)", "Watermark3(a.png;10;20;100;300;0;0)"},
        {"Watermark3(a.png;x;20;80;70;0;1)", "Watermark3(a.png;50;50;100;100;0;0)"},
        {"Watermark3(a.png;10;20;80;1;2;y;5;70;0;1)", "Watermark3(a.png;10;20;80;100;0;0)"},
        {"Watermark3(a.png;10;20", "Watermark3(nonmame.jpg;50;50;100;100;0;0)"},
        {nullptr, nullptr},
        // The text watermark's.
        {"text_watermark(hi;10;20;30;Courier;12;1;2;3;1;1;2;2;0;45)",
         "Text_watermark2(hi;10;20;30;Courier;12;1;2;3;1;1;2;2;0;45;0;0)"},
        {"Text_watermark(hi;10;20;30;Courier;12;1;2;3;2;2;1;1;3)",
         "Text_watermark2(hi;10;20;30;Courier;12;1;2;3;2;2;1;1;3;0;0;0)"},
        {"Text_watermark2(hi;1;2;3;Courier;-3;0;0;0;2;2;2;2;9;0;0;1)",
         "Text_watermark2(hi;1;2;3;Courier;-3;0;0;0;2;2;2;2;9;0;0;1)"},
        {"Text_watermark2(hi;1;2;3;Courier;-1;0;0;0;2;2;2;2;0;90;7;0)",
         "Text_watermark2(hi;1;2;3;Courier;-1;0;0;0;2;2;2;2;0;90;7;0)"},
        {"Text_watermark2(hi;1;2;3;Courier;big;9;9;9;1;1;1;1;0;0;0;0)",
         "Text_watermark2(hi;1;2;3;Courier;-2;0;0;0;2;2;2;2;0;0;0;0)"},
        {"Text_watermark2(;1;2", kNewText},
    };
    const char* id = "watermark";
    for (const Load& l : loads) {
        if (!l.line) {
            // The entries below the marker are loaded into the other dialog, so moving an entry
            // across the marker changes which dialog reads it.
            id = "text_watermark";
            continue;
        }
        SCOPED_TRACE(l.line);
        TActForm& d = add_any(id);
        load(d, l.line);
        EXPECT_EQ(d.GetCommand(), l.written);
        // Even a line that is corrected while loading, such as an angle of 400 cut to 360, posts
        // nothing.
        EXPECT_EQ(posted(), 0);
    }
}

TEST_F(WatermarkDialogs, ImageWatermarkControlsFollowTheirRules)
{
    auto& d = add<TfImageWatermark>("watermark");
    // Resize snaps to 100 between 97 and 103.
    for (auto [set, shown] : {std::pair{98, 100}, {103, 100}, {96, 96}, {104, 104}, {97, 100}}) {
        // The value is set by code, yet the snap still applies: 98 is pulled to 100, and the label
        // must show the snapped value, not the one that was set.
        d.TrackBar1->setValue(set);
        EXPECT_EQ(d.TrackBar1->value(), shown) << set;
        EXPECT_EQ(d.Label2->text(), QString::number(shown) + QLatin1Char('%')) << set;
    }
    // The angle box keeps 0-360; left empty it shows 0.
    for (auto [typed, kept] : {std::pair{"400", "360"}, {"-5", "0"}, {"abc", "0"}, {"120", "120"}}) {
        // The correction comes at once, without leaving the box: 400 becomes 360, -5 becomes 0 and
        // a word becomes 0.
        d.cmbAngle->setEditText(QString::fromLatin1(typed));
        EXPECT_EQ(d.cmbAngle->currentText(), QString::fromLatin1(kept)) << typed;
    }
    // An empty box is left alone while it is being edited, so that a user can clear it and type a
    // new number. The 0 comes when the focus goes.
    d.cmbAngle->setEditText(QString());
    EXPECT_EQ(d.cmbAngle->currentText(), QString());
    // The event is sent straight to the inner line edit, so the test does not depend on the window
    // really having the focus.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(d.cmbAngle->lineEdit(), &out);
    EXPECT_EQ(d.cmbAngle->currentText(), QStringLiteral("0"));

    // Colour and tolerance only with "Transparent color"; loading applies the rule.
    EXPECT_FALSE(d.color->Edit1->isEnabled());
    EXPECT_FALSE(d.TrackBar2->isEnabled());
    d.cbWatermark11->click();
    EXPECT_TRUE(d.color->Edit1->isEnabled());
    EXPECT_TRUE(d.TrackBar2->isEnabled());
    auto& loaded = add<TfImageWatermark>("watermark");
    // This nine-field form carries a colour and a tolerance (0;0;0;5), so loading must tick the
    // box and enable the controls that depend on it, as a click does.
    load(loaded, "Watermark(D:\\a.png;10;20;80;0;0;0;5;90)");
    EXPECT_TRUE(loaded.cbWatermark11->isChecked());
    EXPECT_TRUE(loaded.color->Edit1->isEnabled());
    EXPECT_FALSE(loaded.advSimpleOnDown);
    // isVisibleTo asks whether the control would show if the tab control did, so the answer does
    // not depend on the window being on screen.
    EXPECT_TRUE(loaded.TrackBar1->isVisibleTo(main->TabControl1));
    EXPECT_EQ(loaded.edWatermark->y(), static_cast<int>(loaded.edWatermarkTop));

    // The Simple view hides the advanced rows and lowers the two it keeps;
    // "..." puts the chosen file into the path.
    loaded.advSimpleOnClick();
    EXPECT_FALSE(loaded.TrackBar1->isVisibleTo(main->TabControl1));
    EXPECT_FALSE(loaded.cbWatermark11->isVisibleTo(main->TabControl1));
    // The path box and the position box both move down by 34 pixels from their stored tops, so the
    // distance between them stays as it was.
    EXPECT_EQ(loaded.edWatermark->y(), static_cast<int>(loaded.edWatermarkTop) + 34);
    EXPECT_EQ(loaded.cmbPosition->y(), static_cast<int>(loaded.cmbPositionTop) + 34);
    // Neither the load nor the change of view counts as a user change.
    EXPECT_EQ(posted(), 0);
    // The hook takes the place of the file dialog. A path stands for a chosen file and an empty
    // string for a cancelled dialog, so the second click must keep both the path and the count of
    // 1.
    TfImageWatermark::OpenDialog1 = [](QWidget*) { return QStringLiteral("/tmp/mark.png"); };
    loaded.btnWatermarkBrowse->click();
    TfImageWatermark::OpenDialog1 = [](QWidget*) { return QString(); };
    loaded.btnWatermarkBrowse->click();
    EXPECT_EQ(loaded.edWatermark->text(), QStringLiteral("/tmp/mark.png"));
    EXPECT_EQ(posted(), 1);
}

TEST_F(WatermarkDialogs, TextWatermarkControlsFollowTheirRules)
{
    // font_names is shared with other tests, so the old list is kept and put back on the last
    // line; a failed EXPECT does not leave the function, so that line is still reached. The new
    // list has to be in place before the dialog is made, which is when the family box is filled.
    const QStringList installed = font_names;
    font_names = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Serif")};
    auto& d = add<TfTextWatermark>("text_watermark");
    EXPECT_EQ(d.FontComboBox1->count(), 2);
    // The default family is shown although the list does not hold it, so a line naming a font that
    // is not installed keeps its name.
    EXPECT_EQ(d.FontComboBox1->currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(d.color->Edit1->text(), QStringLiteral("000000"));

    // Size: a number as it is, the three names in any case (selected), else 14.
    for (auto [typed, code, shown] : {std::tuple{"LARGE", -3, "Large"}, {"30", 30, "30"}, {"huge", 14, "huge"},
                                      {"medium", -2, "Medium"}}) {
        // Names map to codes: Large is -3 and Medium is -2. An unknown word gives size 14, but the
        // typed text stays in the box.
        d.ComboBox2->setEditText(QString::fromLatin1(typed));
        EXPECT_EQ(d.Label1FontSize, code) << typed;
        EXPECT_EQ(d.ComboBox2->currentText(), QString::fromLatin1(shown)) << typed;
    }
    // A family is taken when the box is left or a family chosen.
    d.FontComboBox1->setEditText(QStringLiteral("Liberation Serif"));
    // Setting the text does not finish the edit, so the signal that leaving the box would send is
    // emitted by hand.
    emit d.FontComboBox1->lineEdit()->editingFinished();
    EXPECT_EQ(d.Label1->font().family(), QStringLiteral("Liberation Serif"));

    // "©" at the caret.
    d.edTWatermark->setText(QStringLiteral("ab"));
    // With the caret between the two letters, the sign must go in at 1 and the caret must end up
    // behind it, at 2.
    d.edTWatermark->setCursorPosition(1);
    d.Button1->click();
    EXPECT_EQ(d.edTWatermark->text(), QStringLiteral("a\u00A9b"));
    EXPECT_EQ(d.edTWatermark->cursorPosition(), 2);

    // Image information replaces the text; the page box follows its switch.
    d.cbTWatermarkImgInfo->click();
    EXPECT_FALSE(d.edTWatermark->isEnabled());
    EXPECT_FALSE(d.Button1->isEnabled());
    EXPECT_TRUE(d.cmbEXIF->isEnabled());
    EXPECT_FALSE(d.edPage->isEnabled());
    d.cbPageNumber->click();
    EXPECT_TRUE(d.edPage->isEnabled());

    // A typed colour survives Advanced and back; the view switch asks for nothing.
    d.color->Edit1->setText(QStringLiteral("12AB34"));
    // Posts still waiting from the edits above are run first and then the counter is cleared.
    // Clearing it alone would let them arrive later and be counted against the view switch.
    posted();
    small_posts = 0;
    d.advSimpleOffClick();
    EXPECT_TRUE(d.btnTWatermarkFont1->isVisibleTo(main->TabControl1));
    EXPECT_FALSE(d.FontComboBox1->isVisibleTo(main->TabControl1));
    EXPECT_EQ(d.edTWatermark->y(), static_cast<int>(d.edTWatermarkTop));
    EXPECT_EQ(d.edTWatermark->width(), static_cast<int>(d.edTWatermarkWidth));
    d.advSimpleOnClick();
    EXPECT_EQ(d.color->Edit1->text(), QStringLiteral("12AB34"));
    // In the Simple view the text box sits 82 pixels lower and is 90 wider, and the button moves
    // right by the same 90 so that the wider box does not run into it.
    EXPECT_EQ(d.edTWatermark->y(), static_cast<int>(d.edTWatermarkTop) + 82);
    EXPECT_EQ(d.edTWatermark->width(), static_cast<int>(d.edTWatermarkWidth) + 90);
    EXPECT_EQ(d.Button1->x(), static_cast<int>(d.Button1Left) + 90);
    EXPECT_EQ(posted(), 0);

    // Loading shows the Simple view with the loaded size, family and colour.
    auto& loaded = add<TfTextWatermark>("text_watermark");
    // Size -3 must come back as the name Large, and the colour 10;20;30 as the hexadecimal 0A141E.
    load(loaded, "Text_watermark2(hi;1;2;3;DejaVu Sans;-3;10;20;30;1;1;2;2;0;0;0;0)");
    EXPECT_TRUE(loaded.advSimpleOnDown);
    EXPECT_EQ(loaded.ComboBox2->currentText(), QStringLiteral("Large"));
    EXPECT_EQ(loaded.FontComboBox1->currentText(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(loaded.color->Edit1->text(), QStringLiteral("0A141E"));
    EXPECT_EQ(posted(), 0);
    font_names = installed;
}

TEST_F(WatermarkDialogs, FontDialogCarriesFamilySizeAndStyle)
{
    auto& d = add<TfTextWatermark>("text_watermark");
    // The colour is set beforehand because the font dialog does not return one: 255;0;0 must still
    // be in the line afterwards.
    d.color->Edit1->setText(QStringLiteral("FF0000"));
    QFont offered;
    // The lambda plays the user. It notes the font it was offered, replaces it and returns true
    // for OK. Since it holds a reference to offered, it must not be called after this test.
    TfTextWatermark::FontDialog1 = [&offered](QFont& f, QWidget*) {
        offered = f;
        f = QFont(QStringLiteral("Liberation Serif"), 20);
        f.setBold(true);
        f.setStrikeOut(true);
        return true;
    };
    posted();
    small_posts = 0;
    d.advSimpleOffClick();
    d.btnTWatermarkFont1->click();
    EXPECT_EQ(offered.family(), QStringLiteral("Arial"));
    // Bold sets the first of the four style flags to 1 and strike-out the last, which gives
    // 1;2;2;1. The chosen size 20 replaces the code -2.
    EXPECT_EQ(d.GetCommand(), "Text_watermark2(copyright;50;50;100;Liberation Serif;20;255;0;0;1;2;2;1;0;0;0;0)");
    EXPECT_EQ(posted(), 1);
    d.advSimpleOnClick();
    EXPECT_EQ(d.ComboBox2->currentText(), QStringLiteral("20"));
    // A cancelled dialog changes nothing.
    TfTextWatermark::FontDialog1 = [](QFont& f, QWidget*) {
        f = QFont(QStringLiteral("Other"), 9);
        return false;
    };
    d.btnTWatermarkFont1->click();
    EXPECT_EQ(d.GetCommand(), "Text_watermark2(copyright;50;50;100;Liberation Serif;20;255;0;0;1;2;2;1;0;0;0;0)");
    EXPECT_EQ(posted(), 1);
}

// A text, path or family holding the line's own characters is escaped, so
// that the chain file and the engine both give it back whole.
TEST_F(WatermarkDialogs, LineCharactersSurviveChainFileAndEngine)
{
    // The text holds a field separator, a closing bracket, two slashes and two characters outside
    // ASCII, so both the escaping and the encoding of the file are put to the test.
    const QString text = QStringLiteral("a;b) // \u00A9\u00E9");
    auto& t = add<TfTextWatermark>("text_watermark");
    t.edTWatermark->setText(text);
    auto& i = add<TfImageWatermark>("watermark");
    i.edWatermark->setText(QStringLiteral("/srv/x;y)/a.png"));
    const std::string file = (dir / "marks.act").string();
    ASSERT_TRUE(main->save_actions(file));
    const auto lines = plat::read_lines(file, plat::TextEncoding::Utf16LE);
    // A fatal check, because lines is dereferenced below; the size check then guards the two
    // indexes.
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    for (const std::string& line : *lines)
        EXPECT_TRUE(engine_takes(line)) << line;
    tv::Script_com c;
    // The number of fields shows that no character inside a value split the line: 17 for the text
    // and 7 for the image. The text is field 1 and the family field 5.
    tv::command_params((*lines)[0], c);
    EXPECT_EQ(c.count, 17);
    EXPECT_EQ(QString::fromStdString(c.params[1]), text);
    EXPECT_EQ(c.params[5], "Arial");
    tv::command_params((*lines)[1], c);
    EXPECT_EQ(c.count, 7);
    EXPECT_EQ(c.params[1], "/srv/x;y)/a.png");

    ASSERT_TRUE(main->load_actions(file));
    // Two tabs and not four: loading replaces the open tabs instead of adding to them.
    ASSERT_EQ(act_forms.size(), 2u);
    EXPECT_EQ(dynamic_cast<TfTextWatermark&>(*act_forms[0]).edTWatermark->text(), text);
    EXPECT_EQ(dynamic_cast<TfImageWatermark&>(*act_forms[1]).edWatermark->text(), QStringLiteral("/srv/x;y)/a.png"));
    // Writing the loaded tab again must give the same line, so repeated saving does not escape the
    // text twice.
    EXPECT_EQ(act_forms[0]->GetCommand(), (*lines)[0]);
}

} // namespace
