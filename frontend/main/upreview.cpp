/*
 * Shows an image file, or the image being edited, in a modal dialog with paging, zoom, rotation,
 * copying and saving. open_view and open_edited_view set the fields and open the dialog; showEvent
 * then starts a load, and poll_load advances it by timer until finishing_step fits and shows the
 * picture. Pages come from an object shared with the live preview, whose folder is counted again
 * while it fills. Zoom changes run through the slider and a short timer to TViewImage, which keeps
 * the view inside the image. done stops the timers and raises the stop flag that delayed steps
 * check.
 */
#include "frontend/main/upreview.h"

#include "frontend/actions/ulive_preview.h"
#include "frontend/main/declare_new.h"
#include "frontend/main/file_list.h"
#include "frontend/main/preview_bindings.h"
#include "frontend/main/ufilepages.h"
#include "frontend/main/ufullscreen.h"
#include "frontend/main/umain.h"
#include "frontend/main/uwaitimage.h"
#include "platform/paths.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QIntValidator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace frontend {

namespace {

// The quotient or sum is first held as a 32-bit float, then cut to hundredths.
float hundredths(double v)
{
    // Cutting after the float step matters: 1.06 is held as about 1.0599999, so it comes out as
    // 1.05, not 1.06.
    const float f = static_cast<float>(v);
    return static_cast<float>(std::trunc(static_cast<double>(f) * 100) / 100);
}

// Lifts a zero or tiny zoom to 0.01 before a step is computed from it. The result of a step then
// goes through within, whose 0.01 to 8 match the slider's 1 to 800 percent.
float at_least(float z) { return z < 0.01f ? 0.01f : z; }
float within(float z) { return std::clamp(z, 0.01f, 8.f); }

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

// The added 0.01 keeps small zooms moving. From 0.10 the factor alone gives 0.105, which is cut
// back to 0.10; with the addition it is 0.115 and becomes 0.11.
float zoom_in_step(float z) { return within(hundredths(at_least(z) * 1.05 + 0.01)); }
float zoom_out_step(float z) { return within(hundredths(at_least(z) / 1.05)); }

// A fine step moves by one hundredth in the direction of delta, however large delta is. A coarse
// step takes 1 to 1.11 going in and to 0.90 going out.
float wheel_zoom_step(float z, int delta, bool fine)
{
    z = at_least(z);
    float n;
    if (fine)
        n = z + 0.01f * static_cast<float>((delta > 0) - (delta < 0));
    else if (delta > 0)
        n = hundredths(z * 1.1 + 0.01);
    else
        n = hundredths(z / 1.1);
    return within(n);
}

// Returns 0 when there is no image, which Button11Click takes as a sign to leave the zoom alone.
// The tighter axis decides, with 8 percent left free: a 2000x500 image in a 1000x500 view gives
// min(0.5, 1) * 0.92 = 0.46. Small images are enlarged, but not beyond 8.
float fit_zoom(double view_width, double view_height, int image_width, int image_height)
{
    if (image_width <= 0 || image_height <= 0)
        return 0;
    const double f = std::min(view_width / image_width, view_height / image_height) * 0.92;
    return static_cast<float>(std::min(f, 8.0));
}

// --- Image area --------------------------------------------------------------

TViewImage::TViewImage(QWidget* parent, double kkk) : QWidget(parent), kkk_(kkk > 0 ? kkk : 1)
{
    setObjectName(QStringLiteral("ImageViewer1"));
    setMouseTracking(true);
}

// A real image drops the message, a null one keeps it. Zoom and position carry over, and realign
// corrects the position for the new size.
void TViewImage::set_bitmap(const QImage& img)
{
    bmp_ = img;
    if (!img.isNull())
        message_.clear();
    realign();
}

// The text is painted only while there is no bitmap, so callers clear the image as well.
void TViewImage::set_message(const QString& text)
{
    message_ = text;
    update();
}

// Leaves the message in place, so an earlier text shows again until it is replaced or a real image
// arrives.
void TViewImage::clear()
{
    bmp_ = QImage();
    update();
}

// Both values are stored before realign, because the limits for the position depend on the new
// zoom.
void TViewImage::set_zoom_and_pos(float zoom, QPointF pos)
{
    zoom_ = zoom;
    pos_ = pos;
    realign();
}

void TViewImage::set_view_pos(QPointF pos)
{
    pos_ = pos;
    realign();
}

void TViewImage::realign()
{
    // Each axis: centred while the image is smaller than the view, else kept inside it.
    auto fix = [](double pos, double content, double view) {
        // In a view of 1000, an image 600 wide gets -200, which puts 200 of empty space on each
        // side. An image 2000 wide may be scrolled from 0 to 1000.
        if (content <= view)
            return -(view - content) / 2;
        return std::clamp(pos, 0.0, content - view);
    };
    // Positions are measured in the scaled image, with the widget's size multiplied by kkk_ to
    // match. Code that moves the view has to convert mouse distances the same way.
    pos_.setX(fix(pos_.x(), bmp_.width() * double(zoom_), width() * kkk_));
    pos_.setY(fix(pos_.y(), bmp_.height() * double(zoom_), height() * kkk_));
    update();
}

void TViewImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (bmp_.isNull()) {
        if (!message_.isEmpty()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, message_);
        }
        return;
    }
    // Smoothing is used only when the image is shrunk; at 100% and above the pixels keep their
    // hard edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1);
    // Divides by kkk_ to get back to widget units and flips the sign: a position of -200 with kkk_
    // 2 starts drawing at 100.
    const QRectF target(-pos_.x() / kkk_, -pos_.y() / kkk_, bmp_.width() * zoom_ / kkk_, bmp_.height() * zoom_ / kkk_);
    p.drawImage(target, bmp_);
}

void TViewImage::resizeEvent(QResizeEvent*) { realign(); }

void TViewImage::showEvent(QShowEvent*)
{
    // Every time it becomes visible the image fades in over 50 ms.
    if (!fade_) {
        // The effect and the animation are made on the first show and reused later. Both have this
        // widget as their parent.
        fade_effect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fade_effect_);
        fade_ = new QPropertyAnimation(fade_effect_, "opacity", this);
        fade_->setDuration(50);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        // At full opacity the effect only costs drawing time.
        connect(fade_, &QPropertyAnimation::finished, this, [this] { fade_effect_->setEnabled(false); });
    }
    fade_->stop();
    // Opacity goes to 0 before the effect is switched on, so the image does not flash at its old
    // opacity when the fade begins.
    fade_effect_->setOpacity(0);
    fade_effect_->setEnabled(true);
    fade_->start();
}

// --- The window --------------------------------------------------------------

