// Looking at the live preview: the zoom bar and its value, "Scale to fit",
// "Zoom 100%", the mouse wheel, panning by dragging, holding the button to
// see the unedited image, and the double click that enlarges it.
#include "frontend/actions/ulive_preview.h"

#include "frontend/actions/uimageviewer.h"
#include "frontend/main/umain.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace frontend {

namespace {

// Shows the zoom value while the pointer is on the zoom bar.
class ZoomBarHover : public QObject {
public:
    // The bar is passed on as the QObject parent, so the filter is owned by the bar and goes with
    // it; the caller keeps no pointer.
    ZoomBarHover(QObject* bar, std::function<void(bool)> hover) : QObject(bar), hover_(std::move(hover))
    {
        bar->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Enter)
            hover_(true);
        else if (e->type() == QEvent::Leave)
            hover_(false);
        // Returning false passes the event on, so the slider still handles its own hover.
        return false;
    }

private:
    std::function<void(bool)> hover_;
};

QString percent(int value)
{
    return QString::number(value) + QLatin1Char('%');
}

} // namespace

// Expects the bar, the check box and ImageViewer1 to exist already. Buttons and wheel only set the
// bar's value; the valueChanged connection then does the rescaling in TrackBar2Change. Setting the
// value the bar already has emits nothing, so such a request leaves the view as it is.
void TLivePreview::build_zoom_controls()
{
    QWidget* host = main_.ActionsRect;
    QSlider* bar = main_.TrackBar2;
    bar->setRange(1, 100);
    {
        // Signals are held back so that the start value of 100 does not count as a zoom change for
        // a listener already connected.
        const QSignalBlocker block(bar);
        bar->setValue(100);
    }
    bar->setEnabled(main_.CheckBox1->isChecked());
    connect(bar, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });

    Label2 = new QLabel(percent(100), host);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAccessibleName(QStringLiteral("Zoom value"));
    PanelZoom = new QLabel(host);
    PanelZoom->setObjectName(QStringLiteral("PanelZoom"));
    PanelZoom->setAlignment(Qt::AlignCenter);
    PanelZoom->setStyleSheet(QStringLiteral("QLabel { background: #04689C; color: white; border-radius: 3px; }"));
    PanelZoom->hide();
    const auto button = [host](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(host);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        b->setFixedSize(34, 24);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("Fit"), QStringLiteral("Scale to fit"));
    Button22 = button("Button22", QStringLiteral("1:1"), QStringLiteral("Zoom 100%"));
    connect(Button1, &QToolButton::clicked, this, [this] { Button1Click(); });
    connect(Button22, &QToolButton::clicked, this, [this] { Button22Click(); });
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button22)})
        w->hide();

    TimerSetScale = new ui::Timer(this, QStringLiteral("TimerSetScale"), 250, [this] { TimerSetScaleTimer(); });
    TimerShowEdited = new ui::Timer(this, QStringLiteral("TimerShowEdited"), 100, [this] { TimerShowEditedTimer(); });
    // Switches itself off when it fires, so the value is hidden once per start.
    TimerZoom = new ui::Timer(this, QStringLiteral("TimerZoom"), 1000, [this] {
        TimerZoom->set_enabled(false);
        PanelZoom->hide();
    });
    TimerImageHint = new ui::Timer(this, QStringLiteral("TimerImageHint"), 1000, [this] {
        TimerImageHint->set_enabled(false);
        hint_shown = true;
        ImageViewer1->setToolTip(QString());
    });
    new ZoomBarHover(bar, [this](bool in) {
        if (in) {
            show_zoom_value(false);
        } else {
            TimerZoom->set_enabled(false);
            PanelZoom->hide();
        }
    });

    ImageViewer1->setToolTip(QStringLiteral("Double click to enlarge"));
    ImageViewer1->on_wheel = [this](QWheelEvent* e) {
        ImageViewer1MouseWheel(e->angleDelta().y(), e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    };
    ImageViewer1->on_press = [this](QMouseEvent* e) { ImageViewer1MouseDown(e->globalPosition()); };
    ImageViewer1->on_move = [this](QMouseEvent* e) {
        // The global position is mapped into the viewer's own coordinates, because
        // over_scroll_bars compares it with the viewer's width and height. The unmapped one is
        // passed too, for measuring the drag.
        ImageViewer1MouseMove(ImageViewer1->mapFromGlobal(e->globalPosition()), e->globalPosition(),
                              e->buttons() & Qt::LeftButton);
    };
    ImageViewer1->on_release = [this](QMouseEvent* e) {
        ImageViewer1MouseUp(ImageViewer1->mapFromGlobal(e->globalPosition()));
        main_.FormMouseUp(e);
    };
    ImageViewer1->on_double_click = [this](QMouseEvent*) { Image1DblClick(); };
    ImageViewer1->on_enter = [this] { ImageViewer1MouseEnter(); };
}

