// The reading-options dialog: every page's controls reach the job file under
// their keys with their encodings, and a fresh model shows them again.
#include "option_env.h"

#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uLoadingSettings.h"
#include "frontend/settings/uNewEditPLTColorsNew.h"
#include "frontend/settings/uNewEditSVGFonts.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <map>


// Gives each test a ready dialog and protects two global hooks. The colour picker and the folder
// chooser are replaceable function objects shared by the whole test program, so a lambda installed
// by one test would otherwise still answer in the next one.
class LoadingSettings : public OptionForm<TfLoadingSettings> {
protected:
    void SetUp() override
    {
        // The base SetUp has to run before dlg is read, because dlg is only a shortcut to the form
        // the base class holds. The hooks are saved before the test body can replace them.
        OptionForm::SetUp();
        dlg = form.get();
        saved_colour_ = pick_colour;
        saved_folder_ = choose_folder;
    }
    void TearDown() override
    {
        // The hooks go back first, while the form still exists, and the base class cleans up last.
        pick_colour = saved_colour_;
        choose_folder = saved_folder_;
        OptionForm::TearDown();
    }

    // A plain view of the object behind form. It owns nothing and must not be deleted here.
    TfLoadingSettings* dlg = nullptr;

private:
    decltype(pick_colour) saved_colour_;
    decltype(choose_folder) saved_folder_;
};

// One round trip of one page. An empty function in stored or shown means that step is skipped; an
// empty act confirms the page untouched.
struct PageRow {
    const char* name;
    int page;
    std::function<void(TMainSettings&)> stored; ///< values the model holds before the dialog shows
    std::function<void(TfLoadingSettings&)> act;
    Values expected;                                  ///< every key that differs from the defaults' file, and more
    std::function<void(TfLoadingSettings&)> shown;    ///< the controls after a fresh model read the file back
};

