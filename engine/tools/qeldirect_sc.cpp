// Vector, plotter, metafile and Gerber files through the plotter converter
// family of utl/sc, with the Gerber viewer and the one-colour or colour
// converter as the last tries; text and shapes of a PDF turned into outlines.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"

#include <array>

namespace tv {

using namespace direct;

namespace {

/// The converter's paper code for a paper index; "" for none.
std::string paper_code(int index)
{
    // The position in the table is the paper index, so the order must stay: 3 gives f4, and 12 is
    // a deliberate gap that adds no paper argument.
    static const std::array<const char*, 16> codes = {"f0", "f1",  "f2",  "f4",  "f7", "f9",  "f10", "f17",
                                                      "f31", "f32", "f35", "f33", "",   "f22", "f23", "f24"};
    if (index < 0 || index >= int(codes.size()))
        return {};
    return codes[size_t(index)];
}

// The extensions are listed in lower case with their dot because the caller passes what
// file_ext_lower returned.
bool is_gerber(const std::string& ext)
{
    return is_one_of(ext, {".grb", ".gbp", ".gpb", ".gko", ".gm2", ".gbo", ".gtp", ".gml", ".gm1",
                           ".gbr", ".gbx", ".art", ".sol", ".stc", ".sts", ".plc", ".pls", ".drd",
                           ".top", ".bot", ".smt", ".smb", ".sst", ".ssb", ".tap", ".gtl", ".gbl",
                           ".gts", ".gbs", ".gto", ".drl", ".gm4", ".xln", ".pho", ".spl"});
}

} // namespace

// Tries converters one after another until the output file exists. Each stage has its own try
// block, so an exception in one still lets the next run.
int TQelDirect::scConvert(const std::string& source, const std::string& output)
{
    const TMainSettings& s = S();
    const std::string utl = apppath + "utl/";
    const std::string sc_folder = utl + "sc/";
    const auto sc = [&](const char* program, const std::string& args) {
        return run_batch_in_folder(utl_program(std::string("sc/") + program) + " " + args, sc_folder);
    };
    const std::string src_ext = file_ext_lower(source);
    std::string K = file_ext_lower(output);
    // The converters take the format as a bare word, so ".pdf" becomes "pdf".
    if (!K.empty() && K[0] == '.')
        K.erase(0, 1);
    std::string A = q(source) + " " + q(output) + " " + K;

    try {
        // A TIFF gets a plain first attempt without page range or colour switch; if no file
        // appears, it goes through the general route below.
        if (K == "tif") {
            sc("sc.exe", A);
            if (exists(output))
                return kOk;
        }
    } catch (...) {
    }

    Temps t;
    try {
        if (K == "pdf" && s.rasterize_vector)
            K = "pdfraster";
        // The page range is passed as one quoted argument, so loading_pages "1-3" becomes p1-3.
        const std::string pages = s.multipage_loading == 1 && K != "pdf" ? " " + q("p" + s.loading_pages) : "";
        A = q(source) + " " + q(output) + " " + K + pages;

        const bool plotter = is_one_of(src_ext, {".plt", ".hpg", ".hpgl"});
        const char* program = "sc.exe";
        if (!plotter) {
            if (K != "plt") {
                if (sc_plt_mono)
                    A += " m";
            } else {
                program = "sc_plt.exe";
                A += " pdf2plt";
            }
        } else {
            // A plotter source is first rewritten as plain PLT. If that yields no file, A still
            // names the original source and the conversion goes on with it.
            const std::string normal = t.file(".plt");
            sc("sc.exe", q(source) + " " + q(normal) + " PLT");
            if (exists(normal))
                A = q(normal) + " " + q(output) + " " + K + pages;
            // These arguments are appended only after A may have been rebuilt above; added
            // earlier, they would be lost.
            A += " " + q(s.cfg_file);
            if (sc_plt_mono)
                A += " m";
            const std::string paper = paper_code(sc_paper_size);
            if (!paper.empty())
                A += " " + paper;
            program = "sc_plt.exe";
        }
        sc(program, A);
        // The second program gets exactly the same arguments and runs only for plotter and CGM
        // sources that are still without output.
        if (!exists(output) && (plotter || src_ext == ".cgm"))
            sc("hpgl.bin", A);

        // The plotter converter draws a frame round the drawing.
        if (g_ext2 == ".plt" && K == "plt" && exists(output) && !s.plt_hpgl2) {
            const std::string unframed = t.file(".plt");
            plt_remove_box(output, unframed);
            // The unframed copy is converted back over the output; when no copy was made, the
            // output stays as it is, frame included.
            if (exists(unframed))
                run_batch_in_folder(utl_program("vec2vec_direct.bin") + " " + q(unframed) + " " + q(output), utl);
        }
    } catch (...) {
    }

    try {
        if (!exists(output) && is_gerber(src_ext))
            run_batch(utl_program("gerbv.exe") + " " + q(source) + " -xpdf -o" + q(output));
        // Last resort for every source type: scm.exe for one colour, scc.exe otherwise, with the
        // original source and not the normalised copy.
        if (!exists(output))
            sc(sc_plt_mono ? "scm.exe" : "scc.exe", q(source) + " " + q(output) + " " + K);
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

// Works in place by way of SVG and back to PDF. The given file is touched only after both
// conversions succeeded, so a failure before that leaves it unchanged.
void TQelDirect::curve_pdf(const std::string& pdf_file)
{
    try {
        Temps t;
        const std::string svg = t.file(".svg");
        if (pdf2svg_pop(pdf_file, svg) != kOk)
            return;
        const std::string pdf = t.file(".pdf");
        // A round trip that lost the drawing comes back as a near-empty file.
        if (convert_svg2pdf_for_dxf(svg, pdf) != kOk || plat::file_size_of(pdf) <= 1000)
            return;
        // When the temporary file cannot be moved onto the original, its content is copied over
        // instead.
        if (!plat::rename_file(pdf, pdf_file))
            plat::copy_file(pdf, pdf_file);
    } catch (...) {
    }
}

} // namespace tv
