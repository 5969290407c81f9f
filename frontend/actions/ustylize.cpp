/*
 * Shows a scrolling gallery of style tiles and an intensity slider, and turns the chosen tile into
 * one of three kinds of command line. `sel_ind` is the chosen style, counted from 0, while tiles
 * and their tags count from 1; the grey fill merely shows the choice. Clicks and keys reach
 * `Panel1Click` through the event filter, which moves the mark, shows or hides the slider and
 * reports the change. `LoadCommand` finds the style from the line and marks its tile. Thumbnails
 * start as a painted sample and are replaced through `Update_bitmaps`.
 */
#include "frontend/actions/ustylize.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>

namespace frontend {

namespace {

// The order is part of the command format: a style's index here decides its command and is the
// number `Stylize2` writes. A caption inserted in the middle would give later styles another
// meaning in stored lines.
const char* const kCaptions[TfStylize::kStyles] = {
    "None", "Warm", "Cool", "Protanomaly", "Deuteranomaly", "Tritanomaly", "Protanopia", "Deuteranopia",
    "Tritanopia", "Achromatomaly", "Polaroid", "Koda Chrome", "Lomo", "Gothic", "Elegant", "Wine Red", "Qingning",
    "Halo", "Fantasy", "Sepia", "Browni", "Retro", "Vintage", "Grayscale", "Black and White", "Technicolor",
    "Sharpen", "LSD", "Night Vision", "Invert", "Vintage 2", "Lomo 2", "Clarity", "Sin City", "Sunrise",
    "Cross Process", "Orange Peel", "Love", "Grungy", "Jarques", "Pinhole", "Old Boot", "X-Pro II", "Spray",
    "Fisheye", "Mosaic", "Twist", "Tile", "Trace", "Solorize", "Posterize", "Ripple Random", "Ripple Tooth",
    "Ripple Triangle"};

// The effects, from index 43 on: the name each writes.
constexpr int kFirstEffect = 43;
// Runs parallel to the captions from 43 on: entry 3, `Twist`, belongs to caption 46. The two lists
// must change together.
const char* const kEffects[] = {"Spray",     "Fisheye",       "Mosaic",       "Twist",          "Tile",   "Trace",
                                "Solorize", "Posterize", "Ripple_random", "Ripple_tooth", "Ripple_triangle"};
// The colour styles run from 0 to 29, the fixed ones from 30 to 42.
constexpr int kLastColour = 29;
// Indices 30 to 42 make 42 - 29 = 13 styles, numbered from 1 in the line.
constexpr int kFixedCount = 13;

// Also serves as the test in `is_marked`, which compares the tile's fill with this exact value.
constexpr QRgb kMarked = 0xFFDDDDDD;
constexpr QRgb kUnmarked = 0x00FFFFFF;
constexpr int kTile = 110;

// The picture every tile shows until the live preview gives it the page:
// a small landscape, so that the looks are told apart at a glance once
// the preview shows them on the real page.
const QImage& builtin_thumbnail()
{
    // Painted once, on first use, and then shared by the tiles.
    static const QImage img = [] {
        QImage p(100, 100, QImage::Format_RGB32);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 70);
        sky.setColorAt(0, QColor(70, 130, 200));
        sky.setColorAt(1, QColor(200, 225, 245));
        g.fillRect(p.rect(), sky);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(250, 200, 60));
        g.drawEllipse(QPointF(72, 28), 11, 11);
        g.setBrush(QColor(60, 140, 70));
        g.drawEllipse(QRectF(-30, 60, 110, 80));
        g.setBrush(QColor(90, 170, 80));
        g.drawEllipse(QRectF(30, 68, 110, 70));
        return p;
    }();
    return img;
}

} // namespace

const char* TfStylize::caption(int index)
{
    // An index out of range gives an empty text rather than null.
    return index >= 0 && index < kStyles ? kCaptions[index] : "";
}

// "None" (0), "Invert" (29) and the fixed styles 30 to 42 have no intensity.
bool TfStylize::has_intensity(int index) { return index > 42 || (index >= 1 && index <= 28); }

