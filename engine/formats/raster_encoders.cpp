// The newer raster formats, written by the command-line encoders of the utl
// folder from an intermediate file of the first page.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelconvert.h"
#include "engine/tools/qeldirect_util.h"
#include "imaging/codecs/jpeg2000.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tv {

using direct::exists;
using direct::q;

namespace {

/// The first page of the source in a bitmap of its own, with its loader.
struct FirstPage {
    TIXBitmap bmp;
    std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&bmp);

    /// The page as the job's profile option wants it: converted into sRGB
    /// without a profile (1), as it is with its own (2) or with the job's (3).
    bool load(const std::string& path, const TMainSettings& s)
    {
        IXGetGlobalSettings()->SetEnableCMS(s.icc_option == 1);
        try {
            io->Params().SetImageIndex(0);
            io->LoadFromFileAuto(path);
        } catch (...) {
            return false;
        }
        if (io->Aborting() || bmp.IsEmpty())
            return false;
        try {
            if (s.icc_option == 1)
                io->Params().InputICCProfile()->Clear();
            else if (s.icc_option == 3)
                io->Params().InputICCProfile()->LoadFromFile(s.icc_file);
        } catch (...) {
            // A profile file that cannot be read leaves the page's own.
        }
        return true;
    }
    /// 24-bit colour; an alpha channel is a second bitmap and stays.
    void make_24_bit()
    {
        if (bmp.PixelFormat() != ix24RGB)
            bmp.SetPixelFormat(ix24RGB);
    }
    bool save(const std::string& path)
    {
        try {
            io->SaveToFile(path);
        } catch (...) {
            return false;
        }
        return !io->Aborting() && exists(path);
    }
};

/// The shared shape of the encoders: load, prepare, save the intermediate,
/// run the encoder on it, delete it. 0 when the output exists.
int encode_through(const TMainSettings& settings, const std::string& source, const std::string& output,
                   const std::string& intermediate_ext,
                   const std::function<bool(FirstPage&, const std::string&)>& prepare_and_save,
                   const std::function<void(const std::string&)>& run)
{
    direct::Temps t;
    const std::string intermediate = t.file(intermediate_ext);
    {
        FirstPage page;
        if (!page.load(source, settings) || !prepare_and_save(page, intermediate) || !exists(intermediate))
            return TQelConvert::kFailed;
    }
    try {
        run(intermediate);
    } catch (...) {
    }
    return exists(output) ? TQelConvert::kOk : TQelConvert::kFailed;
}

/// The encoder's input: stored without deflate, which only costs time here.
bool save_png(FirstPage& page, const std::string& path)
{
    page.io->Params().SetPNG_Compression(0);
    return page.save(path);
}

/// The profile a page file carries and has not applied; empty when none.
std::string profile_of_file(const std::string& path)
{
    try {
        TImageIO io;
        io.ParamsFromFile(path);
        const TIXICC* icc = io.Params().InputICCProfile();
        if (icc && icc->Raw() && !icc->IsApplied())
            return std::string(reinterpret_cast<const char*>(icc->Raw()), std::size_t(icc->RawLength()));
    } catch (...) {
    }
    return {};
}

} // namespace

int TQelConvert::jp2_write()
{
    const TMainSettings& s = *pSettings;
    direct::Temps t;
    // libvips keeps the samples as they are and writes no profile: a page to
    // be converted into sRGB goes to it converted, and the profile to keep
    // goes into the file's header afterwards.
    std::string source = s_file;
    std::string profile = profile_of_file(s_file);
    if (s.icc_option == 1 && !profile.empty()) {
        FirstPage page;
        source = t.file(".tif");
        if (!page.load(s_file, s) || !page.save(source))
            return kFailed;
    }
    if (s.icc_option == 1)
        profile.clear();
    else if (s.icc_option == 3)
        profile = plat::read_file_bytes(s.icc_file).value_or(profile);
    std::string command = utl_program("vips/vips.exe") + " jp2ksave " + q(source) + " " + q(o_file);
    command += s.j2000_rate == 100 ? " --lossless" : " --Q " + std::to_string(s.j2000_rate);
    run_and_wait_stoppable(command);
    const int written = exists(o_file) ? kOk : simple_write();
    if (written != kOk || profile.empty())
        return written;
    const std::string with = IXJP2WithICCProfile(plat::read_file_bytes(o_file).value_or(""), profile);
    if (with.empty() || !plat::write_file_bytes(o_file, with)) {
        plat::delete_file(o_file);
        error_text = "the colour profile could not be added to the JPEG 2000 file";
        return kFailed;
    }
    return kOk;
}

