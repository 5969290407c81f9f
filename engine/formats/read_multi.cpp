// Rare raster formats read by the multi-format converter of the tool folder,
// with the repairs its output needs for a few of them, and the one-format
// readers that use the same converter.
#include "engine/core/declare.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_adobe.h"
#include "engine/formats/read_pages.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

int result_of(const std::string& file) { return plat::file_exists(file) ? 0 : 1; }

std::string converter() { return utl_program("f300_uni.exe"); }

/// The converter's usual options for a multi-page TIFF of `source`.
std::string tiff_arguments(const std::string& out, const std::string& source)
{
    return " -npcd 4 -ignore_errors -quiet -multi -out tiff -c 3 -o " + q(out) + " " + q(source);
}

/// One page of an image file with the I/O object that read it, whose
/// parameters then describe the page for writing it again.
struct Page {
    TIXBitmap bitmap;
    std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&bitmap);

    /// False when the page gives no image.
    bool load(const std::string& file, int index)
    {
        try {
            io->SetAborting(false);
            io->Params().SetImageIndex(index);
            io->LoadFromFile(file);
            return !io->Aborting() && bitmap.Width() > 0 && bitmap.Height() > 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    /// Saves the page over `out` as its only page.
    bool save_single(const std::string& out)
    {
        plat::delete_file(out);
        return TiffPageWriter(out).add(*io, bitmap);
    }
};

/// `mask`, as grey, becomes the transparency of `image`. False when the
/// two differ in size, which leaves `image` as it was.
bool attach_alpha(TIXBitmap& image, TIXBitmap& mask)
{
    if (mask.Width() != image.Width() || mask.Height() != image.Height())
        return false;
    mask.SetPixelFormat(ix8g);
    image.AlphaChannel()->Assign(&mask);
    return true;
}

/// Width and height of the first page and the page count of a TIFF; the
/// count is 1 when its parameters cannot be read.
void first_page_size(const std::string& file, int& width, int& height, int& pages)
{
    width = height = 0;
    pages = 1;
    try {
        TImageIO io;
        io.ParamsFromFile(file);
        if (io.Aborting())
            return;
        width = io.Params().Width();
        height = io.Params().Height();
        pages = std::max(1, static_cast<int>(io.Params().TIFF_ImageCount()));
    } catch (const std::exception&) {
        width = height = 0;
        pages = 1;
    }
}

/// The pages of the converter's TIFF that have a usable size, in order, as
/// LZW pages of `out`. The count written.
int take_sized_pages(const std::string& tif, const std::string& out)
{
    TiffPageWriter writer(out, 0, true);
    const int pages = tiff_pages_of(tif);
    for (int i = 0; i < pages; ++i) {
        Page page;
        if (!page.load(tif, i))
            continue;
        const int w = page.bitmap.Width(), h = page.bitmap.Height();
        if (w > 1 && w < 15000 && h > 1 && h < 15000)
            writer.add(*page.io, page.bitmap);
    }
    return writer.pages();
}

} // namespace

