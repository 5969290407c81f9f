// Drawing formats around the outside converters: DXF extents, units and
// layers, raster tracing into Gerber and HP-GL, plot corner marks, creator
// lines of Gerber and X3D files, DWF sheet merging and shapefile lookup.
#include "engine/core/declare.h"
#include "engine/core/text_lines.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#ifndef TERVALON_WEB_ADDRESS
#define TERVALON_WEB_ADDRESS "https://www.tervalon.example"
#endif

namespace tv {

namespace {

// Command lines below are built by joining strings, so a path, folder or SQL text goes through
// here to stay one argument even when it holds spaces.
std::string q(const std::string& path) { return plat::quote_argument(path); }

// G04 starts a Gerber comment and the star ends it, so readers skip this line. raster2gerber
// writes it as the first line, and gerber_set_creator puts it in place of other programs' creator
// lines.
const std::string kGerberCreator = "G04 Created by Tervalon (" + std::string(TERVALON_WEB_ADDRESS) + ")*";

/// The even-odd rule: p lies inside when the polygon's edges cross the
/// horizontal through p an odd number of times on each side.
bool inside(const xy& p, const std::vector<xy>& poly)
{
    const size_t n = poly.size();
    // Fewer than two points make no edge. The test also keeps front() and back() below from being
    // called on an empty vector.
    if (n < 2)
        return false;
    int left = 0, right = 0;
    // A ring that repeats its first point at the end has n - 1 edges. An open one gets an extra
    // edge from the last point back to the first, which the modulo below supplies.
    const size_t edges = (poly.front().x != poly.back().x || poly.front().y != poly.back().y) ? n : n - 1;
    for (size_t i = 0; i < edges; ++i) {
        const xy& a = poly[i];
        const xy& b = poly[(i + 1) % n];
        // An edge counts when one end is at or below p.y and the other strictly above. A corner
        // shared by a rising pair of edges is thus counted once, and horizontal edges drop out,
        // which keeps the division below from dividing by zero.
        if (!((a.y <= p.y && b.y > p.y) || (b.y <= p.y && a.y > p.y)))
            continue;
        const float x = a.x + (b.x - a.x) / (b.y - a.y) * (p.y - a.y);
        if (x < p.x)
            ++left;
        else if (x > p.x)
            ++right;
    }
    // For the square (0,0) (4,0) (4,4) (0,4), the point (1,1) has one crossing at 0 and one at 4,
    // so it is inside. The point (5,1) has two on its left and none on its right, so it is
    // outside. A crossing exactly at p.x counts for neither side.
    return (left % 2 == 1) && (right % 2 == 1);
}

std::string replace_first(std::string s, std::string_view what, std::string_view with)
{
    const size_t at = s.find(what);
    if (at != std::string::npos)
        s.replace(at, what.size(), with);
    return s;
}

std::string replace_all(std::string s, std::string_view what, std::string_view with)
{
    // An empty search text is found at any position, so the loop below would go on inserting
    // without end.
    if (what.empty())
        return s;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "a" to "aa" turns "aba" into "aabaa".
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

} // namespace

std::string product_web_address() { return TERVALON_WEB_ADDRESS; }

// Reads the extents from a converted copy of the drawing, or from the drawing itself when the
// converter leaves no file. width and height come back in millimetres and stay -1 when the unit
// code has no factor below. extent_text holds the size in drawing units times 10000, not in
// millimetres.
void dxf_extents_mm(const std::string& file, int& width, int& height, int units_selector, std::string& extent_text)
{
    width = -1;
    height = -1;
    extent_text.clear();
    const std::string dxf = temp_path() + ".dxf";
    try {
        run_batch_in_folder(utl_program("vec2vec_direct.bin") + " " + q(file) + " " + q(dxf), app_path() + "utl/");
    } catch (...) {
    }
    const std::string read_from = plat::file_exists(dxf) ? dxf : file;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    int code = 0;
    {
        std::ifstream in(read_from, std::ios::binary);
        // Group codes are padded to three places by most writers (" 10"):
        // every line is compared trimmed.
        const auto next = [&](std::string& l) {
            if (!std::getline(in, l))
                return false;
            l = plat::trim(l);
            return true;
        };
        std::string line, v;
        // The limit keeps a large drawing from being read to its end. A round takes more than one
        // line when it meets a variable, so this bounds the rounds and not the lines.
        for (int round = 0; round < 2000 && next(line); ++round) {
            const std::string key = plat::upper_ascii(line);
            if (key == "$EXTMIN" || key == "$EXTMAX") {
                float& x = key == "$EXTMIN" ? min_x : max_x;
                float& y = key == "$EXTMIN" ? min_y : max_y;
                // A DXF value follows its group code on a line of its own: 10 announces x and 20
                // announces y. The && chain stops at the first mismatch, so a value is parsed only
                // behind its expected code.
                if (next(line) && line == "10" && next(v))
                    x = parse_float_any_separator(v);
                if (next(line) && line == "20" && next(v))
                    y = parse_float_any_separator(v);
            } else if (key == "$INSUNITS") {
                // A unit value that is no integer falls back to 0, unitless. The scan ends here,
                // so extents count when they stand before this variable.
                if (next(line) && line == "70" && next(v) && !str_to_int_strict(v, code))
                    code = 0;
                break;
            }
        }
    }
    // A selector names the unit instead of the drawing; the extents are the
    // drawing's either way.
    if (units_selector >= 0 && units_selector <= 5) {
        // Maps the selector to DXF unit codes: 0 unitless, 1 millimetres, 2 inches, 3 feet, 4
        // metres, 5 centimetres. A selector outside 0 to 5 leaves the drawing's own code in force.
        static const int codes[] = {0, 4, 1, 2, 6, 5};
        code = codes[units_selector];
    }
    // A drawing without entities can carry a minimum above its maximum. The clamp turns that into
    // size 0, which later clears extent_text.
    const float w = std::max(0.0f, max_x - min_x);
    const float h = std::max(0.0f, max_y - min_y);
    double factor = -1;
    // Millimetres per drawing unit, with unitless drawings taken as millimetres. An extent of 10
    // in inches (code 1) gives 254 mm, while extent_text gets 100000 for it.
    switch (code) {
    case 0:
    case 4: factor = 1; break;
    case 1: factor = 25.4; break;
    case 2: factor = 304.8; break;
    case 5: factor = 10; break;
    case 6: factor = 1000; break;
    default: break;
    }
    if (factor > 0) {
        width = static_cast<int>(std::lround(w * factor));
        height = static_cast<int>(std::lround(h * factor));
        extent_text = std::to_string(std::lround(w * 10000.0)) + " " + std::to_string(std::lround(h * 10000.0));
        if (width == 0 || height == 0)
            extent_text.clear();
    }
    plat::delete_file(dxf);
}

// Looks for a marker line followed directly by group code 2, whose value is the layer's name. The
// name is stored as read, without trimming, and names stays empty when the file can't be loaded.
void dxf_layer_names(const std::string& file, std::vector<std::string>& names)
{
    names.clear();
    TTextLines t;
    if (!t.load(file))
        return;
    const auto norm = [](const std::string& l) { return plat::lower_ascii(plat::trim(l)); };
    // The second marker is tried only if the first found nothing, so a layer that matches both
    // ways is not listed twice.
    for (const char* marker : {"layer", "acdblayertablerecord"}) {
        // Written as i + 2 < size because size() - 2 would wrap round to a huge unsigned number
        // for a file of fewer than two lines.
        for (size_t i = 0; i + 2 < t.lines.size(); ++i)
            if (norm(t.lines[i]) == marker && norm(t.lines[i + 1]) == "2")
                names.push_back(t.lines[i + 2]);
        if (!names.empty())
            return;
    }
}

// True means failure: the result tells whether the destination is missing after the converter ran.
// A layer named A'B is asked for as 'A''B'.
bool dxf_extract_layer(const std::string& source, const std::string& destination, const std::string& layer)
{
    // The name is an SQL string literal (quotes doubled) and the statement
    // one argument: no layer name can end either.
    std::string literal;
    for (char c : layer) {
        literal += c;
        if (c == '\'')
            literal += '\'';
    }
    const std::string sql = "SELECT * FROM entities WHERE Layer = '" + literal + "'";
    const std::string folder = app_path() + "utl/ogr/";
    run_batch_in_folder(utl_program("ogr/ogr2ogr.exe") + " -sql " + q(sql) + " -f dxf " + q(destination) + " " +
                            q(source),
                        folder);
    return !plat::file_exists(destination);
}

// Has the raster traced into GeoJSON outlines, works out which outline lies in which, and paints
// them as filled Gerber regions, alternately dark and clear by depth. With no outlines to read,
// the destination still gets a header and an end line.
int raster2gerber(int /*unused_setting*/, const std::string& raster, const std::string& destination, float dpi,
                  bool /*unused_flag*/)
{
    // The traced GeoJSON lies beside the raster under this name until it is deleted at the end.
    const std::string json = plat::change_file_ext(raster, ".ply");
    run_and_wait_stoppable(utl_program("tovec1.bin") + " -a 0.1 --tight -b geojson -o " + q(json) + " " + q(raster));
    std::vector<MyPolygon> polys;
    TTextLines t;
    if (t.load(json)) {
        for (const std::string& line : t.lines) {
            if (line.find("[[") == std::string::npos)
                continue;
            MyPolygon poly;
            std::string s = plat::trim(line);
            // Drops the bracket that opens the list, so the first '[' found belongs to a point.
            // From "[[10,20],[30,20]]" the loop takes "10,20", cuts the text behind its ']', takes
            // "30,20", and stops when no '[' is left.
            s.erase(0, 1);
            for (;;) {
                const size_t open = s.find('[');
                const size_t close = s.find(']');
                if (open == std::string::npos || close == std::string::npos || close < open)
                    break;
                const std::string pair = s.substr(open + 1, close - open - 1);
                const size_t comma = pair.find(',');
                if (comma != std::string::npos) {
                    bool okx = false, oky = false;
                    xy p;
                    p.x = parse_float_flagged(plat::trim(pair.substr(0, comma)), okx);
                    p.y = parse_float_flagged(plat::trim(pair.substr(comma + 1)), oky);
                    // The first point sets max_x whatever its value, so the field's starting value
                    // does not matter. The sort of the containers relies on it.
                    if (poly.points.empty() || p.x > poly.max_x)
                        poly.max_x = p.x;
                    poly.points.push_back(p);
                }
                s.erase(0, close + 1);
            }
            if (!poly.points.empty())
                polys.push_back(std::move(poly));
        }
    }
    // One point stands for the whole outline, which holds as long as outlines do not cross. Each
    // hit is noted on both sides as an index into polys, so polys must not be reordered after
    // this.
    for (size_t p = 0; p < polys.size(); ++p)
        for (size_t c = 0; c < polys.size(); ++c)
            if (inside(polys[p].points.front(), polys[c].points)) {
                polys[c].contains.push_back(static_cast<int>(p));
                polys[p].contained_by.push_back(static_cast<int>(c));
            }
    // The outermost container first: it holds the others, so its x reaches
    // furthest.
    for (MyPolygon& p : polys)
        std::stable_sort(p.contained_by.begin(), p.contained_by.end(),
                         [&](int a, int b) { return polys[a].max_x > polys[b].max_x; });

    if (dpi <= 0)
        dpi = 300;
    // Pixels become ten-thousandths of an inch, to match the four decimals and the inch unit
    // declared in the header: pixel 150 at 300 dpi is half an inch and is written as 5000.
    const auto coord = [&](float v) { return std::to_string(std::lround(v / dpi * 10000.0)); };
    TTextLines out;
    out.lines = {kGerberCreator, "%FSLAX44Y44*%", "%MOIN*%", "%ADD10C,0.001*%", "%LNEXPORT*%", "D02*", "D10*"};
    // Writes one outline as a G36/G37 region, dark or clear, moving to the first point (D02) and
    // drawing to the others (D01). Gerber keeps the last X and Y, so a repeated coordinate is left
    // out. Starting px and py at -1 makes the first point name both for coordinates from 0 up.
    const auto region = [&](MyPolygon& p, bool clear) {
        out.lines.push_back(clear ? "%LPC*%" : "%LPD*%");
        out.lines.push_back("G36*");
        float px = -1, py = -1;
        for (size_t i = 0; i < p.points.size(); ++i) {
            const xy& pt = p.points[i];
            std::string l;
            if (pt.x != px)
                l += "X" + coord(pt.x);
            if (pt.y != py)
                l += "Y" + coord(pt.y);
            l += i == 0 ? "D02*" : "D01*";
            out.lines.push_back(l);
            px = pt.x;
            py = pt.y;
        }
        out.lines.push_back("G37*");
        p.written = true;
    };
    // Later Gerber objects paint over earlier ones, so containers must be written before what they
    // hold. The loop therefore starts from outlines that contain nothing and writes their
    // containers first. One that contains others is passed over here and written through its
    // innermost outline.
    for (MyPolygon& p : polys) {
        if (p.written)
            continue;
        if (p.contains.empty() && p.contained_by.empty()) {
            region(p, false);
        } else if (!p.contained_by.empty() && p.contains.empty()) {
            // The position in contained_by is the nesting depth, so even positions are dark and
            // odd ones clear. An outline with two containers comes out as dark, clear, then itself
            // dark. The written flag keeps a container shared by several outlines from painting
            // over those already done.
            for (size_t j = 0; j < p.contained_by.size(); ++j) {
                MyPolygon& c = polys[static_cast<size_t>(p.contained_by[j])];
                if (!c.written)
                    region(c, j % 2 == 1);
            }
            region(p, p.contained_by.size() % 2 == 1);
        }
    }
    out.lines.push_back("D02M02*");
    out.save(destination);
    plat::delete_file(json);
    return 0;
}

// Appends the picture to the plot commands already in list_file as vertical pen strokes, one pixel
// column after another. After the resampling one pixel equals one plotter unit, so pixel positions
// serve directly as coordinates.
int raster2hpgl_strokes(const std::string& list_file, const std::string& raster)
{
    try {
        TTextLines list;
        list.load(list_file);
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->LoadFromFileAuto(raster);
        if (io->Aborting() || bmp.IsEmpty())
            return 1;
        int dpi = io->Params().DpiX();
        if (dpi <= 0)
            dpi = 300;
        // Cropping and the filtered resampling work on colour pixels.
        if (bmp.PixelFormat() != ix24RGB)
            bmp.SetPixelFormat(ix24RGB);
        auto proc = TImageProc::CreateFromBitmap(&bmp);
        proc->AutoCrop(10, TRGB{255, 255, 255}, true);
        // 40 plotter units to the millimetre.
        const int nw = static_cast<int>(std::lround(bmp.Width() * 25.4 / dpi)) * 40;
        const int nh = static_cast<int>(std::lround(static_cast<double>(nw) * bmp.Height() / bmp.Width()));
        if (nw <= 0 || nh <= 0)
            return 1;
        proc->Resample(nw, nh, rfTriangle);
        // A fixed middle threshold: the automatic one, taken from the average,
        // turns a drawing that is black all over white.
        proc->ConvertToBWThreshold(128);
        for (int x = 0; x < bmp.Width(); ++x) {
            bool run = false;
            for (int i = 0; i < bmp.Height(); ++i) {
                // A cleared bit is black. Bitmap rows count downwards and plotter y upwards, hence
                // nh - i - 1. With nh = 100, black rows 10 to 19 give PU at y 89 and PD at y 79,
                // the first white row below the run.
                const bool black = !bmp.GetPixels_ix1g(x, i);
                if (black && !run)
                    list.lines.push_back("PU" + std::to_string(x) + "," + std::to_string(nh - i - 1));
                else if (!black && run)
                    list.lines.push_back("PD" + std::to_string(x) + "," + std::to_string(nh - i - 1));
                run = black;
            }
            // A run that reaches the bottom row meets no white pixel to end it, so its stroke is
            // closed at y 0.
            if (run)
                list.lines.push_back("PD" + std::to_string(x) + ",0");
        }
        list.lines.push_back("PU");
        list.encoding = plat::TextEncoding::Utf8;
        // The file is first touched here, so an exception in loading or converting the picture
        // leaves the list as it was.
        list.save(list_file);
    } catch (...) {
    }
    return 1;
}

// Takes the far corner from an IP command that starts at 0,0 and sets two pen dots, 50 units
// outside both corners, before the next line with a PU. Without such a command no marks are added.
void hpgl_add_corner_marks(const std::string& file)
{
    try {
        TTextLines t;
        if (!t.load(file))
            return;
        std::vector<std::string> out;
        std::string corner;
        for (const std::string& l : t.lines) {
            const std::string lower = plat::lower_ascii(l);
            const size_t ip = lower.find("ip0,0");
            if (ip != std::string::npos) {
                const size_t semi = lower.find(';', ip + 5);
                if (semi != std::string::npos && semi > ip + 6) {
                    // The offset 6 skips "ip0,0" and the comma behind it. "IP0,0,1000,800;" leaves
                    // "1000,800", and the marks go to -50,-50 and 1050,850. Lowering ASCII letters
                    // keeps the length, so positions found in lower fit l.
                    const std::string rest = l.substr(ip + 6, semi - ip - 6);
                    const size_t comma = rest.find(',');
                    bool okx = false, oky = false;
                    const double x = comma == std::string::npos ? 0 : parse_float_flagged(rest.substr(0, comma), okx);
                    const double y = comma == std::string::npos ? 0 : parse_float_flagged(rest.substr(comma + 1), oky);
                    if (okx && oky)
                        corner = decimal_text(x + 50) + "," + decimal_text(y + 50);
                }
            }
            if (!corner.empty() && lower.find("pu") != std::string::npos) {
                out.push_back("PU-50,-50;PD-50,-50;");
                out.push_back("PU" + corner + ";PD" + corner + ";");
                // Clearing the corner keeps later PU lines from getting the marks again, until
                // another IP command sets it.
                corner.clear();
            }
            out.push_back(l);
        }
        t.lines = std::move(out);
        t.save(file);
    } catch (...) {
    }
}

// Judges the file by the size of its conversion to Gerber: under 150 bytes counts as empty. When
// no conversion comes out, the answer is false, so a failed converter does not report a drawing as
// empty.
bool sc_gerber_is_empty(const std::string& file)
{
    const std::string gbr = temp_path() + ".gbr";
    try {
        run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(file) + " " + q(gbr) + " gbr", app_path() + "utl/sc/");
    } catch (...) {
    }
    if (!plat::file_exists(gbr))
        return false;
    const bool empty = plat::file_size_of(gbr) < 150;
    plat::delete_file(gbr);
    return empty;
}

// Trims the lines, drops blank ones and swaps a creator line only when the whole line matches. The
// result is 0 whenever the file exists afterwards, even if it could not be loaded or rewritten.
int gerber_set_creator(const std::string& file)
{
    try {
        TTextLines t;
        if (t.load(file)) {
            std::vector<std::string> out;
            for (const std::string& raw : t.lines) {
                std::string l = plat::trim(raw);
                if (l.empty())
                    continue;
                if (l == "G04 Created by DozaDuzudodoz by Zuzovidi Dovezozari*" ||
                    l == "G04 LEAD Technologies Products RS-274X Output*" || l == "G04 Created by GerbView*")
                    l = kGerberCreator;
                out.push_back(l);
            }
            t.lines = std::move(out);
            t.save(file);
        }
    } catch (...) {
    }
    return plat::file_exists(file) ? 0 : 1;
}

// Unlike gerber_set_creator, this replaces the text inside a line and keeps indentation, since X3D
// has the name within a longer tag. Lines holding just spaces stay.
int x3d_set_generator(const std::string& file)
{
    try {
        TTextLines t;
        if (t.load(file)) {
            std::vector<std::string> out;
            for (const std::string& l : t.lines)
                if (!l.empty())
                    out.push_back(replace_all(l, "NIST STP2X3D Translator 1.02", "Tervalon"));
            t.lines = std::move(out);
            t.save(file);
        }
    } catch (...) {
    }
    return plat::file_exists(file) ? 0 : 1;
}

void x3d_strip_ids_groups(const std::string& file)
{
    try {
        TTextLines t;
        if (!t.load(file))
            return;
        for (std::string& l : t.lines) {
            const std::string lower = plat::lower_ascii(l);
            // The match is five characters long, so id + 5 is where the value starts. The leading
            // blank is kept: "<Shape id='s1' x='1'>" becomes "<Shape  x='1'>". One id per line is
            // removed.
            const size_t id = lower.find(" id='");
            if (id != std::string::npos) {
                // The whole line is kept around the attribute, however long.
                const size_t close = l.find('\'', id + 5);
                if (close != std::string::npos)
                    l = l.substr(0, id + 1) + l.substr(close + 1);
            }
            // The whole line is emptied, so whatever else shares it with such a tag goes too. The
            // test uses the lowered copy taken before the id was cut.
            if (lower.find("<appearance use=") != std::string::npos || lower.find("<group") != std::string::npos ||
                lower.find("</group>") != std::string::npos)
                l.clear();
        }
        t.save(file);
    } catch (...) {
    }
}

// Sheet 1 simply becomes the destination. Later ones are merged by unpacking both archives, adding
// the new sheet's entries to the descriptor and manifest, and packing the result again. These
// edits work on the first line of each XML file, so the markup sought must stand there.
int dwf_add_sheet(const std::string& destination, const std::string& sheet, int n)
{
    if (n == 1) {
        plat::copy_file(sheet, destination);
        return 0;
    }
    const std::string A = temp_path(), B = temp_path();
    try {
        const auto unpack = [](const std::string& archive, const std::string& folder) {
            run_batch(utl_program("7za.bin") + " x -y " + q(archive) + " -o" + q(folder));
        };
        // The order matters. The destination is unpacked over the sheet in A, so for files of the
        // same name the destination's version, with the sheets gathered so far, wins. B holds the
        // new sheet alone, so its own manifest and descriptor can still be read.
        unpack(sheet, A);
        unpack(destination, A);
        unpack(sheet, B);
        if (!plat::directory_exists(A) || !plat::directory_exists(B)) {
            delete_tree(A);
            delete_tree(B);
            return 0;
        }
        const std::string am = A + "/manifest.xml", bm = B + "/manifest.xml";
        const std::string ad = A + "/ePlotGlobal/descriptor.xml", bd = B + "/ePlotGlobal/descriptor.xml";
        TTextLines amf, bmf, adf, bdf;
        if (amf.load(am) && bmf.load(bm) && adf.load(ad) && bdf.load(bd) && !amf.lines.empty() &&
            !bmf.lines.empty() && !adf.lines.empty() && !bdf.lines.empty()) {
            const std::string sheet_n = "Sheet " + std::to_string(n);
            // The sheet's bookmark joins the global descriptor.
            const std::string& bdl = bdf.lines[0];
            const size_t bk = bdl.find("<Bookmark");
            // When the start is not found, npos is passed on, so the single test below covers a
            // missing start as well as a missing end. The same pattern returns for the section
            // elements.
            const size_t bke = bk == std::string::npos ? bk : bdl.find("/>", bk);
            if (bke != std::string::npos) {
                // The incoming file calls its page "Sheet 1", so the bookmark, the section's
                // descriptor and the manifest element are each renamed to the number n.
                const std::string mark = replace_first(bdl.substr(bk, bke + 2 - bk), "Sheet 1", sheet_n);
                const size_t at = adf.lines[0].find("/>");
                if (at != std::string::npos)
                    adf.lines[0].insert(at + 2, mark);
                adf.save(ad);
            }
            const std::string& bml = bmf.lines[0];
            const std::string sec_key = "com.autodesk.dwf.ePlot_";
            const size_t s = bml.find(sec_key);
            if (s != std::string::npos) {
                const size_t e = bml.find('"', s);
                // The text from the key up to the closing quote is the section's name, which is
                // also its folder in the archive. That folder came into A with the sheet.
                const std::string section = bml.substr(s, e == std::string::npos ? std::string::npos : e - s);
                TTextLines sd;
                const std::string sd_path = A + "/" + section + "/descriptor.xml";
                if (sd.load(sd_path)) {
                    for (std::string& l : sd.lines)
                        if (l.find("Sheet 1") != std::string::npos) {
                            l = replace_first(l, "Sheet 1", sheet_n);
                            break;
                        }
                    sd.save(sd_path);
                }
            }
            const std::string el_key =
                "<dwf:Section type=\"com.autodesk.dwf.ePlot\" name=\"com.autodesk.dwf.ePlot_";
            const std::string el_end = "</dwf:Section>";
            const size_t es = bml.find(el_key);
            const size_t ee = es == std::string::npos ? es : bml.find(el_end, es);
            if (ee != std::string::npos) {
                const std::string element = replace_first(bml.substr(es, ee + el_end.size() - es), "Sheet 1", sheet_n);
                std::string& aml = amf.lines[0];
                const size_t as = aml.find(el_key);
                const size_t ae = as == std::string::npos ? as : aml.find(el_end, as);
                // The new section goes right behind the end tag of the first ePlot section already
                // in the merged manifest.
                if (ae != std::string::npos)
                    aml.insert(ae + el_end.size(), element);
            }
            // Done after the insertion, so that the new section's text is covered as well.
            amf.lines[0] = replace_all(amf.lines[0], "Zuzovidi Dovezozari", product_web_address());
            amf.lines[0] = replace_all(amf.lines[0], "DozaDuzudodoz", "Tervalon");
            amf.save(am);

            const std::string zip = temp_path() + ".zip";
            run_batch(utl_program("7za.bin") + " a -y " + q(zip) + " " + q(A + "/*"));
            if (const auto bytes = plat::read_file_bytes(zip)) {
                const std::string packed = temp_path() + ".dwf";
                // A DWF 6 file is a zip archive behind this 12-byte header. The destination is
                // overwritten only once the complete package has been written elsewhere.
                if (plat::write_file_bytes(packed, "(DWF V06.00)" + *bytes)) {
                    plat::copy_file(packed, destination);
                    plat::delete_file(packed);
                }
            }
            plat::delete_file(zip);
        }
    } catch (...) {
    }
    // Reached after an exception too, so the unpacked folders do not pile up.
    delete_tree(A);
    delete_tree(B);
    return 0;
}

// Returns the first match in the order list_folder gives, with the ending compared in lower case
// so that ".SHP" counts. The result is empty when there is none.
std::string find_shp_file(const std::string& folder)
{
    const std::string base = plat::with_slash(folder);
    for (const std::string& name : plat::list_folder(folder))
        if (plat::lower_ascii(name).ends_with(".shp") && plat::file_exists(base + name))
            return base + name;
    return std::string();
}

} // namespace tv
