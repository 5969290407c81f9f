/*
 * Builds the watermark dialog and converts between its fields and a `Watermark3` action line. The
 * constructor creates the rows at their Advanced positions and records the tops of those that
 * move, and show_view then hides or shifts rows from those records. Edits pass through
 * report_change, while GetCommand reads the widgets directly. LoadCommand also accepts the
 * `watermark` and `watermark2` layouts, fills in what they lack and opens the Advanced view on
 * success.
 */
#include "frontend/actions/uimagewatermark.h"

#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace frontend {

namespace {

constexpr int kSimpleDrop = 34; // how far the image and position rows sit lower in the Simple view

} // namespace

// A replaceable function, so the dialog can be given another way of picking a file. An empty
// result means that nothing was chosen.
std::function<QString(QWidget*)> TfImageWatermark::OpenDialog1 = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), QStringLiteral("Any files (*)"));
};

TfImageWatermark::TfImageWatermark(const std::string& id) : TActForm(id)
{
    setWindowTitle(QStringLiteral("Image Watermark"));
    cbApply = apply_box(*this);
    lbWatermarkImage = make_label(this, "lbWatermarkImage", QStringLiteral("Image"), 8, 8);
    edWatermark = make_field(this, "edWatermark", QString(), 64, 8, QStringLiteral("Image"));
    edWatermark->resize(200, 24);
    btnWatermarkBrowse = new QPushButton(QStringLiteral("..."), this);
    btnWatermarkBrowse->setObjectName(QStringLiteral("btnWatermarkBrowse"));
    btnWatermarkBrowse->setAccessibleName(QStringLiteral("Browse for the image"));
    btnWatermarkBrowse->setGeometry(268, 8, 32, 24);

    lbWatermarkX = make_label(this, "lbWatermarkX", QStringLiteral("X ="), 8, 40);
    edWatermarkX = make_spin(*this, "edWatermarkX", 0, 100000, 50, 36, 40, QStringLiteral("X"));
    edWatermarkX->resize(66, 24);
    lbWatermarkY = make_label(this, "lbWatermarkY", QStringLiteral("Y ="), 110, 40);
    edWatermarkY = make_spin(*this, "edWatermarkY", 0, 100000, 50, 138, 40, QStringLiteral("Y"));
    edWatermarkY->resize(66, 24);
    cmbPosition = make_list(this, "cmbPosition", {QStringLiteral("percents"), QStringLiteral("pixels")}, 0, 210, 40,
                            90, QStringLiteral("Position unit"));

    // Resize values from 97 to 103 map to 100, which makes the unscaled size easy to hit: 98 gives
    // 100, while 96 stays 96.
    resize_row = make_percent_row(*this, "lbResize", QStringLiteral("Resize"), "TrackBar1", "Label2", 10, 300, 100, 74,
                                  [](int v) { return v >= 97 && v <= 103 ? 100 : v; });
    lbRotate = make_label(this, "lbRotate", QStringLiteral("Rotate "), 8, 106);
    cmbAngle = make_angle_box(*this, -1, 100, 106);
    lbDegrees = make_label(this, "lbDegrees", QStringLiteral("degrees"), 186, 106);
    opacity_row = make_percent_row(*this, "lbTWatermarkOpacity11", QStringLiteral("Opacity"), "trbOpacity", "Label41",
                                   0, 100, 100, 138);
    cbWatermark11 = new QCheckBox(QStringLiteral("Transparent color"), this);
    cbWatermark11->setObjectName(QStringLiteral("cbWatermark11"));
    cbWatermark11->move(8, 170);
    cbWatermark11->adjustSize();
    color = new TColorField(*this, QStringLiteral("Edit1"), QStringLiteral("Color1"));
    color->place(160, 170);
    color->Edit1->setAccessibleName(QStringLiteral("Transparent color"));
    tolerance_row = make_percent_row(*this, "lbWatermarkTolerance11", QStringLiteral("Tolerance"), "TrackBar2",
                                     "Label1", 0, 100, 5, 202);
    // The rows own the layout, and these members are only second names for the same sliders and
    // value labels. They must be set before enable_key and the command methods use them.
    TrackBar1 = resize_row.slider;
    Label2 = resize_row.value;
    trbOpacity = opacity_row.slider;
    Label41 = opacity_row.value;
    TrackBar2 = tolerance_row.slider;
    Label1 = tolerance_row.value;
    view = new TViewSwitch(*this, [this](bool advanced) { show_view(advanced); });
    view->place(140, 238);

    // Record the Advanced tops before any view switch moves the widgets. show_view works from
    // these and not from the current positions, so repeated switching does not add up shifts.
    lbWatermarkImageTop = static_cast<float>(lbWatermarkImage->y());
    edWatermarkTop = static_cast<float>(edWatermark->y());
    btnWatermarkBrowseTop = static_cast<float>(btnWatermarkBrowse->y());
    lbWatermarkXTop = static_cast<float>(lbWatermarkX->y());
    lbWatermarkYTop = static_cast<float>(lbWatermarkY->y());
    edWatermarkXTop = static_cast<float>(edWatermarkX->y());
    edWatermarkYTop = static_cast<float>(edWatermarkY->y());
    cmbPositionTop = static_cast<float>(cmbPosition->y());

    connect(edWatermark, &QLineEdit::textChanged, this, [this] { report_change(*this); });
    connect(btnWatermarkBrowse, &QPushButton::clicked, this, [this] { btnWatermarkBrowseClick(); });
    connect(cmbPosition, &QComboBox::currentIndexChanged, this, [this] { report_change(*this); });
    connect(cbWatermark11, &QCheckBox::toggled, this, [this] {
        enable_key();
        report_change(*this);
    });
    enable_key();
    resize(400, 270);
}

