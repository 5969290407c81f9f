// The file list of the main window: getting files in (the open dialog, a
// folder, a drop from the file manager, a pasted image), its geometry and
// scroll bar, selection by mouse, band and keys, removal and reordering.
#include "main_window_env.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/file_adder.h"
#include "frontend/main/file_list.h"
#include "frontend/main/file_list_view.h"
#include "frontend/main/upopup.h"
#include "frontend/main/uwarning.h"
#include "platform/paths.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The cell of a thumbnail: the tile and its margins.
constexpr int kCell = TViewGeometry::thumb_size + 2 * TViewGeometry::thumb_margin;

// Drives the list of a real main window. Files come in through the replaceable open dialog, a
// folder, a drop or the clipboard; adding them goes on after the call returns, so a test waits for
// added_all() or a count before it looks. The helpers read the list back as paths and selected
// indexes, which are compared with the expected ones.
class FileList : public MainWindow {
protected:
    void TearDown() override
    {
        // The dialog hook is static and outlives the window; left replaced, it would hand this
        // test's names to later tests.
        TfMain::open_files_dialog = saved_dialog_;
        MainWindow::TearDown();
    }

    // Creates the file with its missing parent folders and returns the full path. The stream is a
    // temporary and closes at once, so the content is on disk when the path is used.
    std::string touch(const std::string& rel, const std::string& content = "x")
    {
        const fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << content;
        return p.string();
    }

    // The dialog hands back these names.
    void dialog_returns(const std::vector<std::string>& names)
    {
        // The names are captured by copy, because the hook runs after the caller's vector may be
        // gone.
        TfMain::open_files_dialog = [names](QWidget*, const QString&) {
            QStringList out;
            for (const std::string& n : names)
                out << QString::fromStdString(n);
            return out;
        };
    }
    // Waits for both signs of an addition under way: the adder's own work and the window's flag.
    bool added_all() { return wait_until([&] { return !main->adder->busy() && !main->adding_files; }); }

    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < main->files->count(); ++i)
            out.push_back(get_path_from_hint(main->files->item(i).hint));
        return out;
    }
    // Walks the list from the front, so the indexes come out in rising order whatever order they
    // were selected in.
    std::vector<int> selection() const
    {
        std::vector<int> out;
        for (int i = 0; i < main->files->count(); ++i)
            if (main->files->selected(i))
                out.push_back(i);
        return out;
    }

    // n files "f00.jpg" ... in the list, in order.
    void fill(int n)
    {
        // Numbers below 10 get a leading zero, so name order and list order agree. The count check
        // expects an empty list at the start, and a failed ASSERT here leaves just this helper,
        // not the test that called it.
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i)
            names.push_back(touch("files/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg"));
        dialog_returns(names);
        main->add_files();
        ASSERT_TRUE(added_all());
        ASSERT_EQ(main->files->count(), n);
    }
    // The list as wide as `per_row` thumbnails.
    void set_per_row(int per_row)
    {
        // The resize applies to the whole widget while the columns are counted in its viewport, so
        // the difference is added. Half a cell more keeps the count away from the boundary: for 6
        // there is room for 6.5 cells, which neither loses a column nor gains one.
        const int frame = main->ListBox1->width() - main->ListBox1->viewport()->width();
        main->ListBox1->resize(per_row * kCell + frame + kCell / 2, main->ListBox1->height());
        // Lets pending layout and resize events take effect before the number of columns is asked
        // for.
        QCoreApplication::processEvents();
        ASSERT_EQ(main->ListBox1->per_row(), per_row);
    }

    // Answers the next confirmation dialog and gives back its message.
    void answer_warning(QString* text)
    {
        // Must be called before the action that raises the dialog: the timer then answers from
        // within the event loop while the dialog is open. The string has to live until that has
        // happened.
        auto* poll = new QTimer(main.get());
        QObject::connect(poll, &QTimer::timeout, poll, [text, poll] {
            if (!fWarning || !fWarning->isVisible())
                return;
            *text = fWarning->Label1->text();
            // The message is copied before this click, which may end the dialog. Afterwards the
            // timer removes itself so that it does not answer a second dialog; deleteLater() is
            // needed because it is still inside its own signal.
            fWarning->AdvOk->click();
            poll->deleteLater();
        });
        poll->start(10);
    }

    // Sends the enter and the drop straight to the widget, without a real drag. sendEvent()
    // returns after the handler has run and takes no ownership, so the caller keeps and frees the
    // data.
    void drop_on(QWidget* target, QPoint at, QMimeData* data)
    {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
    }
    QPoint item_point(int i) const { return main->ListBox1->item_rect(i).center(); }

    // Filled when the fixture is constructed, before a test can replace the hook.
    std::function<QStringList(QWidget*, const QString&)> saved_dialog_ = TfMain::open_files_dialog;
};

