// Whole runs of Dravik8 on real files: the source list, the workers, the
// routes, saving and source handling, and the run log they write.
#include "run_util.h"

#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace {

using tvtest::Job;
using tvtest::sh;
using tvtest::steps_of;

// Checks the program from outside: a test puts small source files under src, names them in the
// list file, adds keys to the job j and calls run(), which writes the job, starts the process,
// waits for it and returns the log taken apart. The checks then set keys, step texts and end marks
// from the log against the bytes on disk, so a report that claims more than was done is noticed.
// Bytes needed for a comparison have to be read before run(), since a run may move or delete its
// sources.
class Run : public tvtest::RunFixture {
protected:
    /// A small real JPEG made by ImageMagick.
    std::string jpeg(const std::string& path, const std::string& colour = "red")
    {
        plat::force_directories(plat::extract_file_dir(path));
        // The path is quoted for the shell because one test uses names with a space and both kinds
        // of quotes. EXPECT is used since ASSERT needs a function returning void: a failed convert
        // marks the test as failed, yet the path is still returned.
        EXPECT_TRUE(sh("convert -size 24x16 xc:" + colour + " " + plat::shell_quote(path)));
        return path;
    }
};

// Builds the first line of a report as the parsed log holds it, with "#" for the line breaks
// around it: header(2, 4, "/s/b.jpg") gives "# File (2 of 4): /s/b.jpg#". Positions count from 1.
std::string header(int pos, int total, const std::string& name)
{
    return "# File (" + std::to_string(pos) + " of " + std::to_string(total) + "): " + name + "#";
}

TEST_F(Run, CopiesUnchangedWithOneReportPerFileAndTheSummaryLast)
{
    const std::vector<std::string> files = {jpeg(src + "/a.jpg"), jpeg(src + "/with space.jpg", "blue"),
                                            jpeg(src + "/it's \"q\".jpg", "green"), jpeg(src + "/d.jpg", "white")};
    write_list(files);
    j.set("Main", "Dest_ext", "JPG").set("Save", "Copy_if_same", "1");
    std::vector<std::string> before;
    for (const auto& f : files)
        before.push_back(bytes(f));

    // This local hides the fixture's member log, which is the path of the log file; from here on
    // the name means the parsed result.
    const auto log = run();
    ASSERT_EQ(log.keys.size(), files.size()) << log.raw;
    for (size_t i = 0; i < files.size(); ++i) {
        // A key is the position, the list line and the number of positions that line gave, so the
        // third file here has 3*3*1. Looking up by key keeps the test independent of the order in
        // which the reports appear.
        const std::string key = std::to_string(i + 1) + "*" + std::to_string(i + 1) + "*1";
        ASSERT_TRUE(log.files.count(key)) << key << "\n" << log.raw;
        const auto& f = log.files.at(key);
        const std::string dest = out + "/" + plat::extract_file_name(files[i]);
        EXPECT_EQ(steps_of(f.body), header(static_cast<int>(i) + 1, 4, files[i]) + "   Copying result to:#     " +
                                        dest + "...Done#")
            << f.body;
        EXPECT_EQ(f.end, "_done");
        // parse_log clears this flag when a line with the same key comes after the end line, so a
        // step logged too late fails here.
        EXPECT_TRUE(f.end_was_last);
        EXPECT_EQ(bytes(dest), before[i]);
        EXPECT_EQ(bytes(files[i]), before[i]);
    }
    // The checks below count back from the end with unsigned indexes, so n - 5 needs this floor.
    // Six is the opening line plus five closing ones: blank, completed, count, time and the final
    // mark, which parse_log also keeps among the plain lines.
    ASSERT_GE(log.plain.size(), 6u) << log.raw;
    EXPECT_EQ(log.plain.front(), "Starting...");
    const size_t n = log.plain.size();
    EXPECT_EQ(log.plain[n - 5], "");
    EXPECT_EQ(log.plain[n - 4], "The conversion has been completed.");
    EXPECT_EQ(log.plain[n - 3], "4 of 4 files were successfully processed.");
    EXPECT_TRUE(std::regex_match(log.plain[n - 2], std::regex("Total processing time: [0-9]+[.,][0-9] sec\\.")))
        << log.plain[n - 2];
    EXPECT_EQ(log.lines.back(), "*_total_done");
}

