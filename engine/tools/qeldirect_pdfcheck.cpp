// What a file claims to be by its first text line, whether its first page is
// gray, and PDF rewritten through Ghostscript: page by page with the job's
// colour and image options, one page, a selection of pages, or searchable
// through OCR.
#include "engine/tools/qeldirect.h"

#include "engine/tools/qeldirect_gs.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/datetime.h"
#include "platform/text.h"

#include <climits>
#include <fstream>

namespace tv {

using namespace direct;

namespace {

/// The first text line of a file, lower-cased (at most 1 KiB of it).
std::string first_line_lower(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    char c = 0;
    // The size test comes first, so a binary file without line breaks costs at most 1024 bytes. A
    // file that cannot be opened gives an empty line, which the PDF checks answer with false.
    while (line.size() < 1024 && in.get(c) && c != '\n' && c != '\r')
        line += c;
    return plat::lower_ascii(line);
}

/// The highest page a page list names; INT_MAX when a range is open ("5-").
int last_named_page(const std::string& list)
{
    // Zero means that no page was named, and the page loop in pdf2pdf_pages then does not run.
    int last = 0;
    std::string item;
    // The added comma closes the last item like the others. "1,3-7,5" yields 1, 7 and 5, so the
    // result is 7.
    const std::string text = list + ",";
    for (const char c : text) {
        if (c != ',') {
            item += c;
            continue;
        }
        const std::string t = plat::trim(item);
        item.clear();
        const size_t dash = t.find('-');
        int n = 0;
        if (dash == std::string::npos) {
            if (str_to_int_strict(t, n))
                last = std::max(last, n);
            continue;
        }
        // Only the end of a range matters here. For "5-" the text after the dash is empty and does
        // not parse, which marks the range as open.
        if (!str_to_int_strict(plat::trim(std::string_view(t).substr(dash + 1)), n))
            return INT_MAX;
        last = std::max(last, n);
    }
    return last;
}

/// Deletes the listed files from `from` on and cuts the list back.
void drop_pages(TTempFiles& files, size_t from)
{
    // The files go before the list is cut, since their names are kept only in its entries. `from`
    // must not exceed the list size, or the resize would add empty entries.
    for (size_t i = from; i < files.size(); ++i)
        plat::delete_file(files[i].name);
    files.resize(from);
}

} // namespace

bool TQelDirect::is_pdf(const std::string& _name)
{
    const std::string line = first_line_lower(_name);
    // The search is limited to position 0, so this is a prefix test. A bare "%PDF" with nothing
    // after it is too short to pass.
    return line.size() > 4 && line.rfind("%pdf", 0) == 0;
}

bool TQelDirect::is_pdf1_567(const std::string& _name)
{
    const std::string line = first_line_lower(_name);
    return line.size() > 7 && (line.rfind("%pdf-1.6", 0) == 0 || line.rfind("%pdf-1.7", 0) == 0);
}

// Renders the first page very small in full colour and asks the bitmap whether it is gray. Later
// pages are not looked at, and any failure gives false, so an unreadable file is handled as
// colour.
bool TQelDirect::is_pdf_gray(const std::string& _file)
{
    const std::string tif = temp_file(".tif");
    bool gray = false;
    try {
        // The 24-bit device keeps colour for the test. At 4 dpi a Letter page of 8.5 by 11 inches
        // is only 34 by 44 pixels.
        run_and_wait(gs_program() + gs_safety() +
                     " -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -dEPSCrop -dGraphicsAlphaBits=1 "
                     "-dTextAlphaBits=1 -dFirstPage=1 -dLastPage=1 -r4 -sOutputFile=" +
                     q(tif) + " " + q(_file));
        plat::sleep_ms(10);
        if (exists(tif)) {
            TIXBitmap bmp;
            auto io = TImageIO::CreateFromBitmap(&bmp);
            io->LoadFromFile(tif);
            gray = !io->Aborting() && !bmp.IsEmpty() && bmp.IsGrayScale();
        }
    } catch (...) {
        gray = false;
    }
    // Placed after the try block so that the temporary picture goes on success and on failure
    // alike.
    plat::delete_file(tif);
    return gray;
}

int TQelDirect::pdf_page(const std::string& _source, const std::string& _output, int _page_number)
{
    try {
        const TMainSettings& s = S();
        // Only the colour options are added here; pdf2pdf adds the image options as well.
        const PageRun r = run_gs_page(s, page_range(_page_number) + pdf_colour_part(s, _output, _source), _output);
        return r == PageRun::Made ? kOk : kFailed;
    } catch (...) {
        return kFailed;
    }
}

int TQelDirect::pdf2pdf_pages(const std::string& _file1, const std::string& _file2, const std::string& _pages)
{
    try {
        const TMainSettings& s = S();
        Temps t;
        std::string folder;
        const int last = last_named_page(_pages);
        int k = 0;
        // n is the page in the source and k counts the selected ones. "2,5" makes 001.pdf from
        // page 2 and 002.pdf from page 5, and "5,2" gives the same because pages are visited in
        // document order.
        for (int n = 1; n <= last; ++n) {
            if (!s.in_list(n, _pages))
                continue;
            ++k;
            // The limit applies to selected pages, not to source page numbers: with a limit of 2
            // the third match ends the loop.
            if (s.pages_limit > 0 && s.pages_limit < k)
                break;
            // The folder is made at the first selected page, so an empty name afterwards means
            // there is nothing to merge.
            if (folder.empty())
                folder = t.folder();
            // This is also how an open range ends: the first page that cannot be made stops the
            // loop, and the pages written before it are merged.
            if (pdf_page(_file1, folder + "/" + zero_pad(k, 3) + ".pdf", n) != kOk)
                break;
        }
        if (!folder.empty() && !plat::list_folder(folder).empty())
            merge_folder_pdfs(folder, _file2);
        return exists(_file2) ? kOk : kFailed;
    } catch (...) {
        return kFailed;
    }
}

int TQelDirect::pdf2pdf(const std::string& _source, const std::string& _output)
{
    // TempFiles may already hold entries of earlier work. This mark lets the method undo only what
    // it added itself.
    const size_t before = TempFiles.size();
    try {
        const TMainSettings& s = S();
        // A PDF on its way to a Flash movie is only passed on.
        const std::string chosen = s.orig_dest_ext.empty() ? s.dest_ext : s.orig_dest_ext;
        if (plat::lower_ascii(chosen) == "swf") {
            plat::copy_file(_source, _output);
            return exists(_output) ? kOk : kFailed;
        }
        // The folder is deleted by hand on the paths that are done with it, because with
        // multipage_option 3 the pages must outlive this call.
        const std::string folder = temp_folder();
        bool failed = false;
        // The page count is not known beforehand, so the loop asks for one page after another
        // until a run does not return Made or the limit is reached.
        for (int j = 1;; ++j) {
            if (s.pages_limit > 0 && s.pages_limit < j)
                break;
            // Ten digits keep the names in page order when sorted: page_0000000002 comes before
            // page_0000000010.
            const std::string page = folder + "/page_" + zero_pad(j, 10) + ".pdf";
            const PageRun r =
                run_gs_page(s, page_range(j) + pdf_image_part(s, compress_pdf) + pdf_colour_part(s, page, _source), page);
            if (r == PageRun::Made) {
                TempFiles.push_back({page, j, ""});
                continue;
            }
            // A page Ghostscript could not write is a failed file, never a
            // shorter one.
            failed = r == PageRun::Failed || TempFiles.size() == before;
            break;
        }
        // A run that is neither Made nor Failed after at least one page is the normal end; the
        // same result on the first page is a failure.
        const size_t pages = TempFiles.size() - before;
        if (failed || pages == 0) {
            drop_pages(TempFiles, before);
            delete_tree(folder);
            return kFailed;
        }
        // A single page is copied without a merge and goes to _output even with multipage_option
        // 3. The list is cut without deleting files, since delete_tree removes them with the
        // folder.
        if (pages == 1) {
            TempFiles.resize(before);
            plat::delete_file(_output);
            plat::copy_file(folder + "/page_" + zero_pad(1, 10) + ".pdf", _output);
            delete_tree(folder);
            return exists(_output) ? kOk : kFailed;
        }
        if (s.multipage_option != 3) {
            TempFiles.resize(before);
            merge_folder_pdfs(folder, _output);
            delete_tree(folder);
            return exists(_output) ? kOk : kFailed;
        }
        // With multipage_option 3 and several pages, _output is not written; the result is the
        // page files now listed in TempFiles.
        return kOk;
    } catch (...) {
        drop_pages(TempFiles, before);
        return kFailed;
    }
}

// Renders each page to a TIFF, turns it gray, lets Tesseract make a one-page PDF from it, and
// merges these at the end. One page that cannot be loaded or recognised fails the whole file.
int TQelDirect::pdf2pdf_with_ocr(const std::string& _source_file, const std::string& _pdf_file)
{
    try {
        const TMainSettings& s = S();
        // Where the front end keeps Tesseract.
        const std::string ocr = special_folder_path(CSIDL_COMMON_APPDATA) + "Tervalon8/tesseract/";
        Temps t;
        const std::string folder = t.folder();
        int pages = 0;
        for (int k = 1;; ++k) {
            if (s.pages_limit > 0 && s.pages_limit < k)
                break;
            const std::string base = folder + "/page_" + zero_pad(k, 10);
            const std::string tif = base + ".tif";
            // A true result ends the loop and is taken as the end of the document; on the first
            // page it leaves the count at zero, which fails below.
            if (gs_rasterize_page(_source_file, tif, k, s.adobe_res))
                break;
            {
                TIXBitmap bmp;
                auto io = TImageIO::CreateFromBitmap(&bmp);
                io->LoadFromFile(tif);
                if (io->Aborting() || bmp.IsEmpty())
                    return kFailed;
                // The pixel format and the TIFF parameters have to agree: 8 bits in one sample per
                // pixel. LZW is lossless, so compression does not blur the text.
                bmp.SetPixelFormat(ix8g);
                TIOParamBlock& p = io->Params();
                p.SetTIFF_Compression(ioTIFF_LZW);
                p.SetBitsPerSample(8);
                p.SetSamplesPerPixel(1);
                io->SaveToFile(tif);
            }
            // An exception is swallowed on purpose, because the check for the page's PDF below
            // decides. Tesseract adds ".pdf" to the output name itself, so it gets the base
            // without an extension.
            try {
                run_batch_in_folder(q(ocr + "tesseract.exe") + " " + q(tif) + " -l " + q(s.searchable_pdf_lang) + " " +
                                        q(base) + " pdf",
                                    ocr);
            } catch (...) {
            }
            // The picture is no longer needed after OCR, and removing it leaves only page PDFs in
            // the folder for the merge.
            plat::delete_file(tif);
            // A page the OCR left out fails the file.
            if (!exists(base + ".pdf"))
                return kFailed;
            ++pages;
        }
        if (pages == 0)
            return kFailed;
        // The merge goes to a temporary file first, so an existing _pdf_file is deleted only once
        // a merged PDF is there to replace it.
        const std::string merged = t.file(".pdf");
        merge_folder_pdfs(folder, merged);
        if (!exists(merged))
            return kFailed;
        plat::delete_file(_pdf_file);
        plat::copy_file(merged, _pdf_file);
        return exists(o_file) ? kOk : kFailed;
    } catch (...) {
        return kFailed;
    }
}

} // namespace tv
