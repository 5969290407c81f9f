// Tervalon8: the graphical front end. The main window comes first, then the
// windows it shares; the message loop runs until the main window closes.
#include "frontend/actions/uactions.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"

#include "platform/ui/clipboard_qt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tervalon"));
    ui::install_qt_clipboard();
    frontend::register_action_dialogs();
    frontend::TfMain main_window;
    frontend::TfLangStrings lang_strings;
    main_window.show();
    return app.exec();
}
