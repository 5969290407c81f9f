// Tervalon8: the graphical front end. The main window comes first, then the
// windows it shares; the message loop runs until the main window closes.
#include "frontend/actions/udrawing_dialogs.h"
#include "frontend/actions/uorientation_dialogs.h"
#include "frontend/actions/usize_dialogs.h"
#include "frontend/actions/utone_dialogs.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"

#include "platform/ui/clipboard_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tervalon"));
    ui::install_qt_clipboard();
    frontend::register_size_dialogs();
    frontend::register_orientation_dialogs();
    frontend::register_tone_dialogs();
    frontend::register_drawing_dialogs();
    frontend::TfMain main_window;
    frontend::TfLangStrings lang_strings;
    main_window.show();
    return app.exec();
}
