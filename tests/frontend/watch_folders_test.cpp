// The watch-folder list window and its wizard driven as a user would: what
// the list file and the item's snapshot hold afterwards, what the main
// window's settings are after the wizard closed, which files removals and
// Cancel leave, and a watch run of the engine on what the wizard wrote.
#include "option_env.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>

#include "frontend/main/upopupmain.h"
#include "frontend/main/uwarning.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uFormatPanel.h"
#include "frontend/settings/uFormatSettingsPanel.h"
#include "frontend/settings/uFormatlSet.h"
#include "frontend/settings/uItemSettingsControls.h"
#include "frontend/settings/uNewFolder.h"
#include "frontend/settings/uWatchFolders.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/engine2/run_util.h"
#include "tests/formats/peer_tools.h"
#include "tests/settings/shared_fields.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>

#include <unistd.h>

namespace {

// Drives the watch-folder form and its wizard through their own widgets, with the folder and file
// choosers replaced by answers the test prepares in next_folders and next_file. A test reads the
// list into the form, queues its steps with in_wizard and only then calls AddClick or EditClick,
// which returns once the wizard has closed. Tests that build the standard item call write_chain
// first, since create_item loads the file named by `chain`. Results are checked twice, in
// form->list and in the files on disk, and the main window's settings are compared with a copy
// taken beforehand.
class WatchFolders : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        start();
        // The choosers are globals that outlive the fixture, while their replacements capture
        // `this`. TearDown has to put the saved ones back, or a later test would call into a
        // destroyed object.
        saved_choose_folder = choose_folder;
        saved_choose_file = choose_file;
        // Each call records the dialog's title and takes the next prepared folder, so the order of
        // next_folders must match the order in which the wizard asks. Once the queue is empty the
        // answer is an empty string.
        choose_folder = [this](QWidget*, const QString& title, const QString&) {
            folder_titles << title;
            return next_folders.isEmpty() ? QString() : next_folders.takeFirst();
        };
        // Unlike the folders, next_file is not used up: the same file is given until a test sets
        // another.
        choose_file = [this](QWidget*, const QString&, const QString&) { return next_file; };
        source = path("watched");
        // The length matters: the first test expects the list entry to hold a shortened text with
        // "..." in place of this path, and a short path would fit the button whole. The spaces
        // also make quoting necessary in the shell command of the watch run.
        output = path("out/a rather long output folder name/that the button cannot show whole at all");
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(output);
    }
    void TearDown() override
    {
        choose_folder = saved_choose_folder;
        choose_file = saved_choose_file;
        MainWindow::TearDown();
    }

    // Runs `steps` inside the wizard's own loop once it is up; a wizard the
    // steps leave open is cancelled, so a failing step never hangs the test.
    void in_wizard(std::function<void(TfNewFolder&)> steps)
    {
        // The zero timer fires only when an event loop runs, so the steps have to be queued before
        // the call that opens the wizard. `steps` is moved into the timer because in_wizard
        // returns before it fires. What the callers capture by reference stays alive, as they are
        // still inside AddClick or EditClick then.
        QTimer::singleShot(0, [this, steps = std::move(steps)] {
            TfNewFolder* w = watch_folders_form()->wizard();
            ASSERT_TRUE(wait_until([w] { return w->isVisible(); }));
            steps(*w);
            if (w->isVisible())
                w->reject();
        });
    }
    // Answers the next `n` confirmation dialogs as they show.
    static void answer_warnings(int n, bool ok)
    {
        // The timer must be started before the call that raises the dialog, since that call does
        // not return until the dialog is answered. As a child of fMain it goes away with the main
        // window even when fewer than `n` dialogs appear.
        auto* t = new QTimer(fMain);
        t->setInterval(5);
        // `done` lives inside the mutable lambda and keeps its count from tick to tick. With n = 2
        // and ok = true, the first visible warning gets OK, the next one gets OK too, and the
        // timer then deletes itself.
        QObject::connect(t, &QTimer::timeout, [t, n, ok, done = 0]() mutable {
            if (fWarning && fWarning->isVisible()) {
                (ok ? fWarning->AdvOk : fWarning->AdvCancel)->click();
                if (++done == n)
                    t->deleteLater();
            }
        });
        t->start();
    }
    // Creates the standard item: masks typed, PNG, a one-action chain.
    void create_item(TfNewFolder& w)
    {
        // The source is taken by Button1 on page 1 and the output by Button7 on page 3, so the
        // order here decides which folder plays which part.
        next_folders = {QString::fromStdString(source), QString::fromStdString(output)};
        EXPECT_TRUE(w.next_inactive());
        w.Button1->click();
        // Unchecked, the box makes Next lead to the mask page, 2. Checked, Next would go straight
        // to page 3 and the page expectations below would fail.
        w.cbAllFiles->setChecked(false);
        w.NextClick();
        EXPECT_EQ(w.page(), 2);
        // The blanks around the mask are deliberate: the list file is later expected to hold
        // "*.jpg" without them.
        w.edMask->setText(QStringLiteral(" *.jpg "));
        w.edExMask->setText(QStringLiteral("skip*"));
        w.NextClick();
        EXPECT_EQ(w.page(), 3);
        w.Button7->click();
        w.NextClick();
        EXPECT_EQ(w.page(), 4);
        w.Controls->set_format(QStringLiteral("PNG"), 0xFFF44D00u);
        // The path is empty unless write_chain ran earlier in the test. The loaded file holds the
        // single command mirror(0), hence a count of 1 and the tooltip "Mirror".
        next_file = QString::fromStdString(chain);
        w.Controls->btLoadAct->click();
        EXPECT_EQ(w.Controls->lbActCount->text(), QStringLiteral("1 image editing actions loaded"));
        EXPECT_EQ(w.Controls->lbActCount->toolTip(), QStringLiteral("Mirror"));
        w.cbWriteLog->setChecked(true);
        w.btSave->click();
    }
    // The main window's settings, with values a default model does not have.
    void distinct_main_settings()
    {
        TMainSettings& m = *main->MainSettings;
        m.window_left = 77;
        m.last_exts = "png;tif;";
        m.default_script = "/x/default.act";
        m.wfolders_on = true;
        m.context_on = false;
        m.dest_ext = "tif";
        m.jpg_quality = 42;
        m.save_places = {{"local", "/home/me/Pictures/", "Converted", 1, 0}};
    }
    static void expect_same_model(const TMainSettings& a, const TMainSettings& b)
    {
        // The callback is generic because the shared fields differ in type, and the field name in
        // the message tells which one differs.
        tvtest::for_each_shared_field(a, b, [](const char* field, const auto& x, const auto& y) {
            EXPECT_EQ(x, y) << field;
        });
        EXPECT_EQ(a.window_left, b.window_left);
        EXPECT_EQ(a.last_exts, b.last_exts);
        EXPECT_EQ(a.default_script, b.default_script);
        EXPECT_EQ(a.wfolders_on, b.wfolders_on);
        EXPECT_EQ(a.context_on, b.context_on);
        EXPECT_EQ(a.save_places, b.save_places);
    }
    static std::string text_of(const std::string& file)
    {
        // UTF-8 is passed in, yet the expected result is UTF-16LE with a byte order mark, so the
        // check relies on read_text_file reporting through `enc` the encoding it found. A file
        // that cannot be read gives "<missing>", which then shows up in the caller's comparison.
        plat::TextEncoding enc{};
        auto t = plat::read_text_file(file, plat::TextEncoding::Utf8, &enc);
        EXPECT_EQ(enc, plat::TextEncoding::Utf16LEBom) << file;
        return t.value_or("<missing>");
    }
    std::vector<std::string> snapshots() const
    {
        std::vector<std::string> names = plat::list_folder(user_wfolders_folder);
        // Sorted so that two listings, or a listing and a literal vector, can be compared whatever
        // order the folder is read in.
        std::sort(names.begin(), names.end());
        return names;
    }
    void write_chain()
    {
        chain = path("mirror.act");
        ASSERT_TRUE(plat::write_lines(chain, {"mirror(0)"}, plat::TextEncoding::Utf16LEBom));
    }

    std::function<QString(QWidget*, const QString&, const QString&)> saved_choose_folder, saved_choose_file;
    QStringList next_folders, folder_titles;
    QString next_file;
    std::string source, output, chain;
};

