/*
 * Builds the menu that adds actions to the editing chain, and opens it below its button. The
 * constructor turns static tables of ids and captions into entries on a main panel and four
 * submenu panels; a click on one ends in ActionClick, which hands the id to fMain. Loading, saving
 * and the keep option also work on fMain, and their handlers check it for null first. The file
 * dialogs sit in replaceable static functions, where an empty name means that nothing is to be
 * done.
 */
#include "frontend/actions/upopupactions.h"

#include "frontend/actions/uactions.h"
#include "frontend/main/umain.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include <algorithm>

namespace frontend {

namespace {

const QString kActFilter = QStringLiteral("Editing actions files (.act) (*.act)");

struct ActionEntry {
    const char* id; ///< nullptr: a separator
    const char* text;
};

// The id goes to fMain->AddAction and also becomes part of the entry's object name, so changing
// one here alters both.
constexpr ActionEntry kAlter[] = {
    {"resize", "Resize"},           {"crop", "Crop"},         {"canvas_size", "Canvas Size"},
    {"rotate", "Rotate"},           {"mirror", "Mirror"},     {"auto_crop", "Auto Crop"},
    {"auto_rotate", "Auto Rotate"}, {"square", "Auto Square"}, {"split", "Split"},
    {"jpeg_resize", "Jpeg Resize"}, {"clone", "Clone"},
};

constexpr ActionEntry kColor[] = {
    {"auto_enhance", "Auto Enhance"},
    {"auto_contrast", "Auto Contrast"},
    {"bc", "Brightness/Contrast"},
    {"whitebalance", "White Balance"},
    {"rgb", "Color Balance"},
    {"gamma", "Gamma Correction"},
    {"huesaturation", "Hue/Saturation"},
    {"photo_filter", "Photo Filter"},
    {"colordepth", "Color Depth"},
    {"convert_to_black_white", "Black & White"},
    {"invert", "Invert"},
    {"exposure", "Exposure"},
    {"separate_channels", "Separate Channels"},
};

constexpr ActionEntry kCreative[] = {
    {"sharpen", "Sharpen"},
    {"blur", "Blur"},
    {"antialias", "Anti-aliasing"},
    {"noise", "Noise"},
    {"stylize", "Stylize"},
    {"add_border", "Border"},
    {"add_shadow", "Shadow"},
    {"color_replace", "Selective Color Change"},
    {"replace_background", "Background Change"},
    {"remove_distortion", "Lens Correction"},
    {"jpeg_repair", "JPEG Artifacts Remove"},
    {"remove_noise", "Black & White Noise Remove"},
    {"static_background", "Static Background"},
    {"upscale", "Upscale"},
    {"image_replace", "Image Replace"},
};

constexpr ActionEntry kWater[] = {
    {"watermark", "Image Watermark"},
    {"text_watermark", "Text Watermark"},
    {"primitives", "Primitives"},
};

} // namespace

std::function<QString(QWidget*)> TfPopupActions::OpenDialogAct = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), kActFilter);
};

std::function<QString(QWidget*)> TfPopupActions::SaveDialogAct = [](QWidget* owner) {
    return act_file_name(QFileDialog::getSaveFileName(owner, QString(), QString(), kActFilter, nullptr,
                                                      QFileDialog::DontConfirmOverwrite));
};

// Only a name without a suffix is changed: "chain" becomes "chain.act", and "chain." gets just
// "act" for the same result. "chain.txt" and an empty name, which stands for a cancelled dialog,
// come back as they are.
QString act_file_name(const QString& chosen)
{
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen.endsWith(QLatin1Char('.')) ? chosen + QStringLiteral("act") : chosen + QStringLiteral(".act");
}