// The names hold spaces, quotes, a dollar sign, a backslash and accented letters, so quoting,
// expansion or a wrong text encoding on the way into the list would change them.
TEST_F(FileList, DialogFilesKeepTheirOrderAndTheirNames)
{
    start();
    const std::vector<std::string> names = {touch("in/b file.png"), touch("in/it's \"q\" $HOME\\x.jpg"),
                                            touch("in/ünï çødé.tif"), touch("in/b file.png")};
    dialog_returns(names);
    // Label21 is the hint shown in place of an empty list; it and the list box swap visibility
    // when the first files arrive.
    EXPECT_TRUE(main->Label21->isVisibleTo(main.get()));
    main->AddFiles2Execute();
    ASSERT_TRUE(added_all());
    EXPECT_EQ(paths(), names); // the same file twice is two items
    EXPECT_EQ(main->files->item(2).text, QStringLiteral("ünï çødé.tif"));
    EXPECT_TRUE(main->ListBox1->isVisibleTo(main.get()));
    EXPECT_FALSE(main->Label21->isVisibleTo(main.get()));
    EXPECT_NE(main->files->item(0).text_id, QString());

    // A cancelled dialog adds nothing.
    dialog_returns({});
    main->add_files();
    EXPECT_EQ(main->files->count(), 4);
}

// One bad name must not cost the good ones chosen with it: the list takes good.jpg, and the
// message names the refused file with its line break drawn as an arrow.
TEST_F(FileList, NameWithALineBreakIsRefusedWithAMessage)
{
    start();
    const std::string good = touch("in/good.jpg"), bad = touch("in/two\nlines.jpg");
    dialog_returns({good, bad});
    QString message;
    // Armed first, since the dialog appears as a result of add_files().
    answer_warning(&message);
    main->add_files();
    ASSERT_TRUE(added_all());
    EXPECT_EQ(paths(), std::vector<std::string>{good});
    EXPECT_TRUE(message.contains(QStringLiteral("line break"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("two\u21B5lines.jpg"))) << message.toStdString();
}

TEST_F(FileList, FolderWalkTakesHiddenFilesSkipsHiddenFoldersAndEndsOnLinkLoops)
{
    const std::string root = path("tree");
    touch("tree/a.jpg");
    touch("tree/.hidden.jpg");
    touch("tree/sub/b.jpg");
    touch("tree/sub/deeper/c.jpg");
    touch("tree/.secret/d.jpg");
    fs::create_directory_symlink(dir / "tree", dir / "tree/sub/up");    // a link to a parent
    fs::create_directory_symlink(dir / "tree/sub", dir / "tree/again"); // the same folder twice
    start();
    main->add_folder(root, false);
    ASSERT_TRUE(added_all());
    const std::vector<std::string> got = paths();
    // Own files first (name order), then the subfolders, depth first; each folder once.
    const std::string r = root + "/";
    // The four are .hidden.jpg, a.jpg, b.jpg and c.jpg. A folder walked again through a link would
    // add to them, and entering .secret would bring in d.jpg.
    EXPECT_EQ(got.size(), 4u);
    ASSERT_GE(got.size(), 2u);
    // The dot sorts before letters, which puts the hidden file first.
    EXPECT_EQ(got[0], r + ".hidden.jpg");
    EXPECT_EQ(got[1], r + "a.jpg");
    const std::set<std::string> all(got.begin(), got.end());
    EXPECT_EQ(all.size(), got.size());
    // Just the ends of the paths are compared, because the folder can be entered as "sub" or
    // through the link "again", and whichever comes first gives the files their prefix.
    for (const std::string tail : {"b.jpg", "deeper/c.jpg"})
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const std::string& p) { return p.ends_with(tail); }))
            << tail;
    EXPECT_FALSE(std::any_of(got.begin(), got.end(), [](const std::string& p) { return p.ends_with("d.jpg"); }));
}