// A fresh dialog starts in the Simple view. The request goes through the view switch, which was
// given show_view as its callback.
void TfImageWatermark::Init() { advSimpleOnClick(); }

void TfImageWatermark::btnWatermarkBrowseClick()
{
    // An unset function counts as a cancelled dialog, and a cancelled dialog keeps the path
    // already in the field. A new path reports the change through the field's textChanged signal.
    const QString file = OpenDialog1 ? OpenDialog1(window()) : QString();
    if (!file.isEmpty())
        edWatermark->setText(file);
}

void TfImageWatermark::enable_key()
{
    const bool on = cbWatermark11->isChecked();
    color->set_enabled(on);
    for (QWidget* w : {static_cast<QWidget*>(tolerance_row.caption), static_cast<QWidget*>(TrackBar2),
                       static_cast<QWidget*>(Label1)})
        w->setEnabled(on);
}

// Simple hides resize, rotation, opacity and the colour key, then lowers the image and position
// rows into part of the freed space. With a drop of 34 the image row goes from 8 to 42 and the
// position row from 40 to 74. Hidden fields keep their values, and GetCommand still writes them.
void TfImageWatermark::show_view(bool advanced)
{
    advSimpleOnDown = !advanced;
    for (const TPercentRow* row : {&resize_row, &opacity_row, &tolerance_row})
        row->set_visible(advanced);
    for (QWidget* w : {static_cast<QWidget*>(lbRotate), static_cast<QWidget*>(cmbAngle),
                       static_cast<QWidget*>(lbDegrees), static_cast<QWidget*>(cbWatermark11)})
        w->setVisible(advanced);
    color->set_visible(advanced);
    const int drop = advanced ? 0 : kSimpleDrop;
    const std::pair<QWidget*, float> moved[] = {
        {lbWatermarkImage, lbWatermarkImageTop}, {edWatermark, edWatermarkTop},
        {btnWatermarkBrowse, btnWatermarkBrowseTop}, {lbWatermarkX, lbWatermarkXTop},
        {lbWatermarkY, lbWatermarkYTop}, {edWatermarkX, edWatermarkXTop},
        {edWatermarkY, edWatermarkYTop}, {cmbPosition, cmbPositionTop}};
    for (const auto& [w, top] : moved)
        w->move(w->x(), static_cast<int>(top) + drop);
}

