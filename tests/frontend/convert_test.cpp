// Starting a conversion from the main window: the three job files and the
// log window's command line, received by a recording stand-in program.
#include "main_window_env.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/file_list.h"
#include "frontend/main/upopupmain.h"
#include "frontend/main/uwarning.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Runs conversions against a shell script put in place of Lunet8, which records its arguments in a
// file under record_dir. A test calls start() itself, after SetUp has set the folders, then adds
// files and presses the button. The program starts in the background, so tests poll runs() until
// the expected number is there, and then open the job files that the recorded arguments name.
class Convert : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // The program and the job files in folders whose names need quoting.
        const fs::path odd = dir / "it's a \"odd\" $dir\\ü";
        fs::create_directories(odd / "program" / "Languages");
        set("TERVALON_PROGRAM_DIR", (odd / "program").string());
        set("TERVALON_COMMON_DIR", (odd / "common").string());
        // Works from the two folders just set, so it has to come after them and before a test
        // calls start().
        init_paths();
        record_dir = dir / "runs";
        fs::create_directories(record_dir);
        // Each start leaves one file: its arguments, each ended by a NUL.
        stand_in = odd / "program" / "Lunet8";
        // The script writes to a .part file and renames it when finished, so a poll never takes a
        // half-written record for a complete one. The process id $$ in the name keeps the runs
        // apart.
        std::ofstream(stand_in) << "#!/bin/sh\nout=\"" << record_dir.string()
                                << "/run.$$\"\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
                                   "mv \"$out.part\" \"$out\"\n";
        fs::permissions(stand_in, fs::perms::owner_all);
    }

    // The runs come in directory order, which need not be the order in which they were started, so
    // tests must not rely on all[0] being the first.
    std::vector<std::vector<std::string>> runs() const
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& e : fs::directory_iterator(record_dir)) {
            if (e.path().extension() == ".part")
                continue;
            std::ifstream f(e.path(), std::ios::binary);
            std::vector<std::string> argv;
            // Splitting at NUL keeps arguments with spaces, quotes, line breaks or no text at all
            // exactly as they were received.
            for (std::string a; std::getline(f, a, '\0');)
                argv.push_back(a);
            out.push_back(argv);
        }
        return out;
    }
    // Counts only names that begin with tvp and have one of the three job extensions, so other
    // files in the temp folder do not change the result.
    std::vector<std::string> job_files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(temp_dir))
            if (const std::string ext = e.path().extension().string();
                e.path().filename().string().starts_with("tvp") && (ext == ".txt" || ext == ".cfg" || ext == ".act"))
                out.push_back(e.path().string());
        return out;
    }
    // Reads the raw bytes, because the mark and the line ends are part of what the tests compare.
    static std::string bytes(const std::string& file)
    {
        std::ifstream f(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static std::string utf16le(const std::string& utf8)
    {
        std::string out;
        // Writes the low byte of each unit first, so é (U+00E9) becomes E9 00. No mark is added;
        // callers put FF FE in front where a whole file is compared.
        for (char16_t c : QString::fromStdString(utf8).toStdU16String()) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    }

    void add(const std::vector<std::string>& names)
    {
        for (const std::string& n : names)
            ASSERT_TRUE(main->add_file(n));
        main->update_files_actions();
    }
    void press() { main->ButtonConvert->click(); }

    fs::path record_dir, stand_in;
};

TEST_F(Convert, JobFilesAndCommandLineCarryEveryNameUnchanged)
{
    start();
    // The last name repeats the first: duplicates must stay in the list, in the order in which
    // they were added.
    const std::vector<std::string> names = {path("a b/photo 1.jpg"), path("it's \"quoted\".png"),
                                            path("$HOME and `x`.tif"), path("back\\slash\\.bmp"),
                                            path("ünïcødé – 写真.webp"), path("a b/photo 1.jpg")};
    add(names);
    main->action_commands = [] { return std::vector<std::string>{"resize 50 50", "invert"}; };
    main->move(40, 30);
    press();
    ASSERT_TRUE(wait_until([&] { return runs().size() == 1; }));
    const std::vector<std::string> argv = runs().front();
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[0], "1");
    // With an action chain the arguments are launch type, settings, actions and list. Without one
    // the actions are left out and the list moves up to third place.
    const std::string cfg = argv[1], act = argv[2], txt = argv[3];
    for (const auto& [file, ext] : {std::pair{cfg, ".cfg"}, {act, ".act"}, {txt, ".txt"}}) {
        EXPECT_EQ(plat::extract_file_ext(file), ext);
        EXPECT_TRUE(file.starts_with(temp_dir + "tvp")) << file;
        EXPECT_NE(file.find("it's a \"odd\" $dir\\ü"), std::string::npos) << file;
    }

    // The list: UTF-16 LE with its mark, every line ended by CR LF.
    std::string want = "\xFF\xFE";
    for (const std::string& n : names)
        want += utf16le(n + "\r\n");
    EXPECT_EQ(bytes(txt), want);
    std::string chain = "\xFF\xFE" + utf16le("resize 50 50\r\ninvert\r\n");
    EXPECT_EQ(bytes(act), chain);

    // The settings: what the model reads back is what the window holds.
    EXPECT_EQ(bytes(cfg).substr(0, 2), "\xFF\xFE");
    TMainSettings job;
    // Starts from defaults, so a key that is absent from the job file shows up as a difference
    // from the window's value.
    job.SetDefault();
    ASSERT_TRUE(job.read_ini_settings(cfg, 1));
    const std::string mine = path("mine.cfg"), read_back = path("read_back.cfg");
    ASSERT_TRUE(main->MainSettings->write_ini_settings(mine, 1));
    // Both models go through the same writer, so the two files can be compared key by key. The
    // position keys are left out there and checked directly against the window afterwards.
    ASSERT_TRUE(job.write_ini_settings(read_back, 1));
    const plat::IniFile a(mine, plat::TextEncoding::Utf16LE), b(read_back, plat::TextEncoding::Utf16LE);
    // [Window] then carries the whole form, margin included, for the log window.
    auto values = [](const plat::IniFile& ini, const std::string& section) {
        auto v = ini.read_section_values(section);
        if (section == "Window")
            std::erase_if(v, [](const auto& kv) {
                return kv.first == "Left" || kv.first == "Top" || kv.first == "Width" || kv.first == "Height";
            });
        return v;
    };
    // Without this check an empty file would pass, as the loop below would compare nothing.
    EXPECT_FALSE(a.read_sections().empty());
    for (const std::string& section : a.read_sections())
        EXPECT_EQ(values(a, section), values(b, section)) << section;
    const plat::IniFile job_ini(cfg, plat::TextEncoding::Utf16LE);
    EXPECT_EQ(job_ini.read_integer("Window", "Left", -1), main->x());
    EXPECT_EQ(job_ini.read_integer("Window", "Top", -1), main->y());
    EXPECT_EQ(job_ini.read_integer("Window", "Width", -1), main->width());
    EXPECT_EQ(job_ini.read_integer("Window", "Height", -1), main->height());
}

