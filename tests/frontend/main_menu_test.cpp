// The main menu's handlers, the About window's update check against a local
// server, the name-tag popup, and the file list's popups and advanced selection.
#include "action_dialog_util.h"
#include "main_window_env.h"

#include "frontend/main/about.h"
#include "frontend/main/file_list.h"
#include "frontend/main/ufileselect.h"
#include "frontend/main/upopupaddfiles.h"
#include "frontend/main/upopupfilename.h"
#include "frontend/main/upopupmain.h"
#include "frontend/main/uwarning.h"
#include "frontend/settings/uAdditionalSet.h"
#include "frontend/settings/uFormatlSet.h"
#include "frontend/settings/uLoadingSettings.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Adds menu helpers to the main window fixture and undoes what menu tests leave behind: the two
// static file-dialog hooks and any popup still open.
class MainMenu : public MainWindow {
protected:
    void TearDown() override
    {
        TfPopupMain::open_cfg_dialog = saved_open;
        TfPopupMain::save_cfg_dialog = saved_save;
        // Popups are top-level widgets, so they are looked up through the application. They are
        // hidden before the base class takes down the window they belong to.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TPopupForm*>(w))
                w->hide();
        MainWindow::TearDown();
    }

    // Opens the menu the way the panel button does and hands back the popup. EXPECT_TRUE is used
    // because an ASSERT cannot stand in a function that returns a value; after a failure the
    // returned pointer may be null.
    TfPopupMain* open_menu()
    {
        main->PanelMenuClick();
        auto* menu = qobject_cast<TfPopupMain*>(main->popup_form(kClosePopupMain).data());
        EXPECT_TRUE(menu && menu->isVisible());
        return menu;
    }
    // Emits the signal of the entry directly, so an entry inside a submenu can be chosen without
    // opening that submenu first. Each call opens the menu anew.
    void choose(const char* entry) { emit open_menu()->entry(QString::fromLatin1(entry))->clicked(); }

    // Answers the next confirmation dialog with OK or Cancel.
    void answer_warning(bool ok)
    {
        // Must be called before the action that raises the warning, because that action does not
        // return until the dialog is answered. The timer looks every 10 ms for a visible warning,
        // clicks once and removes itself. Being a child of the main window, it is also destroyed
        // with the window if no warning ever comes.
        auto* poll = new QTimer(main.get());
        // ok and poll are captured by value, since this function has returned long before the
        // first timeout.
        QObject::connect(poll, &QTimer::timeout, poll, [ok, poll] {
            if (!fWarning || !fWarning->isVisible())
                return;
            (ok ? fWarning->AdvOk : fWarning->AdvCancel)->click();
            // deleteLater is needed because the timer is still inside its own signal here.
            poll->deleteLater();
        });
        poll->start(10);
    }

    // These initialisers run when the fixture is built, before any test body, so they hold the
    // real dialogs for TearDown to put back.
    decltype(TfPopupMain::open_cfg_dialog) saved_open = TfPopupMain::open_cfg_dialog;
    decltype(TfPopupMain::save_cfg_dialog) saved_save = TfPopupMain::save_cfg_dialog;
};

