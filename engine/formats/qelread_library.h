#pragma once
/// What the reading step asks of the image library.
#include <string>
#include <string_view>

#include "imaging/codecs/codecsupport.h"

class TIXBitmap;
class TImageIO;

namespace tv {

/// What a page loaded by `io` needs before it goes into a TIFF: its
/// transparency, its colours and its pixels kept as they were read.
void prepare_tiff_page(TImageIO& io, TIXBitmap& page);

/// Loads the source with content detection and saves it to `tiff` when the
/// image has a size. True when saved; failures are false, never exceptions,
/// with the reader's reason in `why` when it gave one. With `native` the
/// codecs that can keep grey and palette pages as they are (not as RGB) do.
/// A `profile` (ICC bytes) that a decoder before this step could not pass on
/// becomes the first page's own, converted or kept as one read from the file.
bool library_to_tiff(const std::string& source, const std::string& tiff, std::string* why = nullptr,
                     bool native = false, const std::string& profile = {});
/// Decodes the source with `decode`, an own decoder of a format the image
/// library's table does not hold, and saves the image to `tiff`. Done only
/// when the TIFF is written; otherwise `why` says what the decoder found (or
/// why the file could not be read or the TIFF written) and no TIFF is left.
TIXDecodeEnd own_decoder_to_tiff(const std::string& source, const std::string& tiff,
                                 TIXDecodeEnd (*decode)(std::string_view, TIXBitmap&, std::string&),
                                 std::string& why);
/// The ICC profile a WebP file carries in its ICCP chunk; empty when none.
std::string webp_profile(const std::string& file);
/// A TIFF whose bits per sample times samples per pixel is 48 or more.
bool is_deep_tiff(const std::string& path);

} // namespace tv
