// The action tabs of the main window and the action-chain files: hosting a
// dialog, adding, reordering and closing tabs, saving and loading chains, and
// a saved chain run by the real engine.
#include "action_dialog_util.h"
#include "main_window_env.h"

#include "../engine2/run_util.h"

#include "frontend/actions/uactions.h"

#include <QImage>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

using tvtest::TestAction;

class ActionTabs : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        tvtest::register_test_actions();
        start();
        main->gMessageHandler->fOnMessage = [this](int id, int d1, int d2) { posts.push_back({id, d1, d2}); };
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        frontend::act_forms.clear();
    }

    // Adds a tab and sets its command.
    TestAction& add(const std::string& id, const std::string& line)
    {
        EXPECT_TRUE(main->AddAction(id)) << id;
        auto& form = static_cast<TestAction&>(*frontend::act_forms.back());
        form.loading = true;
        form.Edit1->setText(QString::fromStdString(line));
        form.loading = false;
        return form;
    }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> out;
        if (main->TabControl1)
            for (int i = 0; i < main->TabControl1->count(); ++i)
                out.push_back(main->TabControl1->tabText(i).toStdString());
        return out;
    }
    std::vector<std::string> chain() const { return main->action_commands ? main->action_commands() : std::vector<std::string>{}; }
    void drain()
    {
        QCoreApplication::processEvents();
        posts.clear();
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    struct Post {
        int id, d1, d2;
        bool operator==(const Post&) const = default;
    };
    std::vector<Post> posts;
};

std::string utf16_file(const std::string& text)
{
    std::string out = "\xFF\xFE";
    for (char16_t ch : plat::to_utf16(text)) {
        out += static_cast<char>(ch & 0xFF);
        out += static_cast<char>(ch >> 8);
    }
    return out;
}

TEST_F(ActionTabs, HostingMovesTheControlsAndPostsOnlyUserChanges)
{
    ASSERT_TRUE(main->AddAction("invert"));
    auto& form = static_cast<TestAction&>(*frontend::act_forms.back());
    form.Edit1->setText(QStringLiteral("Invert"));
    form.was_changed = false;
    drain();
    QWidget* tab = main->TabControl1->widget(0);
    EXPECT_EQ(form.Edit1->parentWidget(), tab);
    EXPECT_EQ(form.Flow->parentWidget(), tab);
    EXPECT_EQ(form.Label1->parentWidget(), form.Flow) << "label pairs stay in their flow";
    EXPECT_TRUE(form.cbApply->isHidden());
    // The last component (the flow's label) stayed on the form, so the
    // dialog names no host; its moved controls still go with the tab.
    EXPECT_EQ(form.form_parent, nullptr);
    EXPECT_EQ(form.inits, 1);
    EXPECT_TRUE(form.ready);
    EXPECT_FALSE(form.loading);
    EXPECT_TRUE(form.TrackBar1->styleSheet().contains(QLatin1String("#09A3F6")));

    // A change made while loading posts nothing; a user change posts (0, 0).
    form.loading = true;
    form.TrackBar1->setValue(40);
    form.loading = false;
    QCoreApplication::processEvents();
    EXPECT_TRUE(posts.empty());
    form.TrackBar1->setValue(41);
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, (std::vector<Post>{{1, 0, 0}}));
    EXPECT_TRUE(form.was_changed);

    // A malformed stored line leaves the controls as they were.
    form.loading = true;
    form.LoadCommand("Crop(1;2;3");
    form.loading = false;
    EXPECT_EQ(form.GetCommand(), "Invert");
}

TEST_F(ActionTabs, UnknownIdentifiersAddNothing)
{
    EXPECT_FALSE(main->AddAction("no_such_action"));
    EXPECT_FALSE(main->AddAction(""));
    EXPECT_TRUE(frontend::act_forms.empty());
    // Known to the table, but no dialog of that class exists yet.
    EXPECT_EQ(frontend::action_dialog_class("Text_Watermark2"), "TfTextWatermark");
    EXPECT_FALSE(main->AddAction("text_watermark2"));
    EXPECT_TRUE(frontend::act_forms.empty());
}

