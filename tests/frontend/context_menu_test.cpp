// The file-manager menu list window and its item editor, driven offscreen
// over the real main window: what they write, which files they delete, the
// settings model given back, and an item run as the menu handler runs it.
#include "main_window_env.h"

#include "frontend/main/upopupmain.h"
#include "frontend/main/uwarning.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uContextEdit.h"
#include "frontend/settings/uItemSettingsControls.h"
#include "frontend/settings/uContextMenu.h"
#include "frontend/settings/uPopupContextList.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds a TfContextMenu over the started main window and drives it through its own click
// handlers. The editor opens modally, so a test first arms a step with with_editor or when_shown
// and then calls the handler that opens the window; the handler returns once the step has closed
// it. Results are read from form->list, from the files context_ini and context_txt, and from the
// snapshots whose names begin with tvp in cmenu_folder.
class ContextMenu : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // The main window has to be started before its MainSettings can be changed and before the
        // form can be built on it.
        start();
        main->MainSettings->context_on = true;
        form = std::make_unique<TfContextMenu>(main.get());
    }
    void TearDown() override
    {
        // The form was built on the main window, so it is destroyed first, while that window still
        // exists. The two chooser hooks then get their former values back, because tests assign
        // lambdas that capture locals by reference and those locals are gone by now.
        form.reset();
        choose_file = kept_choose_file;
        choose_save_file = kept_copy_dialog;
        MainWindow::TearDown();
    }

    /// The whole settings model as "settings.cfg" holds it.
    std::string model_text()
    {
        const std::string file = path("model.cfg");
        // Each call starts from no file, so the text holds just what this write produced. Two
        // results can then be compared as strings, without keys left over from the earlier call.
        plat::delete_file(file);
        EXPECT_TRUE(main->MainSettings->write_ini_settings(file, 1));
        return plat::read_text_file(file).value_or("<none>");
    }
    static std::string text_of(const std::string& file)
    {
        // The reader reports the encoding it found through enc, and that must be UTF-16 LE with
        // its mark. The fallback text makes a comparison fail with a readable message when the
        // file does not exist.
        plat::TextEncoding enc{};
        auto t = plat::read_text_file(file, plat::TextEncoding::Utf8, &enc);
        EXPECT_EQ(enc, plat::TextEncoding::Utf16LEBom) << file;
        return t.value_or("<missing>");
    }
    std::vector<std::string> snapshots() const
    {
        std::vector<std::string> names;
        // rfind with position 0 matches only at the start of the name, so a file such as notes.cfg
        // in the same folder is not counted. The names are sorted to make the result independent
        // of the folder's listing order.
        for (const std::string& n : plat::list_folder(cmenu_folder))
            if (n.rfind("tvp", 0) == 0)
                names.push_back(n);
        std::sort(names.begin(), names.end());
        return names;
    }

    /// Answers the next confirmation with OK.
    void answer_warning()
    {
        // fWarning is looked up again at every tick, so this can be armed before the warning
        // window has been created.
        when_shown<TfWarning>([] { return fWarning.data(); }, [](TfWarning& w) { w.AdvOk->click(); });
    }
    /// Runs `step` on a modal window once it is up.
    template <class Window> void when_shown(std::function<Window*()> window, std::function<void(Window&)> step)
    {
        // Arm this before the call that opens the window: a modal call does not return until the
        // window closes, and the timer fires inside its event loop. If the window never shows, the
        // step never runs and the timer lives on until the main window deletes it, which is why
        // several tests set a flag in their step and check it afterwards.
        auto* poll = new QTimer(main.get());
        QObject::connect(poll, &QTimer::timeout, [poll, window, step] {
            Window* w = window();
            if (!w || !w->isVisible())
                return;
            // Stopped before the step runs, because the step may click something that spins the
            // event loop again; a timer still running would then enter the step a second time.
            poll->stop();
            poll->deleteLater();
            step(*w);
        });
        poll->start(5);
    }
    void with_editor(std::function<void(TfContextEdit&)> step, TfContextMenu* list = nullptr)
    {
        // Without a list the fixture's own form is used. A test that works on another
        // TfContextMenu has to pass it, or the poll waits for the wrong editor.
        when_shown<TfContextEdit>([this, list] { return (list ? list : form.get())->editor(); }, std::move(step));
    }

    /// An item made through the list's add button with that format.
    void add_through_editor(const QString& format, bool log = true)
    {
        with_editor([log, format](TfContextEdit& ed) {
            ed.Controls->set_format(format, 0xFF2E7D32u);
            ed.CheckBox1->setChecked(log);
            ed.AdvOk->click();
        });
        // Returns after the armed step has clicked AdvOk, so callers find the new item in
        // form->list straight away.
        form->bAddClick();
    }

    std::unique_ptr<TfContextMenu> form;
    // Both hooks are copied when the fixture is constructed, which is before any test body can
    // replace them.
    decltype(choose_file) kept_choose_file = choose_file;
    decltype(choose_save_file) kept_copy_dialog = choose_save_file;
};