TEST_F(WatchFolders, WizardWritesTheListAndTheSnapshotAndGivesTheSettingsBack)
{
    write_chain();
    distinct_main_settings();
    // A copy, not a reference: while the wizard is open *main->MainSettings holds the item's
    // settings, and the comparison after AddClick needs the values from before.
    const TMainSettings before = *main->MainSettings;
    TfWatchFolders* form = watch_folders_form();
    // AddClick is called here without the list window being opened, so the list is read into the
    // form by hand.
    form->read_ini(form->list_file);
    in_wizard([&](TfNewFolder& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Create new Watch Folder"));
        // The main window was set to "tif" above, so "JPG" shows that the wizard works on a fresh
        // set of settings and not on the main window's.
        EXPECT_EQ(main->MainSettings->dest_ext, "JPG") << "a new item starts from the defaults";
        create_item(w);
    });
    form->AddClick();
    expect_same_model(*main->MainSettings, before);
    EXPECT_EQ(folder_titles, (QStringList{QStringLiteral("Select folder"), QStringLiteral("Select output folder")}));

    ASSERT_EQ(form->list.items.size(), 1u);
    // Copied because EditClick further down replaces the entry, and the old cfg, act and output
    // are compared with the new ones.
    const TWatchEntry e = form->list.items[0];
    EXPECT_NE(e.output, output) << "the list keeps the folder as the button shows it";
    EXPECT_NE(e.output.find("..."), std::string::npos);
    EXPECT_EQ(plat::extract_file_path(e.cfg), user_wfolders_folder);
    EXPECT_EQ(plat::extract_file_path(e.act), user_wfolders_folder);
    // The whole text is compared, so key order, CRLF line ends, the blank line after each section
    // and keys with empty values such as ex_subfolders are all fixed by this test. The log path
    // was never typed: it is the source folder plus WatchFolderLog.txt.
    EXPECT_EQ(text_of(wfolders_file),
              "[main]\r\ncount=1\r\non=1\r\n\r\n[folder1]\r\npath=" + source +
                  "\r\nread_subfolders=1\r\nmask=*.jpg\r\nex_mask=skip*\r\nex_subfolders=\r\ncfg=" + e.cfg +
                  "\r\nact=" + e.act + "\r\nlog=" + source + "/WatchFolderLog.txt\r\nwrite_log=1\r\noutput=" +
                  e.output + "\r\ndescription=Convert to PNG, 1 editing actions\r\n\r\n");
    // The list belongs to one user: its file name is the user name's bytes written in hex.
    EXPECT_EQ(plat::extract_file_name(wfolders_file), hex_of_bytes(windows_user_name()) + ".ini");

    // Keys have the form "Section/Key". Places/Folder1 carries the full output folder, which the
    // list entry has only in shortened form, so the snapshot is the place to get the real path
    // from.
    const Values snap = file_values(e.cfg);
    EXPECT_EQ(snap.at("Main/Dest_ext"), "png");
    EXPECT_EQ(snap.at("Places/Count"), "1");
    EXPECT_EQ(snap.at("Places/Folder1"), output);
    EXPECT_EQ(snap.at("Places/Option1"), "2");
    EXPECT_EQ(snap.at("Places/Subfolder1"), "");
    EXPECT_EQ(snap.count("Window/Left"), 0u) << "the snapshot is a job file, not settings.cfg";
    EXPECT_EQ(plat::read_lines(e.act, plat::TextEncoding::Utf16LE).value_or(std::vector<std::string>{}),
              std::vector<std::string>{"mirror(0)"});

    // Edit: the pages show the item, the snapshot keeps its name, the chain
    // goes to a new name and the old copy stays.
    in_wizard([&](TfNewFolder& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Edit Watch Folder"));
        EXPECT_EQ(w.btSave->text(), QStringLiteral("Save Watch folder"));
        EXPECT_EQ(w.source_folder().toStdString(), source);
        EXPECT_EQ(w.output_folder().toStdString(), output) << "the full folder, from the snapshot";
        EXPECT_EQ(w.Controls->format(), QStringLiteral("PNG"));
        EXPECT_EQ(w.edMask->text(), QStringLiteral("*.jpg"));
        EXPECT_FALSE(w.cbAllFiles->isChecked());
        EXPECT_TRUE(w.cbWriteLog->isChecked());
        EXPECT_EQ(w.Controls->lbActCount->text(), QStringLiteral("1 image editing actions loaded"));
        w.Controls->set_format(QStringLiteral("TIF"), 0xFF00A5C2u);
        // Three steps are needed because the item has masks: 1 to 2, 2 to 3, 3 to 4. With all
        // files processed, page 2 would be left out.
        w.NextClick();
        w.NextClick();
        w.NextClick();
        EXPECT_EQ(w.page(), 4);
        w.btSave->click();
    });
    form->EditClick();
    expect_same_model(*main->MainSettings, before);
    ASSERT_EQ(form->list.items.size(), 1u);
    const TWatchEntry edited = form->list.items[0];
    EXPECT_EQ(edited.cfg, e.cfg);
    EXPECT_NE(edited.act, e.act);
    EXPECT_TRUE(plat::file_exists(e.act)) << "the previous chain copy stays";
    EXPECT_EQ(edited.description, "Convert to TIF, 1 editing actions");
    EXPECT_EQ(edited.output, e.output);
    // Read through the old name on purpose: the snapshot is rewritten in place, so the same file
    // that held "png" now holds "tif".
    EXPECT_EQ(file_values(e.cfg).at("Main/Dest_ext"), "tif");
    EXPECT_EQ(file_values(e.cfg).at("Places/Folder1"), output);
    // Read from disk again, since form->list alone would not show that the new chain name reached
    // the list file.
    EXPECT_EQ(plat::IniFile(wfolders_file, plat::TextEncoding::Utf16LE).read_string("folder1", "act", ""), edited.act);
}

