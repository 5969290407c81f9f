#pragma once
/// The drawing and composition dialogs (Background Change, Border, Shadow,
/// Primitives, Clone, Image Replace) and the Stylize gallery: their
/// registration with the add-action table, and the picture-path row that
/// Background Change and Image Replace share.
#include <QString>

#include <string>

class QLineEdit;
class QPushButton;

namespace frontend {

class TActForm;

void register_drawing_dialogs();

/// A path box at (x, y), `w` wide, with its "..." button at its right: the
/// button opens the open-file dialog and puts the chosen path into the box.
/// Editing the box or choosing a file reports the change.
QLineEdit* make_path_field(TActForm& form, const char* name, int x, int y, int w, const QString& caption,
                           const char* button_name, QPushButton** button);

/// A path or size text as an action line's parameter, and back: ";", ")",
/// line breaks and "//" would otherwise end the parameter or the line.
std::string param_text(const QLineEdit* box);
void set_param_text(QLineEdit* box, const std::string& param);

} // namespace frontend
