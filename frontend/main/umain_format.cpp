// The openers of the output-format chooser and of the format-settings panel.
#include "frontend/main/umain.h"

#include "frontend/settings/uFormatPanel.h"
#include "frontend/settings/uFormatSettingsPanel.h"
#include "frontend/settings/uFormatlSet.h"

#include "platform/ui/ui.h"

#include <QScreen>
#include <QStackedWidget>

#include <algorithm>

namespace frontend {

namespace {

// Opens two popups from the bottom bar: the format chooser, placed above its button, and the
// settings panel for one format. Both keep their panel in a slot from popup_form(), create it on
// first use and reuse it later. The settings panel takes its pages from one shared TfFormatSet,
// and a table gives the page and designed size for each format name. An opener does nothing if
// called within 200 ms of the time stored for its panel.
constexpr qint64 kReopenGuardMs = 200;

// Formats may share a page and still differ in size: EPS and PS both use kPageEPS, at 350 x 67 and
// 330 x 176.
struct FormatPageSize {
    const char* name;
    int page;
    int width, height;
};

// The page of each format the panel opens on, and the size the page is shown at.
const FormatPageSize kPageSizes[] = {
    {"HPG", kPageHPG, 215, 93},   {"HPGL", kPageHPG, 215, 93},  {"PNG", kPagePNG, 328, 237},
    {"APNG", kPagePNG, 328, 237}, {"JPG", kPageJPG, 245, 175},  {"GIF", kPageGIF, 330, 176},
    {"BMP", kPageBMP, 310, 37},   {"TIF", kPageTIF, 330, 175},  {"TGA", kPageTGA, 310, 37},
    {"JP2", kPageJP2, 250, 37},   {"PCX", kPagePCX, 310, 37},   {"JXR", kPageJXR, 250, 37},
    {"WEBP", kPageWebP, 310, 69}, {"PDF", kPagePDF, 529, 383},  {"BPG", kPageBPG, 250, 43},
    {"PCL", kPagePCL, 392, 333},  {"AI", kPageAI, 401, 285},    {"DXF", kPageDXF, 350, 317},
    {"DWG", kPageDWG, 350, 317},  {"SVG", kPageSVG, 444, 261},  {"PLT", kPagePLT, 380, 228},
    {"EPS", kPageEPS, 350, 67},   {"PS", kPageEPS, 330, 176},   {"GBR", kPageGBR, 370, 69},
    {"SWF", kPageSWF, 366, 101},  {"ICO", kPageICO, 340, 237},  {"JXL", kPageJXL, 245, 85},
    {"X3D", kPageX3D, 245, 37},   {"SHP", kPageSHP, 320, 105},  {"AVIF", kPageAVIF, 250, 43},
};

} // namespace

TfFormatSet* TfMain::format_set_form()
{
    // The result of new is not stored here: the method relies on the constructor setting
    // fFormatSet, which it returns next.
    if (!fFormatSet)
        new TfFormatSet(this);
    return fFormatSet;
}

void TfMain::Panel1Click()
{
    if (now_ms() - fFormatPanelt1 < kReopenGuardMs)
        return;
    // The slot is a reference to a QPointer, which becomes null when its widget is destroyed, so a
    // deleted panel is simply created again.
    QPointer<QWidget>& slot = popup_form(kCloseFormatPanel);
    auto* panel = qobject_cast<TfFormatPanel*>(slot.data());
    if (!panel) {
        panel = new TfFormatPanel(this);
        slot = panel;
    }
    panel->main = true;
    // Above the button, the arrow at its middle.
    const QPoint top = Panel1->mapToGlobal(QPoint(Panel1->width() / 2, 0));
    // Centres Layout2, not the whole panel, on the button: with the button's middle at 400 and
    // Layout2 at 20 and 200 wide, the panel goes to 400 - 20 - 100 = 280.
    QPoint at(top.x() - panel->Layout2->x() - panel->Layout2->width() / 2, top.y() - panel->height());
    if (const QScreen* s = screen())
        at.setX(std::max(at.x(), s->availableGeometry().left()));
    panel->move(at);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void TfMain::Rectangle68Click(QWidget* button, const QString& format, bool main)
{
    if (now_ms() - fFormatSettingsPanelt1 < kReopenGuardMs)
        return;
    const FormatPageSize* row = nullptr;
    for (const FormatPageSize& r : kPageSizes)
        if (format.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0)
            row = &r;
    // An unlisted format ends here, before any form or panel is created.
    if (!row)
        return;
    TfFormatSet* form = format_set_form();
    QPointer<QWidget>& slot = popup_form(kCloseFormatSettingsPanel);
    auto* panel = qobject_cast<TfFormatSettingsPanel*>(slot.data());
    if (!panel) {
        panel = new TfFormatSettingsPanel(this, form);
        slot = panel;
    }
    panel->main = main;
    form->ind = row->page;
    key_actions_off();
    // The page's own layout may need more room than its designed size
    // (fonts, scale); it is never cut.
    const QSize need = form->pages[row->page]->minimumSizeHint();
    // Each dimension is chosen separately: a 215 x 93 page that needs 240 x 80 opens at 240 x 93.
    const QSize size(std::max(row->width, need.width()), std::max(row->height, need.height()));
    panel->open_page(row->page, size, button);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

} // namespace frontend
