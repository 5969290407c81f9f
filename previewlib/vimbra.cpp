// Exported functions of the preview library.
#define VIMBRA_EXPORT extern "C" __attribute__((visibility("default")))

VIMBRA_EXPORT void FreeProcessBuff(void* buffer);

VIMBRA_EXPORT void FreeProcessBuff(void* buffer)
{
    // Buffers handed out by the library are allocated with new[] of bytes.
    delete[] static_cast<unsigned char*>(buffer);
}
