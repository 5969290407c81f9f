// Format finishing before a result reaches its first save place: plotter
// extensions, compressed SVG, the PDF steps and the metadata of PDF results
// and of images converted from camera files.
#include "engine/core/declare.h"
#include "engine/core/pthread.h"
#include "engine/tools/qeldirect.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

// Lowers only `s`, so `tail` must be given in lower case: "A.PDF" matches ".pdf", while a tail of
// ".PDF" would match nothing.
bool ends_with_ci(const std::string& s, const std::string& tail) { return plat::lower_ascii(s).ends_with(tail); }

} // namespace

// Puts a tool's output under the path `temp` already has, so callers keep one path while the
// content changes. The existence of `made` is the test of success: without it, `temp` stays as it
// was. If the rename fails, `made` is deleted so that it does not linger.
void TPThread::replace_if_made(std::string& temp, const std::string& made)
{
    if (made.empty() || !plat::file_exists(made))
        return;
    if (plat::rename_file(made, temp))
        return;
    plat::delete_file(made);
}

// Runs the steps in sequence, each taking `temp` as the one before left it; a step that yields no
// file passes its input on. Both parameters are in and out: `result` can get a new extension, also
// kept in `final_ext_`, and the SVG step can point `temp` to another file.
void TPThread::finish_result(std::string& temp, std::string& result)
{
    TMainSettings& s = S();
    const auto ext_case = [&](const std::string& e) { return s.lower_case_ext ? e : plat::upper_ascii(e); };

    // Plotter files keep the HPGL extension the user chose.
    if (s.dest_ext == "plt" && (s.orig_dest_ext == "hpg" || s.orig_dest_ext == "hpgl")) {
        // A job for "hpgl" gives ".hpgl"; one for "hpg" gives ".hpg" unless `hpg_save_hpgl` is
        // set. Only the destination name changes here, not the temporary file's.
        const bool hpgl = s.orig_dest_ext == "hpgl" || s.hpg_save_hpgl;
        final_ext_ = ext_case(hpgl ? ".hpgl" : ".hpg");
        result = plat::change_file_ext(result, final_ext_);
    }

    if (s.svg_compressed && !s.svg_linked_images && ends_with_ci(temp, ".svg")) {
        const std::string folder = temp_path() + "/";
        plat::force_directories(folder);
        // The gzip header records the name of the packed file, so the SVG first takes the result's
        // file name instead of its temporary one.
        const std::string moved = folder + plat::extract_file_name(result);
        if (plat::rename_file(temp, moved)) {
            try {
                // An exception is swallowed because the check for temp.gz below decides whether
                // the packing worked.
                run_batch(utl_program("7za.bin") + " a -y " + q(folder + "temp.gz") + " " + q(moved));
            } catch (...) {
            }
            const std::string packed = temp_path() + ".svgz";
            if (plat::file_exists(folder + "temp.gz") && plat::rename_file(folder + "temp.gz", packed)) {
                plat::delete_file(moved);
                temp = packed;
                final_ext_ = ext_case(".svgz");
                result = plat::change_file_ext(result, final_ext_);
            } else {
                // Without an archive the plain SVG goes back to its old path. It has to leave the
                // folder before `delete_tree`, which would remove it too.
                plat::rename_file(moved, temp);
            }
        }
        delete_tree(folder);
    }

    // Illustrator files at the PDF level the user chose (0-2: 1.2 to 1.4; 3
    // keeps the file as written).
    if (s.ai_ver >= 0 && s.ai_ver <= 2 && ends_with_ci(temp, ".ai")) {
        const std::string made = temp_path() + ".pdf";
        // The rewrite functions return true on failure. On success the thumbnail goes into the new
        // file before it replaces `temp`, which keeps its .ai ending and so skips the PDF steps
        // further down.
        const bool failed = s.ai_ver == 0   ? pdf_rewrite_12(temp, made)
                            : s.ai_ver == 1 ? pdf_rewrite_13(temp, made)
                                            : pdf_rewrite_14(temp, made);
        if (!failed) {
            if (s.ai_preview)
                add_xmp_thumbnail(made);
            replace_if_made(temp, made);
        }
    }

    // Text as outlines: every page through SVG and back; a page that cannot
    // be drawn again leaves the file as it was.
    if (s.curves_pdf && direct1 && ends_with_ci(temp, ".pdf")) {
        TQelDirect& d = *direct1;
        d.pSettings = &s;
        d.apppath = with_backslash(tv::app_path());
        d.CS_pstoedit = &shared_.CS_pstoedit;
        const std::string folder = temp_path();
        plat::force_directories(folder);
        bool complete = true;
        int pages = 0;
        // The page count is not asked for: the first page that cannot be extracted ends the loop.
        // With three pages, n = 4 fails and `pages` is 3.
        for (int n = 1;; ++n) {
            // Ten digits make the names sort in page order, 0000000002.pdf before 0000000010.pdf.
            const std::string page = folder + "/" + zero_pad(n, 10) + ".pdf";
            if (d.pdf_page(temp, page, n) != TQelDirect::kOk)
                break;
            ++pages;
            const std::string svg = temp_path() + ".svg";
            if (d.pdf2svg_pop(page, svg) == TQelDirect::kOk)
                d.convert_svg2pdf(svg, page);
            plat::delete_file(svg);
            // The page is judged by its file, not by the return codes. Merging without it would
            // silently drop a page, so one missing file gives up the whole step.
            if (!plat::file_exists(page)) {
                complete = false;
                break;
            }
        }
        // No page at all also leaves `temp` alone, as there would be nothing to merge.
        if (complete && pages > 0) {
            const std::string merged = temp_path() + ".pdf";
            if (merge_folder_pdfs(folder, merged) == 0)
                replace_if_made(temp, merged);
            plat::delete_file(merged);
        }
        delete_tree(folder);
    }

    // Results of other kinds are finished here; everything below rewrites or tags a PDF.
    if (!ends_with_ci(temp, ".pdf"))
        return;
    const std::string gs = utl_program("pdfpsai.bin");

    if (s.pdf_cmyk || s.image_res_pdf > 0) {
        const std::string made = temp_path() + ".pdf";
        std::string cmd = gs + " -dAutoRotatePages=/None" + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=pdfwrite";
        if (s.pdf_cmyk)
            cmd += " -sColorConversionStrategy=CMYK -sColorConversionStrategyForImages=CMYK"
                   " -dProcessColorModel=/DeviceCMYK";
        // The setting is the index: 2 adds -dPDFSETTINGS=/ebook. At 0, when only CMYK is asked
        // for, or above 3, no preset is passed.
        static const char* presets[] = {"", "/screen", "/ebook", "/printer"};
        if (s.image_res_pdf >= 1 && s.image_res_pdf <= 3)
            cmd += std::string(" -dPDFSETTINGS=") + presets[s.image_res_pdf];
        cmd += " -sOutputFile=" + q(made) + " " + q(temp);
        run_and_wait_stoppable(cmd);
        replace_if_made(temp, made);
    }

    // PDF/A forbids encryption, so it takes precedence and the passwords are then ignored. The
    // permission flags count only in the password branch, which needs a switched-on password that
    // is not blank.
    if (s.create_pdf_a) {
        const std::string made = temp_path() + ".pdf";
        // Ghostscript processes its input files in order, so the PDF/A definitions stand before
        // the document.
        run_batch_in_folder(gs + gs_safety() + " -dPDFA -dNOOUTERSAVE -sDEVICE=pdfwrite -o " + q(made) +
                                " -dPDFACompatibilityPolicy=1 " + q(app_path + "utl/pdfa_def.ps") + " " + q(temp),
                            plat::extract_file_dir(made));
        replace_if_made(temp, made);
    } else if ((s.pdf_set_user_password && !plat::trim(s.pdf_user_password).empty()) ||
               (s.pdf_set_owner_password && !plat::trim(s.pdf_owner_password).empty())) {
        const std::string made = temp_path() + ".pdf";
        std::string cmd = utl_program("pdfmerge.bin") + " " + q(temp) + " output " + q(made);
        if (s.pdf_set_user_password)
            cmd += " user_pw " + q(s.pdf_user_password);
        if (s.pdf_set_owner_password)
            cmd += " owner_pw " + q(s.pdf_owner_password);
        if (s.pdf_allow_printing)
            cmd += " allow Printing";
        if (s.pdf_allow_editing)
            cmd += " allow ModifyContents";
        if (s.pdf_allow_copying)
            cmd += " allow CopyContents";
        run_and_wait_stoppable(cmd);
        replace_if_made(temp, made);
    }

    if (s.rotate_pdf > 0) {
        const std::string made = temp_path() + ".pdf";
        pdf_rotate_pages(temp, made, s.rotate_pdf);
        replace_if_made(temp, made);
    }

    if (s.create_linearized_pdf) {
        const std::string made = temp_path() + ".pdf";
        run_batch_in_folder(utl_program("qpdf/qpdf.exe") + " --linearize " + q(temp) + "  " + q(made),
                            app_path + "utl/qpdf/");
        replace_if_made(temp, made);
    }

    // Every PDF result gets the job's title, author, subject and keywords and
    // this program as creator and producer.
    std::string args = " -all=";
    // The arguments first clear all tags, then copy those of a PDF source back. Excluded are the
    // fields the job sets itself, plus creator, producer and the dates, so that the source's
    // values do not return.
    if (ends_with_ci(original_file_name, ".pdf") && s.copy_exif) {
        args += " -TagsFromFile " + q(original_file_name) + " -all:all";
        if (s.set_exif_title)
            args += " -x title";
        if (s.set_exif_author)
            args += " -x author";
        if (s.set_exif_subject)
            args += " -x subject";
        if (s.set_exif_keywords)
            args += " -x keywords";
        args += " -x creator -x producer -x createdate -x modifydate";
    }
    std::vector<std::string> text_files;
    // The "<=" form makes exiftool read the value from a file, which keeps quotes and line breaks
    // in the user's text off the command line.
    const std::pair<bool, std::pair<const char*, const std::string*>> tags[] = {
        {s.set_exif_title, {"-title<=", &s.exif_title}},
        {s.set_exif_author, {"-author<=", &s.exif_author}},
        {s.set_exif_subject, {"-subject<=", &s.exif_subject}},
        {s.set_exif_keywords, {"-keywords<=", &s.exif_keywords}},
    };
    for (const auto& [on, tag] : tags) {
        if (!on)
            continue;
        const std::string txt = temp_path() + ".txt";
        plat::write_file_bytes(txt, *tag.second);
        // The text files must last until exiftool has run, so they are collected and deleted after
        // it.
        text_files.push_back(txt);
        args += " " + q(tag.first + txt);
    }
    args += " -creator=" + q("Tervalon 8.0") + " -producer=" + q("Tervalon 8.0");
    // With no -TagsFromFile given in this case, the date comes from `temp` itself. The quotes keep
    // a shell from taking "<" as a redirection.
    if (!s.copy_exif)
        args += " " + q("-createdate<FileCreateDate") + " " + q("-modifydate<FileCreateDate");
    // Copying from the source can bring its XMP fields along, so these are emptied after the copy.
    args += " -XMP:Subject= -XMP:Title= -XMP:Author= -XMP:Keywords= -XMP:Creator= -XMP:Producer=";
    run_and_wait_stoppable(utl_program("exiftool.exe") + " -overwrite_original" + args + " " + q(temp));
    for (const std::string& t : text_files)
        plat::delete_file(t);
}