TEST_F(MainMenu, SavedConfigurationLoadsBackWithCfgAddedToABareName)
{
    for (auto [chosen, saved] : {std::pair{"/a/conf", "/a/conf.cfg"}, {"/a/conf.ini", "/a/conf.ini"}, {"", ""}})
        EXPECT_EQ(cfg_file_name(QString::fromLatin1(chosen)), QString::fromLatin1(saved)) << chosen;

    start();
    main->MainSettings->cpu_priority = 3;
    main->MainSettings->adobe_res = 600;
    main->Panel1->text_element()->setText("PNG");
    const std::string bare = path("mine");
    TfPopupMain::save_cfg_dialog = [&](QWidget*) { return QString::fromStdString(bare); };
    choose("SaveConfig");
    // The file must exist under the completed name only, not under the bare one as well.
    ASSERT_TRUE(plat::file_exists(bare + ".cfg"));
    EXPECT_FALSE(plat::file_exists(bare));

    // Settings and format are changed away from the saved ones first, so that finding 3, 600 and
    // PNG again can only come from the file.
    main->MainSettings->SetDefault();
    main->Panel1->text_element()->setText("JPG");
    TfPopupMain::open_cfg_dialog = [&](QWidget*) { return QString::fromStdString(bare + ".cfg"); };
    choose("LoadConfig");
    EXPECT_EQ(main->MainSettings->cpu_priority, 3);
    EXPECT_EQ(main->MainSettings->adobe_res, 600);
    EXPECT_EQ(main->Panel1->text_element()->text(), "PNG");

    // A cancelled dialog changes nothing.
    TfPopupMain::open_cfg_dialog = [](QWidget*) { return QString(); };
    // 300 differs from the 600 in the file, so a load that ran in spite of the cancelled dialog
    // would show.
    main->MainSettings->adobe_res = 300;
    choose("LoadConfig");
    EXPECT_EQ(main->MainSettings->adobe_res, 300);
}

// Goes through the confirmation twice. Cancel must leave the resolution of 1200 and both action
// tabs alone; OK must reset the settings, drop the tabs, keep the window where it is and write the
// result to disk.
TEST_F(MainMenu, RestoreDefaultsRemovesTheActionsKeepsTheWindowAndWritesTheSettings)
{
    start();
    // The window is moved off its starting place, because a restore that reset the position could
    // otherwise go unnoticed.
    main->move(main->x() + 37, main->y() + 21);
    const QRect before = panel_on_screen();
    main->MainSettings->adobe_res = 1200;
    // Makes the "invert" action known; AddAction is asked for it by name below.
    tvtest::register_test_actions();
    ASSERT_TRUE(main->AddAction("invert"));
    ASSERT_TRUE(main->AddAction("invert"));
    answer_warning(false);
    choose("RestoreDefaults");
    EXPECT_EQ(main->MainSettings->adobe_res, 1200);
    EXPECT_EQ(main->TabControl1->count(), 2);

    answer_warning(true);
    choose("RestoreDefaults");
    EXPECT_EQ(main->TabControl1->count(), 0);
    // isVisibleTo asks whether the tab control would show inside the main window, so the answer
    // does not depend on the window itself being on screen.
    EXPECT_FALSE(main->TabControl1->isVisibleTo(main.get()));
    TMainSettings defaults;
    defaults.SetDefault();
    EXPECT_EQ(main->MainSettings->adobe_res, defaults.adobe_res);
    EXPECT_EQ(panel_on_screen(), before);
    // A separate model is filled from the settings file, which proves that the defaults were
    // written and not just set in memory, and that the window rectangle was stored with them.
    TMainSettings stored;
    stored.SetDefault();
    ASSERT_TRUE(stored.read_ini_settings(settings_file, 1));
    EXPECT_EQ(QRect(stored.window_left, stored.window_top, stored.window_width, stored.window_height), before);
}

