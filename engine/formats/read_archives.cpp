// Archives and compound containers: unpacked with 7-Zip into a private
// folder, the members holding the picture are read and the folder removed.
#include "engine/formats/read_archives.h"

#include "engine/core/declare.h"
#include "engine/formats/qelread.h"
#include "engine/formats/qelread_library.h"
#include "engine/formats/read_pages.h"
#include "imaging/container/ixbitmap.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <chrono>
#include <thread>

namespace tv
{

namespace
{

// Reads pictures out of archives by unpacking them with 7-Zip into a temporary folder and picking
// the wanted members. Each reader holds an UnpackFolder, whose destructor removes the folder on
// every way out, so members must be read before the method returns. Plain image members are
// appended to the output TIFF directly; others may go through a second TQelRead that carries a
// nesting depth. Tool failures are swallowed, and the result usually rests on whether the output
// file exists.
constexpr std::string_view kDirect = ";jpeg;jpg;bmp;gif;jp2;pcx;png;tga;tif;tiff;ico;ppm;pbm;pgm;";

// The semicolons on both sides make the search match whole extensions: ";jp;" is not found
// although "jp2" is listed. A name without an extension gives ";;", which is not in the list
// either.
std::string key_of(const std::string& path)
{
    const std::string ext = file_ext_lower(path);
    return ";" + (ext.size() > 1 ? ext.substr(1) : ext) + ";";
}

/// The folder goes whatever happens inside the reader.
class UnpackFolder
{
  public:
    // Only picks the name; the folder itself comes into being when something is unpacked into it.
    UnpackFolder() : path_(temp_path()) {}
    ~UnpackFolder() { delete_tree(path_); }
    // Not copyable, as the destructor of a copy would delete the folder while the first object
    // still uses it.
    UnpackFolder(const UnpackFolder&) = delete;
    UnpackFolder& operator=(const UnpackFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

int result_of(const std::string& file)
{
    return plat::file_exists(file) ? TQelRead::kOk : TQelRead::kFailed;
}

/// A second reader for the members, one archive level deeper.
TQelRead nested_reader(const TQelRead& outer)
{
    TQelRead r;
    r.pSettings = outer.pSettings;
    r.apppath = outer.apppath;
    r.CS_pstoedit = outer.CS_pstoedit;
    r.vector2vector = outer.vector2vector;
    // The step that bounds recursion: zip_read and orb_read refuse once the depth reaches
    // kMaxArchiveDepth, so an archive nested in itself comes to an end.
    r.archive_depth = outer.archive_depth + 1;
    return r;
}

/// The member through the nested reader into a temporary TIFF, whose pages
/// join `tiff`; the temporary TIFF is removed.
void read_nested(TQelRead& nested, const std::string& member, const std::string& tiff)
{
    nested.s_file = member;
    // The reader is reused for several members, so each gets a fresh temporary output; otherwise
    // pages of one could be appended twice.
    nested.o_file = temp_path() + ".tif";
    try {
        nested.Read();
    } catch (const std::exception&) {
    }
    if (plat::file_exists(nested.o_file))
        append_all_pages(nested.o_file, tiff);
    plat::delete_file(nested.o_file);
}

/// One member read with content detection becomes the only page.
bool single_page(const std::string& member, const std::string& tiff)
{
    TIXBitmap image;
    // An empty name is simply false, which lets ora_read pass its choice on without testing it.
    return !member.empty() && load_page(member, image) && append_page(image, tiff);
}

} // namespace

// Mode "e" puts the members flat into the folder and "x" keeps their paths. The -y in the mode
// answers 7-Zip's questions, so it does not wait for input, and -o must touch the folder name
// without a space.
void unpack_archive(const std::string& mode, const std::string& archive, const std::string& folder)
{
    try {
        run_batch(utl_program("7za.bin") + " " + mode + " " + plat::quote_argument(archive) + " -o" +
                  plat::quote_argument(folder));
    } catch (const std::exception&) {
        // Judged by what the folder holds.
    }
}

// Lists this folder alone, not the ones below it. `ext` needs its dot and lower case: ".gau" also
// finds "A.GAU". An empty one takes any file.
std::vector<std::string> folder_files(const std::string& folder, const std::string& ext)
{
    std::vector<std::string> files;
    for (const std::string& name : plat::list_folder(folder)) {
        const std::string path = folder + "/" + name;
        if (plat::file_exists(path) && (ext.empty() || file_ext_lower(name) == ext))
            files.push_back(path);
    }
    return files;
}

int TQelRead::zip_read()
{
    // Checked before anything is unpacked, so an archive nested too deep costs no disk space.
    if (archive_depth >= kMaxArchiveDepth)
        return kFailed;
    UnpackFolder folder;
    try {
        unpack_archive("e -y", s_file, folder.path());
        TQelRead nested = nested_reader(*this);
        for (const std::string& member : folder_files(folder.path())) {
            if (kDirect.find(key_of(member)) != std::string_view::npos)
                append_all_pages(member, o_file);
            else
                read_nested(nested, member, o_file);
            // Removed as soon as it is read, to keep disk use down; the list was made beforehand,
            // so deleting does not disturb the loop.
            plat::delete_file(member);
        }
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::orb_read()
{
    if (archive_depth >= kMaxArchiveDepth)
        return kFailed;
    UnpackFolder folder;
    try {
        unpack_archive("e -y", s_file, folder.path());
        std::vector<std::string> movies;
        for (const std::string& member : folder_files(folder.path(), ".gau")) {
            const std::string swf = plat::change_file_ext(member, ".swf");
            // A member that cannot be renamed is left out. The renaming is finished before the
            // first movie is read.
            if (plat::rename_file(member, swf))
                movies.push_back(swf);
        }
        TQelRead nested = nested_reader(*this);
        for (const std::string& movie : movies)
            read_nested(nested, movie, o_file);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::ora_read()
{
    UnpackFolder folder;
    try {
        unpack_archive("e -y", s_file, folder.path());
        std::string merged, layer;
        for (const std::string& member : folder_files(folder.path(), ".png")) {
            const std::string name = plat::lower_ascii(plat::extract_file_name(member));
            if (name == "mergedimage.png")
                merged = member;
            else if (name == "layer000.png")
                layer = member;
        }
        // The merged picture is preferred and the first layer is the substitute. With neither,
        // nothing is written and the result is a failure.
        single_page(merged.empty() ? layer : merged, o_file);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::new_eip_read()
{
    UnpackFolder folder;
    try {
        unpack_archive("x -y", s_file, folder.path());
        std::vector<std::string> raws = folder_files(folder.path(), ".cr2");
        // The second extension is tried only when there is no file with the first. The last file
        // in the listing is used.
        if (raws.empty())
            raws = folder_files(folder.path(), ".iiq");
        if (raws.empty())
            return kFailed;
        s_file = raws.back();
        // The camera file is read here while it exists: after the folder goes
        // the image library has only the archive left.
        if (raw_read() != kOk)
            library_to_tiff(s_file, o_file);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::ifczip_read()
{
    const std::string zip = temp_path() + ".zip";
    UnpackFolder folder;
    int result = kFailed;
    try {
        plat::copy_file(s_file, zip);
        plat::force_directories(folder.path());
        unpack_archive("e -y", zip, folder.path());
        const std::vector<std::string> members = folder_files(folder.path());
        // Without members the path names a file that is not there, so stl_read is not handed the
        // archive itself.
        s_file = members.empty() ? folder.path() + "/none" : members.front();
        // The outcome is what stl_read returns, not whether an output file exists as in the other
        // readers here.
        result = stl_read();
    } catch (const std::exception&) {
    }
    plat::delete_file(zip);
    return result;
}

int TQelRead::new_prj_read()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    UnpackFolder folder;
    try {
        unpack_archive("x -y", s_file, folder.path());
        for (const std::string& image : folder_files(folder.path() + "/project/images")) {
            // Only files without an extension are taken as pages. One that cannot be loaded is
            // passed over and the rest still follow.
            if (!plat::extract_file_ext(plat::extract_file_name(image)).empty())
                continue;
            TIXBitmap page;
            if (load_page(image, page))
                append_page(page, o_file);
        }
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::imi_read()
{
    UnpackFolder folder;
    try {
        unpack_archive("x -y", s_file, folder.path());
        const std::vector<std::string> gifs = folder_files(folder.path(), ".gif");
        // The pages of the last GIF are all appended, whereas imd_read takes a single page from
        // its TIFF.
        if (!gifs.empty())
            append_all_pages(gifs.back(), o_file);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::imd_read()
{
    UnpackFolder folder;
    try {
        unpack_archive("x -y", s_file, folder.path());
        const std::vector<std::string> tifs = folder_files(folder.path(), ".tif");
        if (!tifs.empty())
            single_page(tifs.back(), o_file);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::new_mic_read()
{
    UnpackFolder folder;
    try {
        unpack_archive("e -y", s_file, folder.path());
        for (const std::string& member : folder_files(folder.path())) {
            // Unpacking flat brings the member named exactly "image", in any case, to the top
            // level whatever folder it was in. The first match ends the search.
            if (plat::lower_ascii(plat::extract_file_name(member)) == "image") {
                single_page(member, o_file);
                break;
            }
        }
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

} // namespace tv