// While the editor is open it works on the main window's own MainSettings: dest_ext is tif before,
// reads JPG and then png inside the step, and must be tif again at the end. Comparing the full
// written text covers the other fields as well.
TEST_F(ContextMenu, NewItemWritesExactlyItsKeysAndLinesAndGivesTheModelBack)
{
    TMainSettings& s = *main->MainSettings;
    s.window_left = 91;
    s.last_exts = "tif;gif;";
    s.default_script = "/kept/default.act";
    s.dest_ext = "tif";
    s.wfolders_on = true;
    const std::string before = model_text();

    form->read_ini(context_ini);
    // The expectations inside the step count for nothing if the editor never opens, so this flag
    // proves that they ran.
    bool checked = false;
    with_editor([&](TfContextEdit& ed) {
        EXPECT_EQ(ed.windowTitle(), "Add new menu item");
        EXPECT_EQ(ed.LabelHeading->text(), "Add menu item");
        EXPECT_EQ(ed.AdvOk->text(), "Create New Item");
        EXPECT_EQ(ed.Edit1->text(), "JPG");
        EXPECT_EQ(ed.tile_format(), "JPG") << "a new item starts from the defaults";
        EXPECT_EQ(main->MainSettings->dest_ext, "JPG");
        EXPECT_TRUE(ed.CheckBox1->isChecked());
        ed.Controls->set_format(QStringLiteral("PNG"), 0xFF2E7D32u);
        EXPECT_EQ(ed.Edit1->text(), "PNG") << "the default name follows the format";
        // The format is given as PNG and shown that way in the name, but the model keeps the
        // extension in lower case.
        EXPECT_EQ(main->MainSettings->dest_ext, "png");
        // Unchecking "Show log" disables the close box; its state still counts.
        ed.CheckBox2->setChecked(true);
        ed.CheckBox1->setChecked(false);
        EXPECT_FALSE(ed.CheckBox2->isEnabled());
        checked = true;
        ed.AdvOk->click();
    });
    form->bAddClick();
    ASSERT_TRUE(checked);
    EXPECT_EQ(model_text(), before) << "the main window's settings are back, field by field";

    ASSERT_EQ(form->list.items.size(), 1u);
    const TContextEntry& item = form->list.items[0];
    EXPECT_EQ(item.description, "Convert to PNG, no editing actions");
    // Both box states are stored on their own: close stays 1 although log is 0, and the
    // description then mentions neither.
    EXPECT_EQ(item.log, "0");
    EXPECT_EQ(item.close, "1");
    EXPECT_EQ(form->ListBox1->topLevelItem(0)->text(3).toStdString(), item.description);
    // The item has no action chain, so its settings snapshot is the only tvp file in the folder.
    ASSERT_EQ(snapshots(), (std::vector<std::string>{plat::extract_file_name(item.cfg)}));
    EXPECT_EQ(plat::IniFile(item.cfg).read_string("Main", "Dest_ext", ""), "png");

    // Added items are saved at once: both lists, as the handler reads them.
    EXPECT_EQ(text_of(context_ini), "[main]\r\npath=" + app_folder + "\r\ntemp=" + temp_dir +
                                        "\r\ncount=1\r\non=1\r\n\r\n[Item1]\r\nname=PNG\r\ncfg=" + item.cfg +
                                        "\r\nact=\r\nlog=0\r\nclose=1\r\n\r\n");
    // The text list starts with an empty line, then the temp folder, the program folder and one
    // line for each item name.
    EXPECT_EQ(text_of(context_txt), "\r\n" + temp_dir + "\r\n" + app_folder + "\r\nPNG\r\n");
}

