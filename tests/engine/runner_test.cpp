/*
 * Runs real programs through the engine's runners and checks what reaches them and what comes
 * back. A helper program writes down its arguments, so names that are hard on a shell can be
 * compared exactly. Direct runs return the program's exit code, or -1 if it could not be started;
 * a stopped run returns -99. After a failure, the runner keeps one line of the program's output as
 * the complaint, which tool_complaint hands out. The fixture resets the stop flag, the temp folder
 * and the current folder, which all tests share.
 */
#include "engine/core/declare.h"

#include "engine_test_util.h"

#include "platform/cmdline.h"
#include "platform/datetime.h"

#include <thread>

namespace {

// Writes its arguments to the file named first, or to standard output when that is a dash.
const std::string kDump = std::string(TERVALON_BIN_DIR) + "/tv_argdump";

// Splits the helper's output into arguments. Each one ends with a NUL, which cannot occur inside
// an argument, so the split is unambiguous: "a\0\0" gives "a" and an empty string. Bytes after the
// last NUL are dropped, and a missing file gives an empty list.
std::vector<std::string> dumped(const std::string& path)
{
    std::vector<std::string> out;
    const std::string bytes = plat::read_file_bytes(path).value_or("");
    size_t from = 0;
    for (size_t p = bytes.find('\0'); p != std::string::npos; p = bytes.find('\0', from)) {
        out.push_back(bytes.substr(from, p - from));
        from = p + 1;
    }
    return out;
}

// Names that would change a command if they reached a shell or a splitter
// unquoted.
const std::vector<std::string> kNastyNames = {
    "plain.jpg",
    "with space.jpg",
    "quote\"inside.png",
    "it's.tif",
    "$HOME and $(touch pwned).jpg",
    "`touch pwned2`.gif",
    "back\\slash\\.bmp",
    "trailing backslash\\",
    "semi;colon & amp | pipe > gt < lt.pdf",
    "ümlaut ñ 日本.jpg",
    "%percent%.jpg",
    "* ?.jpg",
    "",
};

// Fixture for the runner tests, with a temp folder of its own in which leftovers can be found.
class Runner : public ::testing::Test {
protected:
    tvtest::Scratch s;
    void SetUp() override
    {
        plat::force_directories(s.path("temp"));
        tv::set_declare_temp_folder(s.path("temp") + "/");
        // The flag is shared by the whole process. If it stayed set from an earlier test, a longer
        // program here would be stopped and return -99.
        tv::tool_stop_flag = false;
        // A name that got loose in a shell would run its touch in the current folder, which is
        // where expect_no_side_effects looks for the files.
        plat::set_current_folder(s.dir());
    }
    void TearDown() override { tv::set_declare_temp_folder(""); }

