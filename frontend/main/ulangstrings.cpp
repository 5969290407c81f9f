/*
 * Keeps the interface's run-time texts in hidden QLabel children, so other code asks for a text by
 * label name and gets what that label holds at that moment. The constructor fills the window from
 * two tables: loose labels, and six tip rows built as panels with a flow layout. A click on one of
 * the first five rows is passed by slot name to the form called fMain, and the pointer entering a
 * row stops that form's tips timer. The instance is published through fLangStrings at the end of
 * the constructor, so readers that test the pointer find a finished window.
 */
#include "frontend/main/ulangstrings.h"

#include "platform/ui/flow_layout.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QMouseEvent>

#include <vector>

namespace frontend {

// A QPointer turns null by itself when the window is destroyed, so users test it before each use
// instead of being told about the destruction.
QPointer<TfLangStrings> fLangStrings;

namespace {

// The name becomes the label's object name, the key for findChild; the text is UTF-8 and is the
// caption until something replaces it.
struct Text {
    const char* name;
    const char* text;
};

// These names are keys used by other code: the main window reads Label21 to Label27 for the
// information lines and Label17 for the default subfolder. Renaming an entry makes text() return
// the bare name. Equal captions such as Label3 and Label19 stay separate labels, because each is
// looked up under its own name.
const Text kLabels[] = {
    {"Label1", "Files to convert"},    {"Label2", "Image editing"},   {"Label3", "Same as source folder"},
    {"Label4", "Subfolder:"},          {"Label5", "Select folder"},   {"Label16", "Restore"},
    {"Label17", "Converted"},          {"Label18", "Maximize"},       {"Label19", "Same as source folder"},
    {"Label20", "Subfolder:"},         {"Label21", "Dimentions:"},    {"Label22", "Bytes"},
    {"Label23", "KB"},                 {"Label24", "MB"},             {"Label25", "GB"},
    {"Label26", "Size:"},              {"Label27", "Date modified:"}, {"Label52", "centerline"},
    {"Label53", "outline"},            {"Label54", "outline with fill"},
    {"Label90", "These files were not added: a file name that holds a line break cannot be passed to a conversion."},
    {"Label91", "The conversion window could not be started:"},
    {"Label92", "The conversion could not be prepared:"},
};

// The six tip rows, label by label; the main window shows them as tips.
const std::vector<Text> kTips[6] = {
    {{"Label66", "All multi-page files will be converted to multi-page files as the output format supports"},
     {"Label49", "muli-page data. This can be configured in the"},
     {"Label48", "Saving settings - Multipage files"},
     {"Label75", "."}},
    {{"Label67", "Some vector formats will be converted to raster images of"},
     {"Label72", "1000x1000"},
     {"Label50", "pixels. This can be configured in the"},
     {"Label51", "Loading settings - Vector to raster"},
     {"Label76", "."}},
    {{"Label57", "Raster images will be converted to black and white vector images using"},
     {"Label73", "outline with fill"},
     {"Label56", "algorithm. This can be configured in the"},
     {"Label55", "Saving settings - Raster to vector"},
     {"Label77", "."}},
    {{"Label58", "The original files will be deleted, because the"},
     {"Label59", "Delete files after conversion"},
     {"Label60", "option is enabled. This can be configured in the"},
     {"Label61", "Saving settings - File options"},
     {"Label78", "."}},
    {{"Label62", "You have set a high resolution for reading Adobe files, conversion may take a long time."},
     {"Label64", "This can be configured in the"},
     {"Label65", "Loading settings - PDF/EPS loading settings"},
     {"Label79", "."}},
    {{"Label68", "You have added"},
     {"Label69", "Image editing"},
     {"Label74", "action(s). When converting vector"},
     {"Label70", "images to vector, the quality may degrade."}},
};

// The link label of each clickable row: it names the settings page the row opens.
const char* const kLinks[] = {"Label48", "Label51", "Label55", "Label61", "Label65"};

// The slot is looked up by its name at run time, so the string has to match a slot of the main
// window exactly; the compiler does not notice a mismatch.
void main_window_call(const char* slot)
{
    // The settings pages belong to the main window; a page it does not offer
    // leaves the click without effect.
    ui::invoke_if_present(ui::find_form(QStringLiteral("fMain")), slot);
}

} // namespace

TTipPanel::TTipPanel(QWidget* parent, const QString& name) : QWidget(parent) { setObjectName(name); }

// The click counts on release and only inside the row, so a press that is dragged off the row does
// nothing. The labels let mouse events through to their parent, which makes the whole row
// clickable.
void TTipPanel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

void TTipPanel::enterEvent(QEnterEvent*) { emit entered(); }

TfLangStrings::TfLangStrings()
{
    setObjectName(QStringLiteral("fLangStrings"));
    setWindowTitle(QStringLiteral("S"));
    // Each label has this window as its parent: the parent frees it, and findChild can reach it.
    for (const Text& t : kLabels) {
        auto* l = new QLabel(QString::fromUtf8(t.text), this);
        l->setObjectName(QString::fromLatin1(t.name));
        l->hide();
    }
    for (int i = 0; i < 6; ++i) {
        // The object names count from 1 while the tables count from 0: kTips[0] becomes
        // FlowLayout1 and kTips[5] becomes FlowLayout6.
        auto* panel = new TTipPanel(this, QStringLiteral("FlowLayout%1").arg(i + 1));
        auto* flow = new ui::FlowLayout(panel, 4, 2);
        for (const Text& t : kTips[i]) {
            auto* l = new QLabel(QString::fromUtf8(t.text), panel);
            l->setObjectName(QString::fromLatin1(t.name));
            flow->addWidget(l);
        }
        // The sixth row has no entry in kLinks, so the bound of 5 keeps the index inside that
        // array. That row gets neither the link look nor a click connection below.
        if (i < 5) {
            // The result is used without a null test, so kLinks[i] must name a label of kTips[i]:
            // for i = 1 that is Label51, the fourth label of the second row.
            QLabel* link = panel->findChild<QLabel*>(QString::fromLatin1(kLinks[i]));
            QPalette pal = link->palette();
            pal.setColor(QPalette::WindowText, pal.color(QPalette::Link));
            link->setPalette(pal);
            link->setCursor(Qt::PointingHandCursor);
        }
        FlowLayout[static_cast<std::size_t>(i)] = panel;
        // The six rows share one enter handler, although its name carries the number 1.
        connect(panel, &TTipPanel::entered, this, &TfLangStrings::FlowLayout1MouseEnter);
    }
    connect(FlowLayout[0], &TTipPanel::clicked, this, &TfLangStrings::FlowLayout1Click);
    connect(FlowLayout[1], &TTipPanel::clicked, this, &TfLangStrings::FlowLayout2Click);
    connect(FlowLayout[2], &TTipPanel::clicked, this, &TfLangStrings::FlowLayout3Click);
    connect(FlowLayout[3], &TTipPanel::clicked, this, &TfLangStrings::FlowLayout4Click);
    connect(FlowLayout[4], &TTipPanel::clicked, this, &TfLangStrings::FlowLayout5Click);
    FormCreate();
    fLangStrings = this;
}

TfLangStrings::~TfLangStrings() = default;

void TfLangStrings::FormCreate()
{
    // The rows lie on the same spot of this window, so showing several of them here at once would
    // stack them.
    for (TTipPanel* panel : FlowLayout)
        panel->move(30, 20);
}

// findChild searches the whole tree below the window, so labels inside the tip rows are found as
// well as the loose ones.
QLabel* TfLangStrings::label(const QString& name) const { return findChild<QLabel*>(name); }

QString TfLangStrings::text(const QString& name) const
{
    // An unknown name comes back unchanged: text("Label999") gives "Label999", so a missing label
    // shows up as its name on screen.
    const QLabel* l = label(name);
    return l ? l->text() : name;
}

// Each handler opens the page its row's link label names: rows 1, 3 and 4 lead to saving pages,
// rows 2 and 5 to loading pages.
void TfLangStrings::FlowLayout1Click() { main_window_call("show_saving_settings_5"); }
void TfLangStrings::FlowLayout2Click() { main_window_call("show_loading_settings_17"); }
void TfLangStrings::FlowLayout3Click() { main_window_call("show_saving_settings_3"); }
void TfLangStrings::FlowLayout4Click() { main_window_call("show_saving_settings_0"); }
void TfLangStrings::FlowLayout5Click() { main_window_call("show_loading_settings_4"); }

void TfLangStrings::FlowLayout1MouseEnter()
{
    // Either lookup may give null, for example before the main window exists; the hover then has
    // no effect. The timer is only stopped here, not started again.
    if (QWidget* main = ui::find_form(QStringLiteral("fMain")))
        if (ui::Timer* tips = ui::find_timer(main, QStringLiteral("TimerTips")))
            tips->set_enabled(false);
}

} // namespace frontend
