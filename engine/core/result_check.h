#pragma once
/// What the engine asks of the files around a conversion before it calls a
/// file done: a source that can be converted at all, and a result that really
/// holds something. Every route (the reading step, the writing step, the
/// whole-file conversions) is judged by these two, so that no empty, missing
/// or cut-short file passes for a converted one however lenient the program
/// that read or wrote it.
#include <string>

namespace tv {

/// Why the source cannot be converted; "" when it may be tried. A missing,
/// unreadable or empty file, a ".pdf" without a PDF header, a PDF without a
/// page, and a document whose own structure shows that it is cut short (a
/// PDF, a conforming PostScript file or an SVG drawing
/// without its end; a metafile, DGN design, FITS or scanline OpenEXR image,
/// Photoshop document, PLY or binary STL model shorter than its header
/// says): the outside programs that read those draw whatever they find and
/// say nothing, or never end.
std::string source_fault(const std::string& path);

/// Why the file a step was to write is no result; "" when it is one. A
/// missing or empty file, a PDF without a page, and a picture of a format
/// the engine reads whose pages have no pixels.
std::string result_fault(const std::string& path);

} // namespace tv
