// The main window's controls, as the form is designed: frame, title line,
// step panel, the two step areas and the bottom bar with the output row.
#include "frontend/main/umain.h"

#include "frontend/main/file_list_view.h"
#include "platform/ui/accessible.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/ui.h"

#include <QAction>
#include <QScrollBar>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace frontend {

namespace {

// Builds the main window's widgets and connects their signals to TfMain's handlers. build_form()
// makes the shadow and the background panel and gives the panel a column layout; build_title(),
// build_steps() and build_bottom_bar() then append to that layout, so the order of the calls is
// the order from top to bottom. Resize handles and keyboard shortcuts follow, attached to the
// window itself. Widgets with an event filter send their events through TfMain::eventFilter, which
// turns them into moves, resizes and relayouts. Several parts get no place in a layout here,
// because the frame code sets their geometry when sizes change.
const QColor kHeader(0xED, 0xEF, 0xF1);
const QColor kBottom(0xF7, 0xF8, 0xF9);
const QColor kLine(0xD9, 0xDC, 0xE0);

// The soft shadow around the visible panel: rings of growing transparency
// in the 15 pixels the shadow is larger than the panel.
class ShadowWidget : public QWidget {
public:
    explicit ShadowWidget(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("ShadowPanel")); }

protected:
    // Draws fifteen nested rings from the outside inwards. Since each ring leaves out its own
    // middle, the strength at a point comes from about one ring, and the area under the panel
    // stays unpainted.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // This has to match kShadow in the frame code, which makes this widget 15 pixels larger
        // than the panel on every side.
        const int depth = 15;
        for (int i = 0; i < depth; ++i) {
            const double t = double(i + 1) / depth; // 0 outside .. 1 at the panel
            // The cube keeps the outer rings faint and darkens the last few quickly: i = 0 gives
            // an alpha of 3, i = 7 (t = 8/15) gives 6, and i = 14 gives 25.
            p.setBrush(QColor(0, 0, 0, int(3 + 22 * t * t * t)));
            // Each ring is inset by i and also slid down by up to 2 pixels, so the shadow falls a
            // little lower than the panel.
            const QRectF r = QRectF(rect()).adjusted(i, i + 2 * t, -i, -i + 2 * t);
            QPainterPath ring;
            // The corner radius shrinks with the inset, from 21 at the outermost ring to 7 at the
            // innermost, which keeps the corners concentric.
            ring.addRoundedRect(r, depth - i + 6, depth - i + 6);
            QPainterPath inner;
            // The inner path is one pixel smaller with a radius one less, so the subtraction
            // leaves a ring one pixel wide.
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
    // The shape is only borrowed, so it must exist before the band and stay alive as long as the
    // band can paint. Here both belong to BackgroundPanel.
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
        // The radius is read at each paint, so the band follows a changed corner radius at its
        // next repaint.
        const qreal rad = body_->x_radius();
        QPainterPath band;
        // The rounded rectangle is made longer by one radius on the side that must stay square,
        // and the clip cuts that part off. With a radius of 8, the bottom bar's path starts at y =
        // -8, so its upper corners fall outside the widget and only the lower two look round.
        band.addRoundedRect(top_ ? r.adjusted(0, 0, 0, rad) : r.adjusted(0, -rad, 0, 0), rad, rad);
        QPainterPath clip;
        clip.addRect(r);
        p.fillPath(band.intersected(clip), colour_);
        if (!top_) {
            p.setPen(QPen(kLine, 1));
            // At y = 0.5 a pen one pixel wide covers exactly the first pixel row; at y = 0
            // antialiasing would spread it over two rows.
            p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        }
    }

private:
    const ui::Shape* body_;
    QColor colour_;
    // True rounds the upper corners and draws no line; false rounds the lower corners and draws
    // the line along the top.
    bool top_;
};

