#include "frontend/main/vimbra_library.h"

#include "frontend/main/declare_new.h"

#include <dlfcn.h>

namespace frontend {

VimbraLibrary::VimbraLibrary()
{
    // The library stays mapped to the end of the process, as a linked one
    // would: what it keeps in its globals stays valid after the handle closes.
    handle_ = ::dlopen((app_folder + "libVimbra.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

VimbraLibrary::~VimbraLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void* VimbraLibrary::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

void VimbraLibrary::call(const char* name) const
{
    if (auto* fn = reinterpret_cast<void (*)()>(symbol(name)))
        fn();
}

void VimbraLibrary::create_bmp() const { call("create_bmp"); }

void VimbraLibrary::free_bmp() const { call("free_bmp"); }

} // namespace frontend
