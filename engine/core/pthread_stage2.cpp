// Second-stage conversions (targets written through an intermediate format)
// and thumbnails.
#include "engine/core/declare.h"
#include "engine/core/image_info.h"
#include "engine/core/pthread.h"
#include "engine/edit/declare_edit.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "engine/formats/qelconvert.h"
#include "engine/formats/qelread.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tv {

namespace {

// Commands are built as one string, so each path passes through here before it is joined in. Left
// unquoted, a path with a space would be split into two arguments.
std::string q(const std::string& path) { return plat::quote_argument(path); }

} // namespace

// Picks the writer by target extension and returns that writer's code. The order of the tests
// matters: .qoi is settled before merging is looked at, while merging comes before the .ico, .swf,
// .pdf and .pcl branches and takes those targets over when it applies. What is left goes to
// raster_stage.
int TPThread::convert_tif_to_psd_png_webp(const std::string& _tif_file, const std::string& _xxx_file)
{
    const TMainSettings& s = S();
    const std::string ext = file_ext_lower(_xxx_file);
    if (ext == ".qoi")
        return convert_png_to_qoi(_tif_file, _xxx_file);
    if (s.multipage_option == 2 && s.merge_to_one > 0) {
        // All pages merged into one picture, one under the other or side by side.
        std::string cmd = utl_program("convert.bin");
        // The quality depends on orig_dest_ext, not on the extension of the file written here, so
        // it is also passed when this stage writes some other format for a JPEG job.
        if (s.orig_dest_ext == "jpg" || s.orig_dest_ext == "jpeg")
            cmd += " -quality " + std::to_string(s.jpg_quality);
        // A merge_to_one of 1 gives -append, pages one under the other; any larger value gives
        // +append, side by side.
        cmd += " " + q(_tif_file) + (s.merge_to_one == 1 ? " -append" : " +append") + " " + q(_xxx_file);
        run_batch_in_folder(cmd, get_declare_temp_folder());
        return plat::file_exists(_xxx_file) ? 0 : 1;
    }
    if (ext == ".ico")
        return convert_tif_to_ico(_tif_file, _xxx_file);
    if (ext == ".swf")
        return convert_pdf_to_swf(_tif_file, _xxx_file);
    if (ext == ".pdf") {
        int resolution = 0, pages = 0;
        return tif2pdf(_tif_file, _xxx_file, s.pdf_compression, s.pdf_paper, s.pdf_jpg_quality, 300, false, 0,
                       s.pdf_orientation, resolution, pages);
    }
    if (ext == ".pcl") {
        // A converter local to this call, lent the worker's settings and the shared lock pointer;
        // both must be set before pcl_write runs.
        TQelConvert pcl;
        pcl.pSettings = pSettings;
        pcl.s_file = _tif_file;
        pcl.o_file = _xxx_file;
        pcl.CS_pstoedit = &shared_.CS_pstoedit;
        pcl.pcl_write();
        return plat::file_exists(_xxx_file) ? 0 : 1;
    }
    return raster_stage(_tif_file, _xxx_file);
}

int TPThread::convert_png_to_qoi(const std::string& _tif_file, const std::string& _xxx_file)
{
    run_batch(utl_program("qoiconv.exe") + " " + q(_tif_file) + " " + q(_xxx_file));
    // The tool's exit status is not looked at: the presence of the target decides between 0 and 1.
    // The other external tools here are judged the same way.
    return plat::file_exists(_xxx_file) ? 0 : 1;
}

int TPThread::convert_pdf_to_swf(const std::string& _tif_file, const std::string& _xxx_file)
{
    const TMainSettings& s = S();
    // swf_zoom is a member, so this value outlives the call.
    swf_zoom = 100;
    std::string cmd = utl_program("pswf.exe") + " -z -s jpegquality=" + std::to_string(s.swf_quality);
    if (!s.swf_animated)
        cmd += " -s insertstop";
    cmd += " -s framerate=" + std::to_string(s.swf_frame_rate) + " " + q(_tif_file) + " -o " + q(_xxx_file);
    run_batch(cmd);
    return plat::file_exists(_xxx_file) ? 0 : 1;
}

