// Page lists, destination names and file-name masks of one source file.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"

#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <sys/stat.h>

namespace tv {

namespace {

// Works out where a converted file and its thumbnails go, and tests a page number against a
// written page list. create_dest_filename cuts the source path into folder, base name and
// extension, lets ParseFileMask expand the masks, then settles letter case, extension and folder.
// The helpers here do the text work and return an empty string when there is nothing to give. The
// methods are const and read their options from the settings; the one thing written is the
// caller's array of thumbnail names. Some tags reach beyond the text: orientation needs the
// picture's header and the "o_" tags need the file's modification time.
bool istarts_with(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && plat::iequals(s.substr(0, prefix.size()), prefix);
}

/// The part of a folder path after its first separator ("/a/b/" gives "a/b/").
std::string path_information(const std::string& folder)
{
    // Folders of one or two characters, "/" among them, carry no path information.
    if (folder.size() <= 2)
        return std::string();
    const size_t p = folder.find('/');
    if (p == std::string::npos)
        return std::string();
    std::string rest = folder.substr(p + 1);
    // Further leading slashes go too, so the result can be put behind a folder that already ends
    // in "/".
    while (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    return rest;
}

std::string change_case_of(const TMainSettings& s, const std::string& name)
{
    if (!s.change_case)
        return name;
    // Option 2 means lower case; every other value means upper case.
    return s.case_option == 2 ? plat::lower_ascii(name) : plat::upper_ascii(name);
}

std::string ext_case(const TMainSettings& s, const std::string& ext)
{
    return s.lower_case_ext ? plat::lower_ascii(ext) : plat::upper_ascii(ext);
}

// Characters of a name are UTF-16 units, as the masks count them.
std::u16string u16(const std::string& s) { return plat::to_utf16(s); }
std::string u8(const std::u16string& s) { return plat::to_utf8(s); }

/// Copy(s, start, len) with 1-based start: clipped to the text.
std::u16string copy_of(const std::u16string& s, long long start, long long len)
{
    // A start below 1 moves to 1 without shortening the length: start -1 with length 3 still takes
    // the first three units.
    if (start < 1)
        start = 1;
    if (len <= 0 || start > static_cast<long long>(s.size()))
        return std::u16string();
    return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len));
}

// The first run of "#" becomes the page number counted from 1, padded to the length of the run; a
// second run and what follows it are dropped. With page index 4, "p##-#x" gives "p05-".
std::string page_format(const std::string& f, int page_index)
{
    const size_t h = f.find('#');
    if (h == std::string::npos)
        return f;
    size_t e = h;
    while (e < f.size() && f[e] == '#')
        ++e;
    std::string out = f.substr(0, h) + zero_pad(static_cast<long long>(page_index) + 1, static_cast<int>(e - h));
    const size_t next = f.find('#', e);
    out += f.substr(e, next == std::string::npos ? std::string::npos : next - e);
    return out;
}

bool file_time_local(const std::string& path, plat::LocalTime& t)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    // A time of exactly zero counts as unknown, like a failed stat, and t is left untouched.
    if (ms == 0)
        return false;
    t = plat::to_local(ms);
    return true;
}

// Each step cuts one part off the end, so n = 1 names the folder that holds the file. For
// "/a/b/c.jpg", 1 gives "b", 2 gives "a", and 3 reaches the root and gives an empty string.
std::string subfolder_name(const std::string& full_name, int n)
{
    std::string p = full_name;
    for (int i = 0; i < n; ++i) {
        if (p.empty() || p == "/")
            return std::string();
        const size_t slash = p.find_last_of('/');
        if (slash == std::string::npos)
            return std::string();
        p = slash == 0 ? std::string("/") : p.substr(0, slash);
    }
    if (p == "/")
        return std::string();
    return plat::extract_file_name(p);
}

} // namespace

// Items are single pages or ranges, where either end of a range may be left open: "5", "2-4", "7-"
// and "-3".
bool TMainSettings::in_list(int _page, const std::string& _list) const
{
    const std::string P = std::to_string(_page);
    // The added comma closes the last item, so the loop needs no special case for it. An empty
    // list becomes "," alone, and a comma at the front ends the scan without a match.
    std::string T = plat::trim(_list) + ",";
    for (size_t c = T.find(','); c != std::string::npos && c != 0; c = T.find(',')) {
        const std::string item = plat::trim(std::string_view(T).substr(0, c));
        T.erase(0, c + 1);
        if (item == P)
            return true;
        const size_t dash = item.find('-');
        if (dash == std::string::npos)
            continue;
        // -1 marks an end that is missing or not a number. In "-3" the dash is the first
        // character, so lo stays -1 and hi becomes 3.
        int lo = -1, hi = -1;
        if (!str_to_int_strict(plat::trim(std::string_view(item).substr(0, dash)), lo))
            lo = -1;
        if (!str_to_int_strict(plat::trim(std::string_view(item).substr(dash + 1)), hi))
            hi = -1;
        // Both ends must be in ascending order: "9-4" matches no page here, nor in the two
        // open-ended tests below. A lone "-" leaves both ends at -1 and matches nothing either.
        if (lo >= 0 && hi >= 0 && lo <= _page && _page <= hi)
            return true;
        if (lo >= 0 && hi < 0 && _page >= lo)
            return true;
        if (lo < 0 && hi > 0 && _page <= hi)
            return true;
    }
    return false;
}

