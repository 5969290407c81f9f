/*
 * Builds the main menu and carries out its entries. The constructor lays out a top panel and seven
 * numbered submenus, and most entries are bound through on_click to a handler that works on fMain.
 * FormShow copies the current settings into the marks whenever the menu is shown, so the marks
 * follow changes made elsewhere. Handlers change MainSettings and let the window read it again
 * where needed, or open a modal settings window on a chosen page. The free functions at the end
 * switch or restore the automation lists and report a caught exception as false.
 */
#include "frontend/main/upopupmain.h"

#include "frontend/actions/ulive_preview.h"
#include "frontend/main/about.h"
#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "frontend/main/uwarning.h"
#include "frontend/settings/automation_lists.h"
#include "frontend/settings/uContextMenu.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uFormatlSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "frontend/settings/uWatchFolders.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <exception>

namespace frontend {

namespace {

const QString kCfgFilter = QStringLiteral("Configuration files (.cfg) (*.cfg)");

// A null name marks a separator. Only the loop over kLoadingEntries tests for it, so
// kSavingEntries must not hold such a row. Two rows may share a page, as both entries for page 16
// do, but their names have to differ for entry() to tell them apart.
struct PageEntry {
    const char* name;
    const char* text;
    int page; ///< -1 a separator
};

// The loading submenu: each entry opens the reading options on its page.
const PageEntry kLoadingEntries[] = {
    {"Loading0", "Blank files/pages...", 0},
    {"Loading1", "Transparency color...", 1},
    {nullptr, nullptr, -1},
    {"Loading2", "RAW formats loading settings...", 2},
    {"Loading3", "Vector formats loading settings...", 3},
    {"Loading18", "DWG/DXF/DGN/PLT loading settings...", 18},
    {"Loading17", "Vector to raster settings...", 17},
    {"Loading4", "PDF/EPS/PS/AI/XPS/WPG loading settings...", 4},
    {"Loading5", "PSD loading settings...", 5},
    {"Loading6", "RAW Bitmap loading settings...", 6},
    {"Loading7", "3D formats loading settings...", 7},
    {"Loading8", "EXR/HDR loading settings...", 8},
    {"Loading9", "SVG fonts settings...", 9},
    {"Loading10", "PLT pens settings...", 10},
    {"Loading12", "SCN/SVS/BigTIFF/BIF loading settings...", 12},
    {"Loading13", "MrSID loading settings...", 13},
    {"Loading14", "FIT loading settings...", 14},
    {"Loading15", "TXT/PRT loading settings...", 15},
    {nullptr, nullptr, -1},
    {"Loading16", "Multipage loading settings...", 16},
    {"Loading16b", "Multipage editing actions settings...", 16},
};

// The saving submenu after "Format saving settings...".
const PageEntry kSavingEntries[] = {
    {"Saving5", "Multipage files...", 5},       {"Saving3", "Raster to vector conversion...", 3},
    {"Saving6", "Color resolution...", 6},      {"Saving7", "DPI resolution...", 7},
    {"Saving8", "Alpha channel...", 8},         {"Saving9", "IPTC information...", 9},
    {"Saving10", "EXIF metadata...", 10},       {"Saving4", "Thumbnails...", 4},
    {"Saving11", "ICC profiles...", 11},        {"Saving0", "File options...", 0},
    {"Saving1", "Modify filename...", 1},       {"Saving2", "Temporary folder...", 2},
};

// Puts the preset menu folder in place of the user's: the copy is made
// beside the current folder first, so a failed copy leaves the user's items.
bool replace_menu_folder()
{
    // The copy goes into user_folder and is then looked for under this name, so the last part of
    // default_menu_folder has to be the same name. It is appended without a slash, so user_folder
    // must end in one.
    const std::string staging = user_folder + "Default_menu_settings";
    // A copy left over from an earlier run would make the existence test below succeed without a
    // new copy, so it is removed first.
    delete_tree(staging);
    if (!copy_folder(default_menu_folder, user_folder) || !plat::directory_exists(staging)) {
        delete_tree(staging);
        return false;
    }
    // The trailing slashes are cut so that the last part of the path is the folder's name:
    // "x/items/" becomes "x/items", which yields "items".
    std::string cmenu = cmenu_folder;
    while (!cmenu.empty() && cmenu.back() == '/')
        cmenu.pop_back();
    // The old folder goes only after the copy is known to exist, and it has to go before the
    // rename so that its name is free.
    delete_tree(cmenu);
    return rename_in_place(staging, plat::extract_file_name(cmenu));
}

} // namespace

std::function<QString(QWidget*)> TfPopupMain::open_cfg_dialog = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), kCfgFilter);
};