int TPThread::convert_tif_to_ico(const std::string& _tif_file, const std::string& _xxx_file)
{
    // The simple writer takes its format from the settings' destination
    // extension: it gets a private copy that says "ico" for this one call,
    // so the other workers keep seeing the job's own extension.
    TMainSettings one_call = S();
    one_call.dest_ext = "ico";
    // convert1 now points at a local variable. The pointer has to be put back before this function
    // returns, or convert1 would keep the address of a dead object.
    convert1->pSettings = &one_call;
    convert1->s_file = _tif_file;
    convert1->o_file = _xxx_file;
    try {
        if (convert1->simple_write() != 0 || !plat::file_exists(_xxx_file))
            error_code = 1;
    } catch (...) {
        // Swallowing the exception here guarantees that the restoring line below is reached; the
        // failure is passed on through error_code.
        error_code = 1;
    }
    // Goes back to the worker's own settings. s_file and o_file keep this call's paths, so the
    // next user of convert1 must set them again.
    convert1->pSettings = pSettings;
    return 1;
}

// Writes PNG, APNG, WebP and PSD. A loop loads the pages one by one into a single bitmap, adjusts
// them and saves either the target or numbered frames; external tools then join the frames. A
// single-page WebP skips the loop and is made from the TIFF directly or through one frame.
int TPThread::raster_stage(const std::string& _tif_file, const std::string& _xxx_file)
{
    const TMainSettings& s = S();
    const std::string ext = file_ext_lower(_xxx_file);
    const bool png = ext == ".png" || ext == ".apng", webp = ext == ".webp", psd = ext == ".psd";
    const std::string frames = temp_path();  // folder of frame images
    // Scratch PNG with two uses: the round trip of an animated frame, and the output of pngquant.
    const std::string P = temp_path() + ".png";
    plat::force_directories(frames);
    // Zero padding makes text order equal page order: page 2 is 00002.tga and page 10 is
    // 00010.tga, whereas plain numbers would sort 10 before 2.
    const auto frame_name = [&](int r) { return frames + "/" + zero_pad(r, 5) + ".tga"; };

    TIXBitmap page;
    // The reader is bound to this bitmap: a load replaces its pixels, and a save writes whatever
    // the edits below have left in it.
    auto io = TImageIO::CreateFromBitmap(&page);
    io->ParamsFromFile(_tif_file);
    const int tif_samples = io->Params().SamplesPerPixel();
    int n = io->Params().TIFF_ImageCount();
    // A file that reports no page count is handled as a single page.
    if (n <= 0)
        n = 1;

    if (n > 1 || png || psd) {
        int first_w = 0, first_h = 0;
        for (int r = 1; r <= n; ++r) {
            io->Params().SetImageIndex(r - 1);
            io->LoadFromFileAuto(_tif_file);
            // The first page that fails to load ends the loop; frames saved before it stay and are
            // still joined below.
            if (io->Aborting() || page.IsEmpty())
                break;
            if (r == 1) {
                first_w = page.Width();
                first_h = page.Height();
            }
            if ((png || webp) && (page.Width() != first_w || page.Height() != first_h)) {
                // Every frame takes the first page's size, centred on the
                // colour of its bottom-left pixel.
                if (page.PixelFormat() != ix24RGB)
                    page.SetPixelFormat(ix24RGB);
                // The bytes are read as blue, green, red, which is why the page had to be 24-bit
                // first. The fill colour has red lowest: blue 10, green 20, red 30 gives 0x0A141E.
                const std::uint8_t* corner = page.ScanLine(page.Height() - 1);
                const std::uint32_t fill = corner[2] | (corner[1] << 8) | (static_cast<std::uint32_t>(corner[0]) << 16);
                // Height goes before width in this call.
                edit_canvas_size(page, first_h, first_w, 5, fill);
            }
            if (png) {
                TIOParamBlock& p = io->Params();
                // A page that already has an alpha channel keeps it; the colour key is used only
                // where there is none.
                if (s.png_transpar && !page.HasAlphaChannel()) {
                    page.SetPixelFormat(ix24RGB);
                    // Stored blue, green, red to match the scan line bytes it is compared with.
                    std::uint8_t key[3] = {s.png_color_blue, s.png_color_green, s.png_color_red};
                    if (s.png_auto) {
                        const std::uint8_t* corner = page.ScanLine(page.Height() - 1);
                        std::copy(corner, corner + 3, key);
                    }
                    TIXBitmap* alpha = page.AlphaChannel();
                    for (int y = 0; y < page.Height(); ++y) {
                        const std::uint8_t* px = page.ScanLine(y);
                        std::uint8_t* a = alpha->ScanLine(y);
                        for (int x = 0; x < page.Width(); ++x) {
                            // Weighted colour distance, with weights adding up to 100. An exact
                            // match gives alpha 0. A difference of 10 in green alone gives 590, so
                            // alpha 59; a difference of 26 in all three gives 2600, which is
                            // capped from 260 to 255. Colours near the key therefore turn partly
                            // transparent rather than being cut off hard.
                            const int d = 30 * std::abs(px[3 * x + 2] - key[2]) + 59 * std::abs(px[3 * x + 1] - key[1]) +
                                          11 * std::abs(px[3 * x] - key[0]);
                            a[x] = static_cast<std::uint8_t>(std::min(255L, std::lround(d / 10.0)));
                        }
                    }
                    alpha->SetFull(false);  // written pixel by pixel: no longer all opaque
                    p.SetPNG_Background(TRGB{key[0], key[1], key[2]});
                }
                if (!s.copy_alpha && !s.png_transpar)
                    page.RemoveAlphaChannel(false);
                p.SetPNG_Interlaced(s.png_interlaced);
                p.SetPNG_Compression(s.png_compression);
                // An alpha channel that is 255 everywhere carries no information, so it is
                // dropped. The scan stops at the first other value.
                if (s.png_optimized && page.HasAlphaChannel()) {
                    bool opaque = true;
                    TIXBitmap* alpha = page.AlphaChannel();
                    for (int y = 0; y < page.Height() && opaque; ++y) {
                        const std::uint8_t* a = alpha->ScanLine(y);
                        for (int x = 0; x < page.Width() && opaque; ++x)
                            opaque = a[x] == 255;
                    }
                    if (opaque)
                        page.RemoveAlphaChannel(false);
                }
                if (page.HasAlphaChannel()) {
                    // 8 bits, 4 samples: the writer keeps the alpha channel.
                    if (page.PixelFormat() != ix24RGB)
                        page.SetPixelFormat(ix24RGB);
                    p.SetBitsPerSample(8);
                    p.SetSamplesPerPixel(4);
                }
                if (s.png_animated) {
                    // The frame passes through a PNG file, so the PNG settings above act on it
                    // before it is stored as TGA.
                    io->SaveToFile(P);
                    io->LoadFromFileAuto(P);
                    plat::delete_file(P);
                    io->SaveToFile(frame_name(r));
                } else {
                    if (s.png_optimized) {
                        p.ResetEXIF();
                        p.ResetInfo();
                    }
                    io->SaveToFile(_xxx_file);
                    if (s.png_optimized && plat::file_exists(_xxx_file)) {
                        // pngquant writes to the scratch name, so the PNG just saved remains in
                        // place while the tool runs.
                        run_and_wait_stoppable(utl_program("pngquant.exe") + " " + q(_xxx_file) + " -o " + q(P) +
                                               " --quality=85 -f");
                        std::string target = _xxx_file;
                        replace_if_made(target, P);
                    }
                }
            } else if (webp) {
                io->SaveToFile(frame_name(r));
            } else if (psd) {
                io->SaveToFile(_xxx_file);
            }
        }
    }

    if (png && s.png_animated) {
        run_batch_in_folder(utl_program("apng_write.bin") + " " + q(_xxx_file) + " " + q(frames + "/*.tga") + " " +
                                std::to_string(s.png_delay) + " 100",
                            get_declare_temp_folder());
    }
    // A four-sample page is only stored as a frame here. As that leaves the target absent, the
    // block below builds the WebP from it; other pages go straight to webp_write.bin.
    if (webp && n == 1) {
        if (tif_samples == 4) {
            io->LoadFromFileAuto(_tif_file);
            io->SaveToFile(frames + "/01.tga");
        } else {
            // The page's profile, when it kept one, goes into the WebP file.
            std::string cmd = utl_program("webp_write.bin") + " -metadata icc";
            if (!s.copy_alpha)
                cmd += " -noalpha";
            cmd += " -alpha_q " + std::to_string(s.webp_quality) + " -q " + std::to_string(s.webp_quality) + " " +
                   q(_tif_file) + " -o " + q(_xxx_file);
            run_batch(cmd);
        }
    }
    // Multi-page files and four-sample pages get here because nothing has written the target yet.
    // The frames become a PNG first, then that PNG becomes the WebP.
    if (webp && !plat::file_exists(_xxx_file)) {
        // apng2webp.bin is given no output name, so its result is found only if it is named after
        // its input. The PNG therefore shares the target's folder and base name.
        const std::string apng = plat::change_file_ext(_xxx_file, ".png");
        run_batch_in_folder(utl_program("apng_write.bin") + " " + q(apng) + " " + q(frames + "/*.tga") + " " +
                                std::to_string(s.webp_delay) + " 100 -z0 -i0",
                            get_declare_temp_folder());
        if (plat::file_exists(apng)) {
            std::string cmd = utl_program("apng2webp.bin");
            if (!s.webp_lossless)
                cmd += " -q" + std::to_string(s.webp_quality);
            run_batch_in_folder(cmd + " " + q(apng), get_declare_temp_folder());
            plat::delete_file(apng);
        }
    }
    if (webp && plat::file_exists(_xxx_file)) {
        // Copies the TIFF's tags into the WebP. The createdate argument is quoted because a shell
        // would take its < as a redirection.
        run_and_wait_stoppable(utl_program("exiftool.exe") + " -TagsFromFile " + q(_tif_file) + " -all:all " +
                               q("-createdate<datetimeoriginal") + "  " + q(_xxx_file) + " -overwrite_original");
        std::string target = _xxx_file;
        // ExifTool builds its output under this suffixed name before renaming it over the target.
        replace_if_made(target, _xxx_file + "_exiftool_tmp");
    }
    // No return lies between the creation of the folder and this point; a new early return would
    // have to clean up as well.
    delete_tree(frames);
    plat::delete_file(P);
    return plat::file_exists(_xxx_file) ? 0 : 1;
}