QString (*TfPreview::save_dialog)(QWidget* parent) = [](QWidget* parent) {
    QString selected;
    QString file = QFileDialog::getSaveFileName(
        parent, QString(), QString(),
        QStringLiteral("JPEG Bitmap (JPG) (*.jpg);;CompuServe Bitmap (GIF) (*.gif);;TIFF Bitmap (TIF) (*.tif);;"
                       "Portable Network Graphics (PNG) (*.png);;Windows Bitmap (BMP) (*.bmp)"),
        &selected);
    // A name typed without an extension becomes a JPEG. One that has an extension is kept, and
    // save_shown_image takes the format from it.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".jpg");
    return file;
};

namespace {

QToolButton* tool_button(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    // The hint also serves as the accessible name, because many captions are bare symbols such as
    // ◀.
    b->setAccessibleName(hint);
    b->setAutoRaise(true);
    // Without focus, a click on the button does not take the keyboard away from the page box.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The toolbar and the info panel: a rounded bar where they float over the
// image, a plain band where the toolbar docks under it.
class TBarPanel : public QWidget {
public:
    explicit TBarPanel(QWidget* parent, const char* name) : QWidget(parent)
    {
        setObjectName(QString::fromLatin1(name));
    }
    void set_floating(bool on)
    {
        // layout_bars calls this at every resize, so it repaints only on a real change.
        if (on != floating_) {
            floating_ = on;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (!floating_) {
            p.fillRect(rect(), palette().window());
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().mid().color(), 1));
        p.setBrush(palette().window());
        // The half pixel inset puts the one pixel pen on pixel centres, which keeps the outline
        // sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    bool floating_ = false;
};

// The info panel's small size and file icons.
class TInfoIcon : public QWidget {
public:
    enum class Kind { size, file };
    // The coordinates in paintEvent are written for this fixed 16 by 16 size and do not scale.
    TInfoIcon(QWidget* parent, Kind kind) : QWidget(parent), kind_(kind) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().windowText().color(), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (kind_ == Kind::size) {
            // A frame with its corners marked.
            p.drawRect(QRectF(3.5, 4.5, 9, 7));
            for (const QPointF& c : {QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(1.5, 13.5), QPointF(14.5, 13.5)})
                p.drawPoint(c);
        } else {
            // A page with a folded corner.
            p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(3.5, 1.5), QPointF(3.5, 14.5), QPointF(12.5, 14.5),
                                      QPointF(12.5, 4.5), QPointF(9.5, 1.5), QPointF(9.5, 4.5), QPointF(12.5, 4.5)}));
        }
    }

private:
    Kind kind_;
};

// Full opacity removes the effect, which Qt then deletes, so the widget is drawn directly again.
// Lower values reuse an effect already on the widget or create one.
void set_own_opacity(QWidget* w, double o)
{
    if (o >= 1) {
        w->setGraphicsEffect(nullptr);
        return;
    }
    auto* fx = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!fx) {
        fx = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(fx);
    }
    fx->setOpacity(o);
}

} // namespace

