// The log window offscreen: the job it prepares from its command line (file
// and context mode), real runs of the engine and the rows they end with, Stop
// while an outside tool works, a failed start, its place, columns, scroll bar
// and language, and what it leaves behind when it closes.
#include "log_window_env.h"

#include "../engine2/damaged_inputs.h"

#include "frontend/main/declare_new.h"
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/ini.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollBar>

#include <fstream>
#include <sstream>

using tv::TLogState;

namespace {

using LogWindow = LogWindowEnv;

// The command line is taken apart again by the platform's own splitter, so the tests compare the
// arguments the engine would get and not the quoting between them.
std::vector<std::string> engine_argv(const tv::TLogJob& job) { return plat::split_command_line(job.engine_command()); }

// A file that cannot be read gives the single line "<missing>", so a comparison fails with that
// word in its message instead of stopping the test program.
std::vector<std::string> lines_of(const std::string& file)
{
    return plat::read_lines(file, plat::TextEncoding::Utf16LE).value_or(std::vector<std::string>{"<missing>"});
}

/// The processes whose parent is this test program and whose name is `comm`.
std::vector<int> children_named(const std::string& comm)
{
    // Each process has a folder in /proc named by its number, and the second field after the name
    // in its "stat" line is the parent's number.
    std::vector<int> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // /proc also holds entries that are not processes. Only names made of digits go on, which
        // std::stoi below relies on too.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and this read. It is then simply not counted.
        if (!std::getline(stat, line))
            continue;
        // The name stands in parentheses and may itself hold blanks or parentheses, so the first
        // "(" and the last ")" bound it. From "12 (a) b) S 7" come the name "a) b" and, two
        // characters after the last ")", the rest "S 7".
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        // The kernel cuts the name in "stat" to 15 characters, so a longer `comm` would find
        // nothing.
        if (ppid == ::getpid() && line.substr(open + 1, close - open - 1) == comm)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// ---------------------------------------------------------------------------
// The job from the command line

TEST_F(LogWindow, FileModePassesEverythingButTheListAndNamesTheListInTheJob)
{
    const std::string cfg = path("a job/it's \"the\" job.cfg"), act = path("a job/chain $1.act"),
                      list = path("a job/the list.txt");
    std::filesystem::create_directories(dir / "a job");
    write_job(cfg);
    // Six lines here are the 6 that n_act has to show below.
    ASSERT_TRUE(plat::write_lines(act, {"a", "b", "c", "d", "e", "f"}, plat::TextEncoding::Utf16LEBom));
    write_list(list, {src + "/one.png", src + "/two.png"});

    tv::TLogJob job;
    job.read_command_line({"1", cfg, act, list});
    EXPECT_EQ(job.mode, tv::TLogJob::Mode::file);
    // Blanks, quotes and "$" reach the engine intact; the list only through the job.
    EXPECT_EQ(engine_argv(job), (std::vector<std::string>{frontend::app_folder + "Dravik8", "1", cfg, act, job.log_file}));
    // Reading the command line also writes to the job file: the list's path goes in under
    // Use_file_list, which is how the engine learns of it.
    EXPECT_EQ(ini_value(cfg, "Main", "Use_file_list"), list);
    EXPECT_EQ(plat::extract_file_path(job.log_file), frontend::temp_dir);
    EXPECT_EQ(plat::extract_file_ext(job.log_file), ".log");
    EXPECT_EQ(job.n_act, 6);
    EXPECT_EQ(job.n_files, 2);
    // Six chain lines bring the worth of one report line down to 6 %; the plain job below has 10
    // %.
    EXPECT_EQ(tv::TRunLogReader(job.log_file, job.n_files, job.n_act, frontend::stop_page_read).delta(), 6);

    // Without a chain every report line is worth 10 %.
    tv::TLogJob plain;
    // The same job file serves again. Without a chain the third argument is the list, and the
    // engine's arguments become one shorter instead of holding an empty one.
    plain.read_command_line({"1", cfg, list});
    EXPECT_EQ(plain.n_act, 0);
    EXPECT_EQ(engine_argv(plain), (std::vector<std::string>{frontend::app_folder + "Dravik8", "1", cfg, plain.log_file}));
    EXPECT_EQ(tv::TRunLogReader(plain.log_file, plain.n_files, plain.n_act, frontend::stop_page_read).delta(), 10);
}

TEST_F(LogWindow, TheFirstSavePlaceDecidesTheFolderThatIsShown)
{
    const std::string cfg = path("job.cfg"), list = path("list.txt");
    // The two files lie in different folders, so the expected values also show that the first file
    // of the list decides and the second has no say.
    write_list(list, {src + "/sub dir/a.png", path("elsewhere/b.png")});
    struct Case {
        int option;
        std::string expected;
    };
    // Option 0 shows the source's own folder with its closing delimiter, option 1 the folder
    // "conv" below it, and option 2 the fixed folder whatever the sources are.
    for (const Case& c : {Case{0, src + "/sub dir/"}, Case{1, src + "/sub dir/conv"}, Case{2, out}}) {
        // Written anew for each case, since the option differs and reading the command line
        // changes the file.
        write_job(cfg, c.option, "conv");
        tv::TLogJob job;
        job.read_command_line({"1", cfg, list});
        EXPECT_EQ(job.dest_folder, c.expected) << "Option1 " << c.option;
    }
}

TEST_F(LogWindow, ContextModeRunsTheItemsCopiesWithLaunchTypeThree)
{
    const std::string item_cfg = path("items/item one.cfg"), item_act = path("items/item one.act");
    std::filesystem::create_directories(dir / "items");
    write_job(item_cfg);
    ASSERT_TRUE(plat::write_lines(item_act, {"rotate(90)"}, plat::TextEncoding::Utf16LEBom));
    plat::IniFile menu;
    // The number on the command line picks the section: "2" reads Item2, and "7" further down
    // reads Item7, whose job file does not exist.
    menu.write_string("Item2", "cfg", item_cfg);
    menu.write_string("Item2", "act", item_act);
    menu.write_integer("Item2", "log", 1);
    menu.write_integer("Item2", "close", 0);
    menu.write_string("Item7", "cfg", path("items/missing.cfg"));
    menu.write_integer("Item7", "log", 0);
    ASSERT_TRUE(menu.save_as(frontend::context_ini));

    struct Case {
        std::string type;
        std::vector<std::string> names;  ///< the rows
        std::vector<std::string> list;   ///< the list file afterwards
    };
    const std::string joined = src + "/a b.png**" + src + "/c.png";
    // Only "context_new" splits a joined line; "context" keeps one row named
    // after the last path delimiter.
    for (const Case& c : {Case{"context_new", {"a b.png", "c.png"}, {src + "/a b.png", src + "/c.png"}},
                          Case{"context", {"c.png"}, {joined}}}) {
        const std::string list = path("menu list.txt");
        // The "context_new" round leaves two lines in this file, so the joined line has to be
        // written again for the next round.
        write_list(list, {joined});
        tv::TLogJob job;
        job.read_command_line({c.type, "2", list});
        ASSERT_EQ(job.mode, tv::TLogJob::Mode::context) << c.type;
        EXPECT_EQ(lines_of(list), c.list) << c.type;
        std::vector<std::string> names;
        // The rows are compared by file name only; the full paths stay in job.files.
        for (const std::string& f : job.files)
            names.push_back(plat::extract_file_name(f));
        EXPECT_EQ(names, c.names) << c.type;
        EXPECT_TRUE(job.show_log);
        EXPECT_FALSE(job.close_if_success);
        EXPECT_EQ(job.n_act, 0) << "the chain's lines are never counted in context mode";
        EXPECT_EQ(engine_argv(job), (std::vector<std::string>{frontend::app_folder + "Dravik8", "3", job.tmp_cfg,
                                                               job.tmp_act, job.log_file}));
        // The engine consumes its job file, so it is given a copy. The list's path is written into
        // that copy, and the item can be run again from the menu.
        EXPECT_NE(job.tmp_cfg, item_cfg);
        EXPECT_EQ(ini_value(job.tmp_cfg, "Main", "Use_file_list"), list);
        EXPECT_EQ(ini_value(item_cfg, "Main", "Use_file_list"), "<none>") << "the item itself stays as it was";
        EXPECT_EQ(lines_of(job.tmp_act), (std::vector<std::string>{"rotate(90)"}));
        EXPECT_EQ(job.dest_folder, out);
    }

    // An item without its job file and with its log off: the engine is named
    // the copy that was never made, and no log.
    tv::TLogJob quiet;
    // "7x" is not wholly a number, so it picks item 0 and not item 7.
    quiet.read_command_line({"context", "7x", path("menu list.txt")});
    EXPECT_EQ(quiet.context_ind, 0);
    tv::TLogJob seven;
    seven.read_command_line({"context", "7", path("menu list.txt")});
    EXPECT_FALSE(seven.show_log);
    // Item7 has no "close" entry, so this also holds the default: close after success. Item2 above
    // had to switch it off with 0.
    EXPECT_TRUE(seven.close_if_success);
    EXPECT_FALSE(plat::file_exists(seven.tmp_cfg));
    // Three arguments are left, because with neither a chain nor a log nothing takes their places.
    EXPECT_EQ(engine_argv(seven), (std::vector<std::string>{frontend::app_folder + "Dravik8", "3", seven.tmp_cfg}));
}

// ---------------------------------------------------------------------------
// Real runs

TEST_F(LogWindow, AConversionEndsEveryRowAsTheLogSaysAndCloseLeavesNoJobFile)
{
    // The engine has to be in the program folder before start(), or every row fails, as a later
    // test shows.
    install_engine();
    const std::string good = image("a.png"), bad = corrupt("broken.png");
    image("folder/x.png", "blue");
    image("folder/y.png", "green");
    corrupt("folder/z.png");
    const std::string folder = src + "/folder";
    const std::string stem = frontend::temp_path();
    // The list lies in the temporary folder, which makes it the window's to delete on closing. A
    // list elsewhere is kept, as the context test below checks.
    const std::string list = stem + ".txt", cfg = frontend::temp_path() + ".cfg";
    write_list(list, {good, bad, folder});
    write_job(cfg);

    tv::TfMain& w = start({"1", cfg, list});
    EXPECT_EQ(column(0), (std::vector<std::string>{"a.png", "broken.png", "folder"}));
    // The first column shows just the last part of the path; the whole path is in the row's hint.
    EXPECT_EQ(w.ListBox2->model()->data(w.ListBox2->model()->index(2, 0), Qt::ToolTipRole).toString().toStdString(),
              folder);
    ASSERT_TRUE(run_over());
    EXPECT_EQ(w.reader->state(), TLogState::RunEnded);
    // The folder is one row for three files. Two of them convert, 2 / 3 = 66.7, and the row rounds
    // that to 67 %. One good file is enough for "Done" in place of "Fail".
    EXPECT_EQ(column(1), (std::vector<std::string>{"Done", "Fail", "Done (67%)"}));
    // Progress tells how far a row was worked through, not how well: the folder reaches 100% with
    // one of its files failed. Row 1, the failed file, is not held to a value.
    EXPECT_EQ(column(2)[0], "100%");
    EXPECT_EQ(column(2)[2], "100%");
    EXPECT_EQ(w.ListBox2->model()->data(w.ListBox2->model()->index(1, 1), Qt::ForegroundRole).value<QColor>(),
              QColor(255, 0, 0));
    // The times differ from run to run, so only the ending is checked, and that something stands
    // before it.
    for (const std::string& t : column(3))
        EXPECT_TRUE(t.size() > 5 && t.substr(t.size() - 5) == " sec.") << t;
    EXPECT_EQ(w.windowTitle(), "Log - 100%");
    EXPECT_TRUE(!w.AdvShowFiles->isHidden() && !w.advViewLog->isHidden());
    // Stop and Close change places at the end of a run.
    EXPECT_TRUE(w.AdvStop->isHidden());
    EXPECT_FALSE(w.AdvClose->isHidden());
    EXPECT_TRUE(plat::file_exists(out + "/a.png") && plat::file_exists(out + "/x.png") &&
                plat::file_exists(out + "/y.png"));

    // Read while the window is open, since closing deletes the log.
    const std::vector<std::string> log = lines_of(w.job.log_file);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "Starting...");
    EXPECT_EQ(log.back(), "ver. 8.0.097");
    EXPECT_FALSE(plat::file_exists(cfg)) << "the engine consumes the job";

    // The folder is asked for first and the log second; the comparison below depends on that
    // order.
    w.AdvShowFilesClick();
    w.advViewLogClick();
    EXPECT_EQ(opened, (std::vector<std::string>{out, w.job.log_file}));

    // Copied before the click, so the checks after closing need nothing from the window.
    const std::string log_file = w.job.log_file;
    QTest::mouseClick(w.AdvClose, Qt::LeftButton);
    EXPECT_TRUE(w.isHidden());
    // Hiding comes at once with the click, but the end of the window is reported through the event
    // loop and has to be waited for.
    ASSERT_TRUE(wait_until([this] { return closed; }));
    EXPECT_FALSE(plat::file_exists(log_file));
    EXPECT_FALSE(plat::file_exists(list));
    // The window was not resized, so the width it stores is its default one.
    EXPECT_EQ(ini_value(frontend::settings_file, "Log", "Width"), std::to_string(tv::kLogWidth));
    EXPECT_NE(ini_value(frontend::settings_file, "Log", "W2"), "<none>");
    // Catches every file that is left, also ones the checks above do not name, and puts its name
    // in the failure.
    for (const std::string& name : plat::list_folder(frontend::temp_dir))
        ADD_FAILURE() << "left behind: " << name;
}

TEST_F(LogWindow, AFailedRowShowsWhyAndTheSummaryCountsDoneAndFailedFiles)
{
    install_engine();
    const auto damaged = tvtest::damaged_inputs(path("made"));
    // The good file takes row 0, so damaged input i is found in row i + 1 all the way down.
    std::vector<std::string> files = {image("good.png")};
    for (const auto& d : damaged) {
        files.push_back(src + "/" + d.name);
        ASSERT_TRUE(plat::write_file_bytes(files.back(), d.bytes));
    }
    // A folder of one good and one damaged file: its row tells of the one.
    image("folder/fine.png", "blue");
    // The first damaged input is used again inside the folder. The hint expected for the folder's
    // row, "the file is cut short", depends on it staying first.
    ASSERT_TRUE(plat::write_file_bytes(src + "/folder/half.png", damaged[0].bytes));
    files.push_back(src + "/folder");
    const std::string list = frontend::temp_path() + ".txt", cfg = frontend::temp_path() + ".cfg";
    write_list(list, files);
    write_job(cfg);

    tv::TfMain& w = start({"1", cfg, list});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&w)->role(), QAccessible::Window) << "a frame to assistive tools";
    ASSERT_TRUE(run_over());
    const QAbstractItemModel* m = w.ListBox2->model();
    const auto hint = [&](int row) { return m->data(m->index(row, 1), Qt::ToolTipRole).toString().toStdString(); };
    EXPECT_EQ(column(1)[0], "Done");
    EXPECT_EQ(hint(0), files[0]) << "a row that did not fail keeps its path as the hint";
    for (size_t i = 0; i < damaged.size(); ++i) {
        // The expected hint is the engine's report line without its last character and without
        // blanks at either end.
        const std::string want = plat::trim(damaged[i].line.substr(0, damaged[i].line.size() - 1));
        EXPECT_EQ(column(1)[i + 1], "Fail") << damaged[i].name;
        EXPECT_EQ(hint(static_cast<int>(i) + 1), want) << damaged[i].name;
    }
    // One of the folder's two files converts: 1 / 2 gives 50 %.
    EXPECT_EQ(column(1).back(), "Done (50%)");
    EXPECT_EQ(hint(static_cast<int>(files.size()) - 1), "Reading file...Fail (the file is cut short)");
    // Files, not rows: the folder holds two.
    EXPECT_EQ(w.LabelSummary->text().toStdString(), "Done: 2   Fail: 6");
    EXPECT_FALSE(w.LabelSummary->isHidden());
    // The label's accessible name has to follow its text, or a screen reader would tell an old
    // count.
    EXPECT_EQ(w.LabelSummary->accessibleName(), w.LabelSummary->text());

    // A desktop without an opener for the folder or the log: a message says so.
    opener = false;
    w.AdvShowFilesClick();
    w.advViewLogClick();
    EXPECT_EQ(told, (std::vector<std::string>{"The desktop has no program that opens the folder " + out + ".",
                                              "The desktop has no program that opens the log file " +
                                                  w.job.log_file + "."}));
    // Both paths were still asked for, so the messages come from the refusal and not from skipping
    // the attempt.
    EXPECT_EQ(opened, (std::vector<std::string>{out, w.job.log_file}));
}