TEST_F(Convert, SecondPressWithinThreeSecondsStartsNothing)
{
    start();
    add({path("a.jpg")});
    press();
    ASSERT_TRUE(wait_until([&] { return runs().size() == 1; }));
    EXPECT_EQ(runs().front().size(), 3u); // no action chain: launch type, settings, list
    const std::size_t files_after_first = job_files().size();
    EXPECT_EQ(files_after_first, 2u);

    // At 2999 ms both the button and the action are refused; one more millisecond makes 3000 and
    // the start is allowed. This also shows that a refused press does not begin the wait anew.
    clock += 2999;
    press();
    main->Convert1Execute();
    // An unwanted start would be recorded only after a moment, so the test waits before it counts.
    QTest::qWait(200);
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(job_files().size(), files_after_first);

    clock += 1;
    main->Convert1Execute();
    ASSERT_TRUE(wait_until([&] { return runs().size() == 2; }));
    const auto all = runs();
    EXPECT_NE(all[0][1], all[1][1]); // new job files
    // Two jobs of two files each: the second job leaves those of the first in place.
    EXPECT_EQ(job_files().size(), 4u);
}

TEST_F(Convert, EmptyListShowsStepOneAndShakesTheAddButton)
{
    start();
    main->show_step(2);
    const int x = main->AddFiles1->x();
    // Every place the button is moved to.
    struct Moves : QObject {
        std::vector<int> seen;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Move)
                seen.push_back(static_cast<QWidget*>(o)->x());
            // Returning false passes the event on, so the button still handles its moves while
            // they are recorded.
            return false;
        }
    } moves;
    main->AddFiles1->installEventFilter(&moves);
    press();
    EXPECT_EQ(main->current_step, 1);
    // The shake runs over time, so the test waits for at least five moves and for the button to be
    // back at its starting place.
    ASSERT_TRUE(wait_until([&] { return moves.seen.size() >= 5 && main->AddFiles1->x() == x; }));
    main->AddFiles1->removeEventFilter(&moves);
    EXPECT_TRUE(std::any_of(moves.seen.begin(), moves.seen.end(), [&](int v) { return v < x; }));
    EXPECT_TRUE(std::any_of(moves.seen.begin(), moves.seen.end(), [&](int v) { return v > x; }));
    EXPECT_TRUE(job_files().empty());
    EXPECT_TRUE(runs().empty());
}

