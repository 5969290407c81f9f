// One PDF (or PostScript, EPS, Illustrator, XPS file) into a metafile, a DXF
// or DWG, or an SVG: the last stage of most PDF-to-vector chains.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"
#include "platform/sync.h"

#include <mutex>

namespace tv {

using namespace direct;

// Brings the source to PDF where its extension calls for it, through adobe for PostScript kinds
// and convert_xps_pdf for XPS, then runs the converter. There is no catch here, so an exception
// from a run reaches the caller.
int TQelDirect::convert_pdf2emfwmf(const std::string& _source, const std::string& _output)
{
    Temps t;
    std::string working = _source;
    const std::string S_ = file_ext_lower(_source);
    if (is_one_of(S_, {".eps", ".ps", ".ai"})) {
        working = t.file(".pdf");
        if (adobe(_source, working) != kOk)
            return kFailed;
    } else if (S_ == ".xps" || S_ == ".oxps") {
        working = t.file(".pdf");
        if (convert_xps_pdf(_source, working) != kOk)
            return kFailed;
    }
    run_batch_in_folder(utl_program("pdf2vec.bin") + " " + q(working) + " " + q(_output), apppath + "utl/");
    // The converter may name the first page with "001" before the extension.
    const std::string first =
        _output.substr(0, _output.size() >= 4 ? _output.size() - 4 : 0) + "001" + file_ext_lower(_output);
    // For out/plan.emf the name looked for is out/plan001.emf. Cutting four characters fits a dot
    // and a three-letter extension. When the numbered file exists, it replaces whatever is at
    // _output.
    if (exists(first)) {
        plat::delete_file(_output);
        plat::copy_file(first, _output);
        plat::delete_file(first);
    }
    return exists(_output) ? kOk : kFailed;
}

int TQelDirect::convert_pdf2dxf(const std::string& _source, const std::string& _output, bool _spline, bool _text)
{
    // This sets the member itself, so the value stays after the call; the tool folders below are
    // built from it.
    apppath = with_backslash(app_path());
    const TMainSettings& s = S();
    Temps t;
    std::string working = _source;
    if (file_ext_lower(_source) == ".ai") {
        working = t.file(".pdf");
        if (adobe(_source, working) != kOk)
            return kFailed;
    }
    const std::string D = file_ext_lower(_output);
    // A .dxf target is written directly. For a .dwg target the DXF is only a temporary step,
    // converted at the end.
    const std::string dxf = D == ".dxf" ? _output : t.file(".dxf");
    if (_text) {
        run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(working) + " " + q(dxf) + " DXF" +
                                (s.dxf_dwg_units == 2 ? " inch" : ""),
                            apppath + "utl/sc/");
    } else {
        const std::string unit = s.dxf_dwg_units == 1 ? ":-mm" : "";
        // Visio sources and adobe2plt keep splines whatever _spline says; from_cdr turns them into
        // polylines even when _spline is set. With unit 1 the two forms are dxf_s:-mm and
        // "dxf_s:-mm -splineaspolyline", the second quoted so that it stays one argument.
        const std::string format = from_vsd || adobe2plt || (_spline && !from_cdr)
                                       ? " -f dxf_s" + unit
                                       : " -f " + q("dxf_s" + unit + " -splineaspolyline");
        // An empty lock holds nothing, so without CS_pstoedit the run is not serialised. With it,
        // jobs sharing that object run pstoedit one at a time; the lock ends with this block,
        // before the DWG conversion.
        std::unique_lock<plat::CriticalSection> lock;
        if (CS_pstoedit)
            lock = std::unique_lock<plat::CriticalSection>(*CS_pstoedit);
        run_batch_in_folder(utl_program("pstoedit/pstoedit.bin") + " -dt -gs " +
                                q(apppath + "utl/pstoedit/gswin32c.exe") + format + " " + q(working) + " " + q(dxf),
                            apppath + "utl/pstoedit/");
    }
    if (D == ".dwg" && exists(dxf))
        convert_dwg_dxf(dxf, _output, s.dwg_version);
    return exists(_output) ? kOk : kFailed;
}

int TQelDirect::pdf2svg_pop(const std::string& _source, const std::string& _output)
{
    const std::string utl = apppath + "utl/";
    run_batch_in_folder(utl_program("pop1/pdf2svg.bin") + " " + q(_source) + " " + q(_output), utl);
    // Inkscape is the second try only for an output that exists but has fewer than 10 bytes. When
    // the first program leaves no file at all, the method fails without it.
    if (exists(_output) && plat::file_size_of(_output) < 10)
        run_batch_in_folder(utl_program("ink/inkscape.exe") + " -f " + q(_source) +
                                " --export-area-drawing --export-plain-svg=" + q(_output),
                            utl);
    return exists(_output) ? kOk : kFailed;
}

} // namespace tv
