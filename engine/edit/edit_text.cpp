// The text watermark actions: a text, or a field of the source file (its
// name, a page number, EXIF or DICOM values), drawn into a bitmap of its own
// and composited over the page by the picture watermark routines.
#include "engine/edit/edit_support.h"

#include "engine/core/declare.h"
#include "imaging/container/ixdefs.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace tv
{

namespace
{

using namespace edit;

/// The information modes of the dialog's list.
enum TInfoMode {
    // Actions pass the mode as a plain int, and several tests below compare it against ranges, so
    // both the values and their order matter.
    kText = 0,
    kFileName = 1,
    kCopyright = 2,
    kDescription = 3,
    // From here to kTime the modes are the date and time patterns; exif_field tests them as one
    // range.
    kFullDateTime = 4,
    kMonthDay = 5,
    kDayMonthYear = 6,
    kTime = 7,
    kUserComment = 8,
    kPageNumber = 9,
    kFileNameNoExt = 10,
    // The four DICOM modes must stay consecutive and in this order, because dicom_field uses `mode
    // - kPatientName` as an index into its tag names.
    kPatientName = 11,
    kPatientBirthDate = 12,
    kAcquisitionDate = 13,
    kAcquisitionTime = 14,
};

// Walks the text one character at a time, taking the number of continuation bytes from the lead
// byte. decode_utf8_text uses the answer to tell UTF-8 from single-byte text.
bool valid_utf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // n is the count of bytes that follow: 0xC3 shifted right by 5 is 6, so one more is
        // expected. A stray continuation byte such as 0xA9 matches no pattern and gives -1.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Lead bytes 0xC0 and 0xC1 could only encode ASCII in two bytes and are refused. The last
        // test catches a character cut off by the end of the text and keeps the loop below inside
        // the string.
        if (n < 0 || (n == 1 && c < 0xC2) || (n > 0 && i + static_cast<std::size_t>(n) >= s.size()))
            return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

/// EXIF "YYYY:MM:DD HH:MM:SS" as a local time; false when any part is no
/// number or the date does not exist.
bool exif_time(const std::string& s, std::tm& t)
{
    // The 19 characters of the full pattern must be there, as the fixed offsets below index the
    // string without further checks.
    if (s.size() < 19)
        return false;
    // Reads `len` digits at a fixed offset. Anything else, such as the blanks of an unset field,
    // makes the whole time invalid.
    const auto num = [&s](std::size_t at, std::size_t len, int& v) {
        v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, se;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
        !num(17, 2, se))
        return false;
    // February has 29 here; the separate leap test below turns down the 29th in other years, so
    // 2024:02:29 passes and 2023:02:29 does not.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is checked before it serves as an index into `days`; the order of these conditions
    // must stay.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 ||
        mi > 59 || se > 59)
        return false;
    t = std::tm{};
    // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = se;
    return true;
}

/// The EXIF date and time in the pattern of the mode, the current local time
/// when the field is missing or invalid.
std::string format_exif_time(const std::string& field, int mode)
{
    std::tm t{};
    // An empty field takes this branch too, which exif_field uses to ask for the current time when
    // the file cannot be read.
    if (!exif_time(field, t)) {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &t);
    }
    // Any mode other than the three named ones gets the time pattern, so kTime needs no test of
    // its own.
    const char* pattern = mode == kFullDateTime   ? "%B %e, %Y %H:%M:%S"
                          : mode == kMonthDay     ? "%m/%d"
                          : mode == kDayMonthYear ? "%d.%m.%Y"
                                                  : "%H:%M:%S";
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, pattern, &t);
    std::string s(buf, n);
    // The day of the full pattern has no padding.
    if (mode == kFullDateTime)
        if (const std::size_t p = s.find("  "); p != std::string::npos)
            s.erase(p, 1);
    return s;
}