TEST_F(LogWindow, AContextItemThatSucceedsClosesLunet8ByItselfAndKeepsTheCallersList)
{
    install_engine();
    const std::string a = image("with blank.png"), b = image("b.png", "blue");
    const std::string item_cfg = path("item.cfg"), list = path("from the menu.txt");
    write_job(item_cfg);
    // One line with both paths joined by "**". "context_new" splits it, and the list is checked
    // for the two lines afterwards.
    write_list(list, {a + "**" + b});
    plat::IniFile menu;
    // Neither "log" nor "close" is set, so the item runs with the defaults: the window shows, and
    // it closes after success.
    menu.write_string("Item0", "cfg", item_cfg);
    ASSERT_TRUE(menu.save_as(frontend::context_ini));

    // The program itself runs here as a process of its own, so its exit code and its ending
    // without a click are part of the test.
    auto lunet = plat::ChildProcess::start({TERVALON_BIN_DIR "/Lunet8", "context_new", "0", list});
    ASSERT_TRUE(lunet);
    ASSERT_TRUE(lunet->wait_for(60000)) << "a fully successful item closes the window";
    EXPECT_EQ(lunet->exit_code(), 0);
    EXPECT_TRUE(plat::file_exists(out + "/with blank.png"));
    EXPECT_TRUE(plat::file_exists(out + "/b.png"));
    EXPECT_EQ(lines_of(list), (std::vector<std::string>{a, b})) << "a list outside the temporary folder stays";
    EXPECT_TRUE(plat::file_exists(item_cfg));
    // A stored place shows that the window was really there; an item with its log off writes no
    // settings.
    EXPECT_NE(ini_value(frontend::settings_file, "Log", "Left"), "<none>");
    for (const std::string& name : plat::list_folder(frontend::temp_dir))
        ADD_FAILURE() << "left behind: " << name;
}

