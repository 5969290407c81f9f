// The main window's controls, as the form is designed: frame, title line,
// step panel, the two step areas and the bottom bar with the output row.
#include "frontend/main/umain.h"

#include "platform/ui/flow_layout.h"
#include "platform/ui/ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace frontend {

namespace {

const QColor kHeader(0xED, 0xEF, 0xF1);
const QColor kBottom(0xF7, 0xF8, 0xF9);
const QColor kLine(0xD9, 0xDC, 0xE0);

// The soft shadow around the visible panel: rings of growing transparency
// in the 15 pixels the shadow is larger than the panel.
class ShadowWidget : public QWidget {
public:
    explicit ShadowWidget(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("ShadowPanel")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const int depth = 15;
        for (int i = 0; i < depth; ++i) {
            const double t = double(i + 1) / depth; // 0 outside .. 1 at the panel
            p.setBrush(QColor(0, 0, 0, int(3 + 22 * t * t * t)));
            const QRectF r = QRectF(rect()).adjusted(i, i + 2 * t, -i, -i + 2 * t);
            QPainterPath ring;
            ring.addRoundedRect(r, depth - i + 6, depth - i + 6);
            QPainterPath inner;
            inner.addRoundedRect(r.adjusted(1, 1, -1, -1), depth - i + 5, depth - i + 5);
            p.drawPath(ring.subtracted(inner));
        }
    }
};

// A band of the panel's colour scheme: the grey one behind the title line
// and the step panel (rounded at the top as the panel is), and the light
// bottom bar with a line above it (rounded at the bottom).
class PanelBand : public QWidget {
public:
    PanelBand(QWidget* parent, const ui::Shape* body, QColor colour, bool top)
        : QWidget(parent), body_(body), colour_(colour), top_(top)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const qreal rad = body_->x_radius();
        QPainterPath band;
        band.addRoundedRect(top_ ? r.adjusted(0, 0, 0, rad) : r.adjusted(0, -rad, 0, 0), rad, rad);
        QPainterPath clip;
        clip.addRect(r);
        p.fillPath(band.intersected(clip), colour_);
        if (!top_) {
            p.setPen(QPen(kLine, 1));
            p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        }
    }

private:
    const ui::Shape* body_;
    QColor colour_;
    bool top_;
};

QLabel* make_label(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

void TfMain::build_form()
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Tervalon"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Tervalon"));
    // The design size; the settings place and size the window before it shows.
    resize(750, 550);

    ShadowPanel = new ShadowWidget(this);
    ShadowPanel->installEventFilter(this);

    BackgroundPanel = new QWidget(this);
    BackgroundPanel->setObjectName(QStringLiteral("BackgroundPanel"));
    BackgroundPanel->installEventFilter(this);
    Rectangle1 = new ui::Shape(BackgroundPanel, QStringLiteral("Rectangle1"));
    Rectangle1->set_fill(Qt::white);
    Rectangle1->set_stroke(QColor(0xC8, 0xCC, 0xD1));
    Rectangle1->set_radius(8, 8);
    header_band_ = new PanelBand(BackgroundPanel, Rectangle1, kHeader, true);
    header_band_->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* column = new QVBoxLayout(BackgroundPanel);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    build_title(BackgroundPanel);
    build_steps(BackgroundPanel);
    build_bottom_bar(BackgroundPanel);

    btnLangs = new QPushButton(QStringLiteral("Languages"), BackgroundPanel);
    btnLangs->setObjectName(QStringLiteral("btnLangs"));
    connect(btnLangs, &QPushButton::clicked, this, &TfMain::btnLangsClick);
    ButtonApplyLang = new QPushButton(QStringLiteral("Apply language"), BackgroundPanel);
    ButtonApplyLang->setObjectName(QStringLiteral("ButtonApplyLang"));
    connect(ButtonApplyLang, &QPushButton::clicked, this, [this] { apply_lang(QStringLiteral("main")); });

    build_handles();
}

