#pragma once
/// The item editor `TfContextEdit`: one file-manager menu item's name, its
/// output format with the format settings, an optional action chain and the
/// log window's switches. While it is open the main window's settings model
/// holds the item's settings; every way of closing gives it back as it was.
#include "frontend/settings/automation_lists.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace frontend {

class TfContextMenu;
class TItemSettingsControls;

class TfContextEdit : public QDialog {
    Q_OBJECT
public:
    /// `list` gives the words of the description.
    TfContextEdit(TfContextMenu* list, TMainSettings* model = nullptr);
    ~TfContextEdit() override;

    /// Opens the editor (new mode, or edit mode on `entry`) without waiting.
    void open_item(bool new_mode, const TContextEntry* entry);
    /// Opens it modally; true when the item was saved (`results` then holds it).
    bool run(bool new_mode, const TContextEntry* entry);

    // Fields.
    bool new_ = true;
    bool ok1 = false;
    std::unique_ptr<TItemSettingsSession> session;
    TContextEntry results;

    /// The format the tile shows, as shown ("JPG", "WebP").
    QString tile_format() const;
    void AdvOkClick();

    /// The format tile, "Format settings", the chain and the two loaders.
    TItemSettingsControls* Controls = nullptr;
    QLabel* LabelHeading = nullptr;
    QLabel* LabelSubheading = nullptr;
    QLabel* LabelName = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; ///< "Show log"
    QCheckBox* CheckBox2 = nullptr; ///< the close box
    QLabel* LabelFormat = nullptr;
    QLabel* LabelEditing = nullptr;
    QPushButton* AdvOk = nullptr;
    QPushButton* AdvCancel = nullptr;
    // Hidden texts of the two modes, translated with the window.
    QLabel *LabelNewCaption = nullptr, *LabelNewHeading = nullptr, *LabelNewSub = nullptr, *LabelNewSave = nullptr;
    QLabel *LabelEditCaption = nullptr, *LabelEditHeading = nullptr, *LabelEditSub = nullptr,
           *LabelEditSave = nullptr;

protected:
    void done(int r) override;
    void showEvent(QShowEvent* e) override;

private:
    TMainSettings& model() const;
    TfContextMenu* list_;
    TMainSettings* model_;
    /// While an edited item's own settings load, its name stays as it is.
    bool keep_name_ = false;
};

} // namespace frontend