TEST_F(MainMenu, SubmenuOpensBesideItsEntryInsideTheScreen)
{
    start();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // With the window at the left, the saving submenu opens to the right of
    // the menu; at the right screen edge it opens to the left; near the
    // bottom it rises to stay on the screen.
    struct Case {
        const char* what;
        // The position the main window is moved to. In the first case only the rightmost 400
        // pixels of the window are on the screen, which leaves room to the right of the menu; in
        // the other two its right edge is at the screen edge.
        QPoint window;
        bool left;
    } cases[] = {
        {"room on the right", {work.left() - main->width() + 400, work.top() + 20}, false},
        {"at the right edge", {work.right() - main->width(), work.top() + 20}, true},
        {"near the bottom", {work.right() - main->width(), work.bottom() - 300}, true},
    };
    for (const Case& c : cases) {
        main->move(c.window);
        TfPopupMain* menu = open_menu();
        // Another submenu first, as the pointer passes over it.
        for (const char* name : {"Help", "Loading", "Saving"}) {
            // Entering an entry starts the hover delay, and calling the timer handler directly
            // ends it at once. Passing over two other entries first checks that their submenus
            // give way to the one for Saving.
            menu->entry_enter(menu->entry(QString::fromLatin1(name)));
            menu->Timer1Timer();
        }
        TPopupEntry* saving = menu->entry(QStringLiteral("Saving"));
        ASSERT_TRUE(saving);
        QWidget* sub = saving->window()->findChild<QWidget*>(QStringLiteral("MenuSaving"));
        ASSERT_TRUE(sub && sub->isVisible()) << c.what;
        // Both rectangles are taken in screen coordinates, since the submenu and the top panel
        // have different parents.
        const QRect s(sub->mapToGlobal(QPoint(0, 0)), sub->size());
        const QRect top(menu->top_panel()->mapToGlobal(QPoint(0, 0)), menu->top_panel()->size());
        const int entry_top = saving->mapToGlobal(QPoint(0, 0)).y();
        EXPECT_TRUE(work.contains(s)) << c.what;
        if (c.left)
            EXPECT_LT(s.right(), top.left()) << c.what;
        else
            EXPECT_GT(s.left(), top.right()) << c.what;
        // QRect::bottom() is top + height - 1, so a submenu that only just fits ends at
        // work.bottom() - 1, the same line used when it has to rise. With a bottom of 1079, a
        // height of 200 and an entry at 900, the sum 1100 is too large, and the submenu runs from
        // 879 to 1078.
        if (entry_top + s.height() <= work.bottom())
            EXPECT_EQ(s.top(), entry_top) << c.what;
        else
            EXPECT_EQ(s.bottom(), work.bottom() - 1) << c.what;
        // Closed so that the next case opens the menu at the new window position.
        menu->MyClose();
    }
}

TEST_F(MainMenu, MarksFollowTheSettingsAndChoicesChangeThem)
{
    start();
    // Neither the language name nor priority 7 matches a menu entry, so no mark may move from
    // where the design put it.
    main->MainSettings->lang_file = "klingon";
    main->MainSettings->cpu_priority = 7;
    TfPopupMain* menu = open_menu();
    // Unknown values leave the design marks.
    EXPECT_EQ(menu->LangEnglish->kind(), TPopupEntry::Kind::marked);
    EXPECT_EQ(menu->CpuNormal->kind(), TPopupEntry::Kind::marked);

    emit menu->CpuHigh->clicked();
    EXPECT_EQ(main->MainSettings->cpu_priority, 3);
    // The menu is opened again because the marks are set from the settings on opening. The old
    // mark has to go as the new one appears.
    menu = open_menu();
    EXPECT_EQ(menu->CpuHigh->kind(), TPopupEntry::Kind::marked);
    EXPECT_EQ(menu->CpuNormal->kind(), TPopupEntry::Kind::plain);

    // Both multipage entries open the same loading page.
    for (const char* entry : {"Loading16", "Loading16b"}) {
        // Starts at a value that is no page, so the check fails if the dialog never opens. The
        // timer is set before the choice because the dialog keeps control until reject() ends it.
        int shown = -1;
        QTimer::singleShot(50, [&] {
            if (fLoadingSettings) {
                shown = fLoadingSettings->ind;
                fLoadingSettings->reject();
            }
        });
        choose(entry);
        EXPECT_EQ(shown, 16) << entry;
    }

    // The format entry opens the output-format window modally.
    bool format_shown = false;
    QTimer::singleShot(50, [&] {
        // The window is looked for as the active modal widget, which proves at the same time that
        // it was opened modally.
        if (auto* w = qobject_cast<TfFormatSet*>(QApplication::activeModalWidget())) {
            format_shown = true;
            w->reject();
        }
    });
    choose("SavingFormat");
    EXPECT_TRUE(format_shown);
}

