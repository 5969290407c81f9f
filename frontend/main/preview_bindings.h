#pragma once
/// The front end's calls into the preview library, its console build and the
/// page readers of utl/: image facts, single pages, the preview-size working
/// image, the live edit previews, Ghostscript pages, the outside readers of
/// WebP, AVIF, HEIC and camera-RAW files, and two small image tests. Every
/// routine swallows its failures and reports them only through its result.
#include <QColor>
#include <QImage>

#include <mutex>
#include <string>
#include <vector>

namespace frontend {

class VimbraLibrary;
class TMainSettings;

/// The preview library keeps one working and one stylize image and takes no
/// lock: every call that touches them holds this one.
std::mutex& vimbra_image_lock();

/// Page count of the file (1 for a file the library cannot read, which also
/// gives 0 x 0); 0 only when the library cannot be called.
int image_info(const VimbraLibrary& lib, const std::string& file, int& width, int& height);
/// Writes page `page` (from 1) of the source to `dest`, making its folder;
/// the caller checks the file.
void extract_page(const VimbraLibrary& lib, const std::string& source, const std::string& dest, int page);
/// The bitmap resized to width x height by the library, which keeps the
/// result as its working image; unchanged on failure.
void resize_and_set_preview(const VimbraLibrary& lib, QImage& bmp, int width, int height);
/// The same from an image file as it lies on disk (a JPEG then decodes no
/// larger than the size needs); a null image when it gives none.
/// Reads an image file through Qt's readers. When that fails, `why` says so
/// in words for the user, above all when no installed reader takes the
/// file's format (Qt reads TIFF and WebP only through plug-ins).
QImage read_image(const std::string& file, QString* why = nullptr);

QImage resize_and_set_preview_file(const VimbraLibrary& lib, const std::string& file, int width, int height);
/// One action line on the library's stylize image; 0 x 0 on failure.
void stylize_preview(const VimbraLibrary& lib, QImage& bmp, const std::string& command);
/// The chain (each line ended by a line feed) on the working image, size
/// parameters scaled by full_width / preview_width; a copy of `small` on failure.
void edit_preview(const VimbraLibrary& lib, const QImage& small, QImage& result, const std::string& commands,
                  const std::string& source, int full_width, int preview_width);
/// The console build on a full-size page image: result 0 x 0 when the run is
/// stopped or fails. `actions` is full_size_actions of the chain.
void edit_preview_exe(QImage& result, const std::string& actions, const std::string& source,
                      const std::string& page_image, const std::string& temp_folder, int a, int b);
/// The chain as the console build's arguments: each line quoted, one blank apart.
std::string full_size_actions(const std::vector<std::string>& lines);

/// One page (from 1) of a PDF, PostScript, EPS or AI file as TIFF; 0 when the
/// output exists afterwards, 1 otherwise. Types 0 and 24 colour, 1 fax, 8
/// gray, 32 CMYK.
int gs_rasterize_page(const std::string& source, const std::string& output, int page, int type, int resolution,
                      bool use_view_flag);
/// A page of a vector drawing fitted to width x height pixels at 300 dpi, its
/// lines thickened to line_width tenths of a point; 0 when the output exists.
int improve_vector_page(const std::string& source, const std::string& output, int page, int width, int height,
                        int line_width);

/// The camera-RAW extensions, as ";ext;" keys.
extern const char* const kRawExtensions;
/// Whether files of that extension key (";webp;") are read by an outside tool.
bool needs_external_tool(const std::string& key, const TMainSettings& settings);
/// Reads a WebP, AVIF, HEIC/HEIF or camera-RAW file into `output` through its
/// tool; the exit code of the tool run. Stop choice 0 polls stop_page_read,
/// any other stop_view_read.
int read_with_external_tool(const std::string& source, const std::string& output, int stop_choice,
                            const TMainSettings& settings);

/// Whether the PNG file holds an animation chunk.
bool is_animated_png(const std::string& file);
/// Blends every pixel that is not fully opaque over the opaque colour.
void flatten_alpha(QImage& bmp, QColor colour);

/// ";" + the lower-case extension without its dot + ";".
std::string extension_key(const std::string& file);

} // namespace frontend
