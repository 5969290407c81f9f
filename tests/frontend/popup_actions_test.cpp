// The add-action menu over the real dialogs: every entry adds its tab with
// its caption (or nothing while its dialog is missing), chains loaded and
// saved through the menu, and the keep-actions switch.
#include "action_dialogs_env.h"

#include "frontend/actions/upopupactions.h"
#include "frontend/actions/utextwatermark.h"
#include "frontend/actions/utone_dialogs.h"
#include "frontend/actions/uwatermark_dialogs.h"
#include "frontend/actions/uresize.h"

#include "platform/ini.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace frontend;

// The fixture works the menu as a user would: open() runs the add button's handler and picks the
// menu out of the main window's popup slot, click() finds an entry by object name and emits its
// signal. Results are then read from the main window's tabs, not from the menu.
class PopupActions : public ActionDialogs {
protected:
    void SetUp() override
    {
        ActionDialogs::SetUp();
        register_tone_dialogs();
        register_watermark_dialogs();
        main->show_step(2);
    }
    void TearDown() override
    {
        // Both hooks are static and outlive a test, while the tests store lambdas that hold
        // references to their own local strings. Left set, a later test would call into strings
        // that are gone.
        TfPopupActions::OpenDialogAct = nullptr;
        TfPopupActions::SaveDialogAct = nullptr;
        ActionDialogs::TearDown();
    }
    // Checks with EXPECT because a function that returns a value cannot use ASSERT. The result can
    // therefore be null, and callers have to test it before use.
    TfPopupActions* open()
    {
        main->AddAction1Click();
        auto* menu = dynamic_cast<TfPopupActions*>(main->popup_form(kClosePopupActions).data());
        EXPECT_TRUE(menu && menu->isVisible());
        return menu;
    }
    // Opens the menu anew for each click, so a test may call it repeatedly. A failed ASSERT in
    // here only returns from click(); the calling test runs on.
    void click(const QString& entry)
    {
        TfPopupActions* menu = open();
        ASSERT_TRUE(menu);
        TPopupEntry* e = menu->entry(entry);
        ASSERT_TRUE(e) << entry.toStdString();
        emit e->clicked();
        // Lets work that the click has posted run before the caller looks at the tabs.
        QCoreApplication::processEvents();
    }
    // TabControl1 may not exist before the first action, which counts as no tabs, so a
    // before-and-after comparison also works for the first one.
    int tabs() const { return main->TabControl1 ? main->TabControl1->count() : 0; }
    // Reads in binary mode so that no line ending is changed on the way. A file that cannot be
    // opened gives an empty string and no error.
    static std::string bytes(const std::string& f)
    {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Every action entry's id and the caption its tab shows.
const std::map<std::string, QString> kCaptions = {
    {"resize", "Resize"}, {"crop", "Crop"}, {"canvas_size", "Canvas Size"}, {"rotate", "Rotate"},
    {"mirror", "Mirror"}, {"auto_crop", "Auto Crop"}, {"auto_rotate", "Auto Rotate"}, {"square", "Auto Square"},
    {"split", "Split"}, {"jpeg_resize", "Jpeg Resize"}, {"clone", "Clone"}, {"auto_enhance", "Auto Enhance"},
    {"auto_contrast", "Auto Contrast"}, {"bc", "Brightness/Contrast"}, {"whitebalance", "White Balance"},
    {"rgb", "Color Balance"}, {"gamma", "Gamma Correction"}, {"huesaturation", "Hue/Saturation"},
    {"photo_filter", "Photo Filter"}, {"colordepth", "Color Depth"}, {"convert_to_black_white", "Black and White"},
    {"invert", "Invert"}, {"exposure", "Exposure"}, {"separate_channels", "Separate"}, {"sharpen", "Sharpen"},
    {"blur", "Blur"}, {"antialias", "Anti-aliasing"}, {"noise", "Noise"}, {"stylize", "Stylize"},
    {"add_border", "Border"}, {"add_shadow", "Shadow"}, {"color_replace", "Selective Color Change"},
    {"replace_background", "Background Change"}, {"remove_distortion", "Lens Correction"},
    {"jpeg_repair", "JPEG Artifacts Remove"}, {"remove_noise", "Black and White Noise Remove"},
    {"static_background", "Static Background"}, {"upscale", "Upscale"}, {"image_replace", "Image Replace"},
    {"watermark", "Image Watermark"}, {"text_watermark", "Text Watermark"}, {"primitives", "Primitives"},
};

// The dialogs built so far: their entries must add a tab.
const char* const kBuilt[] = {"resize", "crop", "canvas_size", "rotate", "mirror", "auto_crop", "auto_rotate",
                              "square", "split", "jpeg_resize", "auto_enhance", "auto_contrast", "bc", "rgb",
                              "gamma", "huesaturation", "colordepth", "convert_to_black_white", "invert",
                              "exposure", "remove_distortion", "upscale", "watermark", "text_watermark"};

TEST_F(PopupActions, EveryEntryAddsItsTabWithItsCaption)
{
    TfPopupActions* menu = open();
    ASSERT_TRUE(menu);
    // Collects names, not entry pointers, because the loop below opens the menu again for each
    // click.
    std::vector<std::pair<QString, std::string>> entries;
    std::set<std::string> ids;
    for (TPopupPanel* panel : {menu->MainMenu, menu->MenuAlter, menu->MenuColor, menu->MenuCreative, menu->MenuWater})
        for (TPopupEntry* e : panel->entries()) {
            const QString name = e->objectName();
            // Cuts at the first underscore only, so ids keep their own: "Water_text_watermark" has
            // it at 5 and gives "text_watermark". Names without a prefix, such as "KeepActions",
            // give -1 and are passed over.
            const qsizetype cut = name.indexOf(QLatin1Char('_'));
            if (cut > 0)
                entries.emplace_back(name, name.mid(cut + 1).toStdString());
        }
    // One term for each panel in the order of the loop above, 45 in all. An entry added to a menu
    // needs its term raised here.
    ASSERT_EQ(entries.size(), 3u + 11 + 13 + 15 + 3);
    for (const auto& [name, id] : entries) {
        SCOPED_TRACE(name.toStdString());
        ids.insert(id);
        ASSERT_TRUE(kCaptions.count(id));
        // Asks the factory whether the dialog exists, so the same loop serves both kinds of entry:
        // one more tab with a dialog, an unchanged count without one.
        const bool built = create_action_dialog(id) != nullptr;
        const int before = tabs();
        click(name);
        EXPECT_FALSE(main->popup_form(kClosePopupActions) && main->popup_form(kClosePopupActions)->isVisible());
        ASSERT_EQ(tabs(), before + (built ? 1 : 0));
        if (built) {
            // A new tab goes to the end, so its index is the count less one.
            EXPECT_EQ(main->TabControl1->tabText(tabs() - 1), kCaptions.at(id));
        }
    }
    // The 45 entries share 42 ids, so some actions are offered in more than one panel. As
    // kCaptions also has 42 ids and each id found was looked up in it, none of its captions goes
    // unused.
    EXPECT_EQ(ids.size(), 42u);
    // The loop above would accept a dialog that dropped out of the factory as simply not built.
    // This list makes such a loss fail, so a newly built dialog should be added to it.
    for (const char* id : kBuilt)
        EXPECT_TRUE(create_action_dialog(id)) << id;
}

TEST_F(PopupActions, ChainSavedFromTheMenuReloadsAndSavesTheSame)
{
    // An id does not tell which submenu holds it, so the prefixes are tried in turn. The break
    // after the first match keeps an action listed under two submenus from being added twice.
    const QString prefixes[] = {"Alter_", "Color_", "Creative_", "Water_"};
    for (const char* id : kBuilt)
        for (const QString& p : prefixes) {
            TfPopupActions* menu = open();
            if (TPopupEntry* e = menu->entry(p + QLatin1String(id))) {
                emit e->clicked();
                break;
            }
        }
    ASSERT_EQ(tabs(), static_cast<int>(std::size(kBuilt)));
    for (auto& form : act_forms) {
        // The text carries the characters the chain file itself uses, the semicolon between values
        // and the closing bracket, as well as a comment mark and two letters outside ASCII. It
        // comes back whole only if writing and reading treat them alike.
        if (auto* t = dynamic_cast<TfTextWatermark*>(form.get()))
            t->edTWatermark->setText(QStringLiteral("a;b) // \u00A9\u00E9"));
        if (auto* r = dynamic_cast<TfResize*>(form.get()))
            r->cmbRes->setCurrentIndex(1);
    }
    const std::string first = (dir / "chain1.act").string();
    const std::string second = (dir / "chain2.act").string();
    // Stands in for the file dialog: the returned path is the user's choice, and an empty string
    // means cancelled. The path is captured by reference, so the string must outlive the click.
    TfPopupActions::SaveDialogAct = [&first](QWidget*) { return QString::fromStdString(first); };
    click(QStringLiteral("SaveActions"));
    TfPopupActions::OpenDialogAct = [&first](QWidget*) { return QString::fromStdString(first); };
    // Reset after the saving, so that the count checked below comes from the loading alone.
    small_posts = 0;
    click(QStringLiteral("LoadActions"));
    // Loading has to replace the chain. If it appended, the 24 tabs would have become 48.
    EXPECT_EQ(tabs(), static_cast<int>(std::size(kBuilt)));
    EXPECT_GT(small_posts, 0);
    TfPopupActions::SaveDialogAct = [&second](QWidget*) { return QString::fromStdString(second); };
    click(QStringLiteral("SaveActions"));
    // Two unreadable files would both give empty strings and compare equal, so the first is
    // checked for content before the comparison.
    EXPECT_FALSE(bytes(first).empty());
    // The second file was written from the reloaded dialogs, so equal bytes mean that no setting
    // was lost or altered between saving and loading.
    EXPECT_EQ(bytes(first), bytes(second));
}

TEST_F(PopupActions, LoadingReplacesTheChainAndCancelsChangeNothing)
{
    // Two actions are put in first, and the file below also yields two. The count alone therefore
    // cannot show that the chain was replaced; the caption and the commands checked after loading
    // do.
    main->AddAction("invert");
    main->AddAction("bc");
    const std::string file = (dir / "two.act").string();
    // Of the five lines only the first and last become tabs: the empty line, the blank one and the
    // unknown action are skipped without stopping the load.
    ASSERT_TRUE(plat::write_lines(file, {"Mirror(1)", "", "   ", "Unknown_action(1;2)", "Gamma(2.50)"},
                                  plat::TextEncoding::Utf16LEBom));
    // Cancelled dialogs: the chain and the files stay.
    TfPopupActions::OpenDialogAct = [](QWidget*) { return QString(); };
    click(QStringLiteral("LoadActions"));
    TfPopupActions::SaveDialogAct = [](QWidget*) { return QString(); };
    click(QStringLiteral("SaveActions"));
    ASSERT_EQ(tabs(), 2);

    TfPopupActions::OpenDialogAct = [&file](QWidget*) { return QString::fromStdString(file); };
    click(QStringLiteral("LoadActions"));
    ASSERT_EQ(tabs(), 2);
    EXPECT_EQ(main->TabControl1->tabText(0), QStringLiteral("Mirror"));
    // The commands are not an echo of the file: Gamma goes in as 2.50 and comes back as 2.49, so
    // the expected text is the value given back after loading.
    EXPECT_EQ(main->action_commands(), (std::vector<std::string>{"Mirror(1)", "Gamma(2.49)"}));

    // An empty file leaves the chain; with no tab nothing is written.
    const std::string empty = (dir / "empty.act").string();
    { std::ofstream(empty, std::ios::binary); }
    TfPopupActions::OpenDialogAct = [&empty](QWidget*) { return QString::fromStdString(empty); };
    click(QStringLiteral("LoadActions"));
    EXPECT_EQ(tabs(), 2);
    main->remove_all_actions();
    const std::string none = (dir / "none.act").string();
    TfPopupActions::SaveDialogAct = [&none](QWidget*) { return QString::fromStdString(none); };
    click(QStringLiteral("SaveActions"));
    EXPECT_FALSE(std::filesystem::exists(none));
    // The extension is added only where the name has none; one that the user typed is kept, even
    // if it is not .act.
    EXPECT_EQ(act_file_name(QStringLiteral("/tmp/chain")), QStringLiteral("/tmp/chain.act"));
    EXPECT_EQ(act_file_name(QStringLiteral("/tmp/chain.txt")), QStringLiteral("/tmp/chain.txt"));
}

TEST_F(PopupActions, KeepSwitchClosesTheMenuAndMarksTheNextOpening)
{
    // Starts from a known state, so that the first opening must show the entry unmarked.
    main->MainSettings->keep_actions = false;
    TfPopupActions* menu = open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->KeepActions->kind(), TPopupEntry::Kind::plain);
    // The menu opens under the button, its left edge one unit in.
    const QPoint button = main->AddAction1->mapToGlobal(QPoint(0, 0));
    const QPoint panel = menu->MainMenu->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(panel.x(), button.x() + 1);
    EXPECT_EQ(panel.y(), button.y() + main->AddAction1->height() + 5);
    // The click stores the setting and hides the menu at once. The mark is looked for only after a
    // new open(), on the menu which that call returns.
    emit menu->KeepActions->clicked();
    EXPECT_TRUE(main->MainSettings->keep_actions);
    EXPECT_FALSE(menu->isVisible());
    QCoreApplication::processEvents();
    menu = open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->KeepActions->kind(), TPopupEntry::Kind::marked);
    // The submenu entries open their panel on the right of the top panel.
    menu->entry_enter(menu->entry(QStringLiteral("Water")));
    // Calls the timer's handler directly, so the test need not wait out the hover delay.
    menu->Timer1Timer();
    EXPECT_TRUE(menu->MenuWater->isVisible());
    // The submenu may overlap the top panel by up to 10 units, hence the subtraction.
    EXPECT_GE(menu->MenuWater->x(), menu->MainMenu->x() + menu->MainMenu->width() - 10);
    menu->entry_enter(menu->entry(QStringLiteral("Top_crop")));
    // Moving to another entry of the top panel closes the submenu at once, with no timer step in
    // between.
    EXPECT_FALSE(menu->MenuWater->isVisible());
}