TEST_F(ContextMenu, DescriptionsTakeTheWordsOfTheInterfaceLanguage)
{
    write_language("Deutsch.lng", "[fContextMenu]\nLabelConvertTo.Text=Umwandeln in\n"
                                  "LabelShowCloseLog.Text=Protokoll zeigen und schliessen\n"
                                  "LabelNoActions.Text=keine Bearbeitung\n");
    // The setting differs in case from the file name Deutsch.lng, and the language must be found
    // all the same.
    main->MainSettings->lang_file = "deutsch";
    add_through_editor(QStringLiteral("PNG"));
    ASSERT_EQ(form->list.items.size(), 1u);
    EXPECT_EQ(form->list.items[0].description, "Umwandeln in PNG, keine Bearbeitung, Protokoll zeigen und schliessen");
    // Reading the list builds the descriptions anew. For an item without a chain this leaves out
    // the words for "no editing actions", which the description straight from the editor does
    // have.
    form->read_ini(context_ini);
    EXPECT_EQ(form->list.items[0].description, "Umwandeln in PNG, Protokoll zeigen und schliessen");
}

TEST_F(ContextMenu, TheNameFollowsTheFormatFromTheChooserConfigAndCurrentSettings)
{
    // This test calls open_item itself instead of going through the list, so the controls can be
    // used in plain sequence without an armed step.
    TfContextEdit* ed = form->editor();
    struct Case {
        const char* name;
        const char* expected;
    };
    // Each occurrence of the old format is replaced whatever its case: with JPG changed to PNG,
    // "my jpg and JPG" becomes "my PNG and PNG". A name that does not contain the old format, such
    // as "Photos", is left as it is.
    for (const Case& c : {Case{"My JPG set", "My PNG set"}, Case{"my jpg and JPG", "my PNG and PNG"},
                          Case{"Photos", "Photos"}}) {
        ed->open_item(true, nullptr);
        ed->Edit1->setText(QString::fromLatin1(c.name));
        ed->Controls->set_format(QStringLiteral("png"), 0xFF000000u);
        EXPECT_EQ(ed->Edit1->text().toStdString(), c.expected) << c.name;
        EXPECT_EQ(ed->tile_format(), "PNG");
        ed->reject();
    }

    // "Load config file" and "Load current settings" rename with the model's format.
    TMainSettings webp;
    webp.SetDefault();
    webp.dest_ext = "webp";
    const std::string cfg = path("webp.cfg");
    ASSERT_TRUE(webp.write_ini_settings(cfg, 2));
    // Set before open_item, so gif is what the editor takes as the window's current settings. The
    // editor's model moves on to webp in between, and "Load current settings" must still bring
    // back gif.
    main->MainSettings->dest_ext = "gif";
    main->action_commands = [] { return std::vector<std::string>{"invert", "mirror"}; };
    ed->open_item(true, nullptr);
    choose_file = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(cfg); };
    ed->Controls->btLoadConfig->click();
    EXPECT_EQ(ed->Edit1->text(), "WebP");
    EXPECT_EQ(ed->Controls->btLoadConfig->text(), "webp.cfg");
    EXPECT_TRUE(ed->Controls->btFormatSettings->isEnabled());
    // Loading the current settings asks for confirmation and waits for the answer, so the reply
    // has to be armed before the click.
    answer_warning();
    ed->Controls->btLoadCurrent->click();
    EXPECT_EQ(ed->Edit1->text(), "GIF");
    EXPECT_EQ(ed->Controls->btLoadConfig->text(), "Current.cfg");
    EXPECT_EQ(ed->Controls->btLoadAct->text(), "Current.act");
    EXPECT_EQ(ed->Controls->lbActCount->text(), "2 image editing actions loaded");
    // The tool tip shows the commands with a capital first letter, while the saved chain checked
    // further down keeps them as they were given.
    EXPECT_EQ(ed->Controls->lbActCount->toolTip(), "Invert\r\nMirror");
    ed->AdvOk->click();
    EXPECT_EQ(ed->results.description, "Convert to GIF, 2 editing actions, show and close log");
    EXPECT_EQ(plat::read_lines(ed->results.act), (std::vector<std::string>{"invert", "mirror"}));
    EXPECT_EQ(main->MainSettings->dest_ext, "gif");
}