int TQelRead::f300_plus()
{
    const std::string e = file_ext_lower(s_file);
    if (e == ".pat") {
        int r = kFailed;
        try {
            r = new_pat_read();
        } catch (const std::exception&) {
            r = kFailed;
        }
        if (r == kOk)
            return kOk;
    }
    if (e == ".ppp") {
        int r = new_ppp_read();
        if (r == kFailed)
            r = new_new_ppp_read();
        if (r == kOk)
            return kOk;
    }

    std::string arguments;
    if (e == ".c4")
        arguments = " -npcd 4 -ignore_errors -quiet -multi -out tiff -binary nodither -c 6 -o " + q(o_file) + " " +
                    q(s_file);
    else if (e == ".jp2")
        arguments = " -npcd 4 -ignore_errors -quiet -multi -out tiff -o " + q(o_file) + " " + q(s_file);
    else
        arguments = (e == ".orf" ? " -raw_autobright -raw_camerabalance" : "") + tiff_arguments(o_file, s_file);
    if (e == ".pps" || e == ".ppt")
        arguments = " -xall" + arguments;
    else if (e == ".iris")
        arguments = " -cmyk_space" + arguments;

    try {
        if (e == ".fpx" || e == ".mix") {
            // The converter can hang on these: a short time limit, and the
            // reading step's own FlashPix reader tries next.
            run_batch_timed(converter() + " -out tiff -o " + q(o_file) + " " + q(s_file), 2000);
            plat::sleep_ms(10);
            if (plat::file_exists(o_file) && plat::file_size_of(o_file) == 0) {
                plat::delete_file(o_file);
            } else if (plat::file_exists(o_file)) {
                Page page;
                // A page of one or two colours is what it writes when it
                // could not decode the picture.
                if (!page.load(o_file, 0) || TImageProc::CreateFromBitmap(&page.bitmap)->CalcImageNumColors() < 3)
                    plat::delete_file(o_file);
            }
            return result_of(o_file);
        }

        run_batch(converter() + arguments);
        if (!plat::file_exists(o_file))
            return kFailed;
        int w = 0, h = 0, n = 1;
        first_page_size(o_file, w, h, n);
        if (e == ".cam" && w == 480 && h == 240) {
            // The camera stores half the lines of its 4:3 picture.
            Page page;
            if (page.load(o_file, 0)) {
                TImageProc::CreateFromBitmap(&page.bitmap)->Resample(480, 360, rfBSpline, false);
                page.save_single(o_file);
            }
        } else if (e == ".hpi" && n == 2) {
            // The second page is the first one's transparency.
            Page page, mask;
            if (page.load(o_file, 0) && mask.load(o_file, 1) && attach_alpha(page.bitmap, mask.bitmap))
                page.save_single(o_file);
        }
        if (n >= 2 && e == ".fxm") {
            winfax2tif(n);
            return result_of(o_file);
        }
        if (w == 0 || h == 0) {
            plat::delete_file(o_file);
            if (e != ".mag")
                return kFailed;
        }
        if (e == ".tjp")
            tjp_tif2tif(o_file);
        else if (e == ".mag")
            pdf_part_read();
    } catch (const std::exception&) {
        // The converter's output decides.
    }
    return result_of(o_file);
}

