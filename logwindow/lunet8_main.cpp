// Lunet8: starts the engine for a job and shows per-file progress from the run log.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    // Without a job there is nothing to show.
    if (argc < 3)
        return 0;
    QApplication app(argc, argv);
    QMainWindow fLog;
    fLog.setObjectName("fLog");
    fLog.setWindowTitle("Tervalon - Log");
    fLog.show();
    return app.exec();
}