TEST_F(FileList, DropOfEncodedAndNonAsciiUrisAddsFilesAndFolders)
{
    const std::string spaced = touch("drop/a b.png"), accented = touch("drop/été €.jpg");
    touch("drop/folder/x.jpg");
    start();
    auto* data = new QMimeData;
    // As the file manager writes them: percent-encoded UTF-8.
    data->setData(QStringLiteral("text/uri-list"),
                  QByteArray("file://") + QUrl::toPercentEncoding(QString::fromStdString(spaced), "/") + "\r\n" +
                      "file://" + QUrl::toPercentEncoding(QString::fromStdString(accented), "/") + "\r\n" +
                      "file://" + QUrl::toPercentEncoding(QString::fromStdString(path("drop/folder")), "/") +
                      "\r\n" + "file://" + QUrl::toPercentEncoding(QString::fromStdString(path("gone.jpg")), "/") +
                      "\r\n" + "https://example.com/remote.jpg\r\n");
    // Checks the test's own data: without an encoded space the drop would not exercise the
    // decoding.
    ASSERT_TRUE(QByteArray(data->data("text/uri-list")).contains("%20"));
    // Owns the data from here on, past both synthetic events.
    std::unique_ptr<QMimeData> owner(data);
    drop_on(main->Label21, QPoint(10, 10), data);
    // Of the five entries three bring a file: the two pictures and the one inside the folder. The
    // missing file and the web address are passed over.
    ASSERT_TRUE(wait_until([&] { return main->files->count() == 3 && !main->adding_files; }));
    EXPECT_EQ(paths(), (std::vector<std::string>{spaced, accented, path("drop/folder/x.jpg")}));

    // Onto the list too; data that names no local file does nothing.
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("just text"));
    drop_on(main->ListBox1->viewport(), QPoint(500, 300), text.get());
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // addition time to show up.
    QTest::qWait(300);
    EXPECT_EQ(main->files->count(), 3);
}

// A clipboard without a picture adds nothing. A picture is saved to the pictures folder under a
// free name and then joins the list like other files.
TEST_F(FileList, PastedImageGetsAnUnusedNameInPictures)
{
    start();
    QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
    main->CopyPast1Execute();
    EXPECT_EQ(main->files->count(), 0);

    // Most names of every second are taken: none of them may be overwritten.
    fs::create_directories(pictures_folder);
    // Fills the names made of a second from 00 to 59 and a number from 10 to 60, such as
    // screenshot-0710.tif. Whatever second the paste happens in, 51 names for it are already
    // taken.
    for (int s = 0; s < 60; ++s)
        for (int r = 10; r <= 60; ++r) {
            const std::string name = pictures_folder + "screenshot-" + (s < 10 ? "0" : "") + std::to_string(s) +
                                     std::to_string(r) + ".tif";
            std::ofstream(name) << "keep";
        }
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    QGuiApplication::clipboard()->setImage(picture);
    main->CopyPast1Execute();
    ASSERT_EQ(main->files->count(), 1);
    const std::string added = paths().front();
    EXPECT_EQ(plat::extract_file_path(added), pictures_folder);
    // Read back from disk: size and colour must match exactly, so the format has to be lossless.
    const QImage back(QString::fromStdString(added));
    ASSERT_FALSE(back.isNull()) << added;
    EXPECT_EQ(back.size(), QSize(8, 6));
    EXPECT_EQ(back.pixel(3, 3), qRgb(10, 200, 30));
    // Counts the files whose first word is still "keep". The new picture is among the files read
    // but does not match, so one overwritten file would lower the count.
    int kept = 0;
    for (const auto& e : fs::directory_iterator(pictures_folder)) {
        std::ifstream f(e.path());
        std::string content;
        f >> content;
        kept += content == "keep";
        // No half-written temporary file may remain next to the picture.
        EXPECT_FALSE(e.path().filename().string().ends_with(".part"));
    }
    // 60 seconds with 51 numbers each, 3060 files in all.
    EXPECT_EQ(kept, 60 * 51);
}

