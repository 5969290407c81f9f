// The format saving settings window's strip, the drop-down format-settings
// panel and the output-format chooser, over the main window.
#include "option_env.h"

#include "frontend/actions/ucolordialog.h"
#include "frontend/main/upopup.h"
#include "frontend/main/utips.h"
#include "frontend/settings/option_host_panel.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uFormatPanel.h"
#include "frontend/settings/uFormatSettingsPanel.h"
#include "frontend/settings/uFormatlSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <map>

namespace {

// The tests drive three views that hang on one main window: the settings window with its tab
// strip, the panel that borrows that window's pages, and the chooser that sets the output format.
// open_settings() and open_chooser() click the main window's own buttons and return the popup,
// while job_bytes() turns the whole model into bytes, so that a test can prove nothing was stored.
// A popup that closes is only hidden at first; let_closed_panel_go() has to run before a test
// expects it to be gone.
class FormatPanels : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        start();
        // The colour picker hook is a global, so its value is kept here and put back in TearDown;
        // otherwise a replacement would leak into later tests.
        saved_colour_ = pick_colour;
    }
    void TearDown() override
    {
        pick_colour = saved_colour_;
        MainWindow::TearDown();
    }
    TfFormatSet* window() { return main->format_set_form(); }
    TfFormatSettingsPanel* open_settings(const QString& format, bool main_mode = true)
    {
        // Moves the clock past the short time after a closing during which the button does not
        // reopen the panel.
        clock += 1000;
        main->Rectangle68Click(main->Rectangle68, format, main_mode);
        auto* p = qobject_cast<TfFormatSettingsPanel*>(main->popup_form(kCloseFormatSettingsPanel).data());
        // No panel is a valid result here: a format without a page returns null, and the caller
        // checks for it.
        if (p) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(p));
        }
        return p;
    }
    // The bytes of the job file a Convert would write now.
    std::string job_bytes()
    {
        const std::string cfg = path("job.cfg");
        // Without the removal, a failed write would leave the previous job file to be read as if
        // it were the current one.
        std::filesystem::remove(cfg);
        EXPECT_TRUE(main->MainSettings->write_ini_settings(cfg, 1));
        return plat::read_file_bytes(cfg).value_or("");
    }
    TfFormatPanel* open_chooser(const std::string& last_exts)
    {
        // The chooser fills its recent slots from this list when it opens, so the list has to be
        // in place before the click.
        main->MainSettings->last_exts = last_exts;
        clock += 1000;
        main->Panel1Click();
        auto* p = qobject_cast<TfFormatPanel*>(main->popup_form(kCloseFormatPanel).data());
        if (p) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(p));
        }
        return p;
    }
    static std::vector<std::string> slot_names(const TfFormatPanel& p)
    {
        std::vector<std::string> out;
        for (const TFormatTile* s : p.recent)
            out.push_back(s->text().toStdString());
        return out;
    }
    // A closed panel goes at the next tick of the close timer.
    void let_closed_panel_go()
    {
        // The tick lets go of the closed form, and the next line delivers its deferred delete at
        // once, since no event loop is running that would do it. After both, popup_form() gives
        // null for that popup.
        main->TimerClosePanelTimer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    decltype(pick_colour) saved_colour_;
};

using Names = std::vector<std::string>;

} // namespace

// --- The window -----------------------------------------------------------------