TEST_F(WatchFolders, PagesAndTheInactiveNext)
{
    TfWatchFolders* form = watch_folders_form();
    form->read_ini(form->list_file);
    in_wizard([&](TfNewFolder& w) {
        // Drawn dimmed, and reported unavailable, exactly until a folder is chosen.
        const auto reported_off = [&] { return QAccessible::queryAccessibleInterface(w.btNext)->state().disabled; };
        const auto drawn_off = [&] {
            return static_cast<QGraphicsOpacityEffect*>(w.btNext->graphicsEffect())->opacity() < 1;
        };
        EXPECT_TRUE(drawn_off());
        EXPECT_TRUE(reported_off());
        // Calls the handler directly, so it is the handler itself that has to refuse to leave page
        // 1 without a source folder.
        w.NextClick();
        EXPECT_EQ(w.page(), 1) << "Next stays inactive until a folder is chosen";
        EXPECT_FALSE(w.btBack->isVisible());
        w.load_source_folder(QString::fromStdString(source));
        EXPECT_FALSE(drawn_off());
        EXPECT_FALSE(reported_off());
        EXPECT_EQ(w.edLog->text().toStdString(), source + "/WatchFolderLog.txt");
        EXPECT_TRUE(w.cbAllFiles->isChecked()) << "checked at the first use";
        // Typed while all files are to be processed, so page 2 is never shown. The mask is still
        // expected in the saved entry.
        w.edMask->setText(QStringLiteral("*.tif"));
        w.NextClick();
        EXPECT_EQ(w.page(), 3) << "processing all files skips the masks";
        EXPECT_FALSE(w.btCancel->isVisible());
        // No output folder has been chosen yet, so Next stays on page 3.
        w.NextClick();
        EXPECT_EQ(w.page(), 3);
        // Back leaves out the mask page as Next did, going from 3 to 1.
        w.BackClick();
        EXPECT_EQ(w.page(), 1);
        EXPECT_TRUE(w.btCancel->isVisible());
        w.NextClick();
        w.load_output_folder(QString::fromStdString(output));
        w.NextClick();
        EXPECT_EQ(w.page(), 4);
        EXPECT_FALSE(w.btNext->isVisible());
        EXPECT_TRUE(w.btSave->isVisible());
        // A format without a settings page disables the button.
        w.Controls->set_format(QStringLiteral("glTF"), 0xFFFFFFFFu);
        EXPECT_FALSE(w.Controls->btFormatSettings->isEnabled());
        // The white passed to set_format is not what the tile ends up with: its fill reads
        // 0xFFEFEFEF.
        EXPECT_EQ(w.Controls->FormatTile->fill(), 0xFFEFEFEFu);
        w.btSave->click();
    });
    form->AddClick();
    ASSERT_EQ(form->list.items.size(), 1u);
    EXPECT_EQ(form->list.items[0].mask, "*.tif") << "typed before the box was checked";
    EXPECT_EQ(form->list.items[0].description, "Convert to glTF, no editing actions");
    // The tile and the description keep the spelling "glTF", while the snapshot stores the
    // extension in lower case.
    EXPECT_EQ(file_values(form->list.items[0].cfg).at("Main/Dest_ext"), "gltf");
}

