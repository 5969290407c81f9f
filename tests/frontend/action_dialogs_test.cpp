// The size, canvas, cropping and orientation dialogs in real tabs: the line
// each state of their controls writes (and that the engine runs), loading it
// back, older and damaged lines, the one preview request per user change,
// the colour field and a whole chain saved, reloaded and saved again.
#include "action_dialogs_env.h"

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "frontend/actions/uautocrop.h"
#include "frontend/actions/uautorotate.h"
#include "frontend/actions/ucanvassize.h"
#include "frontend/actions/ucrop.h"
#include "frontend/actions/ujpegresize.h"
#include "frontend/actions/ulens.h"
#include "frontend/actions/umirror.h"
#include "frontend/actions/uresize.h"
#include "frontend/actions/urotate.h"
#include "frontend/actions/usplit.h"
#include "frontend/actions/usquare.h"
#include "frontend/actions/uupscale.h"
#include "frontend/actions/ucolordialog.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace frontend;

QString sep(const char* text)
{
    QString s = QString::fromLatin1(text);
    s.replace(QLatin1Char('.'), QLatin1Char(plat::decimal_separator()));
    return s;
}

struct Row {
    const char* id;
    std::function<void(TActForm&)> change; ///< one user change, or none
    std::string line;
};

std::vector<Row> rows()
{
    const std::string cm = sep("39.4").toStdString();
    return {
        {"resize2", nullptr, "Resize2(100;100;100;4;1;4;2;1)"},
        {"resize2", on<TfResize>([](TfResize& d) { d.cbox1->setCurrentIndex(0); }), "Resize2(100;100;100;1;1;4;2;1)"},
        {"resize2", on<TfResize>([](TfResize& d) { d.cmbResizeHeight->setCurrentIndex(1); }),
         "Resize2(100;100;100;2;1;4;2;1)"},
        {"resize2", on<TfResize>([](TfResize& d) { d.CheckBox1->setChecked(false); }), "Resize2(100;100;100;4;1;1;2;1)"},
        {"resize2", on<TfResize>([](TfResize& d) { d.cmbResize->setCurrentIndex(1); }), "Resize2(100;100;100;4;1;2;2;1)"},
        {"resize2", on<TfResize>([](TfResize& d) { d.cmbRes->setCurrentIndex(1); }), "Resize2(100;100;" + cm + ";4;2;4;2;1)"},
        {"resize2", on<TfResize>([](TfResize& d) { d.cbResize->setChecked(true); }), "Resize2(100;100;100;4;1;4;1;1)"},
        {"resize2", on<TfResize>([](TfResize& d) { d.cmbQuality->setCurrentIndex(0); }), "Resize2(100;100;100;4;1;4;2;0)"},
        // Only what a number needs reaches the line.
        {"resize2", on<TfResize>([](TfResize& d) { d.edResizeWidth->setText(QStringLiteral("1;2)\n//5")); }),
         "Resize2(100;125;100;4;1;4;2;1)"},
        {"resize2", on<TfResize>([](TfResize& d) { d.edResizeHeight->setText(QStringLiteral("2.5.0")); }),
         "Resize2(2.50;100;100;4;1;4;2;1)"},
        {"canvas_size2", nullptr, "Canvas_size2(100;100;300;1;1;5;255;255;255)"},
        {"canvas_size2", on<TfCanvasSize>([](TfCanvasSize& d) { d.RadioButton[1]->click(); }),
         "Canvas_size2(100;100;300;1;1;3;255;255;255)"},
        {"canvas_size2", on<TfCanvasSize>([](TfCanvasSize& d) { d.RadioButton[8]->click(); }),
         "Canvas_size2(100;100;300;1;1;8;255;255;255)"},
        {"canvas_size2", on<TfCanvasSize>([](TfCanvasSize& d) { d.cmbResizeHeight->setCurrentIndex(2); }),
         "Canvas_size2(100;100;300;3;1;5;255;255;255)"},
        {"canvas_size2", on<TfCanvasSize>([](TfCanvasSize& d) { d.cmbRes->setCurrentIndex(1); }),
         "Canvas_size2(100;100;" + sep("118.1").toStdString() + ";1;2;5;255;255;255)"},
        {"canvas_size2", on<TfCanvasSize>([](TfCanvasSize& d) { d.color->Edit1->setText(QStringLiteral("FF00")); }),
         "Canvas_size2(100;100;300;1;1;5;255;0;255)"},
        {"canvas_size2", on<TfCanvasSize>([](TfCanvasSize& d) { d.edRes->setText(QStringLiteral("7)x")); }),
         "Canvas_size2(100;100;7;1;1;5;255;255;255)"},
        {"square", nullptr, "Square(1;255;255;255;0)"},
        {"square", on<TfSquare>([](TfSquare& d) { d.rbsquare[1]->click(); }), "Square(1;255;255;255;2)"},
        {"square", on<TfSquare>([](TfSquare& d) { d.RadioButton2->click(); }), "Square(2;255;255;255;0)"},
        {"jpeg_resize", nullptr, "Jpeg_Resize(500;80)"},
        {"jpeg_resize", on<TfJpegResize>([](TfJpegResize& d) { d.edSize->setValue(1200); }), "Jpeg_Resize(1200;80)"},
        {"jpeg_resize", on<TfJpegResize>([](TfJpegResize& d) { d.edQuality->setValue(95); }), "Jpeg_Resize(500;95)"},
        {"upscale", nullptr, "Upscale(2;1)"},
        {"upscale", on<TfUpscale>([](TfUpscale& d) { d.ComboBox1->setCurrentIndex(1); }), "Upscale(2;3)"},
        {"upscale", on<TfUpscale>([](TfUpscale& d) { d.ComboBox1->setCurrentIndex(2); }), "Upscale(2;2)"},
        {"upscale", on<TfUpscale>([](TfUpscale& d) { d.RadioButton2->click(); }), "Upscale(4;1)"},
        {"split", nullptr, "Split(2;2)"},
        {"split", on<TfSplit>([](TfSplit& d) { d.Edit1->setValue(3); }), "Split(3;2)"},
        {"split", on<TfSplit>([](TfSplit& d) { d.Edit2->setValue(7); }), "Split(2;7)"},
        {"crop", nullptr, "Crop(10;10;10;10)"},
        {"crop", on<TfCrop>([](TfCrop& d) { d.edHeight->setValue(50); }), "Crop(50;100)"},
        {"crop", on<TfCrop>([](TfCrop& d) { d.edRight->setValue(4); }), "Crop(10;10;10;4)"},
        {"crop", on<TfCrop>([](TfCrop& d) { d.rbCenter->click(); }), "Crop(100;100)"},
        {"auto_crop", nullptr, "Auto_crop(1;0;255;255;255;1)"},
        {"auto_crop", on<TfAutoCrop>([](TfAutoCrop& d) { d.rbThisColor->click(); }), "Auto_crop(2;0;255;255;255;1)"},
        {"auto_crop", on<TfAutoCrop>([](TfAutoCrop& d) { d.cbxColor->setCurrentIndex(3); }),
         "Auto_crop(1;3;255;255;255;1)"},
        {"auto_crop", on<TfAutoCrop>([](TfAutoCrop& d) { d.edColor->setValue(40); }), "Auto_crop(1;0;255;255;255;40)"},
        {"auto_crop", on<TfAutoCrop>([](TfAutoCrop& d) { d.color->Edit1->setText(QStringLiteral("00FF00")); }),
         "Auto_crop(1;0;0;255;0;1)"},
        {"rotate", nullptr, "Rotate(90;255;255;255;-1)"},
        {"rotate", on<TfRotate>([](TfRotate& d) { d.cmbAngle->setEditText(QStringLiteral("400")); }),
         "Rotate(360;255;255;255;-1)"},
        {"rotate", on<TfRotate>([](TfRotate& d) { d.cmbAngle->setEditText(QStringLiteral("abc")); }),
         "Rotate(0;255;255;255;-1)"},
        {"rotate", on<TfRotate>([](TfRotate& d) { d.cmbAngle->setCurrentIndex(0); }), "Rotate(45;255;255;255;-1)"},
        {"rotate", on<TfRotate>([](TfRotate& d) { d.rbCntClockwise->click(); }), "Rotate(90;255;255;255;1)"},
        {"auto_rotate", nullptr, "Auto_rotate(255;255;255;2;1;1)"},
        {"auto_rotate", on<TfAutoRotate>([](TfAutoRotate& d) { d.rbRotatePortrait->click(); }),
         "Auto_rotate(255;255;255;2;1;31)"},
        {"auto_rotate", on<TfAutoRotate>([](TfAutoRotate& d) { d.rbRotateLandscape->click(); }),
         "Auto_rotate(255;255;255;2;1;21)"},
        {"auto_rotate", on<TfAutoRotate>([](TfAutoRotate& d) { d.rbRotateEXIF->click(); }),
         "Auto_rotate(255;255;255;2;1;4)"},
        {"auto_rotate", on<TfAutoRotate>([](TfAutoRotate& d) { d.cbAntialias->click(); }),
         "Auto_rotate(255;255;255;1;1;1)"},
        {"mirror", nullptr, "Mirror(2)"},
        {"mirror", on<TfMirror>([](TfMirror& d) { d.rbVertical->click(); }), "Mirror(1)"},
        {"remove_distortion", nullptr, "Remove_distortion(0)"},
        {"remove_distortion", on<TfLens>([](TfLens& d) { d.trbIntensity->setValue(-35); }), "Remove_distortion(-35)"},
    };
}