TEST_F(ContextMenu, EditingKeepsTheCfgCopiesTheChainAndTakesTheBoxes)
{
    const std::string chain = path("chain.act");
    ASSERT_TRUE(plat::write_lines(chain, {"invert"}, plat::TextEncoding::Utf16LEBom));
    choose_file = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(chain); };
    with_editor([](TfContextEdit& ed) {
        ed.Controls->set_format(QStringLiteral("BMP"), 0xFF000000u);
        ed.Controls->btLoadAct->click();
        EXPECT_EQ(ed.Controls->btLoadAct->text(), "chain.act");
        EXPECT_EQ(ed.Controls->lbActCount->text(), "1 image editing actions loaded");
        // The name is set after the format on purpose. Set earlier, its "JPG" would be replaced
        // when the format changes from JPG to BMP, giving "BMP to BMP".
        ed.Edit1->setText(QStringLiteral("JPG to BMP"));
        ed.CheckBox2->setChecked(false);
        ed.AdvOk->click();
    });
    form->bAddClick();
    ASSERT_EQ(form->list.items.size(), 1u);
    // A copy, not a reference: the edit below changes items[0], and the old paths are needed for
    // the comparison.
    const TContextEntry first = form->list.items[0];
    EXPECT_EQ(first.description, "Convert to BMP, 1 editing action, show log");

    form->read_ini(context_ini);
    bool seen = false;
    with_editor([&](TfContextEdit& ed) {
        seen = true;
        EXPECT_EQ(ed.windowTitle(), "Edit item settings");
        EXPECT_EQ(ed.AdvOk->text(), "Save Item Settings");
        EXPECT_EQ(ed.Edit1->text(), "JPG to BMP") << "an item's own format leaves its name alone";
        EXPECT_EQ(ed.tile_format(), "BMP");
        EXPECT_TRUE(ed.CheckBox1->isChecked());
        EXPECT_FALSE(ed.CheckBox2->isChecked());
        // The button shows its plain caption again because the name chain.act is not kept with the
        // item; the number of actions still comes from the stored chain.
        EXPECT_EQ(ed.Controls->btLoadAct->text(), "Load actions file");
        EXPECT_EQ(ed.Controls->lbActCount->text(), "1 image editing actions loaded");
        ed.Edit1->setText(QStringLiteral("  Mirror BMP "));
        ed.AdvOk->click();
    });
    form->bEditClick();
    ASSERT_TRUE(seen);
    const TContextEntry& edited = form->list.items[0];
    // The spaces around the typed name are trimmed before it is stored.
    EXPECT_EQ(edited.name, "Mirror BMP");
    // An edited item keeps its settings file under the same path, but its chain is saved to a new
    // file each time, so cfg stays equal while act differs.
    EXPECT_EQ(edited.cfg, first.cfg);
    EXPECT_NE(edited.act, first.act);
    EXPECT_EQ(edited.origin, "edit");
    EXPECT_TRUE(plat::file_exists(first.act)) << "the older chain copy stays";
    EXPECT_EQ(plat::IniFile(context_ini).read_string("Item1", "name", ""), "Mirror BMP");
}

