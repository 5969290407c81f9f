/*
 * Lets the user choose a colour by marker, by typed numbers or from the screen, and hands it to a
 * swatch, an edit field and a remembered colour. The colour is held three ways at once, as
 * rr1/gg1/bb1, hh1/ss1/vv1 and hex1, and recalculate_colors brings them in line after typing or a
 * screen pick. Marker moves go through ColorChange and the timer instead. user_moved_ says that
 * the markers are ahead of the stored colour, and edit_changing keeps a field in use from being
 * overwritten. TfMain::show_color_dialog creates, fills and places the window.
 */
#include "frontend/actions/ucolordialog.h"

#include "frontend/main/ufullscreen.h"
#include "frontend/main/umain.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace frontend {

namespace {

// Takes a fraction from 0 to 1 and rounds to the nearest step, so 0.5 gives 128. The clamp catches
// values that arithmetic pushed slightly outside the range.
std::uint8_t channel(double c) { return static_cast<std::uint8_t>(std::nearbyint(std::clamp(c, 0.0, 1.0) * 255)); }

// The masks keep each value to two digits, so six digits and the closing zero fit the buffer.
std::string hex_of(int r, int g, int b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", r & 0xFF, g & 0xFF, b & 0xFF);
    return buf;
}

// The text as a whole number; false for anything else.
bool number(const QString& text, int& out)
{
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    return ok;
}

// Sizes in pixels. Markers are positioned by their top left corner, so half of kMarker is taken
// off when placing one and added when reading it back.
constexpr int kSquareW = 279, kSquareH = 160, kStripW = 174, kStripH = 11, kMarker = 17;

} // namespace

// Reads unfinished text too, since it runs while the user types. Characters # and $ are dropped,
// and a channel that is missing or not hexadecimal stays 255: "#0A" gives 10, 255, 255.
void hex_to_rgb(const std::string& text, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B)
{
    std::string t;
    for (char c : text)
        if (c != '#' && c != '$')
            t += c;
    t = plat::trim(t);
    R = G = B = 255;
    const auto pair = [&](size_t at, std::uint8_t& out) {
        // Both characters are tested first because std::stoi throws when it finds no digit.
        const std::string two = t.substr(at, 2);
        if (two.size() == 2 && std::isxdigit(static_cast<unsigned char>(two[0])) &&
            std::isxdigit(static_cast<unsigned char>(two[1])))
            out = static_cast<std::uint8_t>(std::stoi(two, nullptr, 16));
    };
    if (t.size() > 1)
        pair(0, R);
    if (t.size() > 3)
        pair(2, G);
    if (t.size() > 5)
        pair(4, B);
}

// H is a fraction of the full circle, not degrees, and S and V run from 0 to 1. Each sixth of the
// circle holds one channel at v, one at the lowest value p, and slides the third between them.
// With H 0.125 and S and V at 1, green is 0.125 * 6 = 0.75, so the result is 255, 191, 0.
void hsv_to_rgb(float H, float S, float V, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B)
{
    if (V == 0) {
        R = G = B = 0;
        return;
    }
    if (S == 0) {
        R = G = B = channel(V);
        return;
    }
    const double v = V, p = V * (1 - S), d = v - p, h = H;
    double r, g, b;
    if (h < 1.0 / 6) {
        r = v, g = p + d * 6 * h, b = p;
    } else if (h < 1.0 / 3) {
        r = v - d * 6 * (h - 1.0 / 6), g = v, b = p;
    } else if (h < 1.0 / 2) {
        r = p, g = v, b = p + d * 6 * (h - 1.0 / 3);
    } else if (h < 2.0 / 3) {
        r = p, g = v - d * 6 * (h - 1.0 / 2), b = v;
    } else if (h < 5.0 / 6) {
        r = p + d * 6 * (h - 2.0 / 3), g = p, b = v;
    } else {
        r = v, g = p, b = v - d * 6 * (h - 5.0 / 6);
    }
    R = channel(r);
    G = channel(g);
    B = channel(b);
}

