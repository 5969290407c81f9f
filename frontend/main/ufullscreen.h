#pragma once
/// The full-screen eyedropper window (`TfFullScreen`, form "fFullScreen"),
/// with which a colour is picked anywhere on the screen, and the program's
/// own cursors (`TMyCursorService`): the eyedropper and the open hand.
#include <QColor>
#include <QCursor>
#include <QDialog>
#include <QImage>

class QLabel;

namespace frontend {

class TfFullScreen : public QDialog {
public:
    explicit TfFullScreen(QWidget* owner = nullptr);

    /// The screen capture it shows, in physical pixels; `scale` is the
    /// screen's pixel ratio (the main window's kkk).
    void set_capture(const QImage& capture, double scale);

    int x1 = -1, y1 = -1; ///< the picked point in physical pixels; -1 while none
    QColor c1;            ///< the colour there

    /// A release at (X, Y) logical units: the pixel under it, never outside
    /// the capture; then the window closes.
    void Image1MouseUp(double X, double Y);

    QLabel* Image1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QImage capture_;
    double scale_ = 1;
};

/// The program's cursor values beyond the platform's.
constexpr int crEyedropper = 1;
constexpr int crOpenHand = 2;

class TMyCursorService {
public:
    /// Remembers the value; 1 and 2 give the program's own cursors, any other
    /// value the platform's (a Qt::CursorShape).
    static void SetCursor(QWidget* w, int aCursor);
    static int GetCursor();
    /// The cursor of a program value (1 or 2), drawn at the screen's size.
    static QCursor cursor(int aCursor, double scale = 1);
};

/// Moves the system pointer to a physical screen position.
void my_set_cursor_pos(int x, int y);
/// Shows (true) or hides (false) the pointer over the program's windows;
/// calls pair up as the system's show-cursor counter does.
void my_show_cursor(bool b);

} // namespace frontend