TEST_F(ContextMenu, CancelChangesNothingAndRemovingTheOnlyItemSweepsOnlyItsFolder)
{
    add_through_editor(QStringLiteral("PNG"));
    const std::string ini = text_of(context_ini), txt = text_of(context_txt);
    const std::vector<std::string> snaps = snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    // Two decoys, each meeting one half of the rule for deletion: notes.cfg is in the right folder
    // without the tvp prefix, and tvp1.cfg has the prefix but is in another folder.
    const std::string keep = cmenu_folder + "notes.cfg", elsewhere = user_wfolders_folder + "tvp1.cfg";
    ASSERT_TRUE(plat::write_text_file(keep, "x", plat::TextEncoding::Utf8));
    ASSERT_TRUE(plat::write_text_file(elsewhere, "x", plat::TextEncoding::Utf8));

    // An editor closed with Cancel, then a removal closed with Cancel.
    with_editor([](TfContextEdit& ed) {
        ed.Edit1->setText(QStringLiteral("changed"));
        ed.AdvCancel->click();
    });
    form->bEditClick();
    // Removing an item empties only the list in memory. The files change when AdvOkClick saves, so
    // AdvCancelClick leaves both lists and the snapshots as they were.
    form->bDelClick();
    EXPECT_TRUE(form->list.items.empty());
    EXPECT_FALSE(form->bDel->isEnabled());
    form->AdvCancelClick();
    EXPECT_EQ(text_of(context_ini), ini);
    EXPECT_EQ(text_of(context_txt), txt);
    EXPECT_EQ(snapshots(), snaps);
    EXPECT_EQ(form->read_ini(context_ini), 0) << "reopening shows the item again";

    form->bDelClick();
    // Saving an empty list deletes context_ini and the tvp snapshots, whereas context_txt is still
    // written, with its three leading lines and no names.
    form->AdvOkClick();
    EXPECT_FALSE(plat::file_exists(context_ini));
    EXPECT_TRUE(snapshots().empty());
    EXPECT_TRUE(plat::file_exists(keep));
    EXPECT_TRUE(plat::file_exists(elsewhere));
    EXPECT_EQ(text_of(context_txt), "\r\n" + temp_dir + "\r\n" + app_folder + "\r\n");
}

TEST_F(ContextMenu, DragsReorderThroughTheListAndOtherDataMovesNothing)
{
    for (const char* n : {"a", "b", "c"})
        form->add_item(TContextEntry{n, cmenu_folder + "tvp" + n + ".cfg", "", "1", "1", "edit", n});
    form->show();
    // Without an exposed window the rows have no dependable positions, and the drop points below
    // are taken from visualItemRect.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto names = [this] {
        std::string s;
        for (int i = 0; i < form->ListBox1->topLevelItemCount(); ++i)
            s += form->ListBox1->topLevelItem(i)->text(0).toStdString();
        return s;
    };
    auto drop = [this](QMimeData* data, int onto) {
        // In a scrolling item view the drag events go to the viewport, and visualItemRect gives
        // its coordinates relative to that widget too.
        QWidget* vp = form->ListBox1->viewport();
        const QPoint at = form->ListBox1->visualItemRect(form->ListBox1->topLevelItem(onto)).center();
        // As a drag arrives: entering, moving over the target, dropping.
        QDragEnterEvent enter(at, Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &enter);
        QDragMoveEvent over(at, Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &over);
        // Read between the move and the drop, since the drop resets the line to -1.
        const int line = form->ListBox1->line_at;
        QDropEvent dropped(at, Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &dropped);
        // Events made by hand do not own their mime data, so it is deleted here after the last
        // event that uses it.
        delete data;
        return line;
    };
    // The dragged row goes in front of its target and is selected there. From "abc", row 2 onto
    // row 0 gives "cab"; then row 0 onto row 2 puts c before b, which gives "acb" with c at index
    // 1.
    EXPECT_EQ(drop(TfContextMenu::drag_data(2), 0), 0) << "the insertion line shows on the target";
    EXPECT_EQ(names(), "cab");
    EXPECT_EQ(form->sel_ind(), 0);
    EXPECT_EQ(form->ListBox1->line_at, -1);
    drop(TfContextMenu::drag_data(0), 2); // the first onto the third becomes the second
    EXPECT_EQ(names(), "acb");
    EXPECT_EQ(form->sel_ind(), 1);

    // File links, as a drag from another program would carry them, show no insertion line and
    // leave the order alone.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"))});
    EXPECT_EQ(drop(files, 0), -1);
    EXPECT_EQ(names(), "acb");

    // The new order is what Save writes.
    form->AdvOkClick();
    EXPECT_EQ(plat::IniFile(context_ini).read_string("Item1", "name", ""), "a");
    EXPECT_EQ(plat::IniFile(context_ini).read_string("Item3", "name", ""), "b");
}

