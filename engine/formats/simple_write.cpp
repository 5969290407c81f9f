// The image library's writers with the job's format parameters.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/gif_frames.h"
#include "engine/formats/library_io.h"
#include "engine/formats/qelconvert.h"
#include "engine/formats/write_params.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/ixproc.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tv {

namespace {

TIOTIFFCompression tiff_compression(int option)
{
    switch (option) {
    case 1: return ioTIFF_CCITT1D;
    case 2: return ioTIFF_PACKBITS;
    case 3: return ioTIFF_G3FAX1D;
    case 4: return ioTIFF_G3FAX2D;
    case 5: return ioTIFF_G4FAX;
    case 6: return ioTIFF_JPEG;
    case 7: return ioTIFF_LZW;
    default: return ioTIFF_UNCOMPRESSED;
    }
}

TRGB rgb_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return TRGB{b, g, r}; }

bool is_truecolour_or_deep_gray(TIXBitmap& page)
{
    return page.PixelFormat() == ix24RGB || page.PixelFormat() == ix16g;
}

/// Reduces a true-colour or 16-bit gray page to a palette of 256 colours.
void reduce_to_palette(TIXBitmap& page)
{
    if (page.PixelFormat() == ix16g)
        page.SetPixelFormat(ix24RGB);
    page.SetPaletteUsed(256);
    page.SetPixelFormat(ix8p);
}

/// One call's work: the library objects and the page loop.
class SimpleWriter {
public:
    SimpleWriter(TQelConvert& owner, const std::string& key)
        : w_(owner), s_(*owner.pSettings), key_(key), io_(TImageIO::CreateFromBitmap(&page_))
    {
    }

    int run();

private:
    TIOParamBlock& P() { return io_->Params(); }
    bool is(const char* k) const { return key_ == k; }
    bool optimum() const { return s_.use_optimum_colors; }
    bool defined() const { return s_.use_defined_colors; }

    int page_count();
    void set_metadata();
    void set_depth();
    void set_format();
    void set_tiff();
    void set_png();
    void set_gif();
    int frame_delay() const;
    void set_bmp();
    void set_ico();
    void keep_transparency();
    bool save_page(int i, int count);
    bool save_one(const std::string& path);
    bool insert_page(const std::string& path);
    bool insert_frame(const std::string& path);
    bool difference_frame(int i);
    bool clear_before(int i);
    void place_frame();
    void finish_jpeg(const std::string& path);
    void reencode_jpeg(const std::string& path);
    void loop_gif();
    void discard_written();

    TQelConvert& w_;
    TMainSettings& s_;
    std::string key_;
    TIXBitmap page_;
    std::unique_ptr<TImageIO> io_;
    int max_colours_ = -1;
    int source_delay_ = 0;  ///< the loaded GIF frame's own delay (hundredths), 0: none
    /// Animation frames are written as what changed since the frame before.
    bool difference_ = false;
    std::unique_ptr<TIXBitmap> shown_;  ///< what the last frame written leaves on the screen
    int shown_delay_ = 0;
    int frame_x_ = 0, frame_y_ = 0, screen_w_ = 0, screen_h_ = 0;
    TIXGIFAction disposal_ = ioGIF_DontRemove;
    std::vector<std::string> written_;  ///< files this call created
};

int SimpleWriter::page_count()
{
    io_->ParamsFromFile(w_.s_file);
    const std::string ext = file_ext_lower(w_.s_file);
    int count = 1;
    if (ext == ".tif" || ext == ".tiff")
        count = P().TIFF_ImageCount();
    else if (ext == ".gif")
        count = P().GIF_ImageCount();
    if (count <= 0)
        count = 1;
    if (s_.pages_limit > 0 && s_.pages_limit < count)
        count = s_.pages_limit;
    return count;
}