// A missing source and a blocked destination stand between two good files, which shows that a
// failure ends only its own report: positions 2 and 3 fail while 1 and 4 are done.
TEST_F(Run, BadFilesFailAloneAndLeaveNothingBehind)
{
    const std::string ro = src + "/locked";
    const std::string a = jpeg(src + "/a.jpg"), locked = jpeg(ro + "/c.jpg"), d = jpeg(src + "/d.jpg");
    const std::string missing = src + "/missing.jpg";
    write_list({a, missing, locked, d});
    // A file where the destination folder of c.jpg would go: nothing can be
    // written there, whoever runs the test.
    ASSERT_TRUE(plat::write_file_bytes(ro + "/conv", "in the way"));
    // Option1 = 1 with Subfolder1 sends a result to conv beside its source, so c.jpg would go to
    // locked/conv, where the plain file stands. Job::set appends and does not replace: the job
    // file holds the fixture's Option1=2 first and this value after it, and the paths checked
    // below rely on the later one.
    j.set("Main", "Dest_ext", "JPG")
        .set("Save", "Copy_if_same", "1")
        .set("Places", "Option1", "1")
        .set("Places", "Subfolder1", "conv");
    const std::string a_bytes = bytes(a), c_bytes = bytes(locked);

    const auto log = run();
    ASSERT_EQ(log.keys.size(), 4u) << log.raw;
    EXPECT_EQ(log.files.at("1*1*1").end, "_done");
    EXPECT_EQ(log.files.at("2*2*1").end, "_fail");
    EXPECT_EQ(log.files.at("3*3*1").end, "_fail");
    EXPECT_EQ(log.files.at("4*4*1").end, "_done");
    EXPECT_NE(log.files.at("2*2*1").body.find("/conv/missing.jpg...Fail (the file was not found)#"),
              std::string::npos)
        << log.raw;
    EXPECT_NE(log.files.at("3*3*1").body.find(ro + "/conv/c.jpg...Fail (a file of the destination folder's name is "
                                                   "in the way)#"),
              std::string::npos)
        << log.raw;
    EXPECT_EQ(bytes(src + "/conv/a.jpg"), a_bytes);
    EXPECT_TRUE(plat::file_exists(src + "/conv/d.jpg"));
    EXPECT_EQ(bytes(locked), c_bytes);
    EXPECT_EQ(bytes(ro + "/conv"), "in the way");
    EXPECT_FALSE(plat::file_exists(src + "/conv/missing.jpg"));
    EXPECT_NE(log.raw.find("2 of 4 files were successfully processed."), std::string::npos);
}

// Run type 4 takes its filters from the file at the log path and leaves its own lines there. One
// source passes; the other three are each stopped by a different filter.
TEST_F(Run, WatchRunWritesOnlyDatedLinesAndHonoursTheFilters)
{
    const std::string a = jpeg(src + "/a.jpg"), thumb = jpeg(src + "/b_thumb.jpg"),
                      old = jpeg(src + "/old/c.jpg"), gif = src + "/d.gif";
    ASSERT_TRUE(sh("convert -size 4x4 xc:red " + plat::shell_quote(gif)));
    write_list({a, thumb, old, gif});
    j.set("Main", "Dest_ext", "JPG").set("Save", "Copy_if_same", "1");
    // Has to be written before run(), to the path the log is read from later. The second line
    // holds the accepted masks, the third the excluded masks and the fourth the excluded
    // subfolders, as the skip messages expected below show.
    tvtest::write_utf16(log, "watch\r\n*.jpg,*.PNG\r\n*_thumb*\r\nold\r\n1\r\n");

    const auto parsed = run("4");
    const std::string date = "[^ ]+ [^ ]+ ";  // the user's short date and long time
    // Dots in the path of a.jpg are escaped so that they match only dots. The accepted file gives
    // two lines, a start and a result; a skipped file gives one, naming the filter that stopped
    // it.
    std::vector<std::regex> expected = {
        std::regex(date + "Process file: " + std::regex_replace(a, std::regex("[.]"), "\\.") + "\\.\\.\\."),
        std::regex(date + "File: " + std::regex_replace(a, std::regex("[.]"), "\\.") + "\\.\\.\\.Done"),
        std::regex(date + "File: .*b_thumb\\.jpg was skipped \\(exclude masks: \\*_thumb\\*\\)"),
        std::regex(date + "File: .*/old/c\\.jpg was skipped \\(exclude subfolders: old\\)"),
        std::regex(date + "File: .*d\\.gif was skipped \\(masks: \\*\\.jpg,\\*\\.PNG\\)"),
    };
    std::vector<std::string> lines = parsed.lines;
    // No line can match two of the five patterns, so equal counts and a match for each pattern
    // leave no room for an extra line such as "Starting..." or leftover filter text. The order of
    // the lines is not checked.
    ASSERT_EQ(lines.size(), expected.size()) << parsed.raw;
    for (const auto& re : expected) {
        bool found = false;
        for (const auto& l : lines)
            found = found || std::regex_match(l, re);
        EXPECT_TRUE(found) << parsed.raw;
    }
    EXPECT_TRUE(plat::file_exists(out + "/a.jpg"));
    EXPECT_FALSE(plat::file_exists(out + "/b_thumb.jpg"));
    EXPECT_FALSE(plat::file_exists(out + "/c.jpg"));
}

