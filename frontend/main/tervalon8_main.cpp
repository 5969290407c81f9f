// Tervalon8: the graphical front end.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow fMain;
    fMain.setObjectName("fMain");
    fMain.setWindowTitle("Tervalon");
    fMain.show();
    return app.exec();
}