TEST_F(ActionTabs, SavedChainIsExactAndTheEngineRunsItPixelForPixel)
{
    add("rotate", "Rotate(90;255;255;255;-1)");
    add("Crop", "Crop(10;10;10;10)");
    add("MIRROR", "Mirror(1)");
    EXPECT_EQ(captions(), (std::vector<std::string>{"Rotate", "Crop", "Mirror"}));
    const std::string act = file("chain.act");
    ASSERT_TRUE(main->save_actions(act));
    EXPECT_EQ(plat::read_file_bytes(act).value_or(""),
              utf16_file("Rotate(90;255;255;255;-1)\r\nCrop(10;10;10;10)\r\nMirror(1)\r\n"));
    // Nothing but the file is left in its folder (written through a sibling).
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        entries += e.path().filename().string().find("chain") != std::string::npos;
    EXPECT_EQ(entries, 1);

    // A coordinate-coded source: every pixel says where it came from.
    const std::string src = file("src/coded.png"), out = file("out");
    std::filesystem::create_directories(dir / "src");
    QImage img(60, 40, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixelColor(x, y, QColor(x * 4, y * 6, (x + y) % 256));
    ASSERT_TRUE(img.save(QString::fromStdString(src)));
    const std::string list = file("list.txt"), job = file("job.cfg");
    tvtest::write_utf16(list, src + "\r\n");
    tvtest::Job j;
    j.set("Main", "Temp_folder", file("temp"))
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Places", "Count", "1")
        .set("Places", "Type1", "local")
        .set("Places", "Folder1", out)
        .set("Places", "Option1", "2");
    j.write(job);
    const std::string engine_act = file("job.act");
    std::filesystem::copy_file(act, engine_act);
    // The engine finds its own program folder, not the test's.
    ASSERT_EQ(tvtest::run_program({"/usr/bin/env", "-u", "TERVALON_PROGRAM_DIR", tvtest::engine(), "1", job, engine_act,
                                   file("run.log")}),
              0);
    const std::string result = out + "/coded.png";
    ASSERT_TRUE(plat::file_exists(result)) << tvtest::read_utf16(file("run.log"));

    const std::string want = file("want.rgb"), got = file("got.rgb");
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert " + plat::shell_quote(src) +
                           " -rotate 90 -crop 20x40+10+10 +repage -flip -depth 8 " + plat::shell_quote("rgb:" + want)));
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert " + plat::shell_quote(result) + " -depth 8 " +
                           plat::shell_quote("rgb:" + got)));
    EXPECT_EQ(QImage(QString::fromStdString(result)).size(), QSize(20, 40));
    EXPECT_EQ(plat::read_file_bytes(got), plat::read_file_bytes(want));

    // Loading the file back gives the same tabs and commands.
    main->CloseAction1Click(main->TabControl1->tabBar()->tabButton(0, QTabBar::RightSide));
    ASSERT_TRUE(main->load_actions(act));
    EXPECT_EQ(captions(), (std::vector<std::string>{"Rotate", "Crop", "Mirror"}));
    EXPECT_EQ(chain(), (std::vector<std::string>{"Rotate(90;255;255;255;-1)", "Crop(10;10;10;10)", "Mirror(1)"}));
}

