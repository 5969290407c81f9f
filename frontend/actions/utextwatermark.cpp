/*
 * Builds the controls of the text watermark dialog, turns their state into a Text_watermark2 line
 * and reads such a line, or the shorter Text_watermark, back into them. The hidden Label1 holds
 * the chosen family, style flags and colour, and Label1FontSize the size. The font rows of the
 * Simple view and the "Font..." button of the Advanced view both write to that state, and
 * GetCommand takes family, styles and size from there. The constructor lays the rows out for the
 * Advanced view and records their places, which show_view then shifts for the Simple view.
 */
#include "frontend/actions/utextwatermark.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace frontend {

namespace {

// How far the text, information and position rows sit lower in the Simple
// view (the width of "Font..."), and how much wider the text box gets there.
constexpr int kSimpleDrop = 82;
constexpr int kSimpleWiden = 90;

// The order is part of the command: GetCommand writes the index plus one and LoadCommand selects
// the value minus one, so "Full date time" at index 3 travels as 4. Zero means no image
// information.
const char* const kInfoItems[] = {"File name", "Copyright information", "Image description", "Full date time",
                                  "Month/Day", "Day.Month.Year", "Time", "User comment", "Page number",
                                  "File name w/o extension", "Patient name (dicom)", "Patient birthdate (dicom)",
                                  "Acquisition date (dicom)", "Acquisition time (dicom)"};

// The first three entries must stay in this order, because size_typed and show_view convert
// between index i and size code -1 - i. The others are plain point sizes and are read as numbers.
const char* const kSizeItems[] = {"Small", "Medium", "Large", "8",  "9",  "10", "11", "12", "14", "16",
                                  "18",    "20",     "22",    "24", "26", "28", "36", "48", "72"};

template <size_t N>
QStringList items(const char* const (&list)[N])
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

// One function shared by all instances and open to replacement; when it is empty,
// btnTWatermarkFont1Click returns without changing anything.
std::function<bool(QFont&, QWidget*)> TfTextWatermark::FontDialog1 = choose_font;

// The rows of both views are created together, and some start at the same place, such as Label2
// and lbTWatermarkText at 8, 8. They stay apart only through show_view, which hides the font rows
// or moves the others down.
TfTextWatermark::TfTextWatermark(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Text Watermark"));
    cbApply = apply_box(*this);
    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(QFont(QStringLiteral("Arial")));
    Label1->hide();
    set_sample_colour(Qt::black);

    // The Simple view's font rows.
    Label2 = make_label(this, "Label2", QStringLiteral("Font"), 8, 8);
    FontComboBox1 = make_list(this, "FontComboBox1", {}, -1, 60, 8, 150, QStringLiteral("Font"));
    FontComboBox1->setEditable(true);
    FontComboBox1->setInsertPolicy(QComboBox::NoInsert);
    FontComboBox1->lineEdit()->setAccessibleName(QStringLiteral("Font"));
    // Index 1 is "Medium", which agrees with the initial size code of -2.
    ComboBox2 = make_list(this, "ComboBox2", items(kSizeItems), 1, 216, 8, 84, QStringLiteral("Size"));
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->lineEdit()->setAccessibleName(QStringLiteral("Size"));
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"), Qt::black);
    color->rewrite_on_leave = false;
    color->place(60, 40);
    color->Edit1->setAccessibleName(QStringLiteral("Text color"));

    lbTWatermarkText = make_label(this, "lbTWatermarkText", QStringLiteral("Text"), 8, 8);
    edTWatermark = make_field(this, "edTWatermark", QString(), 60, 8, QStringLiteral("Text"));
    edTWatermark->resize(150, 24);
    Button1 = new QPushButton(QStringLiteral("\u00A9"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setToolTip(QStringLiteral("Add copyright symbol"));
    Button1->setAccessibleName(Button1->toolTip());
    Button1->setGeometry(214, 8, 28, 24);
    btnTWatermarkFont1 = new QPushButton(QStringLiteral("Font..."), this);
    btnTWatermarkFont1->setObjectName(QStringLiteral("btnTWatermarkFont1"));
    btnTWatermarkFont1->setToolTip(QStringLiteral("Choose font"));
    btnTWatermarkFont1->setAccessibleName(QStringLiteral("Font..."));
    btnTWatermarkFont1->setGeometry(248, 8, 82, 24);

    cbTWatermarkImgInfo = new QCheckBox(QStringLiteral("Place image info"), this);
    cbTWatermarkImgInfo->setObjectName(QStringLiteral("cbTWatermarkImgInfo"));
    cbTWatermarkImgInfo->move(8, 40);
    cbTWatermarkImgInfo->adjustSize();
    cmbEXIF = make_list(this, "cmbEXIF", items(kInfoItems), 0, 150, 40, 180, QStringLiteral("Image info"));
    cmbEXIF->setMaxVisibleItems(10);
    cmbEXIF->setEnabled(false);

    lbTWatermarkX = make_label(this, "lbTWatermarkX", QStringLiteral("X ="), 8, 72);
    edTWatermarkX = make_spin(*this, "edTWatermarkX", 0, 100000, 50, 36, 72, QStringLiteral("X"));
    edTWatermarkX->resize(66, 24);
    lbTWatermarkY = make_label(this, "lbTWatermarkY", QStringLiteral("Y ="), 110, 72);
    edTWatermarkY = make_spin(*this, "edTWatermarkY", 0, 100000, 50, 138, 72, QStringLiteral("Y"));
    edTWatermarkY->resize(66, 24);
    cmbPosition = make_list(this, "cmbPosition", {QStringLiteral("percents"), QStringLiteral("pixels")}, 0, 210, 72, 90,
                            QStringLiteral("Position unit"));

    lbRotate = make_label(this, "lbRotate", QStringLiteral("Rotate "), 8, 106);
    cmbAngle = make_angle_box(*this, -1, 100, 106);
    lbDegrees = make_label(this, "lbDegrees", QStringLiteral("degrees"), 186, 106);
    opacity_row = make_percent_row(*this, "lbTWatermarkOpacity11", QStringLiteral("Opacity"), "trbOpacity",
                                   "Label178", 0, 100, 100, 138);
    trbOpacity = opacity_row.slider;
    Label178 = opacity_row.value;
    cbPageNumber = new QCheckBox(QStringLiteral("Apply to the page number"), this);
    cbPageNumber->setObjectName(QStringLiteral("cbPageNumber"));
    cbPageNumber->move(8, 172);
    cbPageNumber->adjustSize();
    edPage = make_spin(*this, "edPage", 1, 10000, 1, 230, 170, QStringLiteral("Page number"));
    edPage->resize(70, 24);
    edPage->setEnabled(false);
    view = new TViewSwitch(*this, [this](bool advanced) { show_view(advanced); });
    view->place(140, 238);

    // The places are read once all rows stand in their Advanced layout. show_view computes from
    // these stored values and not from the current ones, so switching back and forth does not add
    // up offsets.
    lbTWatermarkTextTop = static_cast<float>(lbTWatermarkText->y());
    edTWatermarkTop = static_cast<float>(edTWatermark->y());
    edTWatermarkWidth = static_cast<float>(edTWatermark->width());
    Button1Top = static_cast<float>(Button1->y());
    Button1Left = static_cast<float>(Button1->x());
    cbTWatermarkImgInfoTop = static_cast<float>(cbTWatermarkImgInfo->y());
    cmbEXIFTop = static_cast<float>(cmbEXIF->y());
    cmbPositionTop = static_cast<float>(cmbPosition->y());
    lbTWatermarkXTop = static_cast<float>(lbTWatermarkX->y());
    lbTWatermarkYTop = static_cast<float>(lbTWatermarkY->y());
    edTWatermarkXTop = static_cast<float>(edTWatermarkX->y());
    edTWatermarkYTop = static_cast<float>(edTWatermarkY->y());

    // The handlers are connected after the controls have their starting values, so setting those
    // up does not run them.
    connect(edTWatermark, &QLineEdit::textChanged, this, [this] { report_change(*this); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(btnTWatermarkFont1, &QPushButton::clicked, this, [this] { btnTWatermarkFont1Click(); });
    // A family is taken when chosen, confirmed or left; each keystroke asks for a preview.
    connect(FontComboBox1, &QComboBox::activated, this, [this] { set_sample_family(FontComboBox1->currentText()); });
    connect(FontComboBox1->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { set_sample_family(FontComboBox1->currentText()); });
    connect(FontComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { report_change(*this); });
    // editTextChanged covers both a picked entry and a typed one. It also fires when code sets the
    // text, which is why size_typed and show_view block the box's signals while they write to it.
    connect(ComboBox2, &QComboBox::editTextChanged, this, [this](const QString& text) { size_typed(text); });
    connect(color->Edit1, &QLineEdit::textChanged, this, [this] { set_sample_colour(color->colour()); });
    connect(cbTWatermarkImgInfo, &QCheckBox::toggled, this, [this] { info_toggled(); });
    connect(cmbEXIF, &QComboBox::currentIndexChanged, this, [this] {
        // Ticking the box asks for the preview itself.
        if (cbTWatermarkImgInfo->isChecked())
            report_change(*this);
        else
            cbTWatermarkImgInfo->setChecked(true);
    });
    connect(cbPageNumber, &QCheckBox::toggled, this, [this](bool on) {
        edPage->setEnabled(on);
        report_change(*this);
    });
    connect(cmbPosition, &QComboBox::currentIndexChanged, this, [this] { report_change(*this); });
    resize(400, 270);
}

// Signals are blocked while the list is refilled, since clearing and adding entries changes the
// current one. Families starting with "@", the vertical writing variants on Windows, are left out.
// The first entry is selected only for the moment: switching to the Simple view puts the sample's
// family into the box.
void TfTextWatermark::Init()
{
    {
        const QSignalBlocker quiet(FontComboBox1);
        FontComboBox1->clear();
        for (const QString& family : font_names)
            if (!family.startsWith(QLatin1Char('@')))
                FontComboBox1->addItem(family);
        FontComboBox1->setCurrentIndex(FontComboBox1->count() > 0 ? 0 : -1);
    }
    advSimpleOnClick();
}

QColor TfTextWatermark::sample_colour() const { return Label1->palette().color(QPalette::WindowText); }

// The colour is kept opaque because transparency is a separate value, taken from the opacity
// slider.
void TfTextWatermark::set_sample_colour(QColor c)
{
    c.setAlpha(255);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, c);
    Label1->setPalette(pal);
}

void TfTextWatermark::set_sample_family(const QString& family)
{
    QFont f = Label1->font();
    f.setFamily(family);
    Label1->setFont(f);
    report_change(*this);
}

// A whole number becomes the size code as it stands, so " 24 " gives 24. Otherwise the text is
// compared with the three named sizes, ignoring case: "medium" matches index 1 and gives -2. Text
// that is neither, including an empty box, falls back to 14.
void TfTextWatermark::size_typed(const QString& text)
{
    bool whole = false;
    const int v = text.trimmed().toInt(&whole);
    if (whole) {
        Label1FontSize = v;
    } else {
        Label1FontSize = 14;
        for (int i = 0; i < 3; ++i)
            if (text.compare(ComboBox2->itemText(i), Qt::CaseInsensitive) == 0) {
                Label1FontSize = -1 - i;
                // A name typed in another case is replaced by the list's spelling; the blocker
                // keeps this from calling size_typed again.
                if (ComboBox2->currentIndex() != i || ComboBox2->currentText() != ComboBox2->itemText(i)) {
                    const QSignalBlocker quiet(ComboBox2);
                    ComboBox2->setCurrentIndex(i);
                    ComboBox2->setEditText(ComboBox2->itemText(i));
                }
                break;
            }
    }
    report_change(*this);
}

// The typed text and the image information exclude each other, so only one of the two groups is
// enabled. The text is kept and still written to the command.
void TfTextWatermark::info_toggled()
{
    const bool info = cbTWatermarkImgInfo->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lbTWatermarkText), static_cast<QWidget*>(edTWatermark),
                       static_cast<QWidget*>(Button1)})
        w->setEnabled(!info);
    cmbEXIF->setEnabled(info);
    report_change(*this);
}

void TfTextWatermark::Button1Click()
{
    const QString text = edTWatermark->text();
    const int caret = edTWatermark->cursorPosition();
    // setText moves the caret to the end, so the position is read beforehand and restored behind
    // the new sign: "ab" with the caret at 1 becomes "a©b" with the caret at 2.
    edTWatermark->setText(text.left(caret) + QStringLiteral("\u00A9") + text.mid(caret));
    edTWatermark->setCursorPosition(caret + 1);
}

void TfTextWatermark::btnTWatermarkFont1Click()
{
    QFont font = Label1->font();
    // The named sizes are negative codes and no valid point size, so with them the dialog starts
    // at the sample's own size.
    if (Label1FontSize > 0)
        font.setPointSize(Label1FontSize);
    if (!FontDialog1 || !FontDialog1(font, window()))
        return;
    // The dialog has no colour: the text keeps its own.
    QFont sample = Label1->font();
    sample.setFamily(font.family());
    sample.setBold(font.bold());
    sample.setItalic(font.italic());
    sample.setUnderline(font.underline());
    sample.setStrikeOut(font.strikeOut());
    Label1->setFont(sample);
    // pointSize is -1 for a font whose size was set in pixels; the previous size code then stays.
    if (font.pointSize() > 0)
        Label1FontSize = font.pointSize();
    report_change(*this);
}

// The Simple controls are first filled from the sample and the size code, with signals blocked so
// that showing a view does not count as an edit. Then visibility and places are set for the chosen
// view.
void TfTextWatermark::show_view(bool advanced)
{
    advSimpleOnDown = !advanced;
    if (!advanced) {
        {
            const QSignalBlocker quiet(FontComboBox1);
            const int at = FontComboBox1->findText(Label1->font().family(), Qt::MatchFixedString);
            if (at >= 0)
                FontComboBox1->setCurrentIndex(at);
            // The family is written even when the list has no such entry, so a font that is not
            // installed still shows its name.
            FontComboBox1->setEditText(Label1->font().family());
        }
        {
            const QSignalBlocker quiet(ComboBox2);
            if (Label1FontSize > 0)
                ComboBox2->setEditText(QString::number(Label1FontSize));
            else if (Label1FontSize >= -3) {
                // This is the inverse of size_typed: code -2 gives index 1, "Medium".
                ComboBox2->setCurrentIndex(-1 - Label1FontSize);
                ComboBox2->setEditText(ComboBox2->itemText(-1 - Label1FontSize));
            }
        }
        const QSignalBlocker quiet(color->Edit1);
        color->set_colour(sample_colour());
    }
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(FontComboBox1),
                       static_cast<QWidget*>(ComboBox2)})
        w->setVisible(!advanced);
    color->set_visible(!advanced);
    for (QWidget* w : {static_cast<QWidget*>(btnTWatermarkFont1), static_cast<QWidget*>(lbRotate),
                       static_cast<QWidget*>(cmbAngle), static_cast<QWidget*>(lbDegrees),
                       static_cast<QWidget*>(cbPageNumber), static_cast<QWidget*>(edPage)})
        w->setVisible(advanced);
    opacity_row.set_visible(advanced);
    const int drop = advanced ? 0 : kSimpleDrop;
    const std::pair<QWidget*, float> moved[] = {
        {lbTWatermarkText, lbTWatermarkTextTop}, {edTWatermark, edTWatermarkTop},
        {Button1, Button1Top}, {cbTWatermarkImgInfo, cbTWatermarkImgInfoTop},
        {cmbEXIF, cmbEXIFTop}, {lbTWatermarkX, lbTWatermarkXTop},
        {lbTWatermarkY, lbTWatermarkYTop}, {edTWatermarkX, edTWatermarkXTop},
        {edTWatermarkY, edTWatermarkYTop}, {cmbPosition, cmbPositionTop}};
    for (const auto& [w, top] : moved)
        w->move(w->x(), static_cast<int>(top) + drop);
    // The button moves by as much as the text box grows, which keeps the gap of 4 between them:
    // the box ends at 210 or 300, the button starts at 214 or 304.
    const int widen = advanced ? 0 : kSimpleWiden;
    edTWatermark->resize(static_cast<int>(edTWatermarkWidth) + widen, edTWatermark->height());
    Button1->move(static_cast<int>(Button1Left) + widen, Button1->y());
}

