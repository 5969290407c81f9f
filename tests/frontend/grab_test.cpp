// Both steps of the main window, normal and maximised, grabbed to PNG at the
// scale the run is given (QT_SCALE_FACTOR), for a person to look at; the
// checks here make sure a grab is what it claims to be: drawn at the device
// pixel ratio, the visible panel opaque, the margin around it see-through
// but for the shadow.
#include "frontend_env.h"
#include "grab_util.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/main/file_list.h"
#include "frontend/main/file_list_view.h"
#include "frontend/main/upopup.h"
#include "frontend/main/uwarning.h"

#include <QApplication>
#include <QScreen>
#include <QImage>
#include <QClipboard>
#include <QLabel>
#include <fstream>

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace frontend;

namespace {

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

// A menu with a submenu, as the main menu has them.
TPopupForm* open_menu(TfMain& main, QPoint at)
{
    auto* form = new TPopupForm(&main, QStringLiteral("fTestMenu"), kClosePopupMain);
    main.popup_form(kClosePopupMain) = form;
    TPopupPanel* top = form->add_panel(QStringLiteral("Panel1"));
    top->add_entry(QStringLiteral("Label1"), QStringLiteral("Loading settings"));
    TPopupEntry* more = top->add_entry(QStringLiteral("Label2"), QStringLiteral("Language"), TPopupEntry::Kind::submenu);
    more->set_submenu(1);
    top->add_separator();
    top->add_entry(QStringLiteral("Label3"), QStringLiteral("About"));
    TPopupPanel* sub = form->add_submenu(1, QStringLiteral("MenuHelp"));
    sub->add_entry(QStringLiteral("Label4"), QStringLiteral("English"), TPopupEntry::Kind::marked);
    sub->add_entry(QStringLiteral("Label5"), QStringLiteral("Deutsch"));
    form->show_at(at);
    form->entry_enter(more);
    form->Timer1Timer();
    return form;
}

TEST_F(Grab, FileListViewsPopupAndDialog)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Pictures get thumbnails, the others their type's icon; one broken JPEG.
    for (int i = 0; i < 13; ++i) {
        const char* ext = i % 4 == 1 ? ".pdf" : i % 3 ? ".jpg" : " with a long name.png";
        const std::string file = path("f" + std::to_string(i) + ext);
        if (i == 4 || i % 4 == 1) {
            std::ofstream(file) << "x";
        } else {
            QImage img(i % 2 ? 320 : 160, 200, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(i * 27, 160, 220));
            ASSERT_TRUE(img.save(QString::fromStdString(file)));
        }
        ASSERT_TRUE(main.add_file(file));
    }
    main.ListBox1->show(); // as every caller of add_file does
    main.update_files_actions();
    main.start_auto_load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.auto_loader->busy(); }, 20000));
    main.select_file_item(2);
    main.files->set_selected(3, true);
    QCoreApplication::processEvents();
    grab(main, "list_thumbnails");
    main.set_detail_mode(true);
    QCoreApplication::processEvents();
    grab(main, "list_details");

    TPopupForm* menu = open_menu(main, main.mapToGlobal(QPoint(100, 80)));
    ASSERT_TRUE(menu->submenu_panel(1)->isVisible());
    grab(*menu, "popup_submenu");
    menu->hide();

    // As the refusal shows it: the message, then the names, with OK alone.
    main.Warning->Label1->setText(QStringLiteral("These files were not added: a file name that holds a line break "
                                                 "cannot be passed to a conversion.\n\nholiday\u21B5photo.jpg"));
    main.Warning->AdvCancel->hide();
    main.Warning->show();
    QCoreApplication::processEvents();
    grab(*main.Warning, "warning");
    main.Warning->hide();
}

TEST_F(Grab, CtrlPCopiesThePanelAndAnOpenSubmenuAtThePixelRatio)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const double k = main.devicePixelRatioF();
    // The panel's right edge 200 inside the screen's, so that a submenu,
    // which stays on the screen, has room to reach past it.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    main.move(main.pos() + QPoint(work.right() - 200 - main.BackgroundPanel->geometry().translated(main.pos()).right(), 0));
    const QRect panel = main.BackgroundPanel->geometry().translated(main.pos());
    // The submenu reaches past the panel's right edge.
    TPopupForm* menu = open_menu(main, QPoint(panel.right() - 60, panel.top() + 60));
    QWidget* sub = menu->submenu_panel(1);
    const QRect sub_rect(menu->pos() + sub->pos(), sub->size());
    ASSERT_GT(sub_rect.right(), panel.right());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(menu, Qt::Key_P, Qt::ControlModifier);
    const QImage shot = QGuiApplication::clipboard()->image();
    menu->hide();
    ASSERT_FALSE(shot.isNull());
    const QRect whole = panel.united(sub_rect);
    EXPECT_NEAR(shot.width(), whole.width() * k, 2);
    EXPECT_NEAR(shot.height(), whole.height() * k, 2);
    // The panel's middle and the submenu's middle are both drawn.
    auto at = [&](QPoint p) { return shot.pixel(((QPointF(p - whole.topLeft())) * k).toPoint()); };
    EXPECT_EQ(qAlpha(at(panel.center())), 255);
    EXPECT_EQ(at(sub_rect.center() + QPoint(sub_rect.width() / 3, 0)), qRgb(255, 255, 255));
    shot.save(grab_file("ctrl_p"));

    // From the main window itself, without a popup: the panel alone.
    QTest::keyClick(&main, Qt::Key_P, Qt::ControlModifier);
    const QImage alone = QGuiApplication::clipboard()->image();
    EXPECT_NEAR(alone.width(), panel.width() * k, 2);
    EXPECT_NEAR(alone.height(), panel.height() * k, 2);
}

} // namespace