TEST_F(FormatPanels, SetPageSelectsTheFirstTabContainingTheExtension)
{
    TfFormatSet* f = window();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // Shown for the default output format.
    EXPECT_EQ(f->TabControl1->currentIndex(), kPageJPG);
    EXPECT_EQ(f->nvTabs, 26);
    EXPECT_EQ(f->windowTitle(), " Formats saving settings");
    struct Case {
        const char* ext;
        int page; ///< -1: the page before stays
    };
    // The rows run in order, and each starts from the page the row before left. After ai the five
    // rows with -1 all stay on the AI page, and webp then moves on. The match depends on case: tif
    // finds its page while TIF does not. Two names can share a page, as eps and ps do.
    for (const Case& c : {Case{"eps", kPageEPS}, Case{"tif", kPageTIF}, Case{"ps", kPageEPS}, Case{"ai", kPageAI},
                          Case{"apng", -1}, Case{"svgz", -1}, Case{"tiff", -1}, Case{"hpgl", -1}, Case{"TIF", -1},
                          Case{"webp", kPageWebP}}) {
        SCOPED_TRACE(c.ext);
        // Read before the call, because a row with -1 is checked against the page that was
        // showing.
        const int before = f->TabControl1->currentIndex();
        f->set_page(QString::fromLatin1(c.ext));
        EXPECT_EQ(f->TabControl1->currentIndex(), c.page < 0 ? before : c.page);
        // Counts the highlighted tabs, so that a tab left highlighted from the page before is
        // caught as well as a missing highlight.
        int selected = 0;
        for (const TTabLabel* t : f->strip())
            if (t->selected()) {
                ++selected;
                EXPECT_EQ(t->page(), f->TabControl1->currentIndex());
                EXPECT_EQ(t->colour(), kTabSelected);
            }
        EXPECT_EQ(selected, 1);
    }
    // The SWF page exists but has no tab in the strip; the drop-down panel can still show it.
    EXPECT_EQ(f->tab_of(kPageSWF), nullptr);
}

TEST_F(FormatPanels, TheStripFillsItsRowsAndAClickedRowMovesNextToThePages)
{
    TfFormatSet* f = window();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // The test needs at least two rows, or moving the top row to the bottom would change nothing.
    ASSERT_GE(f->max_level, 2);
    // Sums the label widths under each row's y. The number of keys is then the number of rows, and
    // each sum has to equal the full width of the layout, so no row ends in a gap.
    std::map<int, int> widths;
    for (const TTabLabel* t : f->strip()) {
        widths[t->y()] += t->width();
        EXPECT_GE(t->width(), 40);
        EXPECT_EQ(t->height(), TfFormatSet::kRow);
        // A label this close to the left edge is the first of its row, where there is no neighbour
        // to separate it from.
        if (t->x() < 5) {
            EXPECT_FALSE(t->separator_visible()) << t->text().toStdString();
        }
    }
    EXPECT_EQ(static_cast<int>(widths.size()), f->max_level);
    for (const auto& [y, w] : widths)
        EXPECT_EQ(w, f->FlowLayout1->width()) << y;
    EXPECT_EQ(f->StripBand->height(), f->max_level * TfFormatSet::kRow + f->FlowLayout1->y());
    // A tab of the top row: its row moves next to the pages.
    auto top_row = [&] {
        // Collects the labels by position, so it has to run before the click. The vector then
        // keeps hold of the same labels wherever their row goes.
        std::vector<TTabLabel*> row;
        for (TTabLabel* t : f->strip())
            if (t->y() == 0)
                row.push_back(t);
        return row;
    };
    const std::vector<TTabLabel*> top = top_row();
    ASSERT_GE(top.size(), 2u);
    QTest::mouseClick(top[1], Qt::LeftButton);
    EXPECT_EQ(f->TabControl1->currentIndex(), top[1]->page());
    // Rows count from 0 at the top, so with three rows the one next to the pages starts at y = 2 *
    // kRow.
    const int bottom = (f->max_level - 1) * TfFormatSet::kRow;
    for (TTabLabel* t : top)
        EXPECT_EQ(t->y(), bottom);
    // Another tab of that row: the same labels, the same order.
    std::vector<int> xs;
    // The positions are noted after the first click. The second click is on a row that is already
    // at the bottom, so neither x nor y may change.
    for (TTabLabel* t : top)
        xs.push_back(t->x());
    QTest::mouseClick(top[0], Qt::LeftButton);
    for (std::size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(top[i]->y(), bottom);
        EXPECT_EQ(top[i]->x(), xs[i]);
    }
    EXPECT_TRUE(top[0]->selected());
}

// Settings changed while the window was hidden (a loaded configuration,
// restored defaults, an editor's item) are shown at the next showing, and OK
// keeps them.
TEST_F(FormatPanels, EveryShowingOfTheWindowReadsThePages)
{
    TfFormatSet* f = window();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // An edit that is cancelled. If the next showing did not read the model again, the box would
    // still hold 50 instead of the 12 set below.
    f->JpgQuality.box->setValue(50);
    f->AdvCancel->click();
    // Written straight into the model while the window is hidden, so no control hears of it.
    main->MainSettings->jpg_quality = 12;
    main->MainSettings->tif_compr = 2;
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_EQ(f->JpgQuality.box->value(), 12);
    f->AdvOk->click();
    EXPECT_FALSE(f->isVisible());
    // OK writes the controls back to the model, so a control that had not been refreshed would
    // overwrite the new value here.
    EXPECT_EQ(main->MainSettings->jpg_quality, 12);
    EXPECT_EQ(main->MainSettings->tif_compr, 2);
}

