// Exported functions of the preview library: file information, page
// extraction, the preview-size working image and the action chains applied to
// copies of it. No exception leaves an export.
// The header's declarations are the library's only visible symbols.
#pragma GCC visibility push(default)
#include "previewlib/vimbra.h"
#pragma GCC visibility pop

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/imageproc.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "previewlib/apply_edit_command.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using tv::edit_source_height;
using tv::edit_source_width;

/// The imaging library and the images the exports keep between calls.
/// Made at the first call, when every static object of the library exists,
/// and released at unload: the images first, then the imaging library.
struct TLibraryState {
    const TIXLibraryScope library;
    // The working image and its stylize thumbnail; the caller keeps the calls
    // that use them apart.
    std::unique_ptr<TIXBitmap> work_bitmap;
    std::unique_ptr<TIXBitmap> stylize_bitmap;
};

TLibraryState& state()
{
    static TLibraryState s;
    return s;
}

/// For the exports that use objects of their own.
void start_library() { state(); }

constexpr int kStylizeBox = 162;
constexpr int kBmpLimit = 5000;  // from this width or height on, results are JPEG

std::string text_arg(const char16_t* text) { return text ? plat::to_utf8(std::u16string_view(text)) : std::string(); }

/// Every piece that a line feed ends, in order; the rest is no line.
std::vector<std::string> action_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', from)) {
        lines.push_back(text.substr(from, lf - from));
        from = lf + 1;
    }
    return lines;
}

/// The image as one file: an uncompressed BMP, or a JPEG of quality 90 when
/// large results are allowed and it reaches 5000 pixels in width or height.
std::unique_ptr<TMemoryStream> encode(TIXBitmap& image, bool large_as_jpeg)
{
    auto stream = std::make_unique<TMemoryStream>();
    auto io = TImageIO::CreateFromBitmap(&image);
    io->Params().SetBMP_Compression(ioBMP_UNCOMPRESSED);
    io->Params().SetJPEG_Quality(90);
    if (large_as_jpeg && (image.Width() >= kBmpLimit || image.Height() >= kBmpLimit))
        io->SaveToStreamJpeg(stream.get());
    else
        io->SaveToStreamBMP(stream.get());
    if (io->Aborting() || stream->Size() <= 0 || stream->Size() > INT32_MAX)
        throw std::runtime_error("the image could not be encoded");
    return stream;
}

/// Hands the encoded image out in a buffer of its exact length.
void hand_out(TIXBitmap& image, bool large_as_jpeg, void** buffer, std::int32_t* size)
{
    const auto stream = encode(image, large_as_jpeg);
    const auto n = static_cast<std::size_t>(stream->Size());
    auto out = std::make_unique_for_overwrite<unsigned char[]>(n);
    std::memcpy(out.get(), stream->Memory(), n);
    *size = static_cast<std::int32_t>(n);
    *buffer = out.release();
}

/// Loads an image file held in memory, format from its content. A JPEG that
/// is wanted at no more than cover_width x cover_height decodes at the
/// smallest scale (1/2, 1/4, 1/8) that still covers that size.
/// Returns the picture's size (the full size of a JPEG decoded smaller).
std::pair<int, int> load_buffer(const void* data, std::int32_t size, TIXBitmap& into, int cover_width = 0,
                                int cover_height = 0)
{
    if (!data || size <= 0)
        throw std::invalid_argument("no image data");
    TIXMemStream stream(data, size);
    auto io = TImageIO::CreateFromBitmap(&into);
    const auto* head = static_cast<const unsigned char*>(data);
    if (cover_width > 0 && cover_height > 0 && size > 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        io->Params().SetJPEG_Scale(ioJPEG_AUTOCALC);
        io->Params().SetWidth(cover_width);
        io->Params().SetHeight(cover_height);
    }
    io->LoadFromStream(&stream);
    if (io->Aborting() || into.Width() <= 0 || into.Height() <= 0)
        throw std::runtime_error("the image data could not be read");
    if (io->Params().FileType() == ftJPEG && io->Params().JPEG_Scale_Used() > 1)
        return {io->Params().OriginalWidth(), io->Params().OriginalHeight()};
    return {into.Width(), into.Height()};
}

/// The working image replaced by an image file in memory, in 24 bits (a JPEG
/// at a reduced scale that still covers the cover size, when one is given). A
/// buffer that does not load leaves the working image as it was.
TIXBitmap& set_work_from(const void* data, std::int32_t size, int cover_width = 0, int cover_height = 0,
                         int* picture_width = nullptr, int* picture_height = nullptr)
{
    TIXBitmap* work = state().work_bitmap.get();
    if (!work)
        throw std::logic_error("no working image");
    TIXBitmap loaded;
    const auto [w, h] = load_buffer(data, size, loaded, cover_width, cover_height);
    if (picture_width && picture_height) {
        *picture_width = w;
        *picture_height = h;
    }
    loaded.SetPixelFormat(ix24RGB);
    work->Assign(&loaded);
    return *work;
}