// Writes the bar's value to both labels and centres PanelZoom over the thumb. With the bar at x
// 10, 215 wide, value 50 and a 40 wide label: 10 + 50 * 200 / 100 - 20 + 7.5 = 97.5, rounded to
// 98. Hovering passes false, which starts no countdown to hide it.
void TLivePreview::show_zoom_value(bool restart_timer)
{
    const QSlider* bar = main_.TrackBar2;
    const int value = bar->value();
    Label2->setText(percent(value));
    Label2->adjustSize();
    PanelZoom->setText(percent(value));
    const int w = Label2->width() + 14;
    PanelZoom->resize(w, Label2->height() + 4);
    // Over the thumb; under the bar, which sits at the window's top edge.
    const double x = bar->x() + value * (bar->width() - 15) / 100.0 - w / 2.0 + 7.5;
    PanelZoom->move(static_cast<int>(std::lround(x)), bar->geometry().bottom() + 2);
    PanelZoom->show();
    PanelZoom->raise();
    if (restart_timer) {
        // Off and on again restarts the second, so during a drag the label is hidden only after
        // the last change.
        TimerZoom->set_enabled(false);
        TimerZoom->set_enabled(true);
    }
}

// Picks the bitmap for the new zoom. At or below preview_scale the current result is merely drawn
// smaller; above it the full-size result is used if there is one, otherwise a new small preview is
// requested. Each path stores the new zoom in preview_scale, so zooming out and then in again
// takes one of the two upper paths.
void TLivePreview::TrackBar2Change()
{
    const int value = main_.TrackBar2->value();
    const double z = value / 100.0;
    show_zoom_value(true);
    TImageViewer& v = *ImageViewer1;
    const QSizeF ext = v.extent();
    const QPointF half(ext.width() / 2, ext.height() / 2);
    // The image point at the centre of the view.
    const auto centre = [&] { return (v.scroll_pos() + half) / v.bitmap_scale(); };

    if (z <= preview_scale) {
        if (main_.edit_is_large) {
            const QPointF c = centre();
            v.set_bitmap_scale(z);
            v.realign();
            v.set_scroll_pos(c * z - half);
        } else {
            v.set_bitmap(main_.bmp_edited_small);
            // The small bitmap is already reduced by small_scale, so only the rest is applied:
            // zoom 0.25 on a bitmap made at 0.5 draws it at 0.5. Before any small preview
            // small_scale is -1 and the bitmap is drawn as it is.
            v.set_bitmap_scale(small_scale > 0 ? z / small_scale : 1);
            v.realign();
        }
        preview_scale = static_cast<float>(z);
    } else if (main_.bmp_edited.isNull() || main_.large_editing) {
        // No full-size result yet: a small preview at the new scale, and no
        // full-size run after it.
        main_.edit_is_large = false;
        preview_scale = static_cast<float>(z);
        post(msg_edit_small, 2, 1);
    } else {
        if (main_.edit_is_large) {
            const QPointF c = centre();
            v.set_bitmap(main_.bmp_edited);
            v.set_bitmap_scale(z);
            v.realign();
            v.set_scroll_pos(c * z - half);
        } else {
            // The same place of the picture, relative to its size.
            const QSizeF shown = QSizeF(v.bitmap().size()) * v.bitmap_scale();
            const QPointF sp = v.scroll_pos();
            // Keeps the top left corner, not the centre. A 500 wide small bitmap drawn at 1 and
            // scrolled to 100 gives 0.2; on a 1000 wide page at zoom 0.8 that becomes 160. An
            // empty bitmap gives 0 instead of a division by zero.
            const QPointF rel(shown.width() > 0 ? sp.x() / shown.width() : 0,
                              shown.height() > 0 ? sp.y() / shown.height() : 0);
            v.set_bitmap(main_.bmp_edited);
            v.set_bitmap_scale(z);
            v.realign();
            v.set_scroll_pos(QPointF(rel.x() * main_.bmp_edited.width() * z, rel.y() * main_.bmp_edited.height() * z));
        }
        // Set only after the branch above has tested the old value. From here on the compare and
        // release handlers take the full-size bitmaps.
        main_.edit_is_large = true;
        preview_scale = static_cast<float>(z);
    }
    Label2->setText(percent(value));
}