// One pass from left to right copies plain text and replaces "#" runs and tags. Inserted text goes
// straight to the output and is not scanned again, so a "#" or "<" inside the source name stays as
// it is.
std::string TMainSettings::ParseFileMask(const std::string& _filename, const std::string& _mask,
                                         const std::string& _mask_prefix, const std::string& _mask_suffix,
                                         int _index, int _page_index, const std::string& _ext, int _nx, int _ny,
                                         const std::string& _full_name) const
{
    if (_filename.empty())
        return "null";
    std::string M = _mask_prefix + _mask + _mask_suffix;
    // With no mask at all the file keeps its source name.
    if (M.empty())
        M = "<filename>";
    const std::u16string name16 = u16(_filename);
    const long long len = static_cast<long long>(name16.size());

    std::string out;
    size_t i = 0;
    while (i < M.size()) {
        const size_t next = M.find_first_of("#<", i);
        if (next == std::string::npos) {
            out += M.substr(i);
            break;
        }
        out += M.substr(i, next - i);
        i = next;
        if (M[i] == '#') {
            size_t e = i;
            while (e < M.size() && M[e] == '#')
                ++e;
            // The run length sets the padding: "img###" with index 7 gives "img007".
            out += zero_pad(_index, static_cast<int>(e - i));
            i = e;
            continue;
        }
        const size_t close = M.find('>', i);
        // A "<" that is not closed is no tag: it and all that follows are copied unchanged, "#"
        // included.
        if (close == std::string::npos) {
            out += M.substr(i);
            break;
        }
        // Lower-casing lets tags match in any case, and it covers the parameters as well.
        const std::string tag = plat::lower_ascii(M.substr(i, close - i + 1));
        i = close + 1;

        // Parameters follow the first ":" up to the closing ">".
        const size_t colon = tag.find(':');
        // The length leaves out both the colon and the closing ">": "<first:3>" has 9 characters
        // and its colon at 6, so one character, "3", remains.
        const std::vector<std::string> params =
            colon == std::string::npos ? std::vector<std::string>()
                                       : split_action_params(std::string_view(tag).substr(colon + 1, tag.size() - colon - 2));
        // False for a missing parameter as well as for one that is not a number; each tag then
        // chooses its own fallback.
        auto num = [&](size_t k, int& v) { return k < params.size() && str_to_int_strict(params[k], v); };

        if (tag == "<filename>") {
            out += _filename;
        } else if (tag == "<ext>") {
            out += _ext.empty() ? std::string() : _ext.substr(_ext[0] == '.' ? 1 : 0);
        } else if (tag == "<orientation>") {
            // A square picture, or one whose size is unknown (0 by 0), counts as landscape.
            out += _nx < _ny ? "portrait" : "landscape";
        } else if (tag.rfind("<subfolder:", 0) == 0) {
            if (params.size() == 1) {
                int n = 1;
                if (!num(0, n))
                    n = 1;
                // Brings the level into 1 to 255: 258 becomes 2, while 256, zero and negative
                // values become 1.
                n %= 256;
                if (n <= 0)
                    n = 1;
                out += subfolder_name(_full_name, n);
            }
        } else if (tag.rfind("<subname:", 0) == 0) {
            if (params.size() == 2) {
                int s = 1, l = 0;
                if (!num(0, s))
                    s = 1;
                // A length that is not a number takes everything from the start position on; zero
                // or less gives the whole name. Start 3 and length 2 on "holiday" give "li".
                const bool l_ok = num(1, l);
                if (l_ok && l <= 0)
                    out += _filename;
                else
                    out += u8(copy_of(name16, s, l_ok ? l : len));
            }
        } else if (tag.rfind("<first:", 0) == 0) {
            if (params.size() == 1) {
                int n = 0;
                out += (num(0, n) && n > 0) ? u8(copy_of(name16, 1, n)) : _filename;
            }
        } else if (tag.rfind("<last:", 0) == 0) {
            if (params.size() == 1) {
                int n = 0;
                // The last 3 of "holiday" are "day". A count that reaches the full length, is not
                // positive or is not a number gives the whole name.
                out += (num(0, n) && n > 0 && n < len) ? u8(name16.substr(static_cast<size_t>(len - n))) : _filename;
            }
        } else if (tag.rfind("<skipfirst:", 0) == 0 || tag.rfind("<skiplast:", 0) == 0) {
            if (params.size() == 1) {
                int n = 0;
                const bool ok = num(0, n);
                // Skipping nothing keeps the whole name; skipping the full length or more adds
                // nothing, as does a count that is not a number. Character 5 of the tag, "f" or
                // "l", tells the two tags apart.
                if (ok && n <= 0)
                    out += _filename;
                else if (ok && n < len)
                    out += tag[5] == 'f' ? u8(name16.substr(static_cast<size_t>(n)))
                                         : u8(name16.substr(0, static_cast<size_t>(len - n)));
            }
        } else if (tag.rfind("<time:", 0) == 0 || tag.rfind("<date:", 0) == 0) {
            if (params.size() == 1)
                out += plat::format_date_time(params[0], plat::now_local());
        } else if (tag.rfind("<o_time:", 0) == 0 || tag.rfind("<o_date:", 0) == 0) {
            plat::LocalTime t;
            if (params.size() == 1 && file_time_local(_full_name, t))
                out += plat::format_date_time(params[0], t);
        } else if (tag.rfind("<page:", 0) == 0) {
            // The page tag yields text only when pages are saved separately; otherwise it vanishes
            // from the name.
            if (params.size() == 1 && save_separately)
                out += page_format(params[0], _page_index);
        }
        // Any other tag, "<tif_tag:...>" and "<exif_date_time>" among them,
        // produces nothing here.
    }
    return out;
}