// The largest channel picks the third of the circle, and the distances of the other two place the
// hue inside it. For 255, 128, 0 the red branch gives 1 - 0.498 = 0.502, a sixth of that is 0.084,
// about 30 degrees. On a tie red wins over green and green over blue.
void rgb_to_hsv(int R, int G, int B, float& H, float& S, float& V)
{
    const int max = std::max({R, G, B}), min = std::min({R, G, B});
    V = max / 255.f;
    S = max == 0 ? 0.f : static_cast<float>(max - min) / max;
    // Black and greys have no hue. Leaving here with 0 also avoids dividing by a difference of
    // zero.
    if (S == 0) {
        H = 0;
        return;
    }
    const float d = static_cast<float>(max - min);
    const float r = (max - R) / d, g = (max - G) / d, b = (max - B) / d;
    float h = R == max ? b - g : G == max ? 2 + r - b : 4 + g - r;
    h /= 6;
    // Reds with more blue than green come out negative and are moved round the circle: 255, 0, 128
    // gives -0.083, which becomes 0.917 or about 330 degrees.
    if (h < 0)
        h += 1;
    H = h;
}

TfColorDialog::TfColorDialog(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fColorDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing also deletes the window, so it has to be created with new and not used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(311, 348);
    Panel1 = new ui::Shape(this, QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 295, 332);
    Panel1->set_fill(Qt::white);
    Panel1->set_stroke(QColor(0xC8, 0xCC, 0xD2));
    Panel1->set_radius(8, 8);
    Panel1->installEventFilter(this);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setAccessibleName(QStringLiteral("Saturation and value"));
    Image2->setGeometry(8, 8, kSquareW, kSquareH);
    // paint_square supplies 128 by 128 pixels, which the label stretches to its own size.
    Image2->setScaledContents(true);
    Image2->setCursor(Qt::CrossCursor);
    Image2->installEventFilter(this);
    Circle2 = new QLabel(Image2);
    Circle2->setObjectName(QStringLiteral("Circle2"));
    Circle2->setFixedSize(kMarker, kMarker);
    // A press on the marker goes through to the square beneath it, so a drag can begin on the
    // marker itself.
    Circle2->setAttribute(Qt::WA_TransparentForMouseEvents);
    Circle2->setStyleSheet(QStringLiteral("border: 2px solid white; border-radius: 8px; background: transparent;"));

    Circle1 = new ui::Shape(Panel1, QStringLiteral("Circle1"));
    Circle1->setGeometry(8, 180, 36, 36);
    Circle1->set_radius(18, 18);
    Circle1->set_stroke(QColor(0xC8, 0xCC, 0xD2));
    ColorPanel = new QPushButton(Panel1);
    ColorPanel->setIcon(QIcon(TMyCursorService::cursor(crEyedropper, 2).pixmap()));
    ColorPanel->setIconSize(QSize(22, 22));
    ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
    ColorPanel->setAccessibleName(QStringLiteral("Pick a colour from the screen"));
    ColorPanel->setToolTip(QStringLiteral("Pick a colour from the screen"));
    ColorPanel->setGeometry(52, 184, 30, 28);
    connect(ColorPanel, &QPushButton::clicked, this, &TfColorDialog::ColorPanelClick);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Hue"));
    Image1->setGeometry(100, 192, kStripW, kStripH);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
    {
        // Hue 1 at the left end, 0 at the right.
        QImage strip(kStripW, 1, QImage::Format_RGB32);
        for (int x = 0; x < kStripW; ++x) {
            std::uint8_t r, g, b;
            hsv_to_rgb(1.f - static_cast<float>(x) / (kStripW - 1) * 0.9999f, 1, 1, r, g, b);
            strip.setPixel(x, 0, qRgb(r, g, b));
        }
        Image1->setPixmap(QPixmap::fromImage(strip.scaled(kStripW, kStripH)));
    }
    // This marker is a child of the panel, not of the strip: it is 17 pixels high against the
    // strip's 11, and a parent clips its children.
    Circle4 = new QLabel(Panel1);
    Circle4->setObjectName(QStringLiteral("Circle4"));
    Circle4->setFixedSize(kMarker, kMarker);
    Circle4->setAttribute(Qt::WA_TransparentForMouseEvents);

    Rectangle1 = new QWidget(Panel1);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->setGeometry(8, 228, 279, 52);
    Rectangle1->setToolTip(QStringLiteral("Click to switch between RGB, HSV and HEX"));
    Rectangle1->installEventFilter(this);
    QLabel** labels[] = {&Label1, &Label2, &Label3};
    QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3};
    const char* names[] = {"R", "G", "B"};
    // The arrays hold the addresses of the members, so the loop fills Label1 to Label3 and Edit1
    // to Edit3 directly.
    for (int i = 0; i < 3; ++i) {
        *labels[i] = new QLabel(QString::fromLatin1(names[i]), Rectangle1);
        (*labels[i])->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        (*labels[i])->setGeometry(i * 95, 0, 89, 18);
        (*labels[i])->setAlignment(Qt::AlignCenter);
        *edits[i] = new QLineEdit(Rectangle1);
        (*edits[i])->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        (*edits[i])->setGeometry(i * 95, 20, 89, 28);
        (*edits[i])->setAlignment(Qt::AlignCenter);
        (*edits[i])->installEventFilter(this);
        // textEdited comes only from typing, not from setText. EditChanged counts the fields from
        // one.
        connect(*edits[i], &QLineEdit::textEdited, this, [this, i] { EditChanged(i + 1); });
    }
    Button1 = new QPushButton(QStringLiteral("Apply"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 292, 135, 32);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TfColorDialog::Button1Click);
    Button3 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(152, 292, 135, 32);
    connect(Button3, &QPushButton::clicked, this, &QWidget::close);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    auto* shot = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(shot, &QShortcut::activated, this, [this] {
        if (auto* main = qobject_cast<TfMain*>(parentWidget()))
            main->ScreenShot1Execute(this);
    });
    Timer1 = new ui::Timer(this, QStringLiteral("Timer1"), 100, [this] { Timer1Timer(); });
    capture_screen = [] {
        QScreen* s = QGuiApplication::primaryScreen();
        // Without a primary screen the result is an empty image.
        return s ? s->grabWindow(0).toImage() : QImage();
    };
}

