// Signature scan of ".001" fax documents, shared by the reading step and
// the whole-file conversion into TIFF.
#include "engine/tools/oo1_scan.h"

#include "engine/core/declare.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "platform/cmdline.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace tv {

namespace {

// Finds where each embedded picture begins and ends, then writes such a range out as a file of its
// own. The scan yields inclusive byte offsets; the conversion copies one range and sends a LEAD
// picture through an outside decoder. Scan and copy both hold about this many bytes (10 MiB) at
// most, whatever the file's size.
constexpr std::int64_t kWindow = 10485760;
// A signature is judged on up to nine bytes from its position.
constexpr std::int64_t kReach = 9;

/// 0 none, 1 TIFF, 2 LEAD at p (at least kReach + 1 bytes readable there).
int signature_at(const unsigned char* p)
{
    if (p[0] != 0)
        return 0;
    if ((p[1] == 0x49 && p[2] == 0x49 && p[3] == 0x2A && p[4] == 0x00) ||
        (p[1] == 0x4D && p[2] == 0x4D && p[3] == 0x00 && p[4] == 0x2A))
        return 1;
    // The second form leaves p[1] to p[4] open, so its segment starts four bytes before the
    // matched ones.
    if ((p[1] == 0xFF && p[2] == 0xFE && p[3] == 0x00 && p[4] == 0x1F) ||
        (p[5] == 0x4C && p[6] == 0x45 && p[7] == 0x41 && p[8] == 0x2C))
        return 2;
    return 0;
}

} // namespace

bool scan_001_segments(const std::string& path, std::vector<TOo1Segment>& segments)
{
    segments.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::int64_t size = in.tellg();
    in.seekg(0);
    // Windows overlap by the signature's reach, so one that straddles two
    // windows is still seen whole.
    std::vector<unsigned char> buf(size_t(std::min(size, kWindow) + kReach));
    std::int64_t base = 0;
    bool open = false;
    std::int64_t skip_to = 0;
    while (base < size) {
        const std::int64_t want = std::min<std::int64_t>(std::int64_t(buf.size()), size - base);
        in.seekg(base);
        if (!in.read(reinterpret_cast<char*>(buf.data()), want))
            break;
        const std::int64_t end = std::min(base + kWindow, size);
        for (std::int64_t pos = std::max(base, skip_to); pos < end; ++pos) {
            // Positions up to ten bytes before the end of the file.
            if (pos + 10 > size)
                break;
            // Ten bytes from pos must lie in what was read: with a full buffer of kWindow + 9
            // bytes, the window's last position, kWindow - 1, still passes.
            if (pos - base + kReach >= want)
                break;
            const int kind = signature_at(buf.data() + (pos - base));
            if (kind == 0)
                continue;
            if (open)
                segments.back().last = pos - 1;
            // With the leading zero at offset 100, the segment before ends at 99 and this one
            // begins at 101. Its end is provisional until another signature follows.
            segments.push_back({pos + 1, size - 1, kind == 2});
            open = true;
            // The loop goes on at pos + 5; skip_to carries that across a window's edge, so the
            // bytes of a signature just found are not judged again.
            skip_to = pos + 5;
            pos += 4;
        }
        base = end;
    }
    if (open)
        segments.back().last = size - 1;
    return in.good() || in.eof();
}

bool copy_byte_range(const std::string& source, std::int64_t first, std::int64_t last, const std::string& destination)
{
    // Opening the destination empties it before the range is checked, so it must not be the
    // source, and a false return can leave it empty or cut short.
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!in || !out || last < first)
        return false;
    in.seekg(first);
    std::vector<char> buf(size_t(std::min<std::int64_t>(kWindow, last - first + 1)));
    for (std::int64_t left = last - first + 1; left > 0;) {
        const std::int64_t n = std::min<std::int64_t>(left, std::int64_t(buf.size()));
        if (!in.read(buf.data(), n) || !out.write(buf.data(), n))
            return false;
        left -= n;
    }
    // Closing flushes the last bytes, so a late write error still shows in the state returned.
    out.close();
    return bool(out);
}

bool oo1_segment_to_tiff(const std::string& source, const TOo1Segment& segment, const std::string& tif)
{
    if (!copy_byte_range(source, segment.first, segment.last, tif))
        return false;
    if (!segment.lead)
        return true;
    const std::string lead = temp_path() + ".tif";
    // The copied bytes move aside because the decoder writes its own output under tif.
    if (!plat::rename_file(tif, lead))
        return false;
    run_and_wait_stoppable(utl_program("cmp_read.bin") + " " + plat::quote_argument(lead) + " " +
                           plat::quote_argument(tif) + " 100");
    plat::delete_file(lead);
    return true;
}

bool is_tiff_file(const std::string& file)
{
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->ParamsFromFileFormat(file, ftTIFF);
        return !io->Aborting() && io->Params().FileType() == ftTIFF;
    } catch (...) {
        return false;
    }
}

} // namespace tv
