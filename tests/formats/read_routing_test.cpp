// Which outside programs the reading step starts for a file: a reader that
// has said it cannot read a file is not asked again, and a GIMP brush is not
// handed to the circuit-board plotters its extension shares.
#include "reader_fixture.h"

#include <filesystem>
#include <fstream>

namespace {

using tv::TQelRead;

namespace fs = std::filesystem;

/// A program folder whose utl folder is the built one, but for the listed
/// programs, which note each start in a log before they run the real one.
class CountedTools {
public:
    CountedTools(const std::string& dir, const std::vector<std::string>& counted) : log_(dir + "/started.log")
    {
        const fs::path real = fs::path(TERVALON_BIN_DIR) / "utl", utl = fs::path(dir) / "utl";
        fs::create_directories(utl);
        for (const auto& e : fs::directory_iterator(real)) {
            const std::string name = e.path().filename().string();
            if (std::find(counted.begin(), counted.end(), name) == counted.end()) {
                fs::create_symlink(e.path(), utl / name);
                continue;
            }
            std::ofstream w(utl / name);
            w << "#!/bin/sh\necho " << name << " >> " << plat::shell_quote(log_) << "\nexec "
              << plat::shell_quote(e.path().string()) << " \"$@\"\n";
            w.close();
            fs::permissions(utl / name, fs::perms::owner_all);
        }
        ::setenv("TERVALON_PROGRAM_DIR", dir.c_str(), 1);
    }
    ~CountedTools() { ::setenv("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR, 1); }

    /// How often the program started since the last call.
    int starts(const std::string& name)
    {
        std::ifstream in(log_);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line == name;
        return n;
    }
    void reset() { fs::remove(log_); }

private:
    std::string log_;
};

struct ReadRouting : tvtest::ReaderFixture {};

TEST_F(ReadRouting, GimpPatternsAndBrushesAreGivenUpOnceTheConverterCannotReadThem)
{
    if (!tvtest::have_program("/usr/bin/gimp"))
        GTEST_SKIP() << "GIMP missing";
    // GIMP's own pattern and brush files of one small picture.
    const std::string png = scratch.path("base.png"), pat = scratch.path("p.pat"), gbr = scratch.path("b.gbr");
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 16x12 gradient:red-blue PNG32:" + tvtest::sq(png)));
    const std::string script =
        "(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE \"" + png + "\" \"" + png + "\")))"
        " (d (car (gimp-image-get-active-drawable img))))"
        " (file-pat-save RUN-NONINTERACTIVE img d \"" + pat + "\" \"" + pat + "\" \"one\")"
        " (file-gbr-save RUN-NONINTERACTIVE img d \"" + gbr + "\" \"" + gbr + "\" 10 \"one\"))"
        "(gimp-quit 0)";
    {
        std::ofstream sf(scratch.path("make.scm"));
        sf << script << "\n";
    }
    ASSERT_TRUE(tvtest::sh("HOME=" + tvtest::sq(scratch.dir()) + " timeout 300 gimp -i -d -f -b - < " +
                           tvtest::sq(scratch.path("make.scm")) + " >/dev/null 2>&1"));
    ASSERT_TRUE(plat::file_exists(pat) && plat::file_exists(gbr));

    CountedTools tools(scratch.path("programs"), {"f300_uni.exe", "gerbv.exe", "gbs2pdf.bin"});
    // The extension of each is in several of the converter's lists.
    for (const std::string& f : {pat, gbr}) {
        SCOPED_TRACE(f);
        tools.reset();
        reader.error_text.clear();
        EXPECT_NE(read(f), TQelRead::kOk);
        EXPECT_FALSE(plat::file_exists(reader.o_file));
        EXPECT_LE(tools.starts("f300_uni.exe"), 1);
        EXPECT_EQ(tools.starts("gerbv.exe") + tools.starts("gbs2pdf.bin"), 0);
    }
}

} // namespace
