#include "engine/formats/qelconvert.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "imaging/io/iocolor.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <string_view>

namespace tv {

namespace {

bool in_list(std::string_view list, const std::string& key) { return list.find(key) != std::string_view::npos; }

std::string quoted(const std::string& path) { return plat::quote_argument(path); }

} // namespace

int TQelConvert::Convert()
{
    result_pages = -1;
    to_eps = false;
    error_text.clear();
    apppath = with_backslash(app_path());
    TMainSettings& settings = *pSettings;
    const std::string key = ";" + plat::lower_ascii(settings.dest_ext) + ";";

    TempFiles.clear();
    switch (settings.multipage_option) {
    case 1:
    case 3:
        TempFiles.push_back({o_file, 0, ""});
        break;
    case 2:
    case 4:
        o_file = settings.temp_multi_file;
        TempFiles.push_back({o_file, 0, ""});
        break;
    default:
        break;
    }
    return dispatch(key);
}

int TQelConvert::dispatch(const std::string& key)
{
    TMainSettings& settings = *pSettings;
    // The order matters where the lists overlap: a searchable PDF before the
    // PDF writer, a multi-size icon before the library, PCL before the vector
    // list, and SVG reaches the vector list only without the raster wrapper.
    if (key == ";pdf;" && settings.create_searchable_pdf)
        return to_pdf_with_ocr(s_file, o_file);
    if (key == ";ico;" && settings.ico_create_multi_size)
        return ico_write();
    if (in_list(";jpeg;jpg;bmp;gif;jp2;pcx;png;tga;tif;tiff;ico;psd;ppm;pgm;", key))
        return library_list_write(key);
    if (key == ";pcl;")
        return pcl_write();
    if (in_list(";ai;pdf;eps;ps;epi;", key))
        return (key == ";pdf;" || key == ";ai;") ? adobe_write() : through_pdf();
    if (in_list(";cin;dcx;dis;hru;mtv;db;prc;rad;pic;rla;qrt;sgi;wrl;iff;", key))
        return save_more();
    if (key == ";swf;")
        return simple_write();
    if (key == ";jxr;")
        return jxr_write();
    if (key == ";svg;" && settings.svg_raster)
        return svg_raster_write();
    if (key == ";wpg;")
        return wpg_write();
    if (in_list(";wmf;emf;wmz;cgm;dgn;drw;dxf;dwg;dwf;shp;gbr;pct;mif;plt;pcl;svg;stl;", key)) {
        if (key == ";gbr;")
            return settings.gbr_type == 1 ? gimp_gbr_write() : vec_write_new();
        if (key == ";wmf;" || key == ";emf;")
            return through_svg();
        return vec_write_new();
    }
    if (key == ";webp;" || key == ";webpll;")
        return webp_write();
    if (key == ";bpg;")
        return bpg_write();
    if (key == ";flif;")
        return flif_write();
    if (key == ";dds;" || in_list(";fits;fax;xbm;xpm;", key))
        return i_magick();
    if (key == ";cal;" || key == ";cg4;")
        return cal_write();
    if (key == ";avif;")
        return avif_write();
    if (key == ";jxl;")
        return jxl_write();
    return kNoWriter;
}

int TQelConvert::library_list_write(const std::string& key)
{
    TMainSettings& settings = *pSettings;
    if (plat::lower_ascii(settings.orig_dest_ext) != "webp" && key != ";psd;") {
        return key == ";jp2;" ? jp2_write() : simple_write();
    }

    // A WebP job, or Photoshop output: ImageMagick writes the file.
    const std::string options = key == ";psd;" ? " -compress rle" : "";
    if (settings.multipage_option == 2) {
        const std::string tif = temp_path() + ".tif";
        run_and_wait_stoppable(utl_program("convert.bin") + options + " " + quoted(s_file) + " " + quoted(tif));
        if (!plat::file_exists(tif))
            return kNoIntermediate;
        s_file = tif;
        const int code = simple_write();
        plat::delete_file(tif);
        return code;
    }
    // ImageMagick keeps the source's profile as it is: converting into sRGB
    // and assigning the job's profile are operations it is given.
    std::string profile, srgb;
    if (settings.icc_option == 1) {
        srgb = temp_path() + ".icc";
        if (IXSaveSRGBProfile(srgb))
            profile = " -profile " + quoted(srgb) + " +profile icc";
    } else if (settings.icc_option == 3 && plat::file_exists(settings.icc_file)) {
        profile = " +profile icc -profile " + quoted(settings.icc_file);
    }
    run_and_wait_stoppable(utl_program("convert.bin") + options + " " + quoted(s_file) + profile + " " + quoted(o_file));
    if (!srgb.empty())
        plat::delete_file(srgb);
    return plat::file_exists(o_file) ? kOk : simple_write();
}

int TQelConvert::through_pdf()
{
    const std::string saved = o_file;
    to_eps = true;
    o_file = temp_path() + ".pdf";
    const std::string pdf = o_file;
    adobe_write();
    to_eps = false;
    int result = kNoIntermediate;
    if (plat::file_exists(pdf)) {
        direct1.pSettings = pSettings;
        direct1.CS_pstoedit = CS_pstoedit;
        // The converter lives as long as the worker: the pages of an earlier
        // file are not this file's.
        direct1.TempFiles.clear();
        std::string source = pdf;
        const TMainSettings& s = *pSettings;
        if ((s.multipage_option == 2 || s.multipage_option == 4) && file_ext_lower(saved) == ".ps" &&
            plat::file_size_of(saved) > 0) {
            // One document for all the files: the pages the shared file holds
            // come first, then this file's, with the images kept lossless.
            const std::string joined = temp_path() + ".pdf";
            run_and_wait_stoppable(utl_program("pdfpsai.bin") +
                                   " -dSAFER -dBATCH -dNOPAUSE -dAutoFilterColorImages=false"
                                   " -dAutoFilterGrayImages=false -dColorImageFilter=/FlateEncode"
                                   " -dGrayImageFilter=/FlateEncode -sDEVICE=pdfwrite -sOutputFile=" +
                                   quoted(joined) + " " + quoted(saved) + " " + quoted(pdf));
            source = joined;
        }
        // Pages that could not be joined are not written over.
        result = plat::file_exists(source) ? direct1.adobe(source, saved) : kFailed;
        if (source != pdf)
            plat::delete_file(source);
        plat::delete_file(pdf);
        if (result == kOk && !direct1.TempFiles.empty()) {
            // EPS pages, one file each.
            TempFiles.clear();
            for (const TTempFile& f : direct1.TempFiles)
                TempFiles.push_back({f.name, f.page, ""});
        }
        // A PostScript document is the one file under the saved name, which
        // the list already names.
    }
    o_file = saved;
    return result;
}

int TQelConvert::through_svg()
{
    const std::string saved = o_file;
    o_file = temp_path() + ".svg";
    const std::string svg = o_file;
    vec_write_new();  // judged by its SVG, not by its code
    int result = kNoIntermediate;
    if (plat::file_exists(svg)) {
        direct1.pSettings = pSettings;
        direct1.CS_pstoedit = CS_pstoedit;
        result = direct1.vec2vec(svg, saved);
        plat::delete_file(svg);
    }
    o_file = saved;
    return result;
}

} // namespace tv
