// Image pages into PDF: every page of an image file as one PDF page with a
// chosen compression, paper, orientation and position; the canvas placement
// and the page splitter it uses.
#include "engine/core/declare.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

bool is_tiff_name(const std::string& path)
{
    const std::string e = file_ext_lower(path);
    return e == ".tif" || e == ".tiff";
}

struct PaperPt {
    int w, h;
};
// Sizes are in points, 72 to the inch, indexed by the paper number: entry 8, 612 by 792, is 8.5 by
// 11 inches. Entry 12 has no size of its own; tif2pdf takes it from the image.
constexpr PaperPt kPapers[16] = {{2380, 3368}, {1684, 2380}, {1190, 1684}, {842, 1190}, {595, 842},   {421, 595},
                                 {297, 421},   {501, 709},   {612, 792},   {612, 1008}, {1224, 792},  {792, 1224},
                                 {0, 0},       {1224, 1584}, {1584, 2448}, {2448, 3168}};

/// Paper 12 through ImageMagick: each page converted on its own, then
/// merged. True when the destination was written; a page that fails leaves
/// no destination.
bool pages_through_converter(const std::string& source, const std::string& destination, int compression)
{
    // Indexed by the compression number without a check, so the caller must have brought it into 0
    // to 6, as tif2pdf does. Numbers 2 and 3 share one setting.
    static const char* options[] = {" -compress none", " -compress rle", " -alpha off -monochrome -compress fax",
                                    " -alpha off -monochrome -compress fax", " -compress jpeg", " -compress lzw",
                                    " -compress zip"};
    const std::string folder = temp_path() + "/";
    plat::force_directories(folder);
    const int n = split_tiff_pages(source, folder);
    // A source that yields no pages counts as a failure, so the merge is not tried on an empty
    // folder.
    bool all = n > 0;
    for (int i = 1; i <= n && all; ++i) {
        // The name must match the one split_tiff_pages writes: "page_", the number from 1 padded
        // to ten digits, ".tif".
        const std::string tif = folder + "page_" + zero_pad(i, 10) + ".tif";
        const std::string pdf = plat::change_file_ext(tif, ".pdf");
        run_batch_in_folder(utl_program("convert.bin") + options[compression] + " " + q(tif) + " " + q(pdf),
                            app_path() + "utl");
        // The presence of the PDF is the only test of the conversion; the first page without one
        // ends the loop.
        all = plat::file_exists(pdf);
    }
    const bool written = all && merge_folder_pdfs(folder, destination) == 0;
    // The folder with the split pages and the single PDFs goes whether or not the merge worked.
    delete_tree(folder);
    return written;
}

} // namespace