void SimpleWriter::set_metadata()
{
    if (!s_.copy_alpha)
        page_.RemoveAlphaChannel(false);
    if (!s_.copy_iptc)
        P().IPTC_Info()->Clear();
    // The pixels were turned upright when loaded.
    P().SetEXIF_Orientation(1);
    if (!s_.copy_exif) {
        P().ResetEXIF();
        P().JPEG_MarkerList()->Clear();
        P().SetXMP_Info("");
    }
    if (is(";jpg;") || is(";jpeg;"))
        P().UpdateEXIFThumbnail(160, -1, rfTriangle);
    if (s_.set_exif_color) {
        P().SetEXIF_ColorSpace(s_.exif_color != 0 ? 65535 : 1);  // uncalibrated or sRGB
        P().SetEXIF_HasEXIFData(true);
    }
    const struct {
        bool on;
        const std::string& value;
        void (TIOParamBlock::*set)(const std::string&);
    } texts[] = {
        {s_.set_exif_title, s_.exif_title, &TIOParamBlock::SetEXIF_XPTitle},
        {s_.set_exif_subject, s_.exif_subject, &TIOParamBlock::SetEXIF_XPSubject},
        {s_.set_exif_keywords, s_.exif_keywords, &TIOParamBlock::SetEXIF_XPKeywords},
        {s_.set_exif_comment, s_.exif_comment, &TIOParamBlock::SetEXIF_XPComment},
        {s_.set_exif_author, s_.exif_author, &TIOParamBlock::SetEXIF_XPAuthor},
        {s_.set_exif_copyright, s_.exif_copyright, &TIOParamBlock::SetEXIF_Copyright},
    };
    for (const auto& t : texts) {
        if (t.on) {
            (P().*t.set)(t.value);
            P().SetEXIF_HasEXIFData(true);
        }
    }
}

void SimpleWriter::set_depth()
{
    if (optimum()) {
        const int n = count_colours(page_);
        if (n > max_colours_) {
            max_colours_ = n;
            const TPageDepth d = optimum_depth(n);
            P().SetSamplesPerPixel(d.samples_per_pixel);
            P().SetBitsPerSample(d.bits_per_sample);
        }
    } else if (defined()) {
        P().SetBitsPerSample(s_.bits_per_sample);
        P().SetSamplesPerPixel(s_.samples_per_pixel);
    } else if (w_.original_bs > 0 && w_.original_sp > 0) {
        P().SetBitsPerSample(w_.original_bs);
        P().SetSamplesPerPixel(w_.original_sp);
        // A two-colour palette source (red on blue, say) reads as 1 bit per
        // sample, but 1-bit output is black and white: keep its colours in an
        // 8-bit palette instead.
        if (w_.original_bs == 1 && w_.original_sp == 1 && !black_and_white_only(page_))
            P().SetBitsPerSample(8);
    }
    P().SetBitsPerSample(std::min(P().BitsPerSample(), 8));
    P().SetSamplesPerPixel(std::min(P().SamplesPerPixel(), 4));
}

void SimpleWriter::set_tiff()
{
    const int c = s_.tif_compr;
    const bool bw = c == 1 || c == 3 || c == 4 || c == 5;
    const bool cmyk = s_.tif_cmyk && !bw;
    if (bw) {
        IXConvertToBWThreshold(&page_, -1);
        P().SetBitsPerSample(1);
        P().SetSamplesPerPixel(1);
    }
    P().SetTIFF_Compression(tiff_compression(c));
    P().SetTIFF_JPEGQuality(s_.tif_jpg_quality);
    P().SetTIFF_PhotometInterpret(ioTIFF_RGB);
    P().SetTIFF_JPEGColorSpace(jpeg_colour_space(s_.jpg_color_space));
    if (cmyk) {
        P().SetTIFF_PhotometInterpret(ioTIFF_CMYK);
        if (c == 6)
            P().SetTIFF_JPEGColorSpace(ioJPEG_CMYK);
    }
    if ((cmyk || (page_.HasAlphaChannel() && s_.copy_alpha)) && (c == 0 || c == 2 || c == 6 || c == 7)) {
        P().SetBitsPerSample(8);
        P().SetSamplesPerPixel(4);
    }
    if (c == 6) {
        P().SetBitsPerSample(8);
        P().SetSamplesPerPixel(3);
    }
}

void SimpleWriter::set_png()
{
    if (!optimum()) {
        // PNG knows 1 and 8 bits per sample of these layouts only.
        if (P().SamplesPerPixel() == 1)
            P().SetBitsPerSample(P().BitsPerSample() > 1 ? 8 : 1);
        else if (P().SamplesPerPixel() == 3)
            P().SetBitsPerSample(8);
    }
    if (s_.png_transpar) {
        const TRGB key = s_.png_auto ? bottom_left_colour(page_)
                                     : rgb_of(s_.png_color_red, s_.png_color_green, s_.png_color_blue);
        key_colour_alpha(page_, key);
        P().SetPNG_Background(key);
    } else if (!s_.copy_alpha) {
        page_.RemoveAlphaChannel(false);
    }
    P().SetPNG_Interlaced(s_.png_interlaced);
    P().SetPNG_Compression(s_.png_compression);
    if (s_.png_optimized && alpha_all_opaque(page_))
        page_.RemoveAlphaChannel(false);
}