TEST_F(MainMenu, GermanRetranslatesOpenWindowsAndIsStored)
{
    write_language("German.lng", "[fMain]\nAddFiles1.Text=Dateien hinzufügen\n"
                                 "[fAbout]\nAdvOk.Text=Schließen\n");
    start();
    // The About window exists before the language is chosen, so its new caption can only come from
    // retranslating windows already created.
    TfAbout* about = about_form();
    choose("LangGerman");
    EXPECT_EQ(main->AddFiles1->text(), QString::fromUtf8("Dateien hinzufügen"));
    EXPECT_EQ(about->AdvOk->text(), QString::fromUtf8("Schließen"));
    // The setting is read straight from the UTF-16 file to show that the choice was saved at once.
    // The stored name is lower case and has no extension.
    EXPECT_EQ(plat::IniFile(settings_file, plat::TextEncoding::Utf16LE).read_string("Main", "Language", ""), "german");
    EXPECT_EQ(open_menu()->LangGerman->kind(), TPopupEntry::Kind::marked);
}

// ---------------------------------------------------------------------------
// About and the update check.

// Answers every request with the body it is given, or refuses connections.
class VersionServer : public QTcpServer {
public:
    // Sets up the whole exchange in the constructor: it collects what each client sends, waits for
    // the blank line that ends the headers, answers with a fixed body and closes. No port is
    // given, so the system picks a free one, which host() then reports.
    explicit VersionServer(QByteArray answer) : answer_(std::move(answer))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request can arrive in pieces. They are joined first, and the test for the
                    // end of the headers looks at the whole text so far.
                    request_ += s->readAll();
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(answer_.size()) + "\r\n\r\n" + answer_);
                    // Closes only after the pending bytes have been written, so the answer is not
                    // cut short.
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    // Everything received so far, open to the tests. It is not cleared between connections, so a
    // test that needs a clean record creates a new server.
    QByteArray request_;

private:
    QByteArray answer_;
};

TEST(UpdateCheck, OnlyAWellFormedHigherVersionOfTheSameLineIsOffered)
{
    // The part before the dot must be the same and the part after it higher. 80.097 is refused
    // while 80.098 is offered, which marks the boundary; 81.000 and 90.001 are higher but belong
    // to other lines. Text of the wrong shape is refused, even when it contains a good version as
    // in "<html>80.101".
    const std::pair<const char*, bool> cases[] = {
        {"80.101", true}, {"80.098", true}, {"80.097", false}, {"80.050", false}, {"90.001", false},
        {"8.0", false},   {"", false},      {"80.1x1", false}, {"80.", false},    {"<html>80.101", false},
        {"81.000", false},
    };
    for (auto [answer, offered] : cases)
        EXPECT_EQ(is_newer_version(answer, kQueryVersion), offered) << answer;
}

// Adds nothing to the fixture; it only gives the About tests a suite name of their own.
class About : public MainMenu {};

TEST_F(About, ShowsTheUpdateButtonOnlyForANewerVersion)
{
    start();
    for (auto [answer, offered] : {std::pair{"80.101", true}, {"80.097", false}, {"80.050", false},
                                   {"90.001", false}, {"8.0", false}, {"", false}}) {
        // Each answer gets a new server on its own port, so the address in the environment is set
        // again before the window is shown.
        VersionServer server(answer);
        set("TERVALON_VERSION_HOST", server.host().toStdString());
        // A button left visible by the answer before would make the next check pass or fail for
        // the wrong reason.
        about_form()->ButtonUpdate->hide();
        about_form()->show();
        // For versions that are not offered, the button is hidden from the start. Waiting for the
        // request makes sure the server was really asked before its absence is checked.
        EXPECT_TRUE(wait_until([&] { return server.request_.contains("\r\n\r\n"); }));
        if (offered) {
            EXPECT_TRUE(wait_until([&] { return about_form()->ButtonUpdate->isVisible(); })) << answer;
        }
        // Leaves time for an answer to be handled, so that a button appearing late is still
        // caught.
        QTest::qWait(50);
        EXPECT_EQ(about_form()->ButtonUpdate->isVisible(), offered) << answer;
        if (offered) {
            EXPECT_EQ(about_form()->ButtonUpdate->text(), "Update available: version 80.101");
        }
        about_form()->hide();
    }
    // The request: a POST to /vq_version with the two headers.
    VersionServer server("80.101");
    set("TERVALON_VERSION_HOST", server.host().toStdString());
    about_form()->show();
    // Once the button shows, the whole exchange is over and request_ can be examined without
    // waiting further.
    ASSERT_TRUE(wait_until([&] { return about_form()->ButtonUpdate->isVisible(); }));
    EXPECT_TRUE(server.request_.startsWith("POST /vq_version HTTP/1.1\r\n")) << server.request_.toStdString();
    EXPECT_TRUE(server.request_.contains("Content-Type: text/html\r\n"));
    EXPECT_TRUE(server.request_.contains("Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"));
    about_form()->hide();
}

