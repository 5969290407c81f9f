// Containers around the page image: an SVG that embeds each page as a data
// URI, and a searchable PDF whose pages carry the OCR engine's text layer.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelconvert.h"
#include "engine/tools/qeldirect_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>

namespace tv {

using direct::exists;
using direct::q;

namespace {

const char* const kXlinkNs = "xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
const char* const kSvgNs = "xmlns=\"http://www.w3.org/2000/svg\"";

/// Base64 of a file's bytes; empty when it cannot be read.
std::string base64_of_file(const std::string& path)
{
    std::string text;
    if (auto bytes = plat::read_file_bytes(path))
        base64_encode_bytes(*bytes, text);
    return text;
}

/// One page's image data, ready for the SVG.
struct PageData {
    std::string image;  ///< Base64 of the PNG or JPEG
    std::string mask;   ///< Base64 of the alpha JPEG; empty without alpha
};

// Writes the page through `io`, which is bound to the caller's bitmap, then lets pngquant make a
// smaller copy. The copy is optional: if the program leaves no file, the full PNG is embedded
// instead. False means that there was no PNG or that its bytes could not be read.
bool save_lossless(TIXBitmap& bmp, TImageIO& io, direct::Temps& t, PageData& out)
{
    const std::string png = t.file(".png");
    io.Params().SetPNG_Compression(9);
    io.SaveToFile(png);
    if (!exists(png))
        return false;
    const std::string smaller = t.file(".png");
    run_and_wait_stoppable(utl_program("pngquant.exe") + " " + q(png) + " -o " + q(smaller) + " --quality=85 -f");
    out.image = base64_of_file(exists(smaller) ? smaller : png);
    (void)bmp;
    return !out.image.empty();
}

// JPEG cannot hold alpha, so transparency travels as a second, grey JPEG made from the alpha
// channel. Only the colour image decides the result: a mask that could not be saved leaves
// `out.mask` empty and the page still counts as saved.
bool save_lossy(TIXBitmap& bmp, TImageIO& io, int quality, direct::Temps& t, PageData& out)
{
    const std::string jpg = t.file(".jpg");
    TIOParamBlock& p = io.Params();
    p.SetJPEG_Quality(quality);
    p.SetJPEG_ColorSpace(ioJPEG_YCbCr);
    io.SaveToFile(jpg);
    if (!exists(jpg))
        return false;
    out.image = base64_of_file(jpg);
    if (bmp.HasAlphaChannel()) {
        TIXBitmap alpha;
        alpha.Assign(bmp.AlphaChannel());
        alpha.RemoveAlphaChannel(false);
        auto mask_io = TImageIO::CreateFromBitmap(&alpha);
        mask_io->Params().SetJPEG_Quality(quality);
        // An SVG mask works by luminance, white showing and black hiding, so the alpha values can
        // be stored directly as grey levels.
        mask_io->Params().SetJPEG_ColorSpace(ioJPEG_GRAYLEV);
        const std::string mask = t.file(".jpg");
        mask_io->SaveToFile(mask);
        if (exists(mask))
            out.mask = base64_of_file(mask);
    }
    return !out.image.empty();
}

std::string svg_text(bool lossless, int w, int h, const PageData& d)
{
    const std::string W = std::to_string(w);
    const std::string H = std::to_string(h);
    // The view box equals the pixel size, so one user unit is one pixel. A 1200 by 800 page gives
    // viewBox="0 0 1200 800" width="1200" height="800".
    const std::string box = "viewBox=\"0 0 " + W + " " + H + "\" width=\"" + W + "\" height=\"" + H + "\"";
    std::string s;
    auto line = [&s](const std::string& text) { s += text + "\r\n"; };
    // The PNG carries its own alpha, so this form needs no mask and ends here; `save_lossless`
    // never fills `d.mask`.
    if (lossless) {
        line(std::string("<svg ") + kXlinkNs + "  " + box + " " + kSvgNs + ">");
        line("  <image id=\"bitmap\" data-name=\"bitmap\" x=\"0\" y=\"0\" width=\"" + W + "\" height=\"" + H +
             "\" xlink:href=\"data:image/png;base64," + d.image + "\"/>");
        line("</svg>");
        return s;
    }
    line(std::string("<svg ") + kXlinkNs);
    line("  " + box);
    line(std::string("  ") + kSvgNs + ">");
    if (!d.mask.empty()) {
        line("  <defs>");
        line("    <mask id=\"a\" maskUnits=\"userSpaceOnUse\"");
        // User space units put the mask image in the same pixel coordinates as the page, so W by H
        // covers it exactly.
        line("        maskContentUnits=\"userSpaceOnUse\">");
        line("      <image width=\"" + W + "px\" height=\"" + H + "px\"");
        line("        xlink:href=\"data:image/jpeg;base64," + d.mask + "\">");
        line("      </image>");
        line("    </mask>");
        line("  </defs>");
    }
    line("  <image style=\"mask: url(#a);\"");
    line("    xlink:href=\"data:image/jpeg;base64," + d.image + "\" height=\"100%\" width=\"100%\"/>");
    line("</svg>");
    return s;
}

} // namespace

// Writes one SVG per page: the first into `o_file`, later ones into temporary files listed in
// `TempFiles`. The result turns to kOk once the first file exists and stays so if a later page
// stops the loop. On return `o_file` names the last page begun, not the original destination.
int TQelConvert::svg_raster_write()
{
    const TMainSettings& s = *pSettings;
    int result = kFailed;
    // Kept because `o_file` moves on to a new name with each further page.
    const std::string first = o_file;
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->ParamsFromFile(s_file);
        const std::string ext = file_ext_lower(s_file);
        int count = 1;
        if (ext == ".tif" || ext == ".tiff")
            count = io->Params().TIFF_ImageCount();
        else if (ext == ".gif")
            count = io->Params().GIF_ImageCount();
        // A count of zero still gives one attempt at loading the file.
        count = std::max(count, 1);
        for (int i = 1; i <= count; ++i) {
            // Pages are counted from 1 here, image indexes from 0.
            io->Params().SetImageIndex(i - 1);
            io->LoadFromFileAuto(s_file);
            if (io->Aborting() || bmp.IsEmpty())
                break;
            direct::Temps t;
            PageData data;
            const bool saved = s.svg_raster_lossless ? save_lossless(bmp, *io, t, data)
                                                     : save_lossy(bmp, *io, s.svg_quality, t, data);
            if (!saved)
                break;
            if (!plat::write_file_bytes(o_file, svg_text(s.svg_raster_lossless, bmp.Width(), bmp.Height(), data)))
                break;
            if (exists(first))
                result = kOk;
            // The next page's name is listed before that page is written, which is why the list is
            // trimmed after the loop. The stored index is that of the coming page counted from 0:
            // after page 1 the entry for page 2 holds 1.
            if (i < count && count >= 2) {
                o_file = temp_path() + "." + s.dest_ext;
                TempFiles.push_back({o_file, i, ""});
            }
        }
    } catch (...) {
    }
    // A page that could not be written leaves no listed file behind it.
    while (!TempFiles.empty() && !exists(TempFiles.back().name))
        TempFiles.pop_back();
    return result;
}