// Starts from the swatch's fill if the sender is a ui::Shape, otherwise from the last colour,
// otherwise from red. _sender and last_colour therefore have to be set before the window is shown.
void TfColorDialog::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    ok1 = false;
    close1 = true;
    type1 = 0;
    QColor c = last_colour ? *last_colour : QColor(255, 0, 0);
    if (auto* swatch = qobject_cast<ui::Shape*>(_sender.data()))
        c = swatch->fill();
    rr1 = c.red();
    gg1 = c.green();
    bb1 = c.blue();
    recalculate_colors(0);
    // This has to be lowered before SetEdits, which does nothing while it is up.
    edit_changing = false;
    user_moved_ = false;
    SetEdits();
    SetColor();
}

// The type names the notation that was just changed: 0 for RGB, 1 for HSV and 2 for hex. The
// others are computed from it, and the preview circle is filled.
void TfColorDialog::recalculate_colors(int type)
{
    float H, S, V;
    if (type == 1) {
        std::uint8_t r, g, b;
        hsv_to_rgb(hh1 / 360.f, ss1 / 100.f, vv1 / 100.f, r, g, b);
        rr1 = r, gg1 = g, bb1 = b;
    } else if (type == 2) {
        std::uint8_t r, g, b;
        hex_to_rgb(hex1, r, g, b);
        rr1 = r, gg1 = g, bb1 = b;
    }
    // Typed HSV numbers are not computed back from the colour. With saturation 0 the colour is a
    // grey, and a typed hue of 200 would return as 0.
    if (type != 1) {
        rgb_to_hsv(rr1, gg1, bb1, H, S, V);
        hh1 = static_cast<int>(std::nearbyint(H * 360));
        ss1 = static_cast<int>(std::nearbyint(S * 100));
        vv1 = static_cast<int>(std::nearbyint(V * 100));
    }
    // Hex is rebuilt even after hex was typed, which completes a partial entry: "12" becomes
    // 12FFFF here, while the field keeps what was typed.
    hex1 = hex_of(rr1, gg1, bb1);
    Circle1->set_fill(QColor(rr1, gg1, bb1));
}

