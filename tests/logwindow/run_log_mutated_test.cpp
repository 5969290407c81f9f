// The log window's reader on a thousand damaged copies of a real run log
// (bytes flipped, cut, duplicated), each appended in pieces as the engine
// writes: it never crashes or hangs (a hang runs into the test's time limit), keeps to its rows, and touches no file
// but its log.
#include "logwindow/run_log_reader.h"

#include "../engine2/run_util.h"

#include <fstream>
#include <random>

namespace {

// The engine runs once to make a real log for three listed files: one good, one corrupt, one that
// is never created. Each round damages a copy of it, feeds that to a new reader piece by piece and
// checks bounds instead of exact values, since a damaged log has no single right reading.
TEST(RunLogReaderOnDamagedLogs, AThousandMutatedLogsEndWithinTheirRowsAndTheirFolder)
{
    tvtest::Scratch s;
    const std::string src = s.path("src"), list = s.path("list.txt"), job = s.path("job.cfg"), log = s.path("run.log");
    ASSERT_TRUE(plat::force_directories(src));
    ASSERT_TRUE(tvtest::sh("convert -size 24x16 xc:red " + plat::shell_quote(src + "/a.png")));
    ASSERT_TRUE(plat::write_file_bytes(src + "/corrupt.jpg", "not a JPEG at all"));
    tvtest::write_utf16(list, src + "/a.png\r\n" + src + "/corrupt.jpg\r\n" + src + "/missing.tif\r\n");
    tvtest::Job()
        .set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Cpu_priority", "2")
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Places", "Count", "1")
        .set("Places", "Type1", "local")
        .set("Places", "Folder1", s.path("out"))
        .set("Places", "Option1", "2")
        .write(job);
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", job, log}), 0);
    const std::string real = plat::read_file_bytes(log).value_or("");
    // An unreadable log becomes an empty string and fails here; without this check the rounds
    // would have almost nothing to damage.
    ASSERT_GT(real.size(), 200u);

    std::mt19937 rng(58);
    const auto below = [&](std::size_t n) {
        // For n == 0 the upper bound n - 1 would wrap round to the largest size_t.
        return n == 0 ? std::size_t(0) : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const std::string folder = s.path("reader");
    ASSERT_TRUE(plat::force_directories(folder));
    const std::string file = folder + "/run.log";
    for (int i = 0; i < 1000; ++i) {
        std::string b = real;
        // One to four damages a round. A cut may empty the text, and the loop then ends, because
        // the other damages need a byte to index.
        for (int k = 0, n = 1 + static_cast<int>(below(4)); k < n && !b.empty(); ++k) {
            switch (below(3)) {
            case 0:
                // XOR with 1 to 255 changes the byte for certain; XOR with 0 would leave it as it
                // was.
                b[below(b.size())] ^= static_cast<char>(1 + below(255));
                break;
            case 1:
                b.resize(below(b.size() + 1));
                break;
            default: {
                // With 500 bytes and from = 450, len is at most 50, so the copied run stays inside
                // the text.
                const std::size_t from = below(b.size()), len = 1 + below(std::min<std::size_t>(200, b.size() - from));
                b.insert(below(b.size() + 1), b.substr(from, len));
            }
            }
        }
        SCOPED_TRACE("mutation " + std::to_string(i));
        { std::ofstream(file, std::ios::binary | std::ios::trunc); }
        std::atomic<bool> stop{false};
        std::int64_t now = 1000;
        tv::TRunLogReader reader(file, 3, 0, stop, {}, [&] { return now; });
        // Pieces of any length: lines and UTF-16 units cut anywhere.
        for (std::size_t at = 0; at < b.size();) {
            const std::size_t n = std::min(b.size() - at, 1 + below(300));
            std::ofstream(file, std::ios::binary | std::ios::app).write(b.data() + at, static_cast<std::streamsize>(n));
            at += n;
            // The clock moves 31 seconds a piece, past the 30 a row must idle before it creeps.
            now += 31000;
            if (reader.log_tick() != tv::TLogState::Running)
                break;
            reader.creep_tick();
        }
        // Damage may have destroyed the end marker; this call ends the run without it.
        reader.engine_finished(0);
        ASSERT_EQ(reader.p_files().size(), 3u);
        for (const tv::TProcessFile& row : reader.p_files()) {
            EXPECT_GE(row.progress, 0.0);
            EXPECT_LE(row.progress, 100.0);
        }
        EXPECT_GE(reader.total_percent(), 0);
        EXPECT_LE(reader.total_percent(), 100);
        EXPECT_NE(reader.state(), tv::TLogState::Running);
        // The log has a folder of its own, so a stray file shows up here.
        EXPECT_EQ(plat::list_folder(folder), std::vector<std::string>{"run.log"});
    }
}

} // namespace