QLabel* make_label(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// The order matters: PanelShape must exist before the bands that read its radius, and the column
// layout must be set on BackgroundPanel before the build_ methods, which fetch it through
// panel->layout().
void TfMain::build_form()
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Tervalon"));
    // Without a system frame the window has no title bar or borders of its own, so moving,
    // resizing and maximising are done by TfMain's mouse handlers.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Lets the desktop show through the margin around the panel, where the shadow is drawn, and
    // through the rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Tervalon"));
    ui::set_accessible_role(this, QAccessible::Window);
    // The design size; the settings place and size the window before it shows.
    resize(750, 550);

    ShadowPanel = new ShadowWidget(this);
    ShadowPanel->installEventFilter(this);

    BackgroundPanel = new QWidget(this);
    BackgroundPanel->setObjectName(QStringLiteral("BackgroundPanel"));
    BackgroundPanel->installEventFilter(this);
    // The shape and the header band are not in the column layout. eventFilter sizes them whenever
    // BackgroundPanel is resized.
    PanelShape = new ui::Shape(BackgroundPanel, QStringLiteral("Rectangle1"));
    PanelShape->set_fill(Qt::white);
    PanelShape->set_stroke(QColor(0xC8, 0xCC, 0xD1));
    PanelShape->set_radius(8, 8);
    header_band_ = new PanelBand(BackgroundPanel, PanelShape, kHeader, true);
    // The band covers the upper part of the panel, so it lets the mouse through; otherwise it
    // would take the presses that start a window move.
    header_band_->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* column = new QVBoxLayout(BackgroundPanel);
    // One free pixel on each side keeps the title, the step areas and the bottom bar off the
    // panel's outline.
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
    build_actions();
}

// Lays out the logo and the title on the left and the four window buttons on the right, with a
// stretch between them that takes up changes in width.
void TfMain::build_title(QWidget* panel)
{
    auto* title = new QWidget(panel);
    title->setFixedHeight(40);
    auto* row = new QHBoxLayout(title);
    // There is no right margin, so the close button reaches the end of the title line.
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
    // PanelCloseMouseEnter and PanelCloseMouseLeave set this button's hover colours themselves, so
    // its built-in shade is turned off.
    PanelClose->set_hover_shade(false);
    // The same colour as PanelCloseMouseLeave puts back; change the two together, or the button
    // will differ from the title line after the first hover.
    PanelClose->set_colours(kHeader, Qt::black);
    for (TIconButton* b : {PanelMenu, PanelMin, PanelMax, PanelClose})
        row->addWidget(b, 0, Qt::AlignTop);
    connect(PanelMenu, &QAbstractButton::clicked, this, &TfMain::PanelMenuClick);
    connect(PanelMin, &QAbstractButton::clicked, this, &TfMain::PanelMinClick);
    connect(PanelMax, &QAbstractButton::clicked, this, &TfMain::PanelMaxClick);
    connect(PanelClose, &QAbstractButton::clicked, this, &TfMain::PanelCloseClick);
    connect(PanelClose, &TIconButton::entered, this, &TfMain::PanelCloseMouseEnter);
    connect(PanelClose, &TIconButton::left, this, &TfMain::PanelCloseMouseLeave);
    // The cast is unchecked and relies on build_form() having given the panel a QVBoxLayout.
    static_cast<QVBoxLayout*>(panel->layout())->addWidget(title);
}

