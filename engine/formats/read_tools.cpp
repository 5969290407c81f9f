// Rare raster formats that one program of the tool folder decodes: it writes
// o_file itself, or an intermediate image that becomes o_file here.
#include "engine/formats/read_tools.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

int result_of(const std::string& file) { return plat::file_exists(file) ? 0 : 1; }

/// Runs the tool, then loads the intermediate image it wrote, deletes it and
/// saves the image as `out`.
int intermediate_read(const std::string& command, const std::string& image, const std::string& out)
{
    try {
        run_and_wait_stoppable(command);
        if (plat::file_exists(image)) {
            TIXBitmap bitmap;
            auto io = TImageIO::CreateFromBitmap(&bitmap);
            io->LoadFromFileAuto(image);
            // The pixels are in memory by now, so the file can go before the save. The second
            // deletion below covers the cases where the load threw or was never reached.
            plat::delete_file(image);
            if (!io->Aborting() && !bitmap.IsEmpty())
                io->SaveToFile(out);
        }
    } catch (const std::exception&) {
        // Only the files decide.
    }
    plat::delete_file(image);
    return result_of(out);
}

// Returns 0 when the file's parameters cannot be read, which leaves the page loop of
// vsi_detail_page without a turn. Otherwise the count is at least 1, so a file that reports none
// is still tried.
int page_count_of(TImageIO& io, const std::string& tiff)
{
    io.ParamsFromFile(tiff);
    if (io.Aborting())
        return 0;
    return std::max(1, static_cast<int>(io.Params().TIFF_ImageCount()));
}

/// A gzip-packed metafile (.wmz, .emz) unpacked to `out`.
bool gunzip(const std::string& packed, const std::string& out)
{
    // zlib hands through data that has no gzip header unchanged, so a plain metafile under a
    // packed name gets through as well.
    gzFile in = gzopen(packed.c_str(), "rb");
    if (!in)
        return false;
    std::string bytes;
    char buf[65536];
    int n = 0;
    while ((n = gzread(in, buf, sizeof buf)) > 0)
        bytes.append(buf, static_cast<size_t>(n));
    // gzread gives 0 at the end of the data and a negative number on an error, so the last value
    // tells a finished read from a broken one.
    const bool ok = n == 0;
    gzclose(in);
    // Nothing is written before the whole stream has been read, and an empty result counts as a
    // failure.
    return ok && !bytes.empty() && plat::write_file_bytes(out, bytes);
}

} // namespace

// Picks the page with the largest area among those with more than ten colours. Of page 0 with 500
// x 400 in 200 colours, page 1 with 2000 x 1500 in 3 and page 2 with 1000 x 800 in 5000, it
// returns 2. The result is -1 when no page could be read.
int vsi_detail_page(const std::string& tiff)
{
    TIXBitmap page;
    auto io = TImageIO::CreateFromBitmap(&page);
    const int pages = page_count_of(*io, tiff);
    int best = -1;
    std::int64_t best_area = -1;
    bool any = false;
    for (int i = 0; i < pages; ++i) {
        io->SetAborting(false);
        io->Params().SetImageIndex(i);
        io->LoadFromFile(tiff);
        if (io->Aborting() || page.IsEmpty())
            continue;
        any = true;
        auto proc = TImageProc::CreateFromBitmap(&page);
        if (proc->CalcImageNumColors() <= 10)
            continue;
        // The product is taken in 64 bits: a page of 50000 x 50000 has 2.5 billion pixels, more
        // than a 32-bit int holds. On equal areas the earlier page stays.
        const std::int64_t area = std::int64_t(page.Width()) * page.Height();
        if (area > best_area) {
            best_area = area;
            best = i;
        }
    }
    // Some page was readable but none had more than ten colours, so the first page is named
    // instead of reporting a failure.
    if (best < 0 && any)
        best = 0;
    return best;
}