// Creates the child widgets, timers and connections but loads nothing, as loading starts in
// showEvent. The dialog can therefore be built once and opened many times.
TfPreview::TfPreview(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fPreview"));
    setWindowTitle(QStringLiteral("View"));
    setModal(true);
    resize(700, 500);
    setMinimumSize(700, 500);
    if (const QScreen* s = screen()) {
        scale_kk = s->devicePixelRatio();
        move(s->availableGeometry().center() - rect().center());
    }
    // The factor from widget units to image view pixels: the main window's value if there is one,
    // else the screen's ratio.
    const double kkk = fMain ? fMain->kkk : scale_kk;
    // Points into the live preview's own object, so page changes made through it are seen there
    // too. Most code here tests it for null, since the dialog can also exist without a live
    // preview.
    if (fMain && fMain->live_preview)
        pages = &fMain->live_preview->file_pages;

    // The bars are placed by layout_bars: the toolbar either docks under the
    // image or floats over it.
    ImageViewer1 = new TViewImage(this, kkk);
    ImageViewer1->installEventFilter(this);

    WaitImage1 = new TWaitImage(this);
    WaitImage1->setObjectName(QStringLiteral("WaitImage1"));
    WaitImage1->setAccessibleName(QStringLiteral("Loading"));
    WaitImage1->hide();

    Panel1 = new TBarPanel(this, "Panel1");
    Panel1->setFixedHeight(40);
    Panel1->installEventFilter(this);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->setSpacing(2);
    Button2 = tool_button(Panel1, "Button2", QStringLiteral("◀"), QStringLiteral("Previous image"));
    Button3 = tool_button(Panel1, "Button3", QStringLiteral("▶"), QStringLiteral("Next image"));
    Button4 = tool_button(Panel1, "Button4", QStringLiteral("▲"), QStringLiteral("Previous page (PgUp)"));
    Edit2 = new QLineEdit(QStringLiteral("1"), Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setAccessibleName(QStringLiteral("Page"));
    Edit2->setAlignment(Qt::AlignCenter);
    Label4 = new QLabel(QStringLiteral("/"), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label5 = new QLabel(QStringLiteral("?"), Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    // Read out as the number it shows.
    Label5->setAccessibleDescription(QStringLiteral("Page count"));
    Button5 = tool_button(Panel1, "Button5", QStringLiteral("▼"), QStringLiteral("Next page (PgDn)"));
    Button6 = tool_button(Panel1, "Button6", QStringLiteral("Pause"), QStringLiteral("Pause"));
    Button7 = tool_button(Panel1, "Button7", QStringLiteral("Play"), QStringLiteral("Play"));
    Button8 = tool_button(Panel1, "Button8", QStringLiteral("−"), QStringLiteral("Zoom out"));
    TrackBar1 = new QSlider(Qt::Horizontal, Panel1);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setAccessibleName(QStringLiteral("Zoom"));
    // Whole percent, the same limits that within applies to the zoom factor.
    TrackBar1->setRange(1, 800);
    TrackBar1->setValue(100);
    TrackBar1->setMinimumWidth(120);
    TrackBar1->setFocusPolicy(Qt::NoFocus);
    TrackBar1->installEventFilter(this);
    Button9 = tool_button(Panel1, "Button9", QStringLiteral("+"), QStringLiteral("Zoom in"));
    Button10 = tool_button(Panel1, "Button10", QStringLiteral("1:1"), QStringLiteral("Zoom 100%"));
    Button11 = tool_button(Panel1, "Button11", QStringLiteral("⤢"), QStringLiteral("Fit to window"));
    Button12 = tool_button(Panel1, "Button12", QStringLiteral("⟲"), QStringLiteral("Rotate left"));
    Button13 = tool_button(Panel1, "Button13", QStringLiteral("⟳"), QStringLiteral("Rotate right"));
    Button14 = tool_button(Panel1, "Button14", QStringLiteral("Copy"), QStringLiteral("Copy to clipboard (Ctrl+C)"));
    Button16 = tool_button(Panel1, "Button16", QStringLiteral("Save as"), QStringLiteral("Save as (Ctrl+S)"));
    for (QWidget* w : std::initializer_list<QWidget*>{Button2, Button3, Button4, Edit2, Label4, Label5, Button5,
                                                      Button6, Button7, Button8, TrackBar1, Button9, Button10,
                                                      Button11, Button12, Button13, Button14, Button16})
        bar->addWidget(w);

    Layout5 = new QWidget(this);
    Layout5->setObjectName(QStringLiteral("Layout5"));
    Layout5->setFixedHeight(27);
    auto* status = new QHBoxLayout(Layout5);
    status->setContentsMargins(8, 0, 8, 0);
    Label1 = new QLabel(Layout5);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Read out as the line it shows.
    Label1->setAccessibleDescription(QStringLiteral("File info"));
    status->addWidget(Label1);

    Panel2 = new TBarPanel(this, "Panel2");
    // This panel is hidden whenever the toolbar is docked, so it needs just the floating look.
    static_cast<TBarPanel*>(Panel2)->set_floating(true);
    Panel2->installEventFilter(this);
    auto* info = new QHBoxLayout(Panel2);
    info->setContentsMargins(8, 0, 8, 0);
    Label7 = new QLabel(Panel2);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label8 = new QLabel(Panel2);
    Label8->setObjectName(QStringLiteral("Label8"));
    info->setSpacing(6);
    info->addWidget(new TInfoIcon(Panel2, TInfoIcon::Kind::size));
    info->addWidget(Label7);
    info->addWidget(new TInfoIcon(Panel2, TInfoIcon::Kind::file));
    info->addWidget(Label8);
    info->addStretch();
    Panel2->hide();

    PanelZoom = new QLabel(this);
    PanelZoom->setObjectName(QStringLiteral("PanelZoom"));
    PanelZoom->setAlignment(Qt::AlignCenter);
    PanelZoom->setStyleSheet(QStringLiteral("background: #303030; color: white; border-radius: 4px;"));
    PanelZoom->hide();

    auto make_timer = [this](int ms, bool single) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        t->setSingleShot(single);
        return t;
    };
    Timer1 = make_timer(1000, false);
    // Single shot: Timer2Timer restarts it after a page has been handled, so slow pages cannot
    // pile up ticks.
    Timer2 = make_timer(200, true);
    // The time the button must be held still on the edited image before the original appears.
    Timer3 = make_timer(100, true);
    Timer4 = make_timer(1, false);
    // Collects quick slider changes. Each change restarts it, so a burst leads to one redraw 10 ms
    // after the last.
    Timer5 = make_timer(10, true);
    Timer6 = make_timer(1000, true);
    Timer7 = make_timer(250, true);
    // The original stays this long after the button is released, and pressing again within that
    // time keeps it.
    TimerRelease = make_timer(100, true);
    TimerClose = make_timer(100, true);
    TimerLoad = make_timer(25, false);
    TimerBlink = make_timer(375, false);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(Timer3, &QTimer::timeout, this, [this] {
        // is_original is set only if there was an original to show, and it is what lets the
        // release bring the edited image back.
        if (!fMain || fMain->bmp_original.isNull())
            return;
        show_bitmap_of(fMain->bmp_original, QStringLiteral(" (original)"));
        is_original = true;
    });
    connect(Timer4, &QTimer::timeout, this, [this] { Timer4Timer(); });
    connect(Timer5, &QTimer::timeout, this, [this] { Timer5Timer(); });
    connect(Timer7, &QTimer::timeout, this, [this] { Timer7Timer(); });
    connect(TimerRelease, &QTimer::timeout, this, [this] {
        if (!is_original || !fMain)
            return;
        is_original = false;
        show_bitmap_of(fMain->bmp_edited, QStringLiteral(" (edited)"));
    });
    connect(Timer6, &QTimer::timeout, PanelZoom, &QWidget::hide);
    // Closes the dialog from the event loop, outside the poll_load step that asked for it.
    connect(TimerClose, &QTimer::timeout, this, &QDialog::reject);
    connect(TimerLoad, &QTimer::timeout, this, [this] { poll_load(); });
    connect(TimerBlink, &QTimer::timeout, this, [this] {
        auto* fx = qobject_cast<QGraphicsOpacityEffect*>(Label5->graphicsEffect());
        if (!fx) {
            fx = new QGraphicsOpacityEffect(Label5);
            Label5->setGraphicsEffect(fx);
        }
        fx->setOpacity(fx->opacity() > 0.5 ? 0.0 : 1.0);
    });

    connect(Button2, &QToolButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QToolButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QToolButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QToolButton::clicked, this, [this] { Button5Click(); });
    connect(Button6, &QToolButton::clicked, this, [this] { Button6Click(); });
    connect(Button7, &QToolButton::clicked, this, [this] { Button7Click(); });
    connect(Button8, &QToolButton::clicked, this, [this] { Button8Click(); });
    connect(Button9, &QToolButton::clicked, this, [this] { Button9Click(); });
    connect(Button10, &QToolButton::clicked, this, [this] { Button10Click(); });
    connect(Button11, &QToolButton::clicked, this, [this] { Button11Click(); });
    connect(Button12, &QToolButton::clicked, this, [this] { rotate(-90); });
    connect(Button13, &QToolButton::clicked, this, [this] { rotate(90); });
    connect(Button14, &QToolButton::clicked, this, [this] { Button14Click(); });
    connect(Button16, &QToolButton::clicked, this, [this] { Button16Click(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] {
        // The width is set before Edit2Change, which returns early for guarded changes, so the box
        // also fits numbers set by code.
        Edit2->setFixedWidth(Edit2->fontMetrics().horizontalAdvance(Edit2->text()) + 8 + 12);
        Edit2Change();
    });
    connect(Edit2, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int n = Edit2->text().toInt(&ok);
        // While typing, an empty box is accepted so that the user can clear it. Once editing ends,
        // anything that is not a valid page is replaced by the current one.
        if (!ok || n < 1 || n > n_pages) {
            // The guard makes Edit2Change ignore text set by code. Keeping the old value and
            // putting it back lets guarded sections nest without an inner one ending the outer.
            const bool g = std::exchange(edit_guard_, true);
            Edit2->setText(QString::number(cur_page));
            edit_guard_ = g;
        }
    });
    // The initial text was set before the handler was connected, so the first width is computed
    // here.
    Edit2->setFixedWidth(Edit2->fontMetrics().horizontalAdvance(Edit2->text()) + 8 + 12);

    auto key = [this](QKeySequence seq, auto f) {
        auto* s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, f);
    };
    key(QKeySequence(Qt::Key_Left), [this] { Button2Click(); });
    key(QKeySequence(Qt::Key_Right), [this] { Button3Click(); });
    key(QKeySequence(Qt::Key_PageUp), [this] { Button4Click(); });
    key(QKeySequence(Qt::Key_PageDown), [this] { Button5Click(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { Button14Click(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Button16Click(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        if (fMain)
            fMain->ScreenShot1Execute(this);
    });
    // The empty handlers swallow the Up and Down keys, so they have no effect in the dialog.
    key(QKeySequence(Qt::Key_Up), [] {});
    key(QKeySequence(Qt::Key_Down), [] {});

    caption1 = windowTitle();
    file_info1 = QStringLiteral("File info:");
    // Pause and Play take turns in the bar: Button7Click and Button6Click show the one and hide
    // the other.
    Button6->hide();
}

TfPreview::~TfPreview() = default;

// Delayed steps ask this first, because the dialog may have been closed while they were waiting.
bool TfPreview::stopped() const { return closed_ || stop_view_read; }

void TfPreview::set_busy(bool on)
{
    // The wait image is centred by hand, since no layout holds it, and raised above the viewer
    // that covers the same area.
    WaitImage1->setVisible(on);
    if (on) {
        WaitImage1->move(ImageViewer1->geometry().center() - WaitImage1->rect().center());
        WaitImage1->raise();
    }
    // The status line belongs to the docked layout and stays hidden in the floating one, busy or
    // not.
    Layout5->setVisible(!on && docked_);
    Panel1->setEnabled(!on);
}

void TfPreview::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only a show that finds closed_ set starts a load. done sets it again, so a further show
    // event in between does not load the file twice.
    if (!closed_)
        return;
    closed_ = false;
    // Keeps the zoom label from popping up when the picture is first fitted.
    first_show = true;
    // Must be cleared before a load starts, or stopped() would end it at the first tick of
    // TimerLoad.
    stop_view_read = false;
    Label5->setText(QStringLiteral("?"));
    Edit2->setText(QStringLiteral("1"));
    // Hidden until finishing_step shows it, which also starts the fade again.
    ImageViewer1->hide();
    layout_bars();
    pointer_step_ = 0;
    Timer4->start();
    if (!editing) {
        ImageViewer1->setCursor(Qt::ArrowCursor);
        // load_file sets the shared page number to 1, so the present one is saved here and done
        // puts it back.
        restore_page = pages ? pages->cur_page.load() : 1;
        load_file();
    } else {
        // The edited view stays with one file, so neighbouring images and the slide show are
        // switched off. Paging remains available.
        Button2->setEnabled(false);
        Button3->setEnabled(false);
        Button6->setEnabled(false);
        Button7->setEnabled(false);
        ImageViewer1->setCursor(Qt::PointingHandCursor);
        mouse_p1 = QCursor::pos();
        load_edited();
    }
}

// Prepares the window and decides whether pages already extracted can be used. With status 0 or 1
// they are kept if they belong to this file, otherwise the extraction is started anew. The waiting
// happens in poll_load, so this returns at once.
void TfPreview::load_file()
{
    filename_for_info = filename;
    if (pages)
        pages->cur_page = 1;
    {
        const bool g = std::exchange(edit_guard_, true);
        Edit2->setText(QStringLiteral("1"));
        edit_guard_ = g;
    }
    Label5->setText(pages && pages->status == 0 ? QString::number(pages->n_ready) : QStringLiteral("?"));
    playing = false;
    Timer2->stop();
    setWindowTitle(caption1 + QStringLiteral(" - ") + QString::fromStdString(filename));
    empty_bitmap = false;
    set_busy(true);
    TimerBlink->stop();
    Label5->setGraphicsEffect(nullptr);
    restart_pending_ = false;
    if (pages) {
        const int st = pages->status;
        if (st == -1) {
            pages->Init(filename, *fMain->MainSettings);
            pages->Start();
        } else if (st == 0 || st == 1) {
            if (!pages->holds(filename)) {
                // An extraction still under way for another file is stopped before Init sets up
                // the new one.
                if (st == 1)
                    pages->Stop();
                pages->Init(filename, *fMain->MainSettings);
                pages->Start();
            }
        } else {
            restart_pending_ = true; // a stopped extraction gets 250 ms to end
        }
    }
    // Starts the clock for both 250 ms waits in poll_load, the delayed restart and the blinking
    // page count.
    start_at_ = now();
    wait_ = Wait::start;
    TimerLoad->start();
}

// Waits for the main window to deliver bmp_edited, without a time limit, so start_at_ is not set.
// The page number comes from the shared object and not from page 1, because the view shows the
// page being edited.
void TfPreview::load_edited()
{
    filename_for_info = fMain && fMain->live_preview ? fMain->live_preview->filename_edited_for_preview : "";
    playing = false;
    Timer2->stop();
    {
        const bool g = std::exchange(edit_guard_, true);
        Edit2->setText(QString::number(pages ? pages->cur_page.load() : 1));
        edit_guard_ = g;
    }
    const bool finished = pages && pages->status == 0;
    Label5->setText(finished ? QString::number(pages->n_ready) : QStringLiteral("?"));
    set_busy(true);
    setWindowTitle(caption1);
    if (!finished)
        TimerBlink->start();
    wait_ = Wait::edited;
    TimerLoad->start();
}

// One tick of the load, every 25 ms. wait_ says what is awaited: the first page of a file, another
// try at reading it, or the edited image. A state that is done stops the timer and resets wait_
// before the next step runs, since that step may start the timer again.
void TfPreview::poll_load()
{
    if (stopped()) {
        TimerLoad->stop();
        wait_ = Wait::none;
        return;
    }
    const qint64 waited = now() - start_at_;
    switch (wait_) {
    case Wait::start: {
        if (restart_pending_) {
            if (waited < 250)
                return;
            restart_pending_ = false;
            pages->Init(filename, *fMain->MainSettings);
            pages->Start();
            // The clock starts again, so the restarted extraction gets its own 250 ms before the
            // page count begins to blink.
            start_at_ = now();
            return;
        }
        // Files that are ready within 250 ms show no blinking at all.
        if (waited >= 250 && !TimerBlink->isActive() && pages && pages->status != 0)
            TimerBlink->start();
        // True when no page can be expected any more: there is no page source, or it has ended
        // without a single page. Without this test the dialog would wait for ever on such a file.
        const bool ended_empty = !pages || (!pages->running() && pages->status != 1 && pages->n_ready == 0);
        if (pages && pages->n_ready == 0 && !ended_empty && !stop_page_read)
            return;
        TimerLoad->stop();
        wait_ = Wait::none;
        // A count of -1 closes the dialog after 100 ms; the step below still runs in the meantime.
        if (pages && pages->n_ready == -1)
            TimerClose->start();
        WaitImage1->hide();
        first_page_step();
        return;
    }
    case Wait::first_page:
        // try_page_image sets the clock again at each failure, so tries are at least 100 ms apart.
        if (waited >= 100)
            try_page_image();
        return;
    case Wait::edited: {
        // An empty image means the new one is not ready yet. ComboBox1Change relies on this when
        // it clears bmp_edited to ask for another page.
        if (!fMain || fMain->bmp_edited.isNull() || fMain->large_editing)
            return;
        TimerLoad->stop();
        wait_ = Wait::none;
        n_pages = pages ? pages->n_ready.load() : 1;
        cur_page = pages ? pages->cur_page.load() : 1;
        show_bitmap_of(fMain->bmp_edited, QStringLiteral(" (edited)"));
        Timer1->start();
        finishing_step();
        return;
    }
    default: return;
    }
}

// Looks for page 1 in the page folder. Without a folder temp_tif stays empty, so the branch for an
// empty picture is taken even though n_pages is 1.
void TfPreview::first_page_step()
{
    if (stopped())
        return;
    cur_page = 1;
    temp_tif.clear();
    // From here on Timer1 raises the page count as more files arrive in the folder.
    Timer1->start();
    const std::string folder = pages ? pages->folder : std::string();
    if (!folder.empty() && plat::directory_exists(folder)) {
        temp_tif = pages->get_page_name(1);
        n_pages = count_tif_files(folder);
    } else {
        n_pages = 1;
    }
    update_buttons();
    if (temp_tif.empty() || n_pages == 0) {
        empty_bitmap = true;
        ImageViewer1->clear();
        finishing_step();
        return;
    }
    // Each newly loaded file gets its own five tries.
    attempts_ = 0;
    try_page_image();
}

void TfPreview::show_image(const QImage& img)
{
    // Converted first, so flatten_alpha gets the same pixel layout whatever format was read.
    QImage shown = img.convertToFormat(QImage::Format_ARGB32);
    if (fMain && fMain->MainSettings && fMain->MainSettings->show_transp) {
        const TMainSettings& s = *fMain->MainSettings;
        c1 = QColor(s.transp_red, s.transp_green, s.transp_blue);
    } else {
        c1 = Qt::white;
    }
    // The viewer holds the flattened picture, and copying and saving take it from there. The
    // colour is the one from the settings if transparency is shown, else white.
    flatten_alpha(shown, c1);
    ImageViewer1->set_bitmap(shown);
}

// The file may not be readable at the first attempt, so up to five are made, with poll_load
// calling this again in between. Success and the fifth failure both end in finishing_step, so the
// window leaves its busy state either way.
void TfPreview::try_page_image()
{
    ++attempts_;
    ImageViewer1->set_zoom_and_pos(1, {});
    QString why;
    const QImage img = read_image(temp_tif, &why);
    if (!img.isNull() && img.width() > 0 && img.height() > 0) {
        unreadable.clear();
        empty_bitmap = false;
        show_image(img);
        TimerLoad->stop();
        wait_ = Wait::none;
        finishing_step();
        return;
    }
    empty_bitmap = true;
    ImageViewer1->clear();
    // A page that is there but unreadable says why (a missing reader, say).
    unreadable = plat::file_exists(temp_tif) ? why : QString();
    ImageViewer1->set_message(unreadable);
    // After the last try the message stays on the empty view and the buttons work again.
    if (attempts_ >= 5) {
        TimerLoad->stop();
        wait_ = Wait::none;
        finishing_step();
        return;
    }
    start_at_ = now();
    wait_ = Wait::first_page;
    TimerLoad->start();
}

// The common end of all loads. The page numbers have to be set before it, because the label and
// the buttons are filled from them.
void TfPreview::finishing_step()
{
    if (stopped())
        return;
    WaitImage1->hide();
    // This only schedules the fit: the zoom itself is applied by Timer5 about 10 ms later. With an
    // empty picture it does nothing.
    Button11Click();
    ImageViewer1->show();
    if (n_pages > 1 && !editing) {
        Button7->setEnabled(true);
        Button6->setEnabled(false);
    }
    Label5->setText(QString::number(n_pages));
    update_buttons();
    set_busy(false);
    set_file_info();
}

void TfPreview::show_bitmap_of(const QImage& img, const QString& suffix)
{
    const std::string name = fMain && fMain->live_preview ? fMain->live_preview->filename_edited_for_preview : "";
    setWindowTitle(caption1 + QStringLiteral(" - ") + QString::fromStdString(name) + suffix);
    // A deep copy, so the viewer shares no pixels with the main window's image. The zoom is not
    // fitted again, which lets the original and the edited image be compared at the same place.
    ImageViewer1->set_bitmap(img.copy());
    set_file_info();
}

void TfPreview::update_buttons()
{
    Button4->setEnabled(cur_page > 1);
    Button5->setEnabled(cur_page < n_pages);
    if (!editing) {
        // In the edited view both buttons are left as showEvent set them, disabled.
        Button6->setEnabled(n_pages > 1);
        Button7->setEnabled(n_pages > 1);
    }
    const int items = fMain && fMain->files ? fMain->files->count() : 0;
    // selected_index counts from 0: with three items and index 2, 2 + 1 < 3 is false and Next is
    // disabled.
    Button2->setEnabled(!editing && selected_index > 0);
    Button3->setEnabled(!editing && selected_index + 1 < items);
}

// Called after cur_page has changed. The edited view requests the page from the main window and
// waits for it, while the file view reads the page file straight away.
void TfPreview::ComboBox1Change()
{
    if (editing && pages && fMain) {
        pages->cur_page = cur_page;
        // Cleared before load_edited, otherwise poll_load would find the previous page's image and
        // show it as the new one.
        fMain->bmp_edited = QImage();
        if (fMain->gMessageHandler)
            fMain->gMessageHandler->PostMessage(msg_edit_small, 1, 0);
    }
    {
        const bool g = std::exchange(edit_guard_, true);
        Edit2->setText(QString::number(cur_page));
        edit_guard_ = g;
    }
    update_buttons();
    if (editing && fMain && fMain->TabControl1 && fMain->TabControl1->count() > 0) {
        ImageViewer1->clear();
        load_edited();
        return;
    }
    if (!pages)
        return;
    const std::string next = pages->get_page_name(cur_page);
    const QImage img = read_image(next);
    if (img.isNull())
        return; // the previous picture stays
    // Taken over only after the page could be read, so temp_tif goes with the picture on screen.
    temp_tif = next;
    show_image(img);
    Button11Click();
    set_file_info();
}

void TfPreview::Button4Click()
{
    // The PgUp shortcut arrives here even when the button is disabled, so the limit is checked
    // again. Button5Click does the same for PgDn.
    if (cur_page <= 1)
        return;
    // The number changes first, because ComboBox1Change loads whatever page cur_page names.
    --cur_page;
    first_show = true;
    ComboBox1Change();
}

void TfPreview::Button5Click()
{
    if (cur_page >= n_pages)
        return;
    ++cur_page;
    first_show = true;
    ComboBox1Change();
}

// Reacts to each keystroke. With 12 pages, typing "13" into the empty box first opens page 1; then
// 13 is out of range and the box goes back to "1".
void TfPreview::Edit2Change()
{
    if (edit_guard_)
        return;
    const QString t = Edit2->text();
    if (t.isEmpty())
        return;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok && n >= 1 && n <= n_pages) {
        // Without this test, retyping the current number would load the page again.
        if (n != cur_page) {
            cur_page = n;
            ComboBox1Change();
        }
        return;
    }
    const bool g = std::exchange(edit_guard_, true);
    Edit2->setText(QString::number(cur_page));
    edit_guard_ = g;
}

void TfPreview::Button7Click()
{
    Button6->show();
    Button6->setEnabled(true);
    Button7->hide();
    playing = true;
    Timer2->start();
}

void TfPreview::Button6Click()
{
    Button7->show();
    Button6->hide();
    playing = false;
    Timer2->stop();
}

void TfPreview::Timer2Timer()
{
    // Catches a timeout that comes after Pause has cleared the flag.
    if (!playing)
        return;
    first_show = true;
    // After the last page the show goes on with page 1. With a single page it just keeps ticking,
    // so pages that Timer1 finds later join in.
    if (n_pages > 1) {
        cur_page = cur_page < n_pages ? cur_page + 1 : 1;
        ComboBox1Change();
    }
    Timer2->start();
}

void TfPreview::Timer1Timer()
{
    if (!pages)
        return;
    const int st = pages->status;
    // The timer stops itself, but the count below still runs on this last tick and takes in files
    // written since the one before.
    if (st == 0 || st == -1) {
        Timer1->stop();
        TimerBlink->stop();
        Label5->setGraphicsEffect(nullptr);
    }
    const int n = count_tif_files(pages->folder);
    // The count only grows here, so a smaller result does not take pages away from the user.
    if (n > n_pages) {
        n_pages = n;
        Label5->setText(QString::number(n_pages));
        update_buttons();
    }
}

void TfPreview::Button2Click()
{
    // The arrow key reaches this even with the button disabled, so the same conditions are tested
    // again.
    if (editing || !fMain || selected_index <= 0)
        return;
    first_show = true;
    fMain->Left1Execute();
    // selected_index is read again because Left1Execute has moved the main window's selection.
    // Button3Click relies on the same after Right1Execute.
    if (fMain->files->valid(selected_index)) {
        filename = get_path_from_hint(fMain->files->item(selected_index).hint);
        load_file();
    }
}

void TfPreview::Button3Click()
{
    if (editing || !fMain || selected_index + 1 >= fMain->files->count())
        return;
    first_show = true;
    fMain->Right1Execute();
    if (fMain->files->valid(selected_index)) {
        filename = get_path_from_hint(fMain->files->item(selected_index).hint);
        load_file();
    }
}

// --- Zoom --------------------------------------------------------------------

void TfPreview::set_slider(int value)
{
    // The change is applied even when the value stays.
    if (TrackBar1->value() == value)
        TrackBar1Change();
    else
        TrackBar1->setValue(value);
}

// Nearly all zoom changes end up here, from the slider or from code. It places the label and
// leaves the actual zoom to Timer5, so dragging stays fluent.
void TfPreview::TrackBar1Change()
{
    Timer5->stop();
    // With the guard set, new_scale already holds the exact factor. A fit of 0.456 moves the
    // slider to 46, and reading it back would turn the zoom into 0.46.
    if (!slider_guard_)
        new_scale = static_cast<float>(TrackBar1->value()) / 100;
    const int v = TrackBar1->value();
    PanelZoom->setText(QString::number(v) + QStringLiteral("%"));
    const int w = PanelZoom->fontMetrics().horizontalAdvance(PanelZoom->text()) + 14;
    PanelZoom->resize(w, 22);
    const QPoint slider = TrackBar1->mapTo(this, QPoint(0, 0));
    // Centres the label over the handle, taken as 20 wide. With a slider 220 wide and a value of
    // 400, that is 400 * 200 / 800 + 10 = 110, the middle.
    PanelZoom->move(static_cast<int>(std::lround(v * (TrackBar1->width() - 20) / 800.0 + slider.x() - w / 2.0 + 10)),
                    slider.y() - 26);
    // While the pointer is on the slider the label is already visible and must stay, so Timer6 is
    // not started to hide it.
    if (!first_show && !show_zoom) {
        PanelZoom->show();
        PanelZoom->raise();
        Timer6->start();
    }
    first_show = false;
    Timer5->start();
}

void TfPreview::Timer5Timer()
{
    Timer5->stop();
    const double kkk = ImageViewer1->kkk();
    double px, py;
    // Tag 1 keeps the image point under the mouse in place, any other value the one in the middle
    // of the view.
    if (zoom_tag == 1) {
        px = zoom_pointer.x() * kkk;
        py = zoom_pointer.y() * kkk;
    } else {
        px = ImageViewer1->width() * kkk / 2;
        py = ImageViewer1->height() * kkk / 2;
    }
    const float z = ImageViewer1->zoom();
    const QPointF pos = ImageViewer1->view_pos();
    // The image point at the anchor, independent of zoom. With position 100, anchor 200 and zoom 1
    // it is 300; at zoom 2 the new position is 300 * 2 - 200 = 400, and 300 is again under the
    // anchor. realign may still shift this at the edges. The present zoom is a divisor and must
    // not be 0.
    const double cx = (pos.x() + px) / z, cy = (pos.y() + py) / z;
    if (!(z == 8 && new_scale == 8))
        ImageViewer1->set_zoom_and_pos(new_scale, QPointF(cx * new_scale - px, cy * new_scale - py));
    ImageViewer1->show();
}

void TfPreview::Button8Click()
{
    zoom_tag = 0;
    new_scale = zoom_out_step(ImageViewer1->zoom());
    // The guard lets the factor computed above survive the slider's rounding to whole percent. The
    // other zoom commands with their own factor follow the same pattern.
    const bool g = std::exchange(slider_guard_, true);
    set_slider(static_cast<int>(std::lround(new_scale * 100)));
    slider_guard_ = g;
}

void TfPreview::Button9Click()
{
    zoom_tag = 0;
    new_scale = zoom_in_step(ImageViewer1->zoom());
    const bool g = std::exchange(slider_guard_, true);
    set_slider(static_cast<int>(std::lround(new_scale * 100)));
    slider_guard_ = g;
}

void TfPreview::ImageViewer1MouseWheel(int delta, bool fine, QPointF at)
{
    // Anchors the zoom at the mouse. The tag stays set after the event, so commands that should
    // use the centre set it back to 0.
    zoom_tag = 1;
    zoom_pointer = at.toPoint();
    new_scale = wheel_zoom_step(ImageViewer1->zoom(), delta, fine);
    const bool g = std::exchange(slider_guard_, true);
    set_slider(static_cast<int>(std::lround(new_scale * 100)));
    slider_guard_ = g;
}

void TfPreview::Button10Click()
{
    zoom_tag = 0;
    // Needs no guard, since 100 on the slider is exactly the factor 1.
    set_slider(100);
}

void TfPreview::Button11Click()
{
    const QImage& img = ImageViewer1->bitmap();
    const double kkk = ImageViewer1->kkk();
    // The view's size is multiplied by kkk to be in the same pixels as the zoom.
    const float fit = fit_zoom(ImageViewer1->width() * kkk, ImageViewer1->height() * kkk, img.width(), img.height());
    if (fit <= 0)
        return; // nothing to fit: the zoom stays
    zoom_tag = 0;
    new_scale = fit;
    const bool g = std::exchange(slider_guard_, true);
    set_slider(static_cast<int>(std::lround(fit * 100)));
    slider_guard_ = g;
}

// --- Image commands ----------------------------------------------------------

void TfPreview::rotate(int degrees)
{
    const QImage& img = ImageViewer1->bitmap();
    if (img.isNull())
        return;
    // The turned image replaces the one in the viewer, so turns add up and copying or saving gives
    // the turned picture. The zoom stays as it is.
    ImageViewer1->set_bitmap(img.transformed(QTransform().rotate(degrees)));
    set_file_info();
}

void TfPreview::Button14Click()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Copies the whole bitmap at its own size, not the visible part at the current zoom.
    if (clipboard && !ImageViewer1->bitmap().isNull())
        clipboard->setImage(ImageViewer1->bitmap());
}

// Takes the format from the extension and returns false without writing when there is no image, no
// name, or no Qt writer for that extension.
bool TfPreview::save_shown_image(const QString& file) const
{
    const QImage& img = ImageViewer1->bitmap();
    if (img.isNull() || file.isEmpty())
        return false;
    QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QStringLiteral("jpeg"))
        ext = QStringLiteral("jpg");
    if (!QImageWriter::supportedImageFormats().contains(ext.toLatin1()))
        return false;
    // JPEG and BMP have no alpha; the view already shows it flattened.
    const QImage out = ext == QStringLiteral("jpg") || ext == QStringLiteral("bmp")
                           ? img.convertToFormat(QImage::Format_RGB888)
                           : img;
    return out.save(file, ext.toLatin1().constData());
}

void TfPreview::Button16Click()
{
    const QString file = save_dialog(this);
    if (!file.isEmpty())
        save_shown_image(file);
}

void TfPreview::set_file_info()
{
    const QImage& img = ImageViewer1->bitmap();
    // When a page cannot be read, the line names the file and adds the reader's reason if there is
    // one.
    if (img.isNull() || empty_bitmap) {
        Label1->setText(QStringLiteral("Could not read file:") + QStringLiteral(" ") +
                        QString::fromStdString(filename_for_info) +
                        (unreadable.isEmpty() ? QString() : QStringLiteral(" (") + unreadable + QStringLiteral(")")));
        return;
    }
    const QString size = QString::number(img.width()) + QStringLiteral("x") + QString::number(img.height());
    QString line = file_info1 + QStringLiteral(" ") + size + QStringLiteral(" ") + QStringLiteral("pixels");
    Label7->setText(size);
    Label8->clear();
    // The size on disk is added only for a file that exists, so the line then ends with the pixel
    // size.
    if (!filename_for_info.empty() && plat::file_exists(filename_for_info)) {
        const QString bytes = QString::fromStdString(size_text(filename_for_info));
        line += QStringLiteral(" ") + bytes;
        Label8->setText(bytes);
    }
    Label1->setText(line);
    Panel2->adjustSize();
    Panel2->setFixedWidth(Label7->sizeHint().width() + Label8->sizeHint().width() + 86);
    // The panel's width has just changed, and layout_bars uses it to choose between docking and
    // floating.
    layout_bars();
}

// --- Layout, mouse and closing -----------------------------------------------

void TfPreview::layout_bars()
{
    // A narrow window docks the toolbar under the image with the status line
    // below; a wide one floats it over the image, 8 above the bottom edge,
    // with the info panel at the bottom left.
    constexpr int kBar = 40, kStatus = 27, kMargin = 8;
    const int w = width(), h = height();
    // In a very narrow window the bar is limited to the window's width.
    const int bar_w = std::min(w, Panel1->sizeHint().width());
    // The bar is centred, so the space beside it must hold the info panel on the left and as much
    // on the right. With a panel of 150 and a bar of 600 the limit is 950: up to that width the
    // bar docks, from 951 it floats.
    docked_ = 2 * Panel2->width() + bar_w + 50 >= w;
    static_cast<TBarPanel*>(Panel1)->set_floating(!docked_);
    // At a height of 800 a docked bar starts at 733 and the image ends there; a floating one
    // starts at 752 over an image that fills the window.
    const int bar_top = docked_ ? h - kStatus - kBar : h - kMargin - kBar;
    ImageViewer1->setGeometry(0, 0, w, docked_ ? bar_top : h);
    Panel1->setGeometry((w - bar_w) / 2, bar_top, bar_w, kBar);
    Layout5->setGeometry(0, h - kStatus, w, kStatus);
    // isVisibleTo gives the intended state even while the dialog itself is not on screen yet, as
    // in the call from showEvent.
    Layout5->setVisible(docked_ && !WaitImage1->isVisibleTo(this));
    // Stays hidden until set_file_info has filled in a size, so no empty panel appears during the
    // first load.
    Panel2->setVisible(!docked_ && !Label7->text().isEmpty());
    Panel2->setGeometry(kMargin, bar_top + (kBar - 26) / 2, Panel2->width(), 26);
    Panel1->raise();
    Panel2->raise();
    if (WaitImage1->isVisibleTo(this))
        WaitImage1->move(ImageViewer1->geometry().center() - WaitImage1->rect().center());
}

void TfPreview::set_bars_opacity(bool dim)
{
    dimmed_ = dim;
    set_own_opacity(Panel1, dim ? 0.5 : 1);
    set_own_opacity(Panel2, dim ? 0.5 : 1);
    set_own_opacity(TrackBar1, dim ? 0.25 : 1);
}

// Runs 250 ms after the last resize. The bars are dimmed when the window ended up maximised and
// get full opacity back when it did not.
void TfPreview::Timer7Timer() { set_bars_opacity(isMaximized()); }

void TfPreview::Timer4Timer()
{
    // Nudging the pointer makes the hand of the edited image show without
    // the user moving the mouse.
    ++pointer_step_;
    if (editing) {
        mouse_p1 = QCursor::pos();
        // Odd steps move the pointer by -1 and even ones by +1, so over the five ticks it stays
        // within a pixel of where it was. For a plain file the timer just counts to five.
        const int d = pointer_step_ % 2 ? -1 : 1;
        QCursor::setPos(mouse_p1 + QPoint(d, d));
    }
    if (pointer_step_ >= 5)
        Timer4->stop();
}

void TfPreview::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    layout_bars();
    // Each resize starts the wait anew, so the opacity changes once, after the user has stopped
    // dragging.
    Timer7->start();
}

