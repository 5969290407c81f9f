// The drop-down loading and saving panels: the tabs the job's files and the
// output format call for, in full-width rows above the borrowed pages.
#include "option_env.h"

#include "frontend/main/utips.h"

#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "frontend/settings/uLoadingSettingsPanel.h"
#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QSpinBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>
#include <fstream>
#include <tuple>
#include <set>

// Drives the loading and saving panels through the main window's own controls and reads their tab
// strip back: rows, widths, colours, hover, and the page a click leads to. A test adds files and
// sets the output format first, because the tabs reflect both when the panel opens. The pages in a
// panel are the option dialog's own widgets, so tests set the dialog's controls while the panel
// shows them, then press Button1 to store or Button2 to discard. Between openings the tests move
// the shared clock on, and some fire the close timer by hand.
class OptionPanels : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        start();
    }
    // An ASSERT here ends just this helper, not the test that called it; the failure is recorded
    // and the test runs on with fewer files. An extension given again in a later call rewrites the
    // same path, as names are built from the extension alone.
    void add(std::initializer_list<const char*> exts)
    {
        for (const char* e : exts) {
            const std::string f = path(std::string("file.") + e);
            // The unnamed stream is closed at the end of this statement, so the byte is on disk
            // before add_file looks at the file.
            std::ofstream(f) << "x";
            ASSERT_TRUE(main->add_file(f));
        }
        main->update_files_actions();
    }
    TfLoadingPanel* open_loading()
    {
        // Successive openings get different clock readings this way, though no real time passes
        // between the clicks.
        clock += 1000;
        main->Button4->click();
        // qobject_cast gives null both when no popup is registered under this id and when it is of
        // another type, so callers check the pointer before using it.
        return qobject_cast<TfLoadingPanel*>(main->popup_form(kCloseLoadingPanel).data());
    }
    // Strip positions row by row, and each row's width.
    static std::map<int, int> row_widths(const TOptionHostPanel& p)
    {
        // Tabs of one row share their y, so the map has one entry per row, sorted from top to
        // bottom. Two tabs of 100 and 150 at y 0 give {0: 250}; a sum equal to the strip's width
        // means the row is filled.
        std::map<int, int> w;
        for (const TTabLabel* t : p.strip)
            w[t->y()] += t->width();
        return w;
    }
};

TEST_F(OptionPanels, OneTabIsATitleOnOneRow)
{
    // No file has been added, so what remains is the tab that is offered without any input.
    TfLoadingPanel* p = open_loading();
    ASSERT_TRUE(p && p->isVisible());
    ASSERT_EQ(p->strip.size(), 1u);
    EXPECT_EQ(p->strip[0]->text(), "Blank files/pages");
    EXPECT_EQ(p->strip[0]->code(), 100);
    EXPECT_EQ(p->strip[0]->colour(), kTabNormal);
    for (int n : {5, 6}) {
        EXPECT_FALSE(p->strip[0]->piece(n)->isHidden());
        EXPECT_EQ(ui::to_argb(p->strip[0]->piece(n)->fill()), kTabNormal);
    }
    EXPECT_EQ(p->max_level, 1);
    // The height is 500 less one tab height for each row short of three: with one row, two are
    // missing.
    EXPECT_EQ(p->height(), 500 - 2 * kTabHeight);
    EXPECT_EQ(p->Layout2->fill(), QColor(Qt::white));
    // Comparing whole maps checks two things at once: there is a single row, at y 0, and it fills
    // the strip.
    EXPECT_EQ(row_widths(*p), (std::map<int, int>{{0, p->FlowLayout1->width()}}));
    // The dialog's pages are in the panel at x 0, on page 0.
    TfLoadingSettings* form = main->loading_settings_form();
    EXPECT_EQ(p->PageScroll->widget(), form->TabControl1);
    EXPECT_EQ(p->PageScroll->x(), 0);
    EXPECT_EQ(form->TabControl1->x(), 0);
    EXPECT_EQ(form->TabControl1->currentIndex(), 0);
    // Del1 is disabled while the panel is up; the cancel test below checks that closing enables it
    // again.
    EXPECT_FALSE(main->Del1->isEnabled());
}