int tif2pdf(const std::string& source, const std::string& destination, int compression, int paper, int quality,
            int resolution, bool use_file_resolution, int position, int orientation, int& resolution_used,
            int& pages)
{
    // Values out of range are replaced, not refused: compression falls back to none, paper to the
    // last table entry, quality to 80. The table lookups further down rely on this.
    if (compression < 0 || compression > 6)
        compression = 0;
    if (paper < 0 || paper > 15)
        paper = 15;
    if (quality < 0 || quality > 100)
        quality = 80;
    // Both results get a value before anything can fail, so the caller never reads them unset.
    pages = 0;
    resolution_used = resolution;

    // The converter route knows only compression; quality, resolution, position and orientation
    // play no part in it, and resolution_used stays the value passed in. When it fails, the pages
    // go through the engine's own writer below.
    if (paper == 12 && pages_through_converter(source, destination, compression)) {
        pages = gs_page_count(destination);
        return 0;
    }

    bool failed = false;
    bool opened = false;
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        auto proc = TImageProc::CreateFromBitmap(&bmp);
        if (plat::file_exists(source)) {
            io->ParamsFromFile(source);
            if (use_file_resolution) {
                // The resolution reported back is the one found here, before the pages are loaded;
                // each page is later sized by its own. A value of 1 is taken as 300.
                resolution = io->Params().DpiX();
                if (resolution == 1)
                    resolution = 300;
            }
            resolution_used = resolution;
            // Only files named .tif or .tiff are asked for a page count, and a count of 0 is
            // raised to 1, so any other image gives one page.
            const int count = is_tiff_name(source) ? std::max(io->Params().TIFF_ImageCount(), 1) : 1;
            for (int i = 0; i < count && !failed; ++i) {
                // The index must be set before the load, since the load takes no page number of
                // its own.
                io->Params().SetImageIndex(i);
                io->LoadFromFileAuto(source);
                if (io->Aborting() || bmp.IsEmpty()) {
                    failed = true;
                    break;
                }
                const int page_dpi = io->Params().DpiX();
                TIOParamBlock& p = io->Params();
                p.SetJPEG_Quality(quality);

                TIOPDFCompression c = ioPDF_UNCOMPRESSED;
                switch (compression) {
                case 1: c = ioPDF_RLE; break;
                case 2: c = ioPDF_G4FAX; break;
                case 3: c = ioPDF_G3FAX2D; break;
                case 4: c = ioPDF_JPEG; break;
                case 5: c = ioPDF_LZW; break;
                case 6:
                    c = ioPDF_JPEG;
                    // Compression 6 chooses by content: a grey page with fewer than 5 colours is
                    // turned to black and white and stored as G4, while a grey scan with 200
                    // levels or a colour page stays JPEG.
                    if (bmp.IsGrayScale() && proc->CalcImageNumColors() < 5) {
                        proc->ConvertToBWThreshold(-1);
                        c = ioPDF_G4FAX;
                    }
                    break;
                default: break;
                }
                // The fax codings hold only black and white, so the page is reduced before it is
                // saved.
                if (compression == 2 || compression == 3)
                    proc->ConvertToBWThreshold(-1);
                p.SetPDF_Compression(c);

                // A resolution of 0 or less would make an endless page.
                int dpi = use_file_resolution ? page_dpi : resolution;
                if (dpi <= 0)
                    dpi = 300;
                int pw = kPapers[paper].w, ph = kPapers[paper].h;
                if (paper == 12) {
                    // Paper 12 makes the PDF page as large as the image: 2480 pixels at 300 dpi
                    // are 2480 * 72 / 300 = 595.2, so 595 points.
                    pw = static_cast<int>(std::lround(bmp.Width() * 72.0 / dpi));
                    ph = static_cast<int>(std::lround(bmp.Height() * 72.0 / dpi));
                    if (pw > 14400 || ph > 14400) {
                        // The side that exceeds the limit most sets one factor for both, which
                        // keeps the proportions: 28800 by 7200 points has the factor 2 and becomes
                        // 14400 by 3600.
                        const double f = std::max(pw / 14400.0, ph / 14400.0);
                        pw = static_cast<int>(std::lround(pw / f));
                        ph = static_cast<int>(std::lround(ph / f));
                    }
                } else {
                    // Orientation 0 asks for upright, 1 for wide; other values keep the sides as
                    // the table has them. Paper 10 is listed wide, 1224 by 792, and is turned to
                    // 792 by 1224 for orientation 0.
                    if ((orientation == 0 && ph < pw) || (orientation == 1 && pw < ph))
                        std::swap(pw, ph);
                    if (position >= 1 && position <= 5) {
                        // Positions 1 to 5 become the anchors top left, top right, centre, bottom
                        // left and bottom right. With any other position the bitmap is not put on
                        // a canvas.
                        static const int anchors[] = {1, 3, 5, 7, 9};
                        // The size goes over in inches with a resolution per inch, so paper 4 at
                        // 300 dpi gives a white canvas of 595 / 72 * 300, rounded to 2479 pixels,
                        // by 3508.
                        place_on_canvas(bmp, 1, 2, pw / 72.0f, ph / 72.0f, static_cast<float>(dpi),
                                        anchors[position - 1], 0xFFFFFF);
                    }
                }
                p.SetPDF_PaperWidth(pw);
                p.SetPDF_PaperHeight(ph);

                // The document is begun only once the first page has loaded and been prepared, so
                // a source that cannot be read does not touch the destination.
                if (i == 0) {
                    // The document is held in memory and written whole at its close.
                    io->CreatePDFFile(destination);
                    opened = !io->Aborting();
                    if (!opened) {
                        failed = true;
                        break;
                    }
                }
                io->SaveToPDF();
                if (io->Aborting()) {
                    failed = true;
                    break;
                }
                // Counted only after the page was saved without an abort.
                ++pages;
            }
            // Closed after a failed page as well, to end the open document; the clean-up below
            // then deletes the file.
            if (opened)
                io->ClosePDFFile();
        }
    } catch (...) {
        failed = true;
    }
    // A document that lost a page is no result: nothing half written stays.
    if (failed || (opened && plat::file_size_of(destination) <= 0)) {
        if (opened)
            plat::delete_file(destination);
        pages = 0;
    }
    return plat::file_exists(destination) ? 0 : 1;
}

