// The format saving settings: every page's controls reach the job file under
// their keys with their encodings, a fresh model shows them again, and the
// engine reads the same file into the same values.
#include "option_env.h"

#include "engine/core/main_settings.h"
#include "frontend/settings/option_host_panel.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uFormatlSet.h"
#include "platform/ui/ui.h"
#include "tests/settings/shared_fields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

// Each page is tested as a round trip: job_after() shows the window, runs the given changes,
// confirms them and returns the keys of the job file it wrote. engine_agrees() then has both
// settings readers load that file, and read_back() with show_page() puts it into a fresh model and
// shows it again. The order matters, because the later steps work on the last job file written.
// The colour and file pickers are global hooks that tests replace, so SetUp keeps them and
// TearDown puts them back.
class FormatSettings : public OptionForm<TfFormatSet> {
protected:
    void SetUp() override
    {
        OptionForm::SetUp();
        saved_colour_ = pick_colour;
        saved_file_ = choose_file;
    }
    void TearDown() override
    {
        pick_colour = saved_colour_;
        choose_file = saved_file_;
        OptionForm::TearDown();
    }
    // The engine reads the last job file into the values the front end holds.
    void engine_agrees()
    {
        // The counter is part of the file name, so this is the file that the latest job_after()
        // wrote.
        const std::string job = path("job" + std::to_string(jobs_) + ".cfg");
        TMainSettings fe;
        // Both models start from their defaults, so a key that the file does not hold compares
        // default with default and not with an unset value.
        fe.SetDefault();
        fe.read_ini_settings(job, 1);
        tv::TMainSettings en;
        en.SetDefault();
        en.read_ini_settings(job, 2);
        // The two structures are separate types, so the shared fields are compared one by one, and
        // a mismatch reports the name of the field.
        tvtest::for_each_shared_field(en, fe, [](const char* field, const auto& e, const auto& f) {
            EXPECT_EQ(e, f) << field;
        });
    }

private:
    decltype(pick_colour) saved_colour_;
    decltype(choose_file) saved_file_;
};

// One round trip. stored prepares the model and act works the controls and may check them on the
// way. expected lists the keys to find in the file, and shown looks at the window after the file
// was read back. Empty functions are allowed for stored, act and shown.
struct PageRow {
    const char* name;
    std::function<void(TMainSettings&)> stored; ///< what the model holds before the window shows
    std::function<void(TfFormatSet&)> act;
    Values expected;                            ///< the keys that differ from the defaults' file, and more
    std::function<void(TfFormatSet&)> shown;    ///< the controls after a fresh model read the file back
};

