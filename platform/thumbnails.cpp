/*
 * Finds a preview PNG for a file, first in the desktop's thumbnail cache and then by running an
 * installed thumbnailer. desktop_thumbnail resolves the path, derives the cache name from its URI
 * and accepts a cached PNG only if the modification time stored in it matches the file's.
 * Otherwise the MIME type selects a ".thumbnailer" entry from the data folders, whose command
 * writes to the caller's temporary path. Failures at any stage end in an empty string.
 */
#include "platform/thumbnails.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"

namespace plat {

namespace {

// Memory allocated by GLib has to go back through g_free, not delete.
template <class T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
using GStr = std::unique_ptr<char, GFree<char>>;

// Resolves symbolic links as well, and gives "" when the path does not exist. realpath() allocates
// with malloc here, hence free() and not g_free.
std::string absolute(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string s = r;
  std::free(r);
  return s;
}

/// The tEXt "Thumb::MTime" of a PNG thumbnail, -1 when it has none.
long long png_mtime(const std::string& png) {
  std::ifstream f(png, std::ios::binary);
  char sig[8];
  if (!f.read(sig, 8) || std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8) != 0) return -1;
  // Writers put their text chunks before or after the image data.
  for (int chunks = 0; chunks < 4096; ++chunks) {
    // Each chunk starts with a four-byte big-endian length and a four-byte type; the data and a
    // four-byte CRC follow.
    unsigned char h[8];
    if (!f.read(reinterpret_cast<char*>(h), 8)) return -1;
    const std::uint32_t len = std::uint32_t(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3];
    const std::string type(reinterpret_cast<char*>(h + 4), 4);
    if (type == "IEND" || len > 0x7FFFFFFFu) return -1;
    if (type != "tEXt" || len > (1u << 16)) {
      // Skips the data and its CRC without loading them. Text chunks above 64 KiB are passed over
      // too, which bounds the allocation below.
      f.seekg(std::streamoff(len) + 4, std::ios::cur);
      continue;
    }
    std::string data(len, '\0');
    if (!f.read(data.data(), std::streamsize(len))) return -1;
    f.seekg(4, std::ios::cur);  // CRC
    // The length 13 is given because the keyword's closing NUL is part of the match; without it
    // the string would stop at the NUL and longer keywords would match too.
    if (type == "tEXt" && data.rfind(std::string("Thumb::MTime\0", 13), 0) == 0) {
      char* end = nullptr;
      const long long v = std::strtoll(data.c_str() + 13, &end, 10);
      // strtoll leaves `end` at the start when it finds no number, and that counts as no time
      // stored.
      return end && end != data.c_str() + 13 ? v : -1;
    }
  }
  return -1;
}

// A variable that is set but empty counts as unset. With neither available the result is "", and
// desktop_thumbnail skips the cache.
std::string cache_dir() {
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return std::string(x) + "/thumbnails";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.cache/thumbnails";
  return {};
}

// The user's own folder comes first, so its thumbnailers are tried before the system's.
std::vector<std::string> data_dirs() {
  std::vector<std::string> dirs;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) dirs.emplace_back(x);
  else if (const char* h = std::getenv("HOME"); h && *h) dirs.push_back(std::string(h) + "/.local/share");
  std::string list = std::getenv("XDG_DATA_DIRS") && *std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS")
                                                                                  : "/usr/local/share:/usr/share";
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t to = list.find(':', from);
    std::string d = list.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // Empty entries are dropped: "/a::/b" gives "/a" and "/b".
    if (!d.empty()) dirs.push_back(d);
    if (to == std::string::npos) break;
    from = to + 1;
  }
  return dirs;
}

std::string mime_type_of(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                      nullptr);
  std::string mime;
  if (info) {
    if (const char* ct = g_file_info_get_content_type(info)) {
      // The content type string belongs to `info`, so the MIME type is converted and copied before
      // the unref below.
      GStr m(g_content_type_get_mime_type(ct));
      if (m) mime = m.get();
    }
    g_object_unref(info);
  }
  g_object_unref(file);
  return mime;
}