TEST_F(ActionDialogs, EachChangeWritesItsLineOnceAndLoadsBack)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.line);
        TActForm& d = add_any(row.id);
        if (row.change)
            row.change(d);
        QCoreApplication::processEvents();
        EXPECT_EQ(d.GetCommand(), row.line);
        EXPECT_EQ(small_posts, row.change ? 1 : 0);
        EXPECT_EQ(d.was_changed, row.change != nullptr);
        EXPECT_TRUE(engine_takes(row.line));

        TActForm& fresh = add_any(row.id);
        load(fresh, row.line);
        QCoreApplication::processEvents();
        EXPECT_EQ(fresh.GetCommand(), row.line);
        EXPECT_EQ(small_posts, 0);
    }
}

TEST_F(ActionDialogs, OlderAndDamagedLinesLoadWhatTheyCan)
{
    struct Load {
        const char* id;
        const char* line;
        std::string written;
    } loads[] = {
        {"resize", "Resize(640;480;1;4;1)", "Resize2(640;480;100;1;1;4;1;1)"},
        {"resize", "resize(640;480;3;2;2;0)", "Resize2(640;480;100;1;1;2;2;0)"},
        {"resize2", "Resize2(100;100;118.1;1;2;4;2;1)", "Resize2(100;100;118.1;1;2;4;2;1)"},
        {"resize2", "Resize2(50;60;100;zz;1;1;1;0)", "Resize2(50;60;100;4;1;4;2;1)"},
        {"resize2", "Resize2(50;60", "Resize2(100;100;100;4;1;4;2;1)"},
        {"resize2", "Crop(1;2)", "Resize2(100;100;100;4;1;4;2;1)"},
        {"canvas_size", "Canvas_size(200;300;9;0;0;0)", "Canvas_size2(200;300;300;1;1;9;0;0;0)"},
        {"canvas_size", "Canvas_size(200;300;4;0;0;0)", "Canvas_size2(200;300;300;1;1;4;0;0;0)"},
        {"canvas_size", "Canvas_size(200;300;12;0;0;0)", "Canvas_size2(200;300;300;1;1;5;0;0;0)"},
        {"canvas_size2", "Canvas_size2(1;2;3;2;2;0;1;2;3)", "Canvas_size2(1;2;3;2;2;5;1;2;3)"},
        {"canvas_size2", "Canvas_size2(1;2;3;2;2;8;1;x;3)", "Canvas_size2(1;2;3;2;2;8;255;255;255)"},
        {"square", "Square(2;0;0;0;4)", "Square(2;0;0;0;4)"},
        {"square", "Square(1;0;0;0;9)", "Square(1;0;0;0;9)"},
        {"jpeg_resize", "Jpeg_Resize(1)", "Jpeg_Resize(500;80)"},
        {"jpeg_resize", "Jpeg_Resize(1;2;3)", "Jpeg_Resize(500;80)"},
        {"split", "Split(4)", "Split(2;2)"},
        {"split", "Split(4;x)", "Split(4;2)"},
        {"upscale", "Upscale(4)", "Upscale(4;1)"},
        {"upscale", "Upscale(4;3)", "Upscale(4;3)"},
        {"crop", "Crop(1;2;3)", "Crop(10;10;10;10)"},
        {"crop", "Crop(5;6)", "Crop(5;6)"},
        {"auto_crop", "Auto_crop(2;1)", "Auto_crop(2;1;255;255;255;1)"},
        {"rotate", "Rotate(45;10;20)", "Rotate(45;255;255;255;-1)"},
        {"rotate", "Rotate(30;1;2;3;1)", "Rotate(30;1;2;3;1)"},
        {"auto_rotate", "Auto_rotate(0;0;0;1;2)", "Auto_rotate(0;0;0;1;2;1)"},
        {"auto_rotate", "Auto_rotate(0;0;0;2;1;32)", "Auto_rotate(0;0;0;2;1;32)"},
        {"mirror", "Mirror(1)", "Mirror(1)"},
        {"mirror", "Mirror(x)", "Mirror(2)"},
        {"remove_distortion", "Remove_distortion(-35)", "Remove_distortion(-35)"},
        {"remove_distortion", "Remove_distortion(a)", "Remove_distortion(0)"},
    };
    for (const Load& l : loads) {
        SCOPED_TRACE(l.line);
        TActForm& d = add_any(l.id);
        load(d, l.line);
        EXPECT_EQ(d.GetCommand(), l.written);
    }
}

