// The watch-folder and file-manager menu lists: what they read from damaged
// files, what they write, which snapshots they delete, and how the item
// editors give the settings model back.
#include "frontend_env.h"

#include "frontend/settings/automation_lists.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

using namespace frontend;

namespace {

// Runs the watch-folder list, the file-manager menu list and the item editor session against real
// files in the test's folder. A list is filled by read_ini, changed through its selected index,
// and written by save, which is also the point where snapshots of removed entries are deleted. A
// session works directly in the caller's settings model: it puts defaults there, lets the test
// edit them, saves them as a snapshot and gives the old values back when it is destroyed. The
// plain text helpers and the drop order are tested without the fixture.
class AutomationLists : public FrontEnv {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // An ASSERT in a helper leaves only the helper, so the test itself goes on after a failed
    // write.
    void write_ini(const std::string& file, const std::string& text) const
    {
        ASSERT_TRUE(plat::write_text_file(file, text, plat::TextEncoding::Utf16LEBom));
    }
    void touch(const std::string& file) const { ASSERT_TRUE(plat::write_text_file(file, "x", plat::TextEncoding::Utf8)); }
    // Checks the encoding along with the text. UTF-8 is the assumed encoding, so a list saved
    // without its UTF-16 mark is reported even if its text is right. A missing file gives a text
    // that no expected content equals.
    static std::string text_of(const std::string& file)
    {
        plat::TextEncoding enc{};
        auto t = plat::read_text_file(file, plat::TextEncoding::Utf8, &enc);
        EXPECT_EQ(enc, plat::TextEncoding::Utf16LEBom) << file;
        return t.value_or("<missing>");
    }
};

TEST_F(AutomationLists, WatchListDropsIncompleteItemsAndRewritesInOrder)
{
    const std::string file = path("list.ini");
    // Section and key names are matched whatever their case, and blanks around a value are
    // dropped. The second folder has no cfg, so only two of the three entries survive.
    write_ini(file, "[MAIN]\nCount=3\non=1\n"
                    "[Folder1]\nPATH= /a \ncfg=/s/tvp1.cfg\nwrite_log=1\n"
                    "[folder2]\npath=/b\n"
                    "[folder3]\npath=/c\ncfg=/s/tvp3.cfg\nread_subfolders=0\nmask=*.jpg\n");
    TWatchFolderList list;
    ASSERT_EQ(list.read_ini(file), 0);
    ASSERT_EQ(list.items.size(), 2u);
    // A missing read_subfolders counts as "1", while a missing write_log counts as "0", as the
    // second item shows. "edit" marks an entry that came from a file; one made in a session
    // carries "new".
    EXPECT_EQ(list.items[0], (TWatchEntry{"/a", "/s/tvp1.cfg", "", "1", "", "", "", "", "1", "", "", "edit"}));
    EXPECT_EQ(list.items[1].path, "/c");
    EXPECT_EQ(list.items[1].read_subfolders, "0");
    EXPECT_EQ(list.items[1].write_log, "0");

    list.on1 = false;
    list.save(file);
    // Sections are numbered afresh on saving: the old folder3 becomes folder2, and count drops
    // from 3 to 2.
    EXPECT_EQ(text_of(file), "[main]\r\ncount=2\r\non=0\r\n\r\n"
                             "[folder1]\r\npath=/a\r\nread_subfolders=1\r\nmask=\r\nex_mask=\r\nex_subfolders=\r\n"
                             "cfg=/s/tvp1.cfg\r\nact=\r\nlog=\r\nwrite_log=1\r\noutput=\r\ndescription=\r\n\r\n"
                             "[folder2]\r\npath=/c\r\nread_subfolders=0\r\nmask=*.jpg\r\nex_mask=\r\nex_subfolders=\r\n"
                             "cfg=/s/tvp3.cfg\r\nact=\r\nlog=\r\nwrite_log=0\r\noutput=\r\ndescription=\r\n\r\n");

    // A failed read must also clear the items, or the entries of the previous file would remain.
    EXPECT_EQ(list.read_ini(path("missing.ini")), 1);
    EXPECT_TRUE(list.items.empty());
}

TEST_F(AutomationLists, RemovedSnapshotsGoOnlyAfterSaveAndOnlyInTheirFolder)
{
    // The closing slash is needed, because file names are simply appended to these folders.
    const std::string snaps = path("snaps/"), other = path("other/");
    std::filesystem::create_directories(snaps);
    std::filesystem::create_directories(other);
    // The last two names must survive the sweep: keep.cfg does not start with tvp, and tvp3.txt
    // has a different extension.
    for (const char* f : {"tvp1.cfg", "tvp1.act", "tvp2.cfg", "keep.cfg", "tvp3.txt"})
        touch(snaps + f);
    // The name fits the snapshot pattern, so only its folder can protect it.
    touch(other + "tvp9.cfg");
    const std::string file = path("list.ini");
    write_ini(file, "[main]\ncount=3\n[folder1]\npath=/a\ncfg=" + snaps + "tvp1.cfg\nact=" + snaps + "tvp1.act\n" +
                        "[folder2]\npath=/b\ncfg=" + other + "tvp9.cfg\n" + "[folder3]\npath=/c\ncfg=" + snaps +
                        "tvp2.cfg\n");
    TWatchFolderList list;
    list.snapshot_folder = snaps;
    list.read_ini(file);
    list.sel_ind = 0;
    // The selection stays at 0, so each call takes the entry that has just moved up: first tvp1,
    // then tvp9.
    list.remove_selected();
    list.remove_selected(); // the entry pointing outside the snapshot folder
    EXPECT_EQ(list.sel_ind, 0);
    EXPECT_TRUE(plat::file_exists(snaps + "tvp1.cfg")) << "nothing goes before Save";

    // Cancel: reading again shows every entry, and the files stay.
    list.read_ini(file);
    EXPECT_EQ(list.items.size(), 3u);
    // If the queue outlived the reload, the next save would delete snapshots of entries that are
    // listed again.
    EXPECT_TRUE(list.edit_files_to_delete.empty());

    list.remove_selected();
    list.remove_selected();
    list.save(file);
    EXPECT_FALSE(plat::file_exists(snaps + "tvp1.cfg"));
    EXPECT_FALSE(plat::file_exists(snaps + "tvp1.act"));
    EXPECT_TRUE(plat::file_exists(other + "tvp9.cfg")) << "a path from the list never reaches outside";
    list.read_ini(file);
    // Only the entry with tvp2.cfg is left.
    EXPECT_EQ(list.items.size(), 1u);

    // Removing the last one deletes the list and sweeps only the snapshots.
    list.remove_selected();
    list.save(file);
    EXPECT_FALSE(plat::file_exists(file));
    EXPECT_FALSE(plat::file_exists(snaps + "tvp2.cfg"));
    EXPECT_TRUE(plat::file_exists(snaps + "keep.cfg"));
    EXPECT_TRUE(plat::file_exists(snaps + "tvp3.txt"));
    EXPECT_TRUE(plat::file_exists(other + "tvp9.cfg"));
}

TEST_F(AutomationLists, SetOnKeepsTheListAndTheModel)
{
    const std::string file = path("list.ini");
    write_ini(file, "[main]\ncount=1\non=1\n[folder1]\npath=/a\ncfg=/s/tvp1.cfg\n");
    TMainSettings model;
    model.SetDefault();
    TWatchFolderList list;
    // The list has read nothing yet, so the switch has to reach a file whose items are not in
    // memory. Both the model flag and the key in the file must follow.
    list.set_on(model, file, false);
    EXPECT_FALSE(model.wfolders_on);
    EXPECT_EQ(list.read_ini(file), 0);
    EXPECT_EQ(plat::IniFile(file).read_string("main", "on", ""), "0");
}

TEST_F(AutomationLists, MenuListDescriptionsAndDroppedItems)
{
    const std::string jpg = path("tvpa.cfg"), webp = path("tvpb.cfg"), one = path("tvpa.act"),
                      three = path("tvpb.act");
    write_ini(jpg, "[Main]\nDest_ext=jpg\n");
    write_ini(webp, "[main]\ndest_ext=webp\n");
    // An action file holds one action per line, and the number of lines gives the count in the
    // description.
    ASSERT_TRUE(plat::write_lines(one, {"invert"}, plat::TextEncoding::Utf16LEBom));
    ASSERT_TRUE(plat::write_lines(three, {"invert", "blur(2)", "rotate(90)"}, plat::TextEncoding::Utf16LEBom));
    const std::string file = path("context.ini");
    // count says 6 but there are five sections, and Item2 has no name, so four items remain. Item4
    // and Item5 point to files that do not exist and are kept all the same.
    write_ini(file, "[main]\ncount=6\n"
                    "[Item1]\nname=A\ncfg=" + jpg + "\nact=" + one + "\nlog=0\nclose=1\n" +
                    "[Item2]\ncfg=" + jpg + "\n" +
                    "[ITEM3]\nNAME=B\nCFG=" + webp + "\nACT=" + three + "\nlog=1\nclose=0\n" +
                    "[Item4]\nname=C\ncfg=" + path("none.cfg") + "\n" +
                    "[Item5]\nname=D\ncfg=" + jpg + "\nact=" + path("none.act") + "\n");
    TContextMenuList list;
    ASSERT_EQ(list.read_ini(file), 0);
    std::vector<std::string> got;
    for (const auto& e : list.items)
        got.push_back(e.name + ": " + e.description);
    // The format comes from each cfg and the number from each act file. A missing cfg leaves the
    // format blank, and an absent or missing act file leaves the count out. Without log and close
    // keys both count as on, hence "show and close log" for C and D.
    EXPECT_EQ(got, (std::vector<std::string>{"A: Convert to JPG, 1 editing action",
                                             "B: Convert to WebP, 3 editing actions, show log",
                                             "C: Convert to , show and close log",
                                             "D: Convert to JPG, show and close log"}));
    EXPECT_EQ(list.sel_ind, 0);
    EXPECT_EQ(list.read_ini(path("missing.ini")), 1);
    // With no items there is nothing to select, so the index must be -1 and not 0.
    EXPECT_EQ(list.sel_ind, -1);
}

TEST_F(AutomationLists, MenuListSaveWritesBothFiles)
{
    TContextMenuList list;
    list.snapshot_folder = cmenu_folder;
    list.on1 = true;
    // The last two values, "new" and "d", do not appear in the file expected below: the state is
    // not saved, and the description is worked out again on reading.
    list.add_item({"My PNG", cmenu_folder + "tvp1.cfg", "", "1", "0", "new", "d"});
    list.save(context_ini, context_txt, true);
    EXPECT_EQ(text_of(context_ini), "[main]\r\npath=" + app_folder + "\r\ntemp=" + temp_dir +
                                        "\r\ncount=1\r\non=1\r\n\r\n[Item1]\r\nname=My PNG\r\ncfg=" + cmenu_folder +
                                        "tvp1.cfg\r\nact=\r\nlog=1\r\nclose=0\r\n\r\n");
    auto lines = plat::read_lines(context_txt);
    ASSERT_TRUE(lines);
    // Only the last line is checked, which is where the item's name must be.
    EXPECT_EQ(lines->back(), "My PNG");

    // The snapshot is created only now, so that its deletion can be observed.
    touch(cmenu_folder + "tvp1.cfg");
    list.remove_selected();
    // Saving an empty list removes the file instead of writing count=0, even though the list is
    // switched on.
    list.save(context_ini, context_txt, true);
    EXPECT_FALSE(plat::file_exists(context_ini));
    EXPECT_FALSE(plat::file_exists(cmenu_folder + "tvp1.cfg"));
}

// A dropped item goes in front of the target. Moving 0 to 2 puts a before c, giving "bac" with a
// at index 1; moving 0 to 1 puts a before b, where it already was. The selection goes along with
// the moved item.
TEST(AutomationText, MoveToAndDrop)
{
    struct Case {
        int from, to;
        const char* order;
        int sel;
    };
    const Case cases[] = {
        {2, 0, "cab", 0}, // the third onto the first becomes the first
        {0, 2, "bac", 1}, // the first onto the third becomes the second
        {1, 1, "abc", 0}, // onto itself nothing moves
        {0, 1, "abc", 0},
    };
    for (const Case& c : cases) {
        // Each case needs its own list, since drop reorders the one it works on.
        TContextMenuList list;
        for (const char* n : {"a", "b", "c"}) {
            TContextEntry e;
            e.name = n;
            list.add_item(e);
        }
        // Set after the items are added, so that every case starts with the first one selected.
        list.sel_ind = 0;
        list.drop(c.from, c.to);
        std::string order;
        for (const auto& e : list.items)
            order += e.name;
        EXPECT_EQ(order, c.order) << c.from << "->" << c.to;
        EXPECT_EQ(list.sel_ind, c.sel) << c.from << "->" << c.to;
    }
}

TEST(AutomationText, NamesFormatsAndDescriptions)
{
    EXPECT_EQ(update_name("JPG", "JPG", "PNG"), "PNG");
    // Every occurrence is replaced, whatever its case; a name without the old format, as in the
    // next line, is left alone.
    EXPECT_EQ(update_name("My jpg set of Jpg", "JPG", "PNG"), "My PNG set of PNG");
    EXPECT_EQ(update_name("Photos", "JPG", "PNG"), "Photos");
    EXPECT_EQ(format_display("webp"), "WebP");
    EXPECT_EQ(format_display("gltf"), "glTF");
    EXPECT_EQ(format_display("tif"), "TIF");
    EXPECT_TRUE(format_settings_enabled("PNG"));
    EXPECT_FALSE(format_settings_enabled("gltf"));
    EXPECT_FALSE(format_settings_enabled(""));
    EXPECT_EQ(watch_description("JPG", 1), "Convert to JPG, 1 editing actions");
    EXPECT_EQ(watch_description("JPG", 0), "Convert to JPG, no editing actions");
    // With the log off, the close flag adds nothing. The last argument is the wording for zero
    // actions and goes unused when there are some, as in the next case.
    EXPECT_EQ(context_description("JPG", 0, false, true, "no editing actions"), "Convert to JPG, no editing actions");
    EXPECT_EQ(context_description("PNG", 2, true, true, "no editing actions"),
              "Convert to PNG, 2 editing actions, show and close log");
}

TEST_F(AutomationLists, EditorSessionGivesTheWholeModelBack)
{
    TMainSettings model;
    model.SetDefault();
    // These values differ from what a new item starts with or are easy to recognise, so a field
    // that was not given back shows up in the file comparison.
    model.window_left = 77;
    model.last_exts = "png;jpg;";
    model.default_script = "/x/default.act";
    model.wfolders_on = model.context_on = false;
    model.dest_ext = "tif";
    const std::string before = path("before.cfg"), after = path("after.cfg");
    model.write_ini_settings(before, 1);

    const std::string snaps = path("snaps/");
    std::filesystem::create_directories(snaps);
    // Declared outside the block because the snapshot is examined after the session has ended.
    std::string cfg;
    {
        TItemSettingsSession s(model, snaps);
        EXPECT_EQ(model.dest_ext, "JPG") << "a new item starts from the defaults";
        // The session has no copy of its own for editing: save writes whatever the caller's model
        // holds at that moment.
        model.dest_ext = "png";
        s.load_output_folder("/out/far away");
        s.save();
        cfg = s.cfg_file;
        // The mask loses its blanks, and the two flags become "1" and "0".
        EXPECT_EQ(s.watch_results("/in", true, " *.jpg ", "", "", "/in/WatchFolderLog.txt", false, "/out/far away"),
                  (TWatchEntry{"/in", cfg, "", "1", "*.jpg", "", "", "/in/WatchFolderLog.txt", "0", "/out/far away",
                               "Convert to PNG, no editing actions", "new"}));
        const TContextEntry item = s.context_results(" My PNG ", false, true);
        EXPECT_EQ(item.name, "My PNG");
        EXPECT_EQ(item.close, "1") << "kept while the close box is disabled";
        EXPECT_EQ(item.description, "Convert to PNG, no editing actions");
    }
    // Must come after the closing brace, because the destructor is what puts the old values back.
    model.write_ini_settings(after, 1);
    EXPECT_EQ(text_of(after), text_of(before));

    EXPECT_EQ(plat::extract_file_path(cfg), snaps);
    const plat::IniFile snap(cfg);
    // The snapshot keeps "png" although the model is back at "tif".
    EXPECT_EQ(snap.read_string("Main", "Dest_ext", ""), "png");
    // Loading an output folder sets the option to 2 together with the path, whose blank must
    // survive.
    EXPECT_EQ(snap.read_string("Places", "Option1", ""), "2");
    EXPECT_EQ(snap.read_string("Places", "Folder1", ""), "/out/far away");
}

TEST_F(AutomationLists, CurrentSettingsBringTheWholeChainOrNothing)
{
    TMainSettings model;
    model.SetDefault();
    model.dest_ext = "bmp";
    const std::string snaps = path("snaps/");
    std::filesystem::create_directories(snaps);
    TItemSettingsSession s(model, snaps);
    s.load_current_settings({"invert", "rotate(90)"});
    // The constructor had replaced "bmp" with the defaults, so this value can only come from the
    // settings taken over at the start.
    EXPECT_EQ(model.dest_ext, "bmp");
    EXPECT_EQ(s.n_act, 2);
    plat::TextEncoding enc{};
    EXPECT_EQ(plat::read_text_file(s.act_file, plat::TextEncoding::Utf8, &enc), "invert\r\nrotate(90)\r\n");
    EXPECT_EQ(enc, plat::TextEncoding::Utf16LEBom);

    // A chain that cannot be written is reported and changes nothing.
    const std::string kept = s.act_file;
    std::filesystem::remove(kept);
    std::filesystem::create_directory(kept); // a folder where the file should go
    // A new value shows whether the failed call touches the model: had it loaded the settings
    // before writing the chain, "bmp" would be back.
    model.dest_ext = "gif";
    // Three actions are passed so that an unchanged count of 2 can be told from a new one.
    EXPECT_THROW(s.load_current_settings({"invert", "blur(1)", "crop(1;2;3;4)"}), std::runtime_error);
    EXPECT_EQ(s.n_act, 2);
    EXPECT_EQ(model.dest_ext, "gif");

    // An edited item copies its chain to a new name; a missing chain changes nothing.
    TItemSettingsSession t(model, snaps);
    // Both sessions work in the same model. Locals are destroyed in reverse order, so t gives its
    // values back before s does.
    EXPECT_EQ(t.load_act(path("none.act")), -1);
    EXPECT_TRUE(t.act_file.empty());
}

} // namespace