TEST_F(LogWindow, AContextItemWithItsLogOffRunsBeforeAnyWindowAndWritesNoSettings)
{
    install_engine();
    const std::string a = image("a.png");
    const std::string item_cfg = path("item.cfg"), list = path("menu.txt");
    write_job(item_cfg);
    write_list(list, {a});
    plat::IniFile menu;
    menu.write_string("Item1", "cfg", item_cfg);
    // This single entry takes away the window, the log file and the settings written at the end.
    menu.write_integer("Item1", "log", 0);
    ASSERT_TRUE(menu.save_as(frontend::context_ini));

    tv::TfMain& w = start({"context", "1", list});
    // There is no run_over() in this test: start() comes back with the engine's work done, and the
    // next line looks for the result straight away.
    EXPECT_FALSE(w.shows_window());
    EXPECT_TRUE(plat::file_exists(out + "/a.png")) << "the engine has run when start-up is over";
    EXPECT_FALSE(plat::file_exists(w.job.log_file));
    // Even without a window the end is reported through the event loop.
    ASSERT_TRUE(wait_until([this] { return closed; }));
    EXPECT_FALSE(plat::file_exists(frontend::settings_file));
}

TEST_F(LogWindow, StopEndsTheEngineAndTheToolItWaitsForAtOnce)
{
    install_engine(false);
    // An archive tool that sleeps and starts children, one of which leaves its group.
    const std::string pids = path("tool pids");
    std::filesystem::create_directories(program("utl"));
    // With "exec" the test child replaces the shell, so no extra shell process is left in the
    // tree. The paths are quoted because they may hold blanks, as "tool pids" does.
    ASSERT_TRUE(plat::write_file_bytes(program("utl/7za.bin"),
                                       "#!/bin/sh\nexec " + plat::shell_quote(test_child()) + " tree " +
                                           plat::shell_quote(pids) + "\n"));
    // The script has to be executable, or the engine could not start it.
    std::filesystem::permissions(program("utl/7za.bin"), std::filesystem::perms::owner_all);
    const std::string zip = src + "/pack.zip";
    // Two bytes are enough, since the tool put in place above sleeps and does not unpack anything.
    ASSERT_TRUE(plat::write_file_bytes(zip, "PK"));
    const std::string list = frontend::temp_path() + ".txt", cfg = frontend::temp_path() + ".cfg";
    write_list(list, {zip, image("a.png")});
    write_job(cfg);

    tv::TfMain& w = start({"1", cfg, list});
    std::vector<int> tree = tree_pids(pids);
    // Stop is pressed only when all four processes of the tool are known; otherwise a tool that
    // had not started would pass as one that was ended.
    ASSERT_EQ(tree.size(), 4u);
    // The engine is a direct child of this test program, so it can be found by parent and name.
    // Exactly one is expected, which shows too that no earlier run is left over.
    const std::vector<int> engine = children_named("Dravik8");
    ASSERT_EQ(engine.size(), 1u);
    tree.push_back(engine.front());

    const std::int64_t pressed = plat::steady_ms();
    QTest::mouseClick(w.AdvStop, Qt::LeftButton);
    // One limit of 1000 ms holds for all five processes together: the engine, the tool and its
    // children, with the one that left the group among them.
    EXPECT_TRUE(wait_until([&] { return std::none_of(tree.begin(), tree.end(), alive); }, 1000))
        << "still running " << plat::steady_ms() - pressed << " ms after Stop";
    ASSERT_TRUE(run_over(5000));
    EXPECT_EQ(w.reader->state(), TLogState::Stopped);
    // The second row had not been begun, and it still ends as "Stopped" and does not stay waiting.
    EXPECT_EQ(column(1), (std::vector<std::string>{"Stopped", "Stopped"}));
    EXPECT_TRUE(w.AdvStop->isHidden());
    EXPECT_FALSE(w.AdvClose->isHidden());
    EXPECT_TRUE(w.AdvShowFiles->isHidden());
    // Stop does not fill up the progress. A run that ends by failure goes to 100%, as the next
    // test shows.
    EXPECT_EQ(w.windowTitle(), "Log - 0%");
    const auto log = lines_of(w.job.log_file);
    // The version line is the last thing a finished run writes, so its absence tells that the
    // engine was cut off.
    EXPECT_TRUE(std::find(log.begin(), log.end(), "ver. 8.0.097") == log.end()) << "a stopped run keeps its log";

    const std::string log_file = w.job.log_file;
    QTest::mouseClick(w.AdvClose, Qt::LeftButton);
    ASSERT_TRUE(wait_until([this] { return closed; }));
    // The log outlives the stop so that it can be read, and goes when the window closes, as after
    // a normal run.
    EXPECT_FALSE(plat::file_exists(log_file));
    EXPECT_FALSE(plat::file_exists(list));
}