void TfMain::build_title(QWidget* panel)
{
    auto* title = new QWidget(panel);
    title->setFixedHeight(40);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(14, 0, 0, 0);
    row->setSpacing(0);
    ImageLogo = new TLogo(title);
    row->addWidget(ImageLogo, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    LabelTitle = make_label(title, QStringLiteral("LabelTitle"), QStringLiteral("Tervalon"));
    QFont f = LabelTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    LabelTitle->setFont(f);
    row->addWidget(LabelTitle, 0, Qt::AlignVCenter);
    row->addStretch(1);
    const QSize button(46, 32);
    PanelMenu = new TIconButton(title, QStringLiteral("PanelMenu"), TIconButton::Glyph::menu,
                                QStringLiteral("Main menu"), button);
    PanelMin = new TIconButton(title, QStringLiteral("PanelMin"), TIconButton::Glyph::minimize,
                               QStringLiteral("Minimize"), button);
    PanelMax = new TIconButton(title, QStringLiteral("PanelMax"), TIconButton::Glyph::maximize,
                               QStringLiteral("Maximize"), button);
    PanelClose = new TIconButton(title, QStringLiteral("PanelClose"), TIconButton::Glyph::close,
                                 QStringLiteral("Close"), button);
    PanelClose->set_hover_shade(false);
    PanelClose->set_colours(kHeader, Qt::black);
    for (TIconButton* b : {PanelMenu, PanelMin, PanelMax, PanelClose})
        row->addWidget(b, 0, Qt::AlignTop);
    connect(PanelMenu, &QAbstractButton::clicked, this, &TfMain::PanelMenuClick);
    connect(PanelMin, &QAbstractButton::clicked, this, &TfMain::PanelMinClick);
    connect(PanelMax, &QAbstractButton::clicked, this, &TfMain::PanelMaxClick);
    connect(PanelClose, &QAbstractButton::clicked, this, &TfMain::PanelCloseClick);
    connect(PanelClose, &TIconButton::entered, this, &TfMain::PanelCloseMouseEnter);
    connect(PanelClose, &TIconButton::left, this, &TfMain::PanelCloseMouseLeave);
    static_cast<QVBoxLayout*>(panel->layout())->addWidget(title);
}

void TfMain::build_steps(QWidget* panel)
{
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    StepPanel = new TStepPanel(panel);
    StepPanel->installEventFilter(this);
    column->addWidget(StepPanel);

    Rect1 = new QWidget(panel);
    Rect1->setObjectName(QStringLiteral("Rect1"));
    auto* stack = new QGridLayout(Rect1);
    stack->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Rect1, 1);

    FilesRect = new QWidget(Rect1);
    FilesRect->setObjectName(QStringLiteral("FilesRect"));
    FilesRect->setFocusPolicy(Qt::StrongFocus);
    FilesRect->setAccessibleName(QStringLiteral("Files to convert"));
    auto* files = new QVBoxLayout(FilesRect);
    Label21 = make_label(FilesRect, QStringLiteral("Label21"), QStringLiteral("add files here"));
    Label21->setAlignment(Qt::AlignCenter);
    QFont f = Label21->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    Label21->setFont(f);
    QPalette pal = Label21->palette();
    pal.setColor(QPalette::WindowText, QColor(0x9A, 0xA0, 0xA8));
    Label21->setPalette(pal);
    files->addWidget(Label21);
    stack->addWidget(FilesRect, 0, 0);

    ActionsRect = new QWidget(Rect1);
    ActionsRect->setObjectName(QStringLiteral("ActionsRect"));
    ActionsRect->setFocusPolicy(Qt::StrongFocus);
    ActionsRect->setAccessibleName(QStringLiteral("Image editing"));
    ActionsRect->installEventFilter(this);
    TrackBar2 = new QSlider(Qt::Horizontal, ActionsRect);
    TrackBar2->setObjectName(QStringLiteral("TrackBar2"));
    TrackBar2->setAccessibleName(QStringLiteral("Zoom"));
    TrackBar2->setToolTip(QStringLiteral("Zoom"));
    TrackBar2->setFixedWidth(150);
    CheckBox1 = new QCheckBox(QStringLiteral("Preview:"), ActionsRect);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Label3 = make_label(ActionsRect, QStringLiteral("Label3"), QStringLiteral("Label3"));
    Label3->hide();
    stack->addWidget(ActionsRect, 0, 0);
}

