#pragma once
/// The small popups of the file list: adding files (files, a folder, the
/// advanced selection, list text files), the view (details or thumbnails)
/// and the list's own (remove, show preview).
#include "frontend/main/upopup.h"

#include <functional>
#include <string>
#include <vector>

namespace frontend {

/// The list text file: UTF-16 LE with a byte-order mark, one path a line,
/// each ended by CR LF. Nothing is written for an empty list.
bool write_list_file(const std::string& file, const std::vector<std::string>& paths);
/// Its lines unchanged (empty ones too); none when it cannot be read.
std::vector<std::string> read_list_file(const std::string& file);

class TfPopupAddFiles : public TPopupForm {
    Q_OBJECT
public:
    explicit TfPopupAddFiles(QWidget* owner);
    TPopupEntry *Label1 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr;

    void AddFolderClick();
    void AdvancedClick();
    void LoadListClick();
    void SaveListClick();

    /// The desktop's dialogs for list text files; empty when cancelled.
    static std::function<QString(QWidget* owner)> open_list_dialog;
    static std::function<QString(QWidget* owner)> save_list_dialog;
};

class TfPopupDetails : public TPopupForm {
    Q_OBJECT
public:
    explicit TfPopupDetails(QWidget* owner);
    TPopupEntry *Label1 = nullptr, *Label3 = nullptr;

protected:
    void FormShow() override;
};

class TfPopupListBox : public TPopupForm {
    Q_OBJECT
public:
    explicit TfPopupListBox(QWidget* owner);
    TPopupEntry *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;

    void RemoveAllClick();
    void ShowPreviewClick();

protected:
    void FormShow() override;
};

} // namespace frontend