/// A field of the source file's EXIF data; empty when it cannot be read.
std::string exif_field(const std::string& source, int mode)
{
    // The reader has to be bound to a bitmap, but only the parameters are read here, so an empty
    // one serves.
    TIXBitmap none;
    auto io = TImageIO::CreateFromBitmap(&none);
    try {
        io->ParamsFromFile(source);
    } catch (const std::exception&) {
        // A date mode still yields text when the file cannot be read, namely the current time; the
        // other fields come back empty and nothing is drawn.
        return mode >= kFullDateTime && mode <= kTime ? format_exif_time("", mode) : std::string();
    }
    const TIOParamBlock& p = io->Params();
    switch (mode) {
    case kCopyright:
        return decode_utf8_text(p.EXIF_Copyright());
    case kDescription:
        return decode_utf8_text(p.EXIF_ImageDescription());
    case kUserComment:
        return p.EXIF_UserComment();
    // choose_text sends only modes from kCopyright to kUserComment, so what arrives here is one of
    // the date and time modes.
    default:
        return format_exif_time(p.EXIF_DateTime(), mode);
    }
}

/// A DICOM value in the form the watermark shows it.
std::string dicom_field(const std::string& source, int mode)
{
    static const char* const tags[] = {"Patient's Name", "Patient's Birth Date", "Acquisition Date",
                                       "Acquisition Time"};
    // The index is not checked: the mode must lie between kPatientName and kAcquisitionTime, which
    // choose_text makes sure of.
    std::string v = dicom_tag_value(source, tags[mode - kPatientName]);
    // Eight characters are taken as year, month and day: 19800215 is shown as 1980.02.15. A value
    // of another length is shown as it stands.
    if ((mode == kPatientBirthDate || mode == kAcquisitionDate) && v.size() == 8)
        return v.substr(0, 4) + "." + v.substr(4, 2) + "." + v.substr(6, 2);
    // A time with a fraction loses it and gains colons: 134507.250 becomes 13:45:07. A value
    // without the point in that place is left as it is.
    if (mode == kAcquisitionTime && v.size() > 7 && v[6] == '.')
        return v.substr(0, 2) + ":" + v.substr(2, 2) + ":" + v.substr(4, 2);
    return v;
}

/// The text an action draws. `second`: the rules of text_watermark2.
std::string choose_text(const std::string& text, const std::string& source, int page_counter, int mode,
                        bool second)
{
    // The given text is the fallback: a mode that no branch handles, including the DICOM modes
    // when `second` is false, draws it unchanged.
    std::string s = text;
    if (mode == kText) {
        s = fill_hash_counter(text, second ? 1 : page_counter);
    } else if (mode == kFileName || mode == kFileNameNoExt) {
        s = plat::extract_file_name(source);
        if (mode == kFileNameNoExt)
            s = s.substr(0, s.size() - file_ext(s).size());
    } else if (mode == kPageNumber) {
        // The two actions count differently: a page_counter of 0 prints "1" in the first and "0"
        // in the second.
        s = std::to_string(second ? page_counter : page_counter + 1);
    } else if (mode >= kCopyright && mode <= kUserComment) {
        s = exif_field(source, mode);
    } else if (second && mode >= kPatientName && mode <= kAcquisitionTime) {
        s = dicom_field(source, mode);
    }
    // Trimming only decides whether there is anything to draw. Text that is not blank keeps its
    // outer blanks, and the callers treat an empty result as success without drawing.
    return plat::trim(s).empty() ? std::string() : s;
}

/// A 24-bit bitmap of the size, every pixel the colour.
void fill_bitmap(TIXBitmap& b, int w, int h, TRGB colour)
{
    // Allocation comes first because each_row takes its size from the bitmap and hands out the
    // rows as 24-bit pixels.
    b.Allocate(w, h, ix24RGB);
    each_row(b, [&](TRGB* row, int width) { std::fill(row, row + width, colour); });
}

void set_font(TFont& f, const std::string& name, int size, int ppi, TColor colour, bool bold, bool italic,
              bool underline, bool strikeout)
{
    f.SetName(name);
    // The resolution is set before the size, as a point size becomes pixels only in relation to
    // it. The first action passes 96 and the second 72, so equal sizes come out differently.
    f.SetPixelsPerInch(ppi);
    f.SetSize(size);
    f.SetColor(colour);
    f.SetStyle(static_cast<TFontStyles>((bold ? fsBold : 0) | (italic ? fsItalic : 0) |
                                        (underline ? fsUnderline : 0) | (strikeout ? fsStrikeOut : 0)));
    f.SetQuality(fqAntialiased);
}