// Shows how list lines turn into positions: the folder gives two, the archive two, the blank line
// none and the last file one, so the headers say "of 5" although the list has four lines.
TEST_F(Run, FoldersAndArchivesExpandIntoPositionsOfTheirEntry)
{
    const std::string dir = src + "/dir";
    jpeg(dir + "/f1.jpg");
    jpeg(dir + "/f2.jpg");
    const std::string pack = s.path("pack");
    jpeg(pack + "/x.jpg");
    jpeg(pack + "/y.jpg");
    ASSERT_TRUE(plat::write_file_bytes(pack + "/z.txt", "not accepted"));
    const std::string zip = src + "/arch.zip";
    ASSERT_TRUE(sh("cd " + plat::shell_quote(pack) + " && 7z a -tzip -bd " + plat::shell_quote(zip) +
                   " x.jpg y.jpg z.txt >/dev/null"));
    const std::string single = jpeg(src + "/single.jpg");
    // A blank line gives no position but keeps its number.
    write_list({dir, zip, "", single});
    // The value carries spaces and mixed case, and the lower-case .jpg files must still be
    // accepted, while z.txt matches neither extension and gets no position.
    j.set("Main", "Dest_ext", "PNG").set("Main", "Source_ext", " JPG, png ");

    const auto log = run();
    // Every position of a list line carries that line's number and how many
    // positions it gave, so that the log window's row of the line follows them.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"1*1*2", dir + "/f1.jpg"},
        {"2*1*2", dir + "/f2.jpg"},
        {"3*2*2", src + "/x.jpg (arch.zip)"},
        {"4*2*2", src + "/y.jpg (arch.zip)"},
        {"5*4*1", single},
    };
    ASSERT_EQ(log.keys.size(), want.size()) << log.raw;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(log.keys[i], want[i].first);
        // rfind with start 0 can match only at the beginning, so this tests for a prefix. An
        // archived file is shown under the archive's own folder with the archive name in brackets,
        // not under the place it was extracted to.
        EXPECT_EQ(log.files.at(want[i].first).body.rfind(header(static_cast<int>(i) + 1, 5, want[i].second), 0), 0u)
            << log.files.at(want[i].first).body;
    }
    // The extraction folder is gone with the run; nothing else is left in
    // the temporary folder either.
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty()) << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

TEST_F(Run, AMailContainerThatGivesNothingLeavesNoFolder)
{
    const std::string mail = src + "/winmail.dat";
    ASSERT_TRUE(plat::write_file_bytes(mail, "not a mail container"));
    const std::string single = jpeg(src + "/single.jpg");
    write_list({mail, single});
    j.set("Main", "Dest_ext", "PNG");
    const auto log = run();
    ASSERT_EQ(log.keys.size(), 1u) << log.raw;
    EXPECT_EQ(log.keys[0], "1*2*1");
    EXPECT_FALSE(plat::directory_exists(mail + "_(extracted)"));
    EXPECT_EQ(bytes(mail), "not a mail container");
}

TEST_F(Run, AFileWithAnActionChainIsEditedBeforeItIsWritten)
{
    const std::string a = jpeg(src + "/a.jpg");
    write_list({a});
    j.set("Main", "Dest_ext", "PNG");
    tvtest::write_utf16(act, "rotate(90;0;0;0)\r\n");
    const std::string a_bytes = bytes(a);
    const auto log = run("1", true);
    const auto& f = log.files.at("1*1*1");
    // Searched as one string, so the order is checked too: the image is read, then edited, and
    // only then converted.
    EXPECT_NE(steps_of(f.body).find(header(1, 1, a) +
                                    "   Reading file...Done#   Applying editing actions:#     Rotate...Done#   "
                                    "Converting to PNG...Done#"),
              std::string::npos)
        << f.body;
    EXPECT_EQ(f.end, "_done");
    EXPECT_EQ(bytes(a), a_bytes);
    EXPECT_FALSE(plat::file_exists(act)) << "the chain file is consumed";
}

