// Lunet8: starts the engine for a job and shows per-file progress from the run log.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow fLog;
    fLog.setObjectName("fLog");
    fLog.setWindowTitle("Tervalon - Log");
    fLog.show();
    return app.exec();
}