TfStylize::TfStylize(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Stylize"));
    cbApply = apply_box(*this);
    cbApply->move(8, 300);

    VertScrollBox1 = new QScrollArea(this);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setAccessibleName(QStringLiteral("Stylize"));
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VertScrollBox1->setGeometry(8, 8, 360, 230);
    // The wheel is delivered to the viewport, not to the scroll area, so the filter sits there.
    VertScrollBox1->viewport()->installEventFilter(this);

    // Made without a parent; `setWidget` below hands it to the scroll area, which then owns it.
    FlowLayoutStylize = new QWidget;
    FlowLayoutStylize->setObjectName(QStringLiteral("FlowLayoutStylize"));
    auto* flow = new ui::FlowLayout(FlowLayoutStylize, 5, 5);
    flow->setContentsMargins(0, 0, 0, 0);
    // Tile `k` stands for style k - 1: tag and object name use `k`, the arrays k - 1.
    for (int k = 1; k <= kStyles; ++k) {
        auto* tile = new TPanel(FlowLayoutStylize);
        tile->setObjectName(QStringLiteral("Panel%1").arg(k));
        tile->setProperty("StyleLookup", QStringLiteral("PanelStylizeStyle1"));
        ui::set_tag(tile, k);
        tile->setFixedSize(kTile, kTile);
        tile->setFocusPolicy(Qt::StrongFocus);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setAccessibleName(QLatin1String(kCaptions[k - 1]));
        tile->installEventFilter(this);

        auto* rect = new ui::Shape(tile);
        ui::mark_style_element(rect, QStringLiteral("Rectangle1"));
        rect->setGeometry(0, 0, kTile, kTile);
        rect->set_radius(3, 3);
        rect->set_fill(ui::argb(kUnmarked));
        auto* image = new QLabel(rect);
        ui::mark_style_element(image, QStringLiteral("Image1"));
        image->setGeometry(2, 4, kTile - 4, kTile - 4 - 22);
        image->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(QLatin1String(kCaptions[k - 1]), rect);
        ui::mark_style_element(text, QStringLiteral("Text1"));
        text->setGeometry(0, kTile - 22, kTile, 22);
        text->setAlignment(Qt::AlignCenter);
        QFont f = text->font();
        f.setPixelSize(11);
        text->setFont(f);
        // Mouse events pass through these children to the tile, where the event filter looks for
        // them.
        for (QWidget* w : {static_cast<QWidget*>(rect), static_cast<QWidget*>(image), static_cast<QWidget*>(text)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        flow->addWidget(tile);
        // Stored before the thumbnail is set, as `set_thumbnail` finds the tile through this
        // array.
        Panel[static_cast<size_t>(k - 1)] = tile;
        set_thumbnail(k, builtin_thumbnail());
    }
    // Three tiles of 110 fit across 344 and a fourth does not. The fixed height comes from the
    // layout, so the area scrolls over the full gallery.
    FlowLayoutStylize->setFixedSize(344, flow->heightForWidth(344));
    VertScrollBox1->setWidget(FlowLayoutStylize);

    lbIntensity = make_label(this, "lbIntensity", QStringLiteral("Intensity"), 8, 0);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setProperty("StyleLookup", QStringLiteral("TrackBar1Style1"));
    TrackBar1->setRange(0, 100);
    TrackBar1->setSingleStep(1);
    TrackBar1->setValue(20);
    TrackBar1->resize(230, 24);
    TrackBar1->setAccessibleName(QStringLiteral("Intensity"));
    Label41 = make_label(this, "Label41", QStringLiteral("20"), 324, 0);
    Label41->setMinimumWidth(40);
    Label41->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Connected after the start value and the label are in place, so setup reports no change.
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });

    // Texts of the dialog that the gallery never shows.
    lbNewDim = make_label(this, "lbNewDim", QStringLiteral("Effects"), 8, 280);
    Label1 = make_label(this, "Label1", QStringLiteral("Intensity"), 8, 280);
    Label2 = make_label(this, "Label2", QStringLiteral("None"), 8, 280);
    for (QWidget* w : {lbNewDim, Label1, Label2})
        w->hide();

    // Selects "None" directly rather than through `Panel1Click`, which would report a change.
    mark(1);
    sel_ind = 0;
    show_intensity();
    resize(400, 299);
    place();
}