std::string TfImageWatermark::GetCommand()
{
    // A blank path is replaced by a fixed name, so the first parameter is not empty. Any other
    // path is escaped as typed, without trimming.
    const QString path = edWatermark->text();
    std::vector<std::string> p{path.trimmed().isEmpty() ? std::string("nonmame.jpg")
                                                        : plat::escape_action_param(path.toStdString()),
                               edWatermarkX->text().toStdString(), edWatermarkY->text().toStdString(),
                               std::to_string(trbOpacity->value())};
    // The colour key is optional and sits in the middle of the line. color->params() stands for
    // three parameters, so with the tolerance the key takes places 5 to 8 and moves size, angle
    // and unit from 5, 6, 7 to 9, 10, 11. LoadCommand tells the two layouts apart by the count
    // alone.
    if (cbWatermark11->isChecked()) {
        p.push_back(color->params());
        p.push_back(std::to_string(TrackBar2->value()));
    }
    p.push_back(std::to_string(TrackBar1->value()));
    p.push_back(cmbAngle->currentText().toStdString());
    p.push_back(std::to_string(cmbPosition->currentIndex()));
    return str1 = action_line("Watermark3", p);
}

bool TfImageWatermark::LoadCommand(const std::string& com)
{
    Script_com c;
    command_params(com, c);
    if (c.count == -1)
        return false;
    const std::string name = plat::lower_ascii(c.name);
    if (name != "watermark" && name != "watermark2" && name != "watermark3")
        return false;
    // Each number read in line order; the first that is none ends the load
    // where it stands.
    const auto slider = [&c](QSlider* s, int i) {
        int v = 0;
        if (!line_int(c.params[i], v))
            return false;
        // QSlider limits the number to its own range, so a value outside it loads as the nearest
        // end.
        s->setValue(v);
        return true;
    };
    // Reads the colour from three parameters starting at `first` and the tolerance from the one
    // after them. The box is ticked only once both have been read.
    const auto key = [&](int first) {
        if (!color->load(c, first) || !slider(TrackBar2, first + 3))
            return false;
        cbWatermark11->setChecked(true);
        return true;
    };
    // Run as one local function so that every early return ends in a single result, and the view
    // switch below happens only after a complete load.
    const bool ok = [&] {
        edWatermark->setText(QString::fromStdString(plat::unescape_action_param(c.params[1])));
        if (!load_spin(edWatermarkX, c.params[2]) || !load_spin(edWatermarkY, c.params[3]) ||
            !slider(trbOpacity, 4))
            return false;
        // This layout has no size or unit, so they become 100 and percents. The angle is last, at
        // 9 with a colour key and at 5 without one; otherwise it stays 0.
        if (name == "watermark") {
            cmbAngle->setEditText(QStringLiteral("0"));
            if (c.count == 9) {
                if (!key(5))
                    return false;
                cmbAngle->setEditText(QString::fromStdString(c.params[9]));
            } else if (c.count == 5) {
                cmbAngle->setEditText(QString::fromStdString(c.params[5]));
            }
            // toggled fires only when the box really changes, so the enabled state is brought in
            // line explicitly.
            enable_key();
            cmbPosition->setCurrentIndex(0);
            TrackBar1->setValue(100);
            return true;
        }
        TrackBar1->setValue(100);
        // This layout carries a size, at 9 after a colour key or at 5 without one. The angle is
        // set to 0.
        if (name == "watermark2") {
            if (c.count == 10) {
                if (!key(5) || !slider(TrackBar1, 9))
                    return false;
            } else if (c.count == 6 && !slider(TrackBar1, 5)) {
                return false;
            }
            enable_key();
            cmbAngle->setEditText(QStringLiteral("0"));
            return true;
        }
        // `first` is the place of the size, with angle and unit right after it. It stays 0 for any
        // other count, and then these three are not read from the line.
        int first = 0;
        if (c.count == 11) {
            if (!key(5))
                return false;
            first = 9;
        } else if (c.count == 7) {
            first = 5;
        }
        if (first) {
            if (!slider(TrackBar1, first))
                return false;
            cmbAngle->setEditText(QString::fromStdString(c.params[first + 1]));
            if (!load_choice(cmbPosition, c.params[first + 2]))
                return false;
        }
        enable_key();
        return true;
    }();
    // A loaded line may set fields that the Simple view hides, so the Advanced view is opened to
    // show them.
    if (ok)
        advSimpleOffClick();
    return ok;
}

} // namespace frontend
