#pragma once
/// Rasterising of page-description files (PDF, PostScript, EPS, Illustrator)
/// through Ghostscript, with the colour-depth choice by a small preview and
/// the collectors that assemble rendered pages into one TIFF.
#include <string>

namespace tv {

class TMainSettings;

/// The settings the PDF reader works with. Readers that render a temporary
/// PDF with other values (resolution, colour depth, alpha, image extraction)
/// change their own copy, never the settings every worker shares.
struct AdobeSettings {
    int res = 300;
    int color_res = 0;  ///< 0 automatic from page 1, 2 automatic over all pages, else 1, 8, 24, 32
    bool aa = true;
    bool alpha = false;
    bool extract_images = false;
    std::string font_path;
    int pages_limit = 0;
    bool v2r_improve = false;
    std::string v2r_formats;
    int v2r_width = 0, v2r_height = 0, v2r_line_width = 0;
    /// An enlargement the reader chose itself may shrink down to this zoom
    /// (percent) where the pages would be larger than a page may be; 0: the
    /// zoom asked for stands, and such pages fail.
    int least_zoom = 0;

    static AdobeSettings of(const TMainSettings* settings);
};

/// The first text line is longer than 4 characters and begins with "%pdf",
/// in any case. False for a file that cannot be opened.
bool is_pdf(const std::string& name);

/// Colour class of the file (1, 8 or 24) from a 16 dpi preview; `res` may be
/// lowered so that the page's width plus height stays near 70000 pixels.
/// With `pages`, the number of pages previewed is stored there (0 when every
/// page was not previewed).
int get_colors(const std::string& file, bool file_is_pdf, bool every_page, int& res, int* pages = nullptr);

/// Append prefix + "00001.png" (".tif"), "00002"... up to the first missing
/// number to the TIFF `out`, each page in the format of the colour class. 0
/// when `out` exists afterwards, else 1.
int collect_png_pages(const std::string& prefix, const std::string& out, bool keep_alpha, int color_class);
int collect_tif_pages(const std::string& prefix, const std::string& out, bool keep_alpha, int color_class);

} // namespace tv