/// The lines of a text_watermark2 text: split at each "\n" (backslash, n);
/// the text after the 30th separator is dropped.
std::vector<std::string> text_lines(const std::string& s)
{
    // The result has at least one line and at most 30. A separator at the very end adds an empty
    // last line, as long as the limit is not reached.
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = s.find("\\n", from);
        if (p == std::string::npos) {
            lines.push_back(s.substr(from));
            break;
        }
        lines.push_back(s.substr(from, p - from));
        // The separator is two characters, a backslash and the letter n, not a line feed, hence
        // the step of 2.
        from = p + 2;
        if (lines.size() == 30)
            break;
    }
    return lines;
}

/// Font sizes above this fail the line: the font engine cannot scale to them.
constexpr int kMaxFontSize = 20000;

} // namespace

// Each run of # is replaced by the number, padded with zeros to the length of the run: with 7,
// "p###" becomes "p007". A longer number is not cut, so "#" with 12 gives "12". Separate runs all
// receive the same number.
std::string fill_hash_counter(const std::string& text, int number)
{
    const std::string digits = std::to_string(number);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '#') {
            out += text[i++];
            continue;
        }
        std::size_t run = 0;
        while (i + run < text.size() && text[i + run] == '#')
            ++run;
        if (digits.size() < run)
            out.append(run - digits.size(), '0');
        out += digits;
        i += run;
    }
    return out;
}