// --- The drop-down format-settings panel ----------------------------------------

TEST_F(FormatPanels, ThePanelShowsTheFormatsPageEvenWithoutATab)
{
    struct Case {
        const char* format;
        int page;
        QSize size;
    };
    // The panel finds pages that set_page() does not: SWF has no tab, hpgl leads to the HPG page
    // and APNG to the PNG page. The upper-case names work here too. The size is the least room the
    // page needs, without the panel's own margins.
    for (const Case& c : {Case{"SWF", kPageSWF, {366, 101}}, Case{"hpgl", kPageHPG, {215, 93}},
                          Case{"APNG", kPagePNG, {328, 237}}, Case{"PS", kPageEPS, {330, 176}},
                          Case{"PDF", kPagePDF, {529, 383}}}) {
        SCOPED_TRACE(c.format);
        TfFormatSettingsPanel* p = open_settings(QString::fromLatin1(c.format));
        ASSERT_TRUE(p && p->isVisible());
        // There is one set of pages. The open panel takes the page widget over from the settings
        // window and gives it back to PageArea when it closes, so the two cannot show the pages at
        // the same time.
        EXPECT_EQ(window()->TabControl1->parentWidget(), p->Layout1);
        EXPECT_EQ(window()->TabControl1->currentIndex(), c.page);
        // dx and dy are what the panel adds around the page, so for SWF the width has to be at
        // least 366 + dx.
        EXPECT_GE(p->width(), c.size.width() + p->dx);
        EXPECT_GE(p->height(), c.size.height() + p->dy);
        EXPECT_GE(window()->TabControl1->width(), window()->pages[c.page]->minimumSizeHint().width());
        // Above the button, the arrow towards it.
        EXPECT_LE(p->geometry().bottom(), main->Rectangle68->mapToGlobal(QPoint(0, 0)).y());
        EXPECT_TRUE(p->Arrow->isVisible());
        EXPECT_TRUE(p->Button1->isVisible());
        EXPECT_TRUE(p->Rectangle120->isHidden());
        p->Button2->click();
        EXPECT_FALSE(p->isVisible());
        EXPECT_EQ(window()->TabControl1->parentWidget(), window()->PageArea);
        let_closed_panel_go();
    }
    // Formats without a page (or without a panel size) open nothing.
    for (const char* format : {"QOI", "SVGZ", ""}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(open_settings(QString::fromLatin1(format)), nullptr);
    }
}

TEST_F(FormatPanels, CancelEscAndLosingTheFocusStoreNothing)
{
    // The whole job file is the reference, so a stray change to a setting on a page that is not
    // showing would be noticed too.
    const std::string before = job_bytes();
    struct Leave {
        const char* name;
        bool main_mode;
        std::function<void(TfFormatSettingsPanel*)> leave;
    };
    // Three ways out that must not store: the cancel button, Esc in a panel opened in editor mode,
    // and a press elsewhere that takes the focus away.
    const Leave leaves[] = {
        {"Cancel", true, [](TfFormatSettingsPanel* p) { p->Button2->click(); }},
        {"Esc in an editor", false, [](TfFormatSettingsPanel* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"a press on the main window", true, [this](TfFormatSettingsPanel*) { click(title_point()); }},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.name);
        TfFormatSettingsPanel* p = open_settings(QStringLiteral("SWF"), l.main_mode);
        ASSERT_TRUE(p);
        EXPECT_EQ(window()->SwfFrameRate->value(), main->MainSettings->swf_frame_rate);
        // Adding 7 makes sure that the control differs from the stored value, whatever that is.
        // The JPG quality is changed as well, although its page is not the one showing.
        window()->SwfFrameRate->setValue(main->MainSettings->swf_frame_rate + 7);
        window()->JpgQuality.box->setValue(3);
        if (!l.main_mode) {
            EXPECT_FALSE(p->Arrow->isVisible());
        }
        l.leave(p);
        EXPECT_FALSE(p->isVisible());
        EXPECT_EQ(job_bytes(), before);
        // The closing time is recorded; the button compares it with the clock to decide whether a
        // click may open the panel again.
        EXPECT_EQ(main->fFormatSettingsPanelt1, clock);
        let_closed_panel_go();
        EXPECT_FALSE(main->popup_form(kCloseFormatSettingsPanel));
    }
    // Apply stores every page, not only the one shown.
    TfFormatSettingsPanel* p = open_settings(QStringLiteral("JPG"));
    window()->JpgQuality.box->setValue(91);
    window()->TifCompression->setCurrentIndex(2);
    p->Button1->click();
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(main->MainSettings->jpg_quality, 91);
    EXPECT_EQ(main->MainSettings->tif_compr, 2);
    // A click on the button right after the panel lost the focus reopens nothing.
    let_closed_panel_go();
    // Sets the closing time to 150 before now, which is still too recent, so the click only counts
    // as the one that closed the panel. The other tests step the clock by 1000 and do get a panel.
    main->fFormatSettingsPanelt1 = clock - 150;
    main->Rectangle68Click(main->Rectangle68, QStringLiteral("JPG"), true);
    EXPECT_FALSE(main->popup_form(kCloseFormatSettingsPanel));
}

