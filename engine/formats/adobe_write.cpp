// PDF and Illustrator output: the page images into a PDF (through Ghostscript
// for CMYK), split into one file per page where the job asks for it.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelconvert.h"
#include "engine/tools/qeldirect_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tv {

using direct::exists;
using direct::q;

namespace {

/// Page count of an image file by its extension; 1 when it cannot be read.
int image_page_count(const std::string& path)
{
    // This 1 also stands for an aborted read, an exception and an extension other than the three
    // tested; with it adobe_write leaves the document in one piece.
    int count = 1;
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->ParamsFromFile(path);
        if (!io->Aborting()) {
            const std::string ext = file_ext_lower(path);
            if (ext == ".tif" || ext == ".tiff")
                count = io->Params().TIFF_ImageCount();
            else if (ext == ".gif")
                count = io->Params().GIF_ImageCount();
        }
    } catch (...) {
        count = 1;
    }
    return count;
}

} // namespace

// Builds the whole document at o_file first, then, where a split is due, cuts it into one
// temporary file per page and deletes o_file. After a split the results are therefore found
// through TempFiles; otherwise o_file itself is the result.
int TQelConvert::adobe_write()
{
    TMainSettings& s = *pSettings;
    const int count = image_page_count(s_file);
    std::string source_ext = file_ext_lower(file_name);
    if (!source_ext.empty())
        source_ext.erase(0, 1);
    // A source "book.CBZ" gives ".cbz", then "cbz", then ";cbz;". A name without an extension
    // gives ";;", which matches neither comic-book key below.
    const std::string source_key = ";" + source_ext + ";";
    const std::string kind = file_ext_lower(o_file);
    const bool ai = kind == ".ai";
    const bool use_file_dpi = s.dpi_option == 1;

    try {
        if ((kind == ".pdf" && s.pdf_cmyk) || (ai && s.ai_cmyk)) {
            // The CMYK route makes an RGB PDF first and lets Ghostscript convert it; the job's
            // pdf_compression and pdf_jpg_quality are not applied here.
            direct::Temps t;
            const std::string rgb = t.file(".pdf");
            tif2pdf(s_file, rgb, 0, s.pdf_paper, 100, s.output_dpi_x, use_file_dpi, 3, s.pdf_orientation, swf_zoom,
                    result_pages);
            if (!exists(rgb))
                return kFailed;
            // Left to its automatic filter choice, Ghostscript may store images as JPEG; turning
            // that off and naming FlateEncode keeps their storage lossless.
            run_and_wait_stoppable(utl_program("pdfpsai.bin") +
                                   " -dAutoFilterColorImages=false -dAutoFilterGrayImages=false"
                                   " -dColorImageFilter=/FlateEncode -dGrayImageFilter=/FlateEncode" +
                                   gs_safety() + " -dBATCH -dNOPAUSE -sColorConversionStrategy=CMYK"
                                   " -dProcessColorModel=/DeviceCMYK -sDEVICE=pdfwrite -sOutputFile=" +
                                   q(o_file) + " " + q(rgb));
        } else {
            // Comic-book pages are photographs: JPEG whatever the job says.
            const bool comic = source_key == ";cbr;" || source_key == ";cbz;";
            tif2pdf(s_file, o_file, comic ? 4 : s.pdf_compression, s.pdf_paper, s.pdf_jpg_quality, s.output_dpi_x,
                    use_file_dpi, 3, s.pdf_orientation, swf_zoom, result_pages);
        }
    } catch (...) {
        return kFailed;
    }

    // An .ai result is split whatever multipage_option says; a .pdf needs option 3 and to_eps
    // unset.
    const bool split = ai || (kind == ".pdf" && s.multipage_option == 3 && !to_eps);
    if (!split || count <= 1)
        return exists(o_file) ? kOk : kFailed;
    if (!exists(o_file))
        return kFailed;

    TempFiles.clear();
    for (int i = 1; i <= count; ++i) {
        const std::string page = temp_path() + kind;
        if (pdf_page(o_file, page, i) == kOk && exists(page)) {
            // pdf_page counts pages from 1 but the list counts from 0: page 3 is stored with 2.
            TempFiles.push_back({page, i - 1, ""});
            continue;
        }
        // A page that could not be written fails the whole file rather than
        // leaving a gap in the numbered results.
        for (const TTempFile& f : TempFiles)
            plat::delete_file(f.name);
        // The failed page was not yet added to TempFiles, so the loop above did not delete what
        // may have been written of it.
        plat::delete_file(page);
        TempFiles.clear();
        plat::delete_file(o_file);
        return kFailed;
    }
    plat::delete_file(o_file);
    return kOk;
}

// Hands direct1 the current settings and paths before each call, then succeeds only when direct1
// reports kOk and the output file is there; an exception counts as failure.
int TQelConvert::pdf_page(const std::string& _source, const std::string& _output, int _page_number)
{
    apppath = with_backslash(app_path());
    try {
        direct1.pSettings = pSettings;
        direct1.CS_pstoedit = CS_pstoedit;
        direct1.apppath = apppath;
        if (direct1.pdf_page(_source, _output, _page_number) != TQelDirect::kOk)
            return kFailed;
    } catch (...) {
        return kFailed;
    }
    return exists(_output) ? kOk : kFailed;
}

} // namespace tv