// Text that is already valid UTF-8 is returned untouched; otherwise each byte from 0x80 up is
// taken as the code point of the same value and written as two bytes.
std::string decode_utf8_text(const std::string& text)
{
    if (valid_utf8(text))
        return text;
    // Single-byte text of the old code page.
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes
            // 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Draws the text on a plain ground in a bitmap of its own, turns that if asked, and leaves the
// compositing to edit_watermark, which is given the ground colour and a tolerance. The second
// action uses an alpha channel instead.
int edit_text_watermark(TIXBitmap& page, const std::string& text, const std::string& font,
                        const std::string& source, int page_counter, int x, int y, int opacity, int size,
                        int mode, bool bold, bool italic, bool underline, bool strikeout,
                        std::uint32_t colour, int angle)
{
    const std::string s = choose_text(text, source, page_counter, mode, false);
    if (s.empty())
        return 0; // nothing to draw
    if (size < 1 || size > kMaxFontSize)
        return fail_because("a text size of " + std::to_string(size) + " is not between 1 and " +
                            std::to_string(kMaxFontSize));
    TIXBitmap label;
    // A single pixel is enough to get a canvas for measuring; the real size is known only after
    // TextExtent.
    label.Allocate(1, 1, ix24RGB);
    TCanvas* c = label.Canvas();
    set_font(*c->Font(), font, size, 96, colour, bold, italic, underline, strikeout);
    const TSize ext = c->TextExtent(s);
    if (ext.cx < 1 || ext.cy < 1 || !may_make(label, ext.cx, ext.cy))
        return 1;
    // The colour holds red in its lowest byte and blue in its third.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const int m = (r + g + b) / 3;
    // Dark and medium text gets a white ground, light text a grey 90 below its mean: white text
    // has a mean of 255 and gets 165. As m is at least 181 there, the grey stays within a byte.
    const std::uint8_t back = m < 181 ? 255 : static_cast<std::uint8_t>(m - 90);
    const int tolerance = m < 181 ? 80 : 60;
    // The font is copied before fill_bitmap allocates the label anew, and then assigned to the
    // canvas fetched afterwards, so the drawing uses the font that was measured.
    const TFont f = *c->Font();
    fill_bitmap(label, ext.cx, ext.cy, TRGB{back, back, back});
    c = label.Canvas();
    c->Font()->Assign(f);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(IXRGBToColor(TRGB{back, back, back}));
    c->TextOut(0, 0, s);
    // The ground is read back from the corner pixel rather than taken from `back`, so Rotate and
    // edit_watermark get the colour the bitmap really holds.
    const TRGB key = *reinterpret_cast<TRGB*>(label.ScanLine(0));
    if (angle != 0)
        proc_on(label)->Rotate(angle, true, ixrBilinear, IXRGBToColor(key));
    return edit_watermark(page, label, x, y, opacity, tolerance, true, IXRGBToColor(key), 0);
}

// Draws the text as white on black first, uses that as the alpha channel of a bitmap filled with
// the text colour, and has blend_overlay put it on the page. Exceptions end in a return value and
// do not leave the function.
int edit_text_watermark2(TIXBitmap& page, const std::string& text, const std::string& font,
                         const std::string& source, int page_counter, int x, int y, int opacity, int size,
                         int mode, bool bold, bool italic, bool underline, bool strikeout,
                         std::uint32_t colour, int angle, int /*page_filter: the interpreter's*/,
                         int placement)
{
    std::string s;
    try {
        s = choose_text(text, source, page_counter, mode, true);
    } catch (const std::exception&) {
        s.clear(); // a field that cannot be read draws nothing
    }
    if (s.empty())
        return 0;
    try {
        page_to_24bit(page);
        TIXBitmap cover;
        cover.Allocate(1, 1, ix24RGB);
        TCanvas* c = cover.Canvas();
        TFont f;
        set_font(f, font, 24, 72, clWhite, bold, italic, underline, strikeout);
        // Negative sizes are relative to the page height: -1 asks for a thirtieth, -3 for a fifth
        // and other values for a fifteenth.
        if (size < 0) {
            c->Font()->Assign(f);
            const int o = c->TextHeight("O");
            const double part = size == -1 ? 1.0 / 30 : size == -3 ? 1.0 / 5 : 1.0 / 15;
            // Scales the trial size of 24 by wanted over measured height: on a page 3000 high with
            // an "O" measured at 30, -1 gives 24 / 30 * 3000 / 30 = 80. A measured height of 0
            // gives size 0, which the check below refuses.
            size = o > 0 ? round_even(24 * part * page.Height() / o) : 0;
        }
        if (size < 1 || size > kMaxFontSize)
            return fail_because("a text size of " + std::to_string(size) + " is not between 1 and " +
                                std::to_string(kMaxFontSize));
        f.SetSize(size);
        c->Font()->Assign(f);
        const std::vector<std::string> lines = text_lines(s);
        std::vector<int> heights;
        // The label is as wide as the widest line and as high as all lines together, with one
        // extra row for each. The sums are doubles, so many tall lines cannot overflow an int
        // before may_make has judged the size.
        double W = 0, H = 0;
        for (const std::string& l : lines) {
            const TSize e = c->TextExtent(l);
            W = std::max<double>(W, e.cx);
            H += e.cy + 1;
            heights.push_back(e.cy);
        }
        // The extra pixel each way makes room for the text starting at (1, 1) instead of the
        // corner.
        if (!may_make(cover, std::int64_t(W) + 1, std::int64_t(H) + 1))
            return 1;
        // The coverage of the glyphs, white on black, becomes the alpha; the
        // colour is the text's everywhere, so anti-aliased edges keep its hue.
        fill_bitmap(cover, static_cast<int>(W) + 1, static_cast<int>(H) + 1, TRGB{0, 0, 0});
        c = cover.Canvas();
        c->Font()->Assign(f);
        // With a clear brush TextOut paints only the glyphs; a solid one would also fill each
        // line's box and could cover parts of its neighbour.
        c->Brush()->SetStyle(bsClear);
        for (std::size_t i = 0; i < lines.size(); ++i)
            c->TextOut(1, static_cast<int>(i) * heights[i] + 1, lines[i]);
        TIXBitmap label;
        // TRGB is filled blue first, the reverse of the byte order in `colour`: 0x0000FF, pure
        // red, becomes {0, 0, 255}.
        const TRGB ink{static_cast<std::uint8_t>((colour >> 16) & 0xFF),
                       static_cast<std::uint8_t>((colour >> 8) & 0xFF),
                       static_cast<std::uint8_t>(colour & 0xFF)};
        fill_bitmap(label, cover.Width(), cover.Height(), ink);
        TIXBitmap* alpha = label.AlphaChannel();
        for (int yy = 0; yy < cover.Height(); ++yy) {
            const TRGB* src = reinterpret_cast<TRGB*>(cover.ScanLine(yy));
            std::uint8_t* a = alpha->ScanLine(yy);
            // White on black has equal channels, so green alone carries the coverage: 0 outside a
            // glyph, 255 inside, values between on its smoothed edges.
            for (int xx = 0; xx < cover.Width(); ++xx)
                a[xx] = src[xx].g;
        }
        // The angle is passed on instead of turning the label here, so blend_overlay receives the
        // colour and its alpha together and unturned.
        return blend_overlay(page, label, x, y, opacity, 100, true, clWhite, 0, angle, placement != 0);
    } catch (const std::exception&) {
        return 1;
    }
}

} // namespace tv