// 13 files at 6 to a row need 3 rows. With a height of 2 cells the bar is shown, and the full
// height is 3 cells whatever part is visible. Visibility is expressed as opacity, 1 or 0.
TEST_F(FileList, ScrollBarCountsRowsOfTheViewsOwnWidth)
{
    start();
    fill(13);
    set_per_row(6);
    main->ListBox1->resize(main->ListBox1->width(), 2 * kCell);
    main->update_scrollbar();
    EXPECT_EQ(main->count_x, 6);
    EXPECT_EQ(main->count_y, 3);
    EXPECT_EQ(main->ScrollBar1->opacity(), 1);
    EXPECT_DOUBLE_EQ(main->full_h, 3.0 * kCell);

    // Room for every row: the bar hides.
    main->ListBox1->resize(main->ListBox1->width(), 4 * kCell);
    main->update_scrollbar();
    EXPECT_EQ(main->ScrollBar1->opacity(), 0);

    // Details: one file per row, each row its own height.
    main->set_detail_mode(true);
    EXPECT_TRUE(main->LayoutHeader->isVisibleTo(main.get()));
    // The height of a detail row depends on what happened last: switching the mode sets one value,
    // and adding files while in that mode sets the other, as checked at the end.
    EXPECT_EQ(main->ListBox1->item_height(), TViewGeometry::detail_height_switched);
    main->update_scrollbar();
    EXPECT_EQ(main->count_x, 1);
    EXPECT_EQ(main->count_y, 13);
    dialog_returns({touch("one more.jpg")});
    main->add_files();
    ASSERT_TRUE(added_all());
    EXPECT_EQ(main->ListBox1->item_height(), TViewGeometry::detail_height_added);
}

// With 13 files and 6 to a row the rows are 0 to 5, 6 to 11, and 12 alone. Down from 2 gives 8;
// Down from 8 would be 14 and stops at 12; Up from 2 would be -4 and stops at 0.
TEST_F(FileList, ArrowKeysMoveAndExtendTheSelection)
{
    start();
    fill(13);
    set_per_row(6);
    QWidget* list = main->ListBox1;
    // Gives each case the same start: one selected item, which is also the current one and the
    // anchor for Shift.
    auto select = [&](int i) {
        main->deselect_all();
        main->select_file_item(i);
    };
    struct Case {
        const char* what;
        int from;
        std::vector<std::pair<Qt::Key, bool>> keys; // key, with Shift
        // The value expected in selected_index, the moving end of the selection; the anchor at the
        // other end does not show here.
        int current;
        std::vector<int> selected;
    };
    const std::vector<Case> cases = {
        {"Right", 3, {{Qt::Key_Right, false}}, 4, {4}},
        {"Left at the start", 0, {{Qt::Key_Left, false}}, 0, {0}},
        {"Right at the end", 12, {{Qt::Key_Right, false}}, 12, {12}},
        {"Shift+Right from the anchor", 3, {{Qt::Key_Right, true}}, 4, {3, 4}},
        {"Shift+Right, Shift+Left", 3, {{Qt::Key_Right, true}, {Qt::Key_Left, true}}, 3, {3}},
        {"Shift+Left twice", 3, {{Qt::Key_Left, true}, {Qt::Key_Left, true}}, 1, {1, 2, 3}},
        {"Down one row", 2, {{Qt::Key_Down, false}}, 8, {8}},
        {"Up from the first row", 2, {{Qt::Key_Up, false}}, 0, {0}},
        {"Down from the last row", 8, {{Qt::Key_Down, false}}, 12, {12}},
        {"Up one row", 9, {{Qt::Key_Up, false}}, 3, {3}},
        {"Shift+Down", 1, {{Qt::Key_Down, true}}, 7, {1, 2, 3, 4, 5, 6, 7}},
        {"Shift+Up", 7, {{Qt::Key_Up, true}}, 1, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        select(c.from);
        list->setFocus();
        for (const auto& [key, shift] : c.keys) {
            // Shift is sent as a key of its own around each arrow, as a keyboard does. In the case
            // with two Shift+Left it is therefore let go in between, and the anchor at 3 must
            // survive that to give 1, 2, 3.
            if (shift)
                QTest::keyPress(list, Qt::Key_Shift, Qt::ShiftModifier);
            QTest::keyClick(list, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
            if (shift)
                QTest::keyRelease(list, Qt::Key_Shift, Qt::NoModifier);
        }
        EXPECT_EQ(selected_index, c.current) << c.what;
        EXPECT_EQ(selection(), c.selected) << c.what;
    }

    // Ctrl+A selects all; the arrows then have no current item to move from.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selection().size(), 13u);
    // No single item is current after selecting all, which is marked by -1.
    EXPECT_EQ(selected_index, -1);
}

// A plain click replaces the selection, Shift extends it from the item clicked before (2 to 4),
// and Ctrl adds one item without touching the others.
TEST_F(FileList, ClicksAndTheBandSelect)
{
    start();
    fill(13);
    set_per_row(6);
    QWidget* vp = main->ListBox1->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, item_point(2));
    EXPECT_EQ(selection(), std::vector<int>{2});
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, item_point(4));
    EXPECT_EQ(selection(), (std::vector<int>{2, 3, 4}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, item_point(9));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, item_point(9)); // stays selected
    EXPECT_EQ(selection(), (std::vector<int>{2, 3, 4, 9}));
    EXPECT_EQ(selected_index, 9);

    // A band from the empty end of the last row up into row 1, column 1:
    // columns 1 to 3 of rows 1 and 2, that is items 7, 8 and 9.
    const QPoint start(3 * kCell + 20, 2 * kCell + 20), end(kCell + 50, kCell + 50);
    // Row 2 holds item 12 alone, in column 0, so a point in column 3 there is background and the
    // press starts a band instead of selecting an item.
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    EXPECT_TRUE(main->files_select);
    EXPECT_TRUE(selection().empty()); // a press on the background clears the visible rows
    // Built by hand so that it carries the held left button. The changed button is NoButton,
    // because a move neither presses nor releases one.
    QMouseEvent move(QEvent::MouseMove, QPointF(end), vp->mapToGlobal(QPointF(end)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(vp, &move);
    // Row 1 starts at item 6, so its columns 1 to 3 are 7 to 9. The same columns of row 2 would be
    // 13 to 15, past the end of the list.
    EXPECT_EQ(selection(), (std::vector<int>{7, 8, 9}));
    EXPECT_TRUE(main->Rectangle2->isVisible());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, end);
    EXPECT_EQ(selected_index, 9); // the last item hit

    // With Ctrl held a press on the background keeps the selection.
    QTest::mousePress(vp, Qt::LeftButton, Qt::ControlModifier, start);
    // Released where it was pressed, so the band covers no item and the earlier selection must
    // stay as it was.
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, start);
    EXPECT_EQ(selection(), (std::vector<int>{7, 8, 9}));
}