// Overwrite 3 keeps the file that is there. With a single place a skip means nothing was saved, so
// the report ends in _fail and the file is not counted. In AKeptDestinationLeavesTheSourceAlone a
// second place takes the file, and the end is _done.
TEST_F(Run, ExistingDestinationsAreSkipped)
{
    const std::string a = jpeg(src + "/a.jpg"), b = jpeg(src + "/b.jpg");
    write_list({a, b});
    plat::force_directories(out);
    ASSERT_TRUE(plat::write_file_bytes(out + "/a.jpg", "old a"));
    j.set("Main", "Dest_ext", "JPG").set("Save", "Copy_if_same", "1").set("Save", "Overwrite", "3");

    const auto log = run();
    EXPECT_EQ(steps_of(log.files.at("1*1*1").body), header(1, 2, a) + "     File...was skipped#");
    EXPECT_EQ(log.files.at("1*1*1").end, "_fail");
    EXPECT_EQ(log.files.at("2*2*1").end, "_done");
    EXPECT_EQ(bytes(out + "/a.jpg"), "old a");
    EXPECT_NE(log.raw.find("1 of 2 files were successfully processed."), std::string::npos);
}

TEST_F(Run, KeepingExistingFilesWritesProcessedNames)
{
    const std::string a = jpeg(src + "/a.jpg");
    write_list({a});
    plat::force_directories(out);
    ASSERT_TRUE(plat::write_file_bytes(out + "/a.jpg", "old a"));
    j.set("Main", "Dest_ext", "JPG").set("Save", "Copy_if_same", "1").set("Save", "Overwrite", "2");
    const auto log = run();
    EXPECT_EQ(log.files.at("1*1*1").end, "_done") << log.raw;
    EXPECT_EQ(bytes(out + "/a.jpg"), "old a");
    EXPECT_EQ(bytes(out + "/a(processed).jpg"), bytes(a));
}

TEST_F(Run, SourcesAreMovedOrDeletedOnlyWhenAsked)
{
    // b.jpg is alone in its subfolder, so once it has been moved away the folder is empty and
    // Delete_folders applies to it.
    const std::string a = jpeg(src + "/a.jpg"), b = jpeg(src + "/sub/b.jpg");
    const std::string moved = s.path("moved");
    write_list({a, b});
    const std::string a_bytes = bytes(a);
    j.set("Main", "Dest_ext", "JPG")
        .set("Save", "Copy_if_same", "1")
        .set("Save", "Move_files", "1")
        .set("Save", "Move_files_folder", moved)
        .set("Save", "Delete_files", "1")
        .set("Save", "Delete_folders", "1");
    const auto log = run();
    const std::string body = log.files.at("1*1*1").body;
    EXPECT_NE(body.find("   Moving original file to: " + moved + "/a.jpg...Done#"), std::string::npos) << body;
    // Moved first: the deletion that follows finds nothing.
    EXPECT_NE(body.find("   Deleting file: " + a + "...Fail (the file is no longer there)#"), std::string::npos) << body;
    EXPECT_EQ(bytes(moved + "/a.jpg"), a_bytes);
    EXPECT_EQ(bytes(out + "/a.jpg"), a_bytes);
    EXPECT_FALSE(plat::file_exists(a));
    EXPECT_FALSE(plat::directory_exists(src + "/sub")) << "emptied folder removed";
}

