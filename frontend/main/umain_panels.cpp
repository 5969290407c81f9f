// The openers of the drop-down option panels under the main window's buttons.
#include "frontend/main/umain.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/upopupaddfiles.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "frontend/settings/uLoadingSettingsPanel.h"
#include "frontend/settings/uSaveToPanel.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace frontend {

namespace {

// A click that comes within this time of a panel's closing by losing the
// focus is the click that closed it.
constexpr qint64 kReopenGuardMs = 200;

// The chosen output format, lower case.
std::string dest_ext_of(const TMainSettings& s)
{
    // The lists this result is checked against are written in lower case and ext_in compares
    // exactly, so "PNG" has to become "png" here or no option page would match it.
    return QString::fromStdString(s.dest_ext).toLower().toStdString();
}

// The fallback also covers a language table that is loaded but gives an empty text for the label,
// so the result is never empty.
QString converted_text()
{
    const QString t = fLangStrings ? fLangStrings->text(QStringLiteral("Label17")) : QString();
    return t.isEmpty() ? QStringLiteral("Converted") : t;
}

// The semicolons put round the extension make whole entries match: "tif" is looked up as ";tif;"
// and does not hit ";tiff;". A list must therefore begin and end with a semicolon, or its outer
// entries are never found.
bool ext_in(const std::string& ext, const char* list)
{
    return std::string_view(list).find(";" + ext + ";") != std::string_view::npos;
}

} // namespace

void TfMain::Button3Click()
{
    if (QWidget* f = focusWidget())
        f->clearFocus();
    // The slot is a reference into the main window's popup table, so the assignment below
    // registers the new popup there. A popup that has been freed reads as null and is built anew.
    QPointer<QWidget>& slot = popup_form(kClosePopupDetails);
    if (!slot)
        slot = new TfPopupDetails(this);
    auto* popup = static_cast<TfPopupDetails*>(slot.data());
    // The panel's right edge at the button's, its top 5 below the button.
    TPopupPanel* panel = popup->top_panel();
    panel->fit();
    // This is the button's bottom right corner; the panel's width is taken off afterwards, so it
    // has to be read after fit(). With the corner at x 500 and a panel 180 wide, the popup goes to
    // x 320.
    const QPoint at = Button3->mapToGlobal(QPoint(Button3->width(), Button3->height() + 5));
    popup->show_at(at - QPoint(panel->width(), 0));
}

TfLoadingSettings* TfMain::loading_settings_form()
{
    // The pointer from new is not stored here. The return relies on fLoadingSettings being set
    // while the form is constructed, so that assignment must stay if the constructor is changed.
    if (!fLoadingSettings)
        new TfLoadingSettings(this);
    return fLoadingSettings;
}

TfAdditional* TfMain::additional_form()
{
    if (!fAdditional)
        new TfAdditional(this);
    return fAdditional;
}

void TfMain::Button4Click()
{
    // With the stamp at 10000, a click at 10150 is dropped and one at 10200 opens the panel.
    // Without this test the click that closed the panel would open it again at once.
    if (now_ms() - fLoadingPanelt1 < kReopenGuardMs)
        return;
    key_actions_off();
    QPointer<QWidget>& slot = popup_form(kCloseLoadingPanel);
    auto* panel = qobject_cast<TfLoadingPanel*>(slot.data());
    if (!panel) {
        panel = new TfLoadingPanel(this, loading_settings_form());
        slot = panel;
    }
    panel->hide_all();
    const bool v2r_out = ext_in(dest_ext_of(*MainSettings), ";bmp;tif;tiff;gif;png;jpg;avif;jp2;jxr;jxl;webp;tga;ico;");
    // in2 asks about the input extensions gathered in ext_list, not the output format.
    // update_files_actions empties that list when no files are left, so the extension of a removed
    // file can still count while others remain.
    const bool vector = in2(";gbr;dxf;dwg;dwf;dgn;plt;emf;svg;");
    const bool cad = in2(";dwg;dxf;dgn;plt;hpg;hpgl;");
    // The position in this array is the page number, so a new page needs its entry at the same
    // index. Entries left out at the end would be false and hide their labels. A dwg input with
    // png output shows pages 0, 3, 17 and 18.
    const std::array<bool, TfLoadingSettings::kPages> shown{
        true,
        in2(";png;gif;"),
        in2(";orf;nrw;ari;obm;3fr;cap;dcs;drf;eip;iiq;ptx;pxn;r3d;rwl;rwz;srw;cine;mef;qtk;rw2;arw;bay;bmq;cr2;crw;cs1;"
            "dc2;dcr;dng;erf;ia;k25;kc2;mdc;mos;mrw;nef;pef;raf;raw;rdc;sr2;srf;x3f;sti;fff;tif;"),
        vector,
        in2(";pdf;eps;ps;ai;xps;wpg;"),
        in1("psd"),
        in1("raw"),
        in2(";stl;stp;step;fbx;dae;3ds;"),
        in2(";exr;hdr;"),
        in1("svg"),
        in1("plt"),
        false,
        in2(";scn;svs;tif;bif;"),
        in1("sid"),
        in1("fit"),
        in2(";txt;prt;"),
        in2(";apng;tif;pdf;ps;gif;"),
        ((vector || cad) && v2r_out) || in2(";dxf;dwg;dwf;cgm;plt;hpg;hpgl;pdf;eps;ps;svg;grb;"),
        cad,
    };
    for (int page = 0; page < TfLoadingSettings::kPages; ++page)
        panel->label(page)->setVisible(shown[page]);
    // Page 0 is the one opened, and its entry above is fixed to true, so its label is there
    // whatever the files are.
    panel->ind = 0;
    panel->FlowLayout2->hide();
    panel->show();
    panel->borrow_pages(0);
}