// Handles the mouse for the viewer, the slider and both panels. Events of the slider and panels
// are passed on, so those still work as usual; wheel, press, move and release on the viewer are
// used up here.
bool TfPreview::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == TrackBar1) {
        if (e->type() == QEvent::Enter) {
            show_zoom = true;
            // A pending timeout would hide the label while the pointer is still on the slider.
            Timer6->stop();
            // TrackBar1Change does not set the anchor itself. After a wheel zoom, dragging the
            // slider would otherwise still zoom around the old mouse position.
            zoom_tag = 0;
            PanelZoom->show();
            PanelZoom->raise();
        } else if (e->type() == QEvent::Leave) {
            show_zoom = false;
            PanelZoom->hide();
        }
        return false;
    }
    if (watched == Panel1 || watched == Panel2) {
        // The maximised window's bars light up under the pointer.
        if (e->type() == QEvent::Enter) {
            zoom_tag = 0;
            if (isMaximized())
                set_bars_opacity(false);
        } else if (e->type() == QEvent::Leave && isMaximized()) {
            set_bars_opacity(true);
        }
        return false;
    }
    if (watched != ImageViewer1)
        return false;
    switch (e->type()) {
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        // A turn that arrives as horizontal scrolling zooms as well.
        const int delta = w->angleDelta().y() != 0 ? w->angleDelta().y() : w->angleDelta().x();
        ImageViewer1MouseWheel(delta, (w->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0,
                               w->position());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        is_down = true;
        TimerRelease->stop(); // held again: the original stays
        down_pos = m->globalPosition();
        // Moves are measured from the point of the press and not from the last move, so a drag
        // past the edge and back returns to the same place.
        start_view_pos = ImageViewer1->view_pos();
        if (editing)
            Timer3->start();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Moving the mouse cancels the wait for the original, so dragging the edited image does
        // not switch pictures.
        Timer3->stop();
        if (is_down && (m->buttons() & Qt::LeftButton)) {
            // The view moves against the mouse: with kkk 2, dragging 10 to the right lowers the
            // position by 20.
            ImageViewer1->set_view_pos(start_view_pos - (m->globalPosition() - down_pos) * ImageViewer1->kkk());
            TMyCursorService::SetCursor(ImageViewer1, crOpenHand);
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        ImageViewer1->setCursor(editing ? Qt::PointingHandCursor : Qt::ArrowCursor);
        is_down = false;
        Timer3->stop();
        // Starts only if the original was really on screen; a short click or a drag has nothing to
        // undo.
        if (editing && is_original)
            TimerRelease->start();
        return true;
    case QEvent::Enter: ImageViewer1->update(); return false;
    default: return false;
    }
}

void TfPreview::done(int r)
{
    // Closing can lead here more than once, and closed_ makes the cleanup run a single time.
    // showEvent clears it for the next opening.
    if (!closed_) {
        closed_ = true;
        // Every timer has to stop here, or a late tick would work on a dialog that is already
        // closed.
        for (QTimer* t : {Timer1, Timer2, Timer3, Timer4, Timer5, Timer6, Timer7, TimerClose, TimerLoad,
                          TimerBlink, TimerRelease})
            t->stop();
        wait_ = Wait::none;
        ImageViewer1->clear();
        ImageViewer1->hide();
        WaitImage1->hide();
        if (fMain && fMain->MainSettings) {
            fMain->MainSettings->s_file.clear();
            fMain->MainSettings->o_file.clear();
        }
        // The extraction's outside readers end on this flag.
        stop_view_read = true;
        // The shared page number goes back to what it was before the file was viewed. In the
        // edited view the page chosen here is kept.
        if (!editing && pages)
            pages->cur_page = restore_page;
    }
    QDialog::done(r);
}

void TfPreview::closeEvent(QCloseEvent* e)
{
    // Closing the window from its frame takes the same path as the other ways out, so the cleanup
    // runs there too.
    done(QDialog::Rejected);
    e->accept();
}

// One dialog is created on first use and kept for later calls. A call while it is visible does
// nothing. The fields are filled before open, because showEvent starts loading from them.
void TfMain::open_view(int index)
{
    if (!files->valid(index))
        return;
    if (!fPreview)
        fPreview = new TfPreview(this);
    if (fPreview->isVisible())
        return;
    fPreview->ind = index;
    fPreview->count = files->count();
    fPreview->filename = get_path_from_hint(files->item(index).hint);
    fPreview->editing = false;
    fPreview->init_view();
    fPreview->open();
}

void TfMain::open_edited_view()
{
    // There is something to show only with the box checked and an original loaded. No file name is
    // passed, as load_edited takes it from the live preview.
    if (!CheckBox1->isChecked() || bmp_original.isNull())
        return;
    if (!fPreview)
        fPreview = new TfPreview(this);
    if (fPreview->isVisible())
        return;
    fPreview->editing = true;
    fPreview->init_view();
    fPreview->open();
}

} // namespace frontend