TEST_F(ContextMenu, RightClickMenuSavesCopiesOfTheSnapshots)
{
    add_through_editor(QStringLiteral("PNG"));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QPoint at = form->ListBox1->visualItemRect(form->ListBox1->topLevelItem(0)).center();
    QTest::mousePress(form->ListBox1->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(form->ListBox1->viewport(), Qt::RightButton, {}, at);
    ASSERT_TRUE(form->popup && form->popup->isVisible());
    EXPECT_TRUE(form->popup->Label4->isEnabled());
    EXPECT_FALSE(form->popup->Label5->isEnabled()) << "the item has no chain";

    const std::string copy = path("copy.cfg");
    // The target already exists with other content, so the byte comparison also shows that saving
    // a copy replaces an existing file.
    ASSERT_TRUE(plat::write_text_file(copy, "old", plat::TextEncoding::Utf8));
    choose_save_file = [&](QWidget*, const QString&) { return QString::fromStdString(copy); };
    form->popup->save_copy(false);
    EXPECT_EQ(plat::read_file_bytes(copy), plat::read_file_bytes(form->list.items[0].cfg));
    form->popup->save_copy(true); // no chain: nothing happens
}

TEST_F(ContextMenu, MainMenuAddsSavesAndLoadsItems)
{
    // The main menu works with this form and not with the fixture's own, so its editor and its
    // window are the ones to wait for.
    TfContextMenu* shared = context_menu_form();
    with_editor(
        [](TfContextEdit& ed) {
            ed.Controls->set_format(QStringLiteral("TIF"), 0xFF000000u);
            ed.AdvOk->click();
        },
        shared);
    main->PanelMenuClick();
    auto* menu = qobject_cast<TfPopupMain*>(main->popup_form(kClosePopupMain).data());
    ASSERT_TRUE(menu);
    emit menu->entry(QStringLiteral("ContextAdd"))->clicked();
    EXPECT_FALSE(shared->isVisible()) << "adding from the main menu shows no list";
    // The list window was never shown, yet the item is already in the user's file: adding saves
    // without a press on Save.
    EXPECT_EQ(plat::IniFile(context_ini).read_string("Item1", "name", ""), "TIF");

    const std::string copy = path("my menu.ini");
    choose_save_file = [&](QWidget*, const QString&) { return QString::fromStdString(copy); };
    main->PanelMenuClick();
    emit menu->entry(QStringLiteral("ContextSave"))->clicked();
    EXPECT_EQ(plat::read_file_bytes(copy), plat::read_file_bytes(context_ini));

    // Loading another file shows it; its Save writes the user's own list.
    plat::IniFile other(copy, plat::TextEncoding::Utf16LE);
    other.write_string("Item1", "name", "Loaded TIF");
    ASSERT_TRUE(other.update_file());
    choose_file = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(copy); };
    // The loaded list opens modally, so the check and the click on Save are armed before the menu
    // entry is triggered.
    when_shown<TfContextMenu>([shared] { return shared; }, [](TfContextMenu& f) {
        EXPECT_EQ(f.ListBox1->topLevelItem(0)->text(0), "Loaded TIF");
        f.AdvOk->click();
    });
    main->PanelMenuClick();
    emit menu->entry(QStringLiteral("ContextLoad"))->clicked();
    // The chosen file is only the source; Save writes its items to context_ini and context_txt.
    EXPECT_EQ(plat::IniFile(context_ini).read_string("Item1", "name", ""), "Loaded TIF");
    EXPECT_EQ(plat::read_lines(context_txt)->back(), "Loaded TIF");
}