std::function<QString(QWidget*)> TfPopupMain::save_cfg_dialog = [](QWidget* owner) {
    return QFileDialog::getSaveFileName(owner, QString(), QString(), kCfgFilter);
};

// "a" and "a." both become "a.cfg", while "a.ini" stays as it is. A dot inside the name counts
// too: "my.v2" has the suffix "v2" and gets nothing added. An empty text stays empty, so a
// cancelled dialog is still recognisable.
QString cfg_file_name(const QString& chosen)
{
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen.endsWith(QLatin1Char('.')) ? chosen + QStringLiteral("cfg") : chosen + QStringLiteral(".cfg");
}

// The number given to submenu_entry ties a top entry to the add_submenu call with the same number,
// from 1 for Watch to 7 for Help. Entries whose marks change later are kept in members, the others
// are only connected.
TfPopupMain::TfPopupMain(QWidget* owner) : TPopupForm(owner, QStringLiteral("fPopupMain"), kClosePopupMain)
{
    set_flips_at_right_edge(true);
    using Kind = TPopupEntry::Kind;
    TPopupPanel* top = add_panel(QStringLiteral("MainMenu"));
    auto submenu_entry = [&](const char* name, const char* text, int number) {
        TPopupEntry* e = top->add_entry(QString::fromLatin1(name), QString::fromLatin1(text), Kind::submenu);
        e->set_submenu(number);
    };
    on_click(top->add_entry(QStringLiteral("LoadConfig"), QStringLiteral("Load configuration...")),
             [this] { LoadConfigClick(); });
    on_click(top->add_entry(QStringLiteral("SaveConfig"), QStringLiteral("Save configuration as...")),
             [this] { SaveConfigClick(); });
    on_click(top->add_entry(QStringLiteral("RestoreDefaults"), QStringLiteral("Restore default settings...")),
             [this] { RestoreDefaultsClick(); });
    top->add_separator();
    submenu_entry("Watch", "Watch folders", 1);
    submenu_entry("Context", "Context menu integration", 2);
    top->add_separator();
    submenu_entry("Loading", "Loading settings", 3);
    submenu_entry("Saving", "Saving settings", 4);
    submenu_entry("Cpu", "CPU usage", 5);
    top->add_separator();
    submenu_entry("Lang", "Language", 6);
    top->add_separator();
    submenu_entry("Help", "Help", 7);
    top->add_separator();
    on_click(top->add_entry(QStringLiteral("Exit"), QStringLiteral("Exit")), [this] { ExitClick(); });

    TPopupPanel* watch = add_submenu(1, QStringLiteral("MenuWatch"));
    WatchOn = watch->add_entry(QStringLiteral("WatchOn"), QStringLiteral("ON"));
    WatchOff = watch->add_entry(QStringLiteral("WatchOff"), QStringLiteral("OFF"));
    // The switch functions do not touch the marks. These are brought up to date by FormShow the
    // next time the menu is shown.
    for (auto [e, on] : {std::pair{WatchOn, true}, {WatchOff, false}})
        on_click(e, [on] { switch_watch_folders(on); });
    watch->add_separator();
    on_click(watch->add_entry(QStringLiteral("WatchAdd"), QStringLiteral("Add new folder...")), watch_menu_add);
    on_click(watch->add_entry(QStringLiteral("WatchManage"), QStringLiteral("Manage folders...")), watch_menu_manage);
    watch->add_separator();
    on_click(watch->add_entry(QStringLiteral("WatchLoad"), QStringLiteral("Load watch folders settings...")),
             watch_menu_load);
    on_click(watch->add_entry(QStringLiteral("WatchSave"), QStringLiteral("Save watch folders settings as...")),
             watch_menu_save_as);

    TPopupPanel* context = add_submenu(2, QStringLiteral("MenuContext"));
    ContextOn = context->add_entry(QStringLiteral("ContextOn"), QStringLiteral("ON"));
    ContextOff = context->add_entry(QStringLiteral("ContextOff"), QStringLiteral("OFF"));
    for (auto [e, on] : {std::pair{ContextOn, true}, {ContextOff, false}})
        on_click(e, [on] { switch_context_menu(on); });
    context->add_separator();
    on_click(context->add_entry(QStringLiteral("ContextAdd"), QStringLiteral("Add new menu item...")),
             context_menu_add);
    on_click(context->add_entry(QStringLiteral("ContextManage"), QStringLiteral("Manage menu items...")),
             context_menu_manage);
    on_click(context->add_entry(QStringLiteral("ContextRestore"), QStringLiteral("Restore default settings...")),
             [] {
                 // Declining the question leaves everything as it was. The present on/off state is
                 // passed on, so restoring the items does not switch the menu itself.
                 if (!fMain || !fMain->Warning->ask(QStringLiteral("This will reset all your context menu settings to "
                                                           "defaults."),
                                            true, QStringLiteral("Reset")))
                     return;
                 restore_default_context_menu(fMain->MainSettings->context_on);
             });
    context->add_separator();
    on_click(context->add_entry(QStringLiteral("ContextLoad"), QStringLiteral("Load context menu settings...")),
             context_menu_load);
    on_click(context->add_entry(QStringLiteral("ContextSave"), QStringLiteral("Save context menu settings as...")),
             context_menu_save_as);

    TPopupPanel* loading = add_submenu(3, QStringLiteral("MenuLoading"));
    for (const PageEntry& p : kLoadingEntries) {
        if (!p.name) {
            loading->add_separator();
            continue;
        }
        // The handler captures this number by value and passes it on as the page to open.
        const int page = p.page;
        on_click(loading->add_entry(QString::fromLatin1(p.name), QString::fromLatin1(p.text)),
                 [this, page] { LoadingPageClick(page); });
    }

    TPopupPanel* saving = add_submenu(4, QStringLiteral("MenuSaving"));
    on_click(saving->add_entry(QStringLiteral("SavingFormat"), QStringLiteral("Format saving settings...")),
             [this] { FormatSavingClick(); });
    saving->add_separator();
    for (const PageEntry& p : kSavingEntries) {
        const int page = p.page;
        on_click(saving->add_entry(QString::fromLatin1(p.name), QString::fromLatin1(p.text)),
                 [this, page] { SavingPageClick(page); });
    }

    TPopupPanel* cpu = add_submenu(5, QStringLiteral("MenuCpu"));
    CpuHigh = cpu->add_entry(QStringLiteral("CpuHigh"), QStringLiteral("High"));
    // Normal, English and Show tips are created marked. That is what the menu shows until FormShow
    // finds settings to read.
    CpuNormal = cpu->add_entry(QStringLiteral("CpuNormal"), QStringLiteral("Normal"), Kind::marked);
    CpuLow = cpu->add_entry(QStringLiteral("CpuLow"), QStringLiteral("Low"));
    // The numbers are those of cpu_priority, 3 for high down to 1 for low. FormShow and CpuClick
    // use the same scale, so all three places have to change together.
    on_click(CpuHigh, [this] { CpuClick(3); });
    on_click(CpuNormal, [this] { CpuClick(2); });
    on_click(CpuLow, [this] { CpuClick(1); });

    TPopupPanel* lang = add_submenu(6, QStringLiteral("MenuLang"));
    LangEnglish = lang->add_entry(QStringLiteral("LangEnglish"), QStringLiteral("English"), Kind::marked);
    LangGerman = lang->add_entry(QStringLiteral("LangGerman"), QStringLiteral("German"));
    on_click(LangEnglish, [this] { LangClick(1); });
    on_click(LangGerman, [this] { LangClick(2); });

    TPopupPanel* help = add_submenu(7, QStringLiteral("MenuHelp"));
    on_click(help->add_entry(QStringLiteral("About"), QStringLiteral("About...")), [this] { AboutClick(); });
    // The web site has no address in the settings; the entry does nothing.
    help->add_entry(QStringLiteral("WebSite"), QStringLiteral("Tervalon web site..."))->setEnabled(false);
    help->add_separator();
    ShowTips = help->add_entry(QStringLiteral("ShowTips"), QStringLiteral("Show tips"), Kind::marked);
    // This entry and the screenshot entry are connected directly instead of through run_entry: the
    // action runs first and the menu is closed after it.
    connect(ShowTips, &TPopupEntry::clicked, this, [this] {
        ShowTipsClick();
        MyClose();
    });
    connect(help->add_entry(QStringLiteral("Screenshot"), QStringLiteral("Make screenshot (Ctrl+P)")),
            &TPopupEntry::clicked, this, [this] {
                ScreenshotClick();
                MyClose();
            });
}