// Units 1 means inches, 2 centimetres, and any other value takes width and height as pixels. The
// bitmap is changed in place. A size of zero, an empty bitmap or a canvas that cannot be allocated
// leaves its picture unplaced.
int place_on_canvas(TIXBitmap& bitmap, int units, int per_cm, float width, float height, float resolution,
                    int anchor, std::uint32_t fill_colour)
{
    // From here on the resolution is per inch: 100 dots per centimetre become 254. This has to
    // come before the sizes are worked out.
    if (per_cm == 1)
        resolution *= 2.54f;
    if (units == 1) {
        width *= resolution;
        height *= resolution;
    } else if (units == 2) {
        width = width * resolution / 2.54f;
        height = height * resolution / 2.54f;
    }
    const int NW = static_cast<int>(std::lround(width));
    const int NH = static_cast<int>(std::lround(height));
    if (NW <= 0 || NH <= 0 || bitmap.IsEmpty())
        return 0;
    // Palette indices mean nothing on a canvas with a palette of its own.
    if (bitmap.PixelFormat() == ix8p)
        bitmap.SetPixelFormat(ix24RGB);
    // A page of the canvas's size lands at (0, 0) whatever the anchor and
    // covers it all: the result is the page as it is (a scan already at its
    // paper size saves a canvas, its fill and two copies).
    if (bitmap.Width() == NW && bitmap.Height() == NH)
        return 0;

    const int W = bitmap.Width(), H = bitmap.Height();
    int x = 0, y = 0;
    // Anchors outside 1-9 take the top left.
    switch (anchor) {
    // The offsets may be negative when the page is larger than the canvas: a page 140 wide centred
    // on 100 gets x = 50 - 70 = -20, and both sides are cut.
    case 2: x = NW / 2 - W / 2; break;
    case 3: x = NW - W; break;
    case 4: y = NH / 2 - H / 2; break;
    case 5: x = NW / 2 - W / 2; y = NH / 2 - H / 2; break;
    case 6: x = NW - W; y = NH / 2 - H / 2; break;
    case 7: y = NH - H; break;
    case 8: x = NW / 2 - W / 2; y = NH - H; break;
    case 9: x = NW - W; y = NH - H; break;
    default: break;
    }

    TIXBitmap canvas;
    if (!canvas.Allocate(NW, NH, ix24RGB))
        return 0;
    if (bitmap.PixelFormat() == ix24RGB) {
        // The page is copied over its part of the canvas anyway: only the
        // margins around it need the colour (one pass less over a page).
        const int x0 = std::clamp(x, 0, NW), x1 = std::clamp(x + W, 0, NW);
        // The clamped edges mark the part of the canvas the page covers, with x1 and y1 just past
        // its end. A page of 60 by 40 centred on 100 by 100 gives x0 = 20, x1 = 80, y0 = 30, y1 =
        // 70.
        const int y0 = std::clamp(y, 0, NH), y1 = std::clamp(y + H, 0, NH);
        if (x0 >= x1 || y0 >= y1) {
            canvas.Fill(fill_colour);
        } else {
            // FillRect takes its last column and row as included, hence the -1. The top and bottom
            // strips run the full width and the side strips only from y0 to y1 - 1, so no pixel is
            // filled twice. Where a side has no margin the end lies before the start, and FillRect
            // must draw nothing.
            canvas.FillRect(0, 0, NW - 1, y0 - 1, fill_colour);
            canvas.FillRect(0, y1, NW - 1, NH - 1, fill_colour);
            canvas.FillRect(0, y0, x0 - 1, y1 - 1, fill_colour);
            canvas.FillRect(x1, y0, NW - 1, y1 - 1, fill_colour);
        }
    } else {
        // The fill is done while the canvas is still 24-bit, because the colour is given as RGB;
        // only then does the canvas take the page's format, which the copy below needs to match.
        canvas.Fill(fill_colour);
        canvas.SetPixelFormat(bitmap.PixelFormat());
    }

    bitmap.CopyRectTo(&canvas, 0, 0, x, y, W, H);
    // Transparency is carried over separately at the same offset. The canvas's channel starts at
    // 0, so the margins around the page are transparent in it.
    if (bitmap.HasAlphaChannel()) {
        TIXBitmap* a = canvas.AlphaChannel();
        a->Fill(0);
        a->SetFull(false);
        bitmap.AlphaChannel()->CopyRectTo(a, 0, 0, x, y, W, H);
    }
    // The caller keeps its own object and receives the canvas's content.
    bitmap.Assign(&canvas);
    return 0;
}

// Writes page_0000000001.tif and so on into a folder that must already exist. The result is the
// number of pages the source has, or 1 for a name that is not TIFF, and not the number written:
// pages_through_converter notices a missing page by its missing PDF.
int split_tiff_pages(const std::string& source, const std::string& folder)
{
    int count = 1;
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->ParamsFromFile(source);
        if (is_tiff_name(source))
            count = io->Params().TIFF_ImageCount();
        const std::string base = plat::with_slash(folder);
        for (int i = 0; i < count; ++i) {
            io->Params().SetImageIndex(i);
            io->LoadFromFileAuto(source);
            if (io->Aborting() || bmp.IsEmpty())
                break;
            // Transparent parts are laid on white first, so the split pages carry no alpha
            // channel.
            bmp.RemoveAlphaChannel(true, 0xFFFFFF);
            io->Params().SetTIFF_Compression(ioTIFF_LZW);
            io->SaveToFile(base + "page_" + zero_pad(i + 1, 10) + ".tif");
            if (io->Aborting())
                break;
        }
    } catch (...) {
    }
    return count;
}

} // namespace tv