int SimpleWriter::frame_delay() const
{
    // An animation keeps its own timing; pages that have none (stills, TIFF
    // pages, a frame without a delay) take the job's.
    return source_delay_ > 0 ? source_delay_ : s_.gif_delay;
}

void SimpleWriter::set_gif()
{
    P().SetGIF_DelayTime(frame_delay());
    P().SetGIF_WinWidth(page_.Width());
    P().SetGIF_WinHeight(page_.Height());
    try {
        // A page whose transparency the GIF keeps stays in full colour: the
        // writer makes its palette of the visible pixels, with room for the
        // transparent entry, where a palette made here would also count the
        // colours hidden behind the transparent pixels. A differenced frame's
        // transparent pixels are the ones it leaves as they were: its palette
        // is made here, of the colours it draws, and shrunk to them.
        const bool keeps_alpha = !difference_ && s_.copy_alpha && !s_.gif_transpar && page_.HasAlphaChannel() &&
                                 !alpha_all_opaque(page_);
        if (is_truecolour_or_deep_gray(page_)) {
            if (!keeps_alpha)
                reduce_to_palette(page_);
            else if (page_.PixelFormat() == ix16g)
                page_.SetPixelFormat(ix24RGB);
            if (!optimum() && !defined()) {
                P().SetBitsPerSample(8);
                P().SetSamplesPerPixel(1);
            }
        }
        P().SetSamplesPerPixel(std::min(P().SamplesPerPixel(), 1));
        if (s_.gif_transpar) {
            page_.RemoveAlphaChannel(false);
            const TRGB colour =
                s_.gif_auto ? bottom_left_colour(page_)
                            : nearest_pixel_colour(page_, rgb_of(s_.gif_color_red, s_.gif_color_green, s_.gif_color_blue));
            P().SetGIF_TranspColor(colour);
            P().SetGIF_FlagTranspColor(true);
        }
        P().SetGIF_Interlaced(s_.gif_interlaced);
        // Without Copy_alpha a differenced frame's transparency is still its
        // own: the pixels it leaves as they were.
        if (!s_.copy_alpha && !s_.gif_transpar && !difference_) {
            page_.RemoveAlphaChannel(false);
            P().SetGIF_TranspColor(TRGB{255, 255, 255});
            P().SetGIF_FlagTranspColor(false);
        }
    } catch (const std::exception&) {
        // The page is written with what was set so far.
    }
}

void SimpleWriter::set_bmp()
{
    try {
        P().SetBMP_HandleTransparency(true);
        if (!s_.copy_alpha)
            page_.RemoveAlphaChannel(false);
        if (!s_.bmp_compressed) {
            P().SetBMP_Compression(ioBMP_UNCOMPRESSED);
            keep_transparency();
            return;
        }
        if (is_truecolour_or_deep_gray(page_)) {
            reduce_to_palette(page_);
            if (!optimum() && !defined()) {
                P().SetBitsPerSample(8);
                P().SetSamplesPerPixel(1);
            }
        }
        P().SetBMP_Compression(ioBMP_RLE);
    } catch (const std::exception&) {
    }
}

/// A palette, gray or low-depth source would give a palette file, which has
/// no room for alpha in Targa or BMP: a page with transparent pixels to keep
/// is written with 8-bit colour and alpha instead.
void SimpleWriter::keep_transparency()
{
    const bool palette = P().SamplesPerPixel() == 1 || P().BitsPerSample() < 8;
    if (s_.copy_alpha && !optimum() && !defined() && palette && page_.HasAlphaChannel() && !alpha_all_opaque(page_)) {
        P().SetBitsPerSample(8);
        P().SetSamplesPerPixel(4);
    }
}