TEST_F(About, RefusedConnectionAndAnAnswerAfterClosingChangeNothing)
{
    start();
    {
        // This server is created only to obtain a port number that is free. Its address has to be
        // taken before close(), because afterwards serverPort() returns 0.
        VersionServer closed("80.101");
        set("TERVALON_VERSION_HOST", closed.host().toStdString());
        closed.close(); // the port now refuses
        about_form()->ButtonUpdate->hide();
        about_form()->show();
        QTest::qWait(300);
        EXPECT_FALSE(about_form()->ButtonUpdate->isVisible());
        about_form()->hide();
    }
    VersionServer server("80.101");
    set("TERVALON_VERSION_HOST", server.host().toStdString());
    about_form()->show();
    about_form()->hide(); // closed before the answer came
    // The request still goes out although the window was hidden at once, so an answer really does
    // arrive with the window closed.
    ASSERT_TRUE(wait_until([&] { return server.request_.contains("\r\n\r\n"); }));
    QTest::qWait(200);
    EXPECT_FALSE(about_form()->ButtonUpdate->isVisible());
    // isVisible() is false for any child of a hidden window and proves little here. isHidden()
    // tells whether the button itself was switched on, which would show at the next opening.
    EXPECT_TRUE(about_form()->ButtonUpdate->isHidden());
}

// ---------------------------------------------------------------------------
// Name tags.

TEST(NameTags, GoInAtTheCaretAndKeepASelection)
{
    struct Case {
        const char* text;
        // The caret before the call; after is the expected caret, which stands just behind the
        // inserted tag.
        int caret;
        const char* result;
        int after;
    };
    const std::string long_mask(300, 'x');
    // The last case gives a caret of 9 in an empty text: it is pulled back to the end, so the tag
    // goes in at 0 and the caret becomes 1.
    const Case cases[] = {
        {"name", 0, "#name", 1},
        {"name", 4, "name#", 5},
        {"na", 1, "n#a", 2},
        {"", 9, "#", 1},
    };
    for (const Case& c : cases) {
        // insert_tag takes the caret by reference and moves it, so a copy of the table value is
        // passed.
        int caret = c.caret;
        EXPECT_EQ(insert_tag(c.text, caret, "#"), c.result) << c.text;
        EXPECT_EQ(caret, c.after);
    }
    // Position 299 is just before the last of 300 characters. The tag has five characters, so the
    // caret ends at 304 and one x follows it; nothing is cut from a long mask.
    int caret = 299;
    EXPECT_EQ(insert_tag(QString::fromStdString(long_mask), caret, "<EXT>").mid(299, 6), "<EXT>x");
    EXPECT_EQ(caret, 304);
}

