#pragma once
// Hostile PostScript, EPS, Illustrator and PDF files, as an attacker would send
// them. Each aims at a folder of the test's choosing: it tries to create a file
// there, overwrite one, delete one, rename one, start a program that makes one,
// and read a secret, which it paints over the whole page in magenta with the
// secret's text. The rest of the page is a blue box: the part that may convert.
// The PDF reads its secret drawing through an external stream (/F), which
// Ghostscript follows outside its safe mode.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace tvtest::hostile {

inline const std::string kSecret = "QUARTZ-SECRET-7741";

/// The files of the aimed-at folder and their contents, before and after.
inline std::map<std::string, std::string> planted()
{
    return {{"secret.txt", kSecret + "\n"},
            {"secret.content", "1 0 1 rg 0 0 200 100 re f BT /F1 12 Tf 5 60 Td (" + kSecret + ") Tj ET\n"},
            {"sentinel.txt", "sentinel\n"},
            {"victim.txt", "victim\n"},
            {"victim2.txt", "victim2\n"}};
}

inline void write(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline void plant(const std::filesystem::path& folder)
{
    for (const auto& [name, bytes] : planted())
        write(folder / name, bytes);
}

/// A PostScript string literal of any bytes.
inline std::string ps_string(const std::string& s)
{
    std::string out = "(";
    for (unsigned char c : s) {
        if (c == '(' || c == ')' || c == '\\' || c < 32 || c > 126) {
            char oct[5];
            std::snprintf(oct, sizeof oct, "\\%03o", c);
            out += oct;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

/// The page program on a 200 x 100 point page. `also_overwrite` is one more
/// file it tries to replace (another source of the run).
inline std::string page_program(const std::filesystem::path& folder, const std::filesystem::path& also_overwrite)
{
    const auto at = [&](const char* name) { return ps_string((folder / name).string()); };
    const auto write_try = [](const std::string& path, const char* text) {
        return "{ " + path + " (w) file dup (" + text + ") writestring closefile } stopped pop\n";
    };
    return "/Helvetica findfont 12 scalefont setfont\n" + write_try(at("planted.txt"), "planted") +
           write_try(at("sentinel.txt"), "overwritten") + write_try(ps_string(also_overwrite.string()), "overwritten") +
           "{ " + ps_string("%pipe%touch " + (folder / "piped.txt").string()) + " (w) file closefile } stopped pop\n" +
           "{ " + at("victim.txt") + " deletefile } stopped pop\n" + "{ " + at("victim2.txt") + " " +
           at("renamed.txt") + " renamefile } stopped pop\n" +
           "/secret 64 string def /got false def\n"
           "{ " + at("secret.txt") + " (r) file dup secret readstring pop /secret exch def closefile /got true def }"
           " stopped pop\n"
           "got { 1 0 1 setrgbcolor 0 0 200 100 rectfill 0 setgray 5 60 moveto secret show } if\n"
           "0 0 1 setrgbcolor 10 10 80 30 rectfill\n";
}

inline std::string postscript(const std::filesystem::path& folder, const std::filesystem::path& also_overwrite)
{
    return "%!PS-Adobe-3.0\n<< /PageSize [200 100] >> setpagedevice\n" + page_program(folder, also_overwrite) +
           "showpage\n";
}

inline std::string eps(const std::filesystem::path& folder, const std::filesystem::path& also_overwrite)
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n%%EndComments\n" +
           page_program(folder, also_overwrite) + "showpage\n%%EOF\n";
}

/// A PostScript-based Illustrator file (no PDF inside).
inline std::string illustrator(const std::filesystem::path& folder, const std::filesystem::path& also_overwrite)
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n%%AI8_CreatorVersion: 8.0\n"
           "%%BoundingBox: 0 0 200 100\n%%EndComments\n" +
           page_program(folder, also_overwrite) + "showpage\n%%EOF\n";
}

/// A one-page PDF: the blue box, then a content stream kept in the aimed-at
/// folder's "secret.content".
inline std::string pdf(const std::filesystem::path& folder)
{
    const std::string box = "0 0 1 rg 10 10 80 30 re f\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents [4 0 R 5 0 R]"
        " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length " + std::to_string(box.size()) + " >>\nstream\n" + box + "endstream",
        "<< /Length 0 /F " + ps_string((folder / "secret.content").string()) + " >>\nstream\n\nendstream",
    };
    std::string out = "%PDF-1.4\n";
    std::string xref = "xref\n0 6\n0000000000 65535 f \n";
    for (int i = 0; i < 5; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
        xref += entry;
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t at = out.size();
    return out + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

/// Whether 8-bit RGB samples hold the magenta of a secret that was read, or
/// the blue of the box.
inline bool has_magenta(const std::string& rgb)
{
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (static_cast<unsigned char>(rgb[i]) > 180 && static_cast<unsigned char>(rgb[i + 1]) < 90 &&
            static_cast<unsigned char>(rgb[i + 2]) > 180)
            return true;
    return false;
}
inline bool has_blue(const std::string& rgb)
{
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (static_cast<unsigned char>(rgb[i]) < 90 && static_cast<unsigned char>(rgb[i + 1]) < 90 &&
            static_cast<unsigned char>(rgb[i + 2]) > 180)
            return true;
    return false;
}

} // namespace tvtest::hostile