void TfColorDialog::SetColor()
{
    // Saturation grows to the right and value grows upwards. At 50 and 50 the marker's corner goes
    // to x 139.5 - 8.5 = 131 and y 80 - 8.5 = 71.5, rounded to 72.
    Circle2->move(static_cast<int>(std::lround(kSquareW * ss1 / 100.0 - kMarker / 2.0)),
                  static_cast<int>(std::lround(kSquareH - kSquareH * vv1 / 100.0 - kMarker / 2.0)));
    // The strip runs backwards, so hue 0 is at 100, the right end, and hue 90 is at 75.
    HueBarValue = 100 - hh1 * 100.f / 360;
    Circle4->move(Image1->x() + static_cast<int>(std::lround(kStripW * HueBarValue / 100 - 5)), Image1->y() - 3);
    HueChange();
}

void TfColorDialog::paint_square(float hue)
{
    // Dividing by 127, the last index, makes the edges exact: full saturation in the right column
    // and black in the bottom row.
    QImage sq(128, 128, QImage::Format_RGB32);
    for (int y = 0; y < sq.height(); ++y)
        for (int x = 0; x < sq.width(); ++x) {
            std::uint8_t r, g, b;
            hsv_to_rgb(hue, x / 127.f, 1 - y / 127.f, r, g, b);
            sq.setPixel(x, y, qRgb(r, g, b));
        }
    Image2->setPixmap(QPixmap::fromImage(sq));
}

// Colours the hue marker and repaints the square for the marker's hue. Both callers, SetColor and
// pick_hue, set HueBarValue and move the marker first. Hue 1 is the same red as hue 0 and is
// passed on as 0.
void TfColorDialog::HueChange()
{
    const float hue = std::clamp(marker_hue(), 0.f, 1.f);
    std::uint8_t r, g, b;
    hsv_to_rgb(hue >= 1 ? 0 : hue, 1, 1, r, g, b);
    Circle4->setStyleSheet(QStringLiteral("border: 2px solid white; border-radius: 8px; background: rgb(%1,%2,%3);")
                               .arg(r)
                               .arg(g)
                               .arg(b));
    paint_square(hue >= 1 ? 0 : hue);
    update();
}

// Does not compute the colour itself. It starts the timer if it is idle, so several mouse moves
// before the next tick cost one calculation.
void TfColorDialog::ColorChange()
{
    user_moved_ = true;
    if (!Timer1->enabled())
        Timer1->set_enabled(true);
}

void TfColorDialog::Timer1Timer()
{
    // Switching itself off makes each start good for one tick; the next marker move starts the
    // timer again.
    Timer1->set_enabled(false);
    // Only a marker the user moved rebuilds the colour: an untouched picker
    // keeps the exact colour it was opened with.
    if (!user_moved_)
        return;
    // Reverses the placing in SetColor: a corner at 131 gives (131 + 8.5) / 279 = 0.5.
    const float S = std::clamp((Circle2->x() + kMarker / 2.f) / kSquareW, 0.f, 1.f);
    const float V = std::clamp(1 - (Circle2->y() + kMarker / 2.f) / kSquareH, 0.f, 1.f);
    float hue = std::clamp(marker_hue(), 0.f, 1.f);
    if (hue >= 1)
        hue = 0;
    std::uint8_t r, g, b;
    hsv_to_rgb(hue, S, V, r, g, b);
    Circle1->set_fill(QColor(r, g, b));
    // While a field has the focus only the preview follows the marker. user_moved_ stays up, so a
    // later call can still store the colour.
    if (edit_changing)
        return;
    // Pulls near-extreme channels to the ends, as the marker stops just short of some edges. On
    // the bottom row V is 1 - 159.5 / 160 = 0.003, which gives a channel of 1 at most, and that
    // becomes 0.
    const auto snap = [](int c) { return c < 3 ? 0 : c > 253 ? 255 : c; };
    rr1 = snap(r), gg1 = snap(g), bb1 = snap(b);
    // The HSV numbers come from the markers and not from the rounded colour, so a grey or black
    // keeps the hue shown on the strip.
    hh1 = static_cast<int>(std::nearbyint(hue * 360));
    ss1 = static_cast<int>(std::nearbyint(S * 100));
    vv1 = static_cast<int>(std::nearbyint(V * 100));
    hex1 = hex_of(rr1, gg1, bb1);
    Circle1->set_fill(QColor(rr1, gg1, bb1));
    SetEdits();
    user_moved_ = false;
}