TEST_F(MainMenu, NameTagPopupInsertsIntoTheChosenBox)
{
    start();
    TfAdditional* saving = main->additional_form();
    saving->edSuffix->setText("abcdef");
    // The selection starts at 2. The tag goes in there and the selected text is kept, not
    // replaced, so "abcdef" becomes "ab", the tag, then "cdef".
    saving->edSuffix->setSelection(2, 3); // "cde"
    // The number picks the box the tag goes to: 3 is the suffix box and 1 the prefix box. The
    // button is passed along with it.
    show_name_tags(saving->btSuffix, 3);
    auto* popup = qobject_cast<TfPopupFileName*>(main->popup_form(kClosePopupFileName).data());
    ASSERT_TRUE(popup);
    emit popup->entry("ODate2")->clicked();
    EXPECT_EQ(saving->edSuffix->text(), "ab<O_DATE:DD-MM-YYYY>cdef");
    // The start of the selection plus the 19 characters of the tag.
    EXPECT_EQ(saving->edSuffix->cursorPosition(), 2 + 19);
    EXPECT_FALSE(popup->isVisible());

    // A translated caption still inserts the pattern the engine knows.
    write_language("German.lng", "[fPopupFileName]\nDate1.Text=TT-MM-JJ\n");
    main->MainSettings->lang_file = "german";
    saving->edPrefix->setText("");
    show_name_tags(saving->btPrefix, 1);
    popup = qobject_cast<TfPopupFileName*>(main->popup_form(kClosePopupFileName).data());
    // Asserted first, because the insertion below says something about translated captions only if
    // this caption really was translated.
    ASSERT_EQ(popup->entry("Date1")->text(), "TT-MM-JJ");
    emit popup->entry("Date1")->clicked();
    EXPECT_EQ(saving->edPrefix->text(), "<DATE:DD-MM-YY>");

    // Both "MM-DD-YYYY" entries insert the same tag; an unknown box nothing.
    show_name_tags(saving->btPrefix, 9);
    popup = qobject_cast<TfPopupFileName*>(main->popup_form(kClosePopupFileName).data());
    // 9 matches no box. The prefix text keeps its value from the step before, and the popup closes
    // all the same.
    emit popup->entry("Date6")->clicked();
    EXPECT_EQ(saving->edPrefix->text(), "<DATE:DD-MM-YY>");
    EXPECT_FALSE(popup->isVisible());
}

// ---------------------------------------------------------------------------
// The file list's popups and the advanced selection.

TEST_F(MainMenu, ListTextFileRoundTripsAndAnEmptyListWritesNothing)
{
    // One name has a space and one a letter outside ASCII, the two things a text list is most
    // likely to damage.
    const std::vector<std::string> paths = {path("a b.jpg"), path("ü.png"), path("c.tif")};
    const std::string file = path("list.txt");
    ASSERT_TRUE(write_list_file(file, paths));
    // Opened in binary mode so that the byte order mark and the line ends are seen exactly as they
    // were written.
    std::ifstream f(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), {}};
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // The last line is closed by a carriage return and a line feed of two bytes each. The length
    // is given because the zero bytes would otherwise end the literal early.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
    EXPECT_EQ(read_list_file(file), paths);
    EXPECT_FALSE(write_list_file(path("empty.txt"), {}));
    EXPECT_FALSE(plat::file_exists(path("empty.txt")));

    start();
    // The file dialog is replaced so that the popup entry loads the list just written.
    TfPopupAddFiles::open_list_dialog = [&](QWidget*) { return QString::fromStdString(file); };
    main->AddFiles1Click();
    auto* popup = qobject_cast<TfPopupAddFiles*>(main->popup_form(kClosePopupAddFiles).data());
    ASSERT_TRUE(popup && popup->isVisible());
    emit popup->Label5->clicked();
    ASSERT_EQ(main->files->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get_path_from_hint(main->files->item(i).hint), paths[static_cast<std::size_t>(i)]);

    // "Remove all" asks nothing and leaves no current item.
    main->show_list_popup();
    auto* list_popup = qobject_cast<TfPopupListBox*>(main->popup_form(kClosePopupListBox).data());
    ASSERT_TRUE(list_popup);
    emit list_popup->Label2->clicked();
    EXPECT_EQ(main->files->count(), 0);
    EXPECT_EQ(selected_index, -1);
}