// After Delete the current item is the one that moved up into the first gap; after Backspace it is
// the one before the gap. Removing 4 and 5 of ten gives 4 and 3. Both are kept within the list:
// Delete on 9 leaves 9 items and gives 8, Backspace on 0 gives 0.
TEST_F(FileList, DeleteAndBackspaceChooseTheNextCurrentItem)
{
    start();
    struct Case {
        Qt::Key key;
        std::vector<int> remove;
        int count_after;
        // Expected both as the current index and as the sole selected item after the key.
        int current;
    };
    const std::vector<Case> cases = {
        {Qt::Key_Delete, {4, 5}, 8, 4},
        {Qt::Key_Backspace, {4, 5}, 8, 3},
        {Qt::Key_Delete, {}, 10, 0},    // nothing selected: item 0 becomes current
        {Qt::Key_Backspace, {}, 10, 0},
        {Qt::Key_Delete, {9}, 9, 8},     // the last item: its neighbour before it
        {Qt::Key_Backspace, {0}, 9, 0},
    };
    for (const Case& c : cases) {
        // The cases share one window, and fill() needs an empty list to reach its exact count.
        main->files->clear();
        fill(10);
        // Kept because indexes shift on removal: the removed items are looked for by path
        // afterwards.
        const std::vector<std::string> before = paths();
        main->deselect_all();
        for (int i : c.remove)
            main->files->set_selected(i, true);
        main->ListBox1->setFocus();
        QTest::keyClick(main->ListBox1, c.key);
        EXPECT_EQ(main->files->count(), c.count_after) << c.key;
        EXPECT_EQ(selected_index, c.current) << c.key;
        EXPECT_EQ(selection(), std::vector<int>{c.current}) << c.key;
        const std::vector<std::string> after = paths();
        for (int i : c.remove)
            EXPECT_EQ(std::count(after.begin(), after.end(), before[static_cast<std::size_t>(i)]), 0);
    }
    // The last item goes: nothing is current and the hint shows again.
    main->files->clear();
    fill(1);
    main->select_all();
    QTest::keyClick(main->ListBox1, Qt::Key_Delete);
    EXPECT_EQ(main->files->count(), 0);
    EXPECT_EQ(selected_index, -1);
    EXPECT_TRUE(main->Label21->isVisibleTo(main.get()));
}

