/*
 * Checks how the engine finds out what an input really is before anything reads it: from its first
 * bytes together with its extension, and by working on a temporary copy where the path or its
 * rights would not do. A table drives the signature rules, one small file per row. The Preparation
 * fixture points the engine's temp folder into its own scratch folder, so a test can tell a copy
 * from a source by its path alone. The last test puts a shell script in the dumper's place and
 * reads tag values through it.
 */
#include "engine/core/declare.h"

#include "engine_test_util.h"

#include <sys/stat.h>

namespace {

using namespace std::string_literals;

// One row: a file with this name and these bytes must be reported with the extension in real. The
// bytes are a std::string because several signatures hold NUL bytes.
struct SigCase {
    std::string name;
    std::string bytes;
    std::string real;
};

TEST(InputDetection, RealExtensionBySignature)
{
    // The s suffix counts where the bytes hold NULs. Without it "BM\x36\0\0\0" would end at its
    // first NUL and be three bytes long instead of six.
    const std::string pdf = "%PDF-1.4\n", eps = "%!PS-Adobe-3.0 EPSF\n", bmp = "BM\x36\0\0\0"s;
    // The literal is split after \x1c because a hex escape takes every hex digit that follows, and
    // the f of ftyp is one.
    const std::string avif = "\0\0\0\x1c" "ftypavif"s, webp = "RIFF\x10\0\0\0WEBPVP8 "s;
    // Name and bytes decide together. PDF bytes keep .ai under a.ai but give .pdf under a.eps, and
    // AVIF bytes stay .mpo under a.mpo but give .avif under a.jpg. Some names decide alone, as
    // .HGL does with "whatever" inside. Where no rule matches, the file's own extension comes back
    // in lower case, as for a.Jpg with plain text.
    const SigCase cases[] = {
        {"a.ai", pdf, ".ai"},
        {"a.eps", pdf, ".pdf"},
        {"a.ps", eps, ".ps"},
        {"a.ai", eps, ".ai"},
        {"a.txt", eps, ".eps"},
        {"a.sc", eps, ".ai"},
        {"a.dat", eps, ".ps"},  // the %!PS rule comes first
        {"a.mpo", avif, ".mpo"},
        {"a.mpo", webp, ".mpo"},
        {"a.jpg", avif, ".avif"},
        {"a.jpg", webp, ".webp"},
        {"a.KQP", bmp, ".kqp"},
        {"a.jpg", bmp, ".bmp"},
        {"a.HGL", "whatever", ".plt"},
        {"a.hpgl2", "", ".plt"},
        {"a.fit", "SIMPLE  =                    T", ".fits"},
        {"a.png", "GIF89a", ".gif"},
        {"a.gif", "\xFF\xD8\xFF\xE1....Exif", ".jpg"},
        {"a.cmp", "\xFF\xD8\xFF\xE0", ".cmp"},
        {"a.tif", "\x89PNG\r\n\x1a\n", ".png"},
        {"a.bif", "II*\0"s, ".svs"},
        {"a.dwfx", "II*\0"s, ".tif"},
        {"a.TIFF", "II+\0"s, ".svs"},
        {"a.tif", "II*\0"s, ".tif"},
        {"a.x", "MIFF\0"s, "."},
        {"a", "qktk", ".qtk"},
        {"a.jpg", "\0\0\0\x0cjP  "s, ".jp2"},
        {"a.php", "\xD0\xCF\x11\xE0", ".mix"},
        {"a.fp2", "\xD0\xCF\x11\xE0", ".dgn"},
        {"a.out", "\x5A\x00\x16\xD3\xA8\xC6"s, ".afp"},
        {"a.000", "\x1B%0BBP", ".plt"},
        {"a.img", "P5\n3 3\n", ".pgm"},
        {"a.doc", "{\\rtf1\\ansi", ".rtf"},
        {"a.dwg", "AC1015", ".dwg"},
        {"a.dcm", "DICM", ".dcm"},
        {"a.pcx", "\x0A\x05\x01\x01", ".pcx"},
        {"a.psb", "8BPS", ".psb"},
        {"a.Jpg", "plain text", ".jpg"},
        {"a.jpg", "B", ".jpg"},  // shorter than any rule's bytes
    };
    tvtest::Scratch s;
    for (const auto& c : cases) {
        const std::string path = s.path(c.name);
        tvtest::write_bytes(path, c.bytes);
        // PrintToString escapes control bytes, so a failing row shows its signature readably.
        EXPECT_EQ(tv::real_ext_by_signature(path), c.real) << c.name << " " << ::testing::PrintToString(c.bytes);
        // Names such as a.jpg come back in later rows, so each row removes its file.
        plat::delete_file(path);
    }
    // A file that cannot be read is judged by its name alone, and the answer is still in lower
    // case.
    EXPECT_EQ(tv::real_ext_by_signature(s.path("missing.PDF")), ".pdf");
}

// Fixture for tests that may make temporary copies. GoogleTest builds a new object for each test,
// so each one starts with its own scratch folder.
class Preparation : public ::testing::Test {
protected:
    tvtest::Scratch s;
    void SetUp() override
    {
        plat::force_directories(s.path("temp"));
        tv::set_declare_temp_folder(s.path("temp"));
    }
    // The temp folder setting outlives the fixture. It is emptied here so that no later test
    // inherits a path inside this scratch folder.
    void TearDown() override { tv::set_declare_temp_folder(""); }
    // rfind with position 0 can match only at the start, which makes this a prefix test: the path
    // must begin with the temp folder followed by "/tvp".
    bool in_temp(const std::string& p) { return p.rfind(s.path("temp") + "/tvp", 0) == 0; }
};

TEST_F(Preparation, MisnamedAndReadOnlyInputsAreCopied)
{
    // All three files hold the same bytes, so only the extension and the write permission can
    // cause the different outcomes.
    const std::string right = s.path("good.pdf"), wrong = s.path("bad.eps"), ro = s.path("ro.pdf");
    tvtest::write_bytes(right, "%PDF-1.4\n");
    tvtest::write_bytes(wrong, "%PDF-1.4\n");
    tvtest::write_bytes(ro, "%PDF-1.4\n");
    ::chmod(ro.c_str(), 0444);

    EXPECT_EQ(tv::prepared_input_path(right), right);
    const std::string copy = tv::prepared_input_path(wrong);
    EXPECT_TRUE(in_temp(copy)) << copy;
    // The copy is named after the content, not after the source: bad.eps comes back as a .pdf.
    EXPECT_EQ(tv::file_ext(copy), ".pdf");
    EXPECT_EQ(plat::read_file_bytes(copy).value(), "%PDF-1.4\n");

    const std::string ro_copy = tv::prepared_input_path(ro);
    EXPECT_TRUE(in_temp(ro_copy)) << ro_copy;
    struct stat st{};
    ASSERT_EQ(::stat(ro_copy.c_str(), &st), 0);
    // The mode bit is looked at instead of trying to write, since root may write to a file with
    // mode 0444 as well.
    EXPECT_TRUE(st.st_mode & S_IWUSR);  // the copy is not read-only
    ASSERT_EQ(::stat(ro.c_str(), &st), 0);
    EXPECT_FALSE(st.st_mode & S_IWUSR); // the source is left as it was

    const std::string shp = s.path("x.shp");
    tvtest::write_bytes(shp, "%PDF");
    EXPECT_EQ(tv::prepared_input_path(shp), shp);  // never re-named
    // A missing source gives its own path back and raises no error here.
    EXPECT_EQ(tv::prepared_input_path(s.path("missing.eps")), s.path("missing.eps"));
}

TEST_F(Preparation, DgnAndVicPaths)
{
    // Letters, digits, underscore, hyphen and slash pass. A blank in a folder name or a non-ASCII
    // letter asks for a copy, but only for .dgn, whose case does not matter.
    EXPECT_FALSE(tv::dgn_path_needs_copy("/data/plan_1-a.dgn"));
    EXPECT_TRUE(tv::dgn_path_needs_copy("/data/my plans/plan.dgn"));
    EXPECT_TRUE(tv::dgn_path_needs_copy("/data/plän.DGN"));
    EXPECT_FALSE(tv::dgn_path_needs_copy("/data/my plans/plan.dxf"));

    // The file name itself is plain here; the blank in its folder alone brings about the copy.
    plat::force_directories(s.path("my plans"));
    const std::string dgn = s.path("my plans/plan.dgn");
    tvtest::write_bytes(dgn, "\x08\x09");
    const std::string copy = tv::prepared_input_path(dgn);
    EXPECT_TRUE(in_temp(copy));
    EXPECT_EQ(tv::file_ext(copy), ".dgn");

    const std::string vic = s.path("a.vic");
    // The path starts at the last drive letter, x:, not at the C: before it, and ends with the
    // first picture extension, so "rest.bmp" is left off.
    tvtest::write_bytes(vic, "VIC\x01junk C:\\x:\\pics\\photo.jpgrest.bmp"s);
    EXPECT_EQ(tv::vic_image_path(vic), "x:\\pics\\photo.jpg");
    // Without a drive letter there is no path to return, although a picture name is present.
    tvtest::write_bytes(vic, "VIC\x01no drive here.jpg");
    EXPECT_EQ(tv::vic_image_path(vic), "");
    tvtest::write_bytes(vic, "VI");
    EXPECT_EQ(tv::vic_image_path(vic), "");
}

TEST_F(Preparation, SmallContentTests)
{
    const std::string f = s.path("f.bin");
    // Writes the bytes and returns the path. Calls without a name share f.bin, so a path is good
    // only until the next such call.
    auto with = [&](const std::string& bytes, const std::string& name = "f.bin") {
        const std::string p = s.path(name);
        tvtest::write_bytes(p, bytes);
        return p;
    };
    EXPECT_TRUE(tv::is_postscript_file(with("%!PS-ADOBE-3.0\r\nrest")));
    // The marker counts only at the very start of the file; on the second line it is ignored. Its
    // letter case does not matter.
    EXPECT_FALSE(tv::is_postscript_file(with("first\n%!PS-Adobe")));
    EXPECT_TRUE(tv::is_mime_file(with("MIME-Version: 1.0\r\n")));
    EXPECT_FALSE(tv::is_mime_file(with("mime-version: 1.0\r\n")));
    EXPECT_TRUE(tv::is_dwg_signature(with("AC1032")));
    EXPECT_FALSE(tv::is_dwg_signature(with("A")));
    EXPECT_TRUE(tv::is_new_001_file(with("\x01\x00sms:xyz"s)));
    // Four bytes, one short of the "sms" that the row above completes, so a truncated signature is
    // refused.
    EXPECT_FALSE(tv::is_new_001_file(with("\x01\x00sm"s)));
    EXPECT_TRUE(tv::is_unigraphics_cgm(with("\x00\x35\x14Unigraphics Metafile..."s)));
    EXPECT_FALSE(tv::is_unigraphics_cgm(with("\x00\x35\x14Unigraphics"s)));
    EXPECT_TRUE(tv::has_utf16_bom(with("\xFF\xFE[\0"s)));
    EXPECT_FALSE(tv::has_utf16_bom(with("\xFE\xFF"s)));
    // Content wins over the name in both directions. Bytes that fit neither kind fall back on the
    // name's extension in lower case.
    EXPECT_EQ(tv::doc_type_by_signature(with("\xD0\xCF\x11\xE0"s, "a.docx")), ".doc");
    EXPECT_EQ(tv::doc_type_by_signature(with("PK\x03\x04"s, "a.DOC")), ".docx");
    EXPECT_EQ(tv::doc_type_by_signature(with("xx", "a.DOC")), ".doc");

    const std::string missing = s.path("missing");
    // Missing files split the checks in two groups: these four answer false, while the next three
    // throw EInOutError, which their callers have to expect.
    EXPECT_FALSE(tv::is_postscript_file(missing));
    EXPECT_FALSE(tv::is_mime_file(missing));
    EXPECT_FALSE(tv::is_dwg_signature(missing));
    EXPECT_FALSE(tv::is_new_001_file(missing));
    EXPECT_THROW(tv::has_utf16_bom(missing), tv::EInOutError);
    EXPECT_THROW(tv::doc_type_by_signature(missing), tv::EInOutError);
    EXPECT_THROW(tv::is_unigraphics_cgm(missing), tv::EInOutError);
    // Without the image library's header reading, a misnamed GIF keeps its path.
    EXPECT_EQ(tv::fix_misnamed_gif_tif(with("GIF89a", "a.tif")), s.path("a.tif"));
}

TEST_F(Preparation, DicomTagValueThroughTheDumper)
{
    // A stand-in for the DICOM dumper that prints tag-name and value lines
    // for the file it is given.
    const std::string prog = s.path("prog");
    plat::force_directories(prog + "/utl");
    // The script fails without output unless its first argument names an existing file. It then
    // prints names and values on alternating lines, with "Odd" last and without a value.
    tvtest::write_bytes(prog + "/utl/dicom.exe",
                        "#!/bin/sh\n[ -f \"$1\" ] || exit 1\nprintf 'PatientName\\nDoe^John\\nModality\\nCT\\nOdd\\n'\n");
    ::chmod((prog + "/utl/dicom.exe").c_str(), 0755);
    ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
    // The name holds blanks, a $1 and quotes. If a shell changed any of it, the script would not
    // find the file and the value would come back empty.
    const std::string dcm = s.path("scan $1 'x'.dcm");
    tvtest::write_bytes(dcm, "DICM");
    // Tag names are compared without regard to case; the value keeps its own.
    EXPECT_EQ(tv::dicom_tag_value(dcm, "modality"), "CT");
    EXPECT_EQ(tv::dicom_tag_value(dcm, "PATIENTNAME"), "Doe^John");
    EXPECT_EQ(tv::dicom_tag_value(dcm, "Odd"), "");  // a last unpaired line is ignored
    EXPECT_EQ(tv::dicom_tag_value(s.path("missing.dcm"), "Modality"), "");  // an empty listing
    ::unsetenv("TERVALON_PROGRAM_DIR");
    // Whatever the four lookups put into the temp folder must be gone again, after the failed one
    // too.
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
}

} // namespace
