// Ombrel8: asks why the user uninstalls; exit code 0 means "uninstall".
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog fFeedback;
    fFeedback.setObjectName("fFeedback");
    fFeedback.setWindowTitle("Tervalon");
    fFeedback.show();
    app.exec();
    return 1;
}