TEST_F(WatchFolders, FormatChooserAndFormatSettingsEditTheItemOnly)
{
    TfWatchFolders* form = watch_folders_form();
    form->read_ini(form->list_file);
    in_wizard([&](TfNewFolder& w) {
        w.load_source_folder(QString::fromStdString(source));
        w.NextClick();
        w.load_output_folder(QString::fromStdString(output));
        w.NextClick();
        ASSERT_EQ(w.page(), 4);
        // The chooser in editor mode, preset with the tile; a choice there.
        QTimer::singleShot(0, [] {
            // The chooser is looked for among the top-level windows, and wait_until repeats the
            // search because the timer may fire before it is visible. This runs inside the mouse
            // click below, so it had to be queued first.
            TfFormatPanel* chooser = nullptr;
            wait_until([&] {
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (auto* c = qobject_cast<TfFormatPanel*>(t); c && c->isVisible())
                        chooser = c;
                return chooser != nullptr;
            });
            ASSERT_TRUE(chooser);
            EXPECT_FALSE(chooser->main);
            EXPECT_EQ(chooser->ext, QStringLiteral("JPG"));
            chooser->tile_click(chooser->tile(QStringLiteral("PNG")));
        });
        QTest::mouseClick(w.Controls->FormatTile, Qt::LeftButton);
        EXPECT_EQ(w.Controls->format(), QStringLiteral("PNG"));
        // While the wizard is open MainSettings stands for the item, so the choice lands there as
        // "png". The main window's own format panel still shows JPG.
        EXPECT_EQ(main->MainSettings->dest_ext, "png");
        EXPECT_EQ(main->Panel1->text_element()->text(), QStringLiteral("JPG")) << "the main window's format stays";

        // The format page beside the button, applied into the item's settings.
        w.Controls->btFormatSettings->click();
        auto* panel = qobject_cast<TfFormatSettingsPanel*>(main->popup_form(kCloseFormatSettingsPanel).data());
        ASSERT_TRUE(panel && panel->isVisible());
        EXPECT_FALSE(panel->main);
        // Ticking the box is only the first half: Button1 on the panel applies the page, and the
        // value is then looked for in MainSettings, still the item's at this point.
        main->format_set_form()->PngInterlaced->setChecked(true);
        // Through the window system: the open wizard must not block the panel.
        QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {},
                          panel->Button1->mapTo(panel, panel->Button1->rect().center()));
        EXPECT_TRUE(main->MainSettings->png_interlaced);
        w.btSave->click();
    });
    form->AddClick();
    ASSERT_EQ(form->list.items.size(), 1u);
    const Values snap = file_values(form->list.items[0].cfg);
    EXPECT_EQ(snap.at("Main/Dest_ext"), "png");
    EXPECT_EQ(snap.at("PNG/Interlaced"), "1");
    // The same field is off again after AddClick, because the main window's settings have replaced
    // the item's, whose value of 1 survives in the snapshot.
    EXPECT_FALSE(main->MainSettings->png_interlaced);
    EXPECT_EQ(form->list.items[0].description, "Convert to PNG, no editing actions");
}

