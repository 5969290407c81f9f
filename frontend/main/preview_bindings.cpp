/*
 * Does image work in two ways: through functions looked up by name in a loaded library, and
 * through command-line tools that exchange files with this process. Library results arrive as an
 * encoded image in a buffer the library allocated; LibBuffer decodes and releases it. The resize,
 * stylize and edit calls share vimbra_image_lock, because they work on an image kept inside the
 * library. Stylizing passes in no pixels, so a resize has to have set that image before. The tool
 * functions swallow exceptions and mostly judge success by whether the expected file exists.
 */
#include "frontend/main/preview_bindings.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/vimbra_library.h"
#include "frontend/settings/main_settings.h"
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace frontend {

namespace {

using FreeBuffFn = uint32_t (*)(void*);
using GetInfoFn = uint32_t (*)(const char16_t*, int32_t*, int32_t*, int32_t*);
using SavePageFn = uint32_t (*)(const char16_t*, int32_t, const char16_t*);
using ResizeFn = uint32_t (*)(const void*, void**, int32_t*, int32_t, int32_t);
using StylizeFn = uint32_t (*)(void**, int32_t*, const char16_t*);
using EditNewFn = uint32_t (*)(void**, int32_t*, const char16_t*, int32_t, int32_t, const char16_t*, const char16_t*);

// The cast is unchecked: Fn has to match the exported function's real signature, or the call
// corrupts its arguments. A name may be absent, so each caller tests the pointer before using it.
template <class Fn>
Fn fn(const VimbraLibrary& lib, const char* name)
{
    return reinterpret_cast<Fn>(lib.symbol(name));
}

// A buffer the library allocated, released through it whatever happens.
class LibBuffer {
public:
    // The release function is looked up at once, so the destructor needs only the pointer. The
    // library has to stay loaded until then.
    explicit LibBuffer(const VimbraLibrary& lib) : free_(fn<FreeBuffFn>(lib, "FreeProcessBuff")) {}
    ~LibBuffer()
    {
        if (data && free_)
            free_(data);
    }
    // A copy would release the same buffer a second time.
    LibBuffer(const LibBuffer&) = delete;
    LibBuffer& operator=(const LibBuffer&) = delete;
    /// The image file it holds; null when there is none.
    QImage image() const
    {
        QImage img;
        // The format is recognised from the bytes. Decoding creates separate pixels, so the image
        // remains valid after the buffer is released.
        if (data && size > 0)
            img.loadFromData(static_cast<const uchar*>(data), size);
        return img;
    }
    void* data = nullptr;
    int32_t size = 0;

private:
    FreeBuffFn free_;
};

// Encodes in memory, without a temporary file. If the encoder fails, the array stays empty, which
// resize_file_bytes turns away.
QByteArray bmp_file(const QImage& bmp)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // 24 bits: what every BMP reader takes.
    bmp.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

std::u16string u16(const std::string& s) { return plat::to_utf16(s); }

std::string q(const std::string& arg) { return plat::quote_argument(arg); }

std::string with_slash(const std::string& folder)
{
    // An empty folder stays empty, since a lone slash would turn a relative path into one from the
    // root.
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Keys carry a semicolon on both sides, so ";tif;" cannot match inside ";tiff;".
bool in_list(const std::string& list, const std::string& key) { return !key.empty() && list.find(key) != std::string::npos; }

} // namespace

std::mutex& vimbra_image_lock()
{
    // Created at the first call, which the language makes thread-safe, so it does not depend on
    // the order in which other globals are set up.
    static std::mutex m;
    return m;
}

// "Photo.JPG" gives ";jpg;". A name without an extension gives ";;", which occurs in none of the
// lists here.
std::string extension_key(const std::string& file)
{
    std::string ext = plat::lower_ascii(plat::extract_file_ext(file));
    if (!ext.empty())
        ext.erase(0, 1);
    return ";" + ext + ";";
}

int image_info(const VimbraLibrary& lib, const std::string& file, int& width, int& height)
{
    auto get_info = fn<GetInfoFn>(lib, "get_info");
    if (!get_info)
        return 0;
    // The count starts at 1, so a library that leaves it untouched reports a single page. If the
    // function is missing, the method returns 0 before this and the caller's width and height keep
    // their values.
    int32_t w = 0, h = 0, count = 1;
    get_info(u16(file).c_str(), &w, &h, &count);
    width = w;
    height = h;
    return count;
}

void extract_page(const VimbraLibrary& lib, const std::string& source, const std::string& dest, int page)
{
    plat::force_directories(plat::extract_file_dir(dest));
    // Pages count from 1 here and from 0 in the library, so page 3 is passed as 2. Nothing is
    // reported back: the caller has to look for the file.
    if (auto save_page = fn<SavePageFn>(lib, "save_page"))
        save_page(u16(source).c_str(), page - 1, u16(dest).c_str());
}

namespace {

/// The library's working image made from an image file's bytes, resampled to
/// width x height; the result, or a null image.
QImage resize_file_bytes(const VimbraLibrary& lib, const QByteArray& file, int width, int height)
{
    auto resize = fn<ResizeFn>(lib, "resize_and_set_bmp");
    if (!resize || file.isEmpty())
        return {};
    LibBuffer out(lib);
    // The size travels both ways: it goes in as the length of the input, and image() afterwards
    // reads it as the length of the result. It has to be set before the call.
    out.size = static_cast<int32_t>(file.size());
    {
        // Held only for the library call; the decoding below works on this call's own buffer and
        // need not block other threads.
        const std::lock_guard lock(vimbra_image_lock());
        resize(file.constData(), &out.data, &out.size, width, height);
    }
    return out.image();
}

} // namespace

void resize_and_set_preview(const VimbraLibrary& lib, QImage& bmp, int width, int height)
{
    if (bmp.isNull())
        return;
    // On failure bmp keeps its old picture and size, so a caller that needs the new size has to
    // check it.
    QImage result = resize_file_bytes(lib, bmp_file(bmp), width, height);
    if (!result.isNull())
        bmp = std::move(result);
}

QImage resize_and_set_preview_file(const VimbraLibrary& lib, const std::string& file, int width, int height)
{
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The file's bytes go in as they are, without the 24-bit conversion that
    // resize_and_set_preview applies.
    return resize_file_bytes(lib, f.readAll(), width, height);
}

void stylize_preview(const VimbraLibrary& lib, QImage& bmp, const std::string& command)
{
    auto stylize = fn<StylizeFn>(lib, "edit_file_stylize");
    LibBuffer out(lib);
    if (stylize) {
        const std::lock_guard lock(vimbra_image_lock());
        stylize(&out.data, &out.size, u16(command).c_str());
    }
    // Assigned even on failure: unlike with the resize, the old picture is then replaced by a null
    // image.
    bmp = out.image();
}

void edit_preview(const VimbraLibrary& lib, const QImage& small, QImage& result, const std::string& commands,
                  const std::string& source, int full_width, int preview_width)
{
    auto edit = fn<EditNewFn>(lib, "edit_file_new");
    LibBuffer out(lib);
    if (edit) {
        const std::lock_guard lock(vimbra_image_lock());
        // The converted strings are temporaries that live until the end of this statement, so
        // their pointers are valid only during the call.
        edit(&out.data, &out.size, u16(commands).c_str(), full_width, preview_width, u16(temp_dir).c_str(),
             u16(source).c_str());
    }
    result = out.image();
    // Without a result the unedited small picture is shown. It is read after result was
    // overwritten, so the two arguments must not be the same image.
    if (result.isNull())
        result = small.copy();
}

std::string full_size_actions(const std::vector<std::string>& lines)
{
    // Quoted as the platform splits them back, so a line holding a quote or
    // a blank stays one argument.
    std::string text;
    // The first line gets no blank before it, and an empty list gives an empty text.
    for (const std::string& line : lines)
        text += (text.empty() ? "" : " ") + q(line);
    return text;
}

QImage read_image(const std::string& file, QString* why)
{
    const QString name = QString::fromStdString(file);
    QImageReader reader(name);
    QImage img = reader.read();
    if (!img.isNull() || !why)
        return img;
    const QByteArray ext = QFileInfo(name).suffix().toLower().toLatin1();
    // Blames a missing plug-in only when the reader rejects the format and no installed reader
    // lists the extension. A damaged file of a known type gets the reader's own message instead.
    if (reader.error() == QImageReader::UnsupportedFormatError && !ext.isEmpty() &&
        !QImageReader::supportedImageFormats().contains(ext))
        *why = QStringLiteral("no reader for %1 images is installed (Qt's image-format plug-ins, "
                              "package qt6-image-formats-plugins)")
                   .arg(QString::fromLatin1(ext).toUpper());
    else
        *why = reader.errorString();
    return img;
}

void edit_preview_exe(QImage& result, const std::string& actions, const std::string& source,
                      const std::string& page_image, const std::string& temp_folder, int a, int b)
{
    const std::string folder = with_slash(temp_folder);
    const std::string out = folder + temp_name() + ".bmp";
    try {
        // The actions are appended unquoted, so they have to arrive already quoted, as
        // full_size_actions builds them.
        const std::string command = q(app_folder + "Vimbrex") + " " + q(source) + " " + q(page_image) + "  " + q(out) +
                                    " " + std::to_string(a) + " " + std::to_string(b) + " " + q(folder) + " " + actions;
        const int rc = run_and_wait_stoppable(StopKind::edit, command, SW_HIDE);
        // A code of -99 or an exception gives a null image. If the tool merely wrote no file,
        // result keeps what it held before.
        if (rc == -99)
            result = QImage();
        else if (plat::file_exists(out))
            result = QImage(QString::fromStdString(out));
    } catch (...) {
        result = QImage();
    }
    // Stands after the handler so that the file goes on both paths; the image has been read into
    // memory by then.
    plat::delete_file(out);
}

int gs_rasterize_page(const std::string& source, const std::string& output, int page, int type, int resolution,
                      bool use_view_flag)
{
    // Type 1 gives black and white with fax compression, 8 gives grey, 32 gives CMYK, and other
    // values fall back to 24-bit RGB.
    const char* device = type == 1 ? "tiffg3" : type == 8 ? "tiffgray" : type == 32 ? "tiff32nc" : "tiff24nc";
    const std::string p = std::to_string(page);
    const std::string command = q(utl_folder + "pdfpsai.bin") + " -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device +
                                " -sCompression=lzw -dEPSCrop -dGraphicsAlphaBits=1 -dTextAlphaBits=1 -r" +
                                std::to_string(resolution) + " -dFirstPage=" + p + " -dLastPage=" + p +
                                " -sOutputFile=" + q(output) + " " + q(source);
    try {
        run_and_wait_stoppable(use_view_flag ? StopKind::view : StopKind::page, command, SW_HIDE);
    } catch (...) {
    }
    plat::sleep_ms(10);
    // Only the file decides between 0 and 1; the tool's exit code is not used. The output name
    // should therefore be one that does not exist yet.
    return plat::file_exists(output) ? 0 : 1;
}

// Works in three steps: the page becomes a PDF of the wanted size, a second tool rewrites that
// with the given thin-line width, and the result is rasterized at 300 dpi. Each step needs the
// file of the one before, so a missing file ends the work with 1.
int improve_vector_page(const std::string& source, const std::string& output, int page, int width, int height,
                        int line_width)
{
    // Converts pixels at 300 dpi to points at 72 per inch: 2480 pixels are 595.2 and become 595.
    const auto points = [](int pixels) { return std::to_string(static_cast<long>(std::nearbyint(pixels * 72.0 / 300.0))); };
    const std::string p = std::to_string(page);
    const std::string pdf1 = temp_path() + ".pdf";
    try {
        run_and_wait_stoppable(StopKind::page,
                               q(utl_folder + "gswin32c.exe") +
                                   " -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dSAFER -dCompatibilityLevel=\"1.5\""
                                   " -dDEVICEWIDTHPOINTS=" + points(width) + " -dDEVICEHEIGHTPOINTS=" + points(height) +
                                   " -dFirstPage=" + p + " -dLastPage=" + p +
                                   " -dFIXEDMEDIA -dPDFFitPage -sOutputFile=" + q(pdf1) + " -f " + q(source),
                               SW_HIDE);
    } catch (...) {
    }
    if (!plat::file_exists(pdf1))
        return 1;
    const std::string pdf2 = temp_path() + ".pdf";
    // Tenths of a point, in the shortest form with a point: 3 gives 0.3.
    char w[32];
    // Two decimals are printed and then trimmed: 10 gives "1.00", loses its zeros and then the
    // point, and ends as "1"; 0 ends as "0".
    std::snprintf(w, sizeof w, "%.2f", std::round(line_width / 10.0 * 100) / 100);
    std::string thin = w;
    while (thin.size() > 1 && thin.back() == '0')
        thin.pop_back();
    if (!thin.empty() && thin.back() == '.')
        thin.pop_back();
    try {
        run_batch(StopKind::page, q(utl_folder + "spdf.exe") + " -thinlines " + thin + " " + q(pdf1) + " -o " + q(pdf2));
    } catch (...) {
    }
    // Removed before the check below, so a failed second step leaves no temporary file behind.
    plat::delete_file(pdf1);
    if (!plat::file_exists(pdf2))
        return 1;
    try {
        run_and_wait_stoppable(StopKind::page,
                               q(utl_folder + "gswin32c.exe") +
                                   " -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -sCompression=lzw"
                                   " -dGraphicsAlphaBits=2 -dTextAlphaBits=2 -r300 -sOutputFile=" + q(output) + " " + q(pdf2),
                               SW_HIDE);
    } catch (...) {
    }
    plat::delete_file(pdf2);
    return plat::file_exists(output) ? 0 : 1;
}

// The list has to begin and end with a semicolon and keep one between entries, because in_list
// searches for the extension with both. An entry that appears twice makes no difference.
const char* const kRawExtensions =
    ";orf;nrw;ari;obm;3fr;cap;dcs;drf;eip;iiq;ptx;pxn;r3d;rwl;rwz;srw;cine;mef;qtk;rw2;arw;bay;bmq;cr2;crw;cs1;dc2;"
    "dcr;dng;erf;ia;k25;kc2;mdc;mos;mrw;nef;pef;pxn;raf;raw;rdc;sr2;srf;x3f;sti;fff;tif;iiq;";

bool needs_external_tool(const std::string& key, const TMainSettings& settings)
{
    // The first four formats need a tool whatever the settings say; the raw ones only while
    // raw_jpeg is on.
    return in_list(";webp;avif;heic;heif;", key) || (in_list(kRawExtensions, key) && settings.raw_jpeg);
}

int read_with_external_tool(const std::string& source, const std::string& output, int stop_choice,
                            const TMainSettings& /*settings*/)
{
    const std::string key = extension_key(source);
    try {
        if (in_list(kRawExtensions, key)) {
            // This branch returns 0 whatever the tool reports, so the old output is removed first:
            // afterwards the file's presence tells whether the tool wrote one.
            plat::delete_file(output);
            plat::force_directories(plat::extract_file_dir(output));
            run_batch(StopKind::view, q(utl_folder + "f300_uni.exe") +
                                          " -embedded_jpeg -npcd 4 -ignore_errors -quiet -multi -out tiff -c 0 -o " +
                                          q(output) + " " + q(source));
            return 0;
        }
        std::string temp, command;
        if (key == ";webp;") {
            temp = temp_path() + ".png";
            command = q(utl_folder + "webp_read.bin") + " " + q(source) + " -o " + q(temp);
        } else if (key == ";avif;") {
            temp = temp_path() + ".png";
            command = q(utl_folder + "avifdec.exe") + " --png-compress 0 -d 8 " + q(source) + " " + q(temp);
        } else if (key == ";heic;" || key == ";heif;") {
            temp = temp_path() + ".tif";
            command = q(utl_folder + "convert.bin") + " " + q(source) + " -depth 8 " + q(temp);
        } else {
            return -1;
        }
        const int rc = run_and_wait_stoppable(stop_choice == 0 ? StopKind::page : StopKind::view, command, SW_HIDE);
        // The copy keeps the format of the temporary file, PNG or TIFF, whatever extension the
        // output name has.
        if (plat::file_exists(temp)) {
            plat::force_directories(plat::extract_file_dir(output));
            plat::copy_file(temp, output);
        }
        // A failed or stopped tool leaves no half-written file behind.
        plat::delete_file(temp);
        return rc;
    } catch (...) {
        return -1;
    }
}

// Counts the lines that contain "acTL", the name of the chunk that marks an animated PNG, and
// reads the count back from a text file.
bool is_animated_png(const std::string& file)
{
    const std::string txt = temp_path() + ".txt";
    try {
        run_batch(StopKind::page, "find.exe /C \"acTL\" " + q(file) + " > " + q(txt));
    } catch (...) {
    }
    if (!plat::file_exists(txt))
        return false;
    std::string line;
    {
        // The tool prints an empty line first, so the second one is kept. The inner block closes
        // the file before it is deleted.
        std::ifstream in(txt);
        std::string first;
        std::getline(in, first);
        std::getline(in, line);
    }
    plat::delete_file(txt);
    // The last colon is the one before the count; a drive letter in the path may bring an earlier
    // one.
    const size_t colon = line.rfind(':');
    const std::string tail = colon == std::string::npos ? std::string() : plat::trim(line.substr(colon + 1));
    if (tail.empty())
        return false;
    try {
        size_t used = 0;
        const int n = std::stoi(tail, &used);
        // "0" gives false and "2" true. Text that is not purely a number counts as animated, both
        // here and in the handler below.
        return used == tail.size() ? n > 0 : true;
    } catch (...) {
        return true;
    }
}

void flatten_alpha(QImage& bmp, QColor colour)
{
    if (bmp.isNull() || !bmp.hasAlphaChannel())
        return;
    // The mixing below needs plain colour values. In a premultiplied format they would already be
    // scaled by alpha and come out too dark.
    if (bmp.format() != QImage::Format_ARGB32)
        bmp = bmp.convertToFormat(QImage::Format_ARGB32);
    const int kr = colour.red(), kg = colour.green(), kb = colour.blue();
    for (int y = 0; y < bmp.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(bmp.scanLine(y));
        for (int x = 0; x < bmp.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            if (a == 255)
                continue;
            // Weights the pixel by its alpha and the backdrop by the rest: alpha 128, value 200
            // over 255 gives (25600 + 32385) / 255 = 227. Alpha 0 gives exactly the backdrop.
            const auto mix = [a](int c, int k) { return (a * c + (255 - a) * k) / 255; };
            row[x] = qRgba(mix(qRed(p), kr), mix(qGreen(p), kg), mix(qBlue(p), kb), 255);
        }
    }
}

} // namespace frontend
