// The colour picker and the screen eyedropper: the colour conversions, the
// fields in each mode, Apply into the caller's swatch and field, where the
// picker opens, and the pixel the eyedropper takes at a fractional scale.
#include "main_window_env.h"

#include "frontend/actions/ucolordialog.h"
#include "frontend/main/ufullscreen.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

namespace {

TEST(ColourConversions, RoundTripsAndTheEdges)
{
    struct Case {
        int r, g, b;
    } cases[] = {{255, 128, 0}, {0, 0, 0}, {255, 255, 255}, {10, 20, 30}, {0, 255, 0}, {200, 10, 250}, {128, 128, 128}};
    for (const Case& c : cases) {
        float h, s, v;
        frontend::rgb_to_hsv(c.r, c.g, c.b, h, s, v);
        std::uint8_t r, g, b;
        frontend::hsv_to_rgb(h, s, v, r, g, b);
        EXPECT_EQ(QColor(r, g, b), QColor(c.r, c.g, c.b)) << c.r << "," << c.g << "," << c.b;
    }
    struct Hex {
        const char* text;
        int r, g, b;
    } hexes[] = {{"#00FF00", 0, 255, 0}, {"00ff00", 0, 255, 0}, {"$0A141E", 10, 20, 30}, {"12", 0x12, 255, 255},
                 {"zz00", 255, 0, 255}, {"", 255, 255, 255}};
    for (const Hex& x : hexes) {
        std::uint8_t r, g, b;
        frontend::hex_to_rgb(x.text, r, g, b);
        EXPECT_EQ(QColor(r, g, b), QColor(x.r, x.g, x.b)) << x.text;
    }
}

class Picker : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        start();
        swatch = new ui::Shape(main->BackgroundPanel, QStringLiteral("Swatch"));
        swatch->setGeometry(100, 100, 24, 24);
        swatch->show();
        field = new QLineEdit(main->BackgroundPanel);
        field->setGeometry(130, 100, 80, 24);
        field->show();
    }
    frontend::TfColorDialog& open(QColor c)
    {
        swatch->set_fill(c);
        main->show_color_dialog(swatch, field);
        return *static_cast<frontend::TfColorDialog*>(main->color_dialog.data());
    }
    ui::Shape* swatch = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(Picker, ApplyWritesTheSwatchAndTheField)
{
    auto& p = open(QColor(255, 128, 0));
    EXPECT_EQ(p.Edit1->text(), QStringLiteral("255"));
    EXPECT_EQ(p.hex1, "FF8000");
    p.Button1->click();
    EXPECT_EQ(ui::to_argb(swatch->fill()), 0xFFFF8000u);
    EXPECT_EQ(field->text(), QStringLiteral("FF8000"));
    EXPECT_EQ(main->last_colour, QColor(255, 128, 0));

    // Opened and applied untouched, a colour comes back exactly as it was.
    auto& q = open(QColor(0x0A, 0x14, 0x1E));
    QTest::qWait(250);
    q.Button1->click();
    EXPECT_EQ(field->text(), QStringLiteral("0A141E"));
}

TEST_F(Picker, FieldsInEachMode)
{
    auto& p = open(QColor(255, 0, 0));
    p.Rectangle1Click();
    EXPECT_EQ(p.Label1->text(), QStringLiteral("H"));
    EXPECT_EQ(p.Edit2->text(), QStringLiteral("100%"));
    p.Edit1->setText(QStringLiteral("120"));
    p.EditChanged(1);
    EXPECT_EQ(QColor(p.rr1, p.gg1, p.bb1), QColor(0, 255, 0));
    p.Edit1->setText(QStringLiteral("abc"));
    p.EditChanged(1);
    EXPECT_EQ(QColor(p.rr1, p.gg1, p.bb1), QColor(0, 255, 0)) << "text that is no number is ignored";
    p.Rectangle1Click();
    EXPECT_TRUE(p.Edit1->isHidden());
    EXPECT_EQ(p.Label2->text(), QStringLiteral("HEX"));
    for (const char* text : {"#0000FF", "0000ff"}) {
        p.Edit2->setText(QString::fromLatin1(text));
        p.EditChanged(2);
        EXPECT_EQ(QColor(p.rr1, p.gg1, p.bb1), QColor(0, 0, 255)) << text;
    }
    p.Rectangle1Click();
    EXPECT_EQ(p.Label1->text(), QStringLiteral("R"));
    EXPECT_EQ(p.Edit3->text(), QStringLiteral("255"));

    // A marker moved by the user snaps near-black and near-white channels.
    p.pick_square(QPointF(278, 0));
    p.Timer1Timer();
    EXPECT_EQ(p.bb1, 255);
    EXPECT_EQ(p.rr1, 0);
}

