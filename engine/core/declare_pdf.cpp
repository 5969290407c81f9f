// Page-level work on finished PDF files through the PDF toolkit
// (pdfmerge.bin) and the page scaler (spdf.exe): merging, dropping blank
// pages, turning, scaling, thickening lines, and the image test.
#include "engine/core/declare.h"
#include "engine/core/text_lines.h"

#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cmath>
#include <cstdio>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

/// Gives `made` the name `destination`, replacing what was there; the old
/// file stays until the new one takes its name.
bool replace_with(const std::string& made, const std::string& destination)
{
    if (plat::rename_file(made, destination))
        return true;
    // Another file system: a complete copy beside the destination first.
    const std::string part = destination + ".part" + file_ext(made);
    if (plat::copy_file(made, part) && plat::file_size_of(part) == plat::file_size_of(made) &&
        plat::rename_file(part, destination)) {
        plat::delete_file(made);
        return true;
    }
    plat::delete_file(part);
    return false;
}

} // namespace

int merge_folder_pdfs(const std::string& folder, const std::string& destination)
{
    const std::string base = plat::with_slash(folder);
    const std::string merged = base + "merged.pdf";
    const std::string merged2 = base + "merged2.pdf";
    bool first = true;
    for (const std::string& name : plat::list_folder(folder)) {
        const std::string lower = plat::lower_ascii(name);
        if (!lower.ends_with(".pdf") || lower == "merged.pdf" || lower == "merged2.pdf" ||
            !plat::file_exists(base + name))
            continue;
        if (first) {
            plat::copy_file(base + name, merged);
            first = false;
            continue;
        }
        run_and_wait_stoppable(utl_program("pdfmerge.bin") + " " + q(merged) + " " + q(base + name) + " cat output " +
                               q(merged2));
        // A file that could not be added fails the whole merge: no result
        // with pages missing.
        plat::delete_file(merged);
        plat::rename_file(merged2, merged);
    }
    // An earlier destination gives way to the new merge; a merge that failed
    // leaves it alone and reports the failure.
    bool placed = false;
    if (plat::file_exists(merged)) {
        placed = replace_with(merged, destination);
        if (!placed)
            plat::delete_file(merged);
    }
    return placed && plat::file_exists(destination) ? 0 : 1;
}

int pdf_remove_blank_pages(const std::string& pdf, int accuracy)
{
    const std::string folder = temp_path() + "/";
    plat::force_directories(folder);
    int kept = 0, dropped = 0;
    for (int c = 1;; ++c) {
        const std::string page = folder + zero_pad(kept + 1, 9) + ".pdf";
        run_batch_in_folder(utl_program("pdfmerge.bin") + " " + q(pdf) + " cat " + std::to_string(c) + " output " +
                                q(page),
                            app_path() + "utl/");
        if (!plat::file_exists(page))
            break;
        if (pdf_page_is_blank(page, accuracy)) {
            plat::delete_file(page);  // the next page takes its number
            ++dropped;
        } else {
            ++kept;
        }
    }
    // The PDF stays until its replacement is complete; it goes only when
    // every page it had was blank.
    if (kept == 0 && dropped > 0)
        plat::delete_file(pdf);
    else if (kept > 0 && dropped > 0)
        merge_folder_pdfs(folder, pdf);
    delete_tree(folder);
    return 0;
}