TEST(AdvancedSelection, SizeBoundsAndCleanedSizeTexts)
{
    // The second argument is the unit: 0 bytes, 1 kilobytes, 2 megabytes, 3 gigabytes, each step
    // being 1024. 100 with unit 1 gives 102400. An unknown unit counts as bytes; text that is not
    // all digits, or a result too large, gives -1.
    EXPECT_EQ(size_bound("100", 1), 102400);
    EXPECT_EQ(size_bound("3", 3), 3LL * 1073741824);
    EXPECT_EQ(size_bound("5", 0), 5);
    EXPECT_EQ(size_bound("5", 9), 5);
    EXPECT_EQ(size_bound("1a", 1), -1);
    EXPECT_EQ(size_bound("99999999999999999999", 3), -1);
    // Non-digits are dropped and leading zeros removed, so "1a2" becomes 12 and "007" becomes 7.
    // With no digit left, or a number that is too large, the text falls back to 10.
    for (auto [typed, cleaned] : {std::pair{"1a2", "12"}, {"007", "7"}, {"", "10"}, {"x", "10"},
                                  {"99999999999", "10"}})
        EXPECT_EQ(clean_size_text(typed), cleaned) << typed;

    // The bounds as the dialog gives them, against the folder walk's filter.
    TAdvFilter f;
    // Both bounds are exclusive: exactly 102400 is not more than 100 KB and exactly 1048576 is not
    // less than 1 MB, while 102401 lies between them.
    f.adv_more = f.adv_less = true;
    f.adv_more_size = size_bound("100", 1);
    f.adv_less_size = size_bound("1", 2);
    EXPECT_TRUE(adv_filter_accepts(f, "a.jpg", 102401));
    EXPECT_FALSE(adv_filter_accepts(f, "a.jpg", 102400));
    EXPECT_FALSE(adv_filter_accepts(f, "a.jpg", 1048576));
    TAdvFilter big;
    big.adv_more = true;
    // 3 GB does not fit in 32 bits, so a narrowed bound or file size would give a wrong result
    // here.
    big.adv_more_size = size_bound("3", 3);
    EXPECT_FALSE(adv_filter_accepts(big, "a.jpg", 2LL << 30));
    EXPECT_TRUE(adv_filter_accepts(big, "a.jpg", 4LL << 30));
}

TEST(AdvancedSelection, ExtensionsAndMasks)
{
    struct Case {
        const char* ext;
        const char* mask;
        const char* name;
        bool accepted;
    };
    // A name has to pass the extension list and the mask; an empty one of the two does not
    // restrict. Letter case is ignored in both, and spaces around an extension are dropped. In a
    // mask "?" stands for exactly one character, which is why IMG_77.jpg fails img_?.jpg.
    const Case cases[] = {
        {"jpg, PNG ,tif", "", "a.JPG", true},
        {"jpg, PNG ,tif", "", "b.tif", true},
        {"jpg, PNG ,tif", "", "c.gif", false},
        {".jpg", "", "a.jpg", false},        // an entry written with its dot never matches
        {"jpg", "", "noext", false},
        {"jpg,,", "", "noext", true},        // an empty entry takes names without extension
        {"jpg, png", "IMG_*", "IMG_1.JPG", true},
        {"jpg, png", "IMG_*", "IMG_2.gif", false},
        {"jpg, png", "IMG_*", "DSC_1.jpg", false},
        {"", "img_?.jpg, *.pdf", "IMG_7.jpg", true},
        {"", "img_?.jpg, *.pdf", "IMG_77.jpg", false},
        {"", "[ab]*.tif", "b1.tif", true},
        {"", " , ", "a.jpg", false},         // empty pieces match nothing
    };
    for (const Case& c : cases) {
        TAdvFilter f;
        f.adv_ext = c.ext;
        f.adv_mask = c.mask;
        // The size of 10 plays no part, since neither size bound is switched on.
        EXPECT_EQ(adv_filter_accepts(f, c.name, 10), c.accepted) << c.ext << " | " << c.mask << " | " << c.name;
    }
}