namespace {

/// Loads a page file, fits it into the thumbnail box of the slot and saves
/// it; true when the thumbnail exists afterwards.
bool make_thumbnail(const TMainSettings& s, int k, const std::string& page, const std::string& thumb, bool blend)
{
    TIXBitmap bmp;
    auto io = TImageIO::CreateFromBitmap(&bmp);
    io->LoadFromFileAuto(page);
    if (io->Aborting() || bmp.IsEmpty())
        return false;
    // Puts transparent areas on white. Thumbnails of converted pages ask for this; create_thumb
    // does not.
    if (blend)
        edit_transparency(bmp, 255, 255, 255);
    // In pixels with the fast filter. Resize type 0, the default, fits the
    // thumbnail into its box; 1 to 3 stretch it or follow the height or the
    // width, as the resize modes do.
    float w = static_cast<float>(s.thumb_width_arr[k]), h = static_cast<float>(s.thumb_height_arr[k]);
    const int type = s.thumb_resize_type_arr[k];
    // Types 1, 2 and 3 become modes 0, 1 and 2; 0 and any other value become mode 3, the fit into
    // the box.
    const int mode = type >= 1 && type <= 3 ? type - 1 : 3;
    if (edit_resize2(bmp, w, h, -1, 0, 0, mode, s.thumb_not_resize_arr[k], 1) != 0)
        return false;
    if (!s.copy_alpha)
        bmp.RemoveAlphaChannel(false);
    // At most 8 bits per sample.
    if (bmp.PixelFormat() == ix48RGB || bmp.PixelFormat() == ix32f)
        bmp.SetPixelFormat(ix24RGB);
    else if (bmp.PixelFormat() == ix16g)
        bmp.SetPixelFormat(ix8g);
    TIOParamBlock& p = io->Params();
    // A quality of zero or less means 80. The options of all three formats are set regardless of
    // which one the thumbnail's extension selects.
    p.SetJPEG_Quality(s.thumb_jpg_q_arr[k] > 0 ? s.thumb_jpg_q_arr[k] : 80);
    p.SetPNG_Compression(s.png_compression);
    p.SetPNG_Interlaced(s.png_interlaced);
    p.SetGIF_Interlaced(s.gif_interlaced);
    io->SaveToFile(thumb);
    if (io->Aborting()) {
        plat::delete_file(thumb);  // nothing half written stays
        return false;
    }
    return plat::file_exists(thumb);
}

} // namespace