// Each row starts from default settings, lets act work the controls, confirms the dialog and
// compares the written file with the expected keys. The file is then read into a fresh model, the
// page is shown from it and confirmed once more, which must give the same file. A control that
// saves correctly but loads wrongly is caught by that second comparison.
TEST_F(LoadingSettings, EveryPageWritesExactlyItsKeysAndShowsThemAgain)
{
    // The picker's Apply paints the swatch.
    pick_colour = [](ui::Shape* swatch) { swatch->set_fill(QColor(10, 20, 30)); };
    const std::vector<PageRow> rows = {
        {"blank pages", 0, {},
         [](TfLoadingSettings& d) {
             d.cbSkipBlank->setChecked(true);
             d.TrackBar1->setValue(55);
         },
         {{"Skip_blank_settings/Skip_blank", "1"}, {"Skip_blank_settings/Skip_blank_accuracy", "55"}},
         [](TfLoadingSettings& d) {
             // The accuracy slider is usable after loading because Skip_blank came back as on, and
             // the label is derived from the slider position, 55 giving "55%".
             EXPECT_TRUE(d.TrackBar1->isEnabled());
             EXPECT_EQ(d.Label35->text(), "55%");
         }},
        {"transparency colour", 1, {},
         [](TfLoadingSettings& d) {
             d.cbShowTransparency->setChecked(true);
             // The click goes through the pick_colour hook set above, so the swatch becomes (10,
             // 20, 30) and the three components end up in three separate keys.
             d.Button3->click();
         },
         {{"Main/Show_transp", "1"}, {"Main/Transp_red", "10"}, {"Main/Transp_green", "20"}, {"Main/Transp_blue", "30"}},
         [](TfLoadingSettings& d) { EXPECT_EQ(d.Color1->fill(), QColor(10, 20, 30)); }},
        {"camera raw", 2, {},
         [](TfLoadingSettings& d) {
             d.RadioButton1->setChecked(true);
             d.TrackBar2->setValue(250);
             d.ComboBox1->setCurrentIndex(2);
             d.CheckBox1->setChecked(true);
             d.CheckBox2->setChecked(false);
             d.CheckBox4->setChecked(true);
             d.CheckBox55->setChecked(false);
         },
         {{"RAW_read/White_balance", "1"}, {"RAW_read/Brightness", "250"}, {"RAW_read/Interpolation", "2"},
          {"RAW_read/Half_Size", "1"}, {"RAW_read/Denoise", "0"}, {"RAW_read/16bit", "1"}, {"RAW_read/jpeg", "0"}},
         [](TfLoadingSettings& d) { EXPECT_TRUE(d.RadioButton1->isChecked()); }},
        {"vector formats", 3, {},
         [](TfLoadingSettings& d) {
             d.CheckBox8->setChecked(true);
             d.CheckBox5->setChecked(true);
             d.edZoom->setValue(250);
             d.CheckBox21->setChecked(true);
             d.CheckBox22->setChecked(true);
         },
         {{"Vec/Rasterize_vector", "1"}, {"SWF_read/Extract_images", "1"}, {"Vector/Zoom", "250"}, {"EMF/xps", "1"},
          {"SVG/Remove_background", "1"}},
         {}},
        {"documents: every-page colour mode is code 2", 4, {},
         [](TfLoadingSettings& d) {
             d.SpinBox1->setValue(600);
             // The list index is not what gets written: item 1 is stored as code 2. Reading back
             // has to map the code to the item again, which the shown step checks.
             d.ComboBox3->setCurrentIndex(1);
             d.CheckBox10->setChecked(false);
             d.CheckBox12->setChecked(true);
             // The button asks choose_folder for a directory; the hook installed in the loop below
             // answers /usr/share/fonts.
             d.Button1->click();
         },
         {{"PDF_EPS_PS/Res", "600"}, {"PDF_EPS_PS/Color_res", "2"}, {"PDF_EPS_PS/AA", "0"},
          {"PDF_EPS_PS/Alpha", "1"}, {"PDF_EPS_PS/Font_path", "/usr/share/fonts"}},
         [](TfLoadingSettings& d) { EXPECT_EQ(d.ComboBox3->currentIndex(), 1); }},
        {"psd layers", 5, {}, [](TfLoadingSettings& d) { d.RadioButton8->setChecked(true); },
         {{"PSD/Load_layers", "1"}}, [](TfLoadingSettings& d) { EXPECT_TRUE(d.RadioButton8->isChecked()); }},
        {"raw bitmap", 6, {},
         [](TfLoadingSettings& d) {
             d.AdvSpinEdit4->setValue(640);
             // A header size of 0 is a real value and must be written as "0", not left out.
             d.AdvSpinEdit1->setValue(0);
             d.AdvSpinEdit3->setValue(16);
             d.RadioButton9->setChecked(true);
         },
         {{"Raw_bmp/Width", "640"}, {"Raw_bmp/Header_size", "0"}, {"Raw_bmp/Bits_per_channel", "16"},
          {"Raw_bmp/Order", "1"}},
         [](TfLoadingSettings& d) { EXPECT_TRUE(d.RadioButton9->isChecked()); }},
        {"3d", 7, {},
         [](TfLoadingSettings& d) {
             d.SpinBox2->setValue(90);
             d.CheckBox13->setChecked(true);
             d.SpinBox5->setValue(12);
             d.CheckBox15->setChecked(false);
             d.AdvSpinEdit10->setValue(180);
         },
         {{"STL_read/X", "90"}, {"STL_read/Multi_frames", "1"}, {"STL_read/Frames", "12"},
          {"STL_read/Change_y", "0"}, {"STL_read/Z_to", "180"}},
         [](TfLoadingSettings& d) {
             // A range box off leaves its own range usable: only the frames box governs.
             EXPECT_TRUE(d.AdvSpinEdit7->isEnabled());
             EXPECT_FALSE(d.CheckBox15->isChecked());
         }},
        {"exr", 8, {}, [](TfLoadingSettings& d) { d.CheckBox17->setChecked(false); }, {{"EXR_HDR/True_color", "0"}},
         {}},
        {"levels, fit, text", 12, {},
         [](TfLoadingSettings& d) {
             // ComboBox5 drives two keys at once: index 5 is written to both SCN/Level and
             // SVS/Level. The row after this one sets only scn_level to 6 and expects 1 in both
             // keys, so a level held in SCN alone does not survive confirming the page.
             d.ComboBox5->setCurrentIndex(5);
             d.ComboBox6->setCurrentIndex(7);
             d.ComboBox8->setCurrentIndex(1);
             d.ComboBox7->setCurrentIndex(1);
             d.ComboBox9->setCurrentIndex(1);
             d.SpinBox7->setValue(14);
         },
         {{"SCN/Level", "5"}, {"SVS/Level", "5"}, {"SID/Level", "7"}, {"FIT/Option", "1"}, {"TXT/Paper", "1"},
          {"TXT/Landscape", "1"}, {"TXT/Font_size", "14"}},
         [](TfLoadingSettings& d) { EXPECT_EQ(d.ComboBox5->currentIndex(), 5); }},
        {"a level only in [SCN] is not shown", 12, [](TMainSettings& s) { s.scn_level = 6; }, {},
         {{"SCN/Level", "1"}, {"SVS/Level", "1"}}, {}},
        {"multipage, and a line break typed into a page list stays on its line", 16, {},
         [](TfLoadingSettings& d) {
             d.rbConvertNumbers->setChecked(true);
             d.Edit1->setText("1, 3, 5-12");
             d.rbApplyToNumbers->setChecked(true);
             // The settings file keeps one key per line, so a raw line break in the text would put
             // Delete_files=1 on a line of its own. It is expected as a space instead, and the row
             // also checks that Save/Delete_files is still "0".
             d.Edit2->setText(QString::fromUtf8("x\nDelete_files=1"));
             // Turning the limit off keeps its number and flips the sign: the 3000 in the spin box
             // is written as -3000. On loading, the sign switches the box off and the spin box
             // shows 3000 again.
             d.cbPagesLimit->setChecked(false);
         },
         {{"Multipage_settings/Loading_option", "1"}, {"Multipage_settings/Loading_pages", "1, 3, 5-12"},
          {"Multipage_settings/Actions_option", "1"}, {"Multipage_settings/Apply_actions_pages", "x Delete_files=1"},
          {"Multipage_settings/Pages_limit", "-3000"}, {"Save/Delete_files", "0"}},
         [](TfLoadingSettings& d) {
             EXPECT_TRUE(d.Edit1->isEnabled());
             EXPECT_FALSE(d.sbPagesLimit->isEnabled());
             EXPECT_EQ(d.sbPagesLimit->value(), 3000);
         }},
        {"no format box", 17, {},
         [](TfLoadingSettings& d) {
             // With every format box off the list is written as a lone ";" and not as an empty
             // value. CheckBox27 is separate: it drives v2r/Improve, and CheckBox23 is disabled
             // after loading with it off.
             for (QCheckBox* c : {d.CheckBox23, d.CheckBox24, d.CheckBox25, d.CheckBox26, d.CheckBox28, d.CheckBox29})
                 c->setChecked(false);
             d.CheckBox27->setChecked(false);
         },
         {{"v2r/Formats", ";"}, {"v2r/Improve", "0"}},
         [](TfLoadingSettings& d) {
             EXPECT_FALSE(d.CheckBox26->isChecked());
             EXPECT_FALSE(d.CheckBox23->isEnabled());
         }},
        {"every format box, in the written order", 17, {},
         [](TfLoadingSettings& d) {
             // Six boxes produce twelve extensions, so some boxes stand for several. The
             // comparison is on the whole string, which makes the order and the leading and
             // closing semicolons part of the format.
             for (QCheckBox* c : {d.CheckBox23, d.CheckBox24, d.CheckBox25, d.CheckBox26, d.CheckBox28, d.CheckBox29})
                 c->setChecked(true);
             d.SpinBox11->setValue(7);
         },
         {{"v2r/Formats", ";dxf;dwg;dwf;cgm;plt;hpg;hpgl;gbr;pdf;eps;ps;svg;"}, {"v2r/Line_width", "7"}},
         [](TfLoadingSettings& d) { EXPECT_TRUE(d.CheckBox29->isChecked()); }},
        {"cad", 18, {},
         [](TfLoadingSettings& d) {
             d.CheckBox6->setChecked(true);
             d.CheckBox9->setChecked(true);
             d.RadioButton4->setChecked(true);
         },
         {{"DXF_DWG_read/Gray", "1"}, {"DXF_DWG_read/Extract_layers", "1"}, {"DXF_DWG_read/Layout", "0"}},
         [](TfLoadingSettings& d) { EXPECT_TRUE(d.RadioButton4->isChecked()); }},
    };
    // Units keep their choice in the sign; 0 and out-of-range values read as off and "mm".
    struct UnitsRow {
        // The value placed in the model before the dialog opens, not what the user picks.
        int stored;
        std::function<void(TfLoadingSettings&)> act;
        const char* written;
        // box and item are the expected state after reading the file back. The item is the
        // magnitude less one, so 3 and -3 both select item 2, and only the sign decides whether
        // the box is ticked.
        bool box;
        int item;
    };
    // The first four rows confirm without touching anything. 0 and -9 become -1, the first unit
    // with the box off; 7 keeps its positive sign, so the box stays ticked and only the unit falls
    // back to the first; -3 is valid and stays. The last row ticks the box over a stored -3 and
    // gets 3, the same unit switched on.
    const std::vector<UnitsRow> units = {
        {0, {}, "-1", false, 0},
        {-9, {}, "-1", false, 0},
        {7, {}, "1", true, 0},
        {-3, {}, "-3", false, 2},
        {-3, [](TfLoadingSettings& d) { d.CheckBox7->setChecked(true); }, "3", true, 2},
    };

    main->MainSettings->SetDefault();
    // The baseline is the file written after confirming an untouched dialog on default settings.
    // expect_changes compares each row against it, so a key that changes without being listed can
    // be noticed.
    const Values defaults = job_after(0, {});
    auto check = [&](const std::string& name, const Values& got, const Values& expected) {
        expect_changes(name, got, expected, defaults);
    };
    for (const PageRow& row : rows) {
        SCOPED_TRACE(row.name);
        choose_folder = [](QWidget*, const QString& title, const QString&) {
            EXPECT_EQ(title, "Select folder");
            return QStringLiteral("/usr/share/fonts");
        };
        // Without this reset the changes of the previous row would still be in the model and show
        // up as unexpected keys.
        main->MainSettings->SetDefault();
        if (row.stored)
            row.stored(*main->MainSettings);
        check(row.name, job_after(row.page, row.act), row.expected);
        read_back();
        // The controls are filled when the dialog is shown, so the page has to be shown again
        // before row.shown can see the values read from the file.
        show_page(row.page);
        if (row.shown)
            row.shown(*dlg);
        // Shown again and confirmed unchanged, the file is the same.
        check(row.name, job_after(row.page, {}), row.expected);
    }
    for (const UnitsRow& u : units) {
        SCOPED_TRACE(u.stored);
        main->MainSettings->SetDefault();
        main->MainSettings->dxf_dwg_loading_units = u.stored;
        show_page(18);
        // Only rows with a stored value of 0 or less can fail here: their box must be off. For 7
        // the condition holds whatever the box shows.
        EXPECT_FALSE(dlg->CheckBox7->isChecked() && u.stored <= 0);
        // The dialog is hidden so that job_after starts with a new showing and loads the stored
        // value again.
        dlg->hide();
        check("units", job_after(18, u.act), {{"DXF_DWG_read/Units", u.written}});
        read_back();
        show_page(18);
        EXPECT_EQ(dlg->CheckBox7->isChecked(), u.box);
        EXPECT_EQ(dlg->ComboBox2->isEnabled(), u.box);
        EXPECT_EQ(dlg->ComboBox2->currentIndex(), u.item);
        dlg->hide();
    }
}

