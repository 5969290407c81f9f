#pragma once
// The whole-file step under test: a TQelDirect over a settings object of its
// own, in an odd-named scratch folder, and drawings made by ezdxf, hp2xx's
// plotter language and GDAL, the same packages the routes run.
#include "../helpers/helpers_util.h"

#include <algorithm>

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect.h"

namespace tvtest {

inline const std::string kPython = "/usr/bin/python3";

/// Runs a Python script that makes a fixture; its arguments follow.
inline void python(const std::string& script, const std::vector<std::string>& args = {})
{
    std::vector<std::string> argv = {kPython, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    must(argv);
}

/// An ezdxf drawing in millimetres: a w x h rectangle on layer "0", one line on each
/// further layer named; no other layer in its table.
inline void make_dxf(const std::string& path, double w, double h, const std::vector<std::string>& layers = {},
                     const std::string& version = "R2010")
{
    std::string names;
    for (const auto& l : layers)
        names += l + "\n";
    python("import sys, ezdxf\n"
           "doc = ezdxf.new(sys.argv[4])\n"
           "layers = [l for l in sys.argv[3].split('\\n') if l]\n"
           "for l in layers: doc.layers.add(l)\n"
           "doc.layers.remove('Defpoints')\n"
           "doc.header['$INSUNITS'] = 4\n"
           "msp = doc.modelspace()\n"
           "w, h = float(sys.argv[2].split()[0]), float(sys.argv[2].split()[1])\n"
           "msp.add_lwpolyline([(0, 0), (w, 0), (w, h), (0, h)], close=True)\n"
           "for i, l in enumerate(layers):\n"
           "    msp.add_line((0, i), (w / 2, i + 1), dxfattribs={'layer': l})\n"
           "doc.saveas(sys.argv[1])\n",
           {path, std::to_string(w) + " " + std::to_string(h), names, version});
}

/// The value of the first header variable's code-1 or code-70 line.
inline std::string dxf_header_value(const std::string& path, const std::string& var)
{
    // The engine writes its DXF files with CR LF line ends.
    std::string text = slurp(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const size_t at = text.find("\n" + var + "\n");
    if (at == std::string::npos)
        return "";
    size_t p = text.find('\n', at + var.size() + 2);  // the code line
    if (p == std::string::npos)
        return "";
    const size_t e = text.find('\n', p + 1);
    return plat::trim(text.substr(p + 1, e - p - 1));
}

/// Extents and feature counts as GDAL reads the file.
inline std::string ogr_summary(const std::string& path) { return must({"/usr/bin/ogrinfo", "-ro", "-al", "-so", path}); }

/// A whole-file converter with the engine's default settings.
class DirectFixture : public OddScratch {
protected:
    tv::TMainSettings settings;
    tv::TQelDirect d;

    void SetUp() override
    {
        OddScratch::SetUp();
        settings.SetDefault();
        d.pSettings = &settings;
        d.apppath = plat::with_slash(plat::program_folder());
    }
    /// Runs Direct from the source to a destination in the scratch folder.
    int direct(const std::string& source, const std::string& output)
    {
        d.s_file = source;
        d.o_file = output;
        return d.Direct();
    }
};

} // namespace tvtest
