// The saving-settings window: each page's controls reach the job file under
// their keys and encodings; bad folders and names are mended, never stored.
#include "option_env.h"

#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uAdditionalSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <fstream>

using Saving = OptionForm<TfAdditional>;

namespace {

// Drives the saving-settings window page by page and checks two things: which values end up in the
// job file, and what the window shows after that file has been read back. Most cases are rows of a
// table that share one form and one settings model, so each row starts from the defaults and is
// compared with a baseline job. Thumbnail sets, the temporary folder and leaving without OK have
// their own tests, because they need several steps or a window that stays open.
struct SavingRow {
    const char* name;
    int page;
    std::function<void(TMainSettings&)> stored;
    std::function<void(TfAdditional&)> act;
    Values expected;
    std::function<void(TfAdditional&)> shown; ///< after a fresh model read the file back
};

} // namespace

// Rows without an act still go through the window, which is how stored values get mended: a
// precision of 0 reaches the file as 1, and 250 as 100.
TEST_F(Saving, EveryPageWritesItsKeysAndShowsThemAgain)
{
    const std::vector<SavingRow> rows = {
        {"file date from EXIF", 0, [](TMainSettings& s) { s.same_file_date = 2; }, {}, {{"Save/Same_date", "2"}},
         [](TfAdditional& f) {
             // One stored number feeds two controls: 2 ticks the box and puts the list at index 1.
             // Unticking the box stores 0.
             EXPECT_TRUE(f.cbSameDate->isChecked());
             EXPECT_EQ(f.cbDateList->currentIndex(), 1);
         }},
        {"file date off", 0, [](TMainSettings& s) { s.same_file_date = 2; },
         [](TfAdditional& f) { f.cbSameDate->setChecked(false); }, {{"Save/Same_date", "0"}}, {}},
        {"file options", 0, {},
         [](TfAdditional& f) {
             f.rbKeepBoth->setChecked(true);
             f.cbDeleteFiles->setChecked(true);
             f.cbDeleteFolders->setChecked(true);
             f.cbMoveFiles->setChecked(true);
             // The path is stored as typed. The box must be enabled again after reading back,
             // since the move option that governs it is on.
             f.edMoveFolder->setText("/data/done");
             f.cbCopyIfSame->setChecked(true);
         },
         {{"Save/OverWrite", "2"}, {"Save/Delete_files", "1"}, {"Save/Delete_folders", "1"},
          {"Save/Move_files", "1"}, {"Save/Move_files_folder", "/data/done"}, {"Save/Copy_if_same", "1"}},
         [](TfAdditional& f) { EXPECT_TRUE(f.edMoveFolder->isEnabled()); }},
        {"a line break in the move folder box stays on its line", 0, {},
         [](TfAdditional& f) { f.edMoveFolder->setText(QStringLiteral("x\nDelete_files=1")); },
         {{"Save/Move_files_folder", "x Delete_files=1"}, {"Save/Delete_files", "0"}}, {}},
        {"names: replace strings lose what a file name must not hold", 1, {},
         [](TfAdditional& f) {
             f.edPrefix->setText("new_");
             f.cbReplace->setChecked(true);
             // The blanks around the text are trimmed, so only "a" is stored.
             f.edReplace1->setText(" a ");
             // Only the slashes are taken out and the dots stay: "../../etc/x" becomes "....etcx",
             // which can no longer name another folder.
             f.edReplace2->setText("../../etc/x");
             f.cbChangeCase->setChecked(true);
             f.rbLower->setChecked(true);
         },
         {{"File_name/Mask_prefix", "new_"}, {"File_name/Replace", "1"}, {"File_name/Substring_1", "a"},
          {"File_name/Substring_2", "....etcx"}, {"File_name/Change_case", "1"}, {"File_name/Case_option", "2"}},
         [](TfAdditional& f) { EXPECT_TRUE(f.rbLower->isChecked()); }},
        {"precision 0 shows 1", 3, [](TMainSettings& s) { s.ras2vec_precision = 0; }, {},
         {{"Vec/Ras2Vec_precision", "1"}}, [](TfAdditional& f) { EXPECT_EQ(f.sbPrecision->value(), 1); }},
        {"precision 250 shows 100", 3, [](TMainSettings& s) { s.ras2vec_precision = 250; }, {},
         {{"Vec/Ras2Vec_precision", "100"}}, {}},
        {"raster to vector", 3, {},
         [](TfAdditional& f) {
             f.rbOutlineFill->setChecked(true);
             f.cbIgnoreRaster->setChecked(true);
             // The units are stored one above the list index, so index 2 is written as 3.
             f.cbDxfUnits->setCurrentIndex(2);
         },
         {{"Vec/Ras2Vec_option", "3"}, {"Vec/Ignore_raster", "1"}, {"Vec/DXF_DWG_Units", "3"}},
         [](TfAdditional& f) { EXPECT_TRUE(f.rbOutlineFill->isChecked()); }},
        {"merge -2 unchanged", 5, [](TMainSettings& s) { s.merge_to_one = -2; }, {}, {{"Multipage/Merge_to_one", "-2"}},
         [](TfAdditional& f) {
             // The sign holds the tick and the size holds the direction: -2 shows an unticked box
             // with the list at index 1. The remembered direction therefore survives while merging
             // is off.
             EXPECT_FALSE(f.cbMergeToOne->isChecked());
             EXPECT_EQ(f.cbMergeDirection->currentIndex(), 1);
         }},
        {"merge -2 turned on", 5, [](TMainSettings& s) { s.merge_to_one = -2; },
         [](TfAdditional& f) {
             f.rbAllToOne->setChecked(true);
             // Ticking the box only turns the sign, so -2 becomes 2 with the direction kept.
             f.cbMergeToOne->setChecked(true);
         },
         {{"Multipage/Merge_to_one", "2"}, {"Multipage/Option", "2"}},
         [](TfAdditional& f) { EXPECT_TRUE(f.cbMergeDirection->isEnabled()); }},
        {"optimum colours, both sample boxes", 6, {},
         [](TfAdditional& f) {
             f.rbOptimumColors->setChecked(true);
             // Two boxes share one key. Both ticked give 1, and the next row shows that neither
             // ticked gives 3.
             f.cbSamples1->setChecked(true);
             f.cbSamples3->setChecked(true);
         },
         {{"Colors/Option", "2"}, {"Colors/Samples_per_pixel", "1"}},
         [](TfAdditional& f) { EXPECT_TRUE(f.rbOptimumColors->isChecked()); }},
        {"no sample box", 6, {},
         [](TfAdditional& f) {
             f.cbSamples1->setChecked(false);
             f.cbSamples3->setChecked(false);
         },
         {{"Colors/Samples_per_pixel", "3"}}, {}},
        {"defined dpi", 7, {},
         [](TfAdditional& f) {
             f.rbDefinedDpi->setChecked(true);
             f.sbDpiX->setValue(150);
         },
         {{"DPI/Option", "2"}, {"DPI/X_dpi", "150"}}, [](TfAdditional& f) { EXPECT_TRUE(f.sbDpiX->isEnabled()); }},
        {"exif: typing a value sets it, blanks do not", 10, {},
         [](TfAdditional& f) {
             // Typing is enough to switch the field on; the row never touches a tick box. Index 4
             // is the author and index 0 the title, whose blanks leave its switch at 0.
             f.edExif[4]->setText("Ann");
             f.edExif[0]->setText("   ");
         },
         {{"Save/set_exif_author", "1"}, {"Save/exif_author", "Ann"}, {"Save/set_exif_title", "0"}}, {}},
        {"icc", 11, {},
         [](TfAdditional& f) {
             f.rbIccAssign->setChecked(true);
             f.edIccFile->setText("/icc/a.icc");
         },
         {{"Save/Icc_option", "3"}, {"Save/Icc_file", "/icc/a.icc"}},
         [](TfAdditional& f) { EXPECT_TRUE(f.edIccFile->isEnabled()); }},
    };
    main->MainSettings->SetDefault();
    // The baseline must come from untouched defaults, since every row is measured against it.
    const Values defaults = job_after(0, {});
    for (const SavingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The model is shared, so without this reset a value stored by one row would show up as a
        // change in the next.
        main->MainSettings->SetDefault();
        // Calling an empty std::function throws, so the optional steps are tested first. An empty
        // act is passed on as it is.
        if (row.stored)
            row.stored(*main->MainSettings);
        expect_changes(row.name, job_after(row.page, row.act), row.expected, defaults);
        // Reading the file first makes the page show what was stored, not what the earlier edit
        // left in memory.
        read_back();
        show_page(row.page);
        if (row.shown)
            row.shown(*form);
        form->hide();
    }
}

