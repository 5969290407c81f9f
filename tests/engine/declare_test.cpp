/*
 * Exercises the engine's helpers for temporary names, cleaning up temporary folders, deleting
 * trees, file sizes, number padding and special folders. The tests build real files, read-only
 * flags and symbolic links in a Scratch folder of their own, call the helper, then look at what is
 * left on disk. The temporary folder given to set_declare_temp_folder outlives the call, so the
 * name test clears it again at its end.
 */
#include "engine/core/declare.h"

#include "engine_test_util.h"

#include "platform/process.h"

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Creates the file, or empties an existing one, then stretches it to the wanted size without
// writing the data. A failed ASSERT leaves just this helper; the calling test runs on.
void touch(const std::string& path, std::int64_t size = 0)
{
    std::ofstream(path, std::ios::binary).flush();
    if (size > 0) {
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
    }
}

void make_read_only(const std::string& path) { ::chmod(path.c_str(), 0444); }
// Reads the owner's write bit instead of trying to open the file, so the answer is the same when
// the tests run as root. A missing file counts as not writable.
bool writable(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

TEST(TempNames, UniquePerCallAndThread)
{
    tvtest::Scratch s;
    tv::set_declare_temp_folder(s.dir());
    const std::string a = tv::temp_path(), b = tv::temp_path();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(s.dir() + "/tvp" + std::to_string(plat::process_id()), 0), 0u) << a;
    // Nine characters follow the two ids: with a four-digit process id and a five-digit thread id,
    // "/tvp" and the rest come to 4 + 4 + 5 + 9 = 22.
    EXPECT_EQ(a.size(), (s.dir() + "/tvp").size() + std::to_string(plat::process_id()).size() +
                            std::to_string(plat::thread_id()).size() + 9);

    // Sized before the threads start, so the references they capture stay valid; each thread fills
    // its own list and needs no lock.
    std::vector<std::vector<std::string>> names(4);
    std::vector<std::thread> threads;
    for (auto& list : names)
        threads.emplace_back([&list] {
            for (int i = 0; i < 20; ++i)
                list.push_back(tv::temp_path());
        });
    for (auto& t : threads)
        t.join();
    // The set drops duplicates, so 4 threads times 20 names must leave 80 entries.
    std::set<std::string> all;
    for (const auto& list : names)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 80u);
    tv::set_declare_temp_folder("");
    EXPECT_EQ(tv::temp_path().rfind("/tvp", 0), 0u); // no folder yet: the root
}

TEST(TempTree, CleanRemovesOnlyTheEnginesFiles)
{
    tvtest::Scratch s;
    const std::string t = s.path("temp");
    plat::force_directories(t + "/tvp123");
    plat::force_directories(t + "/tvp456");
    plat::force_directories(t + "/keep");
    plat::force_directories(s.path("outside"));
    for (const char* f : {"tvp1.bat", "00001.tif", "file001.svg", "photo.jpg", "keep/tvp2.txt", "keep/other.txt",
                          "tvp123/x.txt", "tvp456/tvp9.txt"})
        touch(t + "/" + f);
    touch(t + "/tvp_ro.txt");
    make_read_only(t + "/tvp_ro.txt");
    touch(t + "/ro.txt");
    make_read_only(t + "/ro.txt");
    // The name matches the engine's pattern on purpose: a clean-up that went through the link
    // would delete this file.
    touch(s.path("outside/tvp_victim.txt"));
    ASSERT_EQ(::symlink(s.path("outside").c_str(), (t + "/link").c_str()), 0);

    // The result is 1 although some entries stay. The read-only tvp_ro.txt goes too, and tvp456
    // goes because its one file was itself removable.
    EXPECT_EQ(tv::clean_temp_tree(t), 1);
    const std::vector<std::string> left = plat::list_folder(t);
    EXPECT_EQ(left, (std::vector<std::string>{"keep", "link", "photo.jpg", "ro.txt", "tvp123"}));
    EXPECT_TRUE(writable(t + "/ro.txt")); // no longer read-only
    EXPECT_EQ(plat::list_folder(t + "/keep"), std::vector<std::string>{"other.txt"});
    EXPECT_TRUE(plat::file_exists(t + "/tvp123/x.txt")); // a tvp folder that still holds files stays
    EXPECT_TRUE(plat::file_exists(s.path("outside/tvp_victim.txt"))); // links are not followed

    plat::delete_file(t + "/tvp123/x.txt");
    tv::clean_temp_tree(t);
    EXPECT_FALSE(plat::directory_exists(t + "/tvp123")); // emptied: removed
}

TEST(TempTree, DeleteTreeRemovesEverythingButNeverFollowsLinks)
{
    tvtest::Scratch s;
    const std::string t = s.path("tvp_pages");
    plat::force_directories(t + "/a/b");
    touch(t + "/a/b/page.tif");
    touch(t + "/ro.txt");
    make_read_only(t + "/ro.txt");
    plat::force_directories(s.path("outside"));
    touch(s.path("outside/precious.txt"));
    ASSERT_EQ(::symlink(s.path("outside").c_str(), (t + "/a/link").c_str()), 0);
    EXPECT_EQ(tv::delete_tree(t), 1);
    EXPECT_FALSE(plat::directory_exists(t));
    EXPECT_TRUE(plat::file_exists(s.path("outside/precious.txt")));
    // A folder that does not exist counts as deleted.
    EXPECT_EQ(tv::delete_tree(s.path("missing")), 1);
}

TEST(EngineFolders, SizesCountsAndPadding)
{
    tvtest::Scratch s;
    // The sizes are 1.5 and 2.5 MB. Expecting 2 for both rules out cutting off (1 and 2) as well
    // as rounding halves up (2 and 3).
    touch(s.path("one_and_half.bin"), 1536 * 1024);
    touch(s.path("two_and_half.bin"), 2560 * 1024);
    EXPECT_EQ(tv::file_size_mb(s.path("one_and_half.bin")), 2);
    EXPECT_EQ(tv::file_size_mb(s.path("two_and_half.bin")), 2);  // halves go to the even neighbour
    // The name may hold a wildcard; without a match the size is 0.
    EXPECT_EQ(tv::file_size(s.path("one_*.bin")), 1536 * 1024);
    EXPECT_EQ(tv::file_size(s.path("none*")), 0);
    EXPECT_GE(tv::cpu_count(), 1);
    EXPECT_FALSE(tv::is_xp_or_vista());
    EXPECT_EQ(tv::zero_pad(7, 3), "007");
    EXPECT_EQ(tv::zero_pad(12, 1), "12");
    // The width counts digits alone: 5 is padded to "005" and the sign goes in front.
    EXPECT_EQ(tv::zero_pad(-5, 3), "-005");
    // Scratch points these folders into itself through environment variables. Results end in a
    // slash, and an unknown folder number gives an empty string.
    EXPECT_EQ(tv::special_folder_path(tv::CSIDL_COMMON_APPDATA), s.path("common") + "/");
    EXPECT_EQ(tv::special_folder_path(tv::CSIDL_LOCAL_APPDATA), s.path("config") + "/Tervalon/");
    EXPECT_EQ(tv::special_folder_path(12345), "");
}

} // namespace
