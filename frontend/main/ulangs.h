#pragma once
/// Interface languages (`uLangs`). Every window is designed with English
/// texts; a language file "Languages/<language>.lng" in the program folder
/// (UTF-16 INI, one section per window named as the window) replaces them at
/// run time, and the windows' own texts can be collected into such a file.
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace frontend {

/// One collected text: "Caption", or a component name + ".Text", ".Hint" or
/// ".Items", and its value.
struct TLangLine {
    QString key;
    QString value;
    bool operator==(const TLangLine&) const = default;
};

struct TLangEntry {
    QString name;
    QString path;
};

class TLangs {
public:
    std::vector<TLangLine> lines;
    std::vector<TLangEntry> langs;
    QString form_name;

    /// Collects the window's translatable texts into `lines`; with no window,
    /// the fixed texts of the log window.
    void get_lines(const QWidget* form);
    /// Writes `lines` into the section of the file, keeping the file's other
    /// sections. Nothing happens when `lines` is empty. Throws
    /// std::runtime_error when the file cannot be written.
    void write_to_file(const std::string& file_name, const QString& section) const;
    /// Applies the window's section of the language's file to the window. A
    /// missing file, section, component or key changes nothing.
    void set_lang(QWidget* form, const std::string& language) const;
};

/// The one object every window translates itself with; the main window
/// creates it at start and frees it when it closes.
extern std::unique_ptr<TLangs> global_langs;

/// The language file of a language name, matched without regard to case
/// ("english" finds "English.lng"); the exact spelling when none exists.
std::string language_file(const std::string& language);
/// The fixed texts of the log window's section [fLog], in file order.
std::vector<TLangLine> log_window_lines();
/// The fixed texts of the engine's run-log messages, section [fConvert].
std::vector<TLangLine> engine_message_lines();
/// A ".Items" value split into combo-box items (at most 500).
QStringList split_lang_items(const QString& value);

} // namespace frontend