void SimpleWriter::set_ico()
{
    try {
        P().ICO_Sizes.fill(TIOICOSize{});
        P().ICO_BitCount.fill(0);
        P().ICO_Sizes[0] = TIOICOSize{page_.Width(), page_.Height()};
        P().ICO_BitCount[0] =
            ico_bit_count(P().BitsPerSample(), P().SamplesPerPixel(), page_.HasAlphaChannel());
    } catch (const std::exception&) {
    }
}

void SimpleWriter::set_format()
{
    if (is(";jpg;") || is(";jpeg;")) {
        P().SetJPEG_Quality(s_.jpg_quality);
        P().SetJPEG_Progressive(s_.jpg_progressive);
        P().SetJPEG_CromaSubsampling(ioJPEG_NONE);
        P().SetJPEG_ColorSpace(jpeg_colour_space(s_.jpg_color_space));
        // Low qualities are re-encoded by jpegli from a near-lossless first save.
        if (s_.jpg_color_space == 0 && s_.jpg_quality < 80)
            P().SetJPEG_Quality(100);
    } else if (is(";tga;")) {
        P().SetTGA_Compressed(s_.tga_compressed);
        P().SetBitsPerSample(std::max(P().BitsPerSample(), 8));
        keep_transparency();
    } else if (is(";pcx;")) {
        P().SetPCX_Compression(s_.pcx_compressed ? ioPCX_RLE : ioPCX_UNCOMPRESSED);
    } else if (is(";jp2;")) {
        P().SetJ2000_Rate(double(s_.j2000_rate) / 100.0);
    } else if (is(";png;")) {
        set_png();
    } else if (is(";gif;")) {
        set_gif();
    } else if (is(";tif;") || is(";tiff;")) {
        try {
            set_tiff();
        } catch (const std::exception&) {
        }
    } else if (is(";bmp;")) {
        set_bmp();
    } else if (is(";ico;")) {
        set_ico();
    } else if (is(";ppm;") || is(";pgm;")) {
        // The extension names the map, whatever depth the source had: colour
        // for PPM (16-bit samples kept), gray for PGM.
        const bool ppm = is(";ppm;");
        if (page_.PixelFormat() != ix24RGB && !(ppm && page_.PixelFormat() == ix48RGB))
            page_.SetPixelFormat(ix24RGB);
        P().SetBitsPerSample(8);
        P().SetSamplesPerPixel(ppm ? 3 : 1);
    }
}

bool SimpleWriter::save_one(const std::string& path)
{
    const bool existed = plat::file_exists(path);
    try {
        io_->SaveToFile(path);
    } catch (const std::exception&) {
        // A folder that cannot be written: the front door leaves no file.
        return false;
    }
    if (io_->Aborting() || !plat::file_exists(path))
        return false;
    if (!existed)
        written_.push_back(path);
    return true;
}

bool SimpleWriter::insert_page(const std::string& path)
{
    try {
        return io_->InsertToFileTIFF(path) > 0 && !io_->Aborting();
    } catch (const std::exception&) {
        return false;
    }
}

bool SimpleWriter::insert_frame(const std::string& path)
{
    try {
        return io_->InsertToFileGIF(path) > 0 && !io_->Aborting();
    } catch (const std::exception&) {
        return false;
    }
}

bool SimpleWriter::save_page(int i, int count)
{
    if (s_.multipage_option == 3) {
        if (!save_one(w_.o_file))
            return false;
        if (is(";jpg;") || is(";jpeg;"))
            finish_jpeg(w_.o_file);
        if (i < count) {
            w_.o_file = temp_path() + "." + s_.dest_ext;
            w_.TempFiles.push_back({w_.o_file, i, ""});
        }
        return true;
    }
    if (is(";tif;") || is(";tiff;") || is(";gif;")) {
        if (i == 1 && !plat::file_exists(w_.o_file))
            return save_one(w_.o_file);
        if (is(";gif;")) {
            P().SetGIF_ImageIndex(IXGetGIFFrameCount(w_.o_file));
            return insert_frame(w_.o_file);
        }
        TImageIO counter;
        try {
            counter.ParamsFromFile(w_.o_file);
        } catch (const std::exception&) {
            return false;
        }
        P().SetTIFF_ImageIndex(counter.Params().TIFF_ImageCount());
        return insert_page(w_.o_file);
    }
    return save_one(w_.o_file);
}