int pdf_rotate_pages(const std::string& source, const std::string& destination, int mode)
{
    const std::string tool = utl_program("pdfmerge.bin");
    const std::string utl = app_path() + "utl/";
    if (mode >= 1 && mode <= 3) {
        static const char* ops[] = {"", "rotate 1-endright", "rotate 1-endleft", "rotate 1-enddown"};
        run_batch_in_folder(tool + " " + q(source) + " " + ops[mode] + " output " + q(destination), utl);
        return plat::file_exists(destination) ? 0 : 1;
    }
    const std::string listing = temp_path() + ".txt";
    run_batch_in_folder(tool + " " + q(source) + " dump_data > " + q(listing), utl);
    TTextLines t;
    std::string op = "rotate";
    bool any = false;
    if (t.load(listing)) {
        int page = 0;
        for (const std::string& line : t.lines) {
            if (line.compare(0, 20, "PageMediaDimensions:") != 0)
                continue;
            ++page;
            const std::string dims = plat::trim(line.substr(20));
            const size_t blank = dims.find(' ');
            const float w = parse_float_any_separator(dims.substr(0, blank));
            const float h = blank == std::string::npos ? 0.0f : parse_float_any_separator(plat::trim(dims.substr(blank)));
            if ((mode == 4 && w > h) || (mode == 5 && w < h)) {
                op += " " + std::to_string(page) + (mode == 4 ? "left" : "right");
                any = true;
            }
        }
    }
    plat::delete_file(listing);
    if (any)
        run_batch_in_folder(tool + " " + q(source) + " " + op + " output " + q(destination), utl);
    else if (t.lines.size() > 0)
        plat::copy_file(source, destination);  // no page needs turning
    return plat::file_exists(destination) ? 0 : 1;
}

bool pdf_scale_pages(const std::string& source, const std::string& destination, double factor)
{
    const std::string f = decimal_text(factor);
    run_batch(utl_program("spdf.exe") + " -scale-page " + q(f + " " + f) + " " + q(source) + " -o " + q(destination));
    return !plat::file_exists(destination);
}

void pdf_scale_to_paper(const std::string& pdf, const std::string& paper_code, int drawing_width, int drawing_height,
                        float factor)
{
    struct Paper {
        const char* code;
        int w, h;
    };
    static const Paper papers[] = {{"0", 841, 1189}, {"1", 594, 841},  {"2", 420, 594},  {"3", 297, 420},
                                   {"4", 210, 297},  {"5", 148, 210},  {"6", 105, 148},  {"7", 176, 250},
                                   {"8", 216, 279},  {"9", 216, 356},  {"10", 279, 432}, {"11", 279, 432},
                                   {"13", 432, 559}, {"14", 559, 864}, {"15", 864, 1118}};
    std::string code = paper_code;
    const bool landscape = !code.empty() && code.front() == '!';
    if (landscape)
        code.erase(0, 1);
    int W = 0, H = 0;
    for (const Paper& p : papers)
        if (code == p.code) {
            W = p.w;
            H = p.h;
        }
    if (landscape)
        std::swap(W, H);
    const float dw = static_cast<float>(drawing_width) * factor;
    const float dh = static_cast<float>(drawing_height) * factor;
    // A paper outside the table, or a drawing without a size, has nothing to
    // fit: the PDF stays as it is.
    if (W <= 0 || H <= 0 || dw <= 0 || dh <= 0)
        return;
    const float scale = 1.0f / std::min(static_cast<float>(W) / dw, static_cast<float>(H) / dh);
    if (!std::isfinite(scale) || scale <= 0)
        return;
    const std::string made = temp_path() + ".pdf";
    run_batch(utl_program("spdf.exe") + " -scale-to-fit " +
              q(std::to_string(W) + "mm " + std::to_string(H) + "mm") + " -scale-to-fit-scale " + decimal_text(scale) +
              " " + q(pdf) + " -o " + q(made));
    if (plat::file_exists(made)) {
        replace_with(made, pdf);
        plat::delete_file(made);
    }
}

bool pdf_thin_lines(const std::string& source, const std::string& destination, int tenths)
{
    const double width = std::round(tenths / 10.0 * 100.0) / 100.0;
    run_batch(utl_program("spdf.exe") + " -thinlines " + decimal_text(width) + " " + q(source) + " -o " +
              q(destination));
    return !plat::file_exists(destination);
}

bool pdf_has_images(const std::string& pdf)
{
    int counts[4] = {0, 0, 0, 0};
    const char* words[] = {"/imageb", "/imagec", "/imagei", "/image"};
    for (int i = 0; i < 4; ++i) {
        const std::string out = temp_path() + ".txt";
        run_batch("find.exe /I " + q(words[i]) + " " + q(pdf) + " > " + q(out));
        counts[i] = count_word_in_file(words[i], out);
        plat::delete_file(out);
    }
    // A PDF that names only the image procedure sets has no image object.
    return counts[0] + counts[1] + counts[2] != counts[3];
}

} // namespace tv