TEST_F(FormatPanels, TheColourPickerKeepsThePanelOpenAndBringsItBack)
{
    TfFormatSettingsPanel* p = open_settings(QStringLiteral("PNG"));
    ASSERT_TRUE(p);
    // The colour button is disabled while transparency is off, and clicking a disabled button does
    // nothing, so these boxes come first.
    window()->PngTransparent->setChecked(true);
    window()->PngUseColor->setChecked(true);
    window()->PngColor.button->click();
    auto* picker = static_cast<TfColorDialog*>(main->color_dialog.data());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    // While the picker is open close1 is false and the panel refuses to close. Otherwise the focus
    // moving to the picker would close the panel and lose the edits made so far.
    EXPECT_FALSE(p->close1);
    EXPECT_TRUE(p->was_color_dialog);
    // The picker is a window of its own: a press in it is outside the panel.
    QTest::mouseClick(picker->Panel1, Qt::LeftButton, {}, QPoint(4, 4));
    p->close();
    EXPECT_TRUE(p->isVisible());
    set_picker_colour(*picker, QColor(200, 100, 50));
    picker->Button1->click();
    EXPECT_EQ(window()->PngColor.fill->fill(), QColor(200, 100, 50));
    // The tick after the picker closed removes it and lets the panel close again. The panel itself
    // was not closed, so it stays visible.
    let_closed_panel_go();
    EXPECT_FALSE(main->color_dialog);
    EXPECT_TRUE(p->close1);
    EXPECT_TRUE(p->isVisible());
    // Up to here the colour is only in the swatch; the model gets its three parts when the panel
    // is applied.
    p->Button1->click();
    EXPECT_EQ(main->MainSettings->png_color_red, 200);
    EXPECT_EQ(main->MainSettings->png_color_green, 100);
    EXPECT_EQ(main->MainSettings->png_color_blue, 50);
}

TEST_F(FormatPanels, AnEditorsPanelStandsRightOfItsButton)
{
    QWidget editor;
    editor.setGeometry(100, 100, 300, 200);
    QPushButton button(QStringLiteral("Format settings"), &editor);
    button.setGeometry(20, 80, 40, 30);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    clock += 1000;
    // The last argument false means an editor opened the panel. It then stands to the right of the
    // given button with its arrow on the left side, not above the main window's button.
    main->Rectangle68Click(&button, QStringLiteral("TIF"), false);
    auto* p = qobject_cast<TfFormatSettingsPanel*>(main->popup_form(kCloseFormatSettingsPanel).data());
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->main);
    EXPECT_GE(p->x(), button.mapToGlobal(QPoint(button.width(), 0)).x());
    EXPECT_TRUE(p->ArrowLeft->isVisible());
    const QPoint arrow = p->ArrowLeft->mapToGlobal(p->ArrowLeft->rect().center());
    // The arrow points at the middle of the panel's body; two pixels are allowed for rounding.
    EXPECT_NEAR(arrow.y(), p->Panel1->mapToGlobal(p->Panel1->rect().center()).y(), 2);
    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_FALSE(p->isVisible());
}