void TfMain::Rectangle69Click()
{
    if (now_ms() - fAdditionalPanelt1 < kReopenGuardMs)
        return;
    key_actions_off();
    QPointer<QWidget>& slot = popup_form(kCloseAdditionalPanel);
    auto* panel = qobject_cast<TfAdditionalPanel*>(slot.data());
    if (!panel) {
        panel = new TfAdditionalPanel(this, additional_form());
        slot = panel;
    }
    panel->hide_all();
    const std::string out = dest_ext_of(*MainSettings);
    // Indexed by page like the array in Button4Click, but some pages depend on the output format,
    // some on the inputs and some on both. A png input with gif output shows pages 0, 1, 4, 5, 6,
    // 7 and 8.
    const std::array<bool, TfAdditional::kPages> shown{
        true,
        true,
        false,
        ext_in(out, ";dxf;dwg;plt;svg;dwf;") && in2(";png;gif;bmp;jpg;"),
        true,
        ext_in(out, ";tif;pdf;apng;gif;"),
        true,
        in2(";png;tif;jpg;"),
        ext_in(out, ";png;gif;") && in2(";png;gif;"),
        false,
        ext_in(out, ";jpg;arw;cr2;cr3;crw;nef;x3f;pdf;"),
        false,
    };
    for (int page = 0; page < TfAdditional::kPages; ++page)
        panel->label(page)->setVisible(shown[page]);
    panel->ind = 0;
    panel->FlowLayout2->hide();
    panel->show();
    panel->borrow_pages(10);
}

QWidget* TfMain::save_to_panel() const
{
    // Reads the table directly because popup_form is not const. The result is null while no panel
    // exists, so callers have to test it.
    return popups_[kCloseSaveToPanel];
}

void TfMain::Panel4Click(QObject* sender)
{
    if (now_ms() - fSaveToPanelt1 < kReopenGuardMs)
        return;
    QPointer<QWidget>& slot = popup_form(kCloseSaveToPanel);
    auto* panel = qobject_cast<TfSaveToPanel*>(slot.data());
    if (!panel) {
        panel = new TfSaveToPanel(this);
        slot = panel;
    }
    panel->loading = true;
    // The first saved place supplies the values. With no saved place the three members keep what
    // they held before, and the panel shows that.
    if (!MainSettings->save_places.empty()) {
        const TSavePlace& place = MainSettings->save_places.front();
        save_subfolder1 = place.subfolder;
        save_folder1 = place.folder;
        save_option1 = place.option;
        if (save_folder1.empty()) {
            save_folder1 = pictures_folder;
            // The empty test must come first, as back() may not be called on an empty string.
            // "/home/u/Pictures" gets a slash added; an empty pictures folder gives "/".
            if (save_folder1.empty() || save_folder1.back() != '/')
                save_folder1 += '/';
        }
        if (save_subfolder1.empty())
            save_subfolder1 = converted_text().toStdString();
    }
    panel->Edit2->setText(QString::fromStdString(save_subfolder1));
    panel->Edit3->setText(QString::fromStdString(save_folder1));
    panel->check_option(save_option1);
    auto_show = sender == nullptr;
    key_actions_off();

    const int inner_x = panel->Panel1->x();
    // The content panel takes the button's width, and the window adds the left offset and a margin
    // of 10. With an offset of 10 and a button 300 wide, the content is 300 by 202 in a window of
    // 320 by 222.
    panel->Panel1->resize(Panel4->width(), 222 - inner_x - 10);
    panel->resize(Panel4->width() + inner_x + 10, 222);
    // Above the button: the content panel's left edge on the button's, its
    // bottom 8 units above the button's top; moved back onto the screen
    // where that is past an edge.
    const QPoint top_left = Panel4->mapToGlobal(QPoint(0, 0));
    // Read after the resize above, since the position depends on the final height. For a button at
    // (500, 700) and content at (10, 10) that is 202 high, the window goes to (490, 480) and the
    // content ends at 692.
    const QRect content = panel->Panel1->geometry();
    QPoint pos(top_left.x() - content.x(), top_left.y() - 8 - (content.y() + content.height()));
    if (const QScreen* s = screen()) {
        const QRect work = s->availableGeometry();
        // QRect::right() is one less than left plus width, hence the + 1: on a work area 1920 wide
        // from 0, a panel of 320 may start at 1600 at most. The inner max keeps the upper bound
        // from falling below the lower one, which std::clamp requires; a panel too wide for the
        // screen starts at its left edge.
        pos.setX(std::clamp(pos.x(), work.left(), std::max(work.left(), work.right() + 1 - panel->width())));
        pos.setY(std::clamp(pos.y(), work.top(), std::max(work.top(), work.bottom() + 1 - panel->height())));
    }
    panel->move(pos);
    panel->show();
    panel->raise();
    panel->activateWindow();
    QLineEdit* field = save_option1 == 2 ? panel->Edit3 : panel->Edit2;
    field->setFocus();
    field->deselect();
}

} // namespace frontend
