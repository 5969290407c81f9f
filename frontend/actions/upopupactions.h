#pragma once
/// The add-action menu `TfPopupActions`, opened by the "add action" button of
/// the editing step: every action entry appends its dialog to the chain in a
/// new tab; the menu also loads and saves whole chains as ".act" files and
/// switches keeping the chain from one run of the program to the next.
#include "frontend/main/upopup.h"

#include <functional>
#include <string>

namespace frontend {

class TfPopupActions : public TPopupForm {
public:
    explicit TfPopupActions(QWidget* owner);

    TPopupPanel *MainMenu, *MenuAlter, *MenuColor, *MenuCreative, *MenuWater;
    TPopupEntry* KeepActions;

    /// The entry of that object name, on any panel.
    TPopupEntry* entry(const QString& name) const;

    /// An action entry: its dialog in a new tab at the end of the chain.
    void ActionClick(const std::string& id);
    /// "Load actions from file...": the chosen file replaces the chain.
    void LoadActionsClick();
    /// "Save actions to file as...": the chain into the chosen file.
    void SaveActionsClick();
    /// "Keep current editing actions": the option switched, the menu closed.
    void KeepActionsClick();

    /// The desktop's open and save dialogs for chain files; an empty text
    /// when cancelled. The save dialog replaces a file without asking.
    static std::function<QString(QWidget* owner)> OpenDialogAct;
    static std::function<QString(QWidget* owner)> SaveDialogAct;

protected:
    void FormShow() override;
};

/// A chain file's name as it is saved: ".act" added when it has no extension.
QString act_file_name(const QString& chosen);

} // namespace frontend