TEST_F(ActionDialogs, LoadedControlsFollowTheirLinks)
{
    auto& r = add<TfResize>("resize");
    EXPECT_FALSE(r.cbox1->isHidden());
    EXPECT_TRUE(r.cmbRes->isHidden());
    load(r, "Resize(640;480;1;4;1)");
    EXPECT_EQ(r.edResizeHeight->text(), QStringLiteral("640"));
    EXPECT_TRUE(r.cbResize->isChecked());
    EXPECT_TRUE(r.CheckBox1->isChecked());
    EXPECT_EQ(r.cmbQuality->currentIndex(), 1);
    EXPECT_EQ(r.cbox1->currentIndex(), 0);
    EXPECT_FALSE(r.cmbRes->isHidden()) << "a loaded line shows the advanced view";
    EXPECT_TRUE(r.cbox1->isHidden());
    EXPECT_EQ(r.cbox1->x(), 3333);
    r.view->advSimpleOn->click();
    EXPECT_EQ(r.cbox1->x(), static_cast<int>(r.x1));
    EXPECT_EQ(r.view->advSimpleOn->property("StyleLookup").toString(), QStringLiteral("advSimpleOnStyleL"));
    EXPECT_EQ(r.view->advSimpleOff->property("StyleLookup").toString(), QStringLiteral("advSimpleOffStyleR"));

    auto& c = add<TfCanvasSize>("canvas_size");
    load(c, "Canvas_size(200;300;9;0;0;0)");
    EXPECT_TRUE(c.RadioButton[4]->isChecked()); // bottom right
    EXPECT_EQ(c.color->Edit1->text(), QStringLiteral("000000"));
    load(c, "Canvas_size(200;300;4;0;0;0)");
    EXPECT_TRUE(c.RadioButton[6]->isChecked()); // middle left, as written
    load(c, "Canvas_size2(1;2;3;1;1;0;1;2;3)");
    EXPECT_TRUE(c.RadioButton[2]->isChecked()); // centre

    auto& s = add<TfSquare>("square");
    EXPECT_FALSE(s.color->Edit1->isEnabled());
    load(s, "Square(2;0;0;0;4)");
    EXPECT_TRUE(s.rbsquare[3]->isChecked());
    EXPECT_TRUE(s.color->Edit1->isEnabled());

    auto& a = add<TfAutoRotate>("auto_rotate");
    EXPECT_FALSE(a.rbClockwise11->isEnabled());
    EXPECT_FALSE(a.cbxAntialiasing->isEnabled());
    load(a, "Auto_rotate(0;0;0;1;2)");
    EXPECT_TRUE(a.cbxAntialiasing->isEnabled());
    EXPECT_TRUE(a.rbDeskew->isChecked());
    a.rbRotatePortrait->click();
    EXPECT_TRUE(a.rbCounterClockwise11->isEnabled());
    a.rbCounterClockwise11->click();
    EXPECT_EQ(a.GetCommand(), "Auto_rotate(0;0;0;1;2;32)");
    a.rbRotateEXIF->click();
    EXPECT_FALSE(a.lbDirection->isEnabled());

    auto& l = add<TfLens>("remove_distortion");
    load(l, "Remove_distortion(-35)");
    EXPECT_EQ(l.Label1->text(), QStringLiteral("-35"));
    l.btnReset->click();
    EXPECT_EQ(l.GetCommand(), "Remove_distortion(0)");
}

