#pragma once
// The Ghostscript option texts the PostScript, EPS and PDF routes share, and
// the one-page runs whose messages tell a missing page from a failed one.
#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"
#include "platform/text.h"

#include <cmath>

namespace tv::direct {

inline std::string gs_program() { return utl_program("pdfpsai.bin"); }

/// " -sFONTPATH=" + the quoted font folder + " ", or "" when none is set.
inline std::string font_path_option(const TMainSettings& s)
{
    const std::string path = plat::trim(s.adobe_font_path);
    return path.empty() ? std::string() : " -sFONTPATH=" + q(path) + " ";
}

/// The pdfwrite colour part: CMYK or RGB, with the job's default profile when
/// one is set and exists.
inline std::string pdf_colour_part(bool cmyk, bool use_icc, const std::string& icc, const std::string& output,
                                   const std::string& source)
{
    const std::string model = cmyk ? "CMYK" : "RGB";
    std::string o = " -dAutoRotatePages=/None" + gs_safety() +
                    " -dBATCH -dNOPAUSE -sColorConversionStrategyForImages=" + model +
                    " -sColorConversionStrategy=" + model + " -dProcessColorModel=/Device" + model +
                    " -sDEVICE=pdfwrite -sOutputFile=" + q(output) + " " + q(source);
    if (use_icc && plat::file_exists(icc))
        o = " -sDefault" + model + "Profile=" + q(icc) + o;
    return o;
}
inline std::string pdf_colour_part(const TMainSettings& s, const std::string& output, const std::string& source)
{
    return pdf_colour_part(s.pdf_cmyk, s.pdf_the_icc, s.pdf_icc, output, source);
}

/// Image options: compressed to the ebook preset at Jpg_Quality x 1.75 ppi,
/// or lossless.
inline std::string pdf_image_part(const TMainSettings& s, bool compress)
{
    if (compress)
        return " -dPDFSETTINGS=/ebook -dColorImageResolution=" +
               std::to_string(static_cast<long>(std::nearbyint(s.pdf_jpg_quality * 175.0 / 100.0)));
    return " -dAutoFilterColorImages=false -dAutoFilterGrayImages=false -dColorImageFilter=/FlateEncode "
           "-dGrayImageFilter=/FlateEncode -dAutoFilterMonoImages=false -dMonoImageFilter=/CCITTFaxEncode";
}

/// What a one-page Ghostscript run gave.
enum class PageRun { Made, PastEnd, Failed };

/// Runs Ghostscript with the options (they end in the source) through a batch
/// file, its messages caught; a page past the end (gs 10 writes a blank page
/// for it) leaves no output.
inline PageRun run_gs_page(const TMainSettings& s, const std::string& options, const std::string& output)
{
    const std::string messages = temp_file(".txt");
    try {
        run_batch(gs_program() + font_path_option(s) + options + " > " + q(messages));
    } catch (...) {
    }
    const bool past_end = count_word_in_file("(firstpage > lastpage)", messages) > 0 ||
                          count_word_in_file("**** error: page not found.", messages) > 0;
    plat::delete_file(messages);
    if (past_end) {
        plat::delete_file(output);
        return PageRun::PastEnd;
    }
    return plat::file_exists(output) ? PageRun::Made : PageRun::Failed;
}

/// " -dFirstPage=n -dLastPage=n".
inline std::string page_range(int n)
{
    return " -dFirstPage=" + std::to_string(n) + " -dLastPage=" + std::to_string(n);
}

} // namespace tv::direct