// Creates both step areas in the same grid cell. show_step() hides one and shows the other, so the
// cell holds one visible area at a time and both get the same size.
void TfMain::build_steps(QWidget* panel)
{
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    StepPanel = new TStepPanel(panel);
    // Makes the step panel part of the drag surface: eventFilter treats its mouse events like
    // those of BackgroundPanel.
    StepPanel->installEventFilter(this);
    column->addWidget(StepPanel);

    Rect1 = new QWidget(panel);
    Rect1->setObjectName(QStringLiteral("Rect1"));
    auto* stack = new QGridLayout(Rect1);
    stack->setContentsMargins(0, 0, 0, 0);
    // The stretch factor gives this area all the height left by the title, the step panel and the
    // fixed bottom bar.
    column->addWidget(Rect1, 1);

    FilesRect = new QWidget(Rect1);
    FilesRect->setObjectName(QStringLiteral("FilesRect"));
    // show_step() calls setFocus() on the area it opens, so both areas must accept focus.
    FilesRect->setFocusPolicy(Qt::StrongFocus);
    FilesRect->setAccessibleName(QStringLiteral("Files to convert"));
    // Must run before AddAction1 is styled below, because that button copies the style sheet of
    // AddFiles1, which is created in here.
    build_file_list(FilesRect);
    stack->addWidget(FilesRect, 0, 0);

    ActionsRect = new QWidget(Rect1);
    ActionsRect->setObjectName(QStringLiteral("ActionsRect"));
    ActionsRect->setFocusPolicy(Qt::StrongFocus);
    ActionsRect->setAccessibleName(QStringLiteral("Image editing"));
    // ActionsRect has no layout. Its resize event leads to fit_preview_switch(), which places the
    // slider, the check box and the previous and next buttons.
    ActionsRect->installEventFilter(this);
    TrackBar2 = new QSlider(Qt::Horizontal, ActionsRect);
    TrackBar2->setObjectName(QStringLiteral("TrackBar2"));
    TrackBar2->setAccessibleName(QStringLiteral("Zoom"));
    TrackBar2->setToolTip(QStringLiteral("Zoom"));
    TrackBar2->setFixedWidth(150);
    CheckBox1 = new QCheckBox(QStringLiteral("Preview:"), ActionsRect);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Never shown here: fit_preview_switch() copies the check box's text into this label to
    // measure its width.
    Label3 = make_label(ActionsRect, QStringLiteral("Label3"), QStringLiteral("Label3"));
    Label3->hide();
    Prev11 = new QPushButton(QStringLiteral("Previous image"), ActionsRect);
    Prev11->setObjectName(QStringLiteral("Prev11"));
    Next11 = new QPushButton(QStringLiteral("Next image"), ActionsRect);
    Next11->setObjectName(QStringLiteral("Next11"));
    for (QPushButton* b : {Prev11, Next11}) {
        b->setEnabled(false);
        // Tab focus only: a click on the button works without taking the keyboard focus away from
        // the step area.
        b->setFocusPolicy(Qt::TabFocus);
    }
    AddAction1 = new QPushButton(QStringLiteral("Add action"), ActionsRect);
    AddAction1->setObjectName(QStringLiteral("AddAction1"));
    AddAction1->setFocusPolicy(Qt::TabFocus);
    AddAction1->setStyleSheet(AddFiles1->styleSheet());
    // The button is placed by hand, and its width comes from the text it has now. A longer text
    // set later needs a new geometry.
    AddAction1->setGeometry(12, 8, AddAction1->sizeHint().width() + 28, 30);
    connect(AddAction1, &QPushButton::clicked, this, &TfMain::AddAction1Click);
    connect(Prev11, &QPushButton::clicked, this, &TfMain::Prev1Click);
    connect(Next11, &QPushButton::clicked, this, &TfMain::Next1Click);
    stack->addWidget(ActionsRect, 0, 0);
}