TEST_F(FileList, DraggedItemLandsBeforeTheTarget)
{
    start();
    fill(8);
    set_per_row(6);
    const std::vector<std::string> before = paths();
    // Plays a whole drag inside the list. The data is the process id and the dragged index, parted
    // by a space, under the application's own type. While the drag is over the target its
    // insertion line must show, and after the drop it must be gone again.
    auto drag = [&](int from, int to) {
        QMimeData data;
        data.setData(QStringLiteral("application/x-tervalon-file-item"),
                     QByteArray::number(static_cast<qint64>(::getpid())) + ' ' + QByteArray::number(from));
        QDragEnterEvent enter(item_point(from), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main->ListBox1->viewport(), &enter);
        QDragMoveEvent over(item_point(to), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main->ListBox1->viewport(), &over);
        EXPECT_TRUE(main->files->item(to).line1_visible);
        QDropEvent drop(item_point(to), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main->ListBox1->viewport(), &drop);
        EXPECT_FALSE(main->files->item(to).line1_visible);
    };
    // Turns original indexes into paths, so an expected order can be written in the numbers the
    // items had before the first drag.
    auto order = [&](std::initializer_list<int> idx) {
        std::vector<std::string> out;
        for (int i : idx)
            out.push_back(before[static_cast<std::size_t>(i)]);
        return out;
    };
    // Taking item 2 out moves the target from 5 to 4, so the item lands at 4, directly before the
    // old item 5.
    drag(2, 5);
    EXPECT_EQ(paths(), order({0, 1, 3, 4, 2, 5, 6, 7}));
    EXPECT_EQ(selected_index, 4);
    drag(4, 1); // back: item 2 onto the item now at 1
    // Dragged upwards nothing before the target shifts, so the item takes index 1 itself and
    // pushes the one there back.
    EXPECT_EQ(paths(), order({0, 2, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(selected_index, 1);
    drag(3, 3); // onto itself
    EXPECT_EQ(paths(), order({0, 2, 1, 3, 4, 5, 6, 7}));

    // A file-manager drop onto an item adds the file.
    auto files = std::make_unique<QMimeData>();
    files->setUrls({QUrl::fromLocalFile(QString::fromStdString(touch("new.jpg")))});
    // Carries file addresses and not the list's own type, so the list takes it as files to add,
    // although it falls on an item.
    drop_on(main->ListBox1->viewport(), item_point(0), files.get());
    ASSERT_TRUE(wait_until([&] { return main->files->count() == 9; }));
}

// ---------------------------------------------------------------------------
// Known answers of the list's geometry and the popups' placing

TEST(FileListGeometry, CellsRowsAndVisibleItems)
{
    TListGeometry g;
    g.per_row = 6;
    g.cell_w = 107;
    g.cell_h = 107;
    g.count = 13;
    g.view_h = 150;
    EXPECT_EQ(row_count(g), 3);
    // Item 7 is row 1, column 1, so its cell begins one cell width and one cell height in.
    EXPECT_EQ(cell_rect(g, 7), QRectF(107, 107, 107, 107));
    struct Case {
        double view_y;
        int first, last;
    };
    // Partly visible rows count. At 60 the view spans 60 to 210 and touches rows 0 and 1, items 0
    // to 11. At 107 it spans 107 to 257 and reaches row 2, whose last item would be 17 and is cut
    // to 12.
    for (const Case& c : {Case{0, 0, 11}, Case{107, 6, 12}, Case{60, 0, 11}, Case{214, 12, 12}}) {
        g.view_y = c.view_y;
        EXPECT_EQ(visible_items(g), std::make_pair(c.first, c.last)) << c.view_y;
    }
    g.count = 0;
    EXPECT_EQ(row_count(g), 0);
    const auto none = visible_items(g);
    // An empty list yields a last index below the first, so a loop from first to last does not
    // run.
    EXPECT_LT(none.second, none.first);
}

TEST(ScreenHelpers, RectInsideCountsTouchingEdgesAndRoundsHalvesAway)
{
    struct Case {
        QRectF a, b;
        bool overlap;
    };
    // QRectF ends at x + width, so a rectangle 10 wide at 0 has its right edge at 10 and touches
    // one that starts there. The one at y -6 with height 5 ends at -1 and misses.
    const std::vector<Case> cases = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, true}, // touching on the right edge
        {{0, 0, 10, 10}, {0, 10, 5, 5}, true}, // touching at the bottom
        {{0, 0, 10, 10}, {10.5, 0, 5, 5}, false},
        {{0, 0, 10, 10}, {0, -6, 5, 5}, false},
        {{2, 2, 1, 1}, {0, 0, 10, 10}, true}, // inside
    };
    for (const Case& c : cases) {
        // The order of the arguments is bottom, right, top, left for both rectangles. They are all
        // of one type, so a swap would compile unnoticed.
        EXPECT_EQ(rect_inside(c.a.bottom(), c.a.right(), c.a.top(), c.a.left(), c.b.bottom(), c.b.right(),
                              c.b.top(), c.b.left()),
                  c.overlap)
            << c.a.x() << "," << c.a.y() << " / " << c.b.x() << "," << c.b.y();
    }
    // Halves move away from zero on both sides, 2.5 to 3 and -2.5 to -3, unlike the size texts of
    // the list, which round 2.5 to 2.
    for (const auto& [v, r] : std::vector<std::pair<double, int>>{{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.5, -1}, {0, 0}})
        EXPECT_EQ(round_half_away(v), r) << v;
}

TEST(ScreenHelpers, SubmenusOpenBesideTheirEntryInsideTheWorkArea)
{
    // A panel at (8, 8) of its form, an entry 178 wide at y 52 in it and a
    // submenu of 150 x 120; the work area of a 1000 x 800 screen leaves a
    // 30 high bar at the top and a 40 high taskbar at the bottom.
    TSubmenuPlace p;
    p.panel = QRectF(8, 8, 180, 280);
    p.entry = QRectF(1, 52, 178, 26);
    p.submenu = QSizeF(150, 120);
    // Runs from y 30 to 760, that is 800 less the 40 of the taskbar.
    const QRectF work(0, 30, 1000, 730);
    struct Case {
        const char* what;
        // The form's place on the screen. The result is relative to it, so the same answer stands
        // for different screen positions.
        QPointF form;
        bool flips;
        QRectF work;
        QPointF at; // in the form
    };
    // The panel spans 8 to 188: opened on the right the submenu starts at 189, on the left it
    // starts at -143 and ends at 7. Its usual y is 8 + 52 = 60. With the form at y 600 that would
    // end at 780, below 760, so it rises to 39 and ends at 759. With the form at y -40 it would
    // start at 20, above the bar, so it drops to 70 and starts at 30.
    const std::vector<Case> cases = {
        {"room on the right", {100, 100}, true, work, {189, 60}},
        {"at the left edge", {-8, 100}, true, work, {189, 60}},
        {"at the right edge it opens on the left", {800, 100}, true, work, {-143, 60}},
        {"a popup that does not flip stays on the screen", {800, 100}, false, work, {50, 60}},
        {"near the bottom it rises above the taskbar", {100, 600}, true, work, {189, 39}},
        {"near the top it stays below the bar", {100, -40}, true, work, {189, 70}},
        {"on a second screen", {1700, 500}, true, QRectF(1000, 0, 800, 600), {-143, -21}},
        {"no room on either side: the wider one", {100, 100}, true, QRectF(0, 0, 400, 600), {150, 60}},
    };
    for (const Case& c : cases) {
        p.form = c.form;
        p.flips = c.flips;
        p.work = c.work;
        // In the last case neither side has 150 free: 112 remain right of the panel and 108 left
        // of it. The right side wins, and the submenu is pushed back over the panel to 400 - 150 -
        // 100 = 150.
        const QPointF at = submenu_position(p);
        EXPECT_DOUBLE_EQ(at.x(), c.at.x()) << c.what;
        EXPECT_DOUBLE_EQ(at.y(), c.at.y()) << c.what;
        // Whatever the case, the submenu lies inside the work area.
        const QRectF on_screen(c.form + at, p.submenu);
        // QRectF::contains() accepts shared edges, which the popup that does not flip needs: 800 +
        // 50 + 150 ends exactly at 1000.
        EXPECT_TRUE(c.work.contains(on_screen)) << c.what;
    }
}

} // namespace
