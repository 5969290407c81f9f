// The tips: which are present, the tips panel above the bottom bar, stepping
// through them and the links to the settings pages they name.
#include "frontend/main/utips.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/settings/main_settings.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "platform/text.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/ui.h"

#include <QPainter>
#include <QPainterPath>

namespace frontend {

namespace {

// Width given to a tip's layout; its height follows from this, and set_tips_width_pos adds 70 for
// the arrows and margins, so the panel is 450 wide.
constexpr int kTipWidth = 380;

// The item is wrapped in semicolons so that whole entries match: "ps" is not found in ";eps;". The
// list must therefore begin and end with a semicolon.
bool in_list(const std::string& list, const std::string& item)
{
    return list.find(";" + item + ";") != std::string::npos;
}

// The panel the tips show in: white, rounded, with a thin border.
class TipsPanel : public QWidget {
public:
    explicit TipsPanel(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("PanelTips")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the centre of the 1-pixel border on pixel centres, so the line
        // stays sharp and is not cut off at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(shape, Qt::white);
        p.setPen(QPen(QColor(0xC8, 0xCC, 0xD1), 1));
        p.drawPath(shape);
    }
};

} // namespace

// A format that is not listed counts as non-raster, and so does an empty one. With no output
// format chosen, build_tips can therefore still give the vector-actions and raster-to-vector tips.
bool raster_output(const std::string& out)
{
    static const std::string list =
        ";pdf;avif;apng;bmp;bpg;cin;cal;cg4;dis;dcx;dds;fax;fits;flif;gif;hru;ico;iff;jp2;jpg;jxr;jxl;mif;mtv;pct;pcx;"
        "pic;png;prc;pgm;ppm;psd;qrt;qoi;rad;rla;sgi;tga;tif;wrl;webp;xbm;xpm;";
    return !out.empty() && in_list(list, out);
}

// Works from its arguments alone and touches no widget. The conditions are tested one after
// another without excluding each other, so several tips can apply, and the order of the pushes is
// the order in which the user steps through them.
TTips build_tips(const TMainSettings& s, const std::function<bool(const std::string&)>& has_any, int action_tabs)
{
    TTips t;
    const std::string out = plat::lower_ascii(plat::trim(s.dest_ext));
    const bool raster = raster_output(out);
    if (s.delete_after_conversion) {
        t.layouts.push_back(kTipDelete);
        t.warning = true;
    }
    if (s.adobe_res > 1000 && has_any(";pdf;eps;ps;ai;xps;wpg;svg;") && raster) {
        t.layouts.push_back(kTipAdobe);
        t.warning = true;
    }
    if (action_tabs > 0 && has_any(";dxf;dwg;dwf;plt;gbr;pdf;svg;") && !raster) {
        t.layouts.push_back(kTipVectorActions);
        t.warning = true;
    }
    // Needs an input that can hold several pages and an output that can too. PSD input counts when
    // its layers are loaded, PNG output when it is animated: psd to png with both settings on
    // gives the tip, with either one off it does not.
    if (s.multipage_option == 1 &&
        (has_any(";ico;pdf;ps;apng;tiff;tif;gif;") || (has_any(";psd;") && s.psd_load_layers)) &&
        (in_list(";tif;gif;pdf;ps;webp;apng;", out) || (out == "png" && s.png_animated)))
        t.layouts.push_back(kTipMultipage);
    if (s.v2r_improve && raster) {
        static const std::pair<const char*, const char*> pairs[] = {
            {"dxf", ";dxf;"}, {"dwg", ";dxf;"}, {"dwf", ";dwf;"}, {"cgm", ";dwf;"}, {"plt", ";plt;"},
            {"gbr", ";gbr;"}, {"pdf", ";pdf;"}, {"eps", ";pdf;"}, {"ps", ";pdf;"},  {"svg", ";svg;"},
        };
        // The markers below carry their semicolons, so the first and last names in the setting are
        // found only if it begins and ends with one.
        const std::string formats = plat::lower_ascii(s.v2r_formats);
        // Related extensions share a marker: dwg looks for ";dxf;", eps and ps for ";pdf;". With
        // eps and svg inputs and formats ";pdf;svg;", eps matches first and the break keeps svg
        // from adding the same tip again.
        for (auto [ext, marker] : pairs)
            if (has_any(";" + std::string(ext) + ";") && formats.find(marker) != std::string::npos) {
                t.layouts.push_back(kTipVectorToRaster);
                break;
            }
    }
    if (has_any(";jpg;png;tiff;tif;bmp;webp;avif;") && !raster && out != "svg")
        t.layouts.push_back(kTipRasterToVector);
    return t;
}

// ---------------------------------------------------------------------------
// The main window's side.

void TfMain::build_tips_panel()
{
    PanelTips = new TipsPanel(BackgroundPanel);
    PanelTips->installEventFilter(this);
    PanelTips->hide();
    auto arrow = [this](const char* name, const char* hint, TIconButton::Glyph glyph) {
        auto* b = new TIconButton(PanelTips, QString::fromLatin1(name), glyph, QString::fromLatin1(hint), QSize(22, 22));
        b->installEventFilter(this);
        return b;
    };
    TipPrev = arrow("TipPrev", "Previous tip", TIconButton::Glyph::minimize);
    TipNext = arrow("TipNext", "Next tip", TIconButton::Glyph::maximize);
    connect(TipPrev, &QAbstractButton::clicked, this, [this] { step_tip(-1); });
    connect(TipNext, &QAbstractButton::clicked, this, [this] { step_tip(1); });
    // Runs once per start, because the handler switches the timer off first. tips_pointer_left
    // starts it and btnShowTipsMouseEnter stops it, so a pointer that returns to the button in
    // time keeps the panel open.
    TimerTips = new ui::Timer(this, QStringLiteral("TimerTips"), 1000, [this] {
        TimerTips->set_enabled(false);
        PanelTips->hide();
    });
    // Also switches itself off, so enabling it gives one delayed rebuild of the tips instead of a
    // repeating one.
    TimerFilesActionsTips = new ui::Timer(this, QStringLiteral("TimerFilesActionsTips"), 500, [this] {
        TimerFilesActionsTips->set_enabled(false);
        update_tips();
    });
}

// Tip numbers 1 to 6 map to indexes 0 to 5. Gives null for other numbers or while the strings form
// does not exist, which callers must check.
TTipPanel* TfMain::tip_layout(int number) const
{
    return fLangStrings && number >= 1 && number <= 6 ? fLangStrings->FlowLayout[static_cast<std::size_t>(number - 1)]
                                                      : nullptr;
}

void TfMain::show_tip(int number, bool on)
{
    TTipPanel* layout = tip_layout(number);
    if (!layout)
        return;
    if (on) {
        // The tip is borrowed from the strings form, not copied. Qt hides a widget when its parent
        // changes, hence the show() below; the other branch relies on the same effect to take the
        // tip off the panel.
        layout->setParent(PanelTips);
        layout->resize(kTipWidth, layout->layout()->heightForWidth(kTipWidth));
        layout->move(30, 20);
        layout->show();
    } else {
        layout->setParent(fLangStrings);
        layout->move(30, 20);
    }
}

// Clears the old state first and then rebuilds it, so when no tip applies the early return leaves
// the button hidden, have_tips false and the list empty.
void TfMain::update_tips()
{
    if (!MainSettings || !PanelTips)
        return;
    have_tips = false;
    btnShowTips->hide();
    btnShowTips->setProperty("Image", QStringLiteral("Image1"));
    // Sends back all six layouts, whichever was showing, so that no tip of the previous list stays
    // on the panel under the new one.
    for (int n = 1; n <= 6; ++n)
        show_tip(n, false);
    tips.clear();
    TipPrev->hide();
    TipNext->hide();
    // step_tip disables this arrow on the last tip, so a new list has to enable it again.
    TipNext->setEnabled(true);
    const int tabs = action_commands ? static_cast<int>(action_commands().size()) : 0;
    const TTips t = build_tips(*MainSettings, [this](const std::string& list) { return in2(list); }, tabs);
    if (t.warning)
        btnShowTips->setProperty("Image", QStringLiteral("Image2"));
    btnShowTips->set_colours(t.warning ? ui::argb(0xFFFFE9C7u) : ui::argb(0xFFF7F8F9u), Qt::black);
    if (t.layouts.empty()) {
        PanelTips->hide();
        return;
    }
    tips = t.layouts;
    if (fLangStrings) {
        QLabel* size = fLangStrings->label(QStringLiteral("Label72"));
        size->setText(QStringLiteral("%1x%2").arg(MainSettings->v2r_width).arg(MainSettings->v2r_height));
        const int algorithm = MainSettings->ras2vec_option;
        // Values 1 and 2 pick Label52 and Label53; any other value falls to Label54.
        const char* name = algorithm == 1 ? "Label52" : algorithm == 2 ? "Label53" : "Label54";
        fLangStrings->label(QStringLiteral("Label73"))->setText(fLangStrings->text(QString::fromLatin1(name)));
    }
    have_tips = true;
    // The button also depends on the user's setting, while have_tips does not;
    // btnShowTipsMouseEnter therefore tests both.
    btnShowTips->setVisible(MainSettings->show_tips);
    tip_ind = 0;
    show_tip(tips.front(), true);
    if (tips.size() > 1) {
        TipPrev->show();
        TipNext->show();
        TipPrev->setEnabled(false);
    }
    set_tips_width_pos();
}

// The tip sits at (30, 20), so the extra 70 and 40 leave 40 at its right and 20 below it. The
// panel's right edge lies 35 beyond the button's, and its bottom edge 22 below the top of Rect2: a
// tip 60 high gives h = 100 and a top at Rect2's y - 78.
void TfMain::set_tips_width_pos()
{
    TTipPanel* layout = tips.empty() ? nullptr : tip_layout(tips[static_cast<std::size_t>(tip_ind)]);
    if (!layout)
        return;
    const int w = layout->width() + 70, h = layout->height() + 40;
    const QPoint button = btnShowTips->mapTo(BackgroundPanel, QPoint(btnShowTips->width() + 35, 0));
    PanelTips->setGeometry(button.x() - w, Rect2->y() + 22 - h, w, h);
    TipPrev->move(4, (h - TipPrev->height()) / 2);
    TipNext->move(w - TipNext->width() - 4, (h - TipNext->height()) / 2);
}

void TfMain::step_tip(int delta)
{
    const int next = tip_ind + delta;
    // A step past either end is ignored, so tip_ind stays a valid index into tips.
    if (next < 0 || next >= static_cast<int>(tips.size()))
        return;
    // The old tip must go back before tip_ind changes, since its number is looked up through that
    // index.
    show_tip(tips[static_cast<std::size_t>(tip_ind)], false);
    tip_ind = next;
    show_tip(tips[static_cast<std::size_t>(tip_ind)], true);
    TipNext->setEnabled(tip_ind + 1 < static_cast<int>(tips.size()));
    TipPrev->setEnabled(tip_ind > 0);
    set_tips_width_pos();
}

void TfMain::btnShowTipsMouseEnter()
{
    if (!MainSettings || !MainSettings->show_tips || !have_tips)
        return;
    Action1Execute(nullptr);
    // Cancels a hide still pending from an earlier leave, which would otherwise close the panel
    // soon after it is shown.
    TimerTips->set_enabled(false);
    set_tips_width_pos();
    PanelTips->raise();
    PanelTips->show();
}

void TfMain::tips_pointer_left() { TimerTips->set_enabled(true); }

void TfMain::hide_tips() { PanelTips->hide(); }

void TfMain::show_saving_settings(int page)
{
    hide_tips();
    TfAdditional* form = additional_form();
    form->init_view();
    form->ind = page;
    form->exec();
    // The dialog may have changed settings the tips are built from, so they are rebuilt once
    // exec() returns.
    update_tips();
}

void TfMain::show_loading_settings(int page)
{
    hide_tips();
    TfLoadingSettings* form = loading_settings_form();
    form->ind = page;
    form->exec();
    update_tips();
}

void TfMain::show_saving_settings_0() { show_saving_settings(0); }
void TfMain::show_saving_settings_3() { show_saving_settings(3); }
void TfMain::show_saving_settings_5() { show_saving_settings(5); }
void TfMain::show_loading_settings_4() { show_loading_settings(4); }
void TfMain::show_loading_settings_17() { show_loading_settings(17); }

} // namespace frontend