// Builds the first step's area: a row of buttons above Layout4, which holds the list, its header,
// its scroll bar and the hint for the empty list. Layout4 gets no layout manager here; its events
// go through the main window's filter.
void TfMain::build_file_list(QWidget* files_rect)
{
    auto* column = new QVBoxLayout(files_rect);
    column->setContentsMargins(12, 10, 6, 6);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    AddFiles1 = new QPushButton(QStringLiteral("Add files"), files_rect);
    AddFiles1->setObjectName(QStringLiteral("AddFiles1"));
    AddFiles1->setFocusPolicy(Qt::TabFocus);
    AddFiles1->setMinimumHeight(30);
    AddFiles1->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #2F6FDB; border: 1px solid #B9CBEF; border-radius: 6px;"
        " padding: 0 14px; font-weight: bold; }"
        "QPushButton:hover { background: #F2F6FD; }"
        "QPushButton:pressed { background: #E3ECFB; }"
        "QPushButton:focus { border: 2px solid #2F6FDB; }"));
    connect(AddFiles1, &QPushButton::clicked, this, &TfMain::AddFiles1Click);
    top->addWidget(AddFiles1);
    // Keeps "Add files" at the left and pushes the two settings buttons to the right.
    top->addStretch(1);
    Button3 = new TIconButton(files_rect, QStringLiteral("Button3"), TIconButton::Glyph::menu,
                              QStringLiteral("View settings"), QSize(30, 30));
    connect(Button3, &QAbstractButton::clicked, this, &TfMain::Button3Click);
    top->addWidget(Button3);
    Button4 = new TIconButton(files_rect, QStringLiteral("Button4"), TIconButton::Glyph::sliders,
                              QStringLiteral("Loading settings"), QSize(30, 30));
    connect(Button4, &QAbstractButton::clicked, this, &TfMain::Button4Click);
    top->addWidget(Button4);
    column->addLayout(top);

    // The list with its header, its scroll bar and the rubber band over it;
    // "add files here" over the empty list.
    Layout4 = new QWidget(files_rect);
    Layout4->setObjectName(QStringLiteral("Layout4"));
    Layout4->installEventFilter(this);
    column->addWidget(Layout4, 1);
    LayoutHeader = new QWidget(Layout4);
    LayoutHeader->setObjectName(QStringLiteral("LayoutHeader"));
    Header1 = new TListHeader(LayoutHeader);
    LayoutHeader->hide();
    // TfMain owns the list and the view receives a raw pointer to it, so the list has to be
    // created first.
    files = std::make_unique<TFileList>();
    ListBox1 = new TFileListView(Layout4, files.get());
    ListBoxItem1 = new TFileItemDelegate(ListBox1);
    // Qt's item views do not take ownership of a delegate that is set on them, so the view is
    // passed to the delegate's constructor as well.
    ListBox1->setItemDelegate(ListBoxItem1);
    ListBox1->installEventFilter(this);
    // In a Qt item view, mouse events go to the viewport while key events go to the view, so both
    // need the filter.
    ListBox1->viewport()->installEventFilter(this);
    // The list and its header start hidden, which leaves the hint label as the visible content.
    ListBox1->hide();
    ScrollBar1 = new TListScrollBar(Layout4);
    ScrollBar1->installEventFilter(this);
    Label21 = make_label(Layout4, QStringLiteral("Label21"), QStringLiteral("add files here"));
    Label21->setAlignment(Qt::AlignCenter);
    // The label lies over the area, so it has to accept drops itself. The filter then brings its
    // drag events to the same place as those of files_rect.
    Label21->setAcceptDrops(true);
    Label21->installEventFilter(this);
    QFont f = Label21->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    Label21->setFont(f);
    QPalette pal = Label21->palette();
    pal.setColor(QPalette::WindowText, QColor(0x9A, 0xA0, 0xA8));
    Label21->setPalette(pal);
    // This and Rectangle2 start hidden, and FormMouseUp() hides both again whenever a mouse
    // gesture ends.
    Rectangle1 = new QWidget(Layout4);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->hide();
    Rectangle2 = new ui::Shape(Layout4);
    Rectangle2->setObjectName(QStringLiteral("Rectangle2"));
    // An alpha of 0x99 is 153 of 255, or 60 percent, so the rows underneath stay readable.
    Rectangle2->set_fill(ui::argb(0x99E0E0E0u));
    Rectangle2->set_stroke(QColor(0xB8, 0xBD, 0xC4));
    Rectangle2->hide();
    files_rect->setAcceptDrops(true);
    files_rect->installEventFilter(this);
    // The view's own scroll bar remains the source of the position. Listening to its value catches
    // every way of scrolling, whether by wheel, by keys or from code.
    connect(ListBox1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update_scrollbar(); });
}

// Creates the window's keyboard shortcuts. Ten come from a table because their handlers take no
// argument; the last two need a lambda to pass one.
void TfMain::build_actions()
{
    struct Key {
        // The address of the TfMain member that receives the new action, so that other methods can
        // reach it by name.
        QAction** action;
        const char* name;
        QKeySequence keys;
        void (TfMain::*run)();
    };
    // Not static, because the entries hold addresses of this window's own members.
    const Key keys[] = {
        {&Del1, "Del1", QKeySequence(Qt::Key_Delete), &TfMain::Del1Execute},
        {&Del2, "Del2", QKeySequence(Qt::Key_Backspace), &TfMain::Del2Execute},
        {&Left1, "Left1", QKeySequence(Qt::Key_Left), &TfMain::Left1Execute},
        {&Right1, "Right1", QKeySequence(Qt::Key_Right), &TfMain::Right1Execute},
        {&Up1, "Up1", QKeySequence(Qt::Key_Up), &TfMain::Up1Execute},
        {&Down1, "Down1", QKeySequence(Qt::Key_Down), &TfMain::Down1Execute},
        {&SelectAll1, "SelectAll1", QKeySequence(Qt::CTRL | Qt::Key_A), &TfMain::SelectAll1Execute},
        {&CopyPast1, "CopyPast1", QKeySequence(Qt::CTRL | Qt::Key_V), &TfMain::CopyPast1Execute},
        {&AddFiles2, "AddFiles2", QKeySequence(Qt::CTRL | Qt::Key_O), &TfMain::AddFiles2Execute},
        {&Convert1, "Convert1", QKeySequence(Qt::CTRL | Qt::Key_S), &TfMain::Convert1Execute},
    };
    for (const Key& k : keys) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(k.name));
        a->setShortcut(k.keys);
        // The shortcut can fire wherever the focus is within this window. That includes plain keys
        // such as Delete and the arrows, which is why show_step() and Rectangle68Click() call
        // key_actions_off().
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, k.run);
        // Being a child of the window is not enough: a QAction's shortcut works only once the
        // action has been added to a widget.
        addAction(a);
        *k.action = a;
    }
    Action1 = new QAction(this);
    Action1->setObjectName(QStringLiteral("Action1"));
    Action1->setShortcut(QKeySequence(Qt::Key_Escape));
    // Passes the action itself as the sender. BackgroundPanel1MouseDown() calls the same method
    // with nullptr.
    connect(Action1, &QAction::triggered, this, [this] { Action1Execute(Action1); });
    addAction(Action1);
    ScreenShot1 = new QAction(this);
    ScreenShot1->setObjectName(QStringLiteral("ScreenShot1"));
    ScreenShot1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(ScreenShot1, &QAction::triggered, this, [this] { ScreenShot1Execute(nullptr); });
    addAction(ScreenShot1);
}