TEST_F(WatchFolders, MainMenuEntries)
{
    write_chain();
    // Opens the main menu anew for each entry and emits the entry's clicked signal. Entries that
    // open a modal window return only when it closes, so whatever operates that window is queued
    // before choose is called.
    auto choose = [this](const char* entry) {
        main->PanelMenuClick();
        auto* menu = qobject_cast<TfPopupMain*>(main->popup_form(kClosePopupMain).data());
        ASSERT_TRUE(menu && menu->isVisible());
        TPopupEntry* e = menu->entry(QString::fromLatin1(entry));
        ASSERT_TRUE(e && e->isEnabled()) << entry;
        emit e->clicked();
    };
    // "Add new folder...": the wizard, then the list saved without the window.
    in_wizard([&](TfNewFolder& w) { create_item(w); });
    choose("WatchAdd");
    TfWatchFolders* form = watch_folders_form();
    EXPECT_FALSE(form->isVisible());
    // Kept as the reference for the copy that "WatchSave" writes: both files must have the same
    // text.
    const std::string list_text = text_of(wfolders_file);
    EXPECT_NE(list_text.find("count=1"), std::string::npos);

    // "Save watch folders settings as...": the same list in the chosen file.
    const auto saved_dialog = choose_save_file;
    const std::string copy = path("copy.ini");
    choose_save_file = [&](QWidget*, const QString&) { return QString::fromStdString(copy); };
    choose("WatchSave");
    // The fixture does not look after choose_save_file. It is put back as soon as the entry has
    // run, because the replacement refers to the local `copy`.
    choose_save_file = saved_dialog;
    EXPECT_EQ(text_of(copy), list_text);

    // "Load watch folders settings...": the chosen file's items, and Save
    // writes them to the user's list.
    const std::string other = path("other.ini");
    // Three folders are announced, but folder2 has no cfg and is dropped, which leaves /a and /c.
    // The file also has "[Main]", "Count" and bare line feeds where the program writes "[main]",
    // "count" and CRLF, so reading must accept both forms.
    ASSERT_TRUE(plat::write_text_file(other,
                                      "[Main]\nCount=3\n[folder1]\npath=/a\ncfg=/s/tvp1.cfg\n[folder2]\npath=/b\n"
                                      "[folder3]\npath=/c\ncfg=/s/tvp3.cfg\n",
                                      plat::TextEncoding::Utf16LEBom));
    next_file = QString::fromStdString(other);
    QTimer::singleShot(0, [form] {
        EXPECT_EQ(form->ListBox1->topLevelItemCount(), 2);
        form->AdvOk->click();
    });
    choose("WatchLoad");
    // A fresh list read from the user's file shows what OK wrote, independently of the form. /c
    // has moved up to index 1.
    TWatchFolderList mine;
    EXPECT_EQ(mine.read_ini(wfolders_file), 0);
    ASSERT_EQ(mine.items.size(), 2u);
    EXPECT_EQ(mine.items[1].path, "/c");

    // "Manage folders...": the user's list.
    QTimer::singleShot(0, [form] {
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->ListBox1->topLevelItem(0)->text(0), QStringLiteral("/a"));
        EXPECT_EQ(form->ListBox1->topLevelItem(1)->toolTip(0), QStringLiteral("/c\n\n"));
        // The right-click menu takes the pointer while the window is modal.
        const QRect second = form->ListBox1->visualItemRect(form->ListBox1->topLevelItem(1));
        // The press alone is expected to open the popup, so no release is sent before looking for
        // it.
        QTest::mousePress(form->ListBox1->viewport(), Qt::RightButton, {}, second.center());
        auto* popup = qobject_cast<TfPopupWatchList*>(fMain->popup_form(kClosePopupWatchList).data());
        ASSERT_TRUE(popup && popup->isVisible());
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {},
                          popup->Remove->mapTo(popup, popup->Remove->rect().center()));
        EXPECT_EQ(form->ListBox1->topLevelItemCount(), 1);
        // Removing an entry only notes its files for deletion, the cfg first and then the act.
        // This entry has no act, which leaves an empty string in second place.
        EXPECT_EQ(form->list.edit_files_to_delete, (std::vector<std::string>{"/s/tvp3.cfg", ""}));
        form->AdvCancel->click();
    });
    choose("WatchManage");
}

