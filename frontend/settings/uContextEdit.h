#pragma once
/// The item editor `TfContextEdit`: one file-manager menu item's name, its
/// output format with the format settings, an optional action chain and the
/// log window's switches. While it is open the main window's settings model
/// holds the item's settings; every way of closing gives it back as it was.
#include "frontend/settings/automation_lists.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace frontend {

class TFormatButton;
class TfContextMenu;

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
    /// The tile follows the format: its text, colour and "Format settings".
    void set_format(const QString& ext, quint32 colour);
    /// A format chosen for the item: the name follows, then the tile.
    void choose_format(const QString& ext, quint32 colour);

    void Panel1Click();     ///< the format tile: the chooser in editor mode
    void FormatSettingsClick();
    void LoadActClick();
    void LoadCfgClick();
    void LoadCurrentClick();
    void AdvOkClick();
    /// The chain file copied to the item; shows its name and actions.
    void load_act(const std::string& file);
    void load_config(const std::string& file);
    void load_current_settings();

    /// The chooser in editor mode, preset with the tile's format; the chosen
    /// format and its colour, or an empty text when it was closed without one.
    static std::function<std::pair<QString, quint32>(TfContextEdit* editor, const QString& preset)> choose_output;

    QLabel* LabelHeading = nullptr;
    QLabel* LabelSubheading = nullptr;
    QLabel* LabelName = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; ///< "Show log"
    QCheckBox* CheckBox2 = nullptr; ///< the close box
    QLabel* LabelFormat = nullptr;
    TFormatButton* Panel1 = nullptr;
    QPushButton* Rectangle68 = nullptr; ///< "Format settings"
    QLabel* LabelEditing = nullptr;
    QPushButton* ButtonAct = nullptr;
    QLabel* ActIcon = nullptr;
    QLabel* LabelAct = nullptr;
    QPushButton* ButtonCurrent = nullptr;
    QPushButton* ButtonCfg = nullptr;
    QPushButton* AdvOk = nullptr;
    QPushButton* AdvCancel = nullptr;
    QVariantAnimation* Pulse = nullptr;
    // Hidden texts of the two modes, translated with the window.
    QLabel *LabelNewCaption = nullptr, *LabelNewHeading = nullptr, *LabelNewSub = nullptr, *LabelNewSave = nullptr;
    QLabel *LabelEditCaption = nullptr, *LabelEditHeading = nullptr, *LabelEditSub = nullptr,
           *LabelEditSave = nullptr;
    QLabel* LabelActsLoaded = nullptr; ///< "image editing actions loaded"

protected:
    void done(int r) override;
    void showEvent(QShowEvent* e) override;

private:
    void show_chain(int lines);
    void file_button_text(QPushButton* b, const std::string& file);
    void follow_model_format();
    TMainSettings& model() const;
    TfContextMenu* list_;
    TMainSettings* model_;
};

} // namespace frontend