TEST_F(OptionPanels, TwoAndThreeRowsSpanTheStripAndAClickedRowMovesNextToThePage)
{
    // Two and three rows here; the row count follows the tabs' text widths.
    struct Case {
        std::initializer_list<const char*> exts;
        int rows;
    };
    // Starting from 1 makes the first case prove at least two rows and the second more than the
    // first. Two rows are also what the (rows - 2) position further down needs to stay at or above
    // 0.
    int previous_rows = 1;
    for (const Case& c : {Case{{"png", "pdf", "psd"}, 2},
                          Case{{"png", "pdf", "psd", "raw", "svg", "exr"}, 3}}) {
        SCOPED_TRACE(c.rows);
        // Files of the round before would add their tabs to this one and change the row count.
        main->files->clear();
        add(c.exts);
        TfLoadingPanel* p = open_loading();
        ASSERT_TRUE(p && p->isVisible());
        EXPECT_EQ(p->max_level, c.rows);
        ASSERT_GT(p->max_level, previous_rows);
        previous_rows = p->max_level;
        const int rows = p->max_level;
        // Two rows give 500 less one tab height, three give the full 500.
        EXPECT_EQ(p->height(), 500 - (3 - rows) * kTabHeight);
        EXPECT_EQ(p->Layout2->fill(), QColor(0xED, 0xEF, 0xF1));
        std::set<int> codes;
        // Integer division drops the tab's place in its row, so code 100 becomes 1. The number of
        // different results must match the rows on screen.
        for (const TTabLabel* t : p->strip)
            codes.insert(t->code() / 100);
        EXPECT_EQ(static_cast<int>(codes.size()), rows);
        for (const auto& [y, width] : row_widths(*p))
            EXPECT_EQ(width, p->FlowLayout1->width()) << "row at " << y;
        // The first tab is page 0's, selected, on the row next to the page.
        const TTabLabel* first = p->label(0);
        EXPECT_TRUE(first->selected());
        // Rows count from the top, so with three rows the one touching the page is at 2 *
        // kTabHeight.
        EXPECT_EQ(first->y(), (rows - 1) * kTabHeight);
        EXPECT_EQ(first->colour(), kTabSelected);
        // A tab of the top row: its row goes to the bottom, the bottom row up.
        TTabLabel* top = nullptr;
        // There is no break, so the last tab found at y 0 is taken. With two rows or more it can't
        // be page 0's tab, which was just found in the bottom row.
        for (TTabLabel* t : p->strip)
            if (t->y() == 0)
                top = t;
        ASSERT_TRUE(top);
        // Remembered before the click: the click changes where the row is drawn, while the row
        // number inside the code has to stay.
        const int top_row = top->code() / 100;
        QTest::mouseClick(top, Qt::LeftButton);
        EXPECT_TRUE(top->selected());
        EXPECT_EQ(top->code() / 100, top_row);
        EXPECT_EQ(top->y(), (rows - 1) * kTabHeight);
        // The former bottom row moves up by one place: from 2 to 1 with three rows, from 1 to 0
        // with two.
        EXPECT_EQ(first->y(), (rows - 2) * kTabHeight);
        EXPECT_EQ(main->loading_settings_form()->TabControl1->currentIndex(), top->page());
        for (const auto& [y, width] : row_widths(*p))
            EXPECT_EQ(width, p->FlowLayout1->width()) << "row at " << y;
        p->Button2->click();
        EXPECT_FALSE(p->isVisible());
        // The close timer is run by hand so that its work is done before the next round opens the
        // panel again.
        main->TimerClosePanel->fire();
    }
}

// Every outline piece's visibility and colour, and every separator, tab by tab.
using PieceState = std::vector<std::tuple<std::string, int, bool, quint32>>;
PieceState pieces_of(const TOptionHostPanel& p)
{
    PieceState out;
    for (const TTabLabel* t : p.strip) {
        const std::string name = t->objectName().toStdString();
        // Fills are recorded for hidden pieces too, so a hover that leaves a wrong colour on a
        // hidden piece still makes two snapshots differ.
        for (int n : {1, 2, 3, 4, 5, 6, 15, 16})
            out.emplace_back(name, n, !t->piece(n)->isHidden(), ui::to_argb(t->piece(n)->fill()));
        // Number 0, which no piece in the list above has, stands for the tab itself: its separator
        // and its own colour.
        out.emplace_back(name, 0, t->separator_visible(), t->colour());
    }
    return out;
}