std::string TfTextWatermark::GetCommand()
{
    const QString text = edTWatermark->text();
    const QFont f = Label1->font();
    const auto flag = [](bool on) { return std::string(on ? "1" : "2"); };
    return str1 = action_line(
               "Text_watermark2",
               {text.trimmed().isEmpty() ? std::string("copyright") : plat::escape_action_param(text.toStdString()),
                edTWatermarkX->text().toStdString(), edTWatermarkY->text().toStdString(),
                std::to_string(trbOpacity->value()), plat::escape_action_param(f.family().toStdString()),
                std::to_string(Label1FontSize), color->params(), flag(f.bold()), flag(f.italic()),
                flag(f.underline()), flag(f.strikeOut()),
                std::to_string(cbTWatermarkImgInfo->isChecked() ? cmbEXIF->currentIndex() + 1 : 0),
                cmbAngle->currentText().toStdString(),
                std::to_string(cbPageNumber->isChecked() ? edPage->value() : 0),
                std::to_string(cmbPosition->currentIndex())});
}

// An unparsed line or another command's name is refused before any control is touched. After that,
// a number that cannot be read ends the load with false.
bool TfTextWatermark::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    const std::string name = plat::lower_ascii(c.name);
    if (name != "text_watermark" && name != "text_watermark2")
        return false;
    const bool ok = [&] {
        int v = 0;
        edTWatermark->setText(QString::fromStdString(plat::unescape_action_param(c.params[1])));
        if (!load_spin(edTWatermarkX, c.params[2]) || !load_spin(edTWatermarkY, c.params[3]) ||
            !line_int(c.params[4], v))
            return false;
        trbOpacity->setValue(v);
        QFont f = Label1->font();
        f.setFamily(QString::fromStdString(plat::unescape_action_param(c.params[5])));
        Label1->setFont(f);
        if (!line_int(c.params[6], v))
            return false;
        Label1FontSize = v;
        if (!color->load(c, 7))
            return false;
        // The sample must take the colour too, because show_view copies the sample's colour back
        // into the colour field.
        set_sample_colour(color->colour());
        f.setBold(c.params[10] == "1");
        f.setItalic(c.params[11] == "1");
        f.setUnderline(c.params[12] == "1");
        f.setStrikeOut(c.params[13] == "1");
        Label1->setFont(f);
        // The index is reset before the box is cleared: changing the index while the box is not
        // ticked ticks it, so the reverse order could leave it ticked.
        cmbEXIF->setCurrentIndex(0);
        cbTWatermarkImgInfo->setChecked(false);
        if (c.params[14] != "0") {
            if (!line_int(c.params[14], v))
                return false;
            cbTWatermarkImgInfo->setChecked(true);
            select_index(cmbEXIF, v - 1);
        }
        // The shorter form has no page or position unit, so these go back to no page and percents.
        // Its angle is optional and counts as 0 unless there are exactly 15 parameters.
        if (name == "text_watermark") {
            cmbAngle->setEditText(c.count == 15 ? QString::fromStdString(c.params[15]) : QStringLiteral("0"));
            cmbPosition->setCurrentIndex(0);
            cbPageNumber->setChecked(false);
            edPage->setValue(1);
            return true;
        }
        cmbAngle->setEditText(QString::fromStdString(c.params[15]));
        if (!line_int(c.params[16], v))
            return false;
        cbPageNumber->setChecked(v != 0);
        edPage->setValue(v != 0 ? v : 1);
        cmbPosition->setCurrentIndex(c.params[17] == "0" ? 0 : 1);
        return true;
    }();
    // The font rows do not follow the sample by themselves; showing the Simple view fills them
    // from the loaded values.
    if (ok)
        advSimpleOnClick();
    return ok;
}

} // namespace frontend