// Shows the stored colour in the current notation. In hex mode only Edit2 is visible, so it alone
// is written.
void TfColorDialog::SetEdits()
{
    if (edit_changing)
        return;
    const QSignalBlocker b1(Edit1), b2(Edit2), b3(Edit3);
    if (type1 == 0) {
        Edit1->setText(QString::number(rr1));
        Edit2->setText(QString::number(gg1));
        Edit3->setText(QString::number(bb1));
    } else if (type1 == 1) {
        Edit1->setText(QString::number(hh1));
        Edit2->setText(QString::number(ss1) + QStringLiteral("%"));
        Edit3->setText(QString::number(vv1) + QStringLiteral("%"));
    } else {
        Edit2->setText(QStringLiteral("#") + QString::fromStdString(hex1));
    }
}

// Goes from RGB to HSV to hex and back to RGB. The colour is untouched; only the labels, the
// visible fields and their text change.
void TfColorDialog::Rectangle1Click()
{
    setFocus();
    // Without this SetEdits would return early and leave the numbers of the previous notation on
    // display.
    edit_changing = false;
    if (type1 == 0) {
        type1 = 1;
        Label1->setText(QStringLiteral("H"));
        Label2->setText(QStringLiteral("S"));
        Label3->setText(QStringLiteral("V"));
    } else if (type1 == 1) {
        type1 = 2;
        for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label3, Edit1, Edit3})
            w->hide();
        Label2->setText(QStringLiteral("HEX"));
    } else {
        type1 = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label3, Edit1, Edit3})
            w->show();
        Label1->setText(QStringLiteral("R"));
        Label2->setText(QStringLiteral("G"));
        Label3->setText(QStringLiteral("B"));
    }
    SetEdits();
}

// Takes over one typed field and recomputes the rest. The fields themselves are not rewritten, so
// the cursor and half-typed text stay. Text that is no whole number is ignored until it becomes
// one, and numbers are cut to their range: 300 typed for red counts as 255.
void TfColorDialog::EditChanged(int field)
{
    QLineEdit* e = field == 1 ? Edit1 : field == 2 ? Edit2 : Edit3;
    QString text = e->text();
    int n = 0;
    if (type1 == 2 && field == 2) {
        // Incomplete hex is accepted, since hex_to_rgb fills in what is missing.
        hex1 = text.remove(QLatin1Char('#')).toStdString();
    } else if (type1 == 1 && field > 1) {
        if (!number(text.remove(QLatin1Char('%')), n))
            return;
        (field == 2 ? ss1 : vv1) = std::clamp(n, 0, 100);
    } else {
        if (!number(text, n))
            return;
        if (type1 == 1)
            hh1 = std::clamp(n, 0, 360);
        else
            (field == 1 ? rr1 : field == 2 ? gg1 : bb1) = std::clamp(n, 0, 255);
    }
    // A timer tick still pending from a drag would otherwise replace the typed colour with the one
    // under the markers.
    user_moved_ = false;
    recalculate_colors(type1);
    SetColor();
}

void TfColorDialog::pick_square(QPointF at)
{
    // A drag may leave the square, so the point is held between 0 and 278 across and 0 and 159
    // down. The marker itself can stick out by half its size.
    const double x = std::clamp(at.x(), 0.0, kSquareW - 1.0), y = std::clamp(at.y(), 0.0, kSquareH - 1.0);
    xx1 = static_cast<float>(x);
    yy1 = static_cast<float>(y);
    Circle2->move(static_cast<int>(std::lround(x - kMarker / 2.0)), static_cast<int>(std::lround(y - kMarker / 2.0)));
    ColorChange();
}