// Restarts the timer and overwrites the tag, so of several clicks during the wait only the last
// one is carried out.
bool TLivePreview::defer_while_waiting(int tag)
{
    if (!WaitImage1->isVisible())
        return false;
    TimerSetScale->set_enabled(false);
    set_scale_tag = tag;
    TimerSetScale->set_enabled(true);
    return true;
}

void TLivePreview::Button1Click()
{
    if (defer_while_waiting(2))
        return;
    const double box_w = std::round(ImageViewer1->width() - 4.0), box_h = std::round(ImageViewer1->height() - 4.0);
    double w = ImageViewer1->bitmap().width(), h = ImageViewer1->bitmap().height();
    if (!main_.edit_is_large && small_scale > 0) {
        // The small preview stands for the page at its own scale.
        w = std::round(w / small_scale);
        h = std::round(h / small_scale);
    }
    if (w == 0 || h == 0)
        return;
    // The cap at 1 means a page smaller than the box is never enlarged.
    const double c = std::min({box_w / w, box_h / h, 1.0});
    // Rounds to a hundredth and goes one lower. A 2000 x 1000 page in a 796 x 596 box gives 0.398,
    // then 0.40, then 39 %, or 780 pixels. Rounding adds at most 0.005, so the result stays below
    // the exact fit; values under 1 are raised to 1 by the bar's range.
    main_.TrackBar2->setValue(static_cast<int>(std::lround((std::round(c * 100) / 100 - 0.01) * 100)));
}

void TLivePreview::Button22Click()
{
    if (defer_while_waiting(1))
        return;
    main_.TrackBar2->setValue(100);
}

void TLivePreview::TimerSetScaleTimer()
{
    TimerSetScale->set_enabled(false);
    // Still waiting: try again one interval later and keep the tag.
    if (WaitImage1->isVisible()) {
        TimerSetScale->set_enabled(true);
        return;
    }
    if (set_scale_tag == 1)
        main_.TrackBar2->setValue(100);
    else if (set_scale_tag == 2)
        Button1Click();
}

void TLivePreview::ImageViewer1MouseWheel(int delta, bool fine)
{
    // preview_scale is -1 until a scale is set, hence the floor.
    const double s = std::max(static_cast<double>(preview_scale), 0.01);
    double e;
    if (fine) {
        e = s + 0.01 * ((delta > 0) - (delta < 0));
    } else {
        // From 0.50 a turn up gives 0.55 + 0.01 = 0.56, and a turn down from there 0.509, cut to
        // 0.50. Without the added 0.01 a start at 0.01 would give 0.011 and be cut back to 0.01,
        // never leaving the lowest zoom.
        e = delta < 1 ? s / 1.1 : s * 1.1 + 0.01;
        // The scale is kept as a float: a hair above keeps 0.56 from becoming 0.55.
        e = std::trunc(e * 100 + 1e-4) / 100;
    }
    e = std::clamp(e, 0.01, 1.0);
    main_.TrackBar2->setValue(static_cast<int>(std::lround(e * 100)));
}