TEST_F(LogWindow, AnEngineThatCannotStartFailsItsRowsAndEndsTheRun)
{
    // No engine in the program folder.
    const std::string list = frontend::temp_path() + ".txt", cfg = frontend::temp_path() + ".cfg";
    // The sources do not exist, which makes no difference: without an engine nothing reads them.
    write_list(list, {src + "/a.png", src + "/b.png"});
    write_job(cfg);
    tv::TfMain& w = start({"1", cfg, list});
    ASSERT_TRUE(run_over(5000));
    // A failed start counts as a run that ended, not as one that was stopped, so the title goes to
    // 100% and the log can be viewed.
    EXPECT_EQ(w.reader->state(), TLogState::RunEnded);
    EXPECT_EQ(column(1), (std::vector<std::string>{"Fail", "Fail"}));
    EXPECT_EQ(w.windowTitle(), "Log - 100%");
    EXPECT_FALSE(w.advViewLog->isHidden());
    const auto log = lines_of(w.job.log_file);
    // The reason is written to the log file itself, so the button that opens the log has something
    // to show.
    EXPECT_TRUE(std::find(log.begin(), log.end(), tv::TRunLogReader::kNoStartLine) != log.end());
}

TEST_F(LogWindow, WithoutAJobNothingIsWrittenOrDeleted)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"1"}}) {
        // Cleared before each start, or the second wait would pass on the first window's closing.
        closed = false;
        tv::TfMain& w = start(args);
        EXPECT_FALSE(w.shows_window());
        ASSERT_TRUE(wait_until([this] { return closed; }, 3000));
    }
    EXPECT_FALSE(plat::file_exists(frontend::settings_file));
}