/// Runs the thumbnailer of the MIME type; true when it made the PNG.
bool run_thumbnailer(const std::string& path, const std::string& mime, int size, const std::string& out) {
  // Needs an absolute path, as GLib makes no URI from a relative one; desktop_thumbnail passes the
  // resolved path.
  GStr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return false;
  for (const std::string& dir : data_dirs()) {
    const std::string folder = dir + "/thumbnailers";
    for (const std::string& name : list_folder(folder)) {
      if (extract_file_ext(name) != ".thumbnailer") continue;
      GKeyFile* kf = g_key_file_new();
      // Frees the key file on every `continue` and return below.
      std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> keys(kf, g_key_file_free);
      if (!g_key_file_load_from_file(kf, (folder + "/" + name).c_str(), G_KEY_FILE_NONE, nullptr)) continue;
      gsize n = 0;
      gchar** types = g_key_file_get_string_list(kf, "Thumbnailer Entry", "MimeType", &n, nullptr);
      bool match = false;
      // The comparison is exact. Without a MimeType key n stays 0, the list is not touched, and
      // g_strfreev accepts the null.
      for (gsize i = 0; i < n; ++i) match = match || mime == types[i];
      g_strfreev(types);
      if (!match) continue;
      GStr exec(g_key_file_get_string(kf, "Thumbnailer Entry", "Exec", nullptr));
      if (!exec) continue;
      gint argc = 0;
      gchar** argv = nullptr;
      // Splits the command by shell quoting rules but runs no shell.
      if (!g_shell_parse_argv(exec.get(), &argc, &argv, nullptr)) continue;
      // Each placeholder becomes one whole argument: names never reach a shell.
      std::vector<std::string> args;
      for (gint i = 0; i < argc; ++i) {
        std::string a;
        for (const char* p = argv[i]; *p; ++p) {
          // A "%" at the very end of an argument stays as it is; unknown codes are dropped.
          // Inserted text is not scanned again, so a "%o" inside a file name stays literal.
          if (*p != '%' || !p[1]) {
            a += *p;
            continue;
          }
          switch (*++p) {
            case 'i': a += path; break;
            case 'u': a += uri.get(); break;
            case 'o': a += out; break;
            case 's': a += std::to_string(size); break;
            case '%': a += '%'; break;
            default: break;
          }
        }
        args.push_back(a);
      }
      g_strfreev(argv);
      auto child = ChildProcess::start(args);
      if (!child) continue;
      if (!child->wait_for(30000)) {
        child->kill_tree();
        continue;
      }
      // Exit code 0 alone is not enough: the output must also have content. Otherwise the search
      // goes on to the next matching entry.
      if (child->exit_code() == 0 && file_size_of(out) > 0) return true;
    }
  }
  return false;
}

}  // namespace

std::string thumbnail_cache_name(const std::string& path) {
  const std::string abs = absolute(path);
  // A missing file falls back to the path as given, which still yields a name if it is absolute
  // and "" if it is relative.
  GStr uri(g_filename_to_uri(abs.empty() ? path.c_str() : abs.c_str(), nullptr, nullptr));
  if (!uri) return {};
  GStr md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.get(), -1));
  return md5 ? std::string(md5.get()) + ".png" : std::string();
}

std::string desktop_thumbnail(const std::string& path, int size, const std::string& temp_png) {
  const std::string abs = absolute(path);
  struct stat st{};
  if (abs.empty() || ::stat(abs.c_str(), &st) != 0) return {};
  // The cache folders from the one that fits the size upwards, then the smaller ones.
  const std::string root = cache_dir(), name = thumbnail_cache_name(abs);
  if (!root.empty() && !name.empty()) {
    static const struct {
      const char* dir;
      int px;
    } kFolders[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    // For size 200 the order is large, x-large, xx-large, then normal: shrinking a bigger picture
    // comes before enlarging a smaller one. The PNG returned may therefore be larger or smaller
    // than `size`.
    std::vector<std::string> order;
    for (const auto& f : kFolders)
      if (f.px >= size) order.push_back(f.dir);
    for (int i = 3; i >= 0; --i)
      if (kFolders[i].px < size) order.push_back(kFolders[i].dir);
    for (const std::string& d : order) {
      const std::string png = root + "/" + d + "/" + name;
      // A thumbnail with another time, or with none stored, belongs to an earlier state of the
      // file and is passed over.
      if (file_exists(png) && png_mtime(png) == static_cast<long long>(st.st_mtime)) return png;
    }
  }
  const std::string mime = mime_type_of(abs);
  // An empty `temp_png` limits the call to the cache.
  if (mime.empty() || temp_png.empty()) return {};
  // A file left from an earlier call would otherwise pass the size check in run_thumbnailer as a
  // new result.
  delete_file(temp_png);
  return run_thumbnailer(abs, mime, size, temp_png) ? temp_png : std::string();
}

}  // namespace plat