TEST_F(Run, AKeptDestinationLeavesTheSourceAlone)
{
    // Two places: the first holds an older a.jpg, which is kept; the second
    // gets the file. The source is not deleted, since one of its saves did
    // not happen, and nothing is reported as failed.
    const std::string a = jpeg(src + "/a.jpg"), b = jpeg(src + "/b.jpg", "blue");
    const std::string out2 = s.path("out2");
    write_list({a, b});
    plat::force_directories(out);
    ASSERT_TRUE(plat::write_file_bytes(out + "/a.jpg", "old a"));
    // The first place comes from the fixture's SetUp, so only the second is described here.
    // Count=2 is appended after the fixture's Count=1, and the later value has to win for the
    // second place to be used.
    j.set("Main", "Dest_ext", "JPG")
        .set("Save", "Copy_if_same", "1")
        .set("Save", "Overwrite", "3")
        .set("Save", "Delete_files", "1")
        .set("Places", "Count", "2")
        .set("Places", "Type2", "local")
        .set("Places", "Folder2", out2)
        .set("Places", "Option2", "2");
    const std::string a_bytes = bytes(a);
    const auto log = run();
    const auto& f = log.files.at("1*1*1");
    EXPECT_NE(f.body.find("     " + out + "/a.jpg...was skipped#"), std::string::npos) << f.body;
    EXPECT_NE(f.body.find("     " + out2 + "/a.jpg...Done#"), std::string::npos) << f.body;
    EXPECT_EQ(f.body.find("Deleting file:"), std::string::npos) << f.body;
    EXPECT_EQ(f.end, "_done");
    EXPECT_EQ(bytes(a), a_bytes);
    EXPECT_EQ(bytes(out + "/a.jpg"), "old a");
    EXPECT_EQ(bytes(out2 + "/a.jpg"), a_bytes);
    // b.jpg was saved at both places: deleted as asked.
    EXPECT_FALSE(plat::file_exists(b));
}

TEST_F(Run, SameNamedResultsOfTheRunNeverReplaceEachOther)
{
    // Four files of one name from four folders into one folder, converted by
    // several workers at once, with replacing asked for: four results.
    std::vector<std::string> files;
    // A multiset compares contents without regard to names, since which source gets the plain name
    // a.jpg depends on which worker claims it first. The four colours make the contents differ, so
    // a result lost or written twice changes the set.
    std::multiset<std::string> sources;
    const char* colours[] = {"red", "blue", "green", "white"};
    for (int i = 0; i < 4; ++i) {
        files.push_back(jpeg(src + "/d" + std::to_string(i) + "/a.jpg", colours[i]));
        sources.insert(bytes(files.back()));
    }
    write_list(files);
    j.set("Main", "Dest_ext", "JPG").set("Save", "Copy_if_same", "1").set("Save", "Overwrite", "1");
    const auto log = run();
    EXPECT_NE(log.raw.find("4 of 4 files were successfully processed."), std::string::npos) << log.raw;
    std::multiset<std::string> results;
    for (const auto& name : plat::list_folder(out))
        results.insert(bytes(out + "/" + name));
    EXPECT_EQ(results, sources) << ::testing::PrintToString(plat::list_folder(out));
}

TEST_F(Run, AFileInTheMoveFolderIsNeverReplaced)
{
    const std::string a = jpeg(src + "/a.jpg");
    const std::string moved = s.path("moved");
    write_list({a});
    plat::force_directories(moved);
    ASSERT_TRUE(plat::write_file_bytes(moved + "/a.jpg", "unrelated"));
    j.set("Main", "Dest_ext", "JPG")
        .set("Save", "Copy_if_same", "1")
        .set("Save", "Move_files", "1")
        .set("Save", "Move_files_folder", moved);
    const std::string a_bytes = bytes(a);
    const auto log = run();
    // Only the move fails: the result is still written to out, and the source stays where it was
    // instead of being lost or renamed.
    const auto& f = log.files.at("1*1*1");
    EXPECT_NE(f.body.find("   Moving original file to: " + moved + "/a.jpg...Fail (a file of that name is already there)#"),
              std::string::npos)
        << f.body;
    EXPECT_EQ(bytes(moved + "/a.jpg"), "unrelated");
    EXPECT_EQ(bytes(a), a_bytes);
    EXPECT_EQ(bytes(out + "/a.jpg"), a_bytes);
}

TEST_F(Run, ADestinationFormatWithAFolderPartIsRefused)
{
    const std::string a = jpeg(src + "/a.jpg");
    write_list({a});
    j.set("Main", "Dest_ext", "../../x");
    // run() itself expects exit code 0, so the refusal shows only in the log: an error line, no
    // file report, and the closing mark, which is still written.
    const auto log = run();
    EXPECT_NE(log.raw.find("Error! Invalid destination format: ../../x\r\n"), std::string::npos) << log.raw;
    EXPECT_TRUE(log.keys.empty()) << log.raw;
    EXPECT_EQ(log.lines.back(), "*_total_done");
}