// Creates the bar's contents without final positions. The bar's resize event reaches
// set_save_to_size(), which places the buttons and shares out the width of the row.
void TfMain::build_bottom_bar(QWidget* panel)
{
    Rect2 = new PanelBand(panel, PanelShape, kBottom, false);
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
    // The order added is the order from left to right. set_save_to_size() relies on Panel4 coming
    // directly after Label20, since it works out the folder button's width from that label's right
    // edge. The list type is spelled out because the widgets have different classes.
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Panel1, Rectangle68, Label20, Panel4})
        FlowLayout1Flow->addWidget(w);
    connect(Panel4, &QAbstractButton::clicked, this, [this] { Panel4Click(Panel4); });
    connect(Panel1, &QAbstractButton::clicked, this, &TfMain::Panel1Click);
    // The format name is read from Panel1 at the time of the click, so the settings open for the
    // format shown then.
    connect(Rectangle68, &QAbstractButton::clicked, this,
            [this] { Rectangle68Click(Rectangle68, Panel1->text_element()->text(), true); });

    btnShowTips = new TIconButton(Rect2, QStringLiteral("btnShowTips"), TIconButton::Glyph::tips,
                                  QStringLiteral("Tips"), QSize(36, 36));
    Rectangle69 = new TIconButton(Rect2, QStringLiteral("Rectangle69"), TIconButton::Glyph::sliders,
                                  QStringLiteral("Saving settings"), QSize(36, 36));
    connect(Rectangle69, &QAbstractButton::clicked, this, &TfMain::Rectangle69Click);
    ButtonConvert = new QPushButton(QStringLiteral("Convert"), Rect2);
    ButtonConvert->setObjectName(QStringLiteral("ButtonConvert"));
    // place_bottom_bar() starts from this width and places the other buttons to the left of it.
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

// Creates the eight resize handles as children of the window, not of the panel: they straddle the
// panel's edge, and a child of the panel would be cut off there.
void TfMain::build_handles()
{
    struct Handle {
        const char* name;
        int zone;
        Qt::CursorShape cursor;
    };
    // Zones run clockwise from 1 at the top left to 8 at the left edge. The same numbers select
    // the rectangle in place_frame_parts(), the edges in edges_of() and the case in
    // Rectangle_11MouseMove(), so they have to change together.
    static const Handle table[8] = {
        {"Rectangle_5", 1, Qt::SizeFDiagCursor}, {"Rectangle_9", 2, Qt::SizeVerCursor},
        {"Rectangle_6", 3, Qt::SizeBDiagCursor}, {"Rectangle_11", 4, Qt::SizeHorCursor},
        {"Rectangle_7", 5, Qt::SizeFDiagCursor}, {"Rectangle_10", 6, Qt::SizeVerCursor},
        {"Rectangle_8", 7, Qt::SizeBDiagCursor}, {"Rectangle_12", 8, Qt::SizeHorCursor},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        auto* h = new TResizeHandle(this, QString::fromLatin1(table[i].name), table[i].zone, table[i].cursor);
        h->installEventFilter(this);
        // Entering a handle records its zone as text. FormMouseDown() reads it to learn which edge
        // a press is on.
        connect(h, &TResizeHandle::entered, this, [this](int zone) { r_t = QString::number(zone); });
        handles[i] = h;
    }
}

} // namespace frontend