TEST_F(OptionPanels, TheSelectedTabJoinsThePageAndHoverIsUndoneOnLeaving)
{
    add({"png", "pdf", "psd", "raw", "svg", "exr"});
    TfLoadingPanel* p = open_loading();
    ASSERT_TRUE(p && p->max_level >= 2);
    // A tab of the top row with a tab before it: chosen, it is in the bottom row, not first.
    TTabLabel* chosen = nullptr;
    for (TTabLabel* t : p->strip)
        if (t->y() == 0 && t->x() > 5 && !chosen)
            chosen = t;
    ASSERT_TRUE(chosen);
    QTest::mouseClick(chosen, Qt::LeftButton);
    // The index is looked up after the click because the strip may be reordered by it. It must be
    // above 0, so that there is a tab before the chosen one for the neighbour checks.
    const auto at = std::find(p->strip.begin(), p->strip.end(), chosen) - p->strip.begin();
    ASSERT_GT(at, 0);
    EXPECT_GT(chosen->x(), 5);
    for (std::size_t i = 0; i < p->strip.size(); ++i) {
        const TTabLabel* t = p->strip[i];
        SCOPED_TRACE(t->objectName().toStdString());
        const quint32 colour = t == chosen ? kTabSelected : kTabNormal;
        EXPECT_EQ(t->colour(), colour);
        // Piece 2 is left out because its visibility is checked next, and 15 and 16 because their
        // colour depends on a chosen neighbour.
        for (int n : {1, 3, 4, 5, 6})
            EXPECT_EQ(ui::to_argb(t->piece(n)->fill()), colour) << "Rect" << n;
        EXPECT_EQ(t->piece(2)->isHidden(), t == chosen);
        // A separator belongs to the left edge of its tab: none at the start of a row, none on the
        // chosen tab and none on the one right after it. The x test comes first, so strip[i - 1]
        // isn't read for a tab that starts a row, such as the first in the strip.
        EXPECT_EQ(t->separator_visible(), t->x() > 5 && t != chosen && p->strip[i - 1] != chosen);
        // The neighbours' joins carry the page colour; their corners under it are hidden.
        const bool before = static_cast<long>(i) == at - 1, after = static_cast<long>(i) == at + 1;
        EXPECT_EQ(t->piece(6)->isHidden(), before);
        EXPECT_EQ(t->piece(5)->isHidden(), after);
        if (before) {
            EXPECT_EQ(ui::to_argb(t->piece(16)->fill()), kTabSelected);
        }
        if (after) {
            EXPECT_EQ(ui::to_argb(t->piece(15)->fill()), kTabSelected);
        }
    }

    // Hovering any other tab and leaving it again leaves the strip as it was.
    const PieceState rest = pieces_of(*p);
    // These flags prove that both kinds of tab were met; without them the loop could pass without
    // having run either group of checks.
    bool saw_top = false, saw_bottom_join = false;
    for (std::size_t i = 0; i < p->strip.size(); ++i) {
        TTabLabel* t = p->strip[i];
        if (t == chosen)
            continue;
        SCOPED_TRACE(t->objectName().toStdString());
        // The signal is sent directly, so the result doesn't depend on where the real pointer is.
        emit t->hovered(t, true);
        EXPECT_EQ(t->colour(), kTabHover);
        EXPECT_TRUE(t->piece(2)->isHidden());
        EXPECT_FALSE(t->separator_visible());
        // Everything above the bottom row: with two rows this is y 0 alone. Such a tab has no page
        // below it to join.
        if (t->y() < kTabHeight * (p->max_level - 1)) {
            saw_top = true;
            EXPECT_TRUE(t->piece(1)->isHidden());
            EXPECT_TRUE(t->piece(3)->isHidden());
        } else if (i + 1 < p->strip.size() && p->strip[i + 1]->x() > 5 && p->strip[i + 1] != chosen) {
            saw_bottom_join = true;
            EXPECT_TRUE(p->strip[i + 1]->piece(5)->isHidden());
            EXPECT_EQ(ui::to_argb(p->strip[i + 1]->piece(15)->fill()), kTabHover);
        }
        emit t->hovered(t, false);
        // The whole strip is compared, not just the hovered tab, because a hover also repaints the
        // next tab's pieces.
        EXPECT_EQ(pieces_of(*p), rest);
    }
    EXPECT_TRUE(saw_top);
    EXPECT_TRUE(saw_bottom_join);
    // The selected tab itself does not light up.
    emit chosen->hovered(chosen, true);
    EXPECT_EQ(pieces_of(*p), rest);
}