TEST_F(ActionDialogs, ResolutionFieldConvertsFiltersAndFallsBack)
{
    auto& r = add<TfResize>("resize2");
    r.edRes->setText(QStringLiteral("300"));
    r.cmbRes->setCurrentIndex(1);
    EXPECT_EQ(r.edRes->text(), sep("118.1"));
    emit r.edRes->editingFinished();
    EXPECT_EQ(r.edRes->text(), sep("118.1"));
    r.cmbRes->setCurrentIndex(0);
    EXPECT_EQ(r.edRes->text(), sep("300.0"));

    r.edRes->setText(QString());
    r.edRes->setFocus();
    QTest::keyClicks(r.edRes, QStringLiteral("1a2.3,4"));
    EXPECT_EQ(r.edRes->text(), QStringLiteral("12.34"));
    EXPECT_EQ(r.edRes->cursorPosition(), 5);
    r.edRes->setText(QString());
    emit r.edRes->editingFinished();
    EXPECT_EQ(r.edRes->text(), QStringLiteral("300"));

    // The size numbers never change with the unit.
    r.edResizeWidth->setText(QStringLiteral("640"));
    r.cmbResizeWidth->setCurrentIndex(1);
    EXPECT_EQ(r.edResizeWidth->text(), QStringLiteral("640"));
    EXPECT_EQ(r.cmbResizeHeight->currentIndex(), 1);
    EXPECT_EQ(r.cbox2->currentText(), QStringLiteral("percents"));
}