// ---------------------------------------------------------------------------
// Place, columns, scroll bar, language (no engine: the rows fail at once)

class LogWindowLayout : public LogWindowEnv {
protected:
    // Every call takes new names for its list and job. Passing false for `show` leaves the window
    // hidden, with its rows still waiting when this returns.
    tv::TfMain& start_with_rows(int rows, bool show = true)
    {
        const std::string list = frontend::temp_path() + ".txt", cfg = frontend::temp_path() + ".cfg";
        std::vector<std::string> lines;
        for (int i = 0; i < rows; ++i)
            lines.push_back(src + "/file " + std::to_string(i) + ".png");
        write_list(list, lines);
        write_job(cfg);
        return start({"1", cfg, list}, show);
    }
    // The pointer over the header, through the platform window as a user moves it.
    void move_to(int x)
    {
        QTest::mouseMove(window->windowHandle(), header_point(x));
    }
    void press(int x) { QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, header_point(x)); }
    void release(int x) { QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, header_point(x)); }
    // Turns a position along the header into one in the window, at half the header's height, so
    // the tests can count from the first column's left edge.
    QPoint header_point(int x) const
    {
        return window->Header2->viewport()->mapTo(window.get(), QPoint(x, window->Header2->height() / 2));
    }
    // In the order Name, Status, Progress, Processing time.
    static std::array<int, 4> widths(const tv::TfMain& w) { return w.column_widths(); }
};