int TQelRead::cpc_read()
{
    try {
        // yes.txt is a bare name that feeds the program's standard input, so this run needs the
        // tool folder as its working folder. The real conversion follows as a second run.
        run_batch_in_folder(utl_program("cpc_read.exe") + " < " + q("yes.txt"), apppath + "utl");
        run_and_wait_stoppable(utl_program("cpc_read.exe") + " " + q(s_file) + " -o " + q(o_file));
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::flif_read()
{
    const std::string t = temp_path() + ".ppm";
    // The tool's PPM is only a stage on the way; intermediate_read loads it, saves it as o_file
    // and deletes it.
    return intermediate_read(utl_program("flif.exe") + " -n " + q(s_file) + " " + q(t), t, o_file);
}

int TQelRead::kap_read()
{
    const std::string t = temp_path() + ".ppm";
    return intermediate_read(utl_program("kap_read.bin") + " " + q(s_file) + " " + q(t), t, o_file);
}

int TQelRead::pdn_read()
{
    const std::string t = temp_path() + ".bmp";
    return intermediate_read(utl_program("pdn2bmp.bin") + " /outfile=" + q(t) + " " + q(s_file), t, o_file);
}

int TQelRead::ntf_read()
{
    try {
        run_and_wait_stoppable(utl_program("ntf/ntf_read.bin") + " " + q(s_file) + " " + q(o_file));
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::exr_read()
{
    try {
        run_batch(utl_program("iv32.bin") + " " + q(s_file) + " /convert=" + q(o_file));
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::jxl_read()
{
    const std::string t = temp_path() + ".png";
    try {
        run_and_wait_stoppable(utl_program("jxl/djxl.exe") + " " + q(s_file) + " " + q(t));
        if (plat::file_exists(t))
            save_uncompressed_tiff(t, o_file);
    } catch (const std::exception&) {
    }
    // Stands outside the try block, so the PNG is removed even when the tool or the conversion
    // threw.
    plat::delete_file(t);
    return result_of(o_file);
}

int TQelRead::im_read()
{
    try {
        run_batch(utl_program("convert.bin") + " " + q(s_file) + " -depth 8 -compress lzw " + q(o_file));
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

// Differs from im_read in setting no sample depth, which leaves that choice to the converter.
int TQelRead::dds_read()
{
    try {
        run_batch(utl_program("convert.bin") + " " + q(s_file) + " -compress lzw " + q(o_file));
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

// Combines two decoders: f300_plus first writes o_file, then the HDR tool supplies the colours,
// and an alpha channel found in the first result is carried over to them. If the first step fails,
// the second is not tried.
int TQelRead::hdr_read()
{
    const int converted = f300_plus();
    if (converted != kOk)
        return converted;
    const std::string t = temp_path() + ".tif";
    try {
        TIXBitmap image;
        auto io = TImageIO::CreateFromBitmap(&image);
        io->LoadFromFile(o_file);
        std::unique_ptr<TIXBitmap> alpha;
        // The alpha is copied into a bitmap of its own, to be joined with colours that are loaded
        // into another image later.
        if (!io->Aborting() && image.HasAlphaChannel()) {
            alpha = std::make_unique<TIXBitmap>();
            alpha->Assign(image.AlphaChannel());
        }
        // The decoder writes beside o_file: when it fails, the converter's
        // result stays whole and counts.
        run_batch(utl_program("hdr_read.bin") + " " + q(s_file) + " " + q(t));
        if (plat::file_exists(t)) {
            TIXBitmap colours;
            auto cio = TImageIO::CreateFromBitmap(&colours);
            cio->LoadFromFile(t);
            // The same name is used for the combined picture below, so the decoder's file has to
            // go first; the existence check after the save then speaks only for the new one.
            plat::delete_file(t);
            if (!cio->Aborting() && !colours.IsEmpty()) {
                if (alpha) {
                    if (colours.PixelFormat() != ix24RGB)
                        colours.SetPixelFormat(ix24RGB);
                    // Alpha and colours can be joined only pixel by pixel. When the sizes differ,
                    // the colours are saved without alpha.
                    if (alpha->Width() == colours.Width() && alpha->Height() == colours.Height()) {
                        colours.AlphaChannel()->Assign(alpha.get());
                        // Four samples of 8 bits are the three colours and the alpha.
                        cio->Params().SetBitsPerSample(8);
                        cio->Params().SetSamplesPerPixel(4);
                    }
                }
                cio->SaveToFile(t);
                if (!cio->Aborting() && plat::file_exists(t)) {
                    // The converter's picture is given up only now that the new file was saved
                    // without an abort.
                    plat::delete_file(o_file);
                    plat::rename_file(t, o_file);
                }
            }
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(t);
    return plat::file_exists(o_file) ? kOk : converted;
}

int TQelRead::vsi_read()
{
    const std::string copy = temp_path() + ".tif";
    try {
        plat::copy_file(s_file, copy);
        // The page is chosen by decoding each one, and the chosen page is then loaded again for
        // the output. A result of -1 skips the load, and the missing o_file reports the failure.
        const int page = vsi_detail_page(copy);
        if (page >= 0) {
            TIXBitmap image;
            auto io = TImageIO::CreateFromBitmap(&image);
            io->Params().SetImageIndex(page);
            io->LoadFromFile(copy);
            if (!io->Aborting() && !image.IsEmpty()) {
                // The index still holds the page that was loaded, say 3, while the output has a
                // single page, so it goes back to 0 before the save.
                io->Params().SetImageIndex(0);
                io->SaveToFile(o_file);
            }
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(copy);
    return result_of(o_file);
}

int TQelRead::winfax2tif(int pages)
{
    try {
        run_batch_in_folder(utl_program("winfax.bin") + " " + q(s_file) + " " + q(o_file) + " " +
                                std::to_string(pages),
                            apppath + "utl");
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

// The text becomes a PDF that adobe_read renders. That method takes its input from the object, so
// s_file points to the PDF for the length of the call.
int TQelRead::txt_read()
{
    const std::string pdf = temp_path() + ".pdf";
    int result = kFailed;
    try {
        run_batch_in_folder(utl_program("text2pdf.exe") + " " + q(s_file) + " > " + q(pdf), apppath + "utl");
        if (plat::file_size_of(pdf) > 0) {
            const std::string source = s_file;
            s_file = pdf;
            // s_file has to be put back on both ways out. Otherwise later code would take the
            // deleted temporary PDF for the source.
            try {
                result = adobe_read(100);
            } catch (...) {
                s_file = source;
                throw;
            }
            s_file = source;
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(pdf);
    // The file has the last word: with o_file present the result is kOk whatever adobe_read
    // returned, and a kOk without a file becomes kFailed. Other codes pass through.
    return plat::file_exists(o_file) ? kOk : (result == kOk ? kFailed : result);
}

// The document becomes a PDF first and then a 24-bit TIFF. Without settings the zoom is 100 and no
// font folder is passed.
int TQelRead::doc_read()
{
    const std::string pdf = temp_path() + ".pdf";
    try {
        run_batch(utl_program("w2p.bin") + " /source " + q(s_file) + " /target " + q(pdf));
        if (plat::file_exists(pdf)) {
            const TMainSettings* s = pSettings;
            const int zoom = s ? s->vector_zoom : 100;
            const std::string fonts = s ? plat::trim(s->adobe_font_path) : std::string();
            std::string cmd =
                utl_program("pdfpsai.bin") + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -sCompression=lzw";
            if (!fonts.empty())
                cmd += " -sFONTPATH=" + q(fonts);
            // Zoom 100 means 120 dpi and 150 means 180. The division drops fractions, so 33 gives
            // 39.
            cmd += " -dGraphicsAlphaBits=4 -dTextAlphaBits=4 -r" + std::to_string(zoom * 120 / 100) +
                   " -sOutputFile=" + q(o_file) + " " + q(pdf);
            run_batch(cmd);
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(pdf);
    return result_of(o_file);
}

int TQelRead::emf_wmf()
{
    // `meta` names the file to draw, either the source or its unpacked copy. `unpacked` stays
    // empty unless a copy was made, and so decides about the deletion at the end.
    std::string meta = s_file;
    std::string unpacked;
    const std::string ext = file_ext_lower(s_file);
    try {
        if (ext == ".wmz" || ext == ".emz") {
            unpacked = temp_path() + (ext == ".wmz" ? ".wmf" : ".emf");
            if (!gunzip(s_file, unpacked)) {
                plat::delete_file(unpacked);
                return kFailed;
            }
            meta = unpacked;
        }
        TIXBitmap probe;
        auto io = TImageIO::CreateFromBitmap(&probe);
        io->ParamsFromFile(meta);
        const int zoom = pSettings ? pSettings->vector_zoom : 100;
        // The drawing's own size is scaled by the zoom: 800 x 600 at 150 gives 1200 x 900.
        const int w = io->Params().Width() * zoom / 100, h = io->Params().Height() * zoom / 100;
        run_batch(utl_program("wmf_read.bin") + " " + q(meta) + " " + q(o_file) + " " + std::to_string(w) + " " +
                  std::to_string(h));
        // A few hundred bytes are an empty picture, not the drawing.
        if (plat::file_exists(o_file) && plat::file_size_of(o_file) < 300)
            plat::delete_file(o_file);
    } catch (const std::exception&) {
    }
    // Deletes only the unpacked copy; a source that was not packed is left alone.
    if (!unpacked.empty())
        plat::delete_file(unpacked);
    return result_of(o_file);
}

} // namespace tv
