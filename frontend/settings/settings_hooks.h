#pragma once
/// What the option windows ask of the desktop: a folder, a file, a colour.
/// Each goes through one replaceable function, so that tests answer them.
#include <QColor>
#include <QString>

#include <functional>

class QWidget;

namespace ui {
class Shape;
}

namespace frontend {

/// The desktop's folder dialog titled `title`, starting in `start`; an empty
/// text when cancelled.
extern std::function<QString(QWidget* owner, const QString& title, const QString& start)> choose_folder;
/// The desktop's open dialog for one file matching `filter`; empty when cancelled.
extern std::function<QString(QWidget* owner, const QString& title, const QString& filter)> choose_file;
/// The desktop's save dialog for a file matching `filter` (it asks before
/// replacing a file); empty when cancelled.
extern std::function<QString(QWidget* owner, const QString& filter)> choose_save_file;
/// The main window's colour picker beside `swatch`, not modal: its Apply
/// repaints the swatch, and a drop-down panel showing the swatch stays open
/// while it is up.
extern std::function<void(ui::Shape* swatch)> pick_colour;

/// The name-tag popup beside a "+" button, for mask box `target` of the
/// saving settings (1 prefix, 2 name, 3 suffix, 4 thumbnail mask).
extern std::function<void(QWidget* button, int target)> open_name_tags;

/// One line of a settings file: a text that reaches it must not start a new
/// line, so line breaks (and other control characters) become blanks.
QString single_line(const QString& text);

} // namespace frontend