// What a press at the middle of each shown button or tab reaches, found the
// way the application finds it; empty when everything is reachable.
std::vector<std::string> unreachable_controls(QWidget* window)
{
    std::vector<std::string> out;
    std::vector<QWidget*> controls;
    // The search goes through all levels and also returns hidden widgets, which is why the loop
    // below filters by visibility.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        controls.push_back(b);
    for (TTabLabel* t : window->findChildren<TTabLabel*>())
        controls.push_back(t);
    for (QWidget* c : controls) {
        // Scrolled out of sight is not shown.
        if (!c->isVisibleTo(window) || !c->visibleRegion().contains(c->rect().center()))
            continue;
        const QPoint at = c->mapTo(window, c->rect().center());
        const QWidget* hit = window->childAt(at);
        // childAt gives the innermost widget at the point, so a hit on something inside the
        // control still counts as the control. A different widget lying on top, or none at all,
        // gets the control's name into the list.
        if (!hit || (hit != c && !c->isAncestorOf(hit)))
            out.push_back(c->objectName().toStdString());
    }
    return out;
}

TEST_F(OptionPanels, EveryButtonAndTabOfTheOptionWindowsTakesAPress)
{
    add({"png", "pdf"});
    TfLoadingPanel* loading = open_loading();
    ASSERT_TRUE(loading);
    EXPECT_EQ(unreachable_controls(loading), std::vector<std::string>{});
    // The loading panel is closed and its timer run before the saving panel opens, so nothing of
    // it can cover the next one.
    loading->Button2->click();
    main->TimerClosePanel->fire();
    clock += 1000;
    main->Rectangle69Click();
    QWidget* saving = main->popup_form(kCloseAdditionalPanel);
    ASSERT_TRUE(saving);
    EXPECT_EQ(unreachable_controls(saving), std::vector<std::string>{});
    saving->close();
    main->fSaveToPanelt1 = 0;
    main->Panel4Click(main->Panel4);
    QWidget* save_to = main->save_to_panel();
    ASSERT_TRUE(save_to && save_to->isVisible());
    EXPECT_EQ(unreachable_controls(save_to), std::vector<std::string>{});
    save_to->close();
    // Both panels are closed by now, so the dialogs are looked at with their own pages. They are
    // shown with show(), which doesn't block as a modal run would.
    for (QDialog* form : std::vector<QDialog*>{main->loading_settings_form(), main->additional_form()}) {
        form->show();
        // Lets the show and layout events run first; the check relies on final positions and
        // visible regions.
        QCoreApplication::processEvents();
        EXPECT_EQ(unreachable_controls(form), std::vector<std::string>{}) << form->objectName().toStdString();
        form->hide();
    }
}