std::string TMainSettings::create_dest_filename(const std::string& _filename, int _n_pr, int _page_index,
                                                const std::string& /*_path*/,
                                                std::array<std::string, kThumbSets>* thumb_filename_arr) const
{
    const std::string file_name = plat::extract_file_name(_filename);
    const std::string folder = plat::extract_file_path(_filename);
    const std::string info = path_information(folder);
    const std::string ext = file_ext_lower(file_name);
    // Cut by length, so the lower-cased extension serves even when the name has it in upper case.
    std::string base = file_name.substr(0, file_name.size() - ext.size());

    // An empty search text would be found at position 0 each time, so it is ruled out first.
    if (replace_file_name && !replace_file_name_str1.empty()) {
        size_t p = 0;
        // Each search begins at the front again, so matches formed by a replacement are replaced
        // too. The limit of 1000 ends cases that would never run out, such as "a" replaced by
        // "aa".
        for (int n = 0; n < 1000 && (p = base.find(replace_file_name_str1)) != std::string::npos; ++n)
            base.replace(p, replace_file_name_str1.size(), replace_file_name_str2);
    }

    int nx = 0, ny = 0;
    // The header is read only when the mask asks for the orientation, which saves opening the file
    // for other masks.
    if (plat::lower_ascii(mask_prefix + mask + mask_suffix).find("<orientation>") != std::string::npos &&
        plat::file_exists(_filename)) {
        const TImageHeader h = image_header_of(_filename);
        if (h.known) {
            nx = h.width;
            ny = h.height;
        }
    }

    // The folder part between the base folder of path options 2 and 3 and
    // the file's name; the path information when the file lies elsewhere.
    auto middle_part = [&]() -> std::string {
        std::string B = plat::with_slash(current_folder.empty() ? source_folder : current_folder);
        if (!B.empty() && istarts_with(_filename, B)) {
            // With base "/p/in/" and folder "/p/in/x/y/" this gives "x/y/"; a file directly in the
            // base folder gives an empty string.
            const std::string mid = folder.size() > B.size() ? folder.substr(B.size()) : std::string();
            return mid.empty() ? std::string() : plat::with_slash(mid);
        }
        return info;
    };

    if (thumb_filename_arr) {
        for (int i = 0; i < kThumbSets; ++i) {
            // Each thumbnail set has its own mask and counter; the prefix and suffix of the main
            // mask are not applied.
            std::string name = ParseFileMask(base, thumb_mask_arr[i], "", "", thumb_counter_arr[i] + _n_pr,
                                             _page_index, ext, nx, ny, _filename);
            name = change_case_of(*this, name) + "." + ext_case(*this, thumb_ext_arr[i]);
            const std::string F = plat::with_slash(thumb_folder_arr[i].empty() ? std::string("/") : thumb_folder_arr[i]);
            std::string mid;
            if (save_path_info)
                mid = save_path_info_option == 1 ? info : middle_part();
            (*thumb_filename_arr)[i] = F + mid + name;
        }
    }

    std::string name = ParseFileMask(base, mask, mask_prefix, mask_suffix, start_number + _n_pr, _page_index, ext,
                                     nx, ny, _filename);
    name = change_case_of(*this, name);
    // Only the text behind the first ">" is used as extension when dest_ext contains one.
    const size_t gt = dest_ext.find('>');
    const std::string dext = gt == std::string::npos ? dest_ext : dest_ext.substr(gt + 1);
    name += "." + ext_case(*this, dext);

    std::string dest_folder;
    if (same_as_source) {
        dest_folder = folder;
        if (!subfolder.empty())
            dest_folder = plat::with_slash(dest_folder) + subfolder;
    } else {
        dest_folder = plat::trim(dest_path);
    }
    if (dest_folder.empty())
        dest_folder = "/";
    dest_folder = plat::with_slash(dest_folder);

    if (!save_path_info)
        return dest_folder + name;
    // For "/p/in/x/a.jpg", destination "/out" and base "/p/in", option 1 gives "/out/p/in/x/" as
    // the folder and the other options give "/out/x/".
    if (save_path_info_option == 1)
        return dest_folder + info + name;
    return dest_folder + middle_part() + name;
}

} // namespace tv
