// The drawing and composition dialogs and the Stylize gallery in real tabs:
// the line each state of their controls writes (and that the engine takes),
// loading it back, lenient and damaged lines, one preview request per user
// change and none while loading, paths that hold the line's separators.
#include "action_dialogs_env.h"

#include "frontend/actions/ubackgroundchange.h"
#include "frontend/actions/uborder.h"
#include "frontend/actions/uclone.h"
#include "frontend/actions/udrawing_dialogs.h"
#include "frontend/actions/uimagereplace.h"
#include "frontend/actions/uprimitives.h"
#include "frontend/actions/ushadow.h"
#include "frontend/actions/ustylize.h"
#include "frontend/settings/settings_hooks.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// The drawing dialogs beside the size and orientation ones; the file
// dialog answers as each test says.
class DrawingDialogs : public ActionDialogs {
protected:
    void SetUp() override
    {
        ActionDialogs::SetUp();
        frontend::register_drawing_dialogs();
    }
    // The file chooser is a global hook. Restoring it here keeps a test's replacement from
    // answering in later tests.
    void TearDown() override
    {
        frontend::choose_file = saved_choose_;
        ActionDialogs::TearDown();
    }
    // The preview requests so far, once the posted events have run.
    int posted()
    {
        // A request is only a posted event until the loop runs, so reading the counter directly
        // would miss it. The value is a running total that this method does not reset; a test with
        // several changes sees them added up.
        QCoreApplication::processEvents();
        return small_posts;
    }
    // Saved when the fixture object is built, before a test body can replace the hook.
    decltype(frontend::choose_file) saved_choose_ = frontend::choose_file;
};

using namespace frontend;

// Lets a table row work on a concrete dialog while the table stores one common function type. The
// cast is to a reference, so an identifier that created another dialog type throws instead of
// passing a null pointer on.
template <class D>
std::function<void(TActForm&)> on(std::function<void(D&)> f)
{
    return [f](TActForm& d) { f(dynamic_cast<D&>(d)); };
}

// The identifier creates the dialog, the change is applied to its default state, and the line is
// what GetCommand must then return.
struct Row {
    const char* id;
    std::function<void(TActForm&)> change; ///< one user change, or none
    std::string line;
};