// --- The output-format chooser -------------------------------------------------

TEST_F(FormatPanels, TheRecentSlotsComeFromLastExts)
{
    struct Case {
        const char* last_exts;
        Names shown;
        std::vector<quint32> fills;
    };
    const quint32 W = 0xFFFFFFFF;
    // The list is used when it holds five entries. An empty entry is skipped, so
    // PNG;JPG;;TIF;GIF;BMP; still gives five, and the last semicolon may be missing. Four or six
    // entries bring back the default five. Known names take the tile's spelling, as webp becomes
    // WebP, but gltf stays as written and gets the white fill. Repeated names such as PDF;PDF stay
    // repeated.
    const std::vector<Case> cases = {
        {"jpg;png;tif;gif;bmp;", {"JPG", "PNG", "TIF", "GIF", "BMP"},
         {0xFFF6A511, 0xFFF44D00, 0xFF00A5C2, 0xFF80AB0C, 0xFFFF0064}},
        {"PNG;JPG;;TIF;GIF;BMP;", {"PNG", "JPG", "TIF", "GIF", "BMP"}, {}},
        {"PNG;JPG;TIF;GIF;", {"JPG", "PNG", "TIF", "GIF", "BMP"}, {}},
        {"a;b;c;d;e;f;", {"JPG", "PNG", "TIF", "GIF", "BMP"}, {}},
        {"gltf;webp;dxf;PDF;PDF;", {"gltf", "WebP", "dxf", "PDF", "PDF"}, {W, 0xFF017CDB, W, 0xFFB60900, 0xFFB60900}},
        {"QOI;PNG;TIF;GIF;BMP", {"QOI", "PNG", "TIF", "GIF", "BMP"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_exts);
        TfFormatPanel* p = open_chooser(c.last_exts);
        ASSERT_TRUE(p && p->isVisible());
        EXPECT_EQ(slot_names(*p), c.shown);
        // Rows with no fills listed skip this check.
        for (std::size_t i = 0; i < c.fills.size(); ++i)
            EXPECT_EQ(p->recent[i]->fill(), c.fills[i]) << i;
        for (const TFormatTile* s : p->recent) {
            EXPECT_EQ(s->text_colour(), s->white() ? kTileGreyText : 0xFFFFFFFFu) << s->text().toStdString();
            // The current output format (JPG) is marked.
            EXPECT_EQ(s->marked(), s->text() == "JPG");
            EXPECT_EQ(s->outer(), s->marked() ? kTileMark : 0xFFFFFFFFu);
        }
        EXPECT_TRUE(p->Layout2->isVisible());
        // Closes the panel the way losing the focus does, without a choice, so the next row still
        // starts with JPG as the output format.
        p->FormDeactivate();
        let_closed_panel_go();
    }
    EXPECT_EQ(open_chooser("x;")->tiles().size(), 69u);
}

TEST_F(FormatPanels, AChoiceUpdatesTheSlotsAndTheMainWindow)
{
    struct Case {
        const char* name;
        const char* last_exts;
        std::function<TFormatTile*(TfFormatPanel&)> click;
        Names order;
        std::vector<bool> marked;
        const char* dest_ext;
        quint32 colour;
    };
    // A tile not yet among the slots goes in front and pushes out the last one: choosing glTF
    // drops BMP. Slots are compared with case, so with gltf already there glTF is still new and
    // GIF drops out. A tile or slot already in the list leaves the order alone and only moves the
    // mark. The extension is stored in lower case.
    const std::vector<Case> cases = {
        {"a white tile goes first", "JPG;PNG;TIF;GIF;BMP;", [](TfFormatPanel& p) { return p.tile("glTF"); },
         {"glTF", "JPG", "PNG", "TIF", "GIF"}, {true, false, false, false, false}, "gltf", 0xFFFFFFFF},
        {"case counts when a tile meets the slots", "gltf;JPG;PNG;TIF;GIF;",
         [](TfFormatPanel& p) { return p.tile("glTF"); }, {"glTF", "gltf", "JPG", "PNG", "TIF"},
         {true, false, false, false, false}, "gltf", 0xFFFFFFFF},
        {"a tile already in the slots keeps the order", "PNG;TIF;JPG;GIF;BMP;",
         [](TfFormatPanel& p) { return p.tile("JPG"); }, {"PNG", "TIF", "JPG", "GIF", "BMP"},
         {false, false, true, false, false}, "jpg", 0xFFF6A511},
        {"both slots of a name are marked", "PDF;PDF;JPG;PNG;TIF;", [](TfFormatPanel& p) { return p.tile("PDF"); },
         {"PDF", "PDF", "JPG", "PNG", "TIF"}, {true, true, false, false, false}, "pdf", 0xFFB60900},
        {"a slot keeps the order", "JPG;PNG;TIF;GIF;WebP;", [](TfFormatPanel& p) { return p.recent[4]; },
         {"JPG", "PNG", "TIF", "GIF", "WebP"}, {false, false, false, false, true}, "webp", 0xFF017CDB},
        {"a slot naming no tile is delivered as written", "abc;PNG;TIF;GIF;BMP;",
         [](TfFormatPanel& p) { return p.recent[0]; }, {"abc", "PNG", "TIF", "GIF", "BMP"},
         {true, false, false, false, false}, "abc", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row begins from the same output format, whatever the row before chose.
        main->MainSettings->dest_ext = "jpg";
        TfFormatPanel* p = open_chooser(c.last_exts);
        ASSERT_TRUE(p);
        TFormatTile* target = c.click(*p);
        ASSERT_TRUE(target);
        // Through the panel's window, as a pointer finds the tile.
        QTest::mouseClick(p->windowHandle(), Qt::LeftButton, {}, target->mapTo(p, target->rect().center()));
        EXPECT_FALSE(p->isVisible());
        // The panel is hidden but not yet deleted, so its slots can still be read until
        // let_closed_panel_go() runs.
        EXPECT_EQ(slot_names(*p), c.order);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(p->recent[i]->marked(), c.marked[i]) << i;
            EXPECT_EQ(p->recent[i]->outer(), c.marked[i] ? kTileMark : 0xFFFFFFFFu) << i;
        }
        EXPECT_EQ(p->color, c.colour);
        EXPECT_EQ(main->MainSettings->dest_ext, c.dest_ext);
        EXPECT_EQ(main->Panel1->text_element()->text().toLower().toStdString(), c.dest_ext);
        // Builds the list as it is stored, each name followed by a semicolon, such as
        // PNG;TIF;JPG;GIF;BMP; for the third row.
        std::string saved;
        for (const std::string& n : c.order)
            saved += n + ";";
        EXPECT_EQ(main->MainSettings->last_exts, saved);
        EXPECT_EQ(main->fFormatPanelt1, clock);
        let_closed_panel_go();
        EXPECT_FALSE(main->popup_form(kCloseFormatPanel));
    }
    // The format button follows: the settings button only for formats with a page.
    EXPECT_FALSE(main->Rectangle68->isEnabled());
    open_chooser("JPG;PNG;TIF;GIF;BMP;");
    QTest::mouseClick(qobject_cast<TfFormatPanel*>(main->popup_form(kCloseFormatPanel).data())->tile("TIF"),
                      Qt::LeftButton);
    EXPECT_TRUE(main->Rectangle68->isEnabled());
    EXPECT_EQ(main->MainSettings->dest_color, 0xFF00A5C2u);
}

TEST_F(FormatPanels, EditorModeLeavesTheMainWindowAlone)
{
    main->MainSettings->last_exts = "JPG;PNG;TIF;GIF;BMP;";
    const std::string dest = main->MainSettings->dest_ext;
    {
        TfFormatPanel editor_panel(main.get());
        editor_panel.main = false;
        editor_panel.ext = QStringLiteral("PNG");
        // exec() blocks in its own event loop, so the checks and the key press are queued first
        // and run once the dialog is up.
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(editor_panel.Layout2->isVisible());
            // Esc closes it; nothing was chosen.
            QTest::keyClick(&editor_panel, Qt::Key_Escape);
        });
        editor_panel.exec();
        EXPECT_EQ(editor_panel.ext, "PNG");
        QTimer::singleShot(0, [&] { QTest::mouseClick(editor_panel.tile("WebP"), Qt::LeftButton); });
        editor_panel.exec();
        EXPECT_EQ(editor_panel.ext, "WebP");
        EXPECT_EQ(editor_panel.color, 0xFF017CDBu);
        // The choice reorders the slots of this panel only. The checks after the block show that
        // the saved list, the output format and the button text stay as they were.
        EXPECT_EQ(slot_names(editor_panel), (Names{"WebP", "JPG", "PNG", "TIF", "GIF"}));
    }
    EXPECT_EQ(main->MainSettings->last_exts, "JPG;PNG;TIF;GIF;BMP;");
    EXPECT_EQ(main->MainSettings->dest_ext, dest);
    EXPECT_EQ(main->Panel1->text_element()->text().toStdString(), "JPG");
    // The main window's chooser shows the saved list.
    TfFormatPanel* p = open_chooser(main->MainSettings->last_exts);
    EXPECT_EQ(slot_names(*p), (Names{"JPG", "PNG", "TIF", "GIF", "BMP"}));
}