TEST_F(Picker, OpensBesideTheSwatchAndReturnsWhereItWasLeft)
{
    auto& p = open(Qt::red);
    const QPoint first = p.pos();
    p.move(first + QPoint(40, 30));
    p.close();
    QCoreApplication::processEvents();
    auto& again = open(Qt::red);
    EXPECT_EQ(again.pos(), first + QPoint(40, 30));
    again.close();
    // A swatch at the right edge of the screen: the picker stays on it.
    const QRect area = main->screen()->geometry();
    swatch->move(main->BackgroundPanel->mapFromGlobal(QPoint(area.right() - 30, area.top() + 50)));
    auto& edge = open(Qt::red);
    EXPECT_EQ(edge.x(), area.right() + 1 - edge.Panel1->width() - 40);
    edge.close();
}

TEST_F(Picker, EyedropperTakesThePixelUnderThePointer)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::black);
    for (int y = 0; y < 1080; ++y)
        screen.setPixel(1919, y, qRgb(1, 2, 3));
    screen.setPixel(100, 1079, qRgb(9, 8, 7));
    frontend::TfFullScreen eye;
    eye.set_capture(screen, 1.25);
    eye.Image1MouseUp(1536, 400); // the last logical column: 1920 physical
    EXPECT_EQ(eye.x1, 1919);
    EXPECT_EQ(eye.y1, 500);
    EXPECT_EQ(eye.c1, QColor(1, 2, 3));
    eye.Image1MouseUp(80, 864);
    EXPECT_EQ(eye.y1, 1079);
    EXPECT_EQ(eye.c1, QColor(9, 8, 7));

    // Through the picker: Esc leaves the colour alone, a click takes it.
    auto& p = open(QColor(50, 60, 70));
    p.capture_screen = [&] { return screen; };
    QTimer::singleShot(50, [] {
        if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            w->reject();
    });
    p.ColorPanelClick();
    EXPECT_EQ(QColor(p.rr1, p.gg1, p.bb1), QColor(50, 60, 70));
    QTimer::singleShot(50, [] {
        if (auto* w = dynamic_cast<frontend::TfFullScreen*>(QApplication::activeModalWidget()))
            w->Image1MouseUp(w->width() - 0.4, 10); // the last column at this screen's scale
    });
    p.ColorPanelClick();
    EXPECT_EQ(QColor(p.rr1, p.gg1, p.bb1), QColor(1, 2, 3));

    // The program's cursors: the eyedropper and the hand; others are Qt's.
    QWidget w;
    frontend::TMyCursorService::SetCursor(&w, frontend::crOpenHand);
    EXPECT_EQ(frontend::TMyCursorService::GetCursor(), frontend::crOpenHand);
    EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(w.cursor().hotSpot(), QPoint(4, 2));
    frontend::TMyCursorService::SetCursor(&w, Qt::ArrowCursor);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Picker, OverAModalWindowThePickerTakesTheInput)
{
    // Opened from a modal option window, a picker that is not modal itself
    // would be blocked by that window.
    QDialog owner(main.get());
    owner.setModal(true);
    owner.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &owner);
    auto& p = open(QColor(10, 20, 30));
    EXPECT_EQ(QApplication::activeModalWidget(), &p);
    p.Button1->click();
    EXPECT_EQ(swatch->fill(), QColor(10, 20, 30));
    owner.close();
    // Over the main window alone it is not modal.
    auto& q = open(Qt::red);
    EXPECT_EQ(q.windowModality(), Qt::NonModal);
    q.close();
}

} // namespace
