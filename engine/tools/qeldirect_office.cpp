// Word, RTF, Office and Pages documents into PDF, and through the PDF into
// PostScript, EPS and the vector formats.
#include "engine/tools/qeldirect.h"

#include "engine/tools/qeldirect_gs.h"
#include "platform/datetime.h"

namespace tv {

using namespace direct;

namespace {

/// Moves a file over another; false when the destination is not there after.
bool move_over(const std::string& from, const std::string& to)
{
    // An earlier file under the target name goes first, so that the existence check at the end
    // finds the new file and not an old one.
    plat::delete_file(to);
    // A rename can fail, for instance between two drives; copy and delete then do the same move in
    // two steps.
    if (!plat::rename_file(from, to)) {
        plat::copy_file(from, to);
        plat::delete_file(from);
    }
    return plat::file_exists(to);
}

} // namespace

// Tries the converters in a fixed order and stops at the first one that leaves a PDF on disk;
// their exit codes play no part. Sources other than .rtf have two attempts, while .rtf has two
// further fallbacks. doc2eps_ps and doc2vec use this method as their first stage.
int TQelDirect::doc2pdf(const std::string& _source, const std::string& _output)
{
    if (!exists(_source))
        return kFailed;
    try {
        const TMainSettings& s = S();
        Temps t;
        const std::string utl = apppath + "utl/";
        const std::string S_ = file_ext_lower(_source);
        const bool rtf = S_ == ".rtf";
        // Every PDF made from a document takes the job's PDF options.
        const auto rewrite = [&] {
            // The new PDF is written beside the old one because adobe is still reading _output. It
            // replaces _output only on success; after a failed rewrite the converter's own PDF
            // stays and still counts as kOk.
            const std::string pdf = t.file(".pdf");
            if (adobe(_output, pdf) == kOk)
                move_over(pdf, _output);
            return exists(_output) ? kOk : kFailed;
        };
        // The second converter writes folder + the working file's name + ".pdf".
        const auto folder_converter = [&](const std::string& working, bool pause) {
            const std::string folder = t.folder();
            run_batch_in_folder(utl_program("w2p.bin") + " /source " + q(working) + " /target " + q(folder + "/"),
                                utl);
            // Only the DOCX attempt for an RTF asks for this short wait before the result is
            // looked for.
            if (pause)
                plat::sleep_ms(100);
            // The name has to be predicted from the input: a working file a.docx is expected back
            // as a.pdf in the folder.
            const std::string made =
                folder + "/" + plat::change_file_ext(plat::extract_file_name(working), ".pdf");
            return exists(made) && move_over(made, _output);
        };

        // 1. The first converter, beside an RTF copy.
        {
            // The copy is named .rtf whatever the source type is, and the PDF is then expected
            // next to it under the same base name.
            const std::string copy = t.file(".rtf");
            plat::copy_file(_source, copy);
            run_and_wait(utl_program("word2pdf.exe") + " -convert " + q(copy));
            const std::string made = plat::change_file_ext(copy, ".pdf");
            if (exists(made)) {
                const bool moved = move_over(made, _output);
                plat::delete_file(made);
                // When the move fails there is no return here, and control goes on to the second
                // converter.
                if (moved)
                    return rewrite();
            }
        }

        // 2. The second converter, on a copy under a plain name and its real type.
        std::string working = s_file.empty() ? _source : s_file;
        std::string rtf_copy;
        // An RTF gets its own copy even when s_file is the working file, because that copy serves
        // as a second candidate further down. It becomes the working file itself only when the
        // first choice does not exist.
        if (rtf) {
            rtf_copy = t.file(".rtf");
            plat::copy_file(_source, rtf_copy);
            if (!exists(working))
                working = rtf_copy;
        }
        // The RTF copy already has a temporary name and the right extension, so it skips these
        // checks. For other sources rtf_copy is empty and the block runs.
        if (working != rtf_copy) {
            std::string ext = file_ext_lower(working);
            bool mislabelled = false;
            if (ext == ".doc" || ext == ".docx") {
                const std::string real = doc_type_by_signature(working);
                // Only a mix-up between the two Word types counts. A report.doc whose signature
                // says .docx gets ext ".docx" and is copied under that extension; with any other
                // signature result the extension stays as it was.
                mislabelled = (real == ".docx" || real == ".doc") && real != ext;
                if (mislabelled)
                    ext = real;
            }
            if (mislabelled || working.find(' ') != std::string::npos || !path_is_plain(working)) {
                const std::string copy = t.file(ext);
                plat::copy_file(working, copy);
                working = copy;
            }
        }
        // The order of the two calls matters: the RTF copy is tried only after the working file
        // has given no PDF.
        if (folder_converter(working, false) || (rtf && folder_converter(rtf_copy, false)))
            return rewrite();

        if (!rtf)
            return kFailed;
        // 3. An RTF once more, as DOCX.
        const std::string docx = t.file(".docx");
        plat::copy_file(_source, docx);
        if (folder_converter(docx, true))
            return rewrite();
        // 4. At least its pictures.
        if (rtf2tif)
            return kFailed;
        const std::string tif = t.file(".tif");
        rtf_wmf2tif(_source, tif, s.vector_zoom);
        if (!exists(tif))
            return kFailed;
        int used = 0, pages = 0;
        // The PDF options are passed to tif2pdf directly, which is why this route does not go
        // through rewrite.
        return tif2pdf(tif, _output, s.pdf_compression, s.pdf_paper, s.pdf_jpg_quality, s.output_dpi_x,
                       s.dpi_option != 1, 0, s.pdf_orientation, used, pages);
    } catch (...) {
        // Callers judge success by whether the file exists, so a half-made output must not stay
        // behind.
        plat::delete_file(_output);
        return kFailed;
    }
}

int TQelDirect::doc2eps_ps(const std::string& _source, const std::string& _output)
{
    Temps t;
    const std::string pdf = t.file(".pdf");
    if (doc2pdf(_source, pdf) != kOk)
        return kFailed;
    return adobe(pdf, _output);
}

int TQelDirect::doc2vec(const std::string& _source, const std::string& _output)
{
    Temps t;
    const std::string pdf = t.file(".pdf");
    if (doc2pdf(_source, pdf) != kOk)
        return kFailed;
    return adobe2vec(pdf, _output);
}

// Both an exception from the run and a missing output file end as kFailed; the program's exit code
// is not looked at.
int TQelDirect::ms2pdf(const std::string& _source, const std::string& _output)
{
    try {
        run_and_wait(utl_program("ms2pdf.bin") + " /hidden " + q(_source) + " " + q(_output));
    } catch (...) {
        return kFailed;
    }
    return exists(_output) ? kOk : kFailed;
}

// Works like doc2vec, with pages2pdf as the first stage; without an intermediate PDF the vector
// stage is not started.
int TQelDirect::pages2vec(const std::string& _source, const std::string& _output)
{
    Temps t;
    const std::string pdf = t.file(".pdf");
    if (pages2pdf(_source, pdf) != kOk)
        return kFailed;
    return adobe2vec(pdf, _output);
}

int TQelDirect::pages2adobe(const std::string& _source, const std::string& _output)
{
    Temps t;
    const std::string pdf = t.file(".pdf");
    if (pages2pdf(_source, pdf) != kOk)
        return kFailed;
    return adobe(pdf, _output);
}

// Takes its input and output from the members s_file and o_file, not from parameters, so both must
// be set before the call.
int TQelDirect::nva2pdf()
{
    try {
        // The script nva2pdf.sed is named without a path, so the command has to run inside utl/.
        // The PDF is sed's standard output, and the ">" needs a command shell to send it to
        // o_file.
        run_batch_in_folder(utl_program("sed.bin") + " -b -f nva2pdf.sed " + q(s_file) + " > " + q(o_file),
                            apppath + "utl/");
    } catch (...) {
        // The shell creates o_file before sed has written anything, so a broken run can leave an
        // empty or partial file.
        plat::delete_file(o_file);
        return kFailed;
    }
    return exists(o_file) ? kOk : kFailed;
}

int TQelDirect::pdf2swf(const std::string& _source, const std::string& _output)
{
    try {
        Temps t;
        std::string working = _source;
        // PostScript kinds are turned into a PDF first; any other source is handed to the
        // converter as it is.
        if (is_one_of(file_ext_lower(_source), {".eps", ".ps", ".ai"})) {
            working = t.file(".pdf");
            if (adobe(_source, working) != kOk)
                return kFailed;
        }
        run_batch_in_folder(utl_program("pdf2vec.bin") + " " + q(working) + " " + q(_output), apppath + "utl/");
        return exists(_output) ? kOk : kFailed;
    } catch (...) {
        return kFailed;
    }
}

// The intermediate file ends in .pdf, so pdf2swf passes it straight to the converter without
// another adobe step.
int TQelDirect::vec2swf(const std::string& _source, const std::string& _output)
{
    Temps t;
    const std::string pdf = t.file(".pdf");
    if (vec2adobe(_source, pdf, true) != kOk)
        return kFailed;
    return pdf2swf(pdf, _output);
}

int TQelDirect::gif2webp()
{
    try {
        run_and_wait(utl_program("g2w.bin") + " " + q(s_file) + " -o " + q(o_file));
    } catch (...) {
        return kFailed;
    }
    return exists(o_file) ? kOk : kFailed;
}

} // namespace tv