// Turns each TIFF page into a grey image, has tesseract make a one-page PDF of it, then either
// lists the pages in `TempFiles` or merges them into `_pdf_file`. It is all or nothing: one failed
// page fails the call. With one PDF per page, `_pdf_file` is not written.
int TQelConvert::to_pdf_with_ocr(const std::string& _source_file, const std::string& _pdf_file)
{
    const TMainSettings& s = *pSettings;
    // Where the front end keeps the OCR engine.
    const std::string ocr = special_folder_path(CSIDL_COMMON_APPDATA) + "Tervalon8/tesseract/";
    const bool each_page = s.multipage_option == 3;
    if (each_page)
        TempFiles.clear();
    // Finished pages are collected here and reach `TempFiles` only when the last one has
    // succeeded, so a failure leaves no partial list.
    TTempFiles pages;
    auto drop_pages = [&pages] {
        for (const TTempFile& f : pages)
            plat::delete_file(f.name);
    };
    try {
        direct::Temps t;
        const std::string folder = t.folder();
        int count = 0;
        {
            TIXBitmap probe;
            auto io = TImageIO::CreateFromBitmap(&probe);
            io->ParamsFromFile(_source_file);
            count = io->Aborting() ? 0 : io->Params().TIFF_ImageCount();
        }
        if (count <= 0)
            return kFailed;
        for (int k = 0; k < count; ++k) {
            // The zero padding makes name order equal page order: page 2 sorts before page 10,
            // which plain numbers would not do.
            const std::string base = folder + "/page_" + zero_pad(k + 1, 10);
            const std::string tif = base + ".tif";
            {
                TIXBitmap bmp;
                auto io = TImageIO::CreateFromBitmap(&bmp);
                io->Params().SetImageIndex(k);
                io->LoadFromFile(_source_file);
                if (io->Aborting() || bmp.IsEmpty()) {
                    drop_pages();
                    return kFailed;
                }
                // Transparency is removed against white before the grey conversion, so clear areas
                // become paper rather than a dark ground for the OCR.
                bmp.RemoveAlphaChannel(true, 0xFFFFFF);
                bmp.SetPixelFormat(ix8g);
                TIOParamBlock& p = io->Params();
                p.SetTIFF_Compression(ioTIFF_LZW);
                p.SetBitsPerSample(8);
                p.SetSamplesPerPixel(1);
                io->SaveToFile(tif);
            }
            // An exception from the run is dropped on purpose, since the test for the page's PDF
            // below decides success.
            try {
                // Tesseract takes the output name without an extension and adds .pdf itself, hence
                // `base` here and `base + ".pdf"` in the test.
                run_batch_in_folder(q(ocr + "tesseract.exe") + " " + q(tif) + " -l " + q(s.searchable_pdf_lang) +
                                        " " + q(base) + " pdf",
                                    ocr);
            } catch (...) {
            }
            plat::delete_file(tif);
            // A page the OCR left out fails the file: a searchable PDF with
            // pages missing is not the document.
            if (!exists(base + ".pdf")) {
                drop_pages();
                return kFailed;
            }
            if (each_page) {
                const std::string page = temp_path() + ".pdf";
                if (!plat::copy_file(base + ".pdf", page)) {
                    // A partly copied file is not in `pages` yet, so `drop_pages` would miss it
                    // and it has to be deleted separately.
                    plat::delete_file(page);
                    drop_pages();
                    return kFailed;
                }
                pages.push_back({page, k, ""});
            }
        }
        if (each_page) {
            TempFiles = pages;
            return kOk;
        }
        const std::string merged = t.file(".pdf");
        merge_folder_pdfs(folder, merged);
        if (!exists(merged))
            return kFailed;
        // The old destination goes only after the merge has succeeded. Removing it, and removing a
        // failed copy, keeps the final existence test from accepting a stale or partial file.
        plat::delete_file(_pdf_file);
        const bool copied = plat::copy_file(merged, _pdf_file);
        plat::delete_file(merged);
        if (!copied)
            plat::delete_file(_pdf_file);
    } catch (...) {
        drop_pages();
        return kFailed;
    }
    return exists(_pdf_file) ? kOk : kFailed;
}

} // namespace tv
