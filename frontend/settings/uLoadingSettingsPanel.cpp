/*
 * Lends the option pages of two settings dialogs to two drop-down panels. Each class passes a
 * fixed set of traits to TOptionHostPanel, keeps a pointer to its dialog and answers the host's
 * hooks by forwarding to it: reading and storing settings, opening the full dialog at a page, and
 * tidying up after the pages return. The panels hold no settings of their own, so the controls on
 * show are the dialog's own. place() works in screen coordinates taken from main window widgets.
 */
#include "frontend/settings/uLoadingSettingsPanel.h"

#include "frontend/main/umain.h"
#include "frontend/main/upopup.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "platform/ui/ui.h"

#include <QScrollArea>
#include <QStackedWidget>

#include <cmath>

namespace frontend {

namespace {

TOptionHostPanel::Traits loading_traits()
{
    // The struct is filled by position, so these values must stay in the order of the members of
    // Traits. The captions follow the dialog's page order, one for each of its 19 pages: index 9
    // is " SVG ", index 16 is "Multipage".
    return {QStringLiteral("fLoadingPanel"),
            QSize(500, 500),
            60,
            3,
            true,
            kCloseLoadingPanel,
            QStringLiteral("Show all loading settings"),
            QStringLiteral("Loading settings"),
            {QStringLiteral("Blank files/pages"), QStringLiteral("Transparency color"), QStringLiteral("RAW formats"),
             QStringLiteral("Vector formats"), QStringLiteral("PDF/EPS/PS/AI/XPS/WPG"), QStringLiteral("PSD"),
             QStringLiteral("RAW bitmap"), QStringLiteral("3D formats"), QStringLiteral("EXR/HDR"),
             QStringLiteral(" SVG "), QStringLiteral("PLT"), QStringLiteral("Leica SCN"),
             QStringLiteral("SCN/SVS/BigTIFF/BIF"), QStringLiteral("SID"), QStringLiteral("FIT"),
             QStringLiteral("TXT/PRT"), QStringLiteral("Multipage"), QStringLiteral("Vector to raster"),
             QStringLiteral("DWG/DXF/DGN/PLT")}};
}

TOptionHostPanel::Traits saving_traits()
{
    return {QStringLiteral("fAdditionalPanel"),
            QSize(500, 470),
            40,
            2,
            false,
            kCloseAdditionalPanel,
            QStringLiteral("Show all saving settings"),
            QStringLiteral("Additional settings"),
            {QStringLiteral("File options"), QStringLiteral("Modify filename"), QStringLiteral("Temp folder"),
             QStringLiteral("Raster to vector"), QStringLiteral("Thumbnail"), QStringLiteral("Multipage"),
             QStringLiteral("Color"), QStringLiteral("DPI"), QStringLiteral("Alpha"), QStringLiteral("IPTC"),
             QStringLiteral("EXIF"), QStringLiteral("ICC")}};
}

// A main-window point in screen coordinates.
QPoint on_screen(const QWidget* w, QPoint at)
{
    return w->mapToGlobal(at);
}

} // namespace

TfLoadingPanel::TfLoadingPanel(QWidget* owner, TfLoadingSettings* form)
    : TOptionHostPanel(owner, loading_traits()), form_(form)
{
}

QStackedWidget* TfLoadingPanel::pages() const
{
    // A null form gives a null page control; the other hooks that use form_ need a real dialog.
    return form_ ? form_->TabControl1 : nullptr;
}

QWidget* TfLoadingPanel::page_home() const
{
    return form_->PageArea;
}

void TfLoadingPanel::read_pages()
{
    form_->read_settings();
}

void TfLoadingPanel::write_pages()
{
    form_->write_settings();
}

void TfLoadingPanel::show_form(int page)
{
    // The page index must be set first, because exec() does not return until the dialog closes.
    form_->ind = page;
    form_->exec();
}

void TfLoadingPanel::return_pages()
{
    // raise() puts the scroll box above its siblings, so an overlapping page control cannot cover
    // it.
    form_->VertScrollBox1->raise();
}

void TfLoadingPanel::place()
{
    if (!fMain || !fMain->Button4)
        return;
    // The visible panel ends 10 left of the button; its top is 43 above the file area.
    const QPoint button = on_screen(fMain->Button4, QPoint(0, 0));
    const QPoint files = on_screen(fMain->Layout4, QPoint(0, 0));
    const int right = button.x() - 10;
    // Subtracting Panel1's offset aligns its edges rather than the window's. With the button at x
    // 1200 and Panel1 at x 10, 480 wide, the window moves to 700 and Panel1 ends at 1190.
    move(right - (Panel1->x() + Panel1->width()), files.y() - 43 - Panel1->y());
    Layout2->move(Panel1->x() + Panel1->width() - 24, 0);
}

TfAdditionalPanel::TfAdditionalPanel(QWidget* owner, TfAdditional* form)
    : TOptionHostPanel(owner, saving_traits()), form_(form)
{
}

QStackedWidget* TfAdditionalPanel::pages() const
{
    return form_ ? form_->TabControl1 : nullptr;
}

QWidget* TfAdditionalPanel::page_home() const
{
    return form_->PageArea;
}

void TfAdditionalPanel::read_pages()
{
    form_->read_settings();
    // Runs after read_settings(), so set 0 has the last word on any control both of them fill.
    form_->load_thumb_set(0);
}

void TfAdditionalPanel::write_pages()
{
    form_->write_settings();
}

void TfAdditionalPanel::show_form(int page)
{
    form_->ind = page;
    form_->exec();
}

void TfAdditionalPanel::return_pages()
{
    form_->TabControl1->setContentsMargins(0, 0, 0, 0);
}

void TfAdditionalPanel::place()
{
    if (!fMain || !fMain->Rectangle69)
        return;
    // The visible panel ends 1 right of the button, its bottom 6 below the bar's top.
    const QPoint button = on_screen(fMain->Rectangle69, QPoint(fMain->Rectangle69->width(), 0));
    const QPoint bar = on_screen(fMain->Rect2, QPoint(0, 0));
    // Here the bottom edge is aligned: with the bar at y 700 and Panel1 at y 20, 430 high, the
    // window's top goes to 256 and Panel1 ends at 706.
    move(button.x() + 1 - (Panel1->x() + Panel1->width()), bar.y() + 6 - (Panel1->y() + Panel1->height()));
    Layout2->move(Panel1->x() + Panel1->width() - 24, height() - Layout2->height());
}

} // namespace frontend