// Has read1 turn the source into a temporary TIFF, then shrinks that. Exceptions from both steps
// are swallowed, so the result rests only on whether the thumbnail file exists.
int TPThread::create_thumb(int _th_ind, const std::string& _file, const std::string& _thumb_file)
{
    const std::string page = temp_path() + ".tif";
    try {
        read1->s_file = _file;
        read1->o_file = page;
        read1->CS_pstoedit = &shared_.CS_pstoedit;
        read1->vector2vector = false;
        read1->Read();
    } catch (...) {
    }
    // A failed read may leave no page, in which case there is nothing to shrink or delete.
    if (plat::file_exists(page)) {
        try {
            make_thumbnail(S(), _th_ind, page, _thumb_file, false);
        } catch (...) {
        }
        plat::delete_file(page);
    }
    return plat::file_exists(_thumb_file) ? 0 : 1;
}

// Needs the page files listed in convert1->TempFiles, so it must run after the conversion has
// filled that list and while the files still exist.
void TPThread::converted_page_thumbnails()
{
    const TMainSettings& s = S();
    for (int k = 0; k < kThumbSets; ++k) {
        if (!s.create_thumb_arr[k])
            continue;
        // Only enabled sets are emptied; a disabled one keeps its earlier list.
        thumb_files[k].clear();
        // The try sits inside the loop over sets: an exception ends the remaining pages of this
        // set, and the next set still gets its turn.
        try {
            for (const TTempFile& part : convert1->TempFiles) {
                std::string page = part.name;
                std::string made;
                const std::string ext = file_ext_lower(page);
                // The list holds extensions without the dot, so ".tif" is looked up as "tif". The
                // empty test is needed because substr(1) throws on an empty string. Types not
                // listed are first read into a temporary TIFF.
                if (!in_ext_list(";jpeg;jpg;bmp;gif;jpeg;tif;tiff;png;", ext.empty() ? ext : ext.substr(1))) {
                    made = temp_path() + ".tif";
                    read1->s_file = page;
                    read1->o_file = made;
                    read1->CS_pstoedit = &shared_.CS_pstoedit;
                    read1->vector2vector = false;
                    try {
                        read1->Read();
                    } catch (...) {
                    }
                    page = made;
                }
                if (plat::file_exists(page)) {
                    const std::string thumb = temp_path() + "." + s.thumb_ext_arr[k];
                    if (make_thumbnail(s, k, page, thumb, true))
                        thumb_files[k].push_back(thumb);
                }
                // Only the TIFF made here is deleted; the converter's own page file is left alone.
                if (!made.empty())
                    plat::delete_file(made);
                // Stops after the first page even when its thumbnail could not be made.
                if (s.thumb_first_p_arr[k])
                    break;
            }
        } catch (...) {
            // A thumbnail that cannot be made leaves the conversion as it is.
        }
    }
}

} // namespace tv