TEST_F(OptionPanels, ApplyStoresCancelDoesNotAndTheLinkOpensTheDialogOnThePage)
{
    add({"pdf"});
    TfLoadingPanel* p = open_loading();
    ASSERT_TRUE(p);
    TfLoadingSettings* form = main->loading_settings_form();
    // The dialog itself isn't shown: this is the same check box the user sees in the panel, as the
    // page was moved and not copied.
    form->cbSkipBlank->setChecked(true);
    p->Button2->click();
    EXPECT_FALSE(main->MainSettings->skip_blank);
    // Closing hands the pages back to the dialog, which would otherwise open empty.
    EXPECT_EQ(form->TabControl1->parentWidget(), form->PageArea);
    EXPECT_TRUE(main->Del1->isEnabled());

    p = open_loading();
    ASSERT_TRUE(p);
    // The cancelled tick is gone because opening fills the controls from the settings again.
    EXPECT_FALSE(form->cbSkipBlank->isChecked());
    form->cbSkipBlank->setChecked(true);
    p->Button1->click();
    EXPECT_TRUE(main->MainSettings->skip_blank);
    EXPECT_FALSE(p->isVisible());

    p = open_loading();
    ASSERT_TRUE(p);
    TTabLabel* pdf_tab = p->label(4);
    QTest::mouseClick(pdf_tab, Qt::LeftButton);
    int shown_page = -1, shown_x = -1;
    // Must be queued before the click on the link, since that click doesn't return until the
    // dialog is closed. The locals captured by reference outlive it for the same reason, and their
    // -1 start values fail the checks if no dialog comes up.
    answer_next_dialog([&] {
        shown_page = form->TabControl1->currentIndex();
        shown_x = form->TabControl1->x();
        form->reject();
    });
    QTest::mouseClick(p->Label1, Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(shown_page, 4);
    // In its dialog the page control stands at x 228, in the panel at 0, so this shows that the
    // position was restored as well as the parent.
    EXPECT_EQ(shown_x, 228);
}

TEST_F(OptionPanels, SavingPanelTabsFollowTheOutputFormat)
{
    add({"jpg"});
    main->MainSettings->dest_ext = "jpg";
    clock += 1000;
    main->Rectangle69Click();
    auto* p = qobject_cast<TfAdditionalPanel*>(main->popup_form(kCloseAdditionalPanel).data());
    ASSERT_TRUE(p && p->isVisible());
    std::vector<std::string> tabs;
    for (const TTabLabel* t : p->strip)
        tabs.push_back(t->text().toStdString());
    // A vector is compared, so the order of the tabs counts as well as their names.
    EXPECT_EQ(tabs, (std::vector<std::string>{"File options", "Modify filename", "Thumbnail", "Color", "DPI", "EXIF"}));
    // The saving panel is full height at two rows: 470 with two, one tab height less with one.
    EXPECT_EQ(p->height(), 470 - (2 - p->max_level) * kTabHeight);
    TfAdditional* form = main->additional_form();
    EXPECT_EQ(p->PageScroll->widget(), form->TabControl1);
    EXPECT_EQ(p->PageScroll->y(), 10);
    // A page taller than the panel scrolls, its rows at their full height.
    const QWidget* page = form->TabControl1->currentWidget();
    // Without this the scroll area would squeeze the page's rows instead of scrolling them.
    EXPECT_GE(form->TabControl1->height(), page->layout()->minimumSize().height());
    form->cbCopyIfSame->setChecked(true);
    p->Button1->click();
    EXPECT_TRUE(main->MainSettings->copy_if_same);
    EXPECT_EQ(form->TabControl1->parentWidget(), form->PageArea);
}

TEST_F(OptionPanels, TheColourPickerOfABorrowedPageKeepsThePanelOpen)
{
    add({"png"});
    TfLoadingPanel* p = open_loading();
    ASSERT_TRUE(p);
    QTest::mouseClick(p->label(1), Qt::LeftButton);
    TfLoadingSettings* form = main->loading_settings_form();
    form->Button3->click();
    // The click has already returned while the picker is open, so the picker doesn't block and the
    // test can go on using the panel beside it.
    auto* picker = static_cast<TfColorDialog*>(main->color_dialog.data());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    // close1 is what lets a press outside close the panel. It is false while the picker is up, or
    // the press in the picker below would take the panel away.
    EXPECT_FALSE(p->close1);
    // The picker is a window of its own: a press in it is outside the panel.
    QTest::mouseClick(picker->Panel1, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(form->TabControl1->window(), p) << "the panel keeps the pages";
    set_picker_colour(*picker, QColor(1, 2, 3));
    picker->Button1->click();
    EXPECT_EQ(form->Color1->fill(), QColor(1, 2, 3));
    main->TimerClosePanelTimer();
    // Runs pending deleteLater calls now, since no event loop does so within the test, and before
    // close1 is read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p->close1);
    EXPECT_TRUE(p->isVisible());
    p->Button1->click();
    // The three channels were given different values, so a mix-up of red and blue would show here.
    EXPECT_EQ(main->MainSettings->transp_red, 1);
    EXPECT_EQ(main->MainSettings->transp_blue, 3);
    // Closed, it lets a press elsewhere close it again.
    p = open_loading();
    ASSERT_TRUE(p);
    QTest::mouseClick(main->Panel4, Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());
}

TEST_F(OptionPanels, OfferedPagesFollowTheInputAndOutputFormats)
{
    struct Case {
        std::vector<const char*> inputs;
        const char* out;
        bool loading; ///< else the saving panel
        std::vector<std::string> offered, not_offered;
    };
    // Tabs in neither list are not checked. For gif to png, Alpha has to be offered while
    // Multipage and DPI must be missing.
    const Case cases[] = {
        {{"png"}, "svg", false, {"Raster to vector"}, {"Multipage", "EXIF"}},
        {{"png"}, "jpg", false, {"EXIF", "DPI"}, {"Raster to vector", "Alpha"}},
        {{"gif"}, "png", false, {"Alpha"}, {"Multipage", "DPI"}},
        {{"cr2"}, "jpg", true, {"RAW formats"}, {"SCN/SVS/BigTIFF/BIF", "Multipage"}},
        {{"tif"}, "jpg", true, {"RAW formats", "SCN/SVS/BigTIFF/BIF", "Multipage"}, {"Transparency color"}},
        {{"dxf"}, "png", true, {"Vector formats", "DWG/DXF/DGN/PLT", "Vector to raster"}, {"PSD"}},
    };
    for (const Case& c : cases) {
        main->files->clear();
        // The extension list is kept apart from the file list and filled by hand below, so both
        // have to be emptied, or the formats of the round before would still call for tabs.
        main->ext_list.clear();
        for (const char* e : c.inputs) {
            const std::string f = path(std::string("file.") + e);
            std::ofstream(f) << "x";
            ASSERT_TRUE(main->add_file(f));
            main->add_to_ext_list(e);
        }
        main->MainSettings->dest_ext = c.out;
        clock += 1000;
        TOptionHostPanel* p = nullptr;
        if (c.loading) {
            p = open_loading();
        } else {
            main->Rectangle69Click();
            p = qobject_cast<TfAdditionalPanel*>(main->popup_form(kCloseAdditionalPanel).data());
        }
        ASSERT_TRUE(p);
        std::set<std::string> tabs;
        // A set of trimmed names is used because this test asks whether a tab is offered, not
        // where it stands or how its text is padded.
        for (const TTabLabel* t : p->strip)
            tabs.insert(t->text().trimmed().toStdString());
        for (const std::string& name : c.offered)
            EXPECT_TRUE(tabs.count(name)) << c.inputs.front() << " to " << c.out << ": " << name;
        for (const std::string& name : c.not_offered)
            EXPECT_FALSE(tabs.count(name)) << c.inputs.front() << " to " << c.out << ": " << name;
        p->close();
        clock += 1000;
    }
}

TEST_F(OptionPanels, ApplyingTheLoadingAndSavingPanelsRefreshesTheTips)
{
    add({"pdf"});
    main->MainSettings->dest_ext = "jpg";
    main->MainSettings->show_tips = true;
    main->update_tips();
    // Looks into main->tips anew on every call, so it sees the list as it is after each Apply.
    auto has = [&](int tip) { return std::find(main->tips.begin(), main->tips.end(), tip) != main->tips.end(); };
    ASSERT_FALSE(has(kTipAdobe));
    ASSERT_FALSE(has(kTipDelete));

    TfLoadingPanel* loading = open_loading();
    ASSERT_TRUE(loading);
    main->loading_settings_form()->SpinBox1->setValue(1200);
    // update_tips() isn't called by the test after this point: Apply has to refresh the list
    // itself.
    loading->Button1->click();
    EXPECT_TRUE(has(kTipAdobe));

    clock += 1000;
    main->Rectangle69Click();
    auto* saving = qobject_cast<TfAdditionalPanel*>(main->popup_form(kCloseAdditionalPanel).data());
    ASSERT_TRUE(saving);
    main->additional_form()->cbDeleteFiles->setChecked(true);
    saving->Button1->click();
    EXPECT_TRUE(has(kTipDelete));
}