TEST_F(ActionDialogs, ColourFieldReadsPairsAndThePicker)
{
    auto& rot = add<TfRotate>("rotate");
    struct Hex {
        const char* typed;
        QRgb colour;
    } hexes[] = {{"F", 0xFFFFFFFF}, {"FF00", 0xFFFF00FF}, {"00FF00", 0xFF00FF00}, {"zz1234", 0xFFFF1234}};
    for (const Hex& h : hexes) {
        rot.color->Edit1->setText(QString::fromLatin1(h.typed));
        EXPECT_EQ(rot.color->colour().rgba(), h.colour) << h.typed;
    }
    rot.color->Edit1->setText(QStringLiteral("FF00"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(rot.color->Edit1, &out);
    EXPECT_EQ(rot.color->Edit1->text(), QStringLiteral("FF00FF"));

    // Canvas Size keeps the text as typed.
    auto& canvas = add<TfCanvasSize>("canvas_size2");
    canvas.color->Edit1->setText(QStringLiteral("FF00"));
    QCoreApplication::sendEvent(canvas.color->Edit1, &out);
    EXPECT_EQ(canvas.color->Edit1->text(), QStringLiteral("FF00"));

    // The swatch opens the picker; its Apply writes both and asks once.
    canvas.color->Color1->set_fill(QColor(16, 32, 48));
    QTest::mouseClick(canvas.color->Color1, Qt::LeftButton);
    auto* picker = static_cast<TfColorDialog*>(main->color_dialog.data());
    ASSERT_NE(picker, nullptr);
    QCoreApplication::processEvents();
    small_posts = 0;
    picker->Button1->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.color->Edit1->text(), QStringLiteral("102030"));
    EXPECT_EQ(canvas.GetCommand(), "Canvas_size2(100;100;300;1;1;5;16;32;48)");
    EXPECT_EQ(small_posts, 1);
}

TEST_F(ActionDialogs, ChainSavedReloadedAndSavedAgainIsTheSame)
{
    const char* ids[] = {"resize2", "canvas_size2", "square", "jpeg_resize", "upscale", "split",
                         "crop", "auto_crop", "rotate", "auto_rotate", "mirror", "remove_distortion"};
    for (const char* id : ids)
        add_any(id);
    dynamic_cast<TfResize&>(*act_forms[0]).cmbRes->setCurrentIndex(1);
    dynamic_cast<TfCrop&>(*act_forms[6]).edWidth->setValue(7);
    dynamic_cast<TfAutoRotate&>(*act_forms[9]).rbRotateLandscape->click();
    const std::string first = (dir / "chain1.txt").string();
    const std::string second = (dir / "chain2.txt").string();
    ASSERT_TRUE(main->save_actions(first));
    ASSERT_TRUE(main->load_actions(first));
    ASSERT_EQ(main->TabControl1->count(), 12);
    ASSERT_TRUE(main->save_actions(second));
    const auto bytes = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_FALSE(bytes(first).empty());
    EXPECT_EQ(bytes(first), bytes(second));
}

} // namespace