// Code 24 selects item 4. Code 16 has no item, so the next showing leaves the list where it was,
// and confirming writes the code of that item: the file gets 24 although the model held 16.
TEST_F(LoadingSettings, AColourModeOutsideTheTableKeepsThePreviousItem)
{
    main->MainSettings->adobe_color_res = 24;
    show_page(4);
    // Hiding makes the next showing a separate load, while the dialog object, and with it the
    // current list item, lives on.
    dlg->hide();
    main->MainSettings->adobe_color_res = 16;
    const Values v = job_after(4, {});
    EXPECT_EQ(v.at("PDF_EPS_PS/Color_res"), "24");
    EXPECT_EQ(dlg->ComboBox3->currentIndex(), 4);
}

// Follows one dialog through adding, cancelling and removing list rows. The edits on both pages
// gather in the dialog and reach the model only when AdvOk is clicked, after which the file shows
// how odd input was normalised.
TEST_F(LoadingSettings, FontPairsAndPensThroughTheirEditors)
{
    main->MainSettings->SetDefault();
    // Stored pens: a colour out of range and one not in the rgb form; a
    // number that is not a number stores 0.
    main->MainSettings->plt_pens = {{2, "0.5", "rgb(300, -5, x)"}, {4, " 1.0 ", "#FF0000"}};
    // The option starts off so that the disabled buttons and the visible PLTRect can be checked
    // before CheckBox19 turns it on.
    main->MainSettings->plt_apply_pens = false;
    show_page(10);
    ASSERT_EQ(dlg->ListBox1->topLevelItemCount(), 2);
    EXPECT_EQ(dlg->sel_plt, 0);
    // The stored width " 1.0 " is trimmed when it enters the list, and the trimmed form is also
    // what is written later.
    EXPECT_EQ(dlg->ListBox1->topLevelItem(1)->text(1), "1.0");
    EXPECT_FALSE(dlg->PLTPlus->isEnabled());
    EXPECT_TRUE(dlg->PLTRect->isVisible());

    dlg->CheckBox19->setChecked(true);
    EXPECT_TRUE(dlg->PLTMinus->isEnabled());
    EXPECT_FALSE(dlg->PLTRect->isVisible());
    // Add a pen: the editor starts at number 1, width 0.4.
    answer_next_dialog([&] {
        // The editor is used inside the callback because it is open only while the click below is
        // being handled. That is why the answer has to be prepared before the click.
        TfNewEditPLTColors* e = dlg->fNewEditPLTColors;
        EXPECT_EQ(e->SpinBox1->value(), 1);
        EXPECT_EQ(e->Edit2->text(), "0.4");
        EXPECT_FALSE(e->ok1);
        e->SpinBox1->setValue(7);
        e->Edit2->setText(" 0.7 ");
        e->Rectangle1->set_fill(QColor(0, 128, 255));
        e->AdvOk->click();
    });
    QTest::mouseClick(dlg->PLTPlus, Qt::LeftButton);
    ASSERT_EQ(dlg->ListBox1->topLevelItemCount(), 3);
    // A new pen is appended and becomes the selected row: index 2 of three.
    EXPECT_EQ(dlg->sel_plt, 2);
    // An edit left by Cancel changes nothing.
    answer_next_dialog([&] {
        // The 9 is typed into the editor only. After Cancel the row still reads 0.7, which is also
        // the trimmed form of the " 0.7 " entered before.
        dlg->fNewEditPLTColors->Edit2->setText("9");
        dlg->fNewEditPLTColors->AdvCancel->click();
    });
    dlg->PLTEdit->click();
    EXPECT_EQ(dlg->ListBox1->topLevelItem(2)->text(1), "0.7");

    // Font pairs: Enter with a blank replacement keeps the editor open.
    dlg->TabControl1->setCurrentIndex(9);
    // The page was changed through the tab control and not by a new showing, which would load the
    // stored pens again and lose the ones edited so far.
    dlg->CheckBox18->setChecked(true);
    answer_next_dialog([&] {
        TfNewEditSVGFonts* e = dlg->fNewEditSVGFonts;
        e->Edit1->setText("Arial");
        // The first Enter comes while Edit2 is blank and must not close the editor. The second,
        // with both names filled in, accepts the pair.
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_TRUE(e->isVisible());
        e->Edit2->setText(" Liberation Sans ");
        QTest::keyClick(e, Qt::Key_Return);
    });
    QTest::mouseClick(dlg->SVGPlus, Qt::LeftButton);
    ASSERT_EQ(dlg->ListBox2->topLevelItemCount(), 1);

    QTest::mouseClick(dlg->AdvOk, Qt::LeftButton);
    const std::string cfg = path("pens.cfg");
    ASSERT_TRUE(main->MainSettings->write_ini_settings(cfg, 1));
    const Values v = file_values(cfg);
    EXPECT_EQ(v.at("PLT/Apply_pens_settings"), "1");
    EXPECT_EQ(v.at("PLT/Pens_Count"), "3");
    EXPECT_EQ(v.at("PLT/Pen_num_1"), "2");
    // Each component is brought into 0 to 255 on its own: 300 becomes 255, -5 becomes 0, and x,
    // which is no number, counts as 0. A colour not in the rgb form, such as #FF0000 on the second
    // pen, is stored as black.
    EXPECT_EQ(v.at("PLT/Pen_color_1"), "rgb(255, 0, 0)");
    EXPECT_EQ(v.at("PLT/Pen_color_2"), "rgb(0, 0, 0)");
    EXPECT_EQ(v.at("PLT/Pen_width_2"), "1.0");
    EXPECT_EQ(v.at("PLT/Pen_num_3"), "7");
    EXPECT_EQ(v.at("PLT/Pen_width_3"), "0.7");
    EXPECT_EQ(v.at("PLT/Pen_color_3"), "rgb(0, 128, 255)");
    EXPECT_EQ(v.at("SVG/Replace_fonts"), "1");
    EXPECT_EQ(v.at("SVG/Count"), "1");
    // Rows are numbered from 1 in the file. The number before the underscore tells the two fonts
    // of a pair apart, the one after it is the row.
    EXPECT_EQ(v.at("SVG/Font1_1"), "Arial");
    EXPECT_EQ(v.at("SVG/Font2_1"), "Liberation Sans");

    // Removing rows: the last of three selects the new last; the only one
    // leaves the buttons off. An empty list stores the option off.
    show_page(10);
    dlg->select_plt_item(2);
    dlg->PLTMinus->click();
    EXPECT_EQ(dlg->sel_plt, 1);
    // Two rows are left with index 1 selected. This removal moves the selection to the remaining
    // row, and the next one empties the list, which is when the Edit and Minus buttons go off.
    dlg->PLTMinus->click();
    dlg->PLTMinus->click();
    EXPECT_EQ(dlg->ListBox1->topLevelItemCount(), 0);
    EXPECT_FALSE(dlg->PLTMinus->isEnabled());
    EXPECT_FALSE(dlg->PLTEdit->isEnabled());
    // The box stays ticked in the dialog even with no pens. Only confirming turns the option off
    // in the model, because there is nothing to apply.
    EXPECT_TRUE(dlg->CheckBox19->isChecked());
    QTest::mouseClick(dlg->AdvOk, Qt::LeftButton);
    EXPECT_FALSE(main->MainSettings->plt_apply_pens);
    EXPECT_TRUE(main->MainSettings->plt_pens.empty());
}