// The language file holds the menu's and every action dialog's texts, and
// a dialog takes its translation when its tab is made.
TEST_F(PopupActions, LanguageFileCarriesTheMenuAndTheDialogs)
{
    main->btnLangsClick();
    const std::string file = program("Languages/English.lng");
    plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    const std::vector<std::string> sections = ini.read_sections();
    for (const char* name : {"fPopupActions", "fTextWatermark", "fImageWatermark", "fResize", "fCanvasSize", "fCrop",
                             "fRotate", "fBC", "fGammaCorrection", "fBlackWhite", "fColorDepth", "fAutoCrop"})
        EXPECT_NE(std::find(sections.begin(), sections.end(), name), sections.end()) << name;
    // Dialog sections come in their fixed order, before the log window's.
    const auto at = [&sections](const char* name) {
        // Gives the position in file order. A name that is not found gives the number of sections,
        // which is beyond every real position.
        return std::find(sections.begin(), sections.end(), name) - sections.begin();
    };
    EXPECT_LT(at("fTextWatermark"), at("fResize"));
    EXPECT_LT(at("fImageWatermark"), at("fAutoCrop"));
    EXPECT_LT(at("fAutoCrop"), at("fLog"));
    EXPECT_EQ(ini.read_string("fPopupActions", "Water_watermark.Text", ""), "Image Watermark");
    EXPECT_EQ(ini.read_string("fPopupActions", "KeepActions.Text", ""), "Keep current editing actions");
    EXPECT_EQ(ini.read_string("fTextWatermark", "Caption", ""), "Text Watermark");
    EXPECT_EQ(ini.read_string("fTextWatermark", "Button1.Hint", ""), "Add copyright symbol");
    EXPECT_EQ(ini.read_string("fTextWatermark", "cbTWatermarkImgInfo.Text", ""), "Place image info");
    EXPECT_FALSE(ini.value_exists("fTextWatermark", "Label178.Text"));
    EXPECT_FALSE(ini.value_exists("fImageWatermark", "Label41.Text"));
    EXPECT_FALSE(ini.value_exists("fTextWatermark", "cbApply.Text"));
    // A list box's items are kept as one value, with a semicolon after each item including the
    // last.
    EXPECT_EQ(ini.read_string("fImageWatermark", "cmbPosition.Items", ""), "percents;pixels;");

    ini.write_string("fTextWatermark", "Caption", "Textmarke");
    ini.write_string("fTextWatermark", "cbTWatermarkImgInfo.Text", "Bildinfo");
    // The changes have to reach the disk before the action is added, as the new dialog takes its
    // texts from the file and not from this object.
    ASSERT_TRUE(ini.update_file());
    ASSERT_TRUE(main->AddAction("text_watermark"));
    EXPECT_EQ(main->TabControl1->tabText(0), QStringLiteral("Textmarke"));
    // The cast to a reference throws when the first form is of another type, so a wrong dialog
    // fails the test instead of leading to a null pointer.
    EXPECT_EQ(dynamic_cast<TfTextWatermark&>(*act_forms[0]).cbTWatermarkImgInfo->text(), QStringLiteral("Bildinfo"));
}

} // namespace