TEST_F(DrawingDialogs, EachChangeWritesItsLineOnceAndLoadsBack)
{
    // Switching the resolution unit converts 300 pixels per inch to pixels per cm: 300 / 2.54 is
    // 118.11, shown with one decimal and the platform's decimal separator.
    const std::string res_cm = "118" + std::string(1, plat::decimal_separator()) + "1";
    // Rows without a change fix the default line; the others differ from it by one control. List
    // positions start at 0 and most written numbers at 1, so the second border place gives 2. Hex
    // colours become three decimals: "102030" is 16;32;48. In "Clone" the height comes before the
    // width, and both unit lists feed the same fourth parameter.
    const Row rows[] = {
        {"replace_background", nullptr, "Replace_background(;2;255;255;255;10)"},
        {"replace_background",
         on<TfBackgroundChange>([](TfBackgroundChange& d) { d.edRepBackgImage->setText(QStringLiteral("/p/a b.png")); }),
         "Replace_background(/p/a b.png;2;255;255;255;10)"},
        {"replace_background", on<TfBackgroundChange>([](TfBackgroundChange& d) { d.cbRepBackgStretch->click(); }),
         "Replace_background(;1;255;255;255;10)"},
        {"replace_background",
         on<TfBackgroundChange>([](TfBackgroundChange& d) { d.color->Edit1->setText(QStringLiteral("00FF80")); }),
         "Replace_background(;2;0;255;128;10)"},
        {"replace_background", on<TfBackgroundChange>([](TfBackgroundChange& d) { d.trbTol->setValue(55); }),
         "Replace_background(;2;255;255;255;55)"},
        {"add_border", nullptr, "Add_border(20;255;255;255;1)"},
        {"add_border", on<TfBorder>([](TfBorder& d) { d.cmbBorderPlace->setCurrentIndex(1); }),
         "Add_border(20;255;255;255;2)"},
        {"add_border", on<TfBorder>([](TfBorder& d) { d.edBorderWidth->setValue(5); }), "Add_border(5;255;255;255;1)"},
        {"add_border", on<TfBorder>([](TfBorder& d) { d.color->Edit1->setText(QStringLiteral("000000")); }),
         "Add_border(20;0;0;0;1)"},
        {"add_shadow", nullptr, "Add_shadow(10;20;128;128;128;255;255;255)"},
        {"add_shadow", on<TfShadow>([](TfShadow& d) { d.edShadowWidth->setValue(0); }),
         "Add_shadow(0;20;128;128;128;255;255;255)"},
        {"add_shadow", on<TfShadow>([](TfShadow& d) { d.edShadowDistance->setValue(1000); }),
         "Add_shadow(10;1000;128;128;128;255;255;255)"},
        {"add_shadow", on<TfShadow>([](TfShadow& d) { d.color2->Edit1->setText(QStringLiteral("102030")); }),
         "Add_shadow(10;20;128;128;128;16;32;48)"},
        {"primitives", nullptr, "Point(100;100;0;255;255;255;5;0)"},
        {"primitives", on<TfPrimitives>([](TfPrimitives& d) { d.cmbPointShape->setCurrentIndex(1); }),
         "Point(100;100;1;255;255;255;5;0)"},
        {"primitives", on<TfPrimitives>([](TfPrimitives& d) { d.chbAntialiasing->click(); }),
         "Point(100;100;0;255;255;255;5;1)"},
        {"primitives", on<TfPrimitives>([](TfPrimitives& d) { d.seY->setValue(7); }), "Point(100;7;0;255;255;255;5;0)"},
        {"primitives", on<TfPrimitives>([](TfPrimitives& d) { d.cmbType->setCurrentIndex(1); }),
         "Line(100;100;100;100;255;255;255;5;0)"},
        {"primitives", on<TfPrimitives>([](TfPrimitives& d) { d.cmbType->setCurrentIndex(2); }),
         "Rectangle(100;100;100;100;255;255;255;5;0;0;255;255;255;)"},
        {"primitives", on<TfPrimitives>([](TfPrimitives& d) { d.cmbType->setCurrentIndex(3); }),
         "Ellipse(100;100;100;100;255;255;255;5;0;0;255;255;255;)"},
        {"primitives", on<TfPrimitives>([](TfPrimitives& d) { d.sePenWidth->setValue(12); }),
         "Point(100;100;0;255;255;255;12;0)"},
        {"clone", nullptr, "Clone(100;100;300;1;1;2;2;255;255;255;1)"},
        {"clone", on<TfClone>([](TfClone& d) { d.cmbResizeWidth->setCurrentIndex(1); }),
         "Clone(100;100;300;2;1;2;2;255;255;255;1)"},
        {"clone", on<TfClone>([](TfClone& d) { d.cmbResizeHeight->setCurrentIndex(2); }),
         "Clone(100;100;300;3;1;2;2;255;255;255;1)"},
        {"clone", on<TfClone>([](TfClone& d) { d.cmbRes->setCurrentIndex(1); }),
         "Clone(100;100;" + res_cm + ";1;2;2;2;255;255;255;1)"},
        {"clone", on<TfClone>([](TfClone& d) { d.edCanvasWidth->setText(QStringLiteral("8.5")); }),
         "Clone(100;8.5;300;1;1;2;2;255;255;255;1)"},
        {"clone", on<TfClone>([](TfClone& d) { d.Edit1->setValue(3); }), "Clone(100;100;300;1;1;3;2;255;255;255;1)"},
        {"clone", on<TfClone>([](TfClone& d) { d.Edit2->setValue(100); }),
         "Clone(100;100;300;1;1;2;100;255;255;255;1)"},
        {"clone", on<TfClone>([](TfClone& d) { d.CheckBox1->click(); }), "Clone(100;100;300;1;1;2;2;255;255;255;0)"},
        {"image_replace", on<TfImageReplace>([](TfImageReplace& d) { d.Edit2->setText(QStringLiteral("/q/b.png")); }),
         "Image_replace(;/q/b.png)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        TActForm& d = add<TActForm>(row.id);
        // Rows with no change hold an empty function, and calling one would throw.
        if (row.change)
            row.change(d);
        EXPECT_EQ(d.GetCommand(), row.line);
        // One user action must cause one request even where it alters several controls, as the
        // resolution unit does when it also rewrites the number.
        EXPECT_EQ(posted(), row.change ? 1 : 0);
        EXPECT_TRUE(engine_takes(row.line));

        // A second dialog starts from the defaults, so a value the line fails to carry would show
        // up as a difference.
        TActForm& fresh = add<TActForm>(row.id);
        load(fresh, row.line);
        EXPECT_EQ(fresh.GetCommand(), row.line);
        // Loading sets many controls, and none of these updates may count as a user change.
        EXPECT_EQ(posted(), 0);
    }
}

TEST_F(DrawingDialogs, LenientAndDamagedLinesLoadWhatTheyCan)
{
    // Each row gives a line to load and the line written back afterwards, which shows which parts
    // were accepted.
    const struct {
        const char* id;
        const char* line;
        const char* written;
    } loads[] = {
        {"add_border", "Add_border(5;0;0;0;2)", "Add_border(5;0;0;0;2)"},
        {"add_border", "Add_border(5;0;x;0;1)", "Add_border(5;255;255;255;1)"},
        {"add_border", "Add_border(9999;1;2;3;7)", "Add_border(1000;1;2;3;2)"},
        {"add_border", "Add_border(5;0;0;0;1", "Add_border(20;255;255;255;1)"},
        {"add_shadow", "Add_shadow(3;4;1;2;3)", "Add_shadow(3;4;1;2;3;255;255;255)"},
        {"add_shadow", "Add_shadow(3;y;1;2;3;4;5;6)", "Add_shadow(3;20;128;128;128;255;255;255)"},
        {"replace_background", "Replace_background(/a.png;1;0;0;0)", "Replace_background(/a.png;1;0;0;0;10)"},
        {"replace_background", "Replace_background(/a.png;7;0;0;0;150)", "Replace_background(/a.png;2;0;0;0;100)"},
        {"primitives", "Point(10;20)", "Point(100;100;0;255;255;255;5;0)"},
        {"primitives", "Point(10;20;1;255;0;0;3;1)", "Point(10;20;1;255;0;0;3;1)"},
        {"primitives", "LINE(1;2;3;4;5;6;7;8;1)", "Line(1;2;3;4;5;6;7;8;1)"},
        {"primitives", "Line(1;2;3;4)", "Line(100;100;100;100;255;255;255;5;0)"},
        {"primitives", "ellipse(1;2;3;4;5;6;7;8;0;1;9;8;7;)", "Ellipse(1;2;3;4;5;6;7;8;0;1;9;8;7;)"},
        {"primitives", "Rectangle(1;2;3;4;5;6;7;8;0;1;9;8;7)", "Rectangle(1;2;3;4;5;6;7;8;0;1;9;8;7;)"},
        {"primitives", "Circle(1;2)", "Point(100;100;0;255;255;255;5;0)"},
        {"clone", "Clone(10;8;118.1;2;2;3;4;255;255;255;0)", "Clone(10;8;118.1;2;2;3;4;255;255;255;0)"},
        {"clone", "Clone(10;8;118.1;2;2;3;4;255;255;255)", "Clone(100;100;300;1;1;2;2;255;255;255;1)"},
        {"clone", "Resize(10;8;118.1;2;2;3;4;255;255;255;0)", "Clone(100;100;300;1;1;2;2;255;255;255;1)"},
        {"clone", "Clone(10;8;72;3;1;z;4;255;255;255;0)", "Clone(10;8;72;3;1;2;2;255;255;255;1)"},
        {"clone", "Clone(10;8;72;3;1;2;2;0;0;0;5)", "Clone(10;8;72;3;1;2;2;0;0;0;1)"},
        {"image_replace", "anything(/a.png)", "Image_replace(/a.png;)"},
        {"image_replace", "Image_replace(;)", "Image_replace(;)"},
    };
    // Reading stops at the first unreadable value and the rest keeps its defaults: in
    // "Clone(10;8;72;3;1;z;4;...;0)" the 4 and the final 0 after the z are not taken. Numbers out
    // of range are clamped, 9999 to 1000 for a border. Too few parameters may be filled up, as
    // with the second shadow colour, or may void the whole line, as with "Point(10;20)".
    for (const auto& l : loads) {
        SCOPED_TRACE(l.line);
        TActForm& d = add<TActForm>(l.id);
        load(d, l.line);
        EXPECT_EQ(d.GetCommand(), l.written);
        EXPECT_EQ(posted(), 0);
    }
}

TEST_F(DrawingDialogs, LoadedControlsShowWhatTheLineSays)
{
    auto& b = add<TfBorder>("add_border");
    load(b, "Add_border(5;0;0;0;2)");
    EXPECT_EQ(b.cmbBorderPlace->currentText(), QStringLiteral("Outside"));
    // The hex box and the stored colour are separate, so both are checked after loading.
    EXPECT_EQ(b.color->Edit1->text(), QStringLiteral("000000"));
    EXPECT_EQ(b.color->colour(), QColor(0, 0, 0));

    auto& p = add<TfPrimitives>("primitives");
    // A point shows its shape row; the width and height row, with its
    // "pixels", and the fill row are away.
    EXPECT_FALSE(p.cmbPointShape->isHidden());
    // The casts give the differently typed pointers one common type, which the braced list needs.
    // isHidden() reports the widget's own state and does not depend on whether its parent window
    // is on screen.
    for (QWidget* w : {static_cast<QWidget*>(p.seW), static_cast<QWidget*>(p.lbPixelsWH),
                       static_cast<QWidget*>(p.chbFillColor), static_cast<QWidget*>(p.color2->Edit1)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    // A line needs the second pair of coordinates but neither a point shape nor a fill.
    load(p, "Line(1;2;3;4;5;6;7;8;1)");
    EXPECT_TRUE(p.cmbPointShape->isHidden());
    EXPECT_FALSE(p.lbPixelsWH->isHidden());
    EXPECT_TRUE(p.chbFillColor->isHidden());
    // Going back to the first type must hide the row again, labels included, so rows are switched
    // in both directions.
    p.cmbType->setCurrentIndex(0);
    EXPECT_TRUE(p.lbPixelsWH->isHidden());
    EXPECT_TRUE(p.lbW->isHidden());
    // The tenth parameter is the fill switch. It is 1 here, so the fill colour can be edited until
    // the click turns it off, which disables the hex box and the colour field together.
    load(p, "Rectangle(1;2;3;4;5;6;7;8;0;1;9;8;7;)");
    EXPECT_FALSE(p.chbFillColor->isHidden());
    EXPECT_TRUE(p.color2->Edit1->isEnabled());
    p.chbFillColor->click();
    EXPECT_FALSE(p.color2->Edit1->isEnabled());
    EXPECT_FALSE(p.color2->Color1->isEnabled());
    load(p, "Point(10;20;1;255;0;0;3;1)");
    EXPECT_EQ(p.cmbPointShape->currentText(), QStringLiteral("Circle"));
    EXPECT_EQ(p.color1->Edit1->text(), QStringLiteral("FF0000"));

    auto& c = add<TfClone>("clone");
    // The fourth parameter is the size unit and the fifth the resolution unit. Both are 2 and
    // select the second entry of their lists.
    load(c, "Clone(10;8;118.1;2;2;3;4;255;255;255;0)");
    EXPECT_EQ(c.edRes->text(), QStringLiteral("118.1"));
    EXPECT_EQ(c.cmbRes->currentText(), QStringLiteral("pixels/cm"));
    EXPECT_EQ(c.cmbResizeWidth->currentText(), QStringLiteral("inches"));
    EXPECT_EQ(c.cmbResizeHeight->currentText(), QStringLiteral("inches"));
    EXPECT_EQ(c.Edit1->value(), 3);
    EXPECT_EQ(c.Edit2->value(), 4);
    EXPECT_FALSE(c.CheckBox1->isChecked());
    // The unit lists move together and the sizes stay; the resolution converts.
    c.cmbResizeWidth->setCurrentIndex(2);
    EXPECT_EQ(c.cmbResizeHeight->currentIndex(), 2);
    EXPECT_EQ(c.edCanvasWidth->text(), QStringLiteral("8"));
    // Although both unit lists moved, the change counts once.
    EXPECT_EQ(posted(), 1);
    // The unit is still pixels per cm, so changing to pixels per inch multiplies by 2.54: 300
    // becomes 762.0, and changing back returns 300.0.
    c.edRes->setText(QStringLiteral("300"));
    c.cmbRes->setCurrentIndex(0);
    // Converted numbers use the platform's separator, while the loaded "118.1" above was shown
    // exactly as written in the line.
    const QString sep(QLatin1Char(plat::decimal_separator()));
    EXPECT_EQ(c.edRes->text(), QStringLiteral("762") + sep + QStringLiteral("0"));
    c.cmbRes->setCurrentIndex(1);
    EXPECT_EQ(c.edRes->text(), QStringLiteral("300") + sep + QStringLiteral("0"));
    // The total includes the request checked above: 1 for the size unit, 1 for the typed text and
    // 2 for the resolution unit.
    EXPECT_EQ(posted(), 4) << "the typed text and each unit change";

    // "Background Change" rewrites its hex box on leaving; "Clone" keeps it.
    auto& bg = add<TfBackgroundChange>("replace_background");
    bg.color->Edit1->setText(QStringLiteral("F0"));
    // The event is sent straight to the box, so the test does not depend on the window really
    // having the focus.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(bg.color->Edit1, &out);
    // The two digits typed are kept and the missing four are filled with F.
    EXPECT_EQ(bg.color->Edit1->text(), QStringLiteral("F0FFFF"));
    c.color->Edit1->setText(QStringLiteral("F0"));
    QCoreApplication::sendEvent(c.color->Edit1, &out);
    EXPECT_EQ(c.color->Edit1->text(), QStringLiteral("F0"));
    bg.trbTol->setValue(42);
    EXPECT_EQ(bg.Label3->text(), QStringLiteral("42%"));
}

TEST_F(DrawingDialogs, PathsAndSizesKeepTheLineWhole)
{
    // Characters that would end a parameter or the line travel escaped, the
    // engine reads the text back, and so does a fresh dialog.
    const QString path = QStringLiteral("/tmp/a;b)c//d\ne.png");
    const std::string raw = path.toStdString();
    // Replaces the file dialog with a fixed answer, so clicking the browse button returns at once;
    // TearDown puts the real one back.
    frontend::choose_file = [path](QWidget*, const QString&, const QString&) { return path; };

    auto& bg = add<TfBackgroundChange>("replace_background");
    bg.Button27->click();
    EXPECT_EQ(bg.edRepBackgImage->text(), path);
    EXPECT_EQ(posted(), 1);
    tv::Script_com c;
    ASSERT_TRUE(engine_takes(bg.GetCommand(), &c)) << bg.GetCommand();
    // An unescaped semicolon in the path would raise the count to 7 and shift every value after
    // it.
    EXPECT_EQ(c.count, 6);
    EXPECT_EQ(c.params[1], raw);
    auto& bg2 = add<TfBackgroundChange>("replace_background");
    load(bg2, bg.GetCommand());
    EXPECT_EQ(bg2.edRepBackgImage->text(), path);

    auto& ir = add<TfImageReplace>("image_replace");
    ir.Button27->click();
    // An empty path is how the chooser reports that the user cancelled.
    frontend::choose_file = [](QWidget*, const QString&, const QString&) { return QString(); };
    ir.Edit2->setText(QStringLiteral("x"));
    ir.Button1->click(); // cancelled: the box keeps its text
    EXPECT_EQ(ir.Edit2->text(), QStringLiteral("x"));
    // The chosen file and the typed text make one request each; the cancelled choice adds none.
    EXPECT_EQ(posted(), 2);
    ASSERT_TRUE(engine_takes(ir.GetCommand(), &c));
    EXPECT_EQ(c.params[1], raw);
    EXPECT_EQ(c.params[2], "x");

    auto& cl = add<TfClone>("clone");
    // The size boxes accept free text, so they need the same escaping as paths.
    cl.edCanvasHeight->setText(QStringLiteral("1;2"));
    cl.edCanvasWidth->setText(QStringLiteral("3)"));
    ASSERT_TRUE(engine_takes(cl.GetCommand(), &c)) << cl.GetCommand();
    // The count stays at 11 although one value contains a separator and another a closing bracket.
    EXPECT_EQ(c.count, 11);
    EXPECT_EQ(c.params[1], "1;2");
    EXPECT_EQ(c.params[2], "3)");
    auto& cl2 = add<TfClone>("clone");
    load(cl2, cl.GetCommand());
    EXPECT_EQ(cl2.edCanvasHeight->text(), QStringLiteral("1;2"));
    EXPECT_EQ(cl2.GetCommand(), cl.GetCommand());
}

// Tile k selected, the line written.
std::string click_tile(TfStylize& s, int tile)
{
    // Tiles are numbered from 1 as in the tests, the panels from 0. A real mouse click is sent, so
    // the selection runs through the tile's own event handling.
    QTest::mouseClick(s.Panel[static_cast<size_t>(tile - 1)], Qt::LeftButton);
    return s.GetCommand();
}

TEST_F(DrawingDialogs, EveryStylizeTileWritesItsLineAndLoadsBack)
{
    // The last eleven tiles each write their own command name, in this order, for indexes 43 to
    // 53.
    const char* effects[] = {"Spray", "Fisheye", "Mosaic", "Twist", "Tile", "Trace", "Solorize", "Posterize",
                             "Ripple_random", "Ripple_tooth", "Ripple_triangle"};
    // This gallery only loads lines, while the other one is only clicked; comparing the two shows
    // that a line carries the full selection.
    auto& back = add<TfStylize>("stylize");
    auto& s = add<TfStylize>("stylize");
    main->show_step(2);
    EXPECT_TRUE(s.is_marked(1));
    EXPECT_TRUE(s.TrackBar1->isHidden());
    EXPECT_EQ(s.GetCommand(), "Stylize2(0;20)");
    // The slider belongs to the gallery and not to one tile: its value is set once here and
    // appears in the lines of the tiles clicked later.
    s.TrackBar1->setValue(35);
    EXPECT_EQ(posted(), 1);
    EXPECT_EQ(s.Label41->text(), QStringLiteral("35"));
    for (int tile = 1; tile <= 54; ++tile) {
        const int index = tile - 1;
        SCOPED_TRACE(TfStylize::caption(index));
        std::string want;
        // The 54 tiles fall into three groups. Indexes 0 to 29 write "Stylize2" with the index
        // itself, 30 to 42 write "Stylize" counted from 1, and the rest write an effect name. Tile
        // 33 has index 32 and gives "Stylize(3)"; tile 44 has index 43 and gives "Spray(35)".
        if (index <= 29)
            want = "Stylize2(" + std::to_string(index) + ";35)";
        else if (index <= 42)
            want = "Stylize(" + std::to_string(index - 29) + ")";
        else
            want = std::string(effects[index - 43]) + "(35)";
        small_posts = 0;
        EXPECT_EQ(click_tile(s, tile), want);
        // Holds for the first round too, where tile 1 is already selected: clicking it again still
        // asks for one preview.
        EXPECT_EQ(posted(), 1);
        EXPECT_EQ(s.sel_ind, index);
        // Checks all the tiles, since a mark left on the previous one would not show in the
        // written line.
        for (int other = 1; other <= 54; ++other)
            ASSERT_EQ(s.is_marked(other), other == tile) << other;
        // The slider is hidden for indexes 0 and 29 and for the whole "Stylize" group. The lines
        // of 0 and 29 still carry the intensity even though it cannot be seen.
        EXPECT_EQ(s.TrackBar1->isHidden(), !(index > 42 || (index >= 1 && index <= 28)));
        EXPECT_EQ(s.Label41->isHidden(), s.TrackBar1->isHidden());
        EXPECT_TRUE(engine_takes(want));

        // The second gallery starts elsewhere each time, so the line alone sets it.
        click_tile(back, tile == 11 ? 12 : 11);
        back.TrackBar1->setValue(0);
        // Runs the requests caused by the click and the slider before the counter is cleared;
        // otherwise they would be blamed on the load below.
        posted();
        small_posts = 0;
        load(back, plat::lower_ascii(want)); // names are read in any case
        // The line was loaded in lower case, yet the dialog writes the names back with their usual
        // capitals.
        EXPECT_EQ(back.GetCommand(), want);
        for (int other = 1; other <= 54; ++other)
            ASSERT_EQ(back.is_marked(other), other == tile) << other;
        EXPECT_EQ(back.TrackBar1->isHidden(), s.TrackBar1->isHidden());
        EXPECT_EQ(posted(), 0);
    }
    // The captions the tiles show are the fixed texts.
    EXPECT_EQ(ui::style_element<QLabel>(s.Panel[42], QStringLiteral("Text1"))->text(), QStringLiteral("X-Pro II"));
    EXPECT_EQ(s.Panel[53]->accessibleName(), QStringLiteral("Ripple Triangle"));
}

TEST_F(DrawingDialogs, StylizeLinesOutOfTheirRangeLeaveNone)
{
    // A bad tile number leaves no tile marked, and the line written then falls back to index 0.
    // The intensity is handled separately: "stylize2(40;10)" still moves the slider to 10, a
    // missing one becomes 20, and 150 is clamped to 100. An unknown command name marks the first
    // tile instead.
    const struct {
        const char* line;
        int tile;         ///< marked afterwards, 0 for none
        int slider;       ///< the slider afterwards (it starts at 33)
        const char* written;
    } loads[] = {
        {"Stylize2(5)", 6, 20, "Stylize2(5;20)"},
        {"Stylize2(4;150)", 5, 100, "Stylize2(4;100)"},
        {"stylize(3)", 33, 33, "Stylize(3)"},
        {"spray(70)", 44, 70, "Spray(70)"},
        {"Stylize2(x;10)", 0, 33, "Stylize2(0;33)"},
        {"Stylize2(3;y)", 0, 33, "Stylize2(0;33)"},
        {"stylize(20)", 0, 33, "Stylize2(0;33)"},
        {"stylize(0)", 0, 33, "Stylize2(0;33)"},
        {"stylize2(40;10)", 0, 10, "Stylize2(0;10)"},
        {"stylize2(-1;10)", 0, 10, "Stylize2(0;10)"},
        {"Unknown(4)", 1, 33, "Stylize2(0;33)"},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.line);
        auto& s = add<TfStylize>("stylize");
        // Slider 33 and tile 10 both differ from the defaults, 20 and tile 1, so a value that was
        // kept can be told from one that was reset.
        s.TrackBar1->setValue(33);
        click_tile(s, 10);
        load(s, l.line);
        for (int tile = 1; tile <= 54; ++tile)
            ASSERT_EQ(s.is_marked(tile), tile == l.tile) << tile;
        EXPECT_EQ(s.TrackBar1->value(), l.slider);
        EXPECT_EQ(s.GetCommand(), l.written);
    }
    // A line that ends early keeps the intensity controls as they were.
    auto& s = add<TfStylize>("stylize");
    // Tile 2 is one that shows the slider, which makes it visible before the damaged line arrives.
    click_tile(s, 2);
    load(s, "Stylize2(x;10)");
    EXPECT_FALSE(s.TrackBar1->isHidden());
    // The number can be read here, although no tile has it, so the slider is hidden as for the
    // other "Stylize" lines.
    load(s, "stylize(20)");
    EXPECT_TRUE(s.TrackBar1->isHidden());
}

TEST_F(DrawingDialogs, StylizeGalleryScrollsAndShowsThePreviewThumbnails)
{
    auto& s = add<TfStylize>("stylize");
    main->show_step(2);
    QCoreApplication::processEvents();
    QScrollBar* bar = s.VertScrollBox1->verticalScrollBar();
    // Without anything to scroll the wheel could not move the bar, and the check below would say
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    // An angle of -120 is one notch of an ordinary mouse wheel towards the user; one notch moves
    // the gallery by 60 pixels.
    QWheelEvent down(QPointF(50, 50), s.VertScrollBox1->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(s.VertScrollBox1->viewport(), &down);
    EXPECT_EQ(bar->value(), 60);
    EXPECT_EQ(s.VertScrollBox1->horizontalScrollBar()->value(), 0);

    // The keyboard reaches a tile and selects it.
    s.Panel[7]->setFocus();
    // The space key must act like a click: it selects the tile and asks for one preview.
    QTest::keyClick(s.Panel[7], Qt::Key_Space);
    EXPECT_EQ(s.sel_ind, 7);
    EXPECT_EQ(posted(), 1);

    // Thumbnails the main window made replace the built-in pictures, tile k
    // showing thumbnail k - 1.
    auto* image = ui::style_element<QLabel>(s.Panel[3], QStringLiteral("Image1"));
    ASSERT_NE(image, nullptr);
    // Keeps the picture shown before the exchange for the comparison below.
    const QImage builtin = image->pixmap().toImage();
    // The gallery receives plain pointers to these images, so the array must stay alive and in
    // place while they are used.
    std::array<QImage, 54> thumbs;
    for (int i = 0; i < 54; ++i) {
        thumbs[static_cast<size_t>(i)] = QImage(162, 162, QImage::Format_RGB32);
        // Each thumbnail has its own colour, so a picture placed on the wrong tile is recognised.
        // The largest step, 53 * 4 = 212, stays within a colour value.
        thumbs[static_cast<size_t>(i)].fill(QColor(i * 4, 255 - i * 4, 128));
        s.bmps[static_cast<size_t>(i)] = &thumbs[static_cast<size_t>(i)];
    }
    // The pointers were only stored so far; this call brings the images onto the tiles.
    s.Update_bitmaps();
    const QImage shown = image->pixmap().toImage();
    EXPECT_NE(shown, builtin);
    // Index 3 was filled with 3 * 4 = 12 and 255 - 12 = 243. The middle pixel is used because it
    // is away from the edges of the scaled picture.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(12, 243, 128));
}

} // namespace

namespace {

// Reads in binary mode so that the comparison covers every byte, line ends and encoding included.
// A file that cannot be opened yields an empty string.
std::string file_bytes(const std::filesystem::path& f)
{
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(DrawingDialogs, ChainOfEveryDialogSavesLoadsAndSavesTheSame)
{
    // Each line names its dialog: loading makes the right tab, whatever the
    // dialog's add-action identifier.
    const std::vector<std::string> lines = {
        "Replace_background(/p/a\\chr59\\b.png;1;0;0;0;40)",
        "Add_border(5;0;0;0;2)",
        "Add_shadow(3;4;1;2;3;4;5;6)",
        "Rectangle(1;2;3;4;5;6;7;8;0;1;9;8;7;)",
        "Line(1;2;3;4;5;6;7;8;1)",
        "Clone(10;8;118.1;2;2;3;4;255;255;255;0)",
        "Image_replace(/a.png;/b\\chr41\\.png)",
        "Spray(70)",
        "Stylize(13)",
    };
    const std::filesystem::path first = dir / "chain1.txt";
    ASSERT_TRUE(plat::write_lines(first.string(), lines, plat::TextEncoding::Utf16LE));
    ASSERT_TRUE(main->load_actions(first.string()));
    // One tab per line is required before the loop uses the same index for tabs, forms and lines.
    ASSERT_EQ(main->TabControl1->count(), static_cast<int>(lines.size()));
    const char* captions[] = {"Background Change", "Border", "Shadow", "Primitives", "Primitives", "Clone",
                              "Image Replace", "Stylize", "Stylize"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(main->TabControl1->tabText(static_cast<int>(i)), QLatin1String(captions[i]));
        EXPECT_EQ(act_forms[i]->GetCommand(), lines[i]);
    }
    // The box shows the real semicolon; the escape exists only in the line.
    EXPECT_EQ(dynamic_cast<TfBackgroundChange&>(*act_forms[0]).edRepBackgImage->text(), QStringLiteral("/p/a;b.png"));
    const std::filesystem::path second = dir / "chain2.txt";
    ASSERT_TRUE(main->save_actions(second.string()));
    // Loads the program's own output, so the third file shows whether saving is stable. Tabs that
    // stayed open from the first load would make it longer than the second.
    ASSERT_TRUE(main->load_actions(second.string()));
    const std::filesystem::path third = dir / "chain3.txt";
    ASSERT_TRUE(main->save_actions(third.string()));
    // Two missing or empty files would also compare equal, so this check has to come first.
    EXPECT_FALSE(file_bytes(second).empty());
    EXPECT_EQ(file_bytes(second), file_bytes(third));
}

} // namespace