// The action is moved into the connection, which lives as long as the entry and this form. The
// click goes through run_entry, so whatever the base form does around an entry applies to all
// actions bound here.
void TfPopupMain::on_click(TPopupEntry* e, std::function<void()> action)
{
    connect(e, &TPopupEntry::clicked, this, [this, action = std::move(action)] { run_entry(action); });
}

TPopupEntry* TfPopupMain::entry(const QString& name) const { return findChild<TPopupEntry*>(name); }

// Without a main window or settings the marks keep their last state.
void TfPopupMain::FormShow()
{
    TPopupForm::FormShow();
    if (!fMain || !fMain->MainSettings)
        return;
    const TMainSettings& s = *fMain->MainSettings;
    WatchOn->set_marked(s.wfolders_on);
    WatchOff->set_marked(!s.wfolders_on);
    ContextOn->set_marked(s.context_on);
    ContextOff->set_marked(!s.context_on);
    // A priority outside 1 to 3 leaves the three marks alone instead of clearing them all.
    if (s.cpu_priority >= 1 && s.cpu_priority <= 3) {
        CpuLow->set_marked(s.cpu_priority == 1);
        CpuNormal->set_marked(s.cpu_priority == 2);
        CpuHigh->set_marked(s.cpu_priority == 3);
    }
    // The comparison ignores case, so "German" in the settings marks the German entry. Any other
    // language name leaves both marks unchanged.
    const QString lang = QString::fromStdString(s.lang_file).toLower();
    if (lang == QLatin1String("english") || lang == QLatin1String("german")) {
        LangEnglish->set_marked(lang == QLatin1String("english"));
        LangGerman->set_marked(lang == QLatin1String("german"));
    }
    ShowTips->set_marked(s.show_tips);
}

