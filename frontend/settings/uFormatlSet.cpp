/*
 * Builds the modal settings window with one page per output format and a strip of tabs in rows,
 * and moves values between the pages and `TMainSettings`. Every showing reads all pages and
 * selects the tab of the current output format; OK writes all pages back, Cancel writes none.
 * `lay_out_strip` gives each tab a code of row * 100 + page, which `select_tab` and `set_page`
 * rely on, so it has to run before them; the first `showEvent` sees to that. `TabControl1` may be
 * on loan to the drop-down panel, so code that sizes it checks its parent first.
 */
#include "frontend/settings/uFormatlSet.h"

#include "frontend/main/umain.h"
#include "frontend/settings/drop_down_panel.h"
#include "frontend/settings/main_settings.h"
#include "frontend/settings/option_host_panel.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uFormatSettingsPanel.h"
#include "platform/ui/ui.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>


namespace frontend {

// Points at the window constructed last; the destructor clears it only if it still points at the
// window being destroyed.
TfFormatSet* fFormatSet = nullptr;

namespace {

constexpr int kWidth = 600, kHeight = 580;
constexpr int kButtonsHeight = 52;
constexpr int kStripTop = 8, kStripSide = 8;

// The strip's labels in strip order, with their pages.
const std::pair<const char*, FormatPage> kStripTabs[TfFormatSet::kTabs] = {
    {"AI", kPageAI},   {"AVIF", kPageAVIF}, {"BPG", kPageBPG}, {"BMP", kPageBMP}, {"DXF", kPageDXF},
    {"DWG", kPageDWG}, {"EPS/PS", kPageEPS}, {"GBR", kPageGBR}, {"GIF", kPageGIF}, {"ICO", kPageICO},
    {"JP2", kPageJP2}, {"JPG", kPageJPG},  {"JXL", kPageJXL}, {"JXR", kPageJXR}, {"HPG", kPageHPG},
    {"PCL", kPagePCL}, {"PCX", kPagePCX},  {"PDF", kPagePDF}, {"PLT", kPagePLT}, {"PNG", kPagePNG},
    {"SHP", kPageSHP}, {"SVG", kPageSVG},  {"TGA", kPageTGA}, {"TIF", kPageTIF}, {"WebP", kPageWebP},
    {"X3D", kPageX3D},
};

} // namespace

TfFormatSet::TfFormatSet(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fFormatSet"));
    setWindowTitle(QLatin1Char(' ') + QStringLiteral("Formats saving settings").trimmed());
    setModal(true);
    resize(kWidth, kHeight);
    if (fMain)
        fMain->add_screenshot_key(this);
    // The strip is laid out once, for this width.
    setMinimumSize(kWidth, 460);
    // Minimum and maximum width are equal, so only the height can change and resizeEvent need not
    // break the tabs into rows again.
    setMaximumWidth(kWidth);

    StripBand = new ui::Shape(this, QStringLiteral("Rectangle1"));
    static_cast<ui::Shape*>(StripBand)->set_fill(ui::argb(kTabNormal));
    FlowLayout1 = new QWidget(this);
    FlowLayout1->setObjectName(QStringLiteral("FlowLayout1"));
    for (int i = 0; i < kTabs; ++i) {
        auto* tab = new TTabLabel(FlowLayout1, QStringLiteral("Label_%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                  QString::fromLatin1(kStripTabs[i].first), kStripTabs[i].second);
        tabs_.push_back(tab);
        // The code is read at the time of the click, because lay_out_strip assigns it later. A
        // code of 205 means row 2, page 5.
        connect(tab, &TTabLabel::clicked, this, [this](TTabLabel* t) { select_tab(t->code() / 100, t->code() % 100); });
        connect(tab, &TTabLabel::hovered, this, [](TTabLabel* t, bool entered) {
            if (!t->selected())
                t->paint(entered ? kTabHover : kTabNormal);
        });
    }
    nTabs = static_cast<int>(tabs_.size());
    // tabs_ keeps the original order for searching and for a new layout; strip_ is the order on
    // screen, which select_tab changes.
    strip_ = tabs_;

    PageArea = new QWidget(this);
    PageArea->setObjectName(QStringLiteral("PageArea"));
    TabControl1 = new QStackedWidget(PageArea);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    // The page number doubles as the stack index, so pages are added in number order. Object names
    // count from 1: page 0 is TabItem1.
    for (int i = 0; i < kFormatPages; ++i) {
        pages[i] = new QWidget(TabControl1);
        pages[i]->setObjectName(QStringLiteral("TabItem%1").arg(i + 1));
        TabControl1->addWidget(pages[i]);
    }
    build_raster_pages();
    build_document_pages();
    apply_rules();

    AdvOk = new QPushButton(QStringLiteral("OK"), this);
    AdvOk->setObjectName(QStringLiteral("AdvOk"));
    AdvCancel = new QPushButton(QStringLiteral("Cancel"), this);
    AdvCancel->setObjectName(QStringLiteral("AdvCancel"));
    for (QPushButton* b : {AdvOk, AdvCancel}) {
        b->setFixedSize(96, 28);
        // Buttons in a QDialog are auto-default, so Enter in an input field could otherwise press
        // one of them.
        b->setAutoDefault(false);
    }
    connect(AdvOk, &QPushButton::clicked, this, &TfFormatSet::AdvOkClick);
    connect(AdvCancel, &QPushButton::clicked, this, &QDialog::reject);
    fFormatSet = this;
}

TfFormatSet::~TfFormatSet()
{
    if (fFormatSet == this)
        fFormatSet = nullptr;
}

void TfFormatSet::connect_swatch(const Swatch& s)
{
    // The lambda keeps a copy of this pointer, so it does not depend on `s` outliving the call.
    // The button and the coloured shape both lead to choose_swatch_colour.
    ui::Shape* fill = s.fill;
    connect(s.button, &QPushButton::clicked, this, [this, fill] { choose_swatch_colour(fill); });
    fill->installEventFilter(this);
    // eventFilter recognises a swatch by this property and then casts to ui::Shape, so it may be
    // set on shapes only.
    fill->setProperty("swatch", true);
}

void TfFormatSet::choose_swatch_colour(ui::Shape* swatch)
{
    pick_colour(swatch);
}

void TfFormatSet::choose_icc(QLineEdit* box)
{
    // Stays in force until the function returns, and so covers the whole time the file dialog is
    // open.
    const TPanelDialogGuard guard(TabControl1);
    const QString f = choose_file(this, QStringLiteral("ICC profile"), QStringLiteral("ICC profiles (*.icc *.icm)"));
    // An empty name means no file was chosen; the box then keeps its text.
    if (!f.isEmpty())
        box->setText(f);
}

bool TfFormatSet::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && watched->property("swatch").toBool()) {
        auto* me = static_cast<QMouseEvent*>(e);
        auto* swatch = static_cast<ui::Shape*>(watched);
        // Like a button, a swatch reacts only if it is enabled and the left button is released
        // inside it; dragging off before release cancels the click. Other releases on a swatch are
        // swallowed too.
        if (me->button() == Qt::LeftButton && swatch->isEnabled() && swatch->rect().contains(me->position().toPoint()))
            choose_swatch_colour(swatch);
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// --- Load and store --------------------------------------------------------------

void TfFormatSet::apply_rules()
{
    // Runs the rules in list order, each through a member pointer, so a new rule needs the same
    // signature as the others.
    for (auto rule : {&TfFormatSet::rule_png, &TfFormatSet::rule_gif, &TfFormatSet::rule_tif, &TfFormatSet::rule_ico,
                      &TfFormatSet::rule_pdf_user_password, &TfFormatSet::rule_pdf_owner_password,
                      &TfFormatSet::rule_pdf_compression, &TfFormatSet::rule_pdf_cmyk, &TfFormatSet::rule_pdf_icc,
                      &TfFormatSet::rule_pdf_resolution, &TfFormatSet::rule_pdf_searchable,
                      &TfFormatSet::rule_pdf_rotation, &TfFormatSet::rule_ai_compression, &TfFormatSet::rule_ai_icc,
                      &TfFormatSet::rule_svg_raster, &TfFormatSet::rule_svg_stroke, &TfFormatSet::rule_svg_color,
                      &TfFormatSet::rule_plt_type, &TfFormatSet::rule_plt_pen, &TfFormatSet::rule_pcl_printer,
                      &TfFormatSet::rule_shp})
        (this->*rule)();
}

void TfFormatSet::read_settings(TMainSettings& s)
{
    read_raster(s);
    read_document(s);
    // The rules whose outcome depends on their order run once more, in it.
    rule_tif();
    // This order is not that of apply_rules: there rule_pdf_searchable and rule_pdf_rotation come
    // before rule_svg_raster, here after rule_plt_pen. A call to apply_rules is therefore no
    // substitute.
    rule_pdf_compression();
    rule_pdf_cmyk();
    rule_pdf_icc();
    rule_svg_raster();
    rule_plt_pen();
    rule_pdf_searchable();
    rule_svg_stroke();
    rule_pdf_rotation();
}

void TfFormatSet::read_settings()
{
    // Without a main window or its settings the pages keep what they show.
    if (fMain && fMain->MainSettings)
        read_settings(*fMain->MainSettings);
}

void TfFormatSet::write_settings(TMainSettings& s) const
{
    write_raster(s);
    write_document(s);
}

void TfFormatSet::write_settings() const
{
    if (fMain && fMain->MainSettings)
        write_settings(*fMain->MainSettings);
}

void TfFormatSet::AdvOkClick()
{
    hide();
    write_settings();
    accept();
}

// --- The tab strip ----------------------------------------------------------------

TTabLabel* TfFormatSet::tab_of(int page) const
{
    // Gives a null pointer for a page that has no tab.
    for (TTabLabel* t : tabs_)
        if (t->page() == page)
            return t;
    return nullptr;
}

void TfFormatSet::flow(int width)
{
    int x = 0, y = 0;
    for (TTabLabel* t : strip_) {
        // The test x > 0 lets a label wider than the strip stand alone in its row instead of
        // leaving an empty row before it. At width 584, a label of 50 at x = 550 would end at 600,
        // so it starts the next row.
        if (x > 0 && x + t->width() > width) {
            x = 0;
            y += kRow;
        }
        t->move(x, y);
        x += t->width();
    }
}

// Works in two passes: the first flow at natural widths finds which row each tab falls in, then
// the rows are stretched to the full strip and flowed again.
void TfFormatSet::lay_out_strip()
{
    nvTabs = nTabs;
    const int w = width() - 2 * kStripSide;
    for (TTabLabel* t : tabs_) {
        t->resize(std::max(t->natural_width(), min_width), kRow);
        t->show();
    }
    strip_ = tabs_;
    flow(w);
    int rows = 1;
    std::vector<int> count, sum;
    for (TTabLabel* t : strip_) {
        // Rows count from 1: y = 0 gives row 1 and y = kRow gives row 2. Page 7 in row 2 gets the
        // code 207, so page numbers have to stay below 100.
        const int row = (t->y() + 1) / kRow + 1;
        t->set_code(row * 100 + t->page());
        // Indexed by row number, so entry 0 stays unused.
        if (static_cast<int>(count.size()) <= row) {
            count.resize(row + 1, 0);
            sum.resize(row + 1, 0);
        }
        ++count[row];
        sum[row] += t->width();
        rows = std::max(rows, row);
    }
    max_level = rows;
    // Every row fills the strip, so rows keep together when they change places.
    const int usable = w - 2;
    for (int row = 1; row <= rows; ++row) {
        // A row starts only when a label is put in it, so the count is not zero. With usable =
        // 582, nine tabs and a sum of 500, extra is 9.11 and each tab grows by 9.
        const double extra = static_cast<double>(usable - sum[row]) / count[row];
        int total = 0;
        TTabLabel* last = nullptr;
        for (TTabLabel* t : strip_)
            if (t->code() / 100 == row) {
                t->resize(t->width() + static_cast<int>(extra * 0.99), kRow);
                total += t->width();
                last = t;
            }
        // The last tab takes up the rounding. In that example the total is 581, so it grows by 1 +
        // 2 = 3 and the row is 584 wide, the full strip. The second flow then breaks the rows at
        // the same tabs.
        if (last && total != usable)
            last->resize(last->width() - (total - usable) + 2, kRow);
    }
    flow(w);
    for (TTabLabel* t : strip_)
        t->set_separator(t->x() >= 5);
    // Needs max_level, which sets the strip's height and with it the top of the page area.
    place_frame();
}

void TfFormatSet::place_frame()
{
    const int w = width() - 2 * kStripSide;
    FlowLayout1->setGeometry(kStripSide, kStripTop, w, max_level * kRow);
    StripBand->setGeometry(0, 0, width(), max_level * kRow + kStripTop);
    // QRect::bottom() is the last row of pixels inside, hence the 1.
    const int top = FlowLayout1->geometry().bottom() + 1;
    const int h = height() - kButtonsHeight;
    PageArea->setGeometry(0, top, width(), std::max(0, h - top));
    // While the drop-down panel has the control, its size is that panel's business.
    if (TabControl1->parentWidget() == PageArea)
        TabControl1->setGeometry(PageArea->rect().adjusted(kStripSide, 4, -kStripSide, 0));
    AdvCancel->move(width() - AdvCancel->width() - 16, h + (kButtonsHeight - AdvCancel->height()) / 2);
    AdvOk->move(AdvCancel->x() - AdvOk->width() - 8, AdvCancel->y());
}

// Moves the whole row of the chosen tab to the bottom, next to the page, and keeps the other rows
// in order. Codes are not renumbered, so the level names the original row, not its present place:
// from rows 1, 2, 3 a click in row 1 gives 2, 3, 1, and one in row 2 then gives 3, 1, 2.
void TfFormatSet::select_tab(int level, int page)
{
    if (max_level >= 2) {
        std::vector<TTabLabel*> others, row;
        for (TTabLabel* t : strip_)
            (t->code() / 100 == level ? row : others).push_back(t);
        others.insert(others.end(), row.begin(), row.end());
        strip_ = others;
        flow(FlowLayout1->width());
    }
    for (TTabLabel* t : strip_) {
        t->set_selected(t->code() % 100 == page);
        // The page changes only if some tab carries it; otherwise the shown page stays.
        if (t->selected())
            TabControl1->setCurrentIndex(page);
    }
    // A separate pass, because a tab's separator depends on whether its left neighbour is
    // selected. Neither the selected tab nor the one after it draws a separator.
    for (std::size_t i = 0; i < strip_.size(); ++i) {
        TTabLabel* t = strip_[i];
        if (t->selected()) {
            t->paint(kTabSelected);
            t->set_separator(false);
            continue;
        }
        t->paint(kTabNormal);
        t->set_separator(t->x() >= 5 && !(i > 0 && strip_[i - 1]->selected()));
    }
}

void TfFormatSet::set_page(const QString& ext)
{
    // Takes the first tab whose lower-case label contains `ext`, so `ext` has to be lower case;
    // "ps" finds "EPS/PS". Without a match the selection stays as it was.
    for (TTabLabel* t : tabs_)
        if (t->text().toLower().contains(ext)) {
            select_tab(t->code() / 100, t->page());
            return;
        }
}

// --- Showing --------------------------------------------------------------------

void TfFormatSet::init_view()
{
    if (fMain && first1)
        fMain->centre_over_panel(this);
}

void TfFormatSet::take_pages_back()
{
    // Does nothing to the control when it is already home, so both the panel's hideEvent and
    // showEvent can call this freely. The show() is needed because setParent hides the control.
    if (TabControl1->parentWidget() != PageArea) {
        TabControl1->setParent(PageArea);
        TabControl1->setGeometry(PageArea->rect().adjusted(kStripSide, 4, -kStripSide, 0));
        TabControl1->show();
    }
    FlowLayout1->raise();
}

void TfFormatSet::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Once is enough, as the width is fixed. It has to come before set_page below, which takes the
    // row from the tab codes.
    if (first1) {
        init_view();
        lay_out_strip();
        first1 = false;
    }
    take_pages_back();
    // Every showing reads the pages: settings may have changed since (a
    // loaded configuration, restored defaults, an editor's item), and OK
    // stores every page.
    read_settings();
    if (fMain && fMain->MainSettings)
        set_page(QString::fromStdString(fMain->MainSettings->dest_ext).toLower());
}

void TfFormatSet::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    place_frame();
}


} // namespace frontend