TEST_F(FormatSettings, EveryPageWritesItsKeysAndShowsThemAgain)
{
    QColor next_colour(0, 0, 0);
    // The picker's Apply paints the swatch.
    pick_colour = [&](ui::Shape* swatch) { swatch->set_fill(next_colour); };
    choose_file = [](QWidget*, const QString&, const QString&) { return QStringLiteral("/profiles/cmyk.icc"); };
    const std::vector<PageRow> rows = {
        // Raster pages.
        {"jpg: the target size is never asked for", [](TMainSettings& s) { s.jpg_use_quality = true; },
         [](TfFormatSet& f) {
             // The model starts with jpg_use_quality on, yet the file has to say 0 for
             // Use_quality: confirming the window turns it off whatever was stored.
             f.JpgQuality.box->setValue(91);
             f.JpgColorModel->setCurrentIndex(4);
             f.JpgProgressive->setChecked(true);
             f.JpgExtJpeg->setChecked(true);
         },
         {{"JPG/Quality", "91"}, {"JPG/Color_space", "4"}, {"JPG/Progressive", "1"}, {"JPG/Save_jpeg", "1"},
          {"JPG/Use_quality", "0"}},
         [](TfFormatSet& f) {
             EXPECT_TRUE(f.JpgExtJpeg->isChecked());
             EXPECT_EQ(f.JpgColorModel->currentText(), "GRAY");
         }},
        {"png: a white stored colour, black chosen",
         [](TMainSettings& s) { s.png_color_red = s.png_color_green = s.png_color_blue = 255; },
         [&](TfFormatSet& f) {
             // The stored white has to be visible in the swatch even while the colour button is
             // disabled.
             EXPECT_EQ(f.PngColor.fill->fill(), QColor(255, 255, 255));
             EXPECT_FALSE(f.PngColor.button->isEnabled());
             f.PngTransparent->setChecked(true);
             EXPECT_TRUE(f.PngColor.button->isEnabled());
             f.PngUseColor->setChecked(true);
             // The file keeps only red, green and blue. The alpha of 128 is lost, and the colour
             // comes back as fully opaque black.
             next_colour = QColor(0, 0, 0, 128);
             f.PngColor.button->click();
             f.PngCompression->setValue(9);
             f.PngOptimized->setChecked(true);
             f.PngInterlaced->setChecked(true);
             f.PngAnimated->setChecked(true);
             f.PngDelay->setValue(250);
         },
         {{"PNG/Transparent", "1"}, {"PNG/Auto_transp", "0"}, {"PNG/Color_red", "0"}, {"PNG/Color_green", "0"},
          {"PNG/Color_blue", "0"}, {"PNG/Compression", "9"}, {"PNG/Optimized", "1"}, {"PNG/Interlaced", "1"},
          {"PNG/Animated", "1"}, {"PNG/Delay", "250"}},
         [](TfFormatSet& f) {
             EXPECT_EQ(f.PngColor.fill->fill(), QColor(0, 0, 0, 255));
             EXPECT_TRUE(f.PngUseColor->isChecked() && f.PngUseColor->isEnabled());
         }},
        {"gif: transparency off keeps the colour and the colour choice",
         [](TMainSettings& s) {
             s.gif_transpar = true;
             s.gif_auto = false;
             s.gif_color_red = 10;
             s.gif_color_green = 20;
             s.gif_color_blue = 30;
         },
         [](TfFormatSet& f) {
             // Only the transparency switch goes off. The stored colour 10, 20, 30 and Auto_transp
             // 0 are still written, so switching it on again finds the old choice.
             f.GifTransparent->setChecked(false);
             f.GifInterlaced->setChecked(true);
             f.GifDelay->setValue(7);
             f.GifLoop->setChecked(false);
         },
         {{"GIF/Transparent", "0"}, {"GIF/Auto_transp", "0"}, {"GIF/Color_red", "10"}, {"GIF/Color_green", "20"},
          {"GIF/Color_blue", "30"}, {"GIF/Interlaced", "1"}, {"GIF/Delay_time", "7"}, {"GIF/Loop", "0"}},
         [](TfFormatSet& f) {
             // The choice is shown but cannot be changed while transparency is off: checked and
             // enabled are separate states.
             EXPECT_TRUE(f.GifUseColor->isChecked());
             EXPECT_FALSE(f.GifUseColor->isEnabled());
             EXPECT_FALSE(f.GifColor.fill->isEnabled());
         }},
        {"tif: the JPEG quality is kept while another compression is chosen", {},
         [](TfFormatSet& f) {
             // Entry 6 is JPEG and enables the quality. Moving on to entry 7 disables the box, but
             // its 60 still goes into the file, ready for a return to JPEG.
             f.TifCompression->setCurrentIndex(6);
             EXPECT_TRUE(f.TifQuality.percent->isEnabled());
             f.TifQuality.box->setValue(60);
             f.TifCompression->setCurrentIndex(7);
             EXPECT_FALSE(f.TifQuality.box->isEnabled());
             f.TifCmyk->setChecked(true);
             f.TifExtTiff->setChecked(true);
         },
         {{"TIF/Compression", "7"}, {"TIF/JPG_Quality", "60"}, {"TIF/Save_in_cmyk", "1"}, {"TIF/Save_tiff", "1"}},
         [](TfFormatSet& f) {
             EXPECT_TRUE(f.TifExtTiff->isChecked());
             EXPECT_FALSE(f.TifQuality.caption->isEnabled());
             // Choosing the extension on the TIF page must not disturb the same kind of choice on
             // the JPG page.
             EXPECT_TRUE(f.JpgExtJpg->isChecked());
         }},
        {"bmp, pcx, tga, ico", {},
         [](TfFormatSet& f) {
             f.BmpCompressed->setChecked(true);
             f.PcxCompressed->setChecked(true);
             f.TgaCompressed->setChecked(true);
             // The sizes are cleared, entry 1 (128p) is checked and the multi-size option is
             // switched off last. The file still records the sizes, so 128p is 1 although the
             // option above it is 0.
             f.IcoMulti->setChecked(true);
             for (QCheckBox* c : f.IcoSize)
                 c->setChecked(false);
             f.IcoSize[1]->setChecked(true);
             f.IcoMulti->setChecked(false);
         },
         {{"BMP/Compression", "1"}, {"PCX/Compression", "1"}, {"TGA/Compression", "1"}, {"ICO/create_multi_size", "0"},
          {"ICO/256p", "0"}, {"ICO/128p", "1"}, {"ICO/64p", "0"}, {"ICO/48p", "0"}, {"ICO/32p", "0"},
          {"ICO/24p", "0"}, {"ICO/16p", "0"}},
         [](TfFormatSet& f) {
             // With the multi-size option off, the size boxes come back disabled, including the
             // one that is checked.
             for (QCheckBox* c : f.IcoSize)
                 EXPECT_FALSE(c->isEnabled());
         }},
        {"quality pages: WebP 100 is lossless", {},
         [](TfFormatSet& f) {
             f.Jp2Quality.box->setValue(30);
             f.JxrQuality.box->setValue(40);
             // There is no separate control for lossless here: 100 writes Lossless 1. The next row
             // starts with lossless stored as true and sets 99, which has to write 0.
             f.WebpQuality.box->setValue(100);
             f.WebpDelay->setValue(12);
             f.BpgQuality.box->setValue(50);
             f.JxlQuality.box->setValue(60);
             f.JxlProgressive->setChecked(true);
             f.AvifQuality.box->setValue(70);
         },
         {{"JP2/Quality", "30"}, {"Jxr_write/Quality", "40"}, {"WebP_write/Quality", "100"},
          {"WebP_write/Lossless", "1"}, {"WebP_write/Delay", "12"}, {"Bpg_write/Quality", "50"},
          {"Jxl_write/Quality", "60"}, {"Jxl_write/Progressive", "1"}, {"Avif_write/Quality", "70"}},
         {}},
        {"webp 99 is lossy", [](TMainSettings& s) { s.webp_lossless = true; },
         [](TfFormatSet& f) { f.WebpQuality.box->setValue(99); },
         {{"WebP_write/Quality", "99"}, {"WebP_write/Lossless", "0"}}, {}},

        // Document pages.
        {"pdf security: masked passwords as typed", {},
         [](TfFormatSet& f) {
             // The field stays disabled until its own check box is set.
             EXPECT_FALSE(f.PdfUserPasswordText->isEnabled());
             f.PdfUserPassword->setChecked(true);
             f.PdfUserPasswordText->setText("open sesame");
             f.PdfOwnerPassword->setChecked(true);
             // The equals sign and the semicolon have a meaning in INI files, so this password
             // shows that such characters survive writing and reading.
             f.PdfOwnerPasswordText->setText("own=er;1");
             f.PdfAllowEditing->setChecked(true);
             f.PdfAllowPrinting->setChecked(true);
             f.PdfAllowCopying->setChecked(true);
         },
         {{"PDF_write/set_user_password", "1"}, {"PDF_write/user_password", "open sesame"},
          {"PDF_write/set_owner_password", "1"}, {"PDF_write/owner_password", "own=er;1"},
          {"PDF_write/allow_editing", "1"}, {"PDF_write/allow_printing", "1"}, {"PDF_write/allow_copying", "1"}},
         [](TfFormatSet& f) {
             // The fields hide what they show, but text() still returns the password as it was
             // typed.
             for (QLineEdit* e : {f.PdfUserPasswordText, f.PdfOwnerPasswordText})
                 EXPECT_EQ(e->echoMode(), QLineEdit::Password);
             EXPECT_EQ(f.PdfOwnerPasswordText->text(), "own=er;1");
             EXPECT_TRUE(f.PdfAllowCopying->isEnabled());
         }},
        {"pdf raster settings", {},
         [](TfFormatSet& f) {
             f.PdfCompression->setCurrentIndex(4);
             f.PdfQuality.box->setValue(33);
             f.PdfPaper->setCurrentIndex(15);
             f.PdfOrientation->setCurrentIndex(1);
             // Two keys hold this one choice: The_icc becomes 1 and Default_icc 0. The button
             // below then gets its path from the replaced file picker.
             f.PdfTheIcc->setChecked(true);
             f.PdfIccButton->click();
             f.PdfLinearized->setChecked(true);
             f.PdfA->setChecked(true);
             f.PdfCurves->setChecked(true);
             f.PdfCmyk->setChecked(true);
         },
         {{"PDF_write/Compression", "4"}, {"PDF_write/Jpg_Quality", "33"}, {"PDF_write/Paper", "15"},
          {"PDF_write/Orientation", "1"}, {"PDF_write/Default_icc", "0"}, {"PDF_write/The_icc", "1"},
          {"PDF_write/Icc", "/profiles/cmyk.icc"}, {"PDF_write/Save_in_cmyk", "1"},
          {"PDF_write/create_linearized_pdf", "1"}, {"PDF_write/create_pdf_a", "1"}, {"PDF_write/curves_pdf", "1"}},
         [](TfFormatSet& f) {
             // Read back, searchable (off) has the last word over CMYK.
             EXPECT_TRUE(f.PdfCompression->isEnabled());
             EXPECT_TRUE(f.PdfQuality.box->isEnabled());
             EXPECT_TRUE(f.PdfIcc->isEnabled());
         }},
        {"resolution 3 shows 300 dpi checked", [](TMainSettings& s) { s.image_res_pdf = 3; },
         [](TfFormatSet& f) {
             // One number holds both the switch and the list choice: the sign says on or off, the
             // size says which entry. So 3 is 300 dpi and on, and -2 is 150 dpi and off, which
             // keeps the entry while the option is not in use.
             EXPECT_TRUE(f.PdfResolution->isChecked());
             EXPECT_EQ(f.PdfResolutionList->currentText(), "300 dpi");
         },
         {{"PDF_write/image_res_pdf", "3"}}, {}},
        {"resolution -2 shows 150 dpi unchecked and stays", [](TMainSettings& s) { s.image_res_pdf = -2; },
         [](TfFormatSet& f) {
             EXPECT_FALSE(f.PdfResolution->isChecked());
             EXPECT_FALSE(f.PdfResolutionList->isEnabled());
             EXPECT_EQ(f.PdfResolutionList->currentText(), "150 dpi");
         },
         {{"PDF_write/image_res_pdf", "-2"}}, {}},
        {"rotation -1 stays", [](TMainSettings& s) { s.rotate_pdf = -1; },
         [](TfFormatSet& f) { EXPECT_EQ(f.PdfRotateList->currentText(), "90 degrees"); },
         {{"PDF_write/rotate_pdf", "-1"}}, {}},
        {"rotation to landscape", [](TMainSettings& s) { s.rotate_pdf = -1; },
         [](TfFormatSet& f) {
             // Works like the resolution: -1 is the first entry, switched off. Checking the box
             // and choosing index 4 writes 5, since the stored number is the index plus one.
             f.PdfRotate->setChecked(true);
             f.PdfRotateList->setCurrentIndex(4);
         },
         {{"PDF_write/rotate_pdf", "5"}}, [](TfFormatSet& f) { EXPECT_TRUE(f.PdfRotateList->isEnabled()); }},
        {"a language code in capitals leaves English", [](TMainSettings& s) { s.searchable_pdf_lang = "ENG"; },
         [](TfFormatSet& f) { EXPECT_EQ(f.PdfLanguage->currentIndex(), 0); }, {{"PDF_write/searchable_pdf_lang", "eng"}},
         {}},
        {"searchable in Russian", {},
         [](TfFormatSet& f) {
             f.PdfSearchable->setChecked(true);
             // The list position is translated to a language code: index 7 is written as rus and
             // index 0 as eng. The row above shows that ENG in capitals is also shown as index 0
             // and then saved in lower case.
             f.PdfLanguage->setCurrentIndex(7);
         },
         {{"PDF_write/create_searchable_pdf", "1"}, {"PDF_write/searchable_pdf_lang", "rus"}},
         [](TfFormatSet& f) {
             EXPECT_EQ(f.PdfLanguage->currentIndex(), 7);
             // A searchable PDF uses the language and not the paper, so reading the file back
             // enables one list and disables the other.
             EXPECT_FALSE(f.PdfPaper->isEnabled());
             EXPECT_TRUE(f.PdfLanguage->isEnabled());
         }},
        {"ai", {},
         [](TfFormatSet& f) {
             f.AiPaper->setCurrentIndex(12);
             f.AiCompression->setCurrentIndex(4);
             f.AiQuality.box->setValue(44);
             f.AiCmyk->setChecked(true);
             f.AiTheIcc->setChecked(true);
             f.AiIccButton->click();
             f.AiPreview->setChecked(true);
             f.AiVersion->setCurrentIndex(3);
         },
         {{"AI_write/Paper", "12"}, {"AI_write/Compression", "4"}, {"AI_write/Jpg_Quality", "44"},
          {"AI_write/Save_in_cmyk", "1"}, {"AI_write/Default_icc", "0"}, {"AI_write/The_icc", "1"},
          {"AI_write/Icc", "/profiles/cmyk.icc"}, {"AI_write/Create_preview", "1"}, {"AI_write/Ver", "3"}},
         [](TfFormatSet& f) {
             // Entry 4 of the compression list uses the JPEG quality, so the caption is enabled
             // with it.
             EXPECT_TRUE(f.AiQuality.caption->isEnabled());
             EXPECT_TRUE(f.AiIccButton->isEnabled());
         }},
        {"eps", {},
         [](TfFormatSet& f) {
             f.EpsCmyk->setChecked(true);
             f.EpsPreview->setChecked(true);
         },
         {{"EPS_write/Save_in_cmyk", "1"}, {"EPS_write/Create_preview", "1"}}, {}},
        {"svg", {},
         [&](TfFormatSet& f) {
             f.SvgRaster->setChecked(true);
             f.SvgQuality.box->setValue(55);
             f.SvgCompressed->setChecked(true);
             f.SvgLinked->setChecked(true);
             f.SvgSetStroke->setChecked(true);
             // The width is a text field, and the file gets the text as it was typed.
             f.SvgStroke->setText("0.5");
             f.SvgSetColor->setChecked(true);
             next_colour = QColor(1, 2, 3);
             // A click on the swatch opens the picker too, not only a click on the button beside
             // it.
             QTest::mouseClick(f.SvgColor.fill, Qt::LeftButton);
             f.SvgUnits->setCurrentIndex(1);
             f.SvgLossless->setChecked(true);
         },
         {{"SVG/Raster", "1"}, {"SVG/Quality", "55"}, {"SVG/Raster_lossless", "1"}, {"SVG/Compressed", "1"},
          {"SVG/Linked_images", "1"}, {"SVG/Set_stroke_width", "1"}, {"SVG/Stroke_width", "0.5"},
          {"SVG/Set_color", "1"}, {"SVG/Color_red", "1"}, {"SVG/Color_green", "2"}, {"SVG/Color_blue", "3"},
          {"SVG/Units", "1"}},
         [](TfFormatSet& f) {
             // Raster is on, but lossless was read as on too, so the quality is disabled after the
             // read.
             EXPECT_FALSE(f.SvgQuality.box->isEnabled());
             EXPECT_TRUE(f.SvgStroke->isEnabled());
         }},
        {"plt: pen width 0 and rotation 7 are repaired",
         [](TMainSettings& s) {
             // Both values are out of range. Width 0 is shown as 1 with the option off and saved
             // as -1, where the minus again means off; rotation 7 is shown as 90 degrees left and
             // saved as 2.
             s.plt_pw = 0;
             s.plt_rotate = 7;
         },
         [](TfFormatSet& f) {
             EXPECT_FALSE(f.PltSetPen->isChecked());
             EXPECT_EQ(f.PltPen->value(), 1);
             EXPECT_EQ(f.PltRotate->currentText(), "Rotate 90 degrees left");
         },
         {{"PLT/PW", "-1"}, {"PLT/Rotate", "2"}}, {}},
        {"plt: HPGL with pen width 250", {},
         [](TfFormatSet& f) {
             f.PltHpgl->setChecked(true);
             f.PltSetPen->setChecked(true);
             // The pen option is on, so the width is saved as a positive number.
             f.PltPen->setValue(250);
             f.PltOptimized->setChecked(true);
             f.PltRemoveDup->setChecked(true);
             f.PltSaveSize->setChecked(true);
         },
         {{"PLT/Hpgl2", "0"}, {"PLT/PW", "250"}, {"PLT/Optimized", "1"}, {"PLT/Remove_dup", "1"},
          {"PLT/Save_size", "1"}},
         [](TfFormatSet& f) {
             EXPECT_TRUE(f.PltPen->isEnabled());
             EXPECT_TRUE(f.PltOptimized->isEnabled());
         }},
        {"hpg", {}, [](TfFormatSet& f) { f.HpgExtHpgl->setChecked(true); }, {{"HPG/Save_hpgl", "1"}},
         [](TfFormatSet& f) { EXPECT_TRUE(f.HpgExtHpgl->isChecked()); }},
        {"dxf version 0 and dwg version 9 keep the window's choice",
         [](TMainSettings& s) {
             // Valid versions run from 1 to 8. With 0 or 9 no button matches, so the one already
             // chosen in the window stays and 5 is saved for both formats.
             s.dxf_version = 0;
             s.dwg_version = 9;
         },
         [](TfFormatSet& f) {
             // The two boxes are saved in opposite senses: with the DXF text box clear the file
             // holds 1, while with the DWG spline box clear it holds 0.
             f.Dxf.text->setChecked(false);
             f.Dwg.spline->setChecked(false);
         },
         {{"DXF_write/Version", "5"}, {"DWG_write/Version", "5"}, {"DXF_write/Text", "1"}, {"DWG_write/Spline", "0"}},
         [](TfFormatSet& f) {
             EXPECT_FALSE(f.Dxf.text->isChecked());
             // The buttons count from 0 and the versions from 1, so version 5 is button 4.
             EXPECT_TRUE(f.Dwg.version[4]->isChecked());
         }},
        {"pcl: position 0 keeps the centre", [](TMainSettings& s) { s.pcl_pos = 0; },
         [](TfFormatSet& f) {
             // The choice of printer decides which offsets can be edited: with entry 0 the PCL 4
             // fields are disabled, and with entry 2 they are enabled while the PCL 3 ones are
             // not. The stored position 0 matches no button, so the centre, saved as 3, stays
             // chosen.
             f.PclPrinter[0]->setChecked(true);
             EXPECT_FALSE(f.Pcl4X->isEnabled());
             f.PclPaper->setCurrentIndex(11);
             f.PclPrinter[2]->setChecked(true);
             EXPECT_TRUE(f.Pcl4Captions[2]->isEnabled());
             EXPECT_FALSE(f.Pcl3X->isEnabled());
             f.Pcl4X->setValue(-999);
             f.Pcl4Y->setValue(999);
         },
         {{"PCL_write/Position", "3"}, {"PCL_write/Paper", "11"},
          {"PCL_write/Pcl4_x", "-999"}, {"PCL_write/Pcl4_y", "999"}},
         [](TfFormatSet& f) { EXPECT_TRUE(f.PclPrinter[2]->isChecked()); }},
        {"pcl: bottom right, PCL 3", {},
         [](TfFormatSet& f) {
             // Positions are saved as the index plus one, so index 4 gives 5, while the printer
             // choice is saved as the index itself.
             f.PclPosition[4]->setChecked(true);
             f.PclPrinter[3]->setChecked(true);
             f.Pcl3X->setValue(5);
         },
         {{"PCL_write/Position", "5"}, {"PCL_write/Monochrome", "3"}, {"PCL_write/Pcl3_x", "5"}}, {}},
        {"gbr, swf, x3d", {},
         [](TfFormatSet& f) {
             f.GbrType->setCurrentIndex(1);
             f.GbrRaster->setChecked(true);
             f.SwfAnimated->setChecked(true);
             f.SwfFrameRate->setValue(25);
             f.SwfQuality.box->setValue(80);
             f.X3dHtml->setChecked(true);
         },
         {{"GBR/type", "1"}, {"GBR/Raster", "1"}, {"SWF/Animated", "1"}, {"SWF/Frame_rate", "25"},
          {"SWF/Quality", "80"}, {"X3D/Html", "1"}},
         {}},
    };

    main->MainSettings->SetDefault();
    // The job file of an untouched window is the baseline; each row is compared with it, so a key
    // that changes without being expected shows up.
    const Values defaults = job_after(0, {});
    for (const PageRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from the defaults again keeps one row's settings out of the next row's file.
        main->MainSettings->SetDefault();
        if (row.stored)
            row.stored(*main->MainSettings);
        expect_changes(row.name, job_after(0, row.act), row.expected, defaults);
        engine_agrees();
        // The job file has to be read into a fresh model before the window is shown, or the
        // controls would only repeat what the old model still held.
        read_back();
        show_page(0);
        if (row.shown)
            row.shown(*form);
        // Shown again and confirmed unchanged, the file is the same.
        expect_changes(row.name, job_after(0, {}), row.expected, defaults);
    }

    // Each version read back and written unchanged keeps its value.
    for (int v = 1; v <= 8; ++v) {
        SCOPED_TRACE(v);
        // Each of the eight versions must survive being shown and confirmed. A version without its
        // button would be replaced by the one chosen before and fail here.
        main->MainSettings->dxf_version = main->MainSettings->dwg_version = v;
        const Values got = job_after(0, {});
        EXPECT_EQ(got.at("DXF_write/Version"), std::to_string(v));
        EXPECT_EQ(got.at("DWG_write/Version"), std::to_string(v));
        EXPECT_TRUE(form->Dxf.version[v - 1]->isChecked());
    }
    // Button 5 stands for version 6; the check ties the label to the number that is saved.
    EXPECT_EQ(form->Dxf.version[5]->text(), "AutoCAD 2007-2009");

    // The projection: the custom code's magnitude, negative for WGS 84.
    struct Projection {
        const char* code;
        bool custom;
        const char* written;
        bool custom_shown;
    };
    // A positive number means a custom code, a negative one WGS 84 with the code kept. abc has no
    // digits and 99999999999 does not fit a 32-bit integer, so both are saved as -3857. The minus
    // in -2154 is dropped because the button decides the sign. 0 has no sign to carry the choice
    // and therefore comes back as WGS 84.
    for (const Projection& p : {Projection{"abc", true, "-3857", false}, Projection{"-2154", true, "2154", true},
                                Projection{"0", true, "0", false}, Projection{"2154", false, "-2154", false},
                                Projection{"99999999999", true, "-3857", false}}) {
        SCOPED_TRACE(p.code);
        const Values got = job_after(0, [&](TfFormatSet& f) {
            (p.custom ? f.ShpCustom : f.ShpWgs84)->setChecked(true);
            f.ShpCode->setText(QString::fromLatin1(p.code));
        });
        EXPECT_EQ(got.at("Shp_write/Prj"), p.written);
        engine_agrees();
        read_back();
        show_page(0);
        EXPECT_EQ(form->ShpCustom->isChecked(), p.custom_shown);
        EXPECT_EQ(form->ShpCode->isEnabled(), p.custom_shown);
        // The field shows the code without its sign, so a leading minus is removed before
        // comparing: -3857 becomes 3857, and 0 stays as it is.
        EXPECT_EQ(form->ShpCode->text().toStdString(), std::string(p.written).substr(p.written[0] == '-' ? 1 : 0));
        form->hide();
    }
}

