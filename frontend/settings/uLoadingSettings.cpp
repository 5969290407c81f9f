/*
 * Shows and stores the options used when files are read, on 19 pages picked from a scrolling side
 * menu. A page number ties things together: it is the index in the stacked widget, in the text
 * table and in the pages array, and the tag of its menu entry, while the entry's place in the menu
 * is separate. Each showing takes the page control back and refills the widgets from the main
 * window's settings; OK copies them back and refreshes the tips. Check boxes and radios drive
 * small enabling rules, which the load code also calls directly. The SVG font and PLT pen lists
 * keep their own selected row and edit it through two reused dialogs.
 */
#include "frontend/settings/uLoadingSettings.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "frontend/settings/drop_down_panel.h"
#include "frontend/settings/main_settings.h"
#include "frontend/settings/option_pages.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uNewEditPLTColorsNew.h"
#include "frontend/settings/uNewEditSVGFonts.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace frontend {

// Set at the end of the constructor, so it never points to a window whose pages are still being
// built. It is null while no such window exists.
TfLoadingSettings* fLoadingSettings = nullptr;

namespace {

constexpr int kWidth = 720, kHeight = 440;
constexpr quint32 kMenuGrey = 0xFFEDEFF1;
constexpr quint32 kRowSelected = 0xFFEDEFF1;
// Alpha 0 makes the normal row background invisible, so clearing a selection shows the list's own
// base colour again.
constexpr quint32 kRowNormal = 0x00FFFFFF;


// Row n belongs to page n, and both the menu and the page builders look texts up by that number.
// Moving a row here would put the wrong caption on a page; the order on screen is set by
// kMenuOrder instead.
constexpr std::array<PageText, TfLoadingSettings::kPages> kPageTexts{{
    {"Blank files and pages", "Allows to avoid processing blank files and pages", "Blank files/pages"},
    {"Transparency color", "The color that will be displayed instead of transparency", "Transparency color"},
    {"RAW camera formats", "Settings for reading raw images from digital cameras", "RAW formats"},
    {"Vectors formats", "Settings for reading vector formats", "Vector formats"},
    {"PDF/EPS/PS/AI/XPS/WPG settings", "Settings for reading Adobe and XPS/WPG files", "PDF/EPS/PS/AI/XPS/WPG"},
    {"PSD loading settings", "Settings for reading PSD files", "PSD layers"},
    {"RAW bitmap", "Settings for reading RAW bitmap files", "RAW bitmap"},
    {"3D formats", "Settings for reading 3D files", "3D formats"},
    {"EXR/HDR loading settings", "Settings for reading EXR/HDR files", "EXR/HDR"},
    {"SVG loading settings", "Settings for reading SVG files", "SVG fonts"},
    {"PLT loading settings", "Settings for reading PLT files", "PLT pens"},
    {"Leica SCN loading settings", "Settings for reading Leica SCN files", "Leica SCN"},
    {"SCN/SVS/BigTIFF/BIF loading settings", "Settings for reading SCN/SVS/BigTIFF/BIF files", "SCN/SVS/BigTIFF/BIF"},
    {"MrSID loading settings", "Settings for reading MrSID files", "MrSID resolution"},
    {"FIT loading settings", "Settings for reading FIT files", "FIT contrast"},
    {"TXT/PRT loading settings", "Settings for reading TXT/PRT files", "TXT/PRT"},
    {"Multipage loading settings", "Settings for reading multipage files", "Multipage"},
    {"Vector to raster", "Settings for converting vector to raster formats", "Vector to raster"},
    {"DWG/DXF/DGN/PLT settings", "Settings for reading CAD files", "DWG/DXF/DGN/PLT"},
}};

// The menu, top to bottom, by page index.
constexpr std::array<int, TfLoadingSettings::kPages> kMenuOrder{0, 1, 2, 3, 18, 17, 4, 5, 6, 7,
                                                                8, 9, 10, 11, 12, 13, 14, 15, 16};

// Colour resolution: combo item -> stored bits per pixel.
constexpr std::array<int, 6> kColorResCodes{0, 2, 1, 8, 24, 32};

// The place of each item equals its level number, so the combo index can be loaded and stored
// directly as the level. An item added at the front would shift the meaning of the stored values.
const QStringList kLevels{QStringLiteral("0 (high)"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4"),        QStringLiteral("5"), QStringLiteral("6"),
                          QStringLiteral("7 (low)")};

// The v2r format boxes: marker read, groups written, in the written order.
struct V2rFormat {
    const char* marker;
    const char* written;
};

// Qt's own selection and focus are turned off because this window keeps the selected row itself,
// in sel_svg or sel_plt, and paints it through the row background.
QTreeWidget* make_list(QWidget* page, const char* name, const QStringList& header)
{
    auto* l = new QTreeWidget(page);
    l->setObjectName(QString::fromLatin1(name));
    l->setHeaderLabels(header);
    l->setRootIsDecorated(false);
    l->setSelectionMode(QAbstractItemView::NoSelection);
    l->setFocusPolicy(Qt::NoFocus);
    l->setMinimumHeight(150);
    l->setAccessibleName(header.join(QLatin1Char(' ')));
    l->header()->setSectionResizeMode(QHeaderView::Stretch);
    return l;
}

// The white veil over a list whose option is off.
QWidget* make_veil(QWidget* list, const char* name)
{
    // The veil is a child of the list and lets mouse events through. It has no useful size yet:
    // list_buttons fits it to the list each time it runs.
    auto* v = new ui::Shape(list, QString::fromLatin1(name));
    v->set_fill(QColor(255, 255, 255, 128));
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    return v;
}

// Column 2 of a three-column list is skipped because it shows the pen colour, which selecting a
// row must not paint over. The item has to be in its list already when it has a third column,
// since treeWidget() is used for the test.
void set_row_background(QTreeWidgetItem* item, quint32 argb)
{
    for (int c = 0; c < item->columnCount(); ++c)
        if (c != 2 || item->treeWidget()->columnCount() < 3)
            item->setBackground(c, ui::argb(argb));
}

// The signed settings: on with the value, or off keeping the magnitude.
int signed_value(bool on, int value)
{
    // One number holds both the switch and the value: a page limit of 50 is stored as 50 when on
    // and -50 when off, so the box shows 50 again next time. Loading tests for > 0 and takes the
    // absolute value. This needs values of at least 1, as 0 has no sign to carry.
    return on ? value : -value;
}

} // namespace

TfLoadingSettings::TfLoadingSettings(QWidget* owner)
    : TOptionForm(owner, QStringLiteral("fLoadingSettings"), QStringLiteral("Loading settings"),
                  QSize(kWidth, kHeight))
{
    // Minimum and maximum width are the same, so the user can change only the height, between 406
    // and 684.
    setMinimumSize(kWidth, 406);
    setMaximumSize(kWidth, 684);

    build_menu();
    build_pages();

    // The 500 ms timer delays the menu scrolling that follows keyboard focus. menu_entry_focused
    // starts it, and its tag carries the page to scroll for.
    Timer1 = new ui::Timer(this, QStringLiteral("Timer1"), 500, [this] { Timer1Timer(); });
    pos_x = TabControl1->x();
    // One instance of each row editor is kept and reused, so the Plus and Edit slots load its text
    // fields before opening it.
    fNewEditSVGFonts = new TfNewEditSVGFonts(this);
    fNewEditPLTColors = new TfNewEditPLTColors(this);
    fLoadingSettings = this;
}

TfLoadingSettings::~TfLoadingSettings()
{
    // Cleared only when it still points here, so destroying an older window does not drop a newer
    // one.
    if (fLoadingSettings == this)
        fLoadingSettings = nullptr;
}

void TfLoadingSettings::build_menu()
{
    // Made without a parent; setWidget at the end of this method gives it to the scroll area,
    // which owns it from then on.
    Rectangle1 = ui::holder_shape(nullptr, QStringLiteral("Rectangle1"));
    Rectangle1->set_fill(ui::argb(kMenuGrey));
    FlowLayout1 = new QWidget(Rectangle1);
    FlowLayout1->setObjectName(QStringLiteral("FlowLayout1"));
    auto* outer = new QVBoxLayout(Rectangle1);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(FlowLayout1);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(FlowLayout1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* group = new QButtonGroup(this);
    group->setExclusive(false);
    for (int i = 0; i < kPages; ++i) {
        // Menu position and page number differ from the fifth entry on. Position i = 4 gives page
        // 18, so the CAD entry is named RadioButton_05 but carries tag 18. Code that needs the
        // page must read the tag, not the name or the position.
        const int page = kMenuOrder[i];
        auto* entry = new QRadioButton(QString::fromUtf8(kPageTexts[page].menu), FlowLayout1);
        entry->setObjectName(QStringLiteral("RadioButton_%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        // The look of an entry is kept in this property as normal, hover or current. The event
        // filter reads it to tell whether an entry is the current one.
        entry->setProperty("StyleLookup", QString::fromLatin1(kMenuStyleNormal));
        entry->setMinimumHeight(30);
        ui::set_tag(entry, page);
        // Hover looks, the delayed scrolling and stopping the timer on a press all come through
        // this filter; the click itself has its own signal below.
        entry->installEventFilter(this);
        column->addWidget(entry);
        // Indexed by menu position, so menu[13] is the entry of page 11, not of page 13.
        menu[i] = entry;
        menu_entries.push_back(entry);
        connect(entry, &QRadioButton::clicked, this, [this, entry] { RadioButton_01Click(entry); });
    }
    // Leica SCN keeps its page but has no entry on show.
    menu[13]->hide();
    VertScrollBox1->setWidget(Rectangle1);
    VertScrollBox1->viewport()->installEventFilter(this);
}

QString TfLoadingSettings::menu_style(const QRadioButton* entry)
{
    return entry->property("StyleLookup").toString();
}

// Builds the 19 pages in page order and fills the widget fields that loading, storing and the
// enabling rules use without null checks. All of it must therefore finish before any of those
// methods runs.
void TfLoadingSettings::build_pages()
{
    // The pages are appended in number order so that the stack index equals the page number, which
    // is what a menu click passes to setCurrentIndex. The object names count from 1, so page 0 is
    // TabItem1.
    for (int i = 0; i < kPages; ++i) {
        pages[i] = new QWidget(TabControl1);
        pages[i]->setObjectName(QStringLiteral("TabItem%1").arg(i + 1));
        TabControl1->addWidget(pages[i]);
    }

    { // 0: blank files and pages
        PageBuilder p(pages[0], kPageTexts[0]);
        cbSkipBlank = p.check("cbSkipBlank", QStringLiteral("Skip blank files/pages"));
        Label34 = p.label(QStringLiteral("Accuracy:"), 20);
        Label34->setObjectName(QStringLiteral("Label34"));
        TrackBar1 = p.named(new QSlider(Qt::Horizontal, pages[0]), "TrackBar1");
        // These limits match the fixed labels 10% and 100% at the two ends. Label35 shows the
        // current value and is kept up to date by TrackBar1Change.
        TrackBar1->setRange(10, 100);
        TrackBar1->setSingleStep(1);
        TrackBar1->setMinimumWidth(260);
        TrackBar1->setAccessibleName(QStringLiteral("Accuracy"));
        Label35 = p.named(new QLabel(QStringLiteral("80%"), pages[0]), "Label35");
        Label36 = p.named(new QLabel(QStringLiteral("10%"), pages[0]), "Label36");
        Label37 = p.named(new QLabel(QStringLiteral("100%"), pages[0]), "Label37");
        p.row_of(20, {Label36, TrackBar1, Label37, Label35});
        connect(cbSkipBlank, &QCheckBox::toggled, this, &TfLoadingSettings::cbSkipBlankChange);
        connect(TrackBar1, &QSlider::valueChanged, this, &TfLoadingSettings::TrackBar1Change);
    }
    { // 1: transparency colour
        PageBuilder p(pages[1], kPageTexts[1]);
        cbShowTransparency = p.named(new QCheckBox(QStringLiteral("Show transparency as"), pages[1]),
                                     "cbShowTransparency");
        Color1 = new ui::Shape(pages[1], QStringLiteral("Color1"));
        Color1->set_radius(4, 4);
        Color1->set_stroke(QColor(0xA0, 0xA0, 0xA0));
        Color1->setFixedSize(60, 24);
        Color1->setCursor(Qt::PointingHandCursor);
        Color1->setAccessibleName(QStringLiteral("Transparency color"));
        // The swatch has no click signal connected here, so the event filter turns a mouse release
        // on it into Button3Click, the same step as the "..." button.
        Color1->installEventFilter(this);
        Button3 = list_button(pages[1], "Button3", QStringLiteral("..."), QString());
        Button3->setAccessibleName(QStringLiteral("Choose transparency color"));
        p.row_of(0, {cbShowTransparency, Color1, Button3});
        connect(Button3, &QPushButton::clicked, this, &TfLoadingSettings::Button3Click);
    }
    { // 2: camera RAW
        PageBuilder p(pages[2], kPageTexts[2]);
        auto* g = new QButtonGroup(pages[2]);
        p.label(QStringLiteral(" White balance "));
        RadioButton1 = p.radio("RadioButton1", QStringLiteral("None"), g, 20);
        RadioButton2 = p.radio("RadioButton2", QStringLiteral("Automatic"), g, 20);
        RadioButton3 = p.radio("RadioButton3", QStringLiteral("From camera"), g, 20);
        // A stored white balance outside 1 to 3 checks no radio on loading, so this default is
        // what the first showing then keeps.
        RadioButton3->setChecked(true);
        TrackBar2 = p.named(new QSlider(Qt::Horizontal, pages[2]), "TrackBar2");
        TrackBar2->setRange(0, 500);
        TrackBar2->setMinimumWidth(220);
        TrackBar2->setAccessibleName(QStringLiteral("Brightness"));
        p.row_of(0, {new QLabel(QStringLiteral("Brightness"), pages[2]), TrackBar2,
                     new QLabel(QStringLiteral("1.00"), pages[2])});
        // The item index is stored as raw_interpolation itself, so the order of these three items
        // is part of the saved setting.
        ComboBox1 = p.combo("ComboBox1", QStringLiteral("Interpolation"),
                            {QStringLiteral("Adaptive Homogeneity-Directed"), QStringLiteral("Variable Number of Gradients"),
                             QStringLiteral("High speed, low quality bilinear")});
        CheckBox1 = p.check("CheckBox1", QStringLiteral("Fast preview (half-size image)"));
        CheckBox2 = p.check("CheckBox2", QStringLiteral("Apply denoise filter"));
        CheckBox3 = p.check("CheckBox3", QStringLiteral("Apply color correction"));
        CheckBox4 = p.check("CheckBox4", QStringLiteral("Get 16-bit per channel"));
        CheckBox55 = p.check("CheckBox55", QStringLiteral("Load embedded jpeg"));
    }
    { // 3: vector formats
        PageBuilder p(pages[3], kPageTexts[3]);
        CheckBox8 = p.check("CheckBox8", QStringLiteral("Rasterize vector graphics"));
        CheckBox5 = p.check("CheckBox5", QStringLiteral("Extract images from SWF"));
        edZoom = p.spin("edZoom", QStringLiteral("Resize vector image by"), 1, 10000, QStringLiteral("%"));
        CheckBox21 = p.check("CheckBox21", QStringLiteral("Load EMF using XPS document writer"));
        CheckBox22 = p.check("CheckBox22", QStringLiteral("Remove background in SVG"));
    }
    { // 4: PDF, EPS, PS, AI, XPS, WPG
        PageBuilder p(pages[4], kPageTexts[4]);
        SpinBox1 = p.spin("SpinBox1", QStringLiteral("Loading resolution"), 1, 10000, QStringLiteral("dpi"));
        // Here the index is not what is stored: kColorResCodes translates it both ways, so its
        // entries must stay in step with these items. The second item, for example, is stored as 2
        // and the third as 1.
        ComboBox3 = p.combo("ComboBox3", QStringLiteral("Color resolution"),
                            {QStringLiteral("Auto (first page)"), QStringLiteral("Auto (every page)"),
                             QStringLiteral("1-bit black and white"), QStringLiteral("8-bit grayscale"),
                             QStringLiteral("24-bit RGB"), QStringLiteral("32-bit CMYK")});
        CheckBox10 = p.check("CheckBox10", QStringLiteral("Apply anti-aliasing"));
        CheckBox11 = p.check("CheckBox11", QStringLiteral("Extract images from PDF "));
        CheckBox12 = p.check("CheckBox12", QStringLiteral("Make background transparent"));
        Edit3 = p.edit("Edit3", QStringLiteral("Font path"));
        Edit3->setMinimumWidth(240);
        Button1 = list_button(pages[4], "Button1", QStringLiteral("..."), QStringLiteral("Browse for folder"));
        p.row_of(0, {new QLabel(QStringLiteral("Font path"), pages[4]), Edit3, Button1});
        connect(Button1, &QPushButton::clicked, this, &TfLoadingSettings::Button1Click);
    }
    { // 5: PSD
        PageBuilder p(pages[5], kPageTexts[5]);
        auto* g = new QButtonGroup(pages[5]);
        RadioButton7 = p.radio("RadioButton7", QStringLiteral("Load PSD as a merged image"), g);
        RadioButton8 = p.radio("RadioButton8", QStringLiteral("Load PSD as separated layers"), g);
        RadioButton7->setChecked(true);
    }
    { // 6: raw bitmap
        PageBuilder p(pages[6], kPageTexts[6]);
        AdvSpinEdit4 = p.spin("AdvSpinEdit4", QStringLiteral("Width"), 1, 10000, QStringLiteral("pixels"));
        AdvSpinEdit5 = p.spin("AdvSpinEdit5", QStringLiteral("Height"), 1, 10000, QStringLiteral("pixels"));
        AdvSpinEdit1 = p.spin("AdvSpinEdit1", QStringLiteral("Header size"), 0, 10000, QStringLiteral("bytes"));
        AdvSpinEdit2 = p.spin("AdvSpinEdit2", QStringLiteral("Row align"), 1, 10000, QStringLiteral("bits"));
        AdvSpinEdit3 = p.spin("AdvSpinEdit3", QStringLiteral("Bits per channel"), 1, 10000, QStringLiteral("bits"));
        auto* g = new QButtonGroup(pages[6]);
        p.label(QStringLiteral("Order"));
        RadioButton9 = p.radio("RadioButton9", QStringLiteral("Planar (BBB.., GGG.., RRR...)"), g, 20);
        RadioButton10 = p.radio("RadioButton10", QStringLiteral("Interleaved (B,G,R,B,G,R...)"), g, 20);
        RadioButton10->setChecked(true);
    }
    { // 7: 3D formats
        PageBuilder p(pages[7], kPageTexts[7]);
        p.label(QStringLiteral("Rotate 3D image by degrees:"));
        // Makes a degree box from 0 to 360 but does not place it in a row; the caller does that
        // with row_of. The caption serves only as the accessible name, because the visible label
        // is a separate widget.
        auto axis = [&](const char* name, const char* caption) {
            auto* s = p.named(new QSpinBox(pages[7]), name);
            s->setRange(0, 360);
            s->setAccessibleName(QString::fromLatin1(caption));
            PageBuilder::attach(s);
            return s;
        };
        SpinBox2 = axis("SpinBox2", "X=");
        SpinBox3 = axis("SpinBox3", "Y=");
        SpinBox4 = axis("SpinBox4", "Z=");
        p.row_of(20, {new QLabel(QStringLiteral("X="), pages[7]), SpinBox2, new QLabel(QStringLiteral("Y="), pages[7]),
                      SpinBox3, new QLabel(QStringLiteral("Z="), pages[7]), SpinBox4});
        CheckBox13 = p.check("CheckBox13", QStringLiteral("Create multiple frames"));
        SpinBox5 = p.spin("SpinBox5", QStringLiteral("Number of frames"), 1, 10000, QString(), &LabelFrames, 20);
        // Builds one "Change ... from ... to" row and hands the four widgets back through the
        // reference parameters, so that the enabling rule and the load and store code can reach
        // them as fields.
        auto range = [&](const char* box, const char* caption, const char* from, const char* to, QCheckBox*& c,
                         QSpinBox*& f, QSpinBox*& t, QLabel*& to_label) {
            c = p.named(new QCheckBox(QString::fromLatin1(caption), pages[7]), box);
            f = axis(from, caption);
            t = axis(to, "to");
            to_label = new QLabel(QStringLiteral("to"), pages[7]);
            p.row_of(20, {c, f, to_label, t});
        };
        range("CheckBox14", "Change X from", "SpinBox6", "AdvSpinEdit6", CheckBox14, SpinBox6, AdvSpinEdit6, LabelToX);
        range("CheckBox15", "Change Y from", "AdvSpinEdit7", "AdvSpinEdit8", CheckBox15, AdvSpinEdit7, AdvSpinEdit8,
              LabelToY);
        range("CheckBox16", "Change Z from", "AdvSpinEdit9", "AdvSpinEdit10", CheckBox16, AdvSpinEdit9, AdvSpinEdit10,
              LabelToZ);
        connect(CheckBox13, &QCheckBox::toggled, this, &TfLoadingSettings::CheckBox13Change);
    }
    { // 8: EXR and HDR
        PageBuilder p(pages[8], kPageTexts[8]);
        CheckBox17 = p.check("CheckBox17", QStringLiteral("Convert EXR/HDR to 24-bit color image"));
    }
    // Builds what the font and pen pages share: the option box, a bar with the three buttons, the
    // list and its veil. The buttons come in as pointers to the fields to fill, and the buttons,
    // names and hints arrays run parallel in the order plus, minus, edit. Signals are left to the
    // caller because the slots differ.
    auto list_page = [this](PageBuilder& p, QCheckBox*& box, const char* box_name, const QString& caption,
                            QTreeWidget*& list, const char* list_name, const QStringList& header,
                            std::array<QPushButton**, 3> buttons, std::array<const char*, 3> names,
                            std::array<QString, 3> hints, QWidget*& veil, const char* veil_name) {
        box = p.check(box_name, caption);
        auto* bar = new QWidget(p.page());
        auto* h = new QHBoxLayout(bar);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        const std::array<const char*, 3> glyphs{"+", "-", "..."};
        for (int i = 0; i < 3; ++i) {
            *buttons[i] = list_button(bar, names[i], QString::fromLatin1(glyphs[i]), hints[i]);
            h->addWidget(*buttons[i]);
        }
        p.add_full(bar);
        list = make_list(p.page(), list_name, header);
        p.add_full(list, 1);
        veil = make_veil(list, veil_name);
        // A resize of the list has to resize its veil too. The handler refreshes both lists at
        // once, so pages 9 and 10 must both be built before the first resize arrives.
        list->installEventFilter(this);
    };
    { // 9: SVG fonts
        PageBuilder p(pages[9], kPageTexts[9]);
        list_page(p, CheckBox18, "CheckBox18", QStringLiteral("Replace fonts while reading SVG file"), ListBox2,
                  "ListBox2", {QStringLiteral("Original font"), QStringLiteral("Replacement font")},
                  {&SVGPlus, &SVGMinus, &SVGEdit}, {"SVGPlus", "SVGMinus", "SVGEdit"},
                  {QStringLiteral("Add font settings"), QStringLiteral("Remove font settings"), QString()}, SVGRect,
                  "SVGRect");
        // This button gets an empty hint and its caption is just "...", so it needs a readable
        // name of its own.
        SVGEdit->setAccessibleName(QStringLiteral("Edit font settings"));
        connect(CheckBox18, &QCheckBox::toggled, this, &TfLoadingSettings::CheckBox18Change);
        connect(SVGPlus, &QPushButton::released, this, &TfLoadingSettings::SVGPlusClick);
        connect(SVGMinus, &QPushButton::clicked, this, &TfLoadingSettings::SVGMinusClick);
        connect(SVGEdit, &QPushButton::clicked, this, &TfLoadingSettings::SVGEditClick);
        connect(ListBox2, &QTreeWidget::itemPressed, this,
                [this](QTreeWidgetItem* item) { select_svg_item(ListBox2->indexOfTopLevelItem(item)); });
        // The press that comes before a double click has already run select_svg_item, so
        // SVGEditClick finds the row under the mouse in sel_svg.
        connect(ListBox2, &QTreeWidget::itemDoubleClicked, this, [this] { SVGEditClick(); });
    }
    { // 10: PLT pens
        PageBuilder p(pages[10], kPageTexts[10]);
        list_page(p, CheckBox19, "CheckBox19", QStringLiteral("Apply pens settings while reading PLT files"), ListBox1,
                  "ListBox1", {QStringLiteral("Pen number"), QStringLiteral("Pen width"), QStringLiteral("Pen color")},
                  {&PLTPlus, &PLTMinus, &PLTEdit}, {"PLTPlus", "PLTMinus", "PLTEdit"},
                  {QStringLiteral("Add pen settings"), QStringLiteral("Remove pen settings"),
                   QStringLiteral("Edit pen settings")},
                  PLTRect, "PLTRect");
        CheckBox20 = p.named(new QCheckBox(QStringLiteral("Font scale"), pages[10]), "CheckBox20");
        SpinBox8 = p.named(new QSpinBox(pages[10]), "SpinBox8");
        SpinBox8->setRange(1, 100000);
        SpinBox8->setAccessibleName(QStringLiteral("Font scale"));
        PageBuilder::attach(SpinBox8);
        LabelFontScale = new QLabel(QStringLiteral("%"), pages[10]);
        p.row_of(0, {CheckBox20, SpinBox8, LabelFontScale});
        connect(CheckBox19, &QCheckBox::toggled, this, &TfLoadingSettings::CheckBox19Change);
        connect(CheckBox20, &QCheckBox::toggled, this, &TfLoadingSettings::CheckBox20Change);
        connect(PLTPlus, &QPushButton::released, this, &TfLoadingSettings::PLTPlusClick);
        connect(PLTMinus, &QPushButton::clicked, this, &TfLoadingSettings::PLTMinusClick);
        connect(PLTEdit, &QPushButton::clicked, this, &TfLoadingSettings::PLTEditClick);
        connect(ListBox1, &QTreeWidget::itemPressed, this,
                [this](QTreeWidgetItem* item) { select_plt_item(ListBox1->indexOfTopLevelItem(item)); });
        connect(ListBox1, &QTreeWidget::itemDoubleClicked, this, [this] { PLTEditClick(); });
    }
    { // 11 to 15: one list each
        PageBuilder p11(pages[11], kPageTexts[11]);
        ComboBox4 = p11.combo("ComboBox4", QStringLiteral("Resolution level"), kLevels);
        PageBuilder p12(pages[12], kPageTexts[12]);
        ComboBox5 = p12.combo("ComboBox5", QStringLiteral("Resolution level"), kLevels);
        PageBuilder p13(pages[13], kPageTexts[13]);
        ComboBox6 = p13.combo("ComboBox6", QStringLiteral("Resolution level"), kLevels);
        PageBuilder p14(pages[14], kPageTexts[14]);
        ComboBox8 = p14.combo("ComboBox8", QStringLiteral("Loading option"),
                              {QStringLiteral("1 (more contrast)"), QStringLiteral("2 (less contrast)")});
        PageBuilder p15(pages[15], kPageTexts[15]);
        ComboBox7 = p15.combo("ComboBox7", QStringLiteral("Page size"), {QStringLiteral("A4"), QStringLiteral("Letter")});
        ComboBox9 = p15.combo("ComboBox9", QStringLiteral("Page orientation"),
                              {QStringLiteral("Portrait"), QStringLiteral("Landscape")});
        SpinBox7 = p15.spin("SpinBox7", QStringLiteral("Font size"), 1, 100, QString());
    }
    { // 16: multi-page files
        PageBuilder p(pages[16], kPageTexts[16]);
        auto* g1 = new QButtonGroup(pages[16]);
        rbConvertEveryPage = p.radio("rbConvertEveryPage", QStringLiteral("Convert every page of mutipage files"), g1);
        rbConvertNumbers = p.radio("rbConvertNumbers", QStringLiteral("Convert the following page numbers:"), g1);
        Edit1 = p.edit("Edit1", QStringLiteral("Convert the following page numbers"));
        Edit1->setMinimumWidth(200);
        LabelExample1 = new QLabel(QStringLiteral("Example: 1, 3, 5-12"), pages[16]);
        p.row_of(20, {Edit1, LabelExample1});
        // A second group keeps the two pairs on this page independent. In a single group, choosing
        // the pages for actions would uncheck the choice of pages to convert.
        auto* g2 = new QButtonGroup(pages[16]);
        rbApplyToEveryPage =
            p.radio("rbApplyToEveryPage", QStringLiteral("Apply actions to every page of mutipage files"), g2);
        rbApplyToNumbers = p.radio("rbApplyToNumbers", QStringLiteral("Apply actions to the following page numbers:"), g2);
        Edit2 = p.edit("Edit2", QStringLiteral("Apply actions to the following page numbers"));
        Edit2->setMinimumWidth(200);
        LabelExample2 = new QLabel(QStringLiteral("Example: 1, 3, 5-12"), pages[16]);
        p.row_of(20, {Edit2, LabelExample2});
        cbPagesLimit = p.named(new QCheckBox(QStringLiteral("Maximum number of pages"), pages[16]), "cbPagesLimit");
        sbPagesLimit = p.named(new QSpinBox(pages[16]), "sbPagesLimit");
        sbPagesLimit->setRange(1, 10000);
        sbPagesLimit->setAccessibleName(QStringLiteral("Maximum number of pages"));
        PageBuilder::attach(sbPagesLimit);
        p.row_of(0, {cbPagesLimit, sbPagesLimit});
        rbConvertEveryPage->setChecked(true);
        rbApplyToEveryPage->setChecked(true);
        cbPagesLimit->setChecked(true);
        // Connected after the defaults above are checked, so those do not fire the slots. The
        // calls at the end of the method set the first state instead.
        for (QRadioButton* r : {rbConvertEveryPage, rbConvertNumbers})
            connect(r, &QRadioButton::toggled, this, &TfLoadingSettings::rbConvertEveryPageChange);
        for (QRadioButton* r : {rbApplyToEveryPage, rbApplyToNumbers})
            connect(r, &QRadioButton::toggled, this, &TfLoadingSettings::rbApplyToEveryPageChange);
        connect(cbPagesLimit, &QCheckBox::toggled, this, &TfLoadingSettings::cbPagesLimitChange);
    }
    { // 17: vector to raster
        PageBuilder p(pages[17], kPageTexts[17]);
        CheckBox27 = p.check("CheckBox27", QStringLiteral("Improve drawings appearance for:"));
        CheckBox23 = p.named(new QCheckBox(QStringLiteral("Gerber"), pages[17]), "CheckBox23");
        CheckBox24 = p.named(new QCheckBox(QStringLiteral("PLT/HPGL"), pages[17]), "CheckBox24");
        CheckBox25 = p.named(new QCheckBox(QStringLiteral("DWF/CGM"), pages[17]), "CheckBox25");
        CheckBox26 = p.named(new QCheckBox(QStringLiteral("DXF/DWG"), pages[17]), "CheckBox26");
        CheckBox28 = p.named(new QCheckBox(QStringLiteral("PDF/EPS/PS"), pages[17]), "CheckBox28");
        CheckBox29 = p.named(new QCheckBox(QStringLiteral("SVG"), pages[17]), "CheckBox29");
        p.row_of(20, {CheckBox23, CheckBox24, CheckBox25});
        p.row_of(20, {CheckBox26, CheckBox28, CheckBox29});
        QLabel* scale = p.label(QStringLiteral("Scale to image size:"), 20);
        QLabel *w = nullptr, *h = nullptr, *lw = nullptr;
        SpinBox9 = p.spin("SpinBox9", QStringLiteral("Width"), 1, 10000, QStringLiteral("pixels"), &w, 20);
        SpinBox10 = p.spin("SpinBox10", QStringLiteral("Height"), 1, 10000, QStringLiteral("pixels"), &h, 20);
        SpinBox11 = p.spin("SpinBox11", QStringLiteral("Line width"), 1, 100, QString(), &lw, 20);
        // For the three spin boxes the parent widget is listed, so whatever shares that widget
        // with the box is enabled and disabled along with it.
        v2r_dependants = {CheckBox23, CheckBox24, CheckBox25, CheckBox26, CheckBox28, CheckBox29, scale,
                          SpinBox9->parentWidget(), SpinBox10->parentWidget(), SpinBox11->parentWidget()};
        connect(CheckBox27, &QCheckBox::toggled, this, &TfLoadingSettings::CheckBox27Change);
    }
    { // 18: CAD drawings
        PageBuilder p(pages[18], kPageTexts[18]);
        CheckBox6 = p.check("CheckBox6", QStringLiteral("Convert DXF/DWG/DGN/PLT to grayscale"));
        CheckBox7 = p.named(new QCheckBox(QStringLiteral("DXF/DWG units"), pages[18]), "CheckBox7");
        ComboBox2 = p.named(new QComboBox(pages[18]), "ComboBox2");
        ComboBox2->addItems({QStringLiteral("mm"), QStringLiteral("inches"), QStringLiteral("feet"),
                             QStringLiteral("meters"), QStringLiteral("cm")});
        ComboBox2->setAccessibleName(QStringLiteral("DXF/DWG units"));
        p.row_of(0, {CheckBox7, ComboBox2});
        CheckBox9 = p.check("CheckBox9", QStringLiteral("Extract layers from DXF/DWG"));
        p.label(QStringLiteral("DWG/DXF output layout"));
        auto* g = new QButtonGroup(pages[18]);
        RadioButton4 = p.radio("RadioButton4", QStringLiteral("All layouts"), g, 20);
        RadioButton5 = p.radio("RadioButton5", QStringLiteral("Model space"), g, 20);
        RadioButton6 = p.radio("RadioButton6", QStringLiteral("All paper spaces"), g, 20);
        // Matches dxf_dwg_layout 1. Loading checks a radio only for 0, 1 or 2, so any other stored
        // value leaves this one checked at the first showing.
        RadioButton5->setChecked(true);
        connect(CheckBox7, &QCheckBox::toggled, this, &TfLoadingSettings::CheckBox7Change);
    }
    // Each rule runs once by hand, because a toggled signal comes only with a change. cbSkipBlank
    // starts unchecked, for instance, so without the call its slider would stay enabled until the
    // user switched the box on and off. These calls come last because the rules touch widgets from
    // several pages.
    cbSkipBlankChange();
    CheckBox13Change();
    CheckBox18Change();
    CheckBox19Change();
    CheckBox20Change();
    CheckBox27Change();
    CheckBox7Change();
    cbPagesLimitChange();
    rbConvertEveryPageChange();
    rbApplyToEveryPageChange();
}

// --- Enabling rules --------------------------------------------------------

void TfLoadingSettings::cbSkipBlankChange()
{
    const bool on = cbSkipBlank->isChecked();
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (QWidget* w : {static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(Label34), static_cast<QWidget*>(Label35),
                       static_cast<QWidget*>(Label36), static_cast<QWidget*>(Label37)})
        w->setEnabled(on);
}

void TfLoadingSettings::TrackBar1Change()
{
    Label35->setText(QString::number(TrackBar1->value()) + QLatin1Char('%'));
}

void TfLoadingSettings::CheckBox13Change()
{
    // The angle boxes of all three axes follow this one option. The separate "Change X", "Change
    // Y" and "Change Z" boxes do not enable or disable their own ranges.
    const bool on = CheckBox13->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{LabelFrames, SpinBox5, CheckBox14, CheckBox15, CheckBox16, SpinBox6,
                                                      AdvSpinEdit6, AdvSpinEdit7, AdvSpinEdit8, AdvSpinEdit9,
                                                      AdvSpinEdit10, LabelToX, LabelToY, LabelToZ})
        w->setEnabled(on);
}

// Shared rule of both list pages. It reads the current state instead of taking it as an argument,
// so it must run after the option changes, after rows are added or removed, and after the list is
// resized.
void TfLoadingSettings::list_buttons(QCheckBox* box, QTreeWidget* list, QPushButton* plus, QPushButton* minus,
                                     QPushButton* edit, QWidget* veil)
{
    const bool on = box->isChecked();
    const bool rows = list->topLevelItemCount() > 0;
    // Adding needs only the option, so the first row can go into an empty list, while removing and
    // editing also need a row. With the option on and 0 rows, only the plus button works.
    plus->setEnabled(on);
    minus->setEnabled(on && rows);
    edit->setEnabled(on && rows);
    // The veil is not in a layout, so its size is copied from the list here. Raising it keeps it
    // above the list's other child widgets.
    veil->setGeometry(list->rect());
    veil->setVisible(!on);
    veil->raise();
}

void TfLoadingSettings::CheckBox18Change()
{
    list_buttons(CheckBox18, ListBox2, SVGPlus, SVGMinus, SVGEdit, SVGRect);
}

void TfLoadingSettings::CheckBox19Change()
{
    list_buttons(CheckBox19, ListBox1, PLTPlus, PLTMinus, PLTEdit, PLTRect);
}

void TfLoadingSettings::CheckBox20Change()
{
    SpinBox8->setEnabled(CheckBox20->isChecked());
    LabelFontScale->setEnabled(CheckBox20->isChecked());
}

void TfLoadingSettings::CheckBox27Change()
{
    // The list is filled in build_pages, so a widget added to page 17 follows this option only if
    // it is added there too.
    for (QWidget* w : v2r_dependants)
        w->setEnabled(CheckBox27->isChecked());
}

void TfLoadingSettings::CheckBox7Change()
{
    ComboBox2->setEnabled(CheckBox7->isChecked());
}

void TfLoadingSettings::cbPagesLimitChange()
{
    sbPagesLimit->setEnabled(cbPagesLimit->isChecked());
}

void TfLoadingSettings::rbConvertEveryPageChange()
{
    // Both radios of the pair are connected here, so one change of choice runs this twice. That
    // does no harm, as it only reads the state.
    Edit1->setEnabled(rbConvertNumbers->isChecked());
    LabelExample1->setEnabled(rbConvertNumbers->isChecked());
}

void TfLoadingSettings::rbApplyToEveryPageChange()
{
    Edit2->setEnabled(rbApplyToNumbers->isChecked());
    LabelExample2->setEnabled(rbApplyToNumbers->isChecked());
}

// --- Load and store --------------------------------------------------------

void TfLoadingSettings::read_settings()
{
    // Without a main window or its settings the widgets keep the values they have.
    if (fMain && fMain->MainSettings)
        read_settings(*fMain->MainSettings);
}

void TfLoadingSettings::write_settings()
{
    if (!fMain || !fMain->MainSettings)
        return;
    write_settings(*fMain->MainSettings);
    // The tips depend on the reading options (resolution, layers, pages).
    fMain->update_tips();
}

// Fills all pages from the settings. A setter here fires its slot only when the value really
// changes, so the enabling rules are also called directly after their boxes are set. Spin boxes
// and sliders clamp: a stored loading resolution of 0 shows as 1, and OK would then store 1.
void TfLoadingSettings::read_settings(const TMainSettings& s)
{
    auto q = [](const std::string& t) { return QString::fromStdString(t); };
    // 0, 1
    cbSkipBlank->setChecked(s.skip_blank);
    TrackBar1->setValue(s.skip_blank_accuracy);
    // Called directly because setting an unchanged value sends no signal. The slider starts at its
    // minimum 10, so loading an accuracy of 10 would otherwise leave the label at its first text,
    // 80%.
    TrackBar1Change();
    cbShowTransparency->setChecked(s.show_transp);
    // The settings hold three channels and no alpha, so the swatch is always filled opaque.
    Color1->set_fill(QColor(s.transp_red, s.transp_green, s.transp_blue, 255));
    // 2
    if (s.raw_white_balance == 1)
        RadioButton1->setChecked(true);
    else if (s.raw_white_balance == 2)
        RadioButton2->setChecked(true);
    else if (s.raw_white_balance == 3)
        RadioButton3->setChecked(true);
    TrackBar2->setValue(s.raw_brightness);
    // An index outside the list keeps the item already chosen. Passing it on would leave the combo
    // with no item, and the next store would save -1.
    ComboBox1->setCurrentIndex(s.raw_interpolation >= 0 && s.raw_interpolation < ComboBox1->count()
                                   ? s.raw_interpolation
                                   : ComboBox1->currentIndex());
    CheckBox1->setChecked(s.raw_half_size);
    CheckBox2->setChecked(s.raw_denoise);
    CheckBox3->setChecked(s.raw_auto_color);
    CheckBox4->setChecked(s.raw_16bit);
    CheckBox55->setChecked(s.raw_jpeg);
    // 3
    CheckBox8->setChecked(s.rasterize_vector);
    CheckBox5->setChecked(s.swf_extract_images);
    edZoom->setValue(s.vector_zoom);
    CheckBox21->setChecked(s.emf_xps);
    CheckBox22->setChecked(s.svg_remove_back);
    // 4
    SpinBox1->setValue(s.adobe_res);
    // Looks the stored code up in the table: 8 is at index 3, which selects the grayscale item. A
    // code that is not in the table leaves the combo as it was.
    for (int i = 0; i < static_cast<int>(kColorResCodes.size()); ++i)
        if (kColorResCodes[i] == s.adobe_color_res)
            ComboBox3->setCurrentIndex(i);
    CheckBox10->setChecked(s.adobe_aa);
    CheckBox11->setChecked(s.adobe_extract_images);
    CheckBox12->setChecked(s.adobe_alpha);
    Edit3->setText(q(s.adobe_font_path));
    // 5, 6
    (s.psd_load_layers ? RadioButton8 : RadioButton7)->setChecked(true);
    AdvSpinEdit4->setValue(s.raw_bmp_width);
    AdvSpinEdit5->setValue(s.raw_bmp_height);
    AdvSpinEdit1->setValue(s.raw_bmp_hsize);
    AdvSpinEdit2->setValue(s.raw_bmp_ralign);
    AdvSpinEdit3->setValue(s.raw_bmp_bpc);
    (s.raw_bmp_order == 1 ? RadioButton9 : RadioButton10)->setChecked(true);
    // 7
    SpinBox2->setValue(s.stl_x);
    SpinBox3->setValue(s.stl_y);
    SpinBox4->setValue(s.stl_z);
    CheckBox13->setChecked(s.stl_multi_frames);
    SpinBox5->setValue(s.stl_frames);
    CheckBox14->setChecked(s.stl_change_x);
    SpinBox6->setValue(s.stl_x_from);
    AdvSpinEdit6->setValue(s.stl_x_to);
    CheckBox15->setChecked(s.stl_change_y);
    AdvSpinEdit7->setValue(s.stl_y_from);
    AdvSpinEdit8->setValue(s.stl_y_to);
    CheckBox16->setChecked(s.stl_change_z);
    AdvSpinEdit9->setValue(s.stl_z_from);
    AdvSpinEdit10->setValue(s.stl_z_to);
    CheckBox13Change();
    // 8
    CheckBox17->setChecked(s.exr_hdr_24bit);
    // 9
    sel_svg = -1;
    // clear() deletes the rows, so the remembered selection is dropped first and row 0 is chosen
    // once the list is refilled.
    ListBox2->clear();
    for (const TSVGReplaceFonts& f : s.svg_fonts)
        add_svg_row(q(f.font1).trimmed(), q(f.font2).trimmed());
    if (ListBox2->topLevelItemCount() > 0)
        select_svg_item(0);
    CheckBox18->setChecked(s.svg_replace_fonts);
    // Needed even when the box did not change, because the number of rows may have, and the minus
    // and edit buttons depend on it. It must follow the filling of the list.
    CheckBox18Change();
    // 10
    sel_plt = -1;
    ListBox1->clear();
    for (const TPLTPens& pen : s.plt_pens) {
        // The channels start at 0, so a colour text that sets none of them gives a black pen.
        std::uint8_t r = 0, g = 0, b = 0;
        parse_rgb(pen.color, r, g, b);
        add_plt_row(QString::number(pen.num), q(pen.width).trimmed(), QColor(r, g, b));
    }
    if (ListBox1->topLevelItemCount() > 0)
        select_plt_item(0);
    CheckBox19->setChecked(s.plt_apply_pens);
    CheckBox19Change();
    // The sign carries the switch: 150 checks the box and shows 150, while -150 unchecks it and
    // still shows 150. A stored 0 reads as off, and the spin box raises it to its minimum of 1.
    CheckBox20->setChecked(s.plt_font_scale > 0);
    SpinBox8->setValue(std::abs(s.plt_font_scale));
    CheckBox20Change();
    // 12 to 15
    auto set_index = [](QComboBox* c, int i) {
        // An index outside the list leaves the combo's current item in place instead of clearing
        // it.
        if (i >= 0 && i < c->count())
            c->setCurrentIndex(i);
    };
    set_index(ComboBox5, s.svs_level);
    set_index(ComboBox6, s.sid_level);
    set_index(ComboBox8, s.fit_option);
    set_index(ComboBox7, s.txt_paper);
    set_index(ComboBox9, s.txt_landscape);
    SpinBox7->setValue(s.txt_font_size);
    // 16
    if (s.multipage_loading == 0)
        rbConvertEveryPage->setChecked(true);
    else if (s.multipage_loading == 1)
        rbConvertNumbers->setChecked(true);
    Edit1->setText(q(s.loading_pages));
    cbPagesLimit->setChecked(s.pages_limit > 0);
    sbPagesLimit->setValue(std::abs(s.pages_limit));
    if (s.multipage_actions == 0)
        rbApplyToEveryPage->setChecked(true);
    else if (s.multipage_actions == 1)
        rbApplyToNumbers->setChecked(true);
    Edit2->setText(q(s.actions_pages));
    // These three calls also cover the case where no radio or check box changed state above and so
    // no signal was sent.
    rbConvertEveryPageChange();
    rbApplyToEveryPageChange();
    cbPagesLimitChange();
    // 17
    CheckBox27->setChecked(s.v2r_improve);
    // One marker stands for a whole group, and the semicolons on both sides make it match a whole
    // entry. The text ";dxf;dwg;svg;" checks CheckBox26 and CheckBox29. A text with ";dwg;" but no
    // ";dxf;" leaves CheckBox26 unchecked, so both markers must be written together.
    const QString formats = q(s.v2r_formats);
    CheckBox26->setChecked(formats.contains(QLatin1String(";dxf;")));
    CheckBox25->setChecked(formats.contains(QLatin1String(";dwf;")));
    CheckBox24->setChecked(formats.contains(QLatin1String(";plt;")));
    CheckBox23->setChecked(formats.contains(QLatin1String(";gbr;")));
    CheckBox28->setChecked(formats.contains(QLatin1String(";pdf;")));
    CheckBox29->setChecked(formats.contains(QLatin1String(";svg;")));
    SpinBox9->setValue(s.v2r_width);
    SpinBox10->setValue(s.v2r_height);
    SpinBox11->setValue(s.v2r_line_width);
    CheckBox27Change();
    // 18
    CheckBox6->setChecked(s.dxf_dwg_gray);
    CheckBox7->setChecked(s.dxf_dwg_loading_units > 0);
    CheckBox7Change();
    // Set first so that a value outside 1 to 5 falls back to mm. A stored -3 leaves the box off
    // but still selects feet, at index 2.
    ComboBox2->setCurrentIndex(0);
    const int units = std::abs(s.dxf_dwg_loading_units);
    if (units >= 1 && units <= 5)
        ComboBox2->setCurrentIndex(units - 1);
    CheckBox9->setChecked(s.dxf_dwg_extract_layers);
    if (s.dxf_dwg_layout == 0)
        RadioButton4->setChecked(true);
    if (s.dxf_dwg_layout == 1)
        RadioButton5->setChecked(true);
    if (s.dxf_dwg_layout == 2)
        RadioButton6->setChecked(true);
    cbSkipBlankChange();
}

// Copies the widgets into the settings object it is given and nothing more; refreshing the main
// window is left to the version without arguments. Where no radio of a group is checked, most
// fields keep their old value.
void TfLoadingSettings::write_settings(TMainSettings& s)
{
    auto text = [](const QLineEdit* e) { return single_line(e->text()).toStdString(); };
    // 0, 1
    s.skip_blank = cbSkipBlank->isChecked();
    s.skip_blank_accuracy = TrackBar1->value();
    s.show_transp = cbShowTransparency->isChecked();
    // The fill is read as ARGB and split by bytes: 0xFF3366CC gives red 51, green 102 and blue
    // 204. The alpha byte is dropped.
    const quint32 colour = ui::to_argb(Color1->fill());
    s.transp_red = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
    s.transp_green = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    s.transp_blue = static_cast<std::uint8_t>(colour & 0xFF);
    // 2
    if (RadioButton1->isChecked())
        s.raw_white_balance = 1;
    else if (RadioButton2->isChecked())
        s.raw_white_balance = 2;
    else if (RadioButton3->isChecked())
        s.raw_white_balance = 3;
    s.raw_brightness = TrackBar2->value();
    s.raw_interpolation = ComboBox1->currentIndex();
    s.raw_half_size = CheckBox1->isChecked();
    s.raw_denoise = CheckBox2->isChecked();
    s.raw_auto_color = CheckBox3->isChecked();
    s.raw_16bit = CheckBox4->isChecked();
    s.raw_jpeg = CheckBox55->isChecked();
    // 3
    s.rasterize_vector = CheckBox8->isChecked();
    s.swf_extract_images = CheckBox5->isChecked();
    s.vector_zoom = edZoom->value();
    s.emf_xps = CheckBox21->isChecked();
    s.svg_remove_back = CheckBox22->isChecked();
    // 4
    s.adobe_res = SpinBox1->value();
    // An index of -1 means that no item is chosen. It must not reach the table, and the stored
    // code then stays as it was.
    if (ComboBox3->currentIndex() >= 0)
        s.adobe_color_res = kColorResCodes[ComboBox3->currentIndex()];
    s.adobe_aa = CheckBox10->isChecked();
    s.adobe_extract_images = CheckBox11->isChecked();
    s.adobe_alpha = CheckBox12->isChecked();
    s.adobe_font_path = text(Edit3);
    // 5, 6
    s.psd_load_layers = RadioButton8->isChecked();
    s.raw_bmp_width = AdvSpinEdit4->value();
    s.raw_bmp_height = AdvSpinEdit5->value();
    s.raw_bmp_hsize = AdvSpinEdit1->value();
    s.raw_bmp_ralign = AdvSpinEdit2->value();
    s.raw_bmp_bpc = AdvSpinEdit3->value();
    // Stored as 1 for planar and 2 for interleaved. Loading treats any value other than 1 as
    // interleaved.
    if (RadioButton9->isChecked())
        s.raw_bmp_order = 1;
    if (RadioButton10->isChecked())
        s.raw_bmp_order = 2;
    // 7
    s.stl_x = SpinBox2->value();
    s.stl_y = SpinBox3->value();
    s.stl_z = SpinBox4->value();
    s.stl_multi_frames = CheckBox13->isChecked();
    s.stl_frames = SpinBox5->value();
    s.stl_change_x = CheckBox14->isChecked();
    s.stl_x_from = SpinBox6->value();
    s.stl_x_to = AdvSpinEdit6->value();
    s.stl_change_y = CheckBox15->isChecked();
    s.stl_y_from = AdvSpinEdit7->value();
    s.stl_y_to = AdvSpinEdit8->value();
    s.stl_change_z = CheckBox16->isChecked();
    s.stl_z_from = AdvSpinEdit9->value();
    s.stl_z_to = AdvSpinEdit10->value();
    // 8
    s.exr_hdr_24bit = CheckBox17->isChecked();
    // 9: an empty list never turns the option on.
    s.svg_replace_fonts = false;
    // Sized to the number of rows, so rows removed in the window disappear from the settings as
    // well.
    s.svg_fonts.resize(ListBox2->topLevelItemCount());
    if (!s.svg_fonts.empty()) {
        // With the option off the rows are still stored, so the list comes back when the user
        // turns the option on again.
        s.svg_replace_fonts = CheckBox18->isChecked();
        for (int i = 0; i < ListBox2->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = ListBox2->topLevelItem(i);
            s.svg_fonts[i] = {single_line(row->text(0)).toStdString(), single_line(row->text(1)).toStdString()};
        }
    }
    // 10
    s.plt_apply_pens = false;
    s.plt_pens.resize(ListBox1->topLevelItemCount());
    if (!s.plt_pens.empty()) {
        s.plt_apply_pens = CheckBox19->isChecked();
        for (int i = 0; i < ListBox1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = ListBox1->topLevelItem(i);
            // The colour is read from the data of column 2, where add_plt_row and PLTEditClick put
            // it; that cell has no text.
            const QColor c = row->data(2, Qt::UserRole).value<QColor>();
            s.plt_pens[i].num = str_to_int_or_zero(row->text(0).toStdString());
            s.plt_pens[i].width = single_line(row->text(1)).toStdString();
            // Written as decimal channels, so red 10, green 20, blue 30 becomes "rgb(10, 20, 30)".
            // Loading passes this same text to parse_rgb, so the two must keep to one form.
            s.plt_pens[i].color = "rgb(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " +
                                  std::to_string(c.blue()) + ")";
        }
    }
    s.plt_font_scale = signed_value(CheckBox20->isChecked(), SpinBox8->value());
    // 12 to 15
    s.scn_level = ComboBox5->currentIndex();
    s.svs_level = ComboBox5->currentIndex();
    s.sid_level = ComboBox6->currentIndex();
    s.fit_option = ComboBox8->currentIndex();
    s.txt_paper = ComboBox7->currentIndex();
    s.txt_landscape = ComboBox9->currentIndex();
    s.txt_font_size = SpinBox7->value();
    // 16
    if (rbConvertEveryPage->isChecked())
        s.multipage_loading = 0;
    if (rbConvertNumbers->isChecked())
        s.multipage_loading = 1;
    s.loading_pages = text(Edit1);
    // Any state other than "every page" is stored as 1, so this field is always written, unlike
    // multipage_loading above.
    s.multipage_actions = rbApplyToEveryPage->isChecked() ? 0 : 1;
    s.actions_pages = text(Edit2);
    s.pages_limit = signed_value(cbPagesLimit->isChecked(), sbPagesLimit->value());
    // 17
    s.v2r_improve = CheckBox27->isChecked();
    // The leading semicolon lets the first entry match a marker such as ";dxf;" on loading. With
    // nothing checked the stored text is just ";".
    std::string formats = ";";
    if (CheckBox26->isChecked())
        formats += "dxf;dwg;";
    if (CheckBox25->isChecked())
        formats += "dwf;cgm;";
    if (CheckBox24->isChecked())
        formats += "plt;hpg;hpgl;";
    if (CheckBox23->isChecked())
        formats += "gbr;";
    if (CheckBox28->isChecked())
        formats += "pdf;eps;ps;";
    if (CheckBox29->isChecked())
        formats += "svg;";
    s.v2r_formats = formats;
    s.v2r_width = SpinBox9->value();
    s.v2r_height = SpinBox10->value();
    s.v2r_line_width = SpinBox11->value();
    // 18
    s.dxf_dwg_gray = CheckBox6->isChecked();
    // The index is raised by 1 because the sign shows whether the option is on, and 0 could not
    // carry one. Feet, at index 2, is stored as 3 when on and -3 when off.
    s.dxf_dwg_loading_units = signed_value(CheckBox7->isChecked(), ComboBox2->currentIndex() + 1);
    s.dxf_dwg_extract_layers = CheckBox9->isChecked();
    if (RadioButton4->isChecked())
        s.dxf_dwg_layout = 0;
    else if (RadioButton5->isChecked())
        s.dxf_dwg_layout = 1;
    else if (RadioButton6->isChecked())
        s.dxf_dwg_layout = 2;
}

// --- The two lists ---------------------------------------------------------

QTreeWidgetItem* TfLoadingSettings::add_svg_row(const QString& font1, const QString& font2)
{
    // Passing the list as parent appends the row at the end, which is why SVGPlusClick then
    // selects the last index.
    auto* row = new QTreeWidgetItem(ListBox2, {font1, font2});
    row->setData(0, Qt::UserRole, QStringLiteral("ListBoxItem1StyleSVG1"));
    set_row_background(row, kRowNormal);
    return row;
}

QTreeWidgetItem* TfLoadingSettings::add_plt_row(const QString& num, const QString& width, const QColor& colour)
{
    auto* row = new QTreeWidgetItem(ListBox1, {num, width, QString()});
    row->setData(0, Qt::UserRole + 1, QStringLiteral("ListBoxItem1StylePLT1"));
    // The colour is kept twice: as data, which storing and editing read, and as the cell's
    // background, which the user sees. Code that changes one must change the other.
    row->setData(2, Qt::UserRole, colour);
    row->setBackground(2, colour);
    set_row_background(row, kRowNormal);
    return row;
}

void TfLoadingSettings::deselect_svg_item(int i)
{
    if (QTreeWidgetItem* row = ListBox2->topLevelItem(i))
        set_row_background(row, kRowNormal);
}

// Moves the highlight from the old row to row i and remembers i. An index without a row paints
// nothing, since topLevelItem then returns null, but it is still remembered, so users of sel_svg
// check for the row again.
void TfLoadingSettings::select_svg_item(int i)
{
    if (sel_svg >= 0)
        deselect_svg_item(sel_svg);
    if (QTreeWidgetItem* row = ListBox2->topLevelItem(i))
        set_row_background(row, kRowSelected);
    sel_svg = i;
}

void TfLoadingSettings::deselect_plt_item(int i)
{
    if (QTreeWidgetItem* row = ListBox1->topLevelItem(i))
        set_row_background(row, kRowNormal);
}

// Pen rows work like the font rows, but the highlight covers only the number and width columns, so
// the pen colour stays visible on the selected row.
void TfLoadingSettings::select_plt_item(int i)
{
    if (sel_plt >= 0)
        deselect_plt_item(sel_plt);
    if (QTreeWidgetItem* row = ListBox1->topLevelItem(i))
        set_row_background(row, kRowSelected);
    sel_plt = i;
}

void TfLoadingSettings::SVGPlusClick()
{
    if (QWidget* f = focusWidget())
        f->clearFocus();
    // The dialog is shared with SVGEditClick and may still hold the texts of an edited row, so
    // both fields are emptied first.
    fNewEditSVGFonts->Edit1->clear();
    fNewEditSVGFonts->Edit2->clear();
    fNewEditSVGFonts->exec();
    // ok1 is the dialog's answer after exec. Unless it is set, the list and the selection stay as
    // they were.
    if (!fNewEditSVGFonts->ok1)
        return;
    add_svg_row(fNewEditSVGFonts->Edit1->text().trimmed(), fNewEditSVGFonts->Edit2->text().trimmed());
    // The new row is selected before the rule runs, and the rule then enables minus and edit if
    // this was the first row.
    select_svg_item(ListBox2->topLevelItemCount() - 1);
    CheckBox18Change();
}

void TfLoadingSettings::SVGEditClick()
{
    // With no selection sel_svg is -1, for which topLevelItem returns null, and nothing opens.
    QTreeWidgetItem* row = ListBox2->topLevelItem(sel_svg);
    if (!row)
        return;
    if (QWidget* f = focusWidget())
        f->clearFocus();
    fNewEditSVGFonts->Edit1->setText(row->text(0));
    fNewEditSVGFonts->Edit2->setText(row->text(1));
    fNewEditSVGFonts->exec();
    if (!fNewEditSVGFonts->ok1)
        return;
    row->setText(0, fNewEditSVGFonts->Edit1->text().trimmed());
    row->setText(1, fNewEditSVGFonts->Edit2->text().trimmed());
}

void TfLoadingSettings::SVGMinusClick()
{
    // Without a selection the first row is meant. The test that follows stops the removal when the
    // list is empty, where index 0 is already past the end.
    const int at = std::max(sel_svg, 0);
    if (at >= ListBox2->topLevelItemCount())
        return;
    // takeTopLevelItem passes ownership to the caller, so the row has to be deleted here.
    delete ListBox2->takeTopLevelItem(at);
    // Forgotten before the next select, because the old index now names a different row or none.
    // The row that moved up is chosen, or the new last one: removing index 2 of 3 rows leaves n =
    // 2 and selects min(2, 1) = 1.
    sel_svg = -1;
    if (const int n = ListBox2->topLevelItemCount(); n > 0)
        select_svg_item(std::min(at, n - 1));
    // Removing the last row must turn minus and edit off, and the rule sees that from the row
    // count.
    CheckBox18Change();
}

void TfLoadingSettings::PLTPlusClick()
{
    if (QWidget* f = focusWidget())
        f->clearFocus();
    // A new pen starts from number 1 and width 0.4, whatever pen the shared dialog edited last.
    fNewEditPLTColors->SpinBox1->setValue(1);
    fNewEditPLTColors->Edit2->setText(QStringLiteral("0.4"));
    fNewEditPLTColors->exec();
    if (!fNewEditPLTColors->ok1)
        return;
    add_plt_row(fNewEditPLTColors->SpinBox1->text().trimmed(), fNewEditPLTColors->Edit2->text().trimmed(),
                fNewEditPLTColors->Rectangle1->fill());
    select_plt_item(ListBox1->topLevelItemCount() - 1);
    CheckBox19Change();
}

void TfLoadingSettings::PLTEditClick()
{
    QTreeWidgetItem* row = ListBox1->topLevelItem(sel_plt);
    if (!row)
        return;
    if (QWidget* f = focusWidget())
        f->clearFocus();
    // Number, width and colour are all loaded from the row, so confirming without a change writes
    // the same pen back.
    fNewEditPLTColors->SpinBox1->setValue(str_to_int_or_zero(row->text(0).toStdString()));
    fNewEditPLTColors->Edit2->setText(row->text(1));
    fNewEditPLTColors->Rectangle1->set_fill(row->data(2, Qt::UserRole).value<QColor>());
    fNewEditPLTColors->exec();
    if (fNewEditPLTColors->ok1) {
        const QColor c = fNewEditPLTColors->Rectangle1->fill();
        row->setText(0, fNewEditPLTColors->SpinBox1->text().trimmed());
        row->setText(1, fNewEditPLTColors->Edit2->text().trimmed());
        // Data and background are set together, as in add_plt_row; with only the background
        // changed, OK would store the old colour.
        row->setData(2, Qt::UserRole, c);
        row->setBackground(2, c);
    }
    CheckBox19Change();
}

void TfLoadingSettings::PLTMinusClick()
{
    const int at = std::max(sel_plt, 0);
    if (at >= ListBox1->topLevelItemCount())
        return;
    delete ListBox1->takeTopLevelItem(at);
    // As with the fonts, the index is dropped before a neighbour is selected. If the only pen is
    // removed, n is 0 and sel_plt stays at -1, so PLTEditClick then does nothing.
    sel_plt = -1;
    if (const int n = ListBox1->topLevelItemCount(); n > 0)
        select_plt_item(std::min(at, n - 1));
    CheckBox19Change();
}

void TfLoadingSettings::Button3Click()
{
    // The choice goes only into the swatch; the settings get it when the pages are stored.
    pick_colour(Color1);
}

void TfLoadingSettings::Button1Click()
{
    // Held from before the folder dialog opens until the method returns. It is tied to the page
    // control because that control may be sitting in a drop-down panel at the time.
    const TPanelDialogGuard guard(TabControl1);
    // An empty result means no folder was chosen, and the old path is kept.
    const QString folder = choose_folder(this, QStringLiteral("Select folder"), QString());
    if (!folder.isEmpty())
        Edit3->setText(folder);
}

// --- Showing, menu, keys ---------------------------------------------------

void TfLoadingSettings::init_view()
{
    if (!fMain)
        return;
    // The size difference is scaled by scale_k, rounded and then halved. With a main window 1000
    // wide, this one 720 and a scale of 1.5, the offset is 280 * 1.5 / 2 = 210 from the main
    // window's left edge.
    const double k = fMain->scale_k;
    move(fMain->x() + static_cast<int>(std::lrint((fMain->width() - width()) * k)) / 2,
         fMain->y() + static_cast<int>(std::lrint((fMain->height() - height()) * k)) / 2);
}

void TfLoadingSettings::showEvent(QShowEvent* e)
{
    // Runs at each showing. Since the settings are read again here and written only on OK, edits
    // left behind by closing the window another way are replaced at the next opening.
    QDialog::showEvent(e);
    if (QWidget* f = focusWidget())
        f->clearFocus();
    restyle_menu(ind);
    for (QRadioButton* entry : menu)
        if (ui::tag(entry) == ind && entry->isVisible()) {
            // The entry of the current page takes the focus only for a moment, so the window opens
            // with no entry focused. A hidden entry is passed over by the visibility test above.
            entry->setFocus();
            if (QWidget* f = focusWidget())
                f->clearFocus();
        }
    centre_on_main();
    // The page control comes back from a panel at its own place.
    reclaim_pages();
    read_settings();
}

void TfLoadingSettings::AdvOkClick()
{
    // Stored before accept, so code that runs once the dialog has closed already finds the new
    // settings.
    write_settings();
    accept();
}

void TfLoadingSettings::RadioButton_01Click(QRadioButton* entry)
{
    // A click can also bring the focus, which may have started the timer. Stopping it keeps the
    // menu from scrolling half a second after the user has already picked a page.
    Timer1->stop();
    TabControl1->setCurrentIndex(ui::tag(entry));
    restyle_menu(ui::tag(entry));
}

void TfLoadingSettings::menu_entry_focused(QRadioButton* entry)
{
    // Page 17 has a high number but stands sixth in the menu, so for this test it counts as a page
    // near the top. The timer still gets the real tag.
    int k = ui::tag(entry);
    if (k == 17)
        k = 3;
    const int offset = VertScrollBox1->verticalScrollBar()->value();
    // Scrolling is asked for only when the entry probably lies at the other end. Focus on page 12
    // with the menu at the top starts the timer, and so does page 2 with the menu scrolled down;
    // page 12 with the menu already scrolled does not.
    if ((k > 9 && offset == 0) || (k < 9 && offset > 0)) {
        ui::set_tag(Timer1, ui::tag(entry));
        Timer1->start();
    }
}

void TfLoadingSettings::Timer1Timer()
{
    // Stopped first, so each start leads to a single scroll.
    Timer1->stop();
    const int k = ui::tag(Timer1);
    QScrollBar* bar = VertScrollBox1->verticalScrollBar();
    // Pages 9 to 16 close the menu, so it goes to the bottom; pages 0 to 5, 17 and 18 open it, so
    // it goes to the top. Pages 6 to 8 are in the middle and leave the position alone.
    if (k >= 9 && k <= 16)
        bar->setValue(bar->maximum());
    else if (k <= 5 || k == 17 || k == 18)
        bar->setValue(bar->minimum());
}

bool TfLoadingSettings::eventFilter(QObject* watched, QEvent* e)
{
    if (auto* entry = qobject_cast<QRadioButton*>(watched); entry && std::find(menu.begin(), menu.end(), entry) != menu.end()) {
        // Looked up before the switch so that entering or leaving with the mouse never overwrites
        // the mark of the current entry.
        const bool current = menu_style(entry) == QLatin1String(kMenuStyleCurrent);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // The focus that comes with a press can have started the timer; stopping it here keeps
            // the entry from moving away under the mouse before the click is complete.
            Timer1->stop();
            break;
        case QEvent::Enter:
            if (!current)
                entry->setProperty("StyleLookup", QString::fromLatin1(kMenuStyleHover));
            break;
        case QEvent::Leave:
            if (!current)
                entry->setProperty("StyleLookup", QString::fromLatin1(kMenuStyleNormal));
            break;
        case QEvent::FocusIn:
            menu_entry_focused(entry);
            break;
        default:
            break;
        }
        // False lets the radio button handle the event itself as well; this branch only watches.
        return false;
    }
    if (watched == Color1 && e->type() == QEvent::MouseButtonRelease) {
        Button3Click();
        // True ends the event here, since the release has already opened the colour choice.
        return true;
    }
    if ((watched == ListBox1 || watched == ListBox2) && e->type() == QEvent::Resize) {
        // The rules copy the list's new size to its veil. Both run whichever list changed, which
        // is harmless because they only apply the current state.
        CheckBox18Change();
        CheckBox19Change();
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace frontend