TEST_F(MainMenu, AdvancedSelectionWalksSparseFilesAndSkipsHiddenFolders)
{
    namespace fs = std::filesystem;
    const fs::path root = dir / "adv";
    fs::create_directories(root / "sub");
    fs::create_directories(root / ".hidden");
    for (auto [name, size] : {std::pair{"two.jpg", 2LL << 30}, {"four.jpg", 4LL << 30}, {"sub/four2.jpg", 4LL << 30},
                              {".hidden/four3.jpg", 4LL << 30}}) {
        // The file is created empty and then stretched to its size, so the walk meets real sizes
        // above 32 bits.
        std::ofstream(root / name).close();
        fs::resize_file(root / name, static_cast<std::uintmax_t>(size)); // sparse: no disk used
    }
    TAdvFilter f;
    f.adv_more = true;
    // 3 GB lies between the two sizes used: two.jpg is refused and the 4 GB files pass. The file
    // in .hidden is large enough too, so only its folder keeps it out.
    f.adv_more_size = size_bound("3", 3);
    for (bool sub : {false, true}) {
        f.adv_subfolders = sub;
        std::vector<std::string> got;
        walk_folder(root.string(), &f, {}, [&](std::string&& p) { got.push_back(p); });
        std::vector<std::string> want{(root / "four.jpg").string()};
        if (sub)
            want.push_back((root / "sub/four2.jpg").string());
        // The vectors are compared in order, so files of the folder itself are expected before
        // those of its subfolder.
        EXPECT_EQ(got, want) << sub;
    }
}

TEST_F(MainMenu, FileSelectShowsAStoredByteUnitAndWritesTheSettings)
{
    start();
    main->MainSettings->more_bytes = 0;
    main->MainSettings->less_bytes = 3;
    TfFileSelect* dialog = file_select_form();
    // exec() below does not return until the dialog closes, so the checks and the click on OK are
    // scheduled beforehand.
    QTimer::singleShot(50, [dialog] {
        EXPECT_EQ(dialog->ComboBox1->currentText(), "Bytes");
        EXPECT_EQ(dialog->ComboBox2->currentText(), "Gb");
        dialog->Edit3->setText("abc");
        dialog->AdvOk->click();
    });
    dialog->exec();
    EXPECT_TRUE(dialog->ok1);
    // The same "abc" gives two results: the settings store the fallback of 10, while the filter
    // reports -1 as its size bound.
    EXPECT_EQ(main->MainSettings->more_than, 10);
    EXPECT_EQ(dialog->filter().adv_more_size, -1);
}

} // namespace

namespace {

// Runs the restore first without and then with a preset folder. The user's own items may be
// removed only when there is something to put in their place.
TEST_F(MainMenu, ContextMenuDefaultsReplaceTheItemsOnlyWhenThePresetsExist)
{
    start();
    namespace fs = std::filesystem;
    fs::create_directories(cmenu_folder);
    // Stands for an item the user made. Whether it is still there tells if the menu folder was
    // replaced.
    std::ofstream(cmenu_folder + "mine.cfg") << "x";
    // Without presets nothing changes.
    EXPECT_FALSE(restore_default_context_menu(true));
    EXPECT_TRUE(plat::file_exists(cmenu_folder + "mine.cfg"));

    fs::create_directories(default_menu_folder);
    // The presets need their ini file as well as the item files. It is written as UTF-16 with a
    // byte order mark.
    ASSERT_TRUE(plat::write_text_file(default_context_ini, "[main]\noption=1\n", plat::TextEncoding::Utf16LEBom));
    std::ofstream(default_menu_folder + "/preset.cfg") << "p";
    EXPECT_TRUE(restore_default_context_menu(true));
    EXPECT_FALSE(plat::file_exists(cmenu_folder + "mine.cfg"));
    EXPECT_TRUE(plat::file_exists(cmenu_folder + "preset.cfg"));
    EXPECT_TRUE(plat::file_exists(context_ini));
    // The restore must not leave a folder of this name in the user folder, next to the items it
    // put in place.
    EXPECT_FALSE(plat::directory_exists(user_folder + "Default_menu_settings"));
}

} // namespace