void SimpleWriter::finish_jpeg(const std::string& path)
{
    if (s_.jpg_color_space == 0 && s_.jpg_quality < 80)
        reencode_jpeg(path);
    // A source without density units keeps that in a file without a resolution.
    if (P().DpiX() == 1 && P().DpiY() == 1) {
        const std::string src_ext = file_ext_lower(w_.file_name);
        try {
            if ((src_ext == ".jpg" || src_ext == ".jpeg") && jfif_units_unset(w_.file_name))
                jfif_clear_units(path);
        } catch (const EInOutError&) {
        }
    }
}

void SimpleWriter::reencode_jpeg(const std::string& path)
{
    const std::string better = temp_path() + ".jpg";
    try {
        run_batch(utl_program("cjpegli.exe") + " " + plat::quote_argument(path) + " " + plat::quote_argument(better) +
                  " -q " + std::to_string(s_.jpg_quality) + (s_.jpg_progressive ? " -p 2" : " -p 0"));
    } catch (const std::exception&) {
    }
    if (plat::file_exists(better)) {
        run_and_wait_stoppable(utl_program("exiftool.exe") + " -TagsFromFile " + plat::quote_argument(path) +
                               " -all:all " + plat::quote_argument(better) + " -overwrite_original");
        const std::string left_over = better + "_exiftool_tmp";
        if (plat::file_exists(left_over))
            plat::rename_file(left_over, better);
        plat::copy_file(better, path);
        plat::delete_file(better);
        return;
    }
    // Without the re-encoder the asked quality is still what the file gets.
    P().SetJPEG_Quality(s_.jpg_quality);
    io_->SaveToFile(path);
    P().SetJPEG_Quality(100);
}

void SimpleWriter::loop_gif()
{
    // Frames appended by the library already carry the looping extension;
    // this only makes sure of it, in place. (Rewriting the file through
    // ImageMagick would hold every frame in memory and give all of them one
    // delay.)
    if (IXCodecs().GIFMakeAnimated)
        try {
            IXCodecs().GIFMakeAnimated(w_.o_file, 0, 0, 0);
        } catch (const std::exception&) {
        }
}

bool SimpleWriter::difference_frame(int i)
{
    // A composed frame always has an alpha channel; an opaque one keeps all
    // 256 colours of its table for colours, none for transparency.
    if (page_.HasAlphaChannel() && alpha_all_opaque(page_))
        page_.RemoveAlphaChannel(false);
    auto next = std::make_unique<TIXBitmap>();
    copy_as_rgb(page_, *next);
    if (next->IsEmpty())
        return false;
    frame_x_ = frame_y_ = 0;
    screen_w_ = next->Width();
    screen_h_ = next->Height();
    disposal_ = ioGIF_DontRemove;
    if (i > 1 && shown_) {
        const bool same_size = shown_->Width() == next->Width() && shown_->Height() == next->Height();
        const TFrameChange change = same_size ? frame_change(*shown_, *next) : TFrameChange{true};
        if (change.clears) {
            // A frame that turns shown pixels transparent, or a page of another
            // size, is drawn whole on a cleared screen.
            if (!clear_before(i))
                return false;
        } else {
            TIXBitmap part;
            crop_rgb(*next, change.x, change.y, change.width, change.height, part);
            clear_unchanged(*shown_, part, change.x, change.y);
            page_.Assign(&part);
            frame_x_ = change.x;
            frame_y_ = change.y;
        }
    }
    shown_ = std::move(next);
    shown_delay_ = source_delay_;
    return true;
}

bool SimpleWriter::clear_before(int i)
{
    // The frame before is written again, whole, as one that clears the screen
    // once shown.
    TIXBitmap next;
    next.Assign(&page_);
    const int next_delay = source_delay_;
    page_.Assign(shown_.get());
    source_delay_ = shown_delay_;
    set_depth();
    set_format();
    const int x = frame_x_, y = frame_y_;
    frame_x_ = frame_y_ = 0;
    disposal_ = ioGIF_DrawBackground;
    place_frame();
    P().SetGIF_ImageIndex(i - 2);
    bool ok = false;
    try {
        ok = io_->ReplaceFileGIF(w_.o_file) > 0 && !io_->Aborting();
    } catch (const std::exception&) {
    }
    page_.Assign(&next);
    source_delay_ = next_delay;
    frame_x_ = x;
    frame_y_ = y;
    disposal_ = ioGIF_DontRemove;
    return ok;
}