void TfColorDialog::pick_hue(double x)
{
    xx2 = static_cast<float>(x);
    HueBarValue = static_cast<float>(x * 100 / kStripW);
    // The last few pixels at either end count as the end itself. At x 0 the marker would be at -9,
    // so it is held at -5 with the value 0; at x 174 it would be at 166 and is held at 162 with
    // the value 100.
    int mx = static_cast<int>(std::lround(x - kMarker / 2.0));
    if (mx < -5) {
        mx = -5;
        HueBarValue = 0;
    } else if (mx > kStripW - 12) {
        mx = kStripW - 12;
        HueBarValue = 100;
    }
    Circle4->move(Image1->x() + mx, Image1->y() - 3);
    HueChange();
    ColorChange();
}

void TfColorDialog::Button1Click()
{
    // Called directly so that a marker move still waiting for its tick is included before the
    // colour is read.
    Timer1Timer();
    Timer1->set_enabled(false);
    const QColor c(rr1, gg1, bb1);
    // The casts give null for an absent object or another type, so each target is updated only if
    // it is of the expected kind. The edit gets the hex text without a #.
    if (auto* swatch = qobject_cast<ui::Shape*>(_sender.data()))
        swatch->set_fill(c);
    if (auto* edit = qobject_cast<QLineEdit*>(_edit.data()))
        edit->setText(QString::fromStdString(plat::upper_ascii(plat::trim(hex1))));
    if (last_colour)
        *last_colour = c;
    // Set before close(), because closeEvent calls on_closed straight away.
    ok1 = true;
    close();
}

void TfColorDialog::ColorPanelClick()
{
    // Taking the focus from a field lowers edit_changing through the event filter, so SetEdits can
    // show the picked colour.
    setFocus();
    // The full-screen picker takes the activation from this window. With close1 down, changeEvent
    // does not close the dialog and closeEvent refuses to, until exec() has returned.
    close1 = false;
    TfFullScreen picker(this);
    picker.set_capture(capture_screen ? capture_screen() : QImage(), devicePixelRatioF());
    picker.exec();
    // Negative coordinates mean that no point was picked, and the colour stays as it was.
    if (picker.x1 >= 0 && picker.y1 >= 0) {
        rr1 = picker.c1.red();
        gg1 = picker.c1.green();
        bb1 = picker.c1.blue();
        // Drops a marker move that is still pending, so it cannot override the picked colour.
        user_moved_ = false;
        recalculate_colors(0);
        SetEdits();
        SetColor();
    }
    close1 = true;
}

void TfColorDialog::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Losing the focus closes the picker without applying.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && close1 && isVisible())
        close();
}

void TfColorDialog::closeEvent(QCloseEvent* e)
{
    if (!close1) {
        e->ignore();
        return;
    }
    Timer1->set_enabled(false);
    form_move_ = false;
    // The position is passed on while the window still exists; TfMain keeps it for the next
    // opening.
    if (on_closed)
        on_closed(pos());
    QWidget::closeEvent(e);
}

