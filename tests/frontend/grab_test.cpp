// Both steps of the main window, normal and maximised, grabbed to PNG at the
// scale the run is given (QT_SCALE_FACTOR), for a person to look at; the
// checks here make sure a grab is what it claims to be: drawn at the device
// pixel ratio, the visible panel opaque, the margin around it see-through
// but for the shadow.
#include "frontend_env.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace frontend;

namespace {

QString grab_file(const QString& what)
{
    QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    if (scale.isEmpty())
        scale = "1";
    std::filesystem::create_directories(TERVALON_GRAB_DIR);
    return QStringLiteral(TERVALON_GRAB_DIR "/main_%1_x%2.png").arg(what, QString::fromLatin1(scale));
}

QImage grab(QWidget& w, const QString& what)
{
    const QPixmap shot = w.grab();
    EXPECT_EQ(shot.size(), (QSizeF(w.size()) * w.devicePixelRatioF()).toSize()) << what.toStdString();
    EXPECT_TRUE(shot.save(grab_file(what))) << grab_file(what).toStdString();
    return shot.toImage();
}

using Grab = FrontEnv;

TEST_F(Grab, BothStepsNormalAndMaximised)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const qreal scale = main.devicePixelRatioF();
    const QByteArray wanted = qgetenv("QT_SCALE_FACTOR");
    if (!wanted.isEmpty()) {
        EXPECT_DOUBLE_EQ(scale, wanted.toDouble());
    }

    QImage step1 = grab(main, "step1");
    const QPoint inside = (QPointF(main.BackgroundPanel->geometry().center()) * scale).toPoint();
    EXPECT_EQ(qAlpha(step1.pixel(inside)), 255);
    EXPECT_EQ(qAlpha(step1.pixel(0, 0)), 0);                                            // the outer corner
    EXPECT_GT(qAlpha(step1.pixel(inside.x(), int((main.BackgroundPanel->y() - 3) * scale))), 0); // the shadow

    // Long translations: the output row shortens its labels.
    write_language("English.lng", "[fMain]\nLabel1.Text=Save every converted file as\nLabel20.Text=into the folder\n"
                                  "CheckBox1.Text=Show the preview of the edited page:\n");
    main.apply_lang("main");
    grab(main, "long_texts");
    main.show_step(2);
    grab(main, "step2");
    main.PanelMaxClick();
    QImage maximised = grab(main, "maximised");
    EXPECT_EQ(qAlpha(maximised.pixel(0, 0)), 255);
}

} // namespace
