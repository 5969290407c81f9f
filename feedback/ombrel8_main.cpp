// Ombrel8: asks why the user uninstalls and posts the answer. The exit code
// tells the uninstaller whether to go on: 0 after Uninstall, 1 otherwise.
#include "feedback/uninstall.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The window hides while it posts; only its close ends the program.
    app.setQuitOnLastWindowClosed(false);
    tv::TfUninstall fUninstall;
    QObject::connect(
        &fUninstall, &tv::TfUninstall::finished, &app, [](int res) { QCoreApplication::exit(res); },
        Qt::QueuedConnection);
    fUninstall.show();
    return app.exec();
}