TfPopupActions::TfPopupActions(QWidget* owner)
    : TPopupForm(owner, QStringLiteral("fPopupActions"), kClosePopupActions)
{
    using Kind = TPopupEntry::Kind;
    // The prefix keeps object names apart when an id is in two tables: resize becomes Top_resize
    // on the main panel and Alter_resize in the submenu, so entry() can find each one.
    const auto add_actions = [this](TPopupPanel* panel, const char* prefix, const auto& entries) {
        for (const ActionEntry& a : entries) {
            // The click handler captures its own copy of the id, since the table may be gone by
            // then: kTop is local to the constructor.
            const std::string id = a.id;
            TPopupEntry* e = panel->add_entry(QLatin1String(prefix) + QString::fromLatin1(a.id),
                                              QString::fromUtf8(a.text));
            connect(e, &TPopupEntry::clicked, this, [this, id] { ActionClick(id); });
        }
    };
    MainMenu = add_panel(QStringLiteral("MainMenu"));
    constexpr ActionEntry kTop[] = {{"resize", "Resize"}, {"rotate", "Rotate"}, {"crop", "Crop"}};
    add_actions(MainMenu, "Top_", kTop);
    MainMenu->add_separator();
    const std::pair<const char*, const char*> submenus[] = {{"Alter", "Alteration and Orientation"},
                                                            {"Color", "Color Adjustments"},
                                                            {"Creative", "Creative Retouching"},
                                                            {"Water", "Watermarking"}};
    int number = 0;
    for (auto [name, text] : submenus) {
        TPopupEntry* e = MainMenu->add_entry(QString::fromLatin1(name), QString::fromLatin1(text), Kind::submenu);
        // Numbers run from 1 in the order of the submenus array and must match those given to
        // add_submenu below: Alter is 1, Color 2, Creative 3, Water 4.
        e->set_submenu(++number);
    }
    MainMenu->add_separator();
    TPopupEntry* load = MainMenu->add_entry(QStringLiteral("LoadActions"), QStringLiteral("Load actions from file..."));
    TPopupEntry* save = MainMenu->add_entry(QStringLiteral("SaveActions"), QStringLiteral("Save actions to file as..."));
    MainMenu->add_separator();
    KeepActions = MainMenu->add_entry(QStringLiteral("KeepActions"), QStringLiteral("Keep current editing actions"));
    connect(load, &TPopupEntry::clicked, this, [this] { LoadActionsClick(); });
    connect(save, &TPopupEntry::clicked, this, [this] { SaveActionsClick(); });
    connect(KeepActions, &TPopupEntry::clicked, this, [this] { KeepActionsClick(); });

    MenuAlter = add_submenu(1, QStringLiteral("MenuAlter"));
    add_actions(MenuAlter, "Alter_", kAlter);
    MenuColor = add_submenu(2, QStringLiteral("MenuColor"));
    add_actions(MenuColor, "Color_", kColor);
    MenuCreative = add_submenu(3, QStringLiteral("MenuCreative"));
    add_actions(MenuCreative, "Creative_", kCreative);
    MenuWater = add_submenu(4, QStringLiteral("MenuWater"));
    add_actions(MenuWater, "Water_", kWater);
    MainMenu->move(0, 0);
}

TPopupEntry* TfPopupActions::entry(const QString& name) const { return findChild<TPopupEntry*>(name); }

void TfPopupActions::FormShow()
{
    TPopupForm::FormShow();
    // Read from the settings at each showing, because the form is reused and the option may have
    // changed since. Without settings the entry is unmarked.
    KeepActions->set_marked(fMain && fMain->MainSettings && fMain->MainSettings->keep_actions);
}

void TfPopupActions::ActionClick(const std::string& id)
{
    run_entry([id] {
        if (fMain)
            fMain->AddAction(id);
    });
}

void TfPopupActions::LoadActionsClick()
{
    run_entry([this] {
        if (!fMain)
            return;
        // With no dialog function set the name is empty, which ends the work just as a cancelled
        // dialog does.
        const QString file = OpenDialogAct ? OpenDialogAct(this) : QString();
        if (file.isEmpty())
            return;
        // An unreadable file leaves the chain as it is.
        if (fMain->load_actions(file.toStdString()) && fMain->gMessageHandler)
            fMain->gMessageHandler->PostMessage(msg_edit_small, 0, 0);
    });
}

void TfPopupActions::SaveActionsClick()
{
    run_entry([this] {
        if (!fMain)
            return;
        const QString file = SaveDialogAct ? SaveDialogAct(this) : QString();
        // No tab writes no file; a failed write keeps what was there.
        if (!file.isEmpty())
            fMain->save_actions(file.toStdString());
    });
}

void TfPopupActions::KeepActionsClick()
{
    if (fMain && fMain->MainSettings) {
        // The reference switches the setting in place, and the mark then follows it.
        bool& keep = fMain->MainSettings->keep_actions;
        keep = !keep;
        KeepActions->set_marked(keep);
    }
    close1 = true;
    MyClose();
}

void TfMain::AddAction1Click()
{
    // Taking the focus away first makes a line edit that is being typed in emit editingFinished,
    // so its text is settled before the menu opens.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    // A reference to the stored pointer, so the assignment below keeps the new form for the next
    // click. A QPointer turns null when its form is deleted, and the menu is then built again.
    QPointer<QWidget>& form = popup_form(kClosePopupActions);
    if (!form)
        form = new TfPopupActions(this);
    auto* menu = static_cast<TfPopupActions*>(form.data());
    menu->resize(std::max(menu->width(), 826), 2000);
    // The panel is fitted before its height is read, since the height sets the position: a panel
    // 300 high goes to y = (2000 - 300) / 2 = 850, the middle of the form.
    menu->MainMenu->fit();
    menu->MainMenu->move(menu->MainMenu->x(), (2000 - menu->MainMenu->height()) / 2);
    menu->close_menus();
    menu->setProperty("menu_ind", 0);
    // The menu's left edge one unit right of the button's, its top 5 below it.
    menu->show_at(AddAction1->mapToGlobal(QPoint(1, AddAction1->height() + 5)));
}

} // namespace frontend
