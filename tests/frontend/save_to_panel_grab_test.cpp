// The output-folder panel opened from the main window: where it lies against
// its button and the screen's edges, grabbed with the window for a person to
// look at.
#include "grab_util.h"
#include "main_window_env.h"

#include "frontend/settings/uSaveToPanel.h"

#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <vector>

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

// The windows drawn where they lie, on grey, with the screen's work area
// outlined: the test screen's own pixels hold nothing outside its windows, and
// at scale 2 it is smaller than the main window.
QImage over_each_other(const std::vector<QWidget*>& windows, const QRect& work)
{
    QRect all = work;
    for (QWidget* w : windows)
        all |= w->geometry();
    const qreal ratio = windows.front()->devicePixelRatioF();
    QImage out((QSizeF(all.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(QColor(0x80, 0x80, 0x80));
    QPainter paint(&out);
    for (QWidget* w : windows)
        paint.drawPixmap(w->geometry().topLeft() - all.topLeft(), w->grab());
    paint.setPen(QPen(Qt::red, 1));
    paint.drawRect(work.translated(-all.topLeft()).adjusted(0, 0, -1, -1));
    return out;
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
    // The window and the panel over it as they lie on the screen, to look at.
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        over_each_other({main.get(), p}, work).save(grab_file(QStringLiteral("save_to_panel_near_the_bottom"))));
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
