// The output-folder panel opened from the main window: where it lies against
// its button and the screen's edges, grabbed with the window for a person to
// look at.
#include "grab_util.h"
#include "main_window_env.h"

#include "frontend/settings/uSaveToPanel.h"

#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace {

class SaveToPanelPlace : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        start();
    }
    TfSaveToPanel* open()
    {
        main->Panel4->click();
        return qobject_cast<TfSaveToPanel*>(main->save_to_panel());
    }
};

// Where the panel must lie: its content panel's left edge on the button's,
// its bottom 8 units above the button's top, moved back inside the screen.
QPoint wanted(const TfSaveToPanel& p, const QWidget& button, const QRect& work)
{
    const QPoint top = button.mapToGlobal(QPoint(0, 0));
    const QRect content = p.Panel1->geometry();
    const QPoint at(top.x() - content.x(), top.y() - 8 - (content.y() + content.height()));
    return {std::clamp(at.x(), work.left(), std::max(work.left(), work.right() + 1 - p.width())),
            std::clamp(at.y(), work.top(), std::max(work.top(), work.bottom() + 1 - p.height()))};
}

TEST_F(SaveToPanelPlace, OpensAboveTheButtonAndStaysOnTheScreen)
{
    const QRect work = main->screen()->availableGeometry();
    // Near the bottom of the screen: above the button, as always.
    main->move(main->x(), work.bottom() + 1 - main->height());
    QCoreApplication::processEvents();
    TfSaveToPanel* p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pos(), wanted(*p, *main->Panel4, work));
    EXPECT_LT(p->Panel1->mapToGlobal(QPoint(0, p->Panel1->height())).y(), main->Panel4->mapToGlobal(QPoint(0, 0)).y())
        << "the panel opens upwards";
    if (p->width() <= work.width()) {
        EXPECT_TRUE(work.contains(p->frameGeometry())) << "inside the screen";
    }
    // The screen with the window and the panel over it, to look at.
    QCoreApplication::processEvents();
    const QRect both = (main->frameGeometry() | p->frameGeometry()) & work;
    const QPixmap shot = main->screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
    EXPECT_TRUE(shot.save(grab_file(QStringLiteral("save_to_panel_near_the_bottom"))));
    p->close();
    clock += 1000;

    // The button close to the screen's top: no room above it, so the panel
    // stops at the top edge.
    main->move(main->x(), main->y() - main->Panel4->mapToGlobal(QPoint(0, 0)).y() + work.top() + 60);
    QCoreApplication::processEvents();
    p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pos(), wanted(*p, *main->Panel4, work));
    EXPECT_EQ(p->frameGeometry().top(), work.top());
    p->close();
}

} // namespace