void TfStylize::Init()
{
    if (form_parent) {
        // The gallery takes its height from the parent, so the parent's resizes must be watched.
        form_parent->installEventFilter(this);
        place();
    }
}

void TfStylize::place()
{
    constexpr int kRow = 40; // the intensity row and its gap
    const int room = form_parent ? form_parent->height() : height();
    // With a parent 600 high the gallery gets 600 - 56 = 544; its bottom is then 551, `y` is 563
    // and the slider stands at 565. Below 286 the minimum of 230 applies.
    VertScrollBox1->setGeometry(8, 8, 360, std::max(230, room - 8 - kRow - 8));
    const int y = VertScrollBox1->geometry().bottom() + 12;
    lbIntensity->move(8, y + 4);
    TrackBar1->move(90, y + 2);
    Label41->move(324, y + 4);
}

void TfStylize::set_thumbnail(int tile, const QImage& img)
{
    auto* image = ui::style_element<QLabel>(Panel[static_cast<size_t>(tile - 1)], QStringLiteral("Image1"));
    if (!image)
        return;
    if (img.isNull()) {
        image->clear();
        return;
    }
    // Scaled in device pixels and then tagged with the ratio, so it stays sharp on dense screens.
    // At ratio 2 the 106 by 84 label takes a square picture at 168 by 168 and shows it as 84 by
    // 84.
    const qreal dpr = image->devicePixelRatioF();
    QPixmap pm = QPixmap::fromImage(
        img.scaled(image->size() * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pm.setDevicePixelRatio(dpr);
    image->setPixmap(pm);
}

// Adds a mark without clearing the old one, so callers run `DeselectAll` first when the choice
// moves.
void TfStylize::mark(int tile)
{
    if (tile < 1 || tile > kStyles)
        return;
    if (auto* rect = ui::style_element<ui::Shape>(Panel[static_cast<size_t>(tile - 1)], QStringLiteral("Rectangle1")))
        rect->set_fill(ui::argb(kMarked));
}

bool TfStylize::is_marked(int tile) const
{
    if (tile < 1 || tile > kStyles)
        return false;
    const auto* rect = ui::style_element<ui::Shape>(Panel[static_cast<size_t>(tile - 1)], QStringLiteral("Rectangle1"));
    return rect && ui::to_argb(rect->fill()) == kMarked;
}

void TfStylize::DeselectAll()
{
    for (TPanel* tile : Panel)
        if (auto* rect = ui::style_element<ui::Shape>(tile, QStringLiteral("Rectangle1")))
            rect->set_fill(ui::argb(kUnmarked));
}

void TfStylize::Update_bitmaps()
{
    // A null pointer keeps the tile's present picture, while an empty image clears it. The images
    // are turned into pixmaps here and are not kept.
    for (int k = 1; k <= kStyles; ++k)
        if (const QImage* img = bmps[static_cast<size_t>(k - 1)])
            set_thumbnail(k, *img);
}

void TfStylize::show_intensity()
{
    const bool on = has_intensity(sel_ind);
    for (QWidget* w : {static_cast<QWidget*>(lbIntensity), static_cast<QWidget*>(TrackBar1),
                       static_cast<QWidget*>(Label41)})
        w->setVisible(on);
}

void TfStylize::Panel1Click(TPanel* panel)
{
    // `sel_ind` must be set before the last two calls: the slider's visibility depends on it, and
    // a command built after the report must name the new style.
    DeselectAll();
    const int tile = ui::tag(panel);
    mark(tile);
    sel_ind = tile - 1;
    show_intensity();
    report_change(*this);
}

void TfStylize::TrackBar1Change()
{
    Label41->setText(QString::number(TrackBar1->value()));
    report_change(*this);
}

void TfStylize::VertScrollBox1MouseWheel(int delta)
{
    QScrollBar* bar = VertScrollBox1->verticalScrollBar();
    // A usual wheel notch of 120 moves the gallery by 60; a positive delta goes up, and the bar
    // clamps at its ends.
    bar->setValue(bar->value() - delta / 2);
}

bool TfStylize::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == form_parent && e->type() == QEvent::Resize) {
        place();
        // Not consumed, so the parent still handles its own resize.
        return false;
    }
    if (watched == VertScrollBox1->viewport() && e->type() == QEvent::Wheel) {
        VertScrollBox1MouseWheel(static_cast<QWheelEvent*>(e)->angleDelta().y());
        e->accept();
        // Consumed, or the scroll area would scroll a second time by its own step.
        return true;
    }
    auto* tile = dynamic_cast<TPanel*>(watched);
    if (!tile)
        return TActForm::eventFilter(watched, e);
    // The click counts on release inside the tile, so dragging off it cancels the choice.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
        tile->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
        Panel1Click(tile);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            Panel1Click(tile);
            return true;
        }
    }
    // Focus events are not consumed: they go on to the base class after the outline is set.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
        // The keyboard's tile is outlined, and scrolled into view.
        const bool in = e->type() == QEvent::FocusIn;
        if (auto* rect = ui::style_element<ui::Shape>(tile, QStringLiteral("Rectangle1")))
            rect->set_stroke(in ? QColor(0x04, 0x68, 0x9C) : QColor(Qt::transparent));
        if (in)
            VertScrollBox1->ensureWidgetVisible(tile, 0, 5);
    }
    return TActForm::eventFilter(watched, e);
}

