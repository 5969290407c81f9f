#pragma once
/// The desktop's thumbnails of files (the freedesktop thumbnail scheme).
#include <string>

namespace plat {

/// A PNG thumbnail of the file at about Size pixels: a current entry of the
/// thumbnail cache when there is one (its modification time must match the
/// file's), else what the desktop's thumbnailer for the file's MIME type makes
/// into TempPng. The path of the PNG, or "" when neither gives one.
std::string desktop_thumbnail(const std::string& path, int size, const std::string& temp_png);

/// The cache file name a thumbnail of the file has in a size folder: the MD5
/// of its file URI, in hexadecimal, with ".png".
std::string thumbnail_cache_name(const std::string& path);

}  // namespace plat