TEST(WatchFolderDrop, OnlyAnExistingFolderIsTaken)
{
    // This test runs without the fixture, so it makes its own folder. The process id keeps test
    // processes running at the same time apart.
    const std::filesystem::path d = std::filesystem::temp_directory_path() / ("tv_drop_" + std::to_string(getpid()));
    std::filesystem::create_directories(d / "folder");
    ASSERT_TRUE(plat::write_text_file((d / "file.txt").string(), "x", plat::TextEncoding::Utf8));
    const QString folder = QString::fromStdString((d / "folder").string());
    const QString file = QString::fromStdString((d / "file.txt").string());
    // An empty `taken` means the drop is refused.
    struct Case {
        const char* what;
        QList<QUrl> urls;
        QString taken;
    };
    // Only the first address counts: a folder followed by a file is taken, while a file followed
    // by a folder is refused. The first address must also be local and exist as a folder, which
    // rules out the missing path and the https one.
    const Case cases[] = {
        {"a folder", {QUrl::fromLocalFile(folder)}, folder},
        {"the first of several", {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file)}, folder},
        {"a file first", {QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder)}, {}},
        {"a missing folder", {QUrl::fromLocalFile(folder + QStringLiteral("/gone"))}, {}},
        {"a remote address", {QUrl(QStringLiteral("https://example.com/folder"))}, {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        // EXPECT rather than ASSERT lets the remaining cases and the removal of the temporary
        // folder run after a mismatch.
        EXPECT_EQ(TFolderDropArea::dropped_folder(&data), c.taken) << c.what;
    }
    std::filesystem::remove_all(d);
}

TEST_F(WatchFolders, CancelChangesNothing)
{
    write_chain();
    distinct_main_settings();
    const TMainSettings before = *main->MainSettings;
    TfWatchFolders* form = watch_folders_form();
    form->read_ini(form->list_file);
    in_wizard([&](TfNewFolder& w) { create_item(w); });
    form->AddClick();
    const std::string list_text = text_of(wfolders_file);
    const auto files = snapshots();
    // One saved item makes two files, the settings snapshot and the copy of its chain.
    ASSERT_EQ(files.size(), 2u);

    // A wizard cancelled after choosing a format and loading a config.
    const std::string other = path("other.cfg");
    TMainSettings o;
    o.SetDefault();
    // "bmp" differs from the item's png and the main window's tif, so the format on show tells
    // which settings are in use.
    o.dest_ext = "bmp";
    ASSERT_TRUE(o.write_ini_settings(other, 2));
    in_wizard([&](TfNewFolder& w) {
        w.Controls->load_config(other);
        EXPECT_EQ(w.Controls->format(), QStringLiteral("BMP"));
        EXPECT_EQ(w.Controls->btLoadConfig->text(), QStringLiteral("other.cfg"));
        // A second change on top of the loaded config, so that Cancel has both to discard.
        w.Controls->set_format(QStringLiteral("WebP"), 0xFF017CDBu);
        w.btCancel->click();
    });
    form->EditClick();
    expect_same_model(*main->MainSettings, before);
    // Neither bmp from the loaded config nor WebP may remain: the main window is back at its own
    // tif.
    EXPECT_EQ(main->MainSettings->dest_ext, "tif");

    // A removal cancelled: the list file and the snapshots stay, and the
    // entry is back on the next reading.
    QTimer::singleShot(0, [form] {
        // The entry leaves the list box at once, and with nothing left to delete the button goes
        // off. The files are not touched before OK, which is why Cancel can still undo the
        // removal.
        form->bDelClick();
        EXPECT_EQ(form->ListBox1->topLevelItemCount(), 0);
        EXPECT_FALSE(form->bDel->isEnabled());
        form->AdvCancel->click();
    });
    // Opens the list window and returns after it is closed, so the timer above has to be queued
    // first.
    watch_menu_manage();
    EXPECT_EQ(text_of(wfolders_file), list_text);
    EXPECT_EQ(snapshots(), files);
    // The form is read again because the check is about what the file still holds.
    form->read_ini(form->list_file);
    EXPECT_EQ(form->ListBox1->topLevelItemCount(), 1);
}