// The item as the file manager's handler runs it: Lunet8 in its context mode
// with the item's number and a list of two awkwardly named files.
TEST_F(ContextMenu, AnItemSavedByTheEditorConvertsTheHandlersFiles)
{
    std::filesystem::create_symlink(TERVALON_BIN_DIR "/Dravik8", program("Dravik8"));
    std::filesystem::create_directory_symlink(TERVALON_BIN_DIR "/utl", program("utl"));
    const std::string chain = path("chain.act");
    ASSERT_TRUE(plat::write_lines(chain, {"invert"}, plat::TextEncoding::Utf16LEBom));
    choose_file = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(chain); };
    with_editor([](TfContextEdit& ed) {
        // Here the name can come before the format, because it does not contain JPG and so the
        // change to PNG leaves it alone.
        ed.Edit1->setText(QStringLiteral("Negative PNG"));
        ed.Controls->set_format(QStringLiteral("PNG"), 0xFF000000u);
        ed.Controls->btLoadAct->click();
        ed.AdvOk->click();
    });
    form->bAddClick();
    ASSERT_EQ(form->list.items.size(), 1u);

    const std::string src = path("from the file manager");
    std::filesystem::create_directories(src);
    // One name has spaces, double quotes and an apostrophe, the other has letters outside ASCII
    // written as UTF-8 bytes. The escape \xBC ends before the m, which is not a hex digit.
    const std::vector<std::string> names = {"two words \"quoted\" it's", "\xC3\xBCmlaut \xE5\x86\x99\xE7\x9C\x9F"};
    std::vector<std::string> files;
    for (const std::string& n : names) {
        files.push_back(src + "/" + n + ".bmp");
        // The arguments are passed as a list without a shell, so the awkward names need no quoting
        // here. The BMP3 prefix fixes the output format.
        auto p = plat::ChildProcess::start({"convert", "-size", "12x8", "gradient:red-blue", "BMP3:" + files.back()});
        ASSERT_TRUE(p && p->wait_for(-1) && p->exit_code() == 0);
    }
    const std::string list = path("selection.txt");
    ASSERT_TRUE(plat::write_lines(list, files, plat::TextEncoding::Utf16LEBom));

    // The item number counts from 1, as in the section name [Item1], so "1" is the item just
    // added.
    auto lunet = plat::ChildProcess::start({TERVALON_BIN_DIR "/Lunet8", "context", "1", list});
    ASSERT_TRUE(lunet);
    ASSERT_TRUE(lunet->wait_for(60000)) << "a fully successful item with close on ends by itself";

    const plat::IniFile snap(form->list.items[0].cfg);
    const int option = snap.read_integer("Places", "Option1", -1);
    // The results go where the item's own settings say: option 2 uses Folder1, option 1 uses
    // Subfolder1 below the source folder, and other values, including the -1 for a missing key,
    // use the source folder itself.
    const std::string out = option == 2   ? snap.read_string("Places", "Folder1", "")
                            : option == 1 ? src + "/" + snap.read_string("Places", "Subfolder1", "")
                                          : src;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string result = plat::with_slash(out) + names[i] + ".png";
        ASSERT_TRUE(plat::file_exists(result)) << result;
        // The chain ran too: the pixels are the source's, inverted.
        auto cmp = plat::ChildProcess::start({"/bin/sh", "-c",
                                              "convert " + plat::shell_quote(files[i]) + " -negate png:- | compare "
                                              "-metric AE - " + plat::shell_quote(result) + " null: 2>/dev/null"});
        ASSERT_TRUE(cmp && cmp->wait_for(-1));
        // The exit code is that of compare, the last command of the pipe, and it is 0 only when
        // the two images match.
        EXPECT_EQ(cmp->exit_code(), 0) << names[i];
    }
}

} // namespace
