/*
 * Shows a scaled picture in a label inside a scroll area and hands mouse and wheel events to
 * callbacks that its user may set. A change of bitmap or scale becomes visible through realign,
 * which rebuilds the pixmap and resizes the label. Scroll positions are bounded by the size of
 * that label, so realign has to come before set_scroll_pos.
 */
#include "frontend/actions/uimageviewer.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace frontend {

TImageViewer::TImageViewer(QWidget* parent) : QScrollArea(parent), label_(new QLabel)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    label_->setObjectName(QStringLiteral("ImageLabel"));
    setWidget(label_);
    // Both widgets are filtered because the label covers part or all of the viewport, and events
    // go first to whichever lies under the pointer.
    viewport()->installEventFilter(this);
    label_->installEventFilter(this);
    // Without tracking, move events would arrive only while a button is held.
    viewport()->setMouseTracking(true);
    label_->setMouseTracking(true);
}

void TImageViewer::realign()
{
    if (bitmap_.isNull()) {
        label_->setPixmap(QPixmap());
    } else {
        // Rounding could give 0 for a small picture: 3 pixels at scale 0.1 make 0.3, so each side
        // is held to at least 1.
        const QSize size(std::max(1, static_cast<int>(std::lround(bitmap_.width() * scale_))),
                         std::max(1, static_cast<int>(std::lround(bitmap_.height() * scale_))));
        label_->setPixmap(QPixmap::fromImage(
            size == bitmap_.size() ? bitmap_ : bitmap_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    label_->adjustSize();
}

QPointF TImageViewer::scroll_pos() const
{
    return {static_cast<double>(horizontalScrollBar()->value()), static_cast<double>(verticalScrollBar()->value())};
}

void TImageViewer::set_scroll_pos(QPointF pos)
{
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(pos.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(pos.y())));
}

QSize TImageViewer::extent() const
{
    return viewport()->size();
}

bool TImageViewer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != viewport() && watched != label_)
        return QScrollArea::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::Wheel:
        if (on_wheel) {
            on_wheel(static_cast<QWheelEvent*>(e));
            e->accept();
            // A handled wheel event stops here, otherwise the scroll area would scroll as well.
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (on_press)
            on_press(static_cast<QMouseEvent*>(e));
        break;
    case QEvent::MouseMove:
        if (on_move)
            on_move(static_cast<QMouseEvent*>(e));
        break;
    case QEvent::MouseButtonRelease:
        if (on_release)
            on_release(static_cast<QMouseEvent*>(e));
        break;
    case QEvent::MouseButtonDblClick:
        if (on_double_click)
            on_double_click(static_cast<QMouseEvent*>(e));
        break;
    case QEvent::Enter:
        if (watched == viewport() && on_enter)
            on_enter();
        break;
    default:
        break;
    }
    // The base class still needs these events, among them the label's resize, from which it
    // updates the scroll bars.
    return QScrollArea::eventFilter(watched, e);
}

} // namespace frontend
