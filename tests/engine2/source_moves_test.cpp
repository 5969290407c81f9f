// Moving or deleting the source after its conversion: a move or delete the
// file system refuses says why in the file's report, and the source stays
// where it was. The tests run as root here, so the refusals are ones root
// meets too: a path through a file, a name too long, a name taken, a file or
// folder made immutable (where the file system allows it).
#include "run_util.h"

#include "engine/core/declare.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

using tvtest::sh;

/// A file or folder that refuses changes for as long as the guard lives:
/// immutable where that works (also against root), else read-only (against
/// anyone else). `reason` is what the system then says; "" when neither holds.
class Refusing {
public:
    explicit Refusing(std::string path) : path_(std::move(path))
    {
        if (sh("chattr +i " + plat::shell_quote(path_) + " 2>/dev/null") && refused()) {
            how_ = "chattr -i ";
            reason = "operation not permitted";
        } else if (sh("chmod a-w " + plat::shell_quote(path_)) && refused()) {
            how_ = "chmod u+w ";
            reason = "permission denied";
        } else {
            sh("chmod u+w " + plat::shell_quote(path_));
        }
    }
    ~Refusing()
    {
        if (!how_.empty())
            sh(how_ + plat::shell_quote(path_));
    }
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;
    std::string reason;

private:
    /// Whether a change really is refused: a new entry in a folder, a write to a file.
    bool refused() const
    {
        if (plat::directory_exists(path_)) {
            const std::string probe = path_ + "/.probe";
            const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
                return true;
            ::close(fd);
            ::unlink(probe.c_str());
            return false;
        }
        const int fd = ::open(path_.c_str(), O_WRONLY);
        if (fd < 0)
            return true;
        ::close(fd);
        return false;
    }
    std::string path_;
    std::string how_;
};

class SourceMoves : public tvtest::RunFixture {};

TEST_F(SourceMoves, ARefusedMoveOrDeleteSaysWhyAndTheSourceStays)
{
    const std::string png = src + "/a.png", text = src + "/b.png";
    ASSERT_TRUE(sh("/usr/bin/convert -size 8x8 xc:red " + plat::shell_quote(png)));
    const std::string before = bytes(png);
    const std::string plain = s.path("plain.txt");
    ASSERT_TRUE(plat::write_file_bytes(plain, "a file where a folder should be"));
    const std::string taken = s.path("taken"), immutable = s.path("locked");
    ASSERT_TRUE(plat::force_directories(taken) && plat::force_directories(immutable));
    ASSERT_TRUE(plat::write_file_bytes(taken + "/a.png", "someone else's"));
    const std::string too_long = s.path(std::string(300, 'n'));

    struct Case {
        std::string what;
        std::string source;      ///< the file converted (b.png is text: it fails)
        std::string key, value;  ///< the job's choice of what to do with it
        std::string line;        ///< the report's line, without its reason
        std::string why;         ///< "": the refusal the guard gives
        std::function<std::unique_ptr<Refusing>()> refuse = nullptr;
    };
    const std::vector<Case> cases = {
        {"a move folder inside a file", png, "Move_files_folder", plain + "/moved",
         "Moving original file to: " + plain + "/moved/a.png...Fail", plain + " is a file, not a folder"},
        {"a name already in the move folder", png, "Move_files_folder", taken,
         "Moving original file to: " + taken + "/a.png...Fail", "a file of that name is already there"},
        {"a move folder name too long", png, "Move_files_folder", too_long,
         "Moving original file to: " + too_long + "/a.png...Fail",
         "the folder " + too_long + " cannot be made: file name too long"},
        {"a move folder that refuses new files", png, "Move_files_folder", immutable,
         "Moving original file to: " + immutable + "/a.png...Fail", "",
         [&] { return std::make_unique<Refusing>(immutable); }},
        {"a source that refuses to be deleted", png, "Delete_files", "1", "Deleting file: " + png + "...Fail", "",
         [&] { return std::make_unique<Refusing>(src); }},
        {"a failed file moved into a file", text, "Move_unprocessed_files_folder", plain + "/unprocessed",
         "Moving original file to: " + plain + "/unprocessed/b.png...Fail", plain + " is a file, not a folder"},
    };
    j.set("Main", "Dest_ext", "PNG");
    const tvtest::Job base = j;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(plat::write_file_bytes(text, "not a picture at all"));
        tv::delete_tree(out);
        j = base;
        j.set("Save", c.key, c.value);
        if (c.key == "Move_files_folder")
            j.set("Save", "Move_files", "1");
        if (c.key == "Move_unprocessed_files_folder")
            j.set("Save", "Move_unprocessed_files", "1");
        write_list({c.source});
        std::string why = c.why;
        tvtest::ParsedLog parsed;
        {
            const std::unique_ptr<Refusing> guard = c.refuse ? c.refuse() : nullptr;
            if (guard && guard->reason.empty()) {
                std::cout << "[ SKIPPED  ] " << c.what << ": this file system refuses nothing to this user\n";
                continue;
            }
            if (guard)
                why = guard->reason;
            plat::delete_file(log);  // the engine appends to it
            parsed = run("1", false);
        }
        const auto& f = parsed.files.at("1*1*1");
        EXPECT_NE(f.body.find("#   " + c.line + " (" + why + ")#"), std::string::npos) << f.body;
        EXPECT_EQ(f.end, c.source == png ? "_done" : "_fail") << "the conversion itself stands";
        EXPECT_EQ(bytes(png), before);
        EXPECT_TRUE(plat::file_exists(text));
        EXPECT_EQ(bytes(taken + "/a.png"), "someone else's");
        EXPECT_TRUE(plat::list_folder(immutable).empty());
    }
}

} // namespace
