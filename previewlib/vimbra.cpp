// Exported functions of the preview library.
#include "imaging/container/ixlibrary.h"

#define VIMBRA_EXPORT extern "C" __attribute__((visibility("default")))

// The imaging library starts when the shared library is loaded and stops when it
// is unloaded, whatever program loads it.
__attribute__((constructor)) static void VimbraLoad()
{
    LibraryInitialize();
}

__attribute__((destructor)) static void VimbraUnload()
{
    LibraryFinalize();
}

VIMBRA_EXPORT void FreeProcessBuff(void* buffer);

VIMBRA_EXPORT void FreeProcessBuff(void* buffer)
{
    // Buffers handed out by the library are allocated with new[] of bytes.
    delete[] static_cast<unsigned char*>(buffer);
}