// Runs the same edits through each way of leaving without OK. The file written afterwards must
// equal the one from untouched defaults, and the next showing must not bring the edits back.
TEST_F(LoadingSettings, CancelEscAndTheCloseCrossStoreNothing)
{
    main->MainSettings->SetDefault();
    const Values before = job_after(0, {});
    // The three controls belong to different pages, so values on pages that are not in front are
    // covered too.
    auto edit = [](TfLoadingSettings& d) {
        d.cbSkipBlank->setChecked(true);
        d.Edit1->setText("2-4");
        d.CheckBox7->setChecked(true);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> leaves = {
        {"Cancel", [&] { QTest::mouseClick(dlg->AdvCancel, Qt::LeftButton); }},
        {"Esc", [&] { QTest::keyClick(dlg, Qt::Key_Escape); }},
        {"close cross", [&] { dlg->close(); }},
    };
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        // The third argument replaces the usual confirming click, and job_after then writes the
        // file from the model as it stands.
        EXPECT_EQ(job_after(0, edit, leave), before);
        // The next showing loads the stored values again.
        show_page(0);
        EXPECT_FALSE(dlg->cbSkipBlank->isChecked());
        dlg->hide();
    }
}

TEST_F(LoadingSettings, ShowingOpensThePageAndHighlightsItsEntry)
{
    show_page(17);
    EXPECT_EQ(dlg->TabControl1->currentIndex(), 17);
    // Menu positions and page numbers differ: page 17 belongs to entry 5 and page 18 to entry 4.
    // Code that moves an entry has to keep this mapping.
    EXPECT_EQ(dlg->menu[5]->text(), "Vector to raster");
    for (int i = 0; i < TfLoadingSettings::kPages; ++i)
        EXPECT_EQ(TfLoadingSettings::menu_style(dlg->menu[i]), i == 5 ? kMenuStyleCurrent : kMenuStyleNormal) << i;
    dlg->hide();
    // Leica SCN: its page shows although no entry on show is highlighted.
    show_page(11);
    EXPECT_EQ(dlg->TabControl1->currentIndex(), 11);
    // Only visible entries are checked, since a hidden entry for the page may carry the highlight
    // without anyone seeing it.
    for (QRadioButton* entry : dlg->menu)
        if (entry->isVisible()) {
            EXPECT_NE(TfLoadingSettings::menu_style(entry), kMenuStyleCurrent) << entry->objectName().toStdString();
        }
    // A click on an entry shows its page.
    QTest::mouseClick(dlg->menu[4], Qt::LeftButton);
    EXPECT_EQ(dlg->TabControl1->currentIndex(), 18);
    EXPECT_EQ(TfLoadingSettings::menu_style(dlg->menu[4]), kMenuStyleCurrent);
    // Page control borrowed and moved to x 0 comes back at its place.
    QWidget host;
    // The host widget is now the parent and would delete the page control when it goes out of
    // scope. The showing below has to take the control back before that, besides restoring its x
    // position of 228.
    dlg->TabControl1->setParent(&host);
    dlg->TabControl1->move(0, 0);
    dlg->hide();
    show_page(3);
    EXPECT_EQ(dlg->TabControl1->parentWidget(), dlg->PageArea);
    EXPECT_EQ(dlg->TabControl1->x(), 228);
}

TEST_F(LoadingSettings, KeyboardFocusScrollsTheMenuOnlyTowardsTheEntry)
{
    // The window is made small enough for the menu to need scrolling. The assertion on the maximum
    // stops the test if it does not, because the checks after it would mean nothing.
    dlg->resize(720, 406);
    show_page(0);
    QScrollBar* bar = dlg->VertScrollBox1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    // "RAW bitmap" (page 6) never scrolls; "PLT pens" (page 10) scrolls to the end.
    dlg->menu[8]->setFocus();
    EXPECT_FALSE(dlg->Timer1->isActive());
    dlg->menu[12]->setFocus();
    ASSERT_TRUE(dlg->Timer1->isActive());
    EXPECT_EQ(dlg->Timer1->interval(), 500);
    // The timer is fired by hand instead of waiting out its 500 ms. It has to stop after one run,
    // or the menu would keep being pulled to the end.
    dlg->Timer1->fire();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(dlg->Timer1->isActive());
}