TEST_F(LogWindowLayout, PlaceAndColumnsComeFromTheSettings)
{
    struct Case {
        const char* what;
        std::string settings;
        QRect rect;                  ///< empty: not placed
        std::array<int, 3> columns;  ///< Status, Progress, Processing time
    };
    const std::string main_window = "[Window]\nLeft=100\nTop=120\nWidth=800\nHeight=600\n";
    // The first start is centred on the main window: 100 + (800 - 688) / 2 = 156 and 120 + (600 -
    // 468) / 2 = 186. A stored W1 has no effect. W2 = 0 brings back the defaults for all three
    // columns, even with W3 and W4 set, but keeps the place. A main window with Left = 0 leaves
    // the log unplaced, and its stored place and size unused.
    const std::vector<Case> cases = {
        {"first start", main_window, QRect(156, 186, 688, 468), {126, 86, 129}},
        {"stored", main_window + "[Log]\nLeft=40\nTop=50\nWidth=900\nHeight=500\nW1=1\nW2=150\nW3=90\nW4=110\n",
         QRect(40, 50, 900, 500), {150, 90, 110}},
        {"W2 0", main_window + "[Log]\nLeft=40\nTop=50\nWidth=700\nHeight=480\nW1=300\nW2=0\nW3=90\nW4=110\n",
         QRect(40, 50, 700, 480), {126, 86, 129}},
        {"as the front end writes it first", main_window + "[Log]\nLeft=156\nTop=192\nHeight=455\nWidth=688\nW1=0\nW2=0\nW3=0\nW4=0\n",
         QRect(156, 192, 688, 455), {126, 86, 129}},
        {"Left 0", "[Window]\nLeft=0\nTop=120\nWidth=800\nHeight=600\n[Log]\nLeft=40\nTop=50\nWidth=900\nHeight=500\n",
         QRect(), {126, 86, 129}},
    };
    for (const Case& c : cases) {
        write_settings(c.settings);
        tv::TfMain& w = start_with_rows(3);
        if (c.rect.isEmpty()) {
            // Without a place the position is left to the desktop, so only the default size can be
            // checked.
            EXPECT_EQ(w.size(), QSize(688, 468)) << c.what;
        } else {
            EXPECT_EQ(QRect(w.pos(), w.size()), c.rect) << c.what;
        }
        const auto cols = widths(w);
        EXPECT_EQ((std::array<int, 3>{cols[1], cols[2], cols[3]}), c.columns) << c.what;
        // Name takes whatever the other three leave, so the columns fill the header with no gap.
        // That is why W1 need not be read.
        EXPECT_EQ(cols[0] + cols[1] + cols[2] + cols[3], w.Header2->width()) << c.what;
        EXPECT_GT(cols[0], 100) << c.what;
        // The window goes before the next case writes its settings, so each start sees only its
        // own.
        window.reset();
    }
}

