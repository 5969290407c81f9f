// Plotter files rewritten line by line: coordinate pairs read and scaled,
// repeated paths dropped, arcs made into pen-down moves, listings' pen
// selections made explicit, the converter's frame taken out, strokes chained
// and the drawing turned. Each rewritten file is rendered by hp2xx.
#include "tools_util.h"

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;
using Lines = std::vector<std::string>;

// Every line, the last one included, ends in CR LF. Tests also compare sources with this text to
// show that they were not touched.
std::string join(const Lines& lines)
{
    std::string t;
    for (const std::string& l : lines)
        t += l + "\r\n";
    return t;
}

// Empty lines are dropped, so comparisons made through it do not depend on them. A test that has
// to see empty lines splits the file itself, as the frame test does.
Lines lines_of(const std::string& path)
{
    Lines out;
    for (const std::string& l : plat::split_lines(slurp(path)))
        if (!l.empty())
            out.push_back(l);
    return out;
}

// The tests call the rewriting routines of d directly on small plots built with join(), then
// compare the result line by line with lines_of(). Most of the rewritten files also go through
// renders(), which shows that another program can still draw them.
class HpglRoutines : public tvtest::DirectFixture {
protected:
    /// hp2xx draws the file without complaint.
    void renders(const std::string& plt)
    {
        // Without hp2xx only this extra check is left out; the exact comparisons in the tests
        // still run, which a skip would prevent.
        if (!tvtest::have("/usr/bin/hp2xx"))
            return;
        const std::string png = plt + ".png";
        const auto run = tvtest::tool({"/usr/bin/hp2xx", "-q", "-m", "png", "-f", png, plt});
        EXPECT_EQ(run.exit, 0) << plt << "\n" << run.out;
        EXPECT_TRUE(plat::file_exists(png)) << plt;
        // The cases of a test reuse one plot name, so a picture left here would let the next check
        // pass without a new one.
        plat::delete_file(png);
    }
};

TEST_F(HpglRoutines, CoordinatePairsAreReadAndScaled)
{
    // ok says that the line is a move or size command with values, not that both values are
    // usable: "PAx,3;" is accepted with x as -1. A line of several moves gives its first x and -1
    // for y. Lower-case commands are refused.
    struct Pair {
        std::string line;
        bool ok;
        int x, y;
    };
    for (const Pair& c : std::vector<Pair>{{"PU10,20;", true, 10, 20},
                                           {"PD-5 7;", true, -5, 7},
                                           {"PD10,20,30,40;", true, 10, -1},
                                           {"PAx,3;", true, -1, 3},
                                           {"PS100,200;", true, 100, 200},
                                           {"PU;", false, -1, -1},
                                           {"pu10,20;", false, -1, -1},
                                           {"SP1;", false, -1, -1},
                                           {"P", false, -1, -1}}) {
        // Starting from 0 shows that the routine sets both values to -1 itself when it refuses a
        // line.
        int x = 0, y = 0;
        EXPECT_EQ(d.plt_coordinate_pair(c.line, x, y), c.ok) << c.line;
        EXPECT_EQ(x, c.x) << c.line;
        EXPECT_EQ(y, c.y) << c.line;
    }

    // Halves go to the even neighbour: 101 * 0.5 = 50.5 becomes 50, while 3 * 0.5 = 1.5 becomes 2
    // and 5 * 0.5 = 2.5 becomes 2. A value that is no number counts as 0 here, not as -1. Label
    // text after LB must not be scaled, even if it looks like a pair.
    struct Scale {
        std::string line;
        double factor;
        std::string out;
    };
    for (const Scale& c : std::vector<Scale>{{"PD101,-3;", 0.5, "PD50,-2;"},
                                             {"PU3,5;", 0.5, "PU2,2;"},
                                             {"IP0,0,10000,7000;", 2, "IP0,0,20000,14000;"},
                                             {"PA7 9;", 3, "PA21,27;"},
                                             {"PUx,4;", 2, "PU0,8;"},
                                             // Every pair of a line of several moves is scaled.
                                             {"PD10,20,30,40;", 2, "PD20,40,60,80;"},
                                             {"PU;", 2, "PU;"},
                                             {"SP1;", 2, "SP1;"},
                                             {"LB10,10;", 2, "LB10,10;"}}) {
        std::string r;
        d.plt_scale_line(c.line, r, c.factor);
        EXPECT_EQ(r, c.out) << c.line;
    }

    // Further digits are cut, not rounded: 12.34567 gives 12.3456. A negative value that is cut to
    // nothing loses its sign, so no "-0.0000" gets into a file.
    for (const auto& [x, text] : std::vector<std::pair<double, std::string>>{
             {2.5, "2.5000"}, {0.0625, "0.0625"}, {-1.25, "-1.2500"}, {0.3, "0.3000"}, {12.34567, "12.3456"},
             {-0.00001, "0.0000"}, {0, "0.0000"}})
        EXPECT_EQ(d.fixed4_text(x), text) << x;

    // A missing parameter comes back as "*", which sets it apart from a value of 0. The third
    // takes all the rest of the line, so "45 ,5" still holds the chord tolerance after the angle.
    // Letters come back in lower case.
    struct Split {
        std::string line, p1, p2, p3;
    };
    for (const Split& c : std::vector<Split>{{"AA0,0,90;", "0", "0", "90"},
                                             {"AA 1 , 2 , 45 ,5;", "1", "2", "45 ,5"},
                                             {"SI0.2,0.4;", "0.2", "0.4", "*"},
                                             {"PU;", "*", "*", "*"},
                                             {"PUX10,Y20;", "x10", "y20", "*"}}) {
        std::string p1, p2, p3;
        d.plt_split_params(c.line, p1, p2, p3);
        EXPECT_EQ(p1, c.p1) << c.line;
        EXPECT_EQ(p2, c.p2) << c.line;
        EXPECT_EQ(p3, c.p3) << c.line;
    }
}

