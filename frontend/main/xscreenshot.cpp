/*
 * Renders the program's visible, unminimised windows into one image by painting them from the
 * bottom rank to the top at their scaled screen positions.
 */
#include "frontend/main/xscreenshot.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace frontend {

QImage capture_windows(const QRect& source, double scale)
{
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized())
            windows.append(w);
    // Ordinary windows below, popups and dialogs above them.
    std::stable_sort(windows.begin(), windows.end(), [](const QWidget* a, const QWidget* b) {
        auto rank = [](const QWidget* w) { return w->windowType() == Qt::Popup ? 2 : w->isModal() ? 1 : 0; };
        // The sort is stable, so windows of equal rank keep Qt's order.
        return rank(a) < rank(b);
    });
    QPainter p(&out);
    for (QWidget* w : windows) {
        QPixmap shot = w->grab();
        // With ratio 1 the pixmap is drawn pixel for pixel, not shrunk.
        shot.setDevicePixelRatio(1);
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        // At scale 1.5 a window at x 100 lands on 150; with source starting at 50 it is drawn at
        // 100.
        const QPoint pixels(static_cast<int>(std::lround(at.x() * scale)), static_cast<int>(std::lround(at.y() * scale)));
        p.drawPixmap(pixels - source.topLeft(), shot);
    }
    return out;
}

} // namespace frontend