TEST_F(WatchFolders, RemovingTheOnlyEntryDeletesTheListAndOnlyItsSnapshots)
{
    write_chain();
    TfWatchFolders* form = watch_folders_form();
    form->read_ini(form->list_file);
    in_wizard([&](TfNewFolder& w) { create_item(w); });
    form->AddClick();
    ASSERT_TRUE(plat::file_exists(wfolders_file));
    // Files that are not snapshots, and a snapshot name elsewhere.
    ASSERT_TRUE(plat::write_text_file(user_wfolders_folder + "notes.txt", "x", plat::TextEncoding::Utf8));
    // This file has a snapshot's extension in the snapshot folder but not a snapshot's name, and
    // the next one has such a name in another folder. Neither may be deleted.
    ASSERT_TRUE(plat::write_text_file(user_wfolders_folder + "mine.cfg", "x", plat::TextEncoding::Utf8));
    ASSERT_TRUE(plat::write_text_file(path("tvp1.cfg"), "x", plat::TextEncoding::Utf8));

    QTimer::singleShot(0, [form] {
        form->select_item(0);
        form->bDelClick();
        form->AdvOk->click();
    });
    watch_menu_manage();
    // With its last entry gone the list file is removed, not rewritten with count=0.
    EXPECT_FALSE(plat::file_exists(wfolders_file));
    EXPECT_EQ(snapshots(), (std::vector<std::string>{"mine.cfg", "notes.txt"}));
    EXPECT_TRUE(plat::file_exists(path("tvp1.cfg")));
}

TEST_F(WatchFolders, LoadCurrentSettingsTakesTheMainChainAndSettings)
{
    distinct_main_settings();
    // Stands in for the main window's action chain. Its two commands give the count and the
    // tooltip lines expected below.
    main->action_commands = [] { return std::vector<std::string>{"mirror(0)", "invert"}; };
    TfWatchFolders* form = watch_folders_form();
    form->read_ini(form->list_file);
    in_wizard([&](TfNewFolder& w) {
        // The first question is answered with Cancel: the load reports false and no chain file is
        // assigned to the session.
        answer_warnings(1, false);
        EXPECT_FALSE(w.Controls->load_current_settings());
        EXPECT_TRUE(w.session->act_file.empty());

        answer_warnings(1, true);
        ASSERT_TRUE(w.Controls->load_current_settings());
        EXPECT_EQ(w.Controls->btLoadConfig->text(), QStringLiteral("Current.cfg"));
        EXPECT_EQ(w.Controls->btLoadAct->text(), QStringLiteral("Current.act"));
        EXPECT_EQ(w.Controls->lbActCount->text(), QStringLiteral("2 image editing actions loaded"));
        EXPECT_EQ(w.Controls->lbActCount->toolTip(), QStringLiteral("Mirror\r\nInvert"));
        EXPECT_EQ(w.Controls->format(), QStringLiteral("TIF"));
        EXPECT_EQ(text_of(w.session->act_file), "mirror(0)\r\ninvert\r\n");

        // A chain that cannot be written is reported and changes nothing.
        const std::string kept = w.session->act_file;
        // The folder does not exist, so writing the chain there fails.
        w.session->act_file = path("no such folder/tvp1.act");
        // A marker for the item's settings. If the failed load took over the main window's
        // settings all the same, this would turn into "tif".
        main->MainSettings->dest_ext = "bmp";
        answer_warnings(2, true); // the question, then the report of the failure
        EXPECT_FALSE(w.Controls->load_current_settings());
        EXPECT_EQ(main->MainSettings->dest_ext, "bmp");
        // Still the count from the successful load: the failure must not reset it.
        EXPECT_EQ(w.session->n_act, 2);
        // The session gets back the chain file it really wrote before the wizard is cancelled.
        w.session->act_file = kept;
        w.btCancel->click();
    });
    form->AddClick();
    // The "bmp" set inside the wizard belonged to the item's settings, so it must not reach the
    // main window.
    EXPECT_EQ(main->MainSettings->dest_ext, "tif");
}

