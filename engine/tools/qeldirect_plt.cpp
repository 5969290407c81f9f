// Plotter files the outside converters write, rewritten by the engine: one
// command a line, repeated positions dropped, a pen width after every line
// type, the drawing scaled to the source's width, then the optional
// rotation, duplicate removal and path optimisation.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/core/text_lines.h"
#include "engine/tools/qeldirect_util.h"
#include "platform/datetime.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tv {

using namespace direct;

namespace {

// Turns plotter text into a list of semicolon-terminated commands, filters and scales that list in
// memory, and only then replaces the file on disk. Both change_plt entry points run the same
// rewrite; one flag makes it drop more commands and accept a width set on the object. The optional
// rotation, duplicate removal and optimisation follow on the written file itself, in that order.
// Two separate helpers split a one-line converter result into commands and strip a control
// character.
constexpr int kUnitsPerMm = 40;
// Counted in commands, one per line; from this many on, rotation, duplicate removal and
// optimisation are all skipped.
constexpr size_t kBigPlot = 500000;

void rewrite_plt(TQelDirect& d, const std::string& file, bool from_sc)
{
    if (!exists(file))
        return;
    const TMainSettings& s = *d.pSettings;
    // The width the drawing must get, in plotter units.
    double A = 0;
    if (!d.adobe2plt_pdf_file.empty() && exists(d.adobe2plt_pdf_file) && s.plt_save_size) {
        const std::string ext = file_ext_lower(d.adobe2plt_pdf_file);
        if (ext == ".pdf") {
            A = content_width_mm(d.adobe2plt_pdf_file) * double(kUnitsPerMm);
        } else if (ext == ".dxf") {
            int w = 0, h = 0;
            std::string extents;
            dxf_extents_mm(d.adobe2plt_pdf_file, w, h, s.dxf_dwg_loading_units, extents);
            A = w * double(kUnitsPerMm);
        }
    }
    // A width set on the object wins over the one measured from the source document; 210 mm gives
    // 8400 units.
    if (from_sc && d.width_for_plt > 0)
        A = d.width_for_plt * double(kUnitsPerMm);

    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TTextLines out;
    int M = 0;
    std::string last_tail;
    bool have_last = false;
    std::string cmd;
    // A command is complete only at its semicolon, so text after the last one is dropped.
    for (const char c : text) {
        cmd += c;
        if (c != ';')
            continue;
        const size_t first = cmd.find_first_not_of("\r\n");
        const std::string start = first == std::string::npos ? std::string() : cmd.substr(first);
        if (start.size() > 2) {
            const std::string op = plat::upper_ascii(start.substr(0, 2));
            const bool coordinate = op == "PU" || op == "PD" || op == "PA" || (from_sc && op == "PS");
            bool keep = true;
            if (coordinate) {
                int x = 0, y = 0;
                // A coordinate command from which no pair can be read is kept as it is and does
                // not change the remembered position.
                if (d.plt_coordinate_pair(start, x, y)) {
                    // Only the largest x counts, starting from 0, so the width is measured from
                    // the origin and not from the leftmost point.
                    if (x > M)
                        M = x;
                    // The position is compared without its command letters: PD100,200; straight
                    // after PU100,200; is dropped.
                    const std::string tail = start.substr(2);
                    keep = !have_last || tail != last_tail;
                    if (keep) {
                        last_tail = tail;
                        have_last = true;
                    }
                }
            } else if (from_sc && (op == "FT" || op == "RA")) {
                keep = false;
            }
            if (keep) {
                out.lines.push_back(start);
                // Only a bare LT; gets a pen width, not one with parameters. The setting counts
                // plotter units of 0.025 mm, so 10 gives PW0.250;.
                if (s.plt_pw > 0 && plat::upper_ascii(start) == "LT;")
                    out.lines.push_back("PW" + dot_number_text("%.3f", s.plt_pw * 0.025) + ";");
            }
        }
        cmd.clear();
    }

    // M above 0 guards the division. A target of 8400 units for a drawing 4200 wide gives the
    // factor 2, while an unknown width leaves A at 0 and the drawing unscaled.
    if (A >= 1 && M > 0) {
        const double factor = A / M;
        for (std::string& line : out.lines) {
            std::string scaled;
            d.plt_scale_line(line, scaled, factor);
            line = scaled;
        }
    }
    // Written beside and put in place at the end: a rewrite that fails
    // leaves the file as it was.
    const std::string temp = temp_file(".plt");
    if (!out.save(temp) || !exists(temp)) {
        plat::delete_file(temp);
        return;
    }
    plat::delete_file(file);
    if (!plat::rename_file(temp, file)) {
        plat::copy_file(temp, file);
        plat::delete_file(temp);
    }

    if (out.lines.size() < kBigPlot) {
        if (s.plt_rotate > 0)
            d.plt_rotate(file);
        // Each step has its own try, so a failed duplicate removal does not keep the optimisation
        // from running.
        try {
            if (s.plt_remove_dup)
                d.plt_remove_dublicated(file);
        } catch (...) {
        }
        try {
            if (s.plt_optimized)
                d.plt_optimize(file);
        } catch (...) {
        }
    }
}

} // namespace

void TQelDirect::change_plt(const std::string& _file, const std::string&)
{
    try {
        rewrite_plt(*this, _file, false);
    } catch (...) {
    }
}

void TQelDirect::change_plt_from_sc(const std::string& _file)
{
    try {
        rewrite_plt(*this, _file, true);
    } catch (...) {
    }
}

int TQelDirect::convert_vec2plt(const std::string& _source, const std::string& _output)
{
    Temps t;
    const std::string plt = t.file(".plt");
    run_batch_in_folder(utl_program("vec2vec_direct.bin") + " " + q(_source) + " " + q(plt), apppath + "utl/");
    plat::sleep_ms(100);
    TTextLines in;
    // Only a result that is one single line is split; with any other shape nothing is written
    // here.
    if (exists(plt) && in.load(plt) && in.lines.size() == 1) {
        TTextLines out;
        out.encoding = in.encoding;
        const std::string& line = in.lines.front();
        size_t from = 0;
        for (size_t semi = line.find(';'); semi != std::string::npos; semi = line.find(';', from)) {
            // The semicolon stays with its command: IN;PU0,0; becomes the lines IN; and PU0,0;.
            out.lines.push_back(line.substr(from, semi + 1 - from));
            from = semi + 1;
        }
        if (out.lines.size() > 1)
            out.save(_output);
    }
    return exists(_output) ? kOk : kFailed;
}

int TQelDirect::plt_remove_error_symbols(const std::string& _file1, const std::string& _file2)
{
    if (!exists(_file1))
        return 0;
    plat::sleep_ms(100);
    TTextLines t;
    if (!t.load(_file1))
        return 0;
    for (std::string& line : t.lines)
        line.erase(std::remove(line.begin(), line.end(), '\x01'), line.end());
    // An empty input writes no second file, and the return value is 0 either way.
    if (!t.lines.empty())
        t.save(_file2);
    return 0;
}

} // namespace tv
