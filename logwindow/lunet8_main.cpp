// Lunet8: starts the engine for a job and shows per-file progress from the run log.
#include "logwindow/log_form.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt has taken its own options out; the rest are the job's, byte for byte.
    const std::vector<std::string> args(argv + 1, argv + argc);
    tv::TfMain fLog;
    QObject::connect(&fLog, &tv::TfMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    fLog.FormCreate(args);
    if (fLog.shows_window())
        fLog.show();
    return app.exec();
}
