/*
 * Draws an animated wait spinner. Showing the widget restarts a timer at frame 0, ticks advance
 * the frame and repaint, and hiding it stops the timer, so callers just show or hide it.
 */
#include "frontend/main/uwaitimage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace frontend {

TWaitImage::TWaitImage(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 500 / 13 is 38.46, rounded to 38 ms.
    ticker_.setInterval(std::max(1, static_cast<int>(std::lround(double(kLoopMs) / kFrames))));
    connect(&ticker_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
    resize(sizeHint());
}

void TWaitImage::showEvent(QShowEvent*)
{
    frame_ = 0;
    ticker_.start();
}

void TWaitImage::hideEvent(QHideEvent*) { ticker_.stop(); }

void TWaitImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double outer = side / 2 - 2, inner = outer * 0.5;
    const double pen = std::max(2.0, side / 14);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kFrames; ++i) {
        // The head is the frame's spoke; the ones behind it fade out.
        const int behind = (frame_ - i + kFrames) % kFrames;
        QColor c(0x60, 0x66, 0x70);
        // Opacity falls by a twelfth per spoke behind the head, but not below 0.12.
        c.setAlphaF(std::max(0.12, 1.0 - behind / double(kFrames - 1)));
        p.setPen(QPen(c, pen, Qt::SolidLine, Qt::RoundCap));
        // The quarter turn back puts spoke 0 at the top.
        const double a = 2 * M_PI * i / kFrames - M_PI / 2;
        p.drawLine(QPointF(std::cos(a) * inner, std::sin(a) * inner), QPointF(std::cos(a) * outer, std::sin(a) * outer));
    }
}

} // namespace frontend