// Starts two possible gestures: holding still until the timer fires shows the unedited image,
// moving pans. Pointer and scroll position are both saved here as the fixed base of the pan.
void TLivePreview::ImageViewer1MouseDown(QPointF screen_pos)
{
    ed_is_down = true;
    ed_down = screen_pos;
    ed_pos = ImageViewer1->scroll_pos();
    TimerShowEdited->set_enabled(false);
    TimerShowEdited->set_enabled(true);
}

void TLivePreview::TimerShowEditedTimer()
{
    TimerShowEdited->set_enabled(false);
    // Only the bitmap is exchanged, in the size now on show; scale and preview_scale stay, and
    // ImageViewer1MouseUp puts the edited one back.
    ImageViewer1->set_bitmap(main_.edit_is_large ? main_.bmp_original : main_.bmp_original_small);
    ImageViewer1->realign();
    main_.edit_is_original = true;
}

// Counts a 24 pixel strip at the right and bottom edges, whether or not scroll bars are showing.
bool TLivePreview::over_scroll_bars(QPointF pos) const
{
    return pos.x() > ImageViewer1->width() - 24 || pos.y() > ImageViewer1->height() - 24;
}

void TLivePreview::ImageViewer1MouseMove(QPointF pos, QPointF screen_pos, bool left_down)
{
    // A press that has not moved still waits to show the unedited image.
    if (!ed_is_down || screen_pos != ed_down)
        TimerShowEdited->set_enabled(false);
    QWidget* port = ImageViewer1->viewport();
    if (over_scroll_bars(pos)) {
        port->unsetCursor();
        return;
    }
    port->setCursor(Qt::OpenHandCursor);
    if (left_down && ed_is_down) {
        // Qt gives the pointer and the scroll position in the same units.
        ImageViewer1->set_scroll_pos(ed_pos - (screen_pos - ed_down));
        port->setCursor(Qt::ClosedHandCursor);
    }
}

void TLivePreview::ImageViewer1MouseUp(QPointF pos)
{
    if (!over_scroll_bars(pos))
        ImageViewer1->viewport()->setCursor(Qt::OpenHandCursor);
    TimerShowEdited->set_enabled(false);
    ed_is_down = false;
    // One interval later, so that a short look at the original is seen.
    QTimer::singleShot(TimerShowEdited->interval(), this, [this] {
        // Pressed again within the interval: the new press now decides what is shown. The bitmap
        // is chosen when this runs, so a zoom change in between is respected.
        if (ed_is_down)
            return;
        ImageViewer1->set_bitmap(main_.edit_is_large ? main_.bmp_edited : main_.bmp_edited_small);
        ImageViewer1->realign();
        main_.edit_is_original = false;
    });
}

void TLivePreview::ImageViewer1MouseEnter()
{
    // The tooltip is offered until the timer first fires; after that hint_shown keeps it from
    // being started again.
    if (!hint_shown)
        TimerImageHint->set_enabled(true);
}

void TLivePreview::Image1DblClick()
{
    if (!main_.CheckBox1->isChecked() || main_.bmp_original.isNull())
        return;
    // The presses of the double click started this timer, which would otherwise still swap in the
    // unedited image.
    TimerShowEdited->set_enabled(false);
    const auto show_edited = [this] {
        ImageViewer1->set_bitmap(main_.edit_is_large ? main_.bmp_edited : main_.bmp_edited_small);
        ImageViewer1->realign();
    };
    show_edited();
    main_.open_edited_view();
    // Repeated because edit_is_large and the bitmaps are read afresh once the enlarged view call
    // returns.
    show_edited();
    ImageViewer1->update();
}

} // namespace frontend
