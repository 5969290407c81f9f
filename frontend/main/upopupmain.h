#pragma once
/// The main menu `TfPopupMain`, opened by the menu button of the title line:
/// whole configurations, the automation features, the reading and writing
/// option pages, the CPU priority of conversions, the interface language,
/// Help and Exit. It keeps no settings of its own: every entry changes the
/// main window's settings object or opens another window, then closes the menu.
#include "frontend/main/upopup.h"

#include <functional>

namespace frontend {

class TfPopupMain : public TPopupForm {
    Q_OBJECT
public:
    explicit TfPopupMain(QWidget* owner);

    // Entries that carry a mark.
    TPopupEntry *WatchOn = nullptr, *WatchOff = nullptr;
    TPopupEntry *ContextOn = nullptr, *ContextOff = nullptr;
    TPopupEntry *CpuHigh = nullptr, *CpuNormal = nullptr, *CpuLow = nullptr;
    TPopupEntry *LangEnglish = nullptr, *LangGerman = nullptr;
    TPopupEntry* ShowTips = nullptr;

    /// The entry of that object name, on any panel.
    TPopupEntry* entry(const QString& name) const;

    void LoadConfigClick();
    void SaveConfigClick();
    void RestoreDefaultsClick();
    void ExitClick();
    void CpuClick(int priority);
    void LangClick(int tag);
    void AboutClick();
    void ShowTipsClick();
    void ScreenshotClick();
    void LoadingPageClick(int page);
    void SavingPageClick(int page);
    /// "Format saving settings...": the output-format window, modal.
    void FormatSavingClick();

    /// The desktop's open and save dialogs for configuration files; an empty
    /// text when cancelled. The save dialog asks before overwriting.
    static std::function<QString(QWidget* owner)> open_cfg_dialog;
    static std::function<QString(QWidget* owner)> save_cfg_dialog;

protected:
    void FormShow() override;

private:
    void on_click(TPopupEntry* e, std::function<void()> action);
};

/// Replaces the user's file-manager menu items with the presets of the
/// program folder and rewrites the handler's list; false, with the user's
/// items kept, when the presets are missing or cannot be copied.
bool restore_default_context_menu(bool on);
/// The main menu's switches: watching or the file-manager menu on or off, in
/// the settings model and in the list files; false when a file cannot be
/// written.
bool switch_watch_folders(bool on);
bool switch_context_menu(bool on);

/// A configuration name as it is saved: ".cfg" added when it has no extension.
QString cfg_file_name(const QString& chosen);

} // namespace frontend