TEST_F(Convert, LogWindowThatCannotStartIsReportedAndItsJobFilesGo)
{
    start();
    // The program goes away before the press, so the start itself fails. The chain set below means
    // that an actions file is due for removal as well.
    fs::remove(stand_in);
    add({path("a.jpg")});
    main->action_commands = [] { return std::vector<std::string>{"invert"}; };
    QString message;
    auto* poll = new QTimer(main.get());
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (fWarning && fWarning->isVisible()) {
            // The text is copied before the click that closes the warning. press() waits for that
            // click, and the timer fires while it waits.
            message = fWarning->Label1->text();
            fWarning->AdvOk->click();
        }
    });
    poll->start(10);
    press();
    poll->stop();
    EXPECT_TRUE(message.contains(QStringLiteral("could not be started"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Lunet8"))) << message.toStdString();
    EXPECT_TRUE(job_files().empty());
}

TEST_F(Convert, InputExtensionsAndFormatColours)
{
    start();
    main->add_to_ext_list("eps");
    main->add_to_ext_list("ps");
    main->add_to_ext_list("eps");
    // Each extension has a semicolon on both sides, so neighbours are separated by two, and a
    // repeated one is not added. Searching with the separators keeps "p" from matching "ps".
    EXPECT_EQ(main->ext_list, ";eps;;ps;");
    EXPECT_TRUE(main->in1("eps"));
    EXPECT_TRUE(main->in1("ps"));
    EXPECT_FALSE(main->in1("p"));
    // in2 takes a whole list and needs just one match: ps is enough here, while neither orf nor
    // nrw is present below.
    EXPECT_TRUE(main->in2(";orf;ps;"));
    EXPECT_FALSE(main->in2(";orf;nrw;"));
    main->update_files_actions(); // an empty list empties it
    EXPECT_EQ(main->ext_list, "");
    // Each added file puts its extension in, lower case and once.
    for (const char* name : {"a.PDF", "b.tar.Gz", "c.pdf", "no_extension"}) {
        const std::string f = path(name);
        std::ofstream(f) << "x";
        ASSERT_TRUE(main->add_file(f));
    }
    EXPECT_EQ(main->ext_list, ";pdf;;gz;");
    main->files->clear();
    main->update_files_actions();
    EXPECT_EQ(main->ext_list, "");

    struct Case {
        const char* ext;
        quint32 colour;
    };
    // The lookup ignores case, and an unknown or empty extension gives white with zero alpha.
    for (const Case& c : {Case{"PNG", 0xFFF44D00u}, Case{"apng", 0xFFF44D00u}, Case{"Tif", 0xFF00A5C2u},
                          Case{"webp", 0xFF017CDBu}, Case{"svgz", 0xFF004880u}, Case{"xyz", 0x00FFFFFFu},
                          Case{"", 0x00FFFFFFu}})
        EXPECT_EQ(main->get_ext_color(c.ext), c.colour) << c.ext;

    const quint32 stored = main->MainSettings->dest_color;
    // Opaque white is not taken over as the stored colour, whereas another colour is.
    main->SetPanel1Color(0xFFFFFFFFu);
    EXPECT_EQ(main->MainSettings->dest_color, stored);
    main->SetPanel1Color(0xFF80AB0Cu);
    EXPECT_EQ(main->MainSettings->dest_color, 0xFF80AB0Cu);
}

} // namespace

TEST_F(Convert, CpuPriorityChosenInTheMenuReachesTheNextJob)
{
    start();
    add({path("a.jpg")});
    main->PanelMenuClick();
    auto* menu = qobject_cast<TfPopupMain*>(main->popup_form(kClosePopupMain).data());
    ASSERT_TRUE(menu);
    emit menu->CpuHigh->clicked();
    press();
    ASSERT_TRUE(wait_until([&] { return runs().size() == 1; }));
    // The second argument is the settings file, so this reads the choice from what the started
    // program receives and not from the window's model.
    const plat::IniFile job(runs().front()[1], plat::TextEncoding::Utf16LE);
    EXPECT_EQ(job.read_string("Main", "Cpu_priority", ""), "3");
}