TEST_F(LogWindowLayout, DraggingABoundaryMovesTheColumnsUpToTheirLimits)
{
    tv::TfMain& w = start_with_rows(2);
    QWidget* header = w.Header2->viewport();
    const auto before = widths(w);

    // Status | Progress boundary: Name widens, Progress narrows, Status moves along.
    const int b2 = before[0] + before[1];
    // The boundary can be taken a little beside its exact position, here 2 pixels to the right and
    // further down 3 to the left.
    move_to(b2 + 2);
    EXPECT_EQ(header->cursor().shape(), Qt::SplitHCursor);
    press(b2 + 2);
    EXPECT_TRUE(w.head_changing);
    move_to(b2 + 22);
    auto now = widths(w);
    // From b2 + 2 to b2 + 22 is a shift of 20. Name gains it and Progress loses it, while Status
    // keeps its width and is only pushed along.
    EXPECT_EQ(now[0], before[0] + 20);
    EXPECT_EQ(now[1], before[1]);
    EXPECT_EQ(now[2], before[2] - 20);
    EXPECT_EQ(now[3], before[3]);
    // Progress would reach 65: the columns stay where they were.
    move_to(b2 + 2 + before[2] - 65);
    EXPECT_EQ(widths(w), now);
    release(b2 + 2 + before[2] - 65);
    EXPECT_FALSE(w.head_changing);

    // Name | Status to the left: Name may not reach 100.
    now = widths(w);
    move_to(now[0] - 3);
    press(now[0] - 3);
    move_to(now[0] - 3 - 30);
    EXPECT_EQ(widths(w)[0], now[0] - 30);
    // At this boundary it is Status that takes up the change; the 30 pixels Name loses go to it.
    EXPECT_EQ(widths(w)[1], now[1] + 30);
    // Pressed at now[0] - 3 and moved to 97, the shift is 100 - now[0], which would make Name
    // exactly 100. The limit itself is already refused, so Name keeps the width from the move
    // before.
    move_to(100 - 3);
    EXPECT_EQ(widths(w)[0], now[0] - 30);
    release(100 - 3);

    // Away from a boundary nothing drags; the widths are what Close stores.
    move_to(40);
    EXPECT_NE(header->cursor().shape(), Qt::SplitHCursor);
    press(40);
    EXPECT_FALSE(w.head_changing);
    release(40);
    const auto stored = widths(w);
    w.close();
    EXPECT_EQ(ini_value(frontend::settings_file, "Log", "W2"), std::to_string(stored[1]));
    EXPECT_EQ(ini_value(frontend::settings_file, "Log", "W3"), std::to_string(stored[2]));

    // A window that grows gives the room to Name.
    tv::TfMain& again = start_with_rows(2);
    again.resize(again.width() + 50, again.height());
    const auto wider = widths(again);
    EXPECT_EQ((std::array<int, 3>{wider[1], wider[2], wider[3]}), (std::array<int, 3>{stored[1], stored[2], stored[3]}));
}