void TfMain::build_bottom_bar(QWidget* panel)
{
    Rect2 = new PanelBand(panel, Rectangle1, kBottom, false);
    Rect2->setObjectName(QStringLiteral("Rect2"));
    Rect2->setFixedHeight(65);
    Rect2->installEventFilter(this);
    static_cast<QVBoxLayout*>(panel->layout())->addWidget(Rect2);

    FlowLayout1 = new QWidget(Rect2);
    FlowLayout1->setObjectName(QStringLiteral("FlowLayout1"));
    FlowLayout1Flow = new ui::FlowLayout(FlowLayout1, 6, 4);
    Label1 = make_label(FlowLayout1, QStringLiteral("Label1"), QStringLiteral("Save as"));
    Panel1 = new TFormatButton(FlowLayout1, QStringLiteral("Panel1"));
    Rectangle68 = new TIconButton(FlowLayout1, QStringLiteral("Rectangle68"), TIconButton::Glyph::gear,
                                  QStringLiteral("Format settings"), QSize(36, 36));
    Label20 = make_label(FlowLayout1, QStringLiteral("Label20"), QStringLiteral("to"));
    Panel4 = new TFolderButton(FlowLayout1, QStringLiteral("Panel4"));
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Panel1, Rectangle68, Label20, Panel4})
        FlowLayout1Flow->addWidget(w);

    btnShowTips = new TIconButton(Rect2, QStringLiteral("btnShowTips"), TIconButton::Glyph::tips,
                                  QStringLiteral("Tips"), QSize(36, 36));
    Rectangle69 = new TIconButton(Rect2, QStringLiteral("Rectangle69"), TIconButton::Glyph::sliders,
                                  QStringLiteral("Saving settings"), QSize(36, 36));
    ButtonConvert = new QPushButton(QStringLiteral("Convert"), Rect2);
    ButtonConvert->setObjectName(QStringLiteral("ButtonConvert"));
    ButtonConvert->setFixedSize(118, 38);
    // The window's one primary action stands out.
    ButtonConvert->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2F6FDB; color: white; border: none; border-radius: 6px; font-weight: bold; }"
        "QPushButton:hover { background: #2A63C4; }"
        "QPushButton:pressed { background: #2356AC; }"
        "QPushButton:focus { border: 2px solid #173A78; }"
        "QPushButton:disabled { background: #A9C1EC; }"));

    // Auto-sized copies of "Save as" and "to" that measure their full widths.
    Label5 = make_label(Rect2, QStringLiteral("Label5"), Label1->text());
    Label6 = make_label(Rect2, QStringLiteral("Label6"), Label20->text());
}

void TfMain::build_handles()
{
    struct Handle {
        const char* name;
        int zone;
        Qt::CursorShape cursor;
    };
    static const Handle table[8] = {
        {"Rectangle_5", 1, Qt::SizeFDiagCursor}, {"Rectangle_9", 2, Qt::SizeVerCursor},
        {"Rectangle_6", 3, Qt::SizeBDiagCursor}, {"Rectangle_11", 4, Qt::SizeHorCursor},
        {"Rectangle_7", 5, Qt::SizeFDiagCursor}, {"Rectangle_10", 6, Qt::SizeVerCursor},
        {"Rectangle_8", 7, Qt::SizeBDiagCursor}, {"Rectangle_12", 8, Qt::SizeHorCursor},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        auto* h = new TResizeHandle(this, QString::fromLatin1(table[i].name), table[i].zone, table[i].cursor);
        h->installEventFilter(this);
        connect(h, &TResizeHandle::entered, this, [this](int zone) { r_t = QString::number(zone); });
        handles[i] = h;
    }
}

} // namespace frontend