    // Builds the command line for the helper: its own path, the output file, then every nasty
    // name, each quoted by itself.
    std::string command(const std::string& out)
    {
        std::string cmd = plat::quote_argument(kDump) + " " + plat::quote_argument(out);
        for (const auto& n : kNastyNames)
            cmd += " " + plat::quote_argument(n);
        return cmd;
    }
    // Shows that no name was run as a command and that the temp folder is empty again. Tests call
    // it last, after their programs have ended.
    void expect_no_side_effects()
    {
        EXPECT_FALSE(plat::file_exists(s.path("pwned")));
        EXPECT_FALSE(plat::file_exists(s.path("pwned2")));
        EXPECT_TRUE(plat::list_folder(s.path("temp")).empty()) << "batch file left behind";
    }
};

TEST_F(Runner, DirectRunPassesNamesExactly)
{
    // The output path has a blank, a dollar sign and a non-ASCII letter, so it is put to the test
    // like the names.
    const std::string out = s.path("out dir $x/ärgs.bin");
    plat::force_directories(plat::extract_file_dir(out));
    EXPECT_EQ(tv::run_and_wait(command(out)), 0);
    EXPECT_EQ(dumped(out), kNastyNames);
    // Without this, the second comparison could pass on the file of the first run.
    plat::delete_file(out);
    EXPECT_EQ(tv::run_and_wait_stoppable(command(out)), 0);
    EXPECT_EQ(dumped(out), kNastyNames);
    expect_no_side_effects();
}

TEST_F(Runner, BatchRunPassesNamesAndRedirects)
{
    // The tool writes to standard output; the batch line sends that to a file
    // whose name itself needs quoting.
    const std::string out = s.path("re direct $(x) 'q'.bin");
    std::string cmd = plat::quote_argument(kDump) + " -";
    for (const auto& n : kNastyNames)
        cmd += " " + plat::quote_argument(n);
    EXPECT_EQ(tv::run_batch(cmd + " > " + plat::quote_argument(out)), 0);
    EXPECT_EQ(dumped(out), kNastyNames);
    plat::delete_file(out);
    // The redirect works with and without a blank after the sign; the limit of 0 lets the program
    // run to its end.
    EXPECT_EQ(tv::run_batch_timed(cmd + " >" + plat::quote_argument(out), 0), 0);
    EXPECT_EQ(dumped(out), kNastyNames);
    expect_no_side_effects();
}

TEST_F(Runner, MissingProgram)
{
    const std::string cmd = plat::quote_argument(s.path("no such tool.bin")) + " " + plat::quote_argument("a b");
    // No shell is involved in the direct runners, so a missing program shows as -1 and not as an
    // exit code.
    EXPECT_EQ(tv::run_and_wait(cmd), -1);
    EXPECT_EQ(tv::run_and_wait_stoppable(cmd), -1);
    EXPECT_EQ(tv::run_and_wait_stoppable_timed(cmd, 0, 1000), -1);
    // Through the command interpreter: its exit code for a missing command.
    EXPECT_EQ(tv::run_batch(cmd), 127);
    expect_no_side_effects();
    // No temporary folder: the batch file cannot be written, and that error
    // reaches the caller.
    tv::set_declare_temp_folder(s.path("gone"));
    EXPECT_THROW(tv::run_batch(cmd), tv::EInOutError);
}

TEST_F(Runner, StopFlagAndTimeLimitEndTheProgram)
{
    const std::string sleeper = plat::quote_argument("/bin/sleep") + " 20";
    const auto t0 = plat::steady_ms();
    EXPECT_EQ(tv::run_and_wait_stoppable_timed(sleeper, 0, 1), -99);
    // Far below the 20 seconds the program would take, so passing means it was ended and not
    // waited for.
    EXPECT_LT(plat::steady_ms() - t0, 5000);

    // run_batch blocks this thread, so another one has to set the flag while the program is
    // running.
    std::thread setter([] {
        plat::sleep_ms(300);
        tv::tool_stop_flag = true;
    });
    const auto t1 = plat::steady_ms();
    EXPECT_EQ(tv::run_batch(sleeper), -99);
    // The thread must be joined before its object goes out of scope, or the process is terminated.
    // The check above is an EXPECT, which does not leave the test early.
    setter.join();
    EXPECT_LT(plat::steady_ms() - t1, 5000);

    // A program that ends within the first step keeps its exit code even
    // with the flag already set.
    EXPECT_EQ(tv::run_and_wait_stoppable(plat::join_command_line({"/bin/sh", "-c", "exit 3"})), 3);
    // A limit of 0 or less is no limit.
    tv::tool_stop_flag = false;
    // Taken as a real limit, -5 would be over at once. Exit code 4 after the 0.6 seconds shows
    // that the program ran to its end.
    EXPECT_EQ(tv::run_and_wait_stoppable_timed(plat::join_command_line({"/bin/sh", "-c", "sleep 0.6; exit 4"}), 0, -5), 4);
    expect_no_side_effects();
}

TEST_F(Runner, BatchInFolderStartsThereAndLeavesOurFolderAlone)
{
    const std::string folder = s.path("work dir ä");
    plat::force_directories(folder);
    // Kept for comparison: only the child may start in the other folder.
    const std::string before = plat::current_folder();
    const std::string out = s.path("pwd.txt");
    // /bin/pwd is a separate program and reports the folder it was really started in.
    EXPECT_EQ(tv::run_batch_in_folder(plat::quote_argument("/bin/pwd") + " > " + plat::quote_argument(out), folder), 0);
    EXPECT_EQ(plat::read_text_file(out).value_or(""), folder + "\n");
    EXPECT_EQ(plat::current_folder(), before);
    expect_no_side_effects();
}

TEST_F(Runner, AFailedProgramLeavesWhatItSaidOfIt)
{
    // Each program writes as the tool it stands for does, on either output;
    // the failure line of the file names the line that says why.
    struct Case {
        const char* what;
        const char* script;
        // The complaint expected afterwards; empty if the program wrote nothing.
        const char* heard;
    };
    // A line that names an error wins over later chatter such as "cleaning up"; without one, the
    // last line that is not blank is taken, trimmed. ImageMagick's source position after the @ and
    // GLib's process and time prefix are cut off. In the scripts, the backslash before a backtick
    // keeps the shell from running what follows.
    const Case cases[] = {
        {"a stub of the tool folder", "echo converting; echo 'utl/x.bin: no counterpart on this platform (Y)' >&2; "
                                      "echo 'cleaning up' >&2; exit 127",
         "utl/x.bin: no counterpart on this platform (Y)"},
        {"Ghostscript's stack dump", "echo 'Error: /undefined in setf'; echo 'Operand stack:'; echo '   --dict:17/19--'; "
                                     "echo '   %interp_exit   .runexec2   %errorexec_pop'; "
                                     "echo 'GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1' >&2; exit 1",
         "Error: /undefined in setf"},
        {"ImageMagick's cause before its consequence",
         "echo \"convert: unexpected end-of-file \\`a.sgi': Invalid argument @ error/sgi.c/ReadSGIImage/2.\" >&2; "
         "echo \"convert: no images defined \\`b.tif' @ error/convert.c/ConvertImageCommand/3234.\" >&2; exit 1",
         "convert: unexpected end-of-file `a.sgi': Invalid argument"},
        {"ImageMagick's consequence alone",
         "echo \"convert: no images defined \\`b.tif' @ error/convert.c/ConvertImageCommand/3234.\" >&2; exit 1",
         "ImageMagick read no picture from it"},
        {"GLib's process and time", "echo '(vips:24206): VIPS-WARNING **: 14:54:04.463: error in tile 0 x 0' >&2; exit 1",
         "error in tile 0 x 0"},
        {"a wrapper's note that nothing was written", "echo 'Error: source file could not be loaded' >&2; "
                                                      "echo 'utl/w2p.bin: the program wrote no /x/y.pdf' >&2; exit 1",
         "Error: source file could not be loaded"},
        {"no line names an error", "printf 'first\\n  second  \\n\\n' >&2; exit 2", "second"},
        {"nothing said", "exit 3", ""},
    };
    for (const auto& c : cases) {
        // A complaint lasts until it is cleared or replaced. Without this, the "nothing said" row
        // would still see the one before.
        tv::clear_tool_complaint();
        EXPECT_NE(tv::run_and_wait(plat::join_command_line({"/bin/sh", "-c", c.script})), 0) << c.what;
        EXPECT_EQ(tv::tool_complaint(), c.heard) << c.what;
    }

    // A fallback that finds nothing either leaves the telling complaint of the
    // reader before it; the engine's temporary names are not shown.
    tv::clear_tool_complaint();
    // The path lies in the temp folder set by the fixture, which is how the engine can recognise
    // it as one of its own.
    const std::string temp = s.path("temp") + "/tvp1.tif";
    tv::run_and_wait(plat::join_command_line({"/bin/sh", "-c", "echo 'ERROR: Failed to parse image: Truncated data' >&2; exit 1"}));
    // This run fails too, but its line only tells of a consequence, so it does not replace the
    // complaint already held.
    tv::run_and_wait(plat::join_command_line({"/bin/sh", "-c", "echo \"convert: no images defined \\`" + temp + "'\" >&2; exit 1"}));
    EXPECT_EQ(tv::tool_complaint(), "ERROR: Failed to parse image: Truncated data");
    // A line with a cause of its own does replace the older one. It is written to standard output,
    // which is heard as well, and the temporary path is shown as a description.
    tv::run_and_wait(plat::join_command_line({"/bin/sh", "-c", "echo \"convert: unable to open \\`" + temp + "': No such file\"; exit 1"}));
    EXPECT_EQ(tv::tool_complaint(), "convert: unable to open `(temporary .tif file)': No such file");

    // A program that succeeds keeps the complaint of the one before, whatever
    // it writes; the batch and stoppable runners hear the same way.
    tv::clear_tool_complaint();
    EXPECT_EQ(tv::run_batch(plat::quote_argument(s.path("no such tool")) + " 'a b'"), 127);
    EXPECT_NE(tv::tool_complaint().find("no such tool"), std::string::npos) << tv::tool_complaint();
    // The line looks like an error, but with exit code 0 it is not taken over.
    EXPECT_EQ(tv::run_and_wait_stoppable(plat::join_command_line({"/bin/sh", "-c", "echo 'error: not mine'; exit 0"})),
              0);
    EXPECT_NE(tv::tool_complaint().find("no such tool"), std::string::npos) << tv::tool_complaint();
    EXPECT_EQ(tv::run_and_wait_stoppable_timed(plat::quote_argument(s.path("gone.bin")), 0, 1000), -1);
    // A program that never started wrote nothing, so the runner words the complaint itself, with
    // the file name and no folder.
    EXPECT_EQ(tv::tool_complaint(), "gone.bin could not be started");
    EXPECT_EQ(tv::run_and_wait_stoppable_timed(plat::join_command_line({"/bin/sleep", "20"}), 0, 1), -99);
    EXPECT_EQ(tv::tool_complaint(), "sleep was stopped before it ended");

    // Another thread hears only its own programs.
    std::string other = "unset";
    // The new thread starts without a complaint. Joining at once makes its result readable here,
    // and "unset" would show that it was never written.
    std::thread([&] { other = tv::tool_complaint(); }).join();
    EXPECT_EQ(other, "");
    expect_no_side_effects();
}

TEST(RunnerPaths, WithBackslashAndUtlProgram)
{
    // The separator added is a forward slash. An empty path stays empty, since a lone slash would
    // turn it into the root, and an existing slash is not doubled.
    EXPECT_EQ(tv::with_backslash(""), "");
    EXPECT_EQ(tv::with_backslash("/a"), "/a/");
    EXPECT_EQ(tv::with_backslash("/a/"), "/a/");
    EXPECT_EQ(tv::to_oem("ä"), "ä");
    // The result is meant for a command line, so it is split again here: it must form exactly one
    // argument whatever the program folder is called.
    const auto argv = plat::split_command_line(tv::utl_program("convert.bin"));
    ASSERT_EQ(argv.size(), 1u);
    EXPECT_EQ(argv[0], tv::app_path() + "utl/convert.bin");
}

} // namespace