// Copies the camera file's tags into a converted image, and only when both `copy_iptc` and
// `copy_exif` are on. Results with an extension outside the list, such as .png, are left
// unchanged.
void TPThread::camera_metadata(std::string& temp)
{
    const TMainSettings& s = S();
    if (!from_raw || !s.copy_iptc || !s.copy_exif)
        return;
    const std::string t = plat::lower_ascii(temp);
    bool taken = false;
    for (const char* e : {".webp", ".tif", ".tiff", ".jpeg", ".jpg", ".psd"})
        taken = taken || t.ends_with(e);
    if (!taken)
        return;
    std::string excl;
    // The camera's colour space tag may not describe pixels converted to an sRGB profile, so it is
    // not copied. The match ignores case and looks anywhere in `icc_file`.
    if (s.icc_option == 3 && plat::lower_ascii(s.icc_file).find("srgb") != std::string::npos)
        excl += " -x colorspace";
    const std::pair<bool, const char*> flags[] = {
        {s.set_exif_title, " -x xptitle"},     {s.set_exif_subject, " -x xpsubject"},
        {s.set_exif_keywords, " -x xpkeywords"}, {s.set_exif_comment, " -x xpcomment"},
        {s.set_exif_author, " -x xpauthor"},   {s.set_exif_copyright, " -x copyright"},
        {s.set_exif_color, " -x colorspace"},
    };
    for (const auto& [on, x] : flags)
        if (on)
            excl += x;
    std::string cmd = utl_program("exiftool.exe") + " -TagsFromFile " + q(file_name) + " -all:all " +
                      q("-createdate<datetimeoriginal");
    // Orientation 1 means upright; a copied camera value could make viewers turn the picture
    // again. A .cr3 converted to .tif is reset to 1, while one converted to .jpg keeps the copied
    // value.
    if (!(ends_with_ci(file_name, ".cr3") && t.ends_with(".jpg")))
        cmd += " -orientation#=1";
    cmd += excl + " " + q(temp) + " -overwrite_original";
    run_and_wait_stoppable(cmd);
    // Exiftool writes to this side file before renaming it over the original. If the rename did
    // not happen, the finished file is taken from here; otherwise nothing is found and `temp`
    // stands.
    replace_if_made(temp, temp + "_exiftool_tmp");
}

} // namespace tv