/// Page `page` of a file, loaded on objects of its own.
struct TPageRead {
    TIXBitmap image;
    std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&image);

    TPageRead(const std::string& file, std::int32_t page)
    {
        io->Params().SetImageIndex(page);
        io->LoadFromFile(file);
    }
    bool empty() { return image.Width() <= 0 || image.Height() <= 0; }
};

/// A chain's result handed out by the size rule.
void hand_out_edit(TIXBitmap& page, void** buffer, std::int32_t* size)
{
    tv::edit_result_to_24bit(page);
    hand_out(page, true, buffer, size);
}

} // namespace

extern "C" {

uint32_t FreeProcessBuff(void* buffer)
{
    std::unique_ptr<unsigned char[]>(static_cast<unsigned char*>(buffer));
    return VIMBRA_OK;
}

uint32_t Process(int32_t, int32_t, void** buffer, int32_t* size)
{
    try {
        if (buffer && size) {
            auto out = std::make_unique<unsigned char[]>(20);
            for (int i = 0; i < 20; ++i)
                out[i] = static_cast<unsigned char>(i);
            *size = 20;
            *buffer = out.release();
        }
    } catch (...) {
    }
    return VIMBRA_E_UNEXPECTED;
}

uint32_t save_page(const char16_t* source, int32_t page, const char16_t* dest)
{
    std::string out;
    try {
        start_library();
        TPageRead r(text_arg(source), page);
        // An empty page, such as one beyond the last, writes nothing.
        if (r.empty())
            return VIMBRA_OK;
        if (r.io->Aborting())
            return VIMBRA_E_UNEXPECTED;
        out = text_arg(dest);
        r.io->SaveToFile(out);
        if (!r.io->Aborting() && plat::file_exists(out))
            return VIMBRA_OK;
    } catch (...) {
    }
    // A half-written page is no page.
    if (!out.empty())
        plat::delete_file(out);
    return VIMBRA_E_UNEXPECTED;
}

uint32_t get_info(const char16_t* file, int32_t* width, int32_t* height, int32_t* page_count)
{
    try {
        if (!width || !height || !page_count)
            return VIMBRA_E_UNEXPECTED;
        *width = 0;
        *height = 0;
        *page_count = 1;
        start_library();
        TIXBitmap image;
        auto io = TImageIO::CreateFromBitmap(&image);
        io->ParamsFromFile(text_arg(file));
        if (io->Aborting())
            return VIMBRA_E_UNEXPECTED;
        *width = io->Params().Width();
        *height = io->Params().Height();
        *page_count = io->Params().TIFF_ImageCount();
        return VIMBRA_OK;
    } catch (...) {
        return VIMBRA_E_UNEXPECTED;
    }
}

uint32_t edit_file_new(void** buffer, int32_t* size, const char16_t* actions, int32_t a, int32_t b,
                       const char16_t* temp_folder, const char16_t* source)
{
    try {
        tv::begin_edit(a, b, text_arg(temp_folder));
        if (!state().work_bitmap || !buffer || !size)
            return VIMBRA_OK;
        try {
            // A scale of zero or below has no meaning: no result.
            if (a <= 0 || b <= 0)
                throw std::invalid_argument("A and B must be above 0");
            TIXBitmap page;
            page.Assign(state().work_bitmap.get());
            tv::apply_edit_lines(action_lines(text_arg(actions)), a, b, text_arg(source), page, true);
            hand_out_edit(page, buffer, size);
        } catch (...) {
            *buffer = nullptr;
        }
    } catch (...) {
    }
    return VIMBRA_OK;
}

uint32_t edit_file(const void* image, void** buffer, int32_t* size, const char16_t* actions, int32_t a, int32_t b,
                   const char16_t* temp_folder)
{
    try {
        if (!buffer || !size)
            return VIMBRA_E_UNEXPECTED;
        *buffer = nullptr;
        tv::begin_edit(a, b, text_arg(temp_folder));
        if (a <= 0 || b <= 0)
            return VIMBRA_E_UNEXPECTED;
        TIXBitmap page;
        load_buffer(image, *size, page);
        tv::apply_edit_lines(action_lines(text_arg(actions)), a, b, std::string(), page, false);
        hand_out_edit(page, buffer, size);
        return VIMBRA_OK;
    } catch (...) {
        return VIMBRA_E_UNEXPECTED;
    }
}

uint32_t resize_and_set_bmp(const void* image, void** buffer, int32_t* size, int32_t width, int32_t height)
{
    if (!buffer || !size)
        return VIMBRA_OK;
    try {
        // A preview size beyond what an action may make is refused before
        // anything is decoded.
        if (!IXWithinPixelBudget(width, height))
            throw std::invalid_argument("no preview size");
        // The preview is smaller than the picture: a JPEG decodes no larger
        // than needed to cover it; the source size stays the picture's.
        TIXBitmap& work = set_work_from(image, *size, width, height, &edit_source_width, &edit_source_height);
        if (width <= 0 || height <= 0)
            throw std::invalid_argument("no preview size");
        TImageProc::CreateFromBitmap(&work)->Resample(width, height, rfNearest, false);
        if (work.Width() != width || work.Height() != height)
            throw std::runtime_error("the working image could not be resampled");
        hand_out(work, false, buffer, size);
    } catch (...) {
        // The caller must not take its own input for the result.
        *buffer = nullptr;
        *size = 0;
    }
    return VIMBRA_OK;
}

uint32_t read_file(const char16_t* file, int32_t page, void** buffer, int32_t* size)
{
    try {
        if (!buffer || !size)
            return VIMBRA_E_UNEXPECTED;
        start_library();
        TPageRead r(text_arg(file), page);
        if (r.io->Aborting() || r.empty())
            return VIMBRA_E_UNEXPECTED;
        hand_out(r.image, true, buffer, size);
        return VIMBRA_OK;
    } catch (...) {
        return VIMBRA_E_UNEXPECTED;
    }
}

uint32_t edit_file_stylize(void** buffer, int32_t* size, const char16_t* action)
{
    try {
        tv::reset_stop(false);
        if (!state().stylize_bitmap || !buffer || !size)
            return VIMBRA_OK;
        try {
            TIXBitmap page;
            page.Assign(state().stylize_bitmap.get());
            try {
                tv::apply_edit_command(text_arg(action), std::string(), page);
            } catch (...) {
                // A preset that fails shows the thumbnail as it got.
            }
            tv::edit_result_to_24bit(page);
            hand_out(page, false, buffer, size);
        } catch (...) {
            *buffer = nullptr;
        }
    } catch (...) {
    }
    return VIMBRA_OK;
}

uint32_t set_bmp_stylize(void)
{
    try {
        TLibraryState& st = state();
        if (st.work_bitmap && st.stylize_bitmap) {
            st.stylize_bitmap->Assign(st.work_bitmap.get());
            st.stylize_bitmap->Resample(kStylizeBox, kStylizeBox, rfLinear, true);
        }
    } catch (...) {
    }
    return VIMBRA_OK;
}

uint32_t stop(void)
{
    try {
        tv::request_stop();
    } catch (...) {
    }
    return VIMBRA_OK;
}

uint32_t set_bmp(const void* image, int32_t size)
{
    try {
        set_work_from(image, size);
    } catch (...) {
    }
    return VIMBRA_OK;
}

void create_bmp(void)
{
    try {
        TLibraryState& st = state();
        if (!st.work_bitmap) {
            st.work_bitmap = std::make_unique<TIXBitmap>();
            st.stylize_bitmap = std::make_unique<TIXBitmap>();
        }
    } catch (...) {
    }
}

void set_bmp_size(int32_t width, int32_t height)
{
    try {
        std::unique_ptr<TIXBitmap>& work = state().work_bitmap;
        if (!work)
            work = std::make_unique<TIXBitmap>();
        // The width changes first: the size in between counts as well.
        const int old_height = work->Height();
        const std::int64_t held = std::int64_t(work->Width()) * old_height;
        if (!IXWithinPixelBudget(std::max(width, 1), std::max(height, 1), held) ||
            !IXWithinPixelBudget(std::max(width, 1), std::max(old_height, 1), held))
            return;
        work->SetWidth(width);
        work->SetHeight(height);
    } catch (...) {
    }
}

void get_bmp_size(int32_t* width, int32_t* height)
{
    if (!width || !height)
        return;
    *width = -1;
    *height = -1;
    try {
        TIXBitmap* work = state().work_bitmap.get();
        if (!work)
            return;
        try {
            *width = work->Width();
        } catch (...) {
            *width = -1;
        }
        try {
            *height = work->Height();
        } catch (...) {
            *height = -1;
        }
    } catch (...) {
    }
}

void free_bmp(void)
{
    try {
        TLibraryState& st = state();
        st.stylize_bitmap.reset();
        st.work_bitmap.reset();
    } catch (...) {
    }
}

} // extern "C"