TEST_F(ActionTabs, LoadingChainFiles)
{
    struct Case {
        const char* what;
        std::string content; ///< as the file's bytes; "<none>" for a missing file
        bool read;
        std::vector<std::string> captions;
        std::vector<std::string> chain;
    } cases[] = {
        {"the names the dialogs write, in any case",
         utf16_file("Spray(20)\r\nSplit_blur(3;4)\r\nMono_noise(5)\r\nSeparate_cmyk(1)\r\nResize2(10;20)\r\nresize2(1;2)\r\n"
                    "CHANGE_TO_GRAY\r\n"),
         true,
         {"Stylize", "Blur", "Noise", "Separate", "Resize", "Resize", "ColorDepth"},
         {"Spray(20)", "Split_blur(3;4)", "Mono_noise(5)", "Separate_cmyk(1)", "Resize2(10;20)", "resize2(1;2)",
          "CHANGE_TO_GRAY"}},
        {"blank lines and a missing last line break", utf16_file("  \r\nInvert\r\n\r\nMirror(0)"), true,
         {"Invert", "Mirror"}, {"Invert", "Mirror(0)"}},
        {"comments and unknown names only empty the chain", utf16_file("// a note\r\n# another\r\nno_such(1)\r\n"),
         true, {}, {}},
        {"an empty file changes nothing", utf16_file(""), true, {"Rotate"}, {"Rotate(90)"}},
        {"a file without a byte-order mark", utf16_file("Invert\r\n").substr(2), true, {"Invert"}, {"Invert"}},
        {"a missing file changes nothing", "<none>", false, {"Rotate"}, {"Rotate(90)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string act = file("case.act");
        std::filesystem::remove(act);
        if (c.content != "<none>") {
            ASSERT_TRUE(plat::write_file_bytes(act, c.content));
        }
        // Every case starts from one Rotate tab.
        while (main->TabControl1 && main->TabControl1->count() > 0)
            main->CloseAction1Click(main->TabControl1->tabBar()->tabButton(0, QTabBar::RightSide));
        add("rotate", "Rotate(90)");
        EXPECT_EQ(main->load_actions(act), c.read);
        EXPECT_EQ(captions(), c.captions);
        EXPECT_EQ(chain(), c.chain);
        // Closed and replaced dialogs stay in the list until it is cleared.
        int live = 0;
        for (const auto& f : frontend::act_forms)
            live += f && !f->deleted;
        EXPECT_EQ(live, static_cast<int>(c.captions.size()));
    }
    // A folder in place of the file is a read failure too, never a crash.
    EXPECT_FALSE(main->load_actions(dir.string()));
}

TEST_F(ActionTabs, SavingWithoutTabsKeepsTheFileAndAFailedWriteIsReported)
{
    const std::string act = file("kept.act");
    ASSERT_TRUE(plat::write_file_bytes(act, utf16_file("Invert\r\n")));
    EXPECT_TRUE(main->save_actions(act));
    EXPECT_EQ(plat::read_file_bytes(act).value_or(""), utf16_file("Invert\r\n"));
    add("mirror", "Mirror(1)");
    EXPECT_FALSE(main->save_actions(file("no/such/folder/x.act")));
    EXPECT_FALSE(plat::file_exists(file("no/such/folder/x.act")));
}

TEST_F(ActionTabs, ReorderingAndClosingFollowTheTabs)
{
    add("rotate", "Rotate(90)");
    add("crop", "Crop(1;1;1;1)");
    TestAction& third = add("mirror", "Mirror(1)");
    drain();
    QTabBar* bar = main->TabControl1->tabBar();
    bar->moveTab(2, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(third.was_changed);
    EXPECT_EQ(posts, (std::vector<Post>{{1, 0, 0}}));
    EXPECT_TRUE(main->actions_string.empty());
    EXPECT_EQ(chain(), (std::vector<std::string>{"Mirror(1)", "Rotate(90)", "Crop(1;1;1;1)"}));
    const std::string act = file("moved.act");
    ASSERT_TRUE(main->save_actions(act));
    EXPECT_EQ(plat::read_file_bytes(act).value_or(""), utf16_file("Mirror(1)\r\nRotate(90)\r\nCrop(1;1;1;1)\r\n"));

    // Only the selected tab shows its close button; the one at position 1
    // closes exactly the action shown there.
    main->TabItem1Click(main->TabControl1->widget(1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bar->tabButton(i, QTabBar::RightSide)->isHidden(), i != 1) << i;
    static_cast<QToolButton*>(bar->tabButton(1, QTabBar::RightSide))->click();
    EXPECT_EQ(chain(), (std::vector<std::string>{"Mirror(1)", "Crop(1;1;1;1)"}));
    EXPECT_EQ(main->TabControl1->currentIndex(), 1) << "the tab that took its place";
    EXPECT_TRUE(frontend::act_forms[0]->deleted);

    // Closing the last tabs hides the row and frees every dialog.
    while (main->TabControl1->count() > 0)
        static_cast<QToolButton*>(bar->tabButton(0, QTabBar::RightSide))->click();
    EXPECT_TRUE(main->TabControl1->isHidden());
    EXPECT_TRUE(frontend::act_forms.empty());
}

TEST_F(ActionTabs, KeptChainComesBackAtTheNextStart)
{
    main->MainSettings->keep_actions = true;
    add("invert", "Invert");
    add("blur", "Blur(3)");
    restart();
    EXPECT_EQ(chain(), (std::vector<std::string>{"Invert", "Blur(3)"}));
    main->MainSettings->keep_actions = false;
    restart();
    EXPECT_TRUE(chain().empty());
    EXPECT_FALSE(plat::file_exists(frontend::default_act_file));
}

TEST(TextToFloat, EitherSeparatorAndZeroForText)
{
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"1,5", 1.5f}, {"1.5", 1.5f}, {" -2.25 ", -2.25f}, {"7", 7.f}, {"abc", 0.f}, {"", 0.f},
                 {"1.5.2", 0.f}, {"1,5x", 0.f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(frontend::text_to_float(c.text), c.value) << c.text;
}

} // namespace