// The folder watcher lies outside the program; the test stands in for it the
// way it starts the engine: a copy of the item's snapshot and chain, the
// watched folder as the job's list, and the five-line header as the log.
TEST_F(WatchFolders, WatchRunConvertsWithTheItemsSettings)
{
    if (!tvtest::have_peers())
        GTEST_SKIP() << "ImageMagick is needed";
    write_chain();
    TfWatchFolders* form = watch_folders_form();
    form->read_ini(form->list_file);
    in_wizard([&](TfNewFolder& w) { create_item(w); });
    form->AddClick();
    ASSERT_EQ(form->list.items.size(), 1u);
    const TWatchEntry e = form->list.items[0];

    // skip_me.jpg matches the mask *.jpg as well as the exclude mask skip*, so its absence from
    // the output shows that the exclude mask wins.
    const std::string photo = source + "/photo.jpg", skipped = source + "/skip_me.jpg";
    tvtest::run_capture({tvtest::kConvert, "-size", "40x30", "gradient:#C02010-#1040F0", "-quality", "90", photo});
    ASSERT_TRUE(plat::copy_file(photo, skipped));
    const std::string expected = path("expected.png");
    // The reference is made from the JPEG itself, so both results start from the same decoded
    // pixels. -flop mirrors left to right, the counterpart of mirror(0).
    tvtest::run_capture({tvtest::kConvert, photo, "-flop", expected});

    const std::string job = path("job/tvpjob.cfg"), act = path("job/tvpjob.act"), header = path("job/watch.txt");
    std::filesystem::create_directories(path("job"));
    ASSERT_TRUE(plat::copy_file(e.cfg, job));
    ASSERT_TRUE(plat::copy_file(e.act, act));
    {
        // Only the copied snapshot is changed. The list and the temporary folder belong to this
        // one job, while format, output folder and the rest stay as the wizard wrote them.
        plat::IniFile ini(job, plat::TextEncoding::Utf16LE);
        ini.write_string("Main", "Use_file_list", path("job/list.txt"));
        ini.write_string("Main", "Temp_folder", path("job/temp/"));
        ASSERT_TRUE(ini.save_as(job));
    }
    ASSERT_TRUE(plat::write_lines(path("job/list.txt"), {photo, skipped}, plat::TextEncoding::Utf16LEBom));
    // The order of the lines is fixed: the word "watch", the mask, the exclude mask, the excluded
    // subfolders (empty here) and the write_log value. The engine's log is read back from this
    // same file after the run.
    ASSERT_TRUE(plat::write_lines(header, {"watch", e.mask, e.ex_mask, e.ex_subfolders, e.write_log},
                                  plat::TextEncoding::Utf16LE));
    // The child process inherits the environment, so the program folder is switched to the built
    // binaries for the run. The fixture's own value is kept here and set again afterwards.
    const std::string own = program("");
    set("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR);
    EXPECT_EQ(tvtest::run_program({TERVALON_BIN_DIR "/Dravik8", "4", job, act, header}), 0);
    set("TERVALON_PROGRAM_DIR", own);

    const std::string log = plat::read_text_file(header, plat::TextEncoding::Utf16LE).value_or("");
    const std::string out = output + "/photo.png";
    ASSERT_TRUE(plat::file_exists(out)) << log;
    EXPECT_FALSE(plat::file_exists(output + "/skip_me.png"));
    // AE counts the differing pixels, so "0" means an exact match. compare prints the number to
    // stderr, hence the shell and its redirection, and null: discards the difference image.
    EXPECT_EQ(tvtest::run_capture({"/bin/sh", "-c", "/usr/bin/compare -metric AE " + plat::shell_quote(expected) +
                                                        " " + plat::shell_quote(out) + " null: 2>&1"}),
              "0");
    const std::vector<std::string> lines = plat::split_lines(log);
    const auto skip_line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(skipped + " was skipped (exclude masks: skip*)") != std::string::npos;
    });
    ASSERT_NE(skip_line, lines.end()) << log;
    // The log line must begin with a digit, the start of its date. The cast is needed because
    // isdigit is undefined for negative char values.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(skip_line->front()))) << "dated: " << *skip_line;
    // The run worked on copies, so the item's own snapshot and chain must still be there for the
    // next one.
    EXPECT_TRUE(plat::file_exists(e.cfg));
    EXPECT_TRUE(plat::file_exists(e.act));
}

} // namespace
