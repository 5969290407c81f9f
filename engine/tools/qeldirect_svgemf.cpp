// SVG drawings into PDF through Inkscape.
#include "engine/tools/qeldirect.h"

#include "engine/tools/qeldirect_util.h"

namespace tv {

using namespace direct;

int TQelDirect::convert_svg2pdf_for_dxf(const std::string& _source, const std::string& _output)
{
    // The page area: the CAD renderer sized the SVG page to the drawing.
    plat::delete_file(_output);
    run_batch_in_folder(utl_program("ink/inkscape.exe") + " -f " + q(_source) +
                            " -z --export-area-page --export-pdf-version=1.4 --export-pdf=" + q(_output),
                        apppath + "utl/ink/");
    return plat::file_exists(_output) ? kOk : kFailed;
}

} // namespace tv