std::string TfStylize::GetCommand()
{
    const int v = TrackBar1->value();
    // Effects are tested first, since their indices also pass the next test. At intensity 20,
    // index 46 gives `Twist(20)`, index 32 gives `Stylize(3)` and index 5 gives `Stylize2(5;20)`.
    if (sel_ind >= kFirstEffect && sel_ind < kStyles)
        str1 = std::string(kEffects[sel_ind - kFirstEffect]) + '(' + std::to_string(v) + ')';
    else if (sel_ind > kLastColour)
        str1 = "Stylize(" + std::to_string(sel_ind - kLastColour) + ')';
    else
        str1 = "Stylize2(" + std::to_string(sel_ind) + ';' + std::to_string(v) + ')';
    return str1;
}

bool TfStylize::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    // Reset before the parameters are read, so a line refused from here on does not leave the
    // earlier style selected.
    sel_ind = 0;
    DeselectAll();
    int p1 = 0;
    if (!line_int(c.params[1], p1))
        return false;
    const std::string name = plat::lower_ascii(c.name);
    // An index outside the kind of the line would select another kind's
    // tile and write another line: such a line leaves "None".
    int index = 0;
    bool known = true;
    if (name == "stylize") {
        // `Stylize(3)` gives 3 + 29 = 32, the reverse of `GetCommand`; -1 stands for a number out
        // of range.
        index = p1 >= 1 && p1 <= kFixedCount ? p1 + kLastColour : -1;
    } else if (name == "stylize2") {
        // A line without a second parameter gets the dialog's start intensity.
        int v = 20;
        if (c.count >= 2 && !line_int(c.params[2], v))
            return false;
        TrackBar1->setValue(v);
        index = p1 >= 0 && p1 <= kLastColour ? p1 : -1;
    } else {
        known = false;
        // The effect is told by its name without regard to case, so its first parameter is the
        // intensity, not a style number.
        for (int i = 0; i < static_cast<int>(std::size(kEffects)); ++i)
            if (name == plat::lower_ascii(kEffects[i])) {
                TrackBar1->setValue(p1);
                index = kFirstEffect + i;
                known = true;
            }
    }
    // The slider is shown or hidden here too, because `sel_ind` has already gone back to 0.
    if (index < 0) {
        show_intensity();
        return false;
    }
    // A name that matches none of the three kinds selects "None" and still counts as loaded,
    // unlike a number out of range.
    sel_ind = known ? index : 0;
    mark(sel_ind + 1);
    show_intensity();
    return true;
}

} // namespace frontend