int TQelRead::pdf_part_read()
{
    const std::string pdf = temp_path() + ".pdf";
    try {
        if (extract_pdf_part(s_file, pdf) == kOk) {
            // The embedded document is rendered at a resolution of its own;
            // the workers' shared settings stay as they are.
            AdobeSettings settings = AdobeSettings::of(pSettings);
            settings.res = 200;
            const std::string source = s_file;
            s_file = pdf;
            try {
                adobe_read(100, settings);
            } catch (const std::exception&) {
            }
            s_file = source;
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(pdf);
    return result_of(o_file);
}

int TQelRead::hpi_read()
{
    const std::string a = temp_path() + ".png";
    const std::string b = temp_path() + ".png";
    try {
        run_batch(converter() + " -page 0 -npcd 4 -ignore_errors -quiet -out png -c 3 -o " + q(a) + " " + q(s_file));
        run_batch(converter() + " -page 1 -npcd 4 -ignore_errors -quiet -out png -c 3 -o " + q(b) + " " + q(s_file));
        Page page, mask;
        if (plat::file_exists(a) && plat::file_exists(b) && mask.load(b, 0) && page.load(a, 0) &&
            attach_alpha(page.bitmap, mask.bitmap))
            page.save_single(o_file);
    } catch (const std::exception&) {
    }
    plat::delete_file(a);
    plat::delete_file(b);
    return result_of(o_file);
}

int TQelRead::sid_read(int level)
{
    const std::string t = temp_path() + ".tif";
    try {
        run_batch(utl_program("sid_read.bin") + " -s " + std::to_string(level) + " -tif -i " + q(s_file) + " -o " +
                  q(t));
        if (plat::file_exists(t))
            run_batch(converter() + " -truecolours -ignore_errors -quiet -multi -out tiff -c 3 -o " + q(o_file) + " " +
                      q(t));
    } catch (const std::exception&) {
    }
    plat::delete_file(t);
    return result_of(o_file);
}

int TQelRead::new_cal_read()
{
    const std::string c = temp_path() + ".cal";
    try {
        if (extract_cals_part(s_file, c) == kOk)
            run_batch(converter() + tiff_arguments(o_file, c));
    } catch (const std::exception&) {
    }
    plat::delete_file(c);
    return result_of(o_file);
}

int TQelRead::mag_read()
{
    const std::string t = temp_path() + ".tif";
    try {
        run_batch(converter() + tiff_arguments(t, s_file));
        if (plat::file_exists(t)) {
            const int written = take_sized_pages(t, o_file);
            plat::delete_file(t);
            mag_lead_read(s_file, o_file, written);
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(t);
    if (!plat::file_exists(o_file))
        pdf_part_read();
    return result_of(o_file);
}

int TQelRead::mag_lead_read(const std::string& file1, const std::string& file2, int pages)
{
    const std::string bytes = plat::read_file_bytes(file1).value_or("");
    static constexpr std::string_view kLead("Lead\0", 5);
    std::vector<size_t> starts;
    for (size_t at = bytes.find(kLead); at != std::string::npos && at + 9 < bytes.size();
         at = bytes.find(kLead, at + 1))
        starts.push_back(at);
    TiffPageWriter writer(file2, pages, true);
    for (size_t k = 0; k < starts.size(); ++k) {
        // A section takes the first byte of the next signature with it.
        const size_t end = k + 1 < starts.size() ? starts[k + 1] + 1 : bytes.size();
        const std::string cmp = temp_path() + ".cmp";
        const std::string tif = temp_path() + ".tif";
        try {
            if (plat::write_file_bytes(cmp, std::string_view(bytes).substr(starts[k], end - starts[k]))) {
                run_and_wait_stoppable(utl_program("cmp_read.bin") + " " + q(cmp) + " " + q(tif) + " 100");
                if (plat::file_exists(tif))
                    writer.add_file(tif);
            }
        } catch (const std::exception&) {
            // This section is left out; the next follows.
        }
        plat::delete_file(cmp);
        plat::delete_file(tif);
    }
    return result_of(o_file);
}

void TQelRead::tjp_tif2tif(const std::string& tif_file)
{
    const int pages = tiff_pages_of(tif_file);
    if (pages <= 3)
        return;
    const std::string level_file = temp_path() + ".tif";
    bool saved = false;
    try {
        Page base;
        if (!base.load(tif_file, 0))
            return;
        std::int64_t a = 2 * std::int64_t(base.bitmap.Width()) - 1;
        std::int64_t b = 2 * std::int64_t(base.bitmap.Height()) - 1;
        // Each level doubles the canvas; one past what an image may be made
        // of ends the rebuild with the levels saved until then.
        const auto new_canvas = [&](TIXBitmap& canvas) {
            return IXWithinPixelBudget(a, b) && canvas.AllocateCleared(int(a), int(b), ix24RGB);
        };
        auto canvas = std::make_unique<TIXBitmap>();
        if (!new_canvas(*canvas))
            return;
        int level = 0, column = 0, row = 0;
        std::int64_t w = 0, h = 0;
        for (int p = 1; p < pages; ++p) {
            Page page;
            if (!page.load(tif_file, p))
                continue;
            TIXBitmap& tile = page.bitmap;
            tile.SetPixelFormat(ix24RGB);
            tile.CopyRectTo(canvas.get(), 0, 0, 256 * column, 256 * row, tile.Width(), tile.Height());
            ++column;
            w += tile.Width();
            const std::int64_t e = 3 * level + 3;
            const bool row_done = std::llabs(w - a) < e;
            if (!row_done)
                continue;
            h += tile.Height();
            ++row;
            column = 0;
            w = 0;
            if (std::llabs(h - b) >= e)
                continue;
            {
                // The finer level replaces the one before only once it is
                // written whole.
                const std::string next = temp_path() + ".tif";
                auto io = TImageIO::CreateFromBitmap(canvas.get());
                io->SaveToFile(next);
                if (!io->Aborting() && plat::file_exists(next)) {
                    plat::delete_file(level_file);
                    saved = plat::rename_file(next, level_file);
                }
                plat::delete_file(next);
            }
            ++level;
            a = 2 * a - 1;
            b = 2 * b - 1;
            canvas = std::make_unique<TIXBitmap>();
            if (!new_canvas(*canvas))
                break;
            row = 0;
            h = 0;
        }
    } catch (const std::exception&) {
    }
    if (saved && plat::file_exists(level_file)) {
        plat::delete_file(tif_file);
        plat::rename_file(level_file, tif_file);
    }
    plat::delete_file(level_file);
}

} // namespace tv