TEST_F(Run, FailedFilesAreMovedToTheUnprocessedFolder)
{
    const std::string bad = src + "/bad.docx";
    ASSERT_TRUE(plat::write_file_bytes(bad, "PK not really a document"));
    const std::string keep = s.path("unprocessed");
    write_list({bad});
    j.set("Main", "Dest_ext", "PDF")
        .set("Save", "Move_unprocessed_files", "1")
        .set("Save", "Move_unprocessed_files_folder", keep);
    const auto log = run();
    const auto& f = log.files.at("1*1*1");
    EXPECT_EQ(f.end, "_fail");
    // LibreOffice's own line says why.
    EXPECT_TRUE(std::regex_search(f.body, std::regex(R"(   Converting from DOCX to PDF\.\.\. Error: Could not convert )"
                                                     R"(file \([^#]+\)#)")))
        << f.body;
    EXPECT_NE(f.body.find("   Moving original file to: " + keep + "/bad.docx...Done#"), std::string::npos) << f.body;
    EXPECT_EQ(bytes(keep + "/bad.docx"), "PK not really a document");
}

// One row of the routing table. An option is given as "Section:Key" with its value, and expect is
// the beginning of the step line to look for.
struct RouteCase {
    const char* what;
    std::string name;
    std::string dest_ext;
    std::vector<std::pair<std::string, std::string>> options;  // [Section]Key=value
    bool with_chain;
    std::string expect;  // the step that shows the route
};

// Only the choice of route is tested. The sources hold plain text under various extensions, so a
// conversion may well fail; the step that was logged shows which way was taken, and the end mark
// is not checked.
TEST_F(Run, RoutesByExtensionsOptionsAndChain)
{
    const RouteCase cases[] = {
        {"document to PDF is whole-file", "a.docx", "PDF", {}, false, "Converting from DOCX to PDF..."},
        {"PNG to WebP is raster", "a.png", "WEBP", {}, false, "Reading file..."},
        {"PDF to SVG is whole-file", "a.pdf", "SVG", {}, false, "Converting from PDF to SVG..."},
        {"PDF to SVG rasterised", "a.pdf", "SVG", {{"SVG:Raster", "1"}}, false, "Reading file..."},
        {"PSD layers to SVG stay whole-file", "a.psd", "SVG", {{"SVG:Raster", "1"}, {"PSD:Load_layers", "1"}}, false,
         "Converting from PSD to SVG..."},
        {"rasterised vector input", "a.dwg", "PDF", {{"VEC:Rasterize_vector", "1"}}, false, "Reading file..."},
        {"DWF to PDF stays whole-file when rasterising", "a.dwf", "PDF", {{"VEC:Rasterize_vector", "1"}}, false,
         "Converting from DWF to PDF..."},
        {"an action chain takes the raster way", "a.docx", "PDF", {}, true, "Reading file..."},
        {"copying wins over a chain", "a.jpg", "JPG", {{"Save:Copy_if_same", "1"}}, true, "Copying result to:"},
    };
    for (const auto& c : cases) {
        // The framework has already called SetUp once; this call for each row makes sure of src
        // again. The keys it adds to j do not last, as j is replaced below. The rows share one
        // scratch folder, so files of earlier rows stay in it.
        SetUp();
        const std::string file = src + "/" + c.name;
        ASSERT_TRUE(plat::write_file_bytes(file, "not an image"));
        write_list({file});
        // A fresh job keeps one row's options from reaching the next, since set() only appends. It
        // has no Places section and names the destination by Dest_path instead.
        j = Job();
        j.set("Main", "Temp_folder", s.path("temp"))
            .set("Main", "Use_file_list", list)
            .set("Main", "Dest_ext", c.dest_ext)
            .set("Main", "Dest_path", out);
        for (const auto& [where, value] : c.options) {
            const size_t colon = where.find(':');
            j.set(where.substr(0, colon), where.substr(colon + 1), value);
        }
        if (c.with_chain)
            tvtest::write_utf16(act, "rotate(90)\r\n");
        // Without this, a run that wrote no log would be judged by the log of the row before.
        plat::delete_file(log);
        const auto parsed = run("1", c.with_chain);
        ASSERT_EQ(parsed.keys.size(), 1u) << c.what << "\n" << parsed.raw;
        // The prefix "#   " ties the text to the start of a step: a line break followed by three
        // spaces, as directly after the header.
        EXPECT_NE(parsed.files.begin()->second.body.find("#   " + c.expect), std::string::npos)
            << c.what << "\n" << parsed.raw;
        EXPECT_EQ(bytes(file), "not an image") << c.what;
    }
}

} // namespace