// The file is read into MainSettings first and the window is filled from it afterwards; the other
// way round the window would show the old values. A cancelled dialog changes nothing.
void TfPopupMain::LoadConfigClick()
{
    const QString file = open_cfg_dialog(fMain);
    if (file.isEmpty())
        return;
    fMain->MainSettings->read_ini_settings(file.toStdString(), 1);
    fMain->read_from_settings(true);
}

// The window's current state is collected into MainSettings before writing, otherwise the file
// would hold what the settings contained before the user's latest changes. The dialog comes first,
// so cancelling leaves the settings object alone too.
void TfPopupMain::SaveConfigClick()
{
    const QString chosen = save_cfg_dialog(fMain);
    if (chosen.isEmpty())
        return;
    fMain->write_to_settings();
    fMain->MainSettings->write_ini_settings(cfg_file_name(chosen).toStdString(), 1);
}

// The actions are removed before the settings are reset. The order after that matters: defaults,
// then the window's place, then the window reads the settings, and last the file is written from
// the finished values.
void TfPopupMain::RestoreDefaultsClick()
{
    if (!fMain->Warning->ask(QStringLiteral("This will reset all loading, saving and editing settings to defaults."), true,
                     QStringLiteral("Reset")))
        return;
    fMain->remove_all_actions();
    fMain->update_files_actions();
    TMainSettings& s = *fMain->MainSettings;
    s.SetDefault();
    // The window stays where it is.
    const QRect panel = fMain->BackgroundPanel->geometry();
    // SetDefault has just replaced the stored geometry, so it is filled in again from the live
    // window. The position is the form's plus the panel's offset in it: a form at x 100 with the
    // panel at 8 stores 108.
    s.window_left = fMain->x() + panel.x();
    s.window_top = fMain->y() + panel.y();
    s.window_width = panel.width();
    s.window_height = panel.height();
    s.window_max = fMain->maximized;
    // This applies the settings to the window, so the geometry above has to be in place by now.
    fMain->read_from_settings(false);
    if (fMain->live_preview)
        fMain->live_preview->update_step2_preview();
    // Unlike CpuClick, which changes only the settings in memory, the reset is written to the
    // settings file at once.
    s.write_ini_settings(settings_file, 1);
    s.write_default_log(settings_file);
}