TEST_F(HpglRoutines, RepeatedPathsOfOnePenGoAndEverythingElseStays)
{
    const Lines square = {"PU0,0;", "PD1000,0;", "PD1000,1000;", "PD0,1000;", "PD0,0;"};
    // The same outline as square, begun one corner later. Paths are equal only if their lines
    // match in order, so this one is not a copy.
    const Lines square_b = {"PU1000,0;", "PD1000,1000;", "PD0,1000;", "PD0,0;", "PD1000,0;"};
    // The first list is taken by value, so square can be used in many cases without being changed.
    auto with = [](Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Lines in, out;
    };
    // A copy is dropped only if an equal path follows under the same pen with no pen change
    // between them. In the first case 14 lines become 9: the first square goes, the second stays
    // after the stroke to 3000,3000. A label is written where the pen stands, so the path before
    // it must stay even if it is repeated later.
    const std::vector<Case> cases = {
        {"the last of two equal squares stays, in its place",
         with(with(with({"IN;", "SP1;"}, square), {"PU2000,2000;", "PD3000,3000;"}), square),
         with({"IN;", "SP1;", "PU2000,2000;", "PD3000,3000;"}, square)},
        {"same corners from another start are two paths", with(with({"IN;", "SP1;"}, square), square_b),
         with(with({"IN;", "SP1;"}, square), square_b)},
        {"a pen change keeps both copies, each under its own pen",
         with(with({"IN;", "SP1;"}, with(square, {"SP2;"})), square),
         with(with({"IN;", "SP1;"}, with(square, {"SP2;"})), square)},
        {"equal paths of one pen around another pen's run",
         with(with(with({"IN;", "SP1;"}, square), {"SP2;", "PU0,0;", "PD5,5;", "SP1;"}), square),
         with(with(with({"IN;", "SP1;"}, square), {"SP2;", "PU0,0;", "PD5,5;", "SP1;"}), square)},
        {"a path a label follows keeps its label's place",
         with(with({"IN;", "SP1;"}, with(square, {"LBcorner\x03"})), square),
         with(with({"IN;", "SP1;"}, with(square, {"LBcorner\x03"})), square)},
        {"pen-down moves before the first pen-up are kept, no empty line",
         with({"IN;", "SP1;", "PD10,10;", "PD500,500;", "PD10,10;", "PD500,500;"}, square),
         with({"IN;", "SP1;", "PD10,10;", "PD500,500;", "PD10,10;", "PD500,500;"}, square)},
        {"lines without a pair stay where they were",
         with(with({"IN;", "SP1;", "PU;", "PA;"}, square), with({"PU;", "LT2;"}, square)),
         {"IN;", "SP1;", "PU;", "PA;", "PU;", "LT2;", "PU0,0;", "PD1000,0;", "PD1000,1000;", "PD0,1000;",
          "PD0,0;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = at("dup.plt");
        ASSERT_TRUE(plat::write_file_bytes(f, join(c.in)));
        // The file is rewritten in place, and the result is 0 for every case as well as for the
        // missing file below, so it does not tell whether lines were removed.
        EXPECT_EQ(d.plt_remove_dublicated(f), 0);
        EXPECT_EQ(lines_of(f), c.out);
        renders(f);
    }
    // A file that cannot be read is left alone.
    EXPECT_EQ(d.plt_remove_dublicated(at("missing.plt")), 0);
    EXPECT_FALSE(plat::file_exists(at("missing.plt")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(HpglRoutines, ArcsBecomePenDownMovesAndCharacterSizesAreScaled)
{
    struct Case {
        const char* what;
        Lines in;
        int font_scale;
        Lines out;  // empty: nothing written
    };
    // Ten points make nine steps of 10 degrees, the first being the start of the arc. With 3.14
    // for pi, 90 degrees is 1.57 radians, so the last x is 100 * cos(1.57) = 0.07963 and not 0. A
    // more exact pi would change nearly all of these lines.
    const Lines quarter = {"PD100.00000,0.00000;", "PD98.48231,17.35610;", "PD93.97531,34.18538;",
                           "PD86.61581,49.97701;", "PD76.62719,64.25164;", "PD64.31264,76.57600;",
                           "PD50.04597,86.57598;", "PD34.26021,93.94806;", "PD17.43452,98.46846;",
                           "PD0.07963,99.99997;"};
    // The move to the start stays, and the arc repeats that point as its first pen-down line.
    Lines arc = {"IN;", "SP1;", "PU100,0;"};
    arc.insert(arc.end(), quarter.begin(), quarter.end());
    // An arc gets one step for each full 10 degrees, and at least one: 5 gives one, -30 three, and
    // 370.5 is first brought to 10.5 and drawn in one step. Positive angles turn
    // counter-clockwise. AA gives only centre and angle, so the start has to be the last pen
    // position, which SI must not disturb and which is 100,0 after "PD50,0,100,0;".
    const std::vector<Case> cases = {
        {"a quarter arc in nine steps, 3.14 for pi", {"IN;", "SP1;", "PU100,0;", "AA0,0,90;"}, 0, arc},
        // The chord tolerance does not take the previous arc's angle.
        {"an arc with a chord tolerance uses its own angle",
         {"IN;", "SP1;", "PU100,0;", "AA0,0,10;", "PU100,0;", "AA0,0,90,5;"},
         0,
         [&] {
             Lines l = {"IN;", "SP1;", "PU100,0;", "PD100.00000,0.00000;", "PD98.48231,17.35610;", "PU100,0;"};
             l.insert(l.end(), quarter.begin(), quarter.end());
             return l;
         }()},
        {"angle 5 gives one step",
         {"IN;", "PU100,0;", "AA0,0,5;"},
         0,
         {"IN;", "PU100,0;", "PD100.00000,0.00000;", "PD99.61986,8.71117;"}},
        {"angle -30 turns clockwise in three steps",
         {"IN;", "PU100,0;", "AA0,0,-30;"},
         0,
         {"IN;", "PU100,0;", "PD100.00000,0.00000;", "PD98.48231,-17.35610;", "PD93.97531,-34.18538;",
          "PD86.61581,-49.97701;"}},
        {"angle 370.5 is 10.5",
         {"IN;", "PU100,0;", "AA0,0,370.5;"},
         0,
         {"IN;", "PU100,0;", "PD100.00000,0.00000;", "PD98.32718,18.21442;"}},
        {"an arc after SI starts where the pen was",
         {"IN;", "PU0,0;", "PD0,100;", "SI0.2,0.4;", "AA0,0,-10;"},
         0,
         {"IN;", "PU0,0;", "PD0,100;", "SI0.200000,0.400000;", "PD0.00000,100.00000;", "PD17.35610,98.48231;"}},
        {"an arc after a line of several moves starts at its last point",
         {"IN;", "PU0,0;", "PD50,0,100,0;", "AA0,0,10;"},
         0,
         {"IN;", "PU0,0;", "PD50,0,100,0;", "PD100.00000,0.00000;", "PD98.48231,17.35610;"}},
        {"SI scaled by 150 %", {"IN;", "SI0.2,0.4;"}, 150, {"IN;", "SI0.300000,0.600000;"}},
        {"equal SI values each scaled once", {"IN;", "SI0.2,0.2;"}, 150, {"IN;", "SI0.300000,0.300000;"}},
        {"SI without scaling is still rewritten", {"IN;", "si0.2,0.4;"}, 0, {"IN;", "si0.200000,0.400000;"}},
        {"SI with one parameter is copied", {"IN;", "SI;"}, 150, {"IN;", "SI;"}},
        {"no arc and no SI: nothing written", {"IN;", "PU0,0;", "PD10,10;"}, 0, {}},
        {"not starting with IN: nothing written", {"SP1;", "PU100,0;", "AA0,0,90;"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A percentage: 150 turns SI0.2,0.4 into 0.3 and 0.6. 0 keeps the values, though they are
        // still written out with six decimals.
        settings.plt_font_scale = c.font_scale;
        const std::string in = at("arc.plt"), out = at("arc out.plt");
        // All cases share this output name. Without the deletion, a result of the case before
        // would be found where nothing should be written.
        plat::delete_file(out);
        ASSERT_TRUE(plat::write_file_bytes(in, join(c.in)));
        EXPECT_EQ(d.plt_fix_aa(in, out), 0);
        if (c.out.empty()) {
            EXPECT_FALSE(plat::file_exists(out));
            continue;
        }
        EXPECT_EQ(lines_of(out), c.out);
        EXPECT_EQ(slurp(in), join(c.in));
        renders(out);
    }
}

TEST_F(HpglRoutines, ListingPenSelectionsBecomePenUpAndDown)
{
    struct Case {
        const char* what;
        std::string name;
        Lines in, out;  // out empty: nothing written
    };
    // Pen 0 means no pen, so nothing may be drawn while it is selected. In the first case "SP 0"
    // gets a pu before it and the PD after it turns into pu; "SP 1" gets a pd before it, and its
    // own PD stays. The first line must name the file without its extension, in any letter case,
    // or nothing is written.
    const std::vector<Case> cases = {
        {"a listing of its own name",
         "drawing.plt",
         {"hpgl drawing", "SP 0", "PD", "", "SP 1", "PD", "PA 100,100;"},
         {"hpgl drawing", "pu", "SP 0", "pu", "pd", "SP 1", "PD", "PA 100,100;"}},
        {"the name in other letter case", "Plan.PLT", {"HPGL plan", "sp 0", "pd"}, {"HPGL plan", "pu", "sp 0", "pu"}},
        {"another file's listing", "drawing.plt", {"hpgl other", "SP 0", "PD"}, {}},
        {"no listing", "drawing.plt", {"IN;", "SP1;", "PU0,0;"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source is stored under the case's own name because the routine compares that name
        // with the listing's first line.
        const std::string in = at(c.name), out = at("pens.plt");
        plat::delete_file(out);
        ASSERT_TRUE(plat::write_file_bytes(in, join(c.in)));
        EXPECT_EQ(d.plt_fix_sp(in, out), 0);
        if (c.out.empty())
            EXPECT_FALSE(plat::file_exists(out));
        else
            EXPECT_EQ(lines_of(out), c.out);
        plat::delete_file(in);
    }
}

TEST_F(HpglRoutines, PlotterSourcesAreRepairedOnACopy)
{
    // The folder's odd name makes a safe copy first; the listing is still
    // known by its own name. The sources stay as they were.
    struct Case {
        // The name matters for the listing: "hpgl plan" has to match plan.plt, although the
        // routine works on a copy.
        std::string name;
        Lines in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"plan.plt", {"hpgl plan", "SP 0", "PD", "SP 1"}, {"hpgl plan", "pu", "SP 0", "pu", "pd", "SP 1"}},
             {"arc.plt", {"IN;", "SP1;", "PU100,0;", "AA0,0,10;"},
              {"IN;", "SP1;", "PU100,0;", "PD100.00000,0.00000;", "PD98.48231,17.35610;"}}}) {
        SCOPED_TRACE(c.name);
        const std::string src = at(c.name);
        ASSERT_TRUE(plat::write_file_bytes(src, join(c.in)));
        // prepare_source() takes source and target from these two members and, when it makes a
        // copy, puts the copy's path into s_file.
        d.s_file = src;
        d.o_file = s.path("plan.svg");
        const TQelDirect::TPrepared p = d.prepare_source();
        ASSERT_TRUE(p.substitute);
        EXPECT_NE(d.s_file, src);
        // The copy has to be read before release_source(), after which no working file may be left
        // over.
        EXPECT_EQ(lines_of(d.s_file), c.out);
        d.release_source(p);
        EXPECT_EQ(slurp(src), join(c.in));
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(HpglRoutines, StrokesAreChainedAndDrawingsTurned)
{
    struct Case {
        const char* what;
        int rotate;  // 0: chain the strokes instead
        Lines in, out;
    };
    // Chaining starts with the leftmost stroke and goes on with one that begins or ends where the
    // pen stands. In the first case 20,0 to 10,0 is reversed, and its PU is not needed because the
    // pen is already at 10,0. Strokes stay within their pen's run. Turn 1 maps x,y to y, largest x
    // - x, so 30,5 becomes 5,70; turn 2 maps it to largest y - y, x, so it becomes 0,30.
    const std::vector<Case> cases = {
        {"a stroke that ends where another ends is reversed to join it", 0,
         {"PU0,0;", "PD10,0;", "PU20,0;", "PD10,0;"},
         {"PU0,0;", "PD10,0;", "PD20,0;"}},
        {"pen changes and labels stay between the strokes they belong to", 0,
         {"IN;", "SP1;", "PU20,0;", "PD10,0;", "PU0,0;", "PD10,0;", "SP2;", "PU10,0;", "PD20,0;", "LBtext\x03;",
          "PU5,5;", "PD6,6;"},
         {"IN;", "SP1;", "PU0,0;", "PD10,0;", "PD20,0;", "SP2;", "PU10,0;", "PD20,0;", "LBtext\x03;", "PU5,5;",
          "PD6,6;"}},
        {"strokes are taken by their start, left to right", 0,
         {"PU50,0;", "PD60,0;", "PU0,0;", "PD10,0;", "PU10,0;", "PD50,0;"},
         {"PU0,0;", "PD10,0;", "PD50,0;", "PD60,0;"}},
        {"after a dead end the rest is taken left to right again", 0,
         {"PU0,0;", "PD10,0;", "PU1,0;", "PD2,0;", "PU3,0;", "PD4,0;", "PU8,0;", "PD10,0;"},
         {"PU0,0;", "PD10,0;", "PD8,0;", "PU1,0;", "PD2,0;", "PU3,0;", "PD4,0;"}},
        {"pen moves without a pair go, PU; stays", 0, {"IN;", "PU;", "PD;", "PU5,5;"}, {"IN;", "PU;"}},
        {"a quarter turn one way", 1,
         {"IN;", "PU0,0;", "PD100,0;", "PD30,5;"},
         {"IN;", "PU0,100;", "PD0,0;", "PD5,70;"}},
        {"a quarter turn the other way", 2,
         {"IN;", "PU0,0;", "PD100,0;", "PD30,5;"},
         {"IN;", "PU5,0;", "PD5,100;", "PD0,30;"}},
        {"no turn asked leaves the file", 3, {"IN;", "PU0,0;", "PD100,0;"}, {"IN;", "PU0,0;", "PD100,0;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = at("turn.plt");
        ASSERT_TRUE(plat::write_file_bytes(f, join(c.in)));
        // plt_rotate() reads the direction from the settings. Here 0 only selects chaining for the
        // test.
        settings.plt_rotate = c.rotate;
        if (c.rotate == 0)
            d.plt_optimize(f);
        else
            d.plt_rotate(f);
        EXPECT_EQ(lines_of(f), c.out);
        renders(f);
    }
    // The last case left 3, with which no file is turned; 1 makes the call on the missing file a
    // real request.
    settings.plt_rotate = 1;
    d.plt_rotate(at("missing.plt"));
    d.plt_optimize(at("missing.plt"));
    EXPECT_FALSE(plat::file_exists(at("missing.plt")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(HpglRoutines, TheConverterFrameGoesAndItsCornersStay)
{
    // What replaces the frame: a dot at each of its two corners, so the drawing keeps its extent
    // without the rectangle being drawn. All five commands stand on one line, so the number of
    // lines does not change.
    const std::string dots = "PU0,0;PD0,0;PU2000,1000;PD2000,1000;PU0,0;";
    const Lines body = {"PU1,1;", "PD5,5;", "PU6,6;", "PD7,7;", "PU8,8;", "PD9,9;"};
    // Puts the first body_lines lines of body after a head, which sets the exact length of the
    // file. That length counts, empty lines included: five head lines and six of body make eleven,
    // the case in which the frame is replaced, while ten lines are left alone.
    auto file = [&](Lines head, size_t body_lines) {
        head.insert(head.end(), body.begin(), body.begin() + std::ptrdiff_t(body_lines));
        return head;
    };
    struct Case {
        const char* what;
        Lines in, out;
    };
    // The frame that goes has the two paper sizes swapped: PS1000,2000 on the second line and
    // ea2000,1000 as the rectangle. It is recognised in lower case too.
    const std::vector<Case> cases = {
        {"eleven lines, frame in lower case after an empty line",
         file({"IN;", "PS1000,2000;", "SP1;", "", "pu0,0;ea2000,1000;"}, 6),
         file({"IN;", "PS1000,2000;", "SP1;", "", dots}, 6)},
        {"ten lines stay", file({"IN;", "PS1000,2000;", "SP1;", "PU0,0;EA2000,1000;"}, 6),
         file({"IN;", "PS1000,2000;", "SP1;", "PU0,0;EA2000,1000;"}, 6)},
        {"no paper size on the second line", file({"PS1000,2000;", "IN;", "SP1;", "PU0,0;EA2000,1000;"}, 6),
         file({"PS1000,2000;", "IN;", "SP1;", "PU0,0;EA2000,1000;"}, 6)},
        {"another rectangle is not the frame", file({"IN;", "PS1000,2000;", "SP1;", "PU0,0;EA1000,2000;"}, 6),
         file({"IN;", "PS1000,2000;", "SP1;", "PU0,0;EA1000,2000;"}, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = at("framed.plt"), out = at("unframed.plt");
        ASSERT_TRUE(plat::write_file_bytes(f, join(c.in)));
        // The output is written even when there is no frame to take out, as a plain copy, so each
        // case can be compared through it.
        d.plt_remove_box(f, out);
        // Split directly and not with lines_of(), because the empty line of the first case has to
        // survive.
        EXPECT_EQ(plat::split_lines(slurp(out)), c.out);
        EXPECT_EQ(slurp(f), join(c.in));
        renders(out);
    }
}

TEST_F(HpglRoutines, LargePlotsAreNeitherTurnedNorChained)
{
    // Turning and chaining are both asked for, so that a large file left as it was shows the size
    // limit at work and not a setting. Removing duplicates is off to keep that step out of the
    // result.
    settings.plt_rotate = 1;
    settings.plt_optimized = true;
    settings.plt_remove_dup = false;
    settings.plt_pw = -1;
    const std::string f = at("big.plt");
    // A small drawing is turned and chained; one of 600,000 lines is left as drawn.
    ASSERT_TRUE(plat::write_file_bytes(f, "IN;PU0,0;PD100,0;PD30,5;"));
    d.change_plt(f, "");
    // The source was a single line; the commands come back on a line each. Turned by setting 1
    // with 100 as the largest x, 30,5 becomes 5,70.
    EXPECT_EQ(lines_of(f), (Lines{"IN;", "PU0,100;", "PD0,0;", "PD5,70;"}));
    std::string big = "IN;\r\n";
    // Even numbers lift the pen and odd ones draw, giving 300,000 strokes one unit long: x runs
    // from 0 to 999 and y from 0 to 599. A turn would change the coordinates and show at once.
    for (int i = 0; i < 600000; ++i)
        big += (i % 2 ? "PD" : "PU") + std::to_string(i % 1000) + "," + std::to_string(i / 1000) + ";\r\n";
    ASSERT_TRUE(plat::write_file_bytes(f, big));
    d.change_plt(f, "");
    // Compared byte for byte, so changed line ends or a different order would be noticed too.
    EXPECT_EQ(slurp(f), big);
}

} // namespace