// The rules that share controls leave what the last one applied, and a read
// ends with them in a fixed order.
TEST_F(FormatSettings, SharedControlsFollowTheLastRuleApplied)
{
    show_page(0);
    TfFormatSet& f = *form;
    f.PdfCompression->setCurrentIndex(4);
    f.PdfSearchable->setChecked(true);
    // Searchable switches the quality off even though compression entry 4 uses it. Switching
    // searchable off looks at the compression again and brings the quality back.
    EXPECT_FALSE(f.PdfQuality.box->isEnabled());
    f.PdfSearchable->setChecked(false);
    EXPECT_TRUE(f.PdfQuality.box->isEnabled());
    // CMYK, then searchable on and off: the list comes back although CMYK is on.
    f.PdfCmyk->setChecked(true);
    // CMYK and searchable both control the compression list, and neither looks at the other; each
    // change simply applies its own rule.
    EXPECT_FALSE(f.PdfCompression->isEnabled());
    f.PdfSearchable->setChecked(true);
    f.PdfSearchable->setChecked(false);
    EXPECT_TRUE(f.PdfCompression->isEnabled());
    // Searchable, then CMYK off and on again: CMYK ran last.
    f.PdfSearchable->setChecked(true);
    f.PdfCmyk->setChecked(false);
    // Switching CMYK off enables the list although searchable is still on, since only the rule
    // that ran last counts.
    EXPECT_TRUE(f.PdfCompression->isEnabled());
    f.PdfCmyk->setChecked(true);
    EXPECT_FALSE(f.PdfCompression->isEnabled());
    // Lossless does not touch the SVG quality until raster changes.
    f.SvgRaster->setChecked(true);
    EXPECT_TRUE(f.SvgQuality.box->isEnabled());
    f.SvgLossless->setChecked(true);
    // The lossless setting is looked at when raster changes, so the quality stays enabled until
    // raster is switched off and on again below.
    EXPECT_TRUE(f.SvgQuality.box->isEnabled());
    f.SvgRaster->setChecked(false);
    f.SvgRaster->setChecked(true);
    EXPECT_FALSE(f.SvgQuality.box->isEnabled());
    // The window reads the model when it is shown, so it is hidden before the model is changed
    // directly.
    f.hide();

    // A read ends with searchable after CMYK: searchable off enables the list
    // even with CMYK on.
    TMainSettings& s = *main->MainSettings;
    s.pdf_cmyk = true;
    s.create_searchable_pdf = false;
    s.pdf_compression = 4;
    show_page(0);
    EXPECT_TRUE(f.PdfCompression->isEnabled());
    EXPECT_TRUE(f.PdfQuality.box->isEnabled());
    f.hide();
    s.create_searchable_pdf = true;
    show_page(0);
    // The same stored compression and CMYK as before, with only searchable changed: its rule runs
    // last in the read and now disables the list and the quality.
    EXPECT_FALSE(f.PdfCompression->isEnabled());
    EXPECT_FALSE(f.PdfQuality.box->isEnabled());
    EXPECT_TRUE(f.PdfLanguage->isEnabled());
}
