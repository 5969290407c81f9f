#pragma once
/// The controls both automation item editors share (the watch-folder wizard
/// and the file-manager menu item editor): the format tile with "Format
/// settings", "Load actions file" with its label, "Load current settings" and
/// "Load config file". They drive the editor's `TItemSettingsSession`; the
/// editor places the three rows where its page wants them.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace frontend {

class TFormatTile;
class TItemSettingsSession;

class TItemSettingsControls : public QObject {
    Q_OBJECT
public:
    /// The rows are made as children of `page`; the editor moves them into
    /// its layouts. `warning_text` is the question of "Load current settings".
    TItemSettingsControls(QWidget* page, QString warning_text);

    /// One opening: the session is the editor's until `end`. The tile shows
    /// "JPG", the file buttons get their captions and first widths back, the
    /// actions label hides, and "Load current settings" pulses.
    void begin(TItemSettingsSession* session);
    void end();
    TItemSettingsSession* session() const { return session_; }
    /// Writes the item's snapshot; a failure is shown to the user and gives
    /// false, so the editor stays open.
    bool save_session();

    // The steps, each also behind its button.
    /// The output-format chooser in editor mode, preset with the tile.
    void choose_format();
    /// A chosen format: the tile, its colour and the model's `dest_ext`.
    void set_format(const QString& name, quint32 colour);
    /// The tile and "Format settings" follow the model's `dest_ext`.
    void follow_model();
    void open_format_settings();
    /// The item's chain copied from the file; a missing file changes nothing.
    void load_act(const std::string& file);
    /// The desktop's dialog for an actions file, then `load_act`.
    void load_actions_file();
    /// The file read into the model; false when it could not be read.
    bool load_config(const std::string& file);
    void load_config_file();
    /// Asks, then takes the main window's chain and settings; false when the
    /// user refused or the chain could not be written (nothing changes then).
    bool load_current_settings();

    /// The tile's text: the format as the editors show it.
    QString format() const;

    // The rows and their controls.
    QWidget* FormatRow = nullptr;     ///< the tile and "Format settings"
    QWidget* ActionsRow = nullptr;    ///< "Load actions file", the check and the label
    QWidget* SettingsRow = nullptr;   ///< "Load current settings" and "Load config file"
    TFormatTile* FormatTile = nullptr;
    QPushButton* btFormatSettings = nullptr;
    QPushButton* btLoadAct = nullptr;
    QLabel* ActCheck = nullptr;
    QLabel* lbActCount = nullptr;     ///< "N image editing actions loaded", hint: the captions
    QPushButton* btLoadCurrent = nullptr;
    QPushButton* btLoadConfig = nullptr;
    /// The width the two file buttons have at creation.
    int cfg_act_button_width = 0;

    /// The animation of "Load current settings" while it pulses.
    QVariantAnimation* Pulse = nullptr;

signals:
    /// Before the tile changes to `next` (the menu item's name follows it).
    void format_changing(const QString& current, const QString& next);
    /// A config file was read into the model.
    void config_loaded();
    /// "Load current settings" replaced the model.
    void current_settings_loaded();

protected:
    /// While an editor is open, windows the main window opens for it (the
    /// format page, the colour picker) are made its own, so that the modal
    /// editor does not block them.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    /// A file button shows a file name: shortened past 15 characters (first
    /// width), else as wide as the name plus 30 pixels.
    void show_file_name(QPushButton* button, const QString& name) const;
    void reset_file_button(QPushButton* button, const QString& caption) const;
    /// The check, the count and the captions of the chain's actions.
    void show_actions(int lines);
    void show_tile(const QString& name, quint32 colour);

    TItemSettingsSession* session_ = nullptr;
    QWidget* page_;
    std::vector<QPointer<QWidget>> adopted_;
    QString warning_text_;
};

/// The tile's colour for a format: the chooser's or the main window's, and a
/// light grey for a format without one.
quint32 tile_colour(quint32 colour);

} // namespace frontend