TEST_F(FormatPanels, HoverMarksATileUntilThePointerLeaves)
{
    TfFormatPanel* p = open_chooser("JPG;PNG;TIF;GIF;BMP;");
    TFormatTile* white = p->tile("QOI");
    ASSERT_TRUE(white);
    EXPECT_DOUBLE_EQ(white->inner_width(), 0.75);
    // The events are sent by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(white, &enter);
    EXPECT_EQ(white->outer(), kTileMark);
    EXPECT_DOUBLE_EQ(white->inner_width(), 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(white, &leave);
    EXPECT_EQ(white->outer(), 0xFFFFFFFFu);
    // The inner part is 0.75 wide when new, 0 under the pointer and 1 after it leaves; it does not
    // return to 0.75.
    EXPECT_DOUBLE_EQ(white->inner_width(), 1);
    // A marked slot keeps its mark.
    TFormatTile* marked = p->recent[0];
    // The slot is marked because JPG is the output format, so the pointer leaving must not paint
    // its edge white.
    ASSERT_TRUE(marked->marked());
    QCoreApplication::sendEvent(marked, &enter);
    QCoreApplication::sendEvent(marked, &leave);
    EXPECT_EQ(marked->outer(), kTileMark);
}

// The panels' bodies are drawn shapes; a press on a control inside them must
// still reach the control.
TEST_F(FormatPanels, PressesReachTheControlsOfTheDropDownPanels)
{
    TfFormatSettingsPanel* p = open_settings(QStringLiteral("JPG"));
    ASSERT_TRUE(p);
    QCheckBox* box = window()->JpgProgressive;
    const bool before = box->isChecked();
    // Sent to the window and not to the box, so Qt looks up the widget under the point; a shape
    // lying over the box would take the press. The point is 8 pixels from the left, on the box
    // itself, because the empty area beside its label does not react.
    QTest::mouseClick(p->windowHandle(), Qt::LeftButton, {}, box->mapTo(p, QPoint(8, box->height() / 2)));
    EXPECT_NE(box->isChecked(), before);
    p->Button2->click();
    let_closed_panel_go();

    clock += 1000;
    main->Button4->click();
    auto* loading = qobject_cast<TOptionHostPanel*>(main->popup_form(kCloseLoadingPanel).data());
    ASSERT_TRUE(loading && loading->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(loading));
    QWidget* page = main->loading_settings_form()->TabControl1->currentWidget();
    QCheckBox* first = page->findChild<QCheckBox*>();
    ASSERT_TRUE(first);
    const bool was = first->isChecked();
    QTest::mouseClick(loading->windowHandle(), Qt::LeftButton, {}, first->mapTo(loading, QPoint(8, first->height() / 2)));
    EXPECT_NE(first->isChecked(), was);
}

TEST_F(FormatPanels, ClosingTheChooserRefreshesTheTips)
{
    main->MainSettings->delete_after_conversion = true;
    auto has_delete_tip = [&] { return std::find(main->tips.begin(), main->tips.end(), kTipDelete) != main->tips.end(); };
    // Changing the model alone does not refresh the tips, so the tip is absent until the chooser
    // closes.
    ASSERT_FALSE(has_delete_tip());
    TfFormatPanel* p = open_chooser("JPG;PNG;TIF;GIF;BMP;");
    ASSERT_TRUE(p);
    EXPECT_FALSE(has_delete_tip()) << "opening it changes nothing";
    QTest::mouseClick(p->tile("PNG"), Qt::LeftButton);
    EXPECT_TRUE(has_delete_tip());
}