int TQelConvert::webp_write()
{
    const TMainSettings& s = *pSettings;
    return encode_through(
        s, s_file, o_file, ".png",
        [&](FirstPage& page, const std::string& png) {
            page.make_24_bit();
            if (s.dpi_option == 2) {
                TIOParamBlock& p = page.io->Params();
                p.SetDpiX(s.output_dpi_x);
                p.SetDpiY(s.output_dpi_y);
                p.SetEXIF_XResolution(s.output_dpi_x);
                p.SetEXIF_YResolution(s.output_dpi_y);
                p.SetEXIF_HasEXIFData(true);
            }
            return save_png(page, png);
        },
        [&](const std::string& png) {
            // The intermediate carries the profile the output is to keep.
            std::string cmd = utl_program("webp_write.bin") + " -metadata icc";
            if (!s.copy_alpha)
                cmd += " -noalpha";
            if (s.webp_lossless)
                cmd += " -lossless " + q(png) + " -o " + q(o_file);
            else
                cmd += " -alpha_q 99 -q " + std::to_string(s.webp_quality) + " " + q(png) + " -o " + q(o_file);
            run_batch(cmd);
        });
}

int TQelConvert::avif_write()
{
    const TMainSettings& s = *pSettings;
    return encode_through(
        s, s_file, o_file, ".png",
        [&](FirstPage& page, const std::string& png) {
            page.make_24_bit();
            // The encoder's -p only premultiplies: without copying alpha the
            // channel must not reach the intermediate at all.
            if (!s.copy_alpha)
                page.bmp.RemoveAlphaChannel(false);
            return save_png(page, png);
        },
        [&](const std::string& png) {
            std::string cmd = utl_program("avifenc.exe");
            if (!s.copy_alpha)
                cmd += " -p";
            if (s.avif_quality == 100) {
                cmd += " -l";
            } else {
                const int qz = 60 - static_cast<int>(std::lround(s.avif_quality * 60.0 / 100.0));
                cmd += " --min " + std::to_string(qz) + " --max " + std::to_string(qz + 2) + " --minalpha " +
                       std::to_string(qz) + " --maxalpha " + std::to_string(qz + 2);
            }
            run_batch(cmd + " " + q(png) + " " + q(o_file));
        });
}

int TQelConvert::bpg_write()
{
    const TMainSettings& s = *pSettings;
    return encode_through(s, s_file, o_file, ".png", save_png, [&](const std::string& png) {
        std::string cmd = utl_program("bpgenc.bin");
        if (s.bpg_quality == 100)
            cmd += " -lossless -o ";
        else
            cmd += " -q " + std::to_string(std::clamp(51 - s.bpg_quality / 2, 0, 51)) + " -o ";
        run_batch(cmd + q(o_file) + " " + q(png));
    });
}

int TQelConvert::flif_write()
{
    apppath = with_backslash(app_path());
    return encode_through(
        *pSettings, s_file, o_file, ".ppm",
        [](FirstPage& page, const std::string& ppm) {
            page.make_24_bit();
            return !write_ppm(page.bmp, ppm, 1);
        },
        [&](const std::string& ppm) {
            run_batch_in_folder(utl_program("flif.exe") + " -n " + q(ppm) + " " + q(o_file), apppath);
        });
}

int TQelConvert::jxl_write()
{
    const TMainSettings& s = *pSettings;
    return encode_through(
        s, s_file, o_file, ".png",
        [](FirstPage& page, const std::string& png) { return save_png(page, png); },
        [&](const std::string& png) {
            run_batch(utl_program("jxl/cjxl.exe") + " " + q(png) + " " + q(o_file) +
                      (s.jxl_progressive ? " -p -q " : " -q ") + std::to_string(s.jxl_quality));
        });
}

int TQelConvert::jxr_write()
{
    try {
        run_batch(utl_program("hdr_read.bin") + " " + q(s_file) + " " + q(o_file) + " " +
                  std::to_string(pSettings->jxr_quality));
    } catch (...) {
        return kFailed;
    }
    return exists(o_file) ? kOk : kFailed;
}

} // namespace tv
