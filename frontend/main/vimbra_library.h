#pragma once
/// The preview library "libVimbra.so" beside the program, opened at run time:
/// a library or function that is missing leaves its calls without effect.
#include <string>

namespace frontend {

class VimbraLibrary {
public:
    /// Opens the library in the program folder (init_paths must have run).
    VimbraLibrary();
    ~VimbraLibrary();
    VimbraLibrary(const VimbraLibrary&) = delete;
    VimbraLibrary& operator=(const VimbraLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    /// The exported function of that name, or null.
    void* symbol(const char* name) const;

    /// The library's working and stylize images: created once at start,
    /// freed once at the end.
    void create_bmp() const;
    void free_bmp() const;

private:
    void call(const char* name) const;
    void* handle_ = nullptr;
};

} // namespace frontend
