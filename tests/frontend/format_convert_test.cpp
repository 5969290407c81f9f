// Pages set through the drop-down panel reach a real conversion: the job file
// the main window writes is run by Dravik8, and the packaged tools read back
// what was written.
#include "option_env.h"

#include "frontend/main/upopup.h"
#include "frontend/settings/uFormatSettingsPanel.h"
#include "frontend/settings/uFormatlSet.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/engine2/run_util.h"
#include "tests/formats/peer_tools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <map>

namespace {

// Each test goes the whole way from a control to a file: apply() opens the drop-down panel for a
// format, changes controls and presses its apply button, convert() writes the job file and runs
// the engine on it, and the test then inspects the file that came out. SetUp prepares the one
// source picture that the conversions share, so it has to finish before either helper runs. A test
// may repeat the pair, because each conversion gets an output folder of its own.
class FormatConvert : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        if (!tvtest::have_peers())
            GTEST_SKIP() << "ImageMagick and ExifTool are needed";
        start();
        std::filesystem::create_directories(path("src"));
        source = path("src/photo.png");
        tvtest::run_capture({tvtest::kConvert, "-size", "64x48", "gradient:#C02010-#1040F0", "-swirl", "90", "-depth", "8", source});
        std::filesystem::create_directories(path("temp"));
        ASSERT_TRUE(plat::file_exists(source));
    }
    // The page of `format` set through the panel and applied.
    void apply(const char* format, const std::function<void(TfFormatSet&)>& set)
    {
        // A click is ignored for a short while after the panel closed, so the test clock jumps
        // ahead to let a second apply() in the same test open it again.
        clock += 1000;
        main->Rectangle68Click(main->Rectangle68, QString::fromLatin1(format), true);
        auto* p = qobject_cast<TfFormatSettingsPanel*>(main->popup_form(kCloseFormatSettingsPanel).data());
        // The cast gives null when no panel opened. The assertion ends only this helper, not the
        // test that called it.
        ASSERT_TRUE(p && p->isVisible());
        set(*main->format_set_form());
        p->Button1->click();
        // The closed panel is released at a timer tick through a deferred delete, which Qt holds
        // back until an event loop runs; delivering it here leaves no old panel for the next
        // apply().
        main->TimerClosePanelTimer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Converts the source to `ext` with the settings as they stand; the one
    // file the output folder then holds.
    std::string convert(const std::string& ext)
    {
        // The counter is raised first, so the folders are out1, out2 and so on, and a later run
        // does not see an earlier run's file.
        const std::string out = path("out" + std::to_string(++runs_));
        std::filesystem::create_directories(out);
        TMainSettings& s = *main->MainSettings;
        s.dest_ext = ext;
        s.temp_folder = path("temp") + "/";
        s.use_file_list = path("list.txt");
        s.save_places = {{"local", out + "/", "", 2, 0}};
        EXPECT_TRUE(plat::write_lines(s.use_file_list, {source}, plat::TextEncoding::Utf16LEBom));
        const std::string job = path("job.cfg");
        EXPECT_TRUE(s.write_ini_settings(job, 1));
        // The engine runs from the build's program folder, with its outside tools.
        const std::string own = program("");
        set("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR);
        // EXPECT lets the function go on after a failed run, so the program folder is still put
        // back and the log still reaches the message below.
        EXPECT_EQ(tvtest::run_program({TERVALON_BIN_DIR "/Dravik8", "1", job, path("run.log")}), 0);
        set("TERVALON_PROGRAM_DIR", own);
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(out))
            files.push_back(e.path().string());
        EXPECT_EQ(files.size(), 1u) << plat::read_text_file(path("run.log"), plat::TextEncoding::Utf16LE).value_or("");
        return files.empty() ? std::string() : files.front();
    }
    // Pixels equal to the source's.
    static bool same_pixels(const std::string& file, const std::string& source)
    {
        // compare prints the count of differing pixels on its error output.
        return tvtest::run_capture({"/bin/sh", "-c", "/usr/bin/compare -metric AE " + plat::shell_quote(source) + " " +
                                                         plat::shell_quote(file) + " null: 2>&1"}) == "0";
    }

    std::string source;
    int runs_ = 0;
};

TEST_F(FormatConvert, JpegQualityProgressiveColourModelAndExtension)
{
    struct Case {
        int model;
        const char* components;
    };
    for (const Case& c : {Case{4, "1"}, Case{1, "4"}}) {
        SCOPED_TRACE(c.model);
        apply("JPG", [&](TfFormatSet& f) {
            f.JpgQuality.box->setValue(91);
            f.JpgProgressive->setChecked(true);
            f.JpgColorModel->setCurrentIndex(c.model);
            f.JpgExtJpeg->setChecked(true);
        });
        const std::string out = convert("jpg");
        // The job asks for jpg, but the extension chosen on the page decides the name.
        EXPECT_EQ(plat::extract_file_ext(out), ".jpeg");
        EXPECT_EQ(tvtest::identify_format(out, "%Q"), "91");
        EXPECT_EQ(tvtest::exif_tag(out, "EncodingProcess"), "Progressive DCT, Huffman coding");
        EXPECT_EQ(tvtest::exif_tag(out, "ColorComponents"), c.components);
    }
}

TEST_F(FormatConvert, InterlacedPngKeepsThePixels)
{
    apply("PNG", [](TfFormatSet& f) { f.PngInterlaced->setChecked(true); });
    const std::string out = convert("png");
    EXPECT_EQ(plat::extract_file_ext(out), ".png");
    EXPECT_EQ(tvtest::exif_tag(out, "Interlace"), "Adam7 Interlace");
    // PNG is lossless, so interlacing may change the order of the stored pixels but none of their
    // values.
    EXPECT_TRUE(same_pixels(out, source));
}

TEST_F(FormatConvert, TiffCompressionsAndExtension)
{
    struct Case {
        int index;
        int quality;
        const char* compression;
    };
    std::map<int, std::uintmax_t> jpeg_size;
    for (const Case& c : {Case{7, 60, "LZW"}, Case{2, 60, "PackBits"}, Case{6, 60, "JPEG"}, Case{6, 98, "JPEG"}}) {
        SCOPED_TRACE(std::string(c.compression) + " " + std::to_string(c.quality));
        apply("TIF", [&](TfFormatSet& f) {
            f.TifCompression->setCurrentIndex(c.index);
            f.TifQuality.box->setValue(c.quality);
            f.TifExtTiff->setChecked(true);
        });
        const std::string out = convert("tif");
        EXPECT_EQ(plat::extract_file_ext(out), ".tiff");
        EXPECT_EQ(tvtest::exif_tag(out, "Compression"), c.compression);
        // JPEG loses detail, so only its size is kept, under its quality, for the comparison after
        // the loop; LZW and PackBits are lossless and must give the source pixels back exactly.
        if (c.index == 6)
            jpeg_size[c.quality] = std::filesystem::file_size(out);
        else
            EXPECT_TRUE(same_pixels(out, source));
    }
    // The quality reaches the encoder (the tools read no quality from a TIFF).
    EXPECT_LT(jpeg_size[60], jpeg_size[98]);
}

} // namespace
