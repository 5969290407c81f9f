/*
 * Default answers to what the option windows ask of the desktop. The folder, open and save hooks
 * run Qt's static dialogs, and the colour hook hands its swatch to the main window's picker.
 */
#include "frontend/settings/settings_hooks.h"

#include "frontend/main/umain.h"
#include "platform/ui/ui.h"

#include <QFileDialog>

namespace frontend {

std::function<QString(QWidget*, const QString&, const QString&)> choose_folder =
    [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start);
    };

std::function<QString(QWidget*, const QString&, const QString&)> choose_file =
    [](QWidget* owner, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, title, QString(), filter);
    };

std::function<QString(QWidget*, const QString&)> choose_save_file = [](QWidget* owner, const QString& filter) {
    return QFileDialog::getSaveFileName(owner, QString(), QString(), filter);
};

std::function<void(ui::Shape*)> pick_colour = [](ui::Shape* swatch) {
    // Without a main window the request is dropped.
    if (fMain)
        fMain->show_color_dialog(swatch, nullptr);
};

QString single_line(const QString& text)
{
    QString out = text;
    // Each hit is swapped for one blank, so the length stays: "a\r\nb" becomes "a", two blanks and
    // "b". Tabs count as control characters too.
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

} // namespace frontend
