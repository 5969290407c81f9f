#pragma once
/// The colour picker of the action dialogs and option panels
/// (`TfColorDialog`, unit `uColorDialog`): a saturation/value square, a hue
/// strip, three value fields in RGB, HSV or hexadecimal, an eyedropper, and
/// Apply writing the colour into the caller's swatch and text field.
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class Shape;
class Timer;
} // namespace ui

namespace frontend {

class TfFullScreen;

/// "#", "$" and blanks dropped; each channel from its pair of hexadecimal
/// digits, 255 where the pair is missing or no hexadecimal.
void hex_to_rgb(const std::string& text, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B);
void hsv_to_rgb(float H, float S, float V, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B);
void rgb_to_hsv(int R, int G, int B, float& H, float& S, float& V);

class TfColorDialog : public QWidget {
public:
    explicit TfColorDialog(QWidget* owner);

    float xx1 = 0, yy1 = 0, xx2 = 0, yy2 = 0;
    int type1 = 0; ///< 0 RGB, 1 HSV, 2 HEX
    int rr1 = 255, gg1 = 0, bb1 = 0;
    int hh1 = 0, ss1 = 0, vv1 = 0;
    std::string hex1;
    bool edit_changing = false;
    bool close1 = true;
    bool ok1 = false;
    QPointer<QObject> _sender, _edit;
    int type_down = -1;
    float HueBarValue = 0;
    /// The colour last handed to the caller (the main window keeps it).
    QColor* last_colour = nullptr;
    /// Called when the picker closes, with its place.
    std::function<void(QPoint)> on_closed;
    /// The screen capture for the eyedropper; the desktop's own by default.
    std::function<QImage()> capture_screen;

    void recalculate_colors(int type);
    void SetColor();
    void SetEdits();
    void HueChange();
    void ColorChange();
    void Timer1Timer();
    void Rectangle1Click();
    void Button1Click();
    void ColorPanelClick();
    void EditChanged(int field);
    /// A point of the square or the strip chosen by the user.
    void pick_square(QPointF at);
    void pick_hue(double x);

    ui::Shape* Panel1 = nullptr;
    QLabel* Image2 = nullptr;  ///< the square
    QWidget* Circle2 = nullptr; ///< its marker
    QLabel* Image1 = nullptr;  ///< the hue strip
    QWidget* Circle4 = nullptr; ///< its marker
    ui::Shape* Circle1 = nullptr; ///< the swatch
    QPushButton* ColorPanel = nullptr;
    QWidget* Rectangle1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    ui::Timer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void paint_square(float hue);
    float marker_hue() const { return (100 - HueBarValue) / 100; }
    bool user_moved_ = false; ///< the markers, not the fields, hold the colour
    QPoint drag_from_, form_from_;
    bool form_move_ = false;
};

} // namespace frontend