// The chooser index, the array index and the number in the section name are the same: index 2
// edits thumb_ext_arr[2] and is saved under Thumbnails_2.
TEST_F(Saving, ThumbnailSetsThroughTheChooser)
{
    main->MainSettings->thumb_ext_arr[2] = "TIFF";
    main->MainSettings->create_thumb_arr[1] = true;
    show_page(4);
    EXPECT_EQ(form->sbThumbQuality->minimum(), 1);
    EXPECT_EQ(form->sbThumbQuality->maximum(), 100);
    form->cbThumbSet->setCurrentIndex(3);
    form->cbCreateThumb->setChecked(true);
    // Set 1 was on in the model and set 3 has just been ticked, which makes two.
    EXPECT_TRUE(form->lbThumbCount->text().endsWith("2"));
    form->cbThumbSet->setCurrentIndex(2);
    // "TIFF" is not among the choices, so the list falls back to its first entry, which is saved
    // as jpg.
    EXPECT_EQ(form->cbThumbExt->currentIndex(), 0);
    EXPECT_TRUE(form->sbThumbQuality->isVisibleTo(form.get()));
    form->sbThumbWidth->setValue(64);
    // Changing the set must keep the width typed for set 2; the file is checked for 64 below.
    form->cbThumbSet->setCurrentIndex(4);
    form->cbCreateThumb->setChecked(true);
    form->edThumbFolder->setText("/thumbs/5");
    form->cbThumbExt->setCurrentIndex(2);
    // Quality is hidden for png but was visible for jpg above.
    EXPECT_FALSE(form->sbThumbQuality->isVisibleTo(form.get()));
    QTest::mouseClick(form->AdvOk, Qt::LeftButton);
    const Values v = file_values(job());
    EXPECT_EQ(v.at("Thumbnails_2/Ext"), "jpg");
    EXPECT_EQ(v.at("Thumbnails_2/Width"), "64");
    EXPECT_EQ(v.at("Thumbnails_3/Create_thumbnails"), "1");
    EXPECT_EQ(v.at("Thumbnails_4/Create_thumbnails"), "1");
    EXPECT_EQ(v.at("Thumbnails_4/Folder"), "/thumbs/5");
    EXPECT_EQ(v.at("Thumbnails_4/Ext"), "png");
    read_back();
    show_page(4);
    form->cbThumbSet->setCurrentIndex(4);
    EXPECT_EQ(form->edThumbFolder->text(), "/thumbs/5");
    // Sets 1, 3 and 4 are on now.
    EXPECT_TRUE(form->lbThumbCount->text().endsWith("3"));
}