void TfPopupMain::ExitClick() { fMain->close(); }

void TfPopupMain::CpuClick(int priority)
{
    CpuLow->set_marked(priority == 1);
    CpuNormal->set_marked(priority == 2);
    CpuHigh->set_marked(priority == 3);
    fMain->MainSettings->cpu_priority = priority;
}

// Tag 1 is English and any other value German. lang_file is set before the apply_lang calls
// because they are given just a group name, not the language.
void TfPopupMain::LangClick(int tag)
{
    LangEnglish->set_marked(tag == 1);
    LangGerman->set_marked(tag != 1);
    TMainSettings& s = *fMain->MainSettings;
    s.lang_file = tag == 1 ? "english" : "german";
    fMain->apply_lang(QStringLiteral("main"));
    fMain->apply_lang(QStringLiteral("other"));
    s.write_ini_settings(settings_file, 1);
    fMain->read_from_settings(false);
}

void TfPopupMain::AboutClick() { about_form()->exec(); }

// The mark follows the setting alone, but the button also needs have_tips: turning tips on while
// there are none marks the entry and leaves the button hidden.
void TfPopupMain::ShowTipsClick()
{
    TMainSettings& s = *fMain->MainSettings;
    s.show_tips = !s.show_tips;
    ShowTips->set_marked(s.show_tips);
    fMain->btnShowTips->setVisible(s.show_tips && fMain->have_tips);
}

void TfPopupMain::ScreenshotClick() { fMain->ScreenShot1Execute(nullptr); }

// exec blocks until the window is closed, so the page has to be set before it, and the tips are
// refreshed with whatever the user changed.
void TfPopupMain::LoadingPageClick(int page)
{
    TfLoadingSettings* form = fMain->loading_settings_form();
    form->ind = page;
    form->exec();
    fMain->update_tips();
}

void TfPopupMain::FormatSavingClick()
{
    TfFormatSet* form = fMain->format_set_form();
    // init_view runs before the page is chosen, and both run before the modal exec.
    // SavingPageClick keeps the same order.
    form->init_view();
    form->ind = 18;
    form->exec();
    fMain->update_tips();
}

void TfPopupMain::SavingPageClick(int page)
{
    TfAdditional* form = fMain->additional_form();
    form->init_view();
    form->ind = page;
    form->exec();
    fMain->update_tips();
}

// The list object is a temporary that lives for this one call. The result is false without
// settings to change and also when set_on throws.
bool switch_watch_folders(bool on)
{
    if (!fMain || !fMain->MainSettings)
        return false;
    try {
        TWatchFolderList().set_on(*fMain->MainSettings, wfolders_file, on);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool switch_context_menu(bool on)
{
    if (!fMain || !fMain->MainSettings)
        return false;
    try {
        TContextMenuList().set_on(*fMain->MainSettings, context_ini, on);
        // The list file is written from context_ini, so this has to follow the set_on call that is
        // given the same file.
        write_context_list(context_txt, context_ini, on);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Without the preset folder it returns before anything is touched. After that the folder is
// replaced first, then the ini file, and last the list that is written from that ini file.
bool restore_default_context_menu(bool on)
{
    if (!plat::directory_exists(default_menu_folder))
        return false;
    try {
        // The option is read before copy_menu_ini writes context_ini, so the user's value can be
        // handed over and survives the reset.
        const std::string option = plat::IniFile(context_ini).read_string("main", "option", "");
        if (!replace_menu_folder())
            return false;
        copy_menu_ini(default_context_ini, context_ini, on, option);
        write_context_list(context_txt, context_ini, on);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace frontend