bool TfColorDialog::eventFilter(QObject* watched, QEvent* e)
{
    // Null for events that are not mouse events, so the first three branches are skipped for them.
    const auto* me = dynamic_cast<QMouseEvent*>(e);
    if (watched == Image2 && me) {
        if (e->type() == QEvent::MouseButtonPress) {
            type_down = 0;
            setFocus();
            pick_square(me->position());
        } else if (e->type() == QEvent::MouseMove && (me->buttons() & Qt::LeftButton)) {
            pick_square(me->position());
        }
    } else if (watched == Image1 && me) {
        if (e->type() == QEvent::MouseButtonPress) {
            type_down = 1;
            setFocus();
            pick_hue(me->position().x());
        } else if (e->type() == QEvent::MouseMove && (me->buttons() & Qt::LeftButton)) {
            pick_hue(me->position().x());
        }
    } else if ((watched == Panel1 || watched == Rectangle1) && me) {
        // Dragging the frame moves the window.
        if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            form_move_ = true;
            type_down = -1;
            // Screen coordinates are used because the window moves with the drag, which would
            // shift positions measured inside it.
            drag_from_ = me->globalPosition().toPoint();
            form_from_ = pos();
        } else if (e->type() == QEvent::MouseMove && form_move_) {
            move(form_from_ + me->globalPosition().toPoint() - drag_from_);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // A release less than 4 pixels from the press, across and down added together, is a
            // click: 2 and 1 count as a click, 2 and 2 as a drag.
            const bool clicked = (me->globalPosition().toPoint() - drag_from_).manhattanLength() < 4;
            form_move_ = false;
            if (watched == Rectangle1 && clicked)
                Rectangle1Click();
        }
    } else if (qobject_cast<QLineEdit*>(watched)) {
        // The flag follows the focus, not the typing, so entering a field is enough to keep
        // SetEdits away from it.
        if (e->type() == QEvent::FocusIn)
            edit_changing = true;
        else if (e->type() == QEvent::FocusOut)
            edit_changing = false;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace frontend

// ---------------------------------------------------------------------------
// Opening the picker from the main window

#include "frontend/main/umain.h"
#include "frontend/main/upopup.h"

namespace frontend {

// Opens the picker 30 pixels below the sender's position. The members are filled before show(),
// since showEvent reads the starting colour from them.
void TfMain::show_color_dialog(QObject* _sender, QObject* _edit)
{
    const double x = GetScreenPositionX(_sender), y = GetScreenPositionY(_sender) + 30;
    // Closing an open picker runs its on_closed at once, so its position is already stored when
    // the place is chosen below.
    if (color_dialog)
        color_dialog->close();
    // A drop-down panel showing the swatch stays open with its pages while
    // the picker is up; the close timer brings it back afterwards.
    for (int code : {kCloseLoadingPanel, kCloseFormatSettingsPanel})
        if (QWidget* p = popup_form(code); p && p->isVisible()) {
            p->setProperty("close1", false);
            if (code == kCloseFormatSettingsPanel)
                p->setProperty("was_color_dialog", true);
        }
    close_popups();
    auto* picker = new TfColorDialog(this);
    color_dialog = picker;
    picker->_sender = _sender;
    picker->_edit = _edit;
    picker->last_colour = &last_colour;
    picker->on_closed = [this](QPoint at) {
        fColorDialogLeft = at.x();
        fColorDialogTop = at.y();
        close_panel_later(kCloseColorDialog);
    };
    // Over a modal window the picker must take the input itself.
    if (QApplication::activeModalWidget())
        picker->setWindowModality(Qt::ApplicationModal);
    // The same swatch at the same place opens the picker where it was left.
    const long long key = static_cast<long long>(qHash(static_cast<const void*>(_sender))) + std::lround(x + y);
    int left, top;
    // A left position of -1 means that none has been stored. Otherwise the key ties the stored
    // place to the sender and its position, so a swatch that has moved gets a fresh place.
    if (key == sender_ColorDialog && fColorDialogLeft != -1) {
        left = fColorDialogLeft;
        top = fColorDialogTop;
    } else {
        // The panel sits 8 pixels inside the transparent window. Taking that off puts the visible
        // panel, not the window's edge, at the wanted point.
        left = static_cast<int>(std::lround(x - picker->Panel1->x()));
        top = static_cast<int>(std::lround(y - picker->Panel1->y()));
        sender_ColorDialog = key;
    }
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->geometry() : QRect(0, 0, 1920, 1080);
    // QRect::right() is the last pixel inside, hence the + 1. On an area 1920 wide from 0, a left
    // of 1700 needs 1700 + 295 + 20 = 2015, more than 1919, so left becomes 1920 - 295 - 40 =
    // 1585.
    if (left + picker->Panel1->width() + 20 > area.right())
        left = static_cast<int>(std::lround(area.right() + 1 - picker->Panel1->width() - 40.0));
    if (top + picker->Panel1->height() + 20 > area.bottom())
        top = static_cast<int>(std::lround(area.bottom() + 1 - picker->Panel1->height() - 60.0));
    picker->move(left, top);
    picker->show();
    picker->raise();
    picker->activateWindow();
}

} // namespace frontend