TEST_F(Saving, TemporaryFolderIsMadeOrFallsBackAndNeverBecomesEmpty)
{
    const std::string made = path("new/deep/temp");
    const std::string file = path("plain-file");
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // used. No folder can be made beneath a plain file, which makes file + "/sub" a path that must
    // fail.
    std::ofstream(file) << "x";
    const std::string fallback = TMainSettings::default_temp_folder();
    struct Case {
        std::string typed;
        std::string stored;
    };
    for (const Case& c : std::vector<Case>{{made, made}, {file + "/sub", fallback}, {"", fallback}}) {
        SCOPED_TRACE(c.typed);
        const Values v = job_after(2, [&](TfAdditional& f) { f.edTempFolder->setText(QString::fromStdString(c.typed)); });
        EXPECT_EQ(v.at("Main/Temp_folder"), c.stored);
        // The box must show the folder really in use, not the text that was refused.
        EXPECT_EQ(form->edTempFolder->text().toStdString(), c.stored);
        EXPECT_TRUE(std::filesystem::is_directory(c.stored));
    }
    // With no default folder to be had either, the previous one is kept, the
    // window says so and stays open.
    set("TERVALON_COMMON_DIR", file + "/common");
    // This folder exists since the first case and differs from the fallback, so keeping it can be
    // told from falling back.
    main->MainSettings->temp_folder = made;
    show_page(2);
    form->edTempFolder->setText(QString::fromStdString(file + "/sub"));
    QTest::mouseClick(form->AdvOk, Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->lbTempFolderError->isVisibleTo(form.get()));
    // The page with the rejected folder must be the one in front.
    EXPECT_EQ(form->TabControl1->currentIndex(), 2);
    EXPECT_EQ(main->MainSettings->temp_folder, made);
    // OK was refused and the window is still open, so the test has to close it.
    form->AdvCancel->click();
}

TEST_F(Saving, CancelAndEscStoreNothing)
{
    const std::string before = file_values(job()).at("Save/Delete_files");
    const Values all_before = file_values(path("job1.cfg"));
    for (auto leave : std::vector<std::function<void()>>{[&] { form->AdvCancel->click(); },
                                                         [&] { QTest::keyClick(form.get(), Qt::Key_Escape); }}) {
        // The whole map is compared, so a change to any other key would fail as well.
        EXPECT_EQ(job_after(0, [](TfAdditional& f) { f.cbDeleteFiles->setChecked(true); }, leave), all_before);
    }
    // The box must start out off; had it been on already, ticking it would prove nothing.
    EXPECT_EQ(before, "0");
}
