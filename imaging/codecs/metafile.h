#pragma once
/// Content tests of the Windows metafile formats (rendering them is done elsewhere).
class TStream;

/// An enhanced metafile: first record type 1 with the signature " EMF" at offset
/// 40. The stream position is restored.
bool IXEMFProbe(TStream* Stream);
/// A Windows metafile: an optional 22-byte placeable header (key 0x9AC6CDD7),
/// then a standard header of type 1, header size 9 words and a zero 16-bit value
/// at offset 16. The stream position is restored.
bool IXWMFProbe(TStream* Stream);