void SimpleWriter::place_frame()
{
    P().SetGIF_XPos(frame_x_);
    P().SetGIF_YPos(frame_y_);
    P().SetGIF_Action(disposal_);
    P().SetGIF_WinWidth(screen_w_);
    P().SetGIF_WinHeight(screen_h_);
    // A frame of few colours gets a table of their size, not one of 256.
    if (!optimum() && !defined())
        P().SetBitsPerSample(compact_palette(page_));
}

void SimpleWriter::discard_written()
{
    for (const std::string& f : written_)
        plat::delete_file(f);
    written_.clear();
    // Entries past the first named files that are gone now.
    if (s_.multipage_option == 3 && !w_.TempFiles.empty())
        w_.TempFiles.resize(1);
}

int SimpleWriter::run()
{
    P().SetJPEG_EnableAdjustOrientation(true);
    P().SetTIFF_EnableAdjustOrientation(true);
    IXGetGlobalSettings()->SetEnableCMS(s_.icc_option == 1);
    int count = 1;
    try {
        count = page_count();
    } catch (const std::exception&) {
        // An unreadable page file fails on its first load below.
    }
    // Only a file this call makes whole: frames appended to a run's shared
    // file, or keyed transparency, are written as they are.
    difference_ = is(";gif;") && count > 1 && s_.multipage_option != 2 && s_.multipage_option != 3 &&
                  s_.multipage_option != 4 && !s_.gif_transpar && !plat::file_exists(w_.o_file);

    for (int i = 1; i <= count; ++i) {
        P().SetBMP_HandleTransparency(true);
        P().SetImageIndex(i - 1);
        try {
            io_->LoadFromFileAuto(w_.s_file);
        } catch (const std::exception&) {
            page_.FreeImage(true);
        }
        source_delay_ = P().FileType() == ftGIF                     ? P().GIF_DelayTime()
                        : std::size_t(i - 1) < w_.page_delays.size() ? w_.page_delays[std::size_t(i - 1)]
                                                                     : 0;
        if (page_.Width() <= 0 || page_.Height() <= 0) {
            // A page that cannot be read fails the whole file.
            if (w_.error_text.empty())
                w_.error_text = io_->FailText();
            discard_written();
            return TQelConvert::kFailed;
        }
        if (s_.icc_option == 1) {
            try {
                P().InputICCProfile()->Clear();
                P().JPEG_MarkerList()->Clear();
            } catch (...) {
            }
        }
        if (s_.use_defined_dpi) {
            P().SetDpiX(s_.output_dpi_x);
            P().SetDpiY(s_.output_dpi_y);
        }
        set_metadata();
        set_depth();
        if (difference_ && !difference_frame(i)) {
            discard_written();
            return TQelConvert::kFailed;
        }
        set_format();
        if (difference_)
            place_frame();
        if (s_.icc_option == 3) {
            try {
                P().InputICCProfile()->LoadFromFile(s_.icc_file);
            } catch (...) {
            }
        }
        if (s_.dest_png_psd_webp)
            P().SetTIFF_Compression(ioTIFF_UNCOMPRESSED);
        if (!save_page(i, count)) {
            discard_written();
            return TQelConvert::kFailed;
        }
    }

    const int result = plat::file_exists(w_.o_file) ? TQelConvert::kOk : TQelConvert::kFailed;
    const std::string out_ext = file_ext_lower(w_.o_file);
    if (result == TQelConvert::kOk && s_.multipage_option != 3 && (out_ext == ".jpg" || out_ext == ".jpeg"))
        finish_jpeg(w_.o_file);
    if (result == TQelConvert::kOk && out_ext == ".gif" && s_.gif_loop && count > 1)
        loop_gif();
    return result;
}

} // namespace

int TQelConvert::simple_write()
{
    TMainSettings& settings = *pSettings;
    const std::string key = ";" + plat::lower_ascii(settings.dest_ext) + ";";

    // A 16-bit camera read stays as it is in a TIFF.
    if (key == ";tif;" && read_16_bit) {
        plat::copy_file(s_file, o_file);
        return plat::file_exists(o_file) ? kOk : kFailed;
    }
    if (!library_writes(key))
        return kNoWriter;
    SimpleWriter writer(*this, key);
    return writer.run();
}

} // namespace tv