TEST_F(LogWindowLayout, TheScrollBarShowsOnlyWhenTheRowsDoNotFit)
{
    tv::TfMain& few = start_with_rows(10);
    EXPECT_TRUE(few.ScrollBar1->isHidden());
    window.reset();

    tv::TfMain& w = start_with_rows(30);
    const double list_h = w.ListBox2->height() - w.Header2->height();
    // The numbers below rest on this height of 337. Thirty rows fill 960, which is 32 each, so the
    // ten rows above need 320 and fit.
    ASSERT_EQ(list_h, 337);
    EXPECT_FALSE(w.ScrollBar1->isHidden());
    EXPECT_EQ(w.full_h, 960);
    // The handle's share of its track, which is the bar's height less 30, equals the visible share
    // of the rows.
    EXPECT_DOUBLE_EQ(w.sb_h, (w.ScrollBar1->height() - 30) * 337.0 / 960.0);
    // The bar counts in pixels of the list, and its last position is the one that shows the final
    // row at the bottom: 960 - 337 = 623.
    EXPECT_EQ(w.ScrollBar1->maximum(), 960 - 337);
    EXPECT_EQ(w.ScrollBar1->pageStep(), 337);

    // The wheel and the bar move the list, and each other.
    QScrollBar* own = w.ListBox2->verticalScrollBar();
    // One notch of the wheel downwards, an angle of -120, moves the list by 120 pixels.
    QWheelEvent down(QPointF(50, 50), w.ListBox2->viewport()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.ListBox2->viewport(), &down);
    EXPECT_EQ(own->value(), 120);
    EXPECT_EQ(w.ScrollBar1->value(), 120);
    EXPECT_DOUBLE_EQ(w.sb_p, (w.ScrollBar1->height() - 30) * 120.0 / 960.0);
    w.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step is 28 pixels, a little less than one row.
    EXPECT_EQ(own->value(), 120 + 28);
    w.ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(own->value(), 120 + 28 + 337);
    w.ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A second page would lead from 485 to 822, so it stops at the end, 623.
    EXPECT_EQ(own->value(), 960 - 337);
}

TEST_F(LogWindowLayout, TheLanguageFileTranslatesButtonsHeaderAndStatusWordsButNotTheTitle)
{
    // The texts go by key: HeaderItem2 is the second column, Label10 the word for waiting and
    // Label5 the one for failed. The unknown key NoSuch does no harm, and Name stays as it is for
    // want of a key.
    write_language("German.lng", "[fLog]\nCaption=Protokoll\nAdvStop.Text=Anhalten\nAdvClose.Text=Schliessen\n"
                                 "HeaderItem2.Text=Zustand\nLabel10.Text=Wartet...\nLabel5.Text=Fehler\nNoSuch.Text=x\n");
    // The language is stored in small letters while the file is called "German.lng", so the case
    // of the name must not matter.
    write_settings("[Main]\nLanguage=german\n");
    tv::TfMain& w = start_with_rows(2, false);
    EXPECT_EQ(w.AdvStop->text(), "Anhalten");
    EXPECT_EQ(w.AdvClose->text(), "Schliessen");
    EXPECT_EQ(w.ListBox2->model()->headerData(1, Qt::Horizontal).toString(), "Zustand");
    EXPECT_EQ(w.ListBox2->model()->headerData(0, Qt::Horizontal).toString(), "Name");
    // Read before the event loop runs, while the rows are still waiting. Once the run is over the
    // same column shows the word for failed.
    EXPECT_EQ(column(1), (std::vector<std::string>{"Wartet...", "Wartet..."}));
    EXPECT_EQ(w.windowTitle(), "Log - 0%");
    ASSERT_TRUE(run_over(5000));
    EXPECT_EQ(column(1), (std::vector<std::string>{"Fehler", "Fehler"}));
}

} // namespace
