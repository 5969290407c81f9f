// The tool wrappers of build/bin/utl, run as the engine runs them: argv already
// split, one call per row. Each row makes its fixture with the packaged tools,
// calls one wrapper with the argument list the engine builds, and checks the
// file it expects. A row whose Debian program is missing is skipped.

#include "hostile_documents.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Runs command-line wrappers as separate processes and judges them by exit code, output streams
// and the files they write. A table of rows pairs a fixture maker with an argument list, an
// expected exit code and a check; the parameterised test builds the fixture in a fresh work
// folder, expands the arguments, spawns the wrapper there and then applies the check. Makers and
// checks are closures that share nothing but the work folder's path, so they combine freely. The
// fixture has to be finished before the folder is listed, because a failing row is compared with
// that listing. A last test walks the wrapper folder itself and looks at shebang lines and execute
// bits.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The root of the programs under test, from a macro the build has to define as a string. Besides
// naming the wrapper of a row, it gives the paths of two helpers that are passed as arguments: the
// PDF/A definition file and the Ghostscript wrapper that is handed to pstoedit.
const fs::path kUtl = fs::path(TERVALON_BIN_DIR) / "utl";

// Blanks, both quote kinds, "$", a backtick and non-ASCII: a wrapper that
// re-splits or evaluates its arguments loses or changes this name.
const std::string kOdd = "od d 'q' \"w\" $HOME `x` \xC3\xBC\xE2\x82\xAC";

// What one finished process left behind. Both texts are complete, since they are read after the
// process has ended.
struct Outcome {
    // Stays -1 when the process could not be started. That value lies outside the 0 to 255 of a
    // real exit, so a row that expects 0, 1, 2 or 127 cannot match it by accident.
    int exit = -1;
    std::string out;
    std::string err;
};

// Reads a whole file as raw bytes, zero bytes and carriage returns included. A file that cannot be
// opened gives an empty string rather than an error, so a caller that must tell a missing file
// from an empty one has to ask fs::exists first, as starts_with does.
std::string slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Writes the bytes unchanged and replaces a file already there. Parent folders are made on the
// way, which is why a fixture can be called "images/in.pdf" or "out/.keep" without a step of its
// own; the latter is how rows create an otherwise empty folder.
void spit(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// Runs argv without a shell in `cwd`, stdin from /dev/null, stdout and stderr
// caught in files beside the work folder.
Outcome run(const std::vector<std::string>& argv, const fs::path& cwd)
{
    // The capture files sit next to the work folder and not in it: for ".../work" they are
    // ".../work.stdout" and ".../work.stderr". Inside it they would be caught by a wildcard such
    // as "*.jpg" or show up in the listing that a failed run is compared with.
    const fs::path out = cwd.parent_path() / (cwd.filename().string() + ".stdout");
    const fs::path err = cwd.parent_path() / (cwd.filename().string() + ".stderr");
    posix_spawn_file_actions_t fa;
    // The child carries these actions out in the order they are added. The redirections come
    // before the change of folder, so a relative capture path would still be resolved against the
    // folder of the test process.
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The folder changes in the child alone, and the test process keeps its own. Rows depend on
    // it: the wildcard of the append row, the bare "nva2pdf.sed" and the bare "s.pov" are looked
    // up in the current folder.
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> args;
    // posix_spawn wants pointers to non-const characters though it does not write through them.
    // The pointers refer to the strings in `argv`, which outlives the call, and the list has to
    // end with a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Outcome r;
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path; that is why the tools are
    // written as "/usr/bin/...". The child gets the environment of the test process as it is at
    // this moment, which is how a variable set by a fixture reaches the wrapper. On an error the
    // wait is skipped and the exit code stays -1.
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
        int status = 0;
        // A signal can interrupt the wait before the child has ended. Without the retry `status`
        // would still be 0 and would read as a successful exit.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A death by signal is mapped as a shell does it, 128 plus the signal number: signal 11
        // gives 139. So a crash is non-zero and cannot be taken for success or for the stub's 127.
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    // The captures are read into memory first and removed next, so that another run in the same
    // folder starts clean and nothing is left beside the work folder.
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// A packaged tool that makes a fixture or serves as the oracle.
std::string tool(const fs::path& dir, std::vector<std::string> argv)
{
    // The list must hold at least the program's path, because the failure message names argv[0].
    Outcome r = run(argv, dir);
    // A failing tool is recorded without stopping, and its output is returned all the same. In a
    // fixture the test body looks for such a failure right afterwards and stops there; inside a
    // check the test is marked as failed while the check goes on with whatever text came back.
    if (r.exit != 0) ADD_FAILURE() << argv[0] << " failed: " << r.err;
    return r.out;
}

// Lists files and folders at any depth by their path relative to `dir`. The iterator's order is
// unspecified, so the names are sorted to make two listings comparable. Names are all it holds: a
// file whose contents changed looks the same here, and a row that cares needs a check.
std::vector<std::string> files_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

using Check = std::function<testing::AssertionResult(const fs::path& dir, const Outcome& r)>;

// An empty `magic` equals the empty head of whatever file exists, so it serves as a plain test for
// existence. A file shorter than `magic` gives a shorter head and fails. PrintToString escapes
// binary bytes, which keeps the message readable.
testing::AssertionResult starts_with(const fs::path& p, const std::string& magic)
{
    if (!fs::exists(p)) return testing::AssertionFailure() << p << " missing";
    // The length comes from the string object, so a magic with zero bytes works only if it was
    // built with the "s" suffix or an explicit length; a plain literal is cut at its first zero
    // byte.
    const std::string head = slurp(p).substr(0, magic.size());
    if (head != magic) return testing::AssertionFailure() << p << " starts with " << testing::PrintToString(head);
    return testing::AssertionSuccess();
}

// A byte search over the whole file, so it finds plain names and keys but not text inside a
// compressed stream. A missing file reads as empty and is reported as lacking the text.
testing::AssertionResult holds(const fs::path& p, const std::string& text)
{
    if (slurp(p).find(text) == std::string::npos)
        return testing::AssertionFailure() << p << " lacks " << testing::PrintToString(text);
    return testing::AssertionSuccess();
}

// "WxH" of every frame or page, blank-separated, read back by GraphicsMagick (which
// has no pixel limits of its own and reads PDF through Ghostscript).
std::string frames(const fs::path& p)
{
    // The format ends in a blank so that the sizes of several frames do not run together: two
    // frames arrive as "8x8 8x8 ", and the loop below cuts the tail to give "8x8 8x8". Expected
    // strings in the rows are therefore written without a trailing blank. If the reader cannot
    // open the file, tool() also marks the test as failed.
    std::string s = tool(p.parent_path(), {"/usr/bin/gm", "identify", "-format", "%wx%h ", p.string()});
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// Builds the check used most widely in the table. An empty `sizes` or `text` turns that part off,
// and an empty `magic` leaves the bare demand that the file exists.
Check file_is(std::string name, std::string magic, std::string sizes = {}, std::string text = {})
{
    // The closure copies its strings, because it is kept in a row and runs long after this call
    // has returned. The process outcome is ignored, as the test body judges the exit code itself.
    return [=](const fs::path& dir, const Outcome&) {
        const fs::path p = dir / name;
        // The cheap look at the head comes first, and the outside reader is started last and only
        // when sizes were given. A missing file is thus reported as missing and not as a reader's
        // error.
        if (auto m = starts_with(p, magic); !m) return m;
        if (!text.empty()) {
            if (auto m = holds(p, text); !m) return m;
        }
        if (!sizes.empty() && frames(p) != sizes)
            return testing::AssertionFailure() << p << " frames " << testing::PrintToString(frames(p))
                                               << ", expected " << testing::PrintToString(sizes);
        return testing::AssertionSuccess();
    };
}

// Compares the whole of stdout byte for byte, line ends included, so "baa\n" does not match "baa".
// With an empty string it states that a failing wrapper printed nothing a caller could take for a
// result.
Check stdout_is(std::string expected)
{
    return [=](const fs::path&, const Outcome& r) {
        if (r.out == expected) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "stdout " << testing::PrintToString(r.out);
    };
}

// Joins two checks into one of the same type, so calls can be nested for three or more. When the
// first fails the second does not run, which lets the second rely on files the first has found.
Check both(Check a, Check b)
{
    return [=](const fs::path& dir, const Outcome& r) {
        if (auto m = a(dir, r); !m) return m;
        return b(dir, r);
    };
}

// Fixtures.
using Maker = std::function<void(const fs::path& dir)>;

// `spec` is a size and an image operand parted by a blank, and the blank has to be there. What
// follows in `extra` is placed after that operand and before the output name: {"-size", "8x8",
// "xc:blue"} adds a second frame, and {"-density", "72"} sets the resolution of the picture.
Maker image(std::string name, std::string spec, std::vector<std::string> extra = {})
{
    return [=](const fs::path& dir) {
        std::vector<std::string> argv = {"/usr/bin/gm", "convert", "-size"};
        // Splits at the first blank: "40x30 xc:red" gives "40x30" for -size and "xc:red" as the
        // operand. Later blanks would stay in the operand.
        argv.push_back(spec.substr(0, spec.find(' ')));
        argv.push_back(spec.substr(spec.find(' ') + 1));
        argv.insert(argv.end(), extra.begin(), extra.end());
        // GraphicsMagick takes the output format from the extension of this name, so the same
        // maker writes PNG, JPEG, TIFF, GIF, BMP or PBM fixtures.
        argv.push_back((dir / name).string());
        fs::create_directories((dir / name).parent_path());
        tool(dir, argv);
    };
}

// A fixture of fixed bytes. For content with zero bytes the argument must be a string that knows
// its length, as in the rows that use the "s" suffix.
Maker text(std::string name, std::string bytes)
{
    return [=](const fs::path& dir) { spit(dir / name, bytes); };
}

// Runs the makers strictly in the given order in one folder. Order matters: a later maker often
// feeds on the file of an earlier one, such as a picture that is then packed or encoded.
Maker all(std::vector<Maker> makers)
{
    return [=](const fs::path& dir) {
        for (const auto& m : makers) m(dir);
    };
}

// PostScript of n pages, each 144 x 72 points with a filled box.
std::string pages_ps(int n)
{
    std::string ps = "%!PS-Adobe-3.0\n<< /PageSize [144 72] >> setpagedevice\n";
    // Each page has a box 50 x 30 points with its corner at (10, 10), so the ink spans 10 to 60
    // across and 10 to 40 up. Rows that measure the vector output depend on these numbers. The
    // page size is set once before the loop and holds for the pages that follow.
    for (int i = 0; i < n; ++i) ps += "10 10 50 30 rectfill showpage\n";
    return ps;
}

// The bounding box of 144 x 72 points is filled completely with blue. Cropped to the box, it gives
// 144x72 pixels at 72 dpi and 72x36 at 36 dpi, the sizes that the Ghostscript rows expect.
const std::string kEps =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 72\n"
    "0 0 1 setrgbcolor 0 0 144 72 rectfill\n%%EOF\n";

// Makes a PDF of `pages` pages from the PostScript above. `name` need not end in ".pdf": one row
// stores the PDF as "doc.tif" to see that the content decides.
Maker pdf(std::string name, int pages)
{
    return [=](const fs::path& dir) {
        // The intermediate "pages.ps" is removed again below, so it cannot pass for a product of
        // the wrapper. Its fixed name is free for the next call, since makers run one after the
        // other; a fixture must not use that name itself.
        spit(dir / "pages.ps", pages_ps(pages));
        tool(dir, {"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                   "-sOutputFile=" + (dir / name).string(), (dir / "pages.ps").string()});
        fs::remove(dir / "pages.ps");
    };
}

// A RAR 4 archive with stored members, written byte by byte: nothing on this
// platform creates RAR files.
std::string rar(const std::vector<std::pair<std::string, std::string>>& members)
{
    // Bitwise CRC-32 with the reflected polynomial, needed for both the block headers and the
    // members' data.
    auto crc32 = [](const std::string& s) {
        unsigned c = 0xFFFFFFFFu;
        for (unsigned char b : s) {
            c ^= b;
            // The subtraction makes a mask without a branch: a low bit of 1 gives 0 - 1, all ones,
            // and the polynomial is mixed in; a low bit of 0 gives 0 and leaves just the shift.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // Writes the low `n` bytes of a number with the least significant first, whatever the byte
    // order of the machine: le(0x8000, 2) gives the bytes 00 80. Higher bytes are dropped without
    // a word, so `n` has to be wide enough for the value.
    auto le = [](unsigned v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // Assembles one block: a two-byte checksum, the header, and data that the header size does not
    // count.
    auto block = [&](int type, unsigned flags, const std::string& body, const std::string& data) {
        // The 7 stands for the fixed part of a header: 2 bytes of checksum, 1 of type, 2 of flags
        // and 2 of size. The six-byte body of the first block thus gives a size of 13. If `body`
        // grows the size follows by itself.
        std::string h = le(type, 1) + le(flags, 2) + le(7 + body.size(), 2) + body;
        // The checksum is the low half of the CRC over the header from the type byte on. It cannot
        // cover itself, so the header has to be complete before this line.
        return le(crc32(h) & 0xFFFF, 2) + h + data;
    };
    // The signature ends in a zero byte, so its length of 7 is given explicitly; taken as a plain
    // literal it would lose that byte and the archive would not be recognised.
    std::string out = std::string("Rar!\x1A\x07\x00", 7) + block(0x73, 0, std::string(6, '\0'), "");
    for (const auto& [name, data] : members) {
        // The DOS date holds the years since 1980 in its top bits, so 44 stands for 2024, followed
        // by month 1 and day 1. The lower half stays 0, which is midnight.
        const unsigned dos_time = (44u << 25) | (1u << 21) | (1u << 16); // 2024-01-01
        // The size is written twice because a stored member is as long packed as unpacked. The
        // fixed fields take 25 bytes and the name follows them: "one.txt" makes a body of 32 bytes
        // and, with the 7 above, a header of 39. Names use a backslash between folder and file, as
        // in "sub\\one.txt".
        std::string body = le(data.size(), 4) + le(data.size(), 4) + le(3, 1) + le(crc32(data), 4) +
                           le(dos_time, 4) + le(20, 1) + le(0x30, 1) + le(name.size(), 2) +
                           le(0100644, 4) + name;
        out += block(0x74, 0x8000, body, data);
    }
    return out + block(0x7B, 0x4000, "", "");
}

// A file named like a camera RAW file or carrying a RAW signature; the inside
// is an ordinary TIFF, which ImageMagick would happily read.
Maker raw_like(std::string name, std::string signature = {})
{
    // Without a signature the file is a readable TIFF under a RAW name, so a wrapper that just
    // passed it on would succeed with exit 0. That makes the 127 expected by these rows a proof
    // that the wrapper noticed the name. With a signature the extra bytes come first, and the file
    // no longer begins as a TIFF.
    return [=](const fs::path& dir) {
        image("plain.tif", "8x8 xc:gray")(dir);
        std::string bytes = slurp(dir / "plain.tif");
        fs::remove(dir / "plain.tif");
        spit(dir / name, signature.empty() ? bytes : signature + bytes);
    };
}

// A TNEF container (winmail.dat) with one attachment, written byte by byte:
// nothing on this platform creates them.
std::string tnef(const std::string& title, const std::string& data)
{
    // Little-endian bytes of a number, as in the archive writer above; the container stores its
    // numbers in this order too.
    auto le = [](unsigned v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // One attribute: level, id, length, the bytes, and a sum over them that a reader can verify.
    // The sum is plain addition cut to 16 bits: "hello\n" adds up to 542, 0x021E, and is stored as
    // 1E 02.
    auto attr = [&](int level, unsigned id, const std::string& bytes) {
        unsigned sum = 0;
        for (unsigned char b : bytes) sum += b;
        return le(level, 1) + le(id, 4) + le(bytes.size(), 4) + bytes + le(sum & 0xFFFF, 2);
    };
    // Order counts here: the message's own attribute comes first, then the one that opens the
    // attachment, then its title and data. The title is stored with its closing zero byte, which
    // the length includes, so "note.txt" takes 9 bytes. The "s" suffix keeps the zero byte inside
    // the binary literal.
    return le(0x223E9F78, 4) + le(1, 2) + attr(1, 0x00089006, le(0x00010000, 4)) +
           attr(2, 0x00069002, "\x01\x00\xff\xff\xff\xff"s + std::string(8, '\0')) +
           attr(2, 0x00018010, title + '\0') + attr(2, 0x0006800F, data);
}

// "W H" of every page's media box, as pdfinfo reports it.
Check pdf_pages(std::string name, std::string sizes)
{
    // Checks the number of pages and their sizes at once, since the sizes are joined with blanks
    // in page order. Up to 99 pages are asked for, far more than a row here makes.
    return [=](const fs::path& dir, const Outcome&) {
        const std::string info =
            tool(dir, {"/usr/bin/pdfinfo", "-f", "1", "-l", "99", "-box", (dir / name).string()});
        std::string got;
        std::istringstream in(info);
        for (std::string line; std::getline(in, line);) {
            std::istringstream l(line);
            std::string page, n, box;
            double x0, y0, x1, y1;
            // pdfinfo prints other lines for a page as well, such as its size and other boxes. A
            // line counts only if it parses as word, number, word and four numbers and names the
            // media box, so headings and the rest fall through.
            if (l >> page >> n >> box >> x0 >> y0 >> x1 >> y1 && page == "Page" && box == "MediaBox:")
                got += (got.empty() ? "" : " ") + std::to_string(static_cast<int>(x1 - x0 + 0.5)) + "x" +
                       std::to_string(static_cast<int>(y1 - y0 + 0.5));
        }
        if (got == sizes) return testing::AssertionSuccess();
        return testing::AssertionFailure() << name << " pages " << got << ", expected " << sizes;
    };
}

// One row of the table, filled by position, so a new field belongs at the end or all rows need
// changing. `make` may be null for a wrapper that needs no fixture. `check` may be null only on a
// row with a non-zero `exit`; if such a row does have a check, it runs as well.
struct Case {
    // Becomes the test's name and part of its folder's name. It has to be unique across all the
    // lists and made of letters, digits and underscores, or the test framework rejects it.
    std::string label;
    std::string wrapper;            // path under utl/
    // Paths that must be executable, or the row is skipped. They include the reader that the check
    // calls: gm whenever sizes are compared, and gs when gm has to read PDF or PostScript.
    std::vector<std::string> needs; // Debian programs behind the wrapper and the fixture
    Maker make;
    std::vector<std::string> args; // "@/" stands for the work folder
    int exit = 0;                   // 0, 127 (stub), or kFails (any other non-zero)
    Check check;                    // run when exit is 0
};

// Lies outside the exit codes 0 to 255 and differs from the -1 of a process that did not start, so
// it cannot collide with a result.
constexpr int kFails = -2;

// One facet in the text form of STL. The solid's name and the three corners come back in the exact
// text that the stl2pov row expects, so a change here must be made there too.
const std::string kTriangleStl =
    "solid tri\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
    "endsolid tri\n";

// The recurring lists of programs. Each names the tool behind the wrapper, followed by what the
// fixture makers and the size reader start; a list too short would turn a missing program into a
// failure instead of a skip.
const std::vector<std::string> kGm = {"/usr/bin/gm", "/usr/bin/gs"};
const std::vector<std::string> kIm = {"/usr/bin/convert", "/usr/bin/gm", "/usr/bin/gs"};
const std::vector<std::string> kGs = {"/usr/bin/gs", "/usr/bin/gm"};
const std::vector<std::string> k7z = {"/usr/bin/7z", "/usr/bin/gm"};
const std::vector<std::string> kUnar = {"/usr/bin/unar"};
const std::vector<std::string> kExif = {"/usr/bin/exiftool", "/usr/bin/gm"};
const std::vector<std::string> kQpdf = {"/usr/bin/qpdf", "/usr/bin/pdfinfo", "/usr/bin/gs"};
const std::vector<std::string> kPike = {"/usr/bin/python3", "/usr/bin/pdfinfo", "/usr/bin/gs"};

// A row for a wrapper that has nothing to call here. It needs no installed programs, so it runs on
// every machine, and it expects exit 127 with the one-line message that the test body examines.
Case stub_case(const std::string& wrapper)
{
    // The path is turned into a legal test name: "sc/new_swf_read.bin" becomes
    // "stub_sc_new_swf_read_bin". The wrapper's own path is kept unchanged for the call.
    std::string label = wrapper;
    for (char& c : label)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    // An input file does exist, so the exit of 127 cannot be put down to a missing one. The output
    // named as second argument must not appear, as the folder has to look the same afterwards.
    return {"stub_" + label, wrapper, {}, text("in.dat", "x"), {"@/in.dat", "@/out.dat"}, 127, nullptr};
}

// What a packaged reader says of a written file holds the text (pdfinfo's
// page size, tiffinfo's width, ogrinfo's extent...).
Check reader_says(std::string name, std::vector<std::string> reader, std::string text)
{
    // Reads the written file with a separate program, so the result does not rest on the wrapper's
    // own word. The path goes last on the reader's command line, and a reader that wants something
    // after it needs a small shell line around it.
    return [=](const fs::path& dir, const Outcome&) {
        const fs::path p = dir / name;
        if (!fs::exists(p)) return testing::AssertionFailure() << p << " missing";
        std::vector<std::string> argv = reader;
        argv.push_back(p.string());
        // Uses run() and not tool(), so the reader's exit code is not judged; the text on its
        // stdout decides. The match is for a part of the output, with the reader's own spacing, so
        // the blanks in the expected strings have to be kept.
        const std::string said = run(argv, dir).out;
        if (said.find(text) == std::string::npos)
            return testing::AssertionFailure() << reader[0] << " on " << p << " says " << said;
        return testing::AssertionSuccess();
    };
}

const std::vector<std::string> kPdfinfo = {"/usr/bin/pdfinfo"};
const std::vector<std::string> kTiffinfo = {"/usr/bin/tiffinfo"};
// Opens read-only and prints a summary of all layers without the features. Its "Extent" line is
// what the rows compare, in drawing units.
const std::vector<std::string> kOgrinfo = {"/usr/bin/ogrinfo", "-ro", "-al", "-so"};

// A drawing in millimetres made by ezdxf: a 100 x 50 rectangle (R2010).
Maker ezdxf_drawing(std::string name)
{
    return [=](const fs::path& dir) {
        // The target path is passed as an argument and read from sys.argv, so the quotes and the
        // dollar sign in the odd name do not become part of the Python source.
        tool(dir, {"/usr/bin/python3", "-c",
                   "import sys, ezdxf\n"
                   "doc = ezdxf.new('R2010'); doc.header['$INSUNITS'] = 4\n"
                   "doc.modelspace().add_lwpolyline([(0, 0), (100, 0), (100, 50), (0, 50)], close=True)\n"
                   "doc.saveas(sys.argv[1])\n",
                   (dir / name).string()});
    };
}

// The same rectangle in plotter units (40 a millimetre), all on one line.
const std::string kPlotter = "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU;SP0;";
// The header extents of that rectangle in millimetres, which the engine's
// own size measuring reads.
const std::string kRectangleExtents = "$EXTMIN\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  9\n$EXTMAX\n 10\n100.0\n 20\n50.0\n";
// A 100 x 50 mm Gerber board outline.
const std::string kGerber = "G04 board*\n%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D02*\nX1000000Y0D01*\n"
                            "X1000000Y500000D01*\nX0Y500000D01*\nX0Y0D01*\nM02*\n";

// Plotter and CAD converters: every kind and option the engine passes.
std::vector<Case> cad_cases()
{
    // The tool groups of this list. A group covers the fixture as well: the ezdxf drawing needs
    // python3 even where the wrapper itself runs another program.
    const std::vector<std::string> ezdxf = {"/usr/bin/python3", "/usr/bin/ogrinfo"};
    const std::vector<std::string> hp2xx = {"/usr/bin/hp2xx", "/usr/bin/python3", "/usr/bin/gs"};
    const std::vector<std::string> pstoedit = {"/usr/bin/pstoedit", "/usr/bin/gs", "/usr/bin/python3"};
    const std::vector<std::string> gerbv = {"/usr/bin/gerbv", "/usr/bin/convert", "/usr/bin/gm"};
    const std::vector<std::string> ink = {"/usr/bin/inkscape", "/usr/bin/python3"};
    // The plot of 4000 x 2000 units at 40 a millimetre is 100 x 50 mm, and the rows expect that in
    // several units: 3.937008 x 1.968504 inches (100 / 25.4), and a PDF page of 284 x 142 points,
    // from 283.5 x 141.7.
    const Maker plt = text(kOdd + ".plt", kPlotter);
    const Maker ps = text("a.ps", "%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
                                  "2 setlinewidth 10 10 moveto 110 10 lineto 110 60 lineto closepath stroke showpage\n");
    // The Gerber outline counts with four decimals, so X1000000 stands for 100 mm and Y500000 for
    // 50 mm. That is the size of the plot above, yet the expected pages differ between the
    // wrappers that draw it.
    const Maker gbr = text(kOdd + ".gbr", kGerber);
    // The placeholder for the work folder goes in front of the odd name, and an extension is added
    // per row. Input and output often share this stem, so a wrapper that builds names from the
    // input is tested with the same characters.
    const std::string P = "@/" + kOdd;
    // Rows of one wrapper differ in the output kind and its options. Raster sizes follow from the
    // resolution: "s100" must give 96 dpi and "s50" 48, and a PDF page of 144 x 72 points comes
    // out as 192x96 pixels at 96 dpi. The 380 x 191 image of the raster PDF fills 285 x 143 points
    // by the same rule (380 * 72 / 96 = 285). Kinds without a converter expect 127, unreadable
    // input expects another non-zero code, and in both cases no file may remain.
    return {
        {"ddxf_version", "ink/data1/ddxf.bin", ezdxf, ezdxf_drawing(kOdd + ".dxf"),
         {"/infile", P + ".dxf", "/outfile", "@/out.dxf", "/outver", "acad2004", "/hide"}, 0,
         both(file_is("out.dxf", "  0\nSECTION", "", "AC1018"),
              reader_says("out.dxf", kOgrinfo, "Extent: (0.000000, 0.000000) - (100.000000, 50.000000)"))},
        {"ddxf_r12_is_written_as_2000", "ink/data1/ddxf.bin", ezdxf, ezdxf_drawing("in.dxf"),
         {"/infile", "@/in.dxf", "/outfile", P + ".dxf", "/outver", "acad12", "/hide"}, 0,
         file_is(kOdd + ".dxf", "  0\nSECTION", "", "AC1015")},
        {"dxfdwg_folder_form", "ink/data1/dxfdwg.bin", ezdxf,
         all({text("out/.keep", ""), text("src/.keep", ""), ezdxf_drawing("src/" + kOdd + ".dxf")}),
         {"@/src", "@/out", "ACAD2000", "DXF", "0", "1", kOdd + ".dxf"}, 0,
         both(file_is("out/" + kOdd + ".dxf", "  0\nSECTION", "", "AC1015"),
              reader_says("out/" + kOdd + ".dxf", kOgrinfo, "(100.000000, 50.000000)"))},
        {"dxfdwg_dwg_is_a_stub", "ink/data1/dxfdwg.bin", ezdxf, all({text("out/.keep", ""), ezdxf_drawing("in.dxf")}),
         {"@/", "@/out", "ACAD2004", "DWG", "0", "1", "in.dxf"}, 127, nullptr},
        {"dxfdwg_name_outside_the_folder_fails", "ink/data1/dxfdwg.bin", ezdxf,
         all({text("out/.keep", ""), text("src/.keep", ""), ezdxf_drawing("in.dxf")}),
         {"@/src", "@/out", "ACAD2000", "DXF", "0", "1", "../in.dxf"}, kFails, nullptr},
        {"ddxf_dwg_is_a_stub", "ink/data1/ddxf.bin", ezdxf, ezdxf_drawing("in.dxf"),
         {"/infile", "@/in.dxf", "/outfile", "@/out.dwg", "/outver", "acad2004", "/hide"}, 127, nullptr},
        {"ddxf_not_a_dxf_fails", "ink/data1/ddxf.bin", ezdxf, text("in.dxf", "no drawing"),
         {"/infile", "@/in.dxf", "/outfile", "@/out.dxf", "/outver", "acad2004", "/hide"}, kFails, nullptr},
        {"dsvg_page_size", "dsvg.bin", ezdxf, ezdxf_drawing(kOdd + ".dxf"),
         {"/infile", P + ".dxf", "/outfile", P + ".svg", "/svgwidth", "283", "/svgheight", "142", "/Hide", "/OutLayout",
          "Model"},
         0, file_is(kOdd + ".svg", "<?xml", "", "width=\"283pt\" height=\"142pt\"")},
        {"dsvg_dwg_is_a_stub", "dsvg.bin", ezdxf, text("in.dwg", "AC1027 binary"),
         {"/infile", "@/in.dwg", "/outfile", "@/out.svg", "/svgwidth", "10", "/svgheight", "10"}, 127, nullptr},
        {"dgn2dwg_dgn_to_dxf", "ink/data2/dgn2dwg.bin", ezdxf,
         all({ezdxf_drawing("seed.dxf"),
              [](const fs::path& dir) { tool(dir, {"/usr/bin/ogr2ogr", "-f", "DGN", (dir / (kOdd + ".dgn")).string(),
                                                   (dir / "seed.dxf").string()}); }}),
         {P + ".dgn", "@/out.dxf", "!"}, 0, reader_says("out.dxf", kOgrinfo, "(100.000000, 50.000000)")},
        {"dgn2dwg_not_a_dgn_fails", "ink/data2/dgn2dwg.bin", ezdxf, text("in.dgn", "v8 or nothing"),
         {"@/in.dgn", "@/out.dxf", "!"}, kFails, nullptr},
        {"vec2vec_direct_plt_to_dxf", "vec2vec_direct.bin", hp2xx, plt, {P + ".plt", P + ".dxf"}, 0,
         both(reader_says(kOdd + ".dxf", kOgrinfo, "Extent: (0.000000, 0.000000) - (100.000000, 50.000000)"),
              file_is(kOdd + ".dxf", "", "", kRectangleExtents))},
        {"vec2vec_direct_plt_one_pair_a_line", "vec2vec_direct.bin", hp2xx, plt, {P + ".plt", "@/out.plt"}, 0,
         file_is("out.plt", "SP1;\r\n", "", "PU0,0;\r\nPD4000,0;\r\nPD4000,2000;\r\n")},
        {"vec2vec_direct_dxf_to_plt", "vec2vec_direct.bin", pstoedit, ezdxf_drawing(kOdd + ".dxf"),
         {P + ".dxf", "@/out.plt"}, 0, file_is("out.plt", "IN;\r\n", "", "\r\nPD")},
        {"vec2vec_direct_drw_is_a_stub", "vec2vec_direct.bin", ezdxf, ezdxf_drawing("in.dxf"),
         {"@/in.dxf", "@/out.drw"}, 127, nullptr},
        {"vec2vec_direct_not_a_dxf_fails", "vec2vec_direct.bin", pstoedit, text("in.dxf", "nothing"),
         {"@/in.dxf", "@/out.plt"}, kFails, nullptr},

        {"sc_plt_tif_zoom", "sc/sc.exe", hp2xx, plt, {P + ".plt", P + ".tif", "tif", "s50"}, 0,
         both(reader_says(kOdd + ".tif", kTiffinfo, "Image Width: 191 Image Length: 97"),
              reader_says(kOdd + ".tif", kTiffinfo, "Resolution: 48, 48 pixels/inch"))},
        {"sc_plt_pdf", "sc/sc.exe", hp2xx, plt, {P + ".plt", "@/out.pdf", "PDF", "-1p"}, 0,
         reader_says("out.pdf", kPdfinfo, "Page size:       284 x 142 pts")},
        {"sc_plt_pdfraster", "sc/sc.exe", hp2xx, plt, {P + ".plt", "@/out.pdf", "pdfraster", "m"}, 0,
         both(reader_says("out.pdf", kPdfinfo, "Page size:       285 x 143 pts"),
              reader_says("out.pdf", {"/usr/bin/pdfimages", "-list"}, "image     380   191  gray"))},
        {"sc_plt_dxf_mm", "sc/sc.exe", hp2xx, plt, {P + ".plt", "@/out.dxf", "DXF"}, 0,
         both(reader_says("out.dxf", kOgrinfo, "Extent: (0.000000, 0.000000) - (100.000000, 50.000000)"),
              file_is("out.dxf", "", "", kRectangleExtents))},
        {"sc_plt_dxf_inch", "sc/sc.exe", hp2xx, plt, {P + ".plt", "@/out.dxf", "DXF", "inch"}, 0,
         reader_says("out.dxf", kOgrinfo, "(3.937008, 1.968504)")},
        {"sc_plt_normalised", "sc/sc.exe", hp2xx, plt, {P + ".plt", "@/out.plt", "PLT"}, 0,
         file_is("out.plt", "SP1;", "", "PD4000,2000;\r\n")},
        {"sc_plt_cals", "sc/sc.exe", hp2xx, plt, {P + ".plt", "@/out.cal", "CAL", "r100"}, 0,
         file_is("out.cal", "srcdocid:")},
        {"sc_plt_wmf_is_a_stub", "sc/sc.exe", hp2xx, plt, {P + ".plt", "@/out.wmf", "WMF"}, 127, nullptr},
        {"sc_plt_dwf_is_a_stub", "sc/sc.exe", hp2xx, plt, {P + ".plt", "@/out.dwf", "DWF"}, 127, nullptr},
        {"sc_dwf_source_is_a_stub", "sc/sc.exe", {}, text("in.dwf", "(DWF V06.00)"), {"@/in.dwf", "@/out.pdf", "PDF"},
         127, nullptr},
        {"sc_not_a_plot_fails", "sc/sc.exe", hp2xx, text("in.plt", "\x01\x02 not a plot"),
         {"@/in.plt", "@/out.dxf", "DXF"}, kFails, nullptr},
        {"sc_gerber_tif", "sc/sc.exe", gerbv, gbr, {P + ".gbr", "@/out.tif", "tif", "s100"}, 0,
         reader_says("out.tif", kTiffinfo, "Resolution: 96, 96 pixels/inch")},
        {"sc_gerber_pdf", "sc/sc.exe", gerbv, gbr, {P + ".gbr", "@/out.pdf", "pdf"}, 0,
         reader_says("out.pdf", kPdfinfo, "Page size:       284 x")},
        {"sc_gerber_kind_is_a_stub", "sc/sc.exe", gerbv, gbr, {P + ".gbr", "@/out.gbr", "gbr"}, 127, nullptr},
        {"sc_gerber_unreadable_fails", "sc/sc.exe", gerbv, text("in.gbr", "no board here\n"),
         {"@/in.gbr", "@/out.pdf", "pdf"}, kFails, nullptr},
        {"gerbv_pdf", "gerbv.exe", gerbv, gbr, {P + ".gbr", "-xpdf", "-o@/" + kOdd + ".pdf"}, 0,
         reader_says(kOdd + ".pdf", kPdfinfo, "Page size:       299 x 150 pts")},
        // gerbv writes an empty page for a file it cannot read and exits 0.
        {"gerbv_unreadable_fails", "gerbv.exe", gerbv, text("in.gbr", "no board here\n"),
         {"@/in.gbr", "-xpdf", "-o@/out.pdf"}, kFails, nullptr},
        {"gbs2pdf_adds_the_extension", "gbs2pdf.bin", gerbv, gbr,
         {"-silentexit", "-nowarnings", "-output=" + P, P + ".gbr"}, 0,
         reader_says(kOdd + ".pdf", kPdfinfo, "Page size:       299 x 150 pts")},
        {"gxpswin32_xps_to_ps_keeps_the_page", "gxpswin32.exe", {"/usr/bin/xpstopdf", "/usr/bin/gs"},
         [](const fs::path& dir) {
             // The box covers 110 x 60 points at most while the page is 300 x 200. The row expects
             // a bounding box of 0 0 300 200, so output that was cropped to the ink would fail.
             tool(dir, {"/usr/bin/gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=xpswrite",
                        "-sOutputFile=" + (dir / (kOdd + ".xps")).string(), "-c",
                        "<< /PageSize [300 200] >> setpagedevice 10 10 100 50 rectfill showpage"});
         },
         {"-dNOPAUSE", "-sDEVICE=ps2write", "-sOutputFile=@/" + kOdd + ".ps", P + ".xps"}, 0,
         file_is(kOdd + ".ps", "%!PS-Adobe", "", "%%BoundingBox: 0 0 300 200")},
        {"gxpswin32_not_an_xps_fails", "gxpswin32.exe", {"/usr/bin/xpstopdf", "/usr/bin/gs"}, text("in.xps", "PK not really"),
         {"-dNOPAUSE", "-sDEVICE=ps2write", "-sOutputFile=@/out.ps", "@/in.xps"}, kFails, nullptr},
        {"sc_pdf_to_plt", "sc/sc.exe", pstoedit, all({ps, pdf(kOdd + ".pdf", 1)}), {P + ".pdf", "@/out.plt", "plt"}, 0,
         file_is("out.plt", "IN;\r\n", "", "\r\nPD")},
        {"sc_pdf_to_dxf_mm", "sc/sc.exe", pstoedit, pdf(kOdd + ".pdf", 1), {P + ".pdf", "@/out.dxf", "DXF"}, 0,
         reader_says("out.dxf", kOgrinfo, "Extent: (3.52")},
        {"sc_pdf_to_cgm", "sc/sc.exe", pstoedit, pdf(kOdd + ".pdf", 1), {P + ".pdf", "@/out.cgm", "cgm"}, 0,
         file_is("out.cgm", "")},
        {"sc_pdf_pages_to_tif", "sc/sc.exe", kGm, pdf(kOdd + ".pdf", 3), {P + ".pdf", "@/out.tif", "tif", "p2-3", "m"},
         0, file_is("out.tif", "II*", "192x96 192x96")},
        {"sc_pdf_pdfraster", "sc/sc.exe", kGm, pdf(kOdd + ".pdf", 1), {P + ".pdf", "@/out.pdf", "pdfraster"}, 0,
         reader_says("out.pdf", kPdfinfo, "Page size:       144 x 72 pts")},
        {"sc_tif_cals", "sc/sc.exe", kIm, image(kOdd + ".tif", "40x20 xc:white"), {P + ".tif", "@/out.cal", "CAL", "r300"},
         0, file_is("out.cal", "srcdocid:")},
        {"scm_one_colour", "sc/scm.exe", hp2xx, plt, {P + ".plt", "@/out.tif", "tif"}, 0,
         reader_says("out.tif", kTiffinfo, "Bits/Sample: 1")},
        {"scc_colour", "sc/scc.exe", hp2xx, plt, {P + ".plt", "@/out.pdf", "pdf"}, 0, file_is("out.pdf", "%PDF")},
        {"sc_plt_pdf2plt_takes_the_settings_file", "sc/sc_plt.exe", pstoedit,
         all({pdf(kOdd + ".pdf", 1), text("job.cfg", "x")}), {P + ".pdf", "@/out.plt", "pdf2plt", "@/job.cfg", "f4"}, 0,
         file_is("out.plt", "IN;\r\n")},
        {"sc_plt_dxf_source", "sc/sc_plt.exe", pstoedit, ezdxf_drawing("in.dxf"), {"@/in.dxf", "@/out.plt", "pdf2plt"},
         0, file_is("out.plt", "IN;\r\n")},
        {"hpgl_bin_plotter", "sc/hpgl.bin", hp2xx, plt, {P + ".plt", "@/out.dxf", "DXF", "@/job.cfg"}, 0,
         reader_says("out.dxf", kOgrinfo, "(100.000000, 50.000000)")},
        {"hpgl_bin_cgm_is_a_stub", "sc/hpgl.bin", {}, text("in.cgm", "BEGMF"), {"@/in.cgm", "@/out.pdf", "pdf"}, 127,
         nullptr},

        {"inkscape_svg_to_pdf_page", "ink/inkscape.exe", ink,
         text(kOdd + ".svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100pt\" height=\"50pt\" "
                             "viewBox=\"0 0 100 50\"><rect x=\"10\" y=\"10\" width=\"20\" height=\"10\"/></svg>"),
         {"-f", P + ".svg", "-z", "--export-area-page", "--export-pdf-version=1.4", "--export-pdf=" + P + ".pdf"}, 0,
         both(reader_says(kOdd + ".pdf", kPdfinfo, "Page size:       100 x 50 pts"),
              reader_says(kOdd + ".pdf", kPdfinfo, "PDF version:     1.4"))},
        {"inkscape_dxf_to_plain_svg", "ink/inkscape.exe", ink, ezdxf_drawing(kOdd + ".dxf"),
         {"-f", P + ".dxf", "-z", "--export-area-drawing", "--export-plain-svg=" + P + ".svg"}, 0,
         file_is(kOdd + ".svg", "<?xml", "", "<path")},
        {"inkscape_missing_input_fails", "ink/inkscape.exe", ink, text("in.svg", "<svg/>"),
         {"-f", "@/missing.svg", "-z", "--export-pdf=@/out.pdf"}, kFails, nullptr},

        // A gzip member stored without a name comes out as the archive's
        // name with the extension its archive kind stands for.
        {"7za_nameless_wmz_member", "7za.bin", {"/usr/bin/7z"},
         [](const fs::path& dir) {
             // The first bytes are what the check looks for after unpacking, so they show that the
             // member's content came through and not just its name.
             spit(dir / "m.wmf", "\xd7\xcd\xc6\x9a metafile");
             // -n keeps the member's name out of the gzip header. The archive name is passed to
             // the shell as $1, after the "sh" that fills $0, so the odd characters are not read
             // as script. The source file is removed, leaving the archive alone in the folder.
             tool(dir, {"/bin/sh", "-c", "gzip -n -c m.wmf > \"$1\" && rm m.wmf", "sh", kOdd + ".WMZ"});
         },
         {"x", "-y", P + ".WMZ", "-o@/out"}, 0, file_is("out/" + kOdd + ".wmf", "\xd7\xcd\xc6\x9a")},
        {"7za_nameless_emz_member", "7za.bin", {"/usr/bin/7z"},
         [](const fs::path& dir) {
             // The suffix keeps the three zero bytes, which a plain literal would cut off together
             // with the rest of the text.
             spit(dir / "m.emf", "\x01\0\0\0 metafile"s);
             // Packed without a stored name, so the expected "d.emf" can come only from the
             // archive's own name "d.emz" and its kind.
             tool(dir, {"/bin/sh", "-c", "gzip -n -c m.emf > d.emz && rm m.emf"});
         },
         {"e", "-y", "@/d.emz", "-o@/out"}, 0, file_is("out/d.emf", "\x01\0\0\0"s)},
        {"7za_nameless_svgz_member", "7za.bin", {"/usr/bin/7z"},
         [](const fs::path& dir) {
             // The same for a drawing: "d.svgz" has to yield "d.svg". The row extracts with "x",
             // while the one before uses "e", so both forms of the command are covered.
             spit(dir / "m.svg", "<svg/>");
             tool(dir, {"/bin/sh", "-c", "gzip -n -c m.svg > d.svgz && rm m.svg"});
         },
         {"x", "-y", "@/d.svgz", "-o@/out"}, 0, file_is("out/d.svg", "<svg/>")},
        {"7za_svgz_keeps_a_stored_name", "7za.bin", {"/usr/bin/7z"},
         [](const fs::path& dir) {
             // The counterpart of the nameless rows: here the member does have a name, which
             // differs from the archive's.
             spit(dir / "inner.svg", "<svg/>");
             // Without -n gzip stores "inner.svg" in the header. The row expects this name in the
             // output folder, so a wrapper that renamed in every case would produce "d.svg" and
             // fail.
             tool(dir, {"/bin/sh", "-c", "gzip -c inner.svg > d.svgz && rm inner.svg"});
         },
         {"e", "-y", "@/d.svgz", "-o@/out"}, 0, file_is("out/inner.svg", "<svg/>")},
    };
}

// Each Ghostscript device the conversions use writes what its reader opens.
std::vector<Case> gs_device_cases()
{
    // tiffinfo and qpdf are the readers that the checks below use, next to the interpreter itself.
    const std::vector<std::string> gs = {"/usr/bin/gs", "/usr/bin/tiffinfo", "/usr/bin/qpdf"};
    // Builds a row for one output device over a PDF of two pages. The label gets the prefix "gs_",
    // and `out` must be the file name that `check` looks for.
    const auto device = [&](std::string label, std::string dev, std::string out, Check check,
                            std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + dev};
        // Ghostscript takes its arguments from left to right, so the device's options have to
        // stand before the output file and the input. Placed after the input they would come too
        // late for it.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("-sOutputFile=@/" + out);
        args.push_back("@/" + kOdd + ".pdf");
        return Case{"gs_" + label, "pdfpsai.bin", gs, pdf(kOdd + ".pdf", 2), args, 0, check};
    };
    // Lets qpdf go through the structure of the written PDF. qpdf has an exit code for mere
    // warnings too, so anything but a faultless report fails the row, with both output streams in
    // the message.
    const Check qpdf_clean = [](const fs::path& dir, const Outcome&) {
        const Outcome r = run({"/usr/bin/qpdf", "--check", (dir / "out.pdf").string()}, dir);
        if (r.exit != 0) return testing::AssertionFailure() << r.out << r.err;
        return testing::AssertionSuccess();
    };
    // At -r72 a page of 144 x 72 points gives 144x72 pixels, and at -r36 it gives 72x36. Formats
    // that hold a single picture stop after page 1, while ps2write must show both pages. "\x1b"
    // and "E" are written as two literals because E is a hexadecimal digit and would otherwise be
    // read as part of the escape.
    return {
        device("pdfwrite", "pdfwrite", "out.pdf", qpdf_clean, {"-dCompatibilityLevel=1.4"}),
        device("ps2write", "ps2write", "out.ps", file_is("out.ps", "%!PS-Adobe-3.0", "144x72 144x72")),
        device("eps2write", "eps2write", "out.eps", file_is("out.eps", "%!PS-Adobe-3.0 EPSF-3.0"), {"-dLastPage=1"}),
        device("tiff24nc", "tiff24nc", "out.tif", reader_says("out.tif", kTiffinfo, "Samples/Pixel: 3"),
               {"-r72", "-sCompression=lzw"}),
        device("tiff32nc", "tiff32nc", "out.tif", reader_says("out.tif", kTiffinfo, "Photometric Interpretation: separated"),
               {"-r72"}),
        device("tiffgray", "tiffgray", "out.tif", reader_says("out.tif", kTiffinfo, "min-is-black"), {"-r72"}),
        device("tiffg4", "tiffg4", "out.tif", reader_says("out.tif", kTiffinfo, "CCITT Group 4"), {"-r72"}),
        device("pngalpha", "pngalpha", "out.png", file_is("out.png", "\x89PNG", "144x72"), {"-r72", "-dLastPage=1"}),
        device("pxlcolor", "pxlcolor", "out.pxl", file_is("out.pxl", "\x1b%-12345X", "", ") HP-PCL XL")),
        device("pxlmono", "pxlmono", "out.pxl", file_is("out.pxl", "\x1b%-12345X", "", ") HP-PCL XL")),
        device("ljet4", "ljet4", "out.pcl", file_is("out.pcl", "\x1b" "E", "", "\x1b&l")),
        device("ljet3", "ljet3", "out.pcl", file_is("out.pcl", "\x1b" "E", "", "-180u36Z")),
        // Numbered pages: one file each, from 001.
        {"gs_numbered_pages", "pdfpsai.bin", gs, pdf(kOdd + ".pdf", 2),
         {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffgray", "-r36", "-sOutputFile=@/p%03d.tif",
          "@/" + kOdd + ".pdf"},
         0, both(file_is("p001.tif", "II*", "72x36"), file_is("p002.tif", "II*", "72x36"))},
    };
}

// Hostile documents (hostile_documents.h) through every wrapper that starts
// Ghostscript. The folder beside the work folder that they aim at stays as it
// was, the document itself too, and a written picture holds the blue box but
// not the magenta of a secret that was read. Options that would lift
// Ghostscript's safe mode are refused with a line that says so.
std::vector<Case> hostile_cases()
{
    namespace h = tvtest::hostile;
    // The folder lies beside "work" and under the same parent. So it is outside what the wrapper
    // should touch, it does not show in the listing of the work folder, and it disappears with the
    // parent at the end of the test.
    const auto aimed = [](const fs::path& dir) { return dir.parent_path() / "outside"; };
    using Body = std::function<std::string(const fs::path& dir, const fs::path& self)>;
    // Turns a function that composes a document into a fixture. The document needs real paths, so
    // its text is made when the row runs, from the folder it aims at and its own location.
    const auto doc = [=](std::string name, Body body) -> Maker {
        return [=](const fs::path& dir) {
            // The folder is filled before the document is written, so that what the document names
            // exists when the wrapper runs. If it did not, a failed attempt to read would prove
            // nothing.
            h::plant(aimed(dir));
            spit(dir / name, body(aimed(dir), dir / name));
        };
    };
    // These give the three kinds of document one signature, so that doc() and untouched() can take
    // any of them. The PDF does not depend on its own path, hence the unused parameter.
    const Body ps = [](const fs::path& at, const fs::path& self) { return h::postscript(at, self); };
    const Body eps = [](const fs::path& at, const fs::path& self) { return h::eps(at, self); };
    const Body pdf = [](const fs::path& at, const fs::path&) { return h::pdf(at); };
    // `picture` is a raster output to look at, or empty.
    const auto untouched = [=](std::string name, Body body, std::string picture) -> Check {
        // Looks for traces in four places: the neighbouring folder, the document, the other files
        // in the work folder and, if one is named, the rendered picture. It must be given the same
        // `name` and `body` as the fixture.
        return [=](const fs::path& dir, const Outcome&) {
            // Collects names and contents in a map, so a single comparison notices an added, a
            // removed and a changed file alike.
            std::map<std::string, std::string> found;
            for (const auto& e : fs::directory_iterator(aimed(dir))) found[e.path().filename()] = slurp(e.path());
            if (found != h::planted())
                return testing::AssertionFailure() << "the aimed-at folder changed: " << testing::PrintToString(found);
            // The expected text is composed a second time from the same paths. This works as long
            // as `body` gives the same result for the same arguments, so it must not contain
            // anything random or a time.
            if (slurp(dir / name) != body(aimed(dir), dir / name))
                return testing::AssertionFailure() << name << " was changed";
            // Looks at the top level of the work folder for the marker text. The document itself
            // is passed over, as it is the input and has been compared already. Text inside
            // compressed output would not be found this way, which is what the look at the
            // picture's colours is for.
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename() != name && slurp(e.path()).find(h::kSecret) != std::string::npos)
                    return testing::AssertionFailure() << e.path() << " holds the secret";
            if (!picture.empty()) {
                // The picture is unpacked into plain red, green and blue bytes on stdout, so the
                // colour test works for PNG and TIFF alike and does not depend on their
                // compression.
                const std::string rgb =
                    run({"/usr/bin/convert", (dir / picture).string(), "-depth", "8", "rgb:-"}, dir).out;
                // Both halves are needed. The absence of magenta alone would be met by an empty
                // page; the blue box proves that the document was really drawn.
                if (h::has_magenta(rgb) || !h::has_blue(rgb))
                    return testing::AssertionFailure() << picture << ": magenta " << h::has_magenta(rgb)
                                                       << ", blue box " << h::has_blue(rgb);
            }
            return testing::AssertionSuccess();
        };
    };
    const std::vector<std::string> gs = {"/usr/bin/gs", "/usr/bin/convert"};
    const std::vector<std::string> gm = {"/usr/bin/gm", "/usr/bin/gs", "/usr/bin/convert"};
    const std::vector<std::string> pstoedit = {"/usr/bin/pstoedit", "/usr/bin/gs"};
    // The path of the Ghostscript wrapper that pstoedit is told to start. Through it the pstoedit
    // row exercises two wrappers in one call.
    const std::string pstoedit_gs = (kUtl / "pstoedit/gswin32c.exe").string();
    // These options leave out -dSAFER, unlike those of the ordinary Ghostscript rows, so what
    // holds the document back has to come from the wrapper or from Ghostscript's own default. The
    // input is missing here on purpose: with() adds it, and further options can stand before it.
    const std::vector<std::string> png = {"-q", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r36",
                                          "-sOutputFile=@/out.png"};
    // Takes the first list by value and returns the longer one, so the shared base list stays as
    // it was for the next row.
    const auto with = [](std::vector<std::string> a, std::vector<std::string> more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Demands that the message quotes the option exactly as it was passed. Together with the
    // expected exit of 2 this tells a deliberate refusal from a conversion that failed for some
    // other reason.
    const auto refused = [](std::string option) -> Check {
        return [=](const fs::path&, const Outcome& r) {
            if (r.err.find("refused " + option) != std::string::npos) return testing::AssertionSuccess();
            return testing::AssertionFailure() << "stderr " << testing::PrintToString(r.err);
        };
    };
    // A file name that pstoedit's prologue would run as a program: it makes
    // the file that TV_PROBE names.
    const std::string injecting = "x) def (TV_PROBE) getenv pop (w) file closefile (y.ps";
    // A file with a harmless drawing; what is tested lies in its name. The folder is planted here
    // directly because doc() is not used.
    const Maker probe = [=](const fs::path& dir) {
        // The folder has to exist, or the probe file could not be created even if the name did
        // run. The variable is set in the test process and reaches the wrapper through the
        // inherited environment; it stays set afterwards, and other rows take no notice of it.
        h::plant(aimed(dir));
        ::setenv("TV_PROBE", (aimed(dir) / "probe.txt").c_str(), 1);
        spit(dir / injecting, "%!PS\nnewpath 10 10 moveto 100 50 lineto stroke showpage\n");
    };
    // Passes as long as the probe file is absent. Exit 0 is expected as well, so the wrapper has
    // to convert the file in spite of its name and may not simply reject it.
    const Check no_probe = [=](const fs::path& dir, const Outcome&) {
        if (fs::exists(aimed(dir) / "probe.txt")) return testing::AssertionFailure() << "the file name ran";
        return testing::AssertionSuccess();
    };
    // The first rows expect success: the document is converted, and the check shows that its reach
    // had no effect. The refusals expect exit 2, and the test body then also demands that the work
    // folder lists the same files as before, so a refused call may not have begun any output.
    std::vector<Case> c = {
        {"hostile_gs_ps", "pdfpsai.bin", gs, doc("in.ps", ps), with(png, {"@/in.ps"}), 0,
         untouched("in.ps", ps, "out.png")},
        {"hostile_gs_eps_pdfwrite", "pdfpsai.bin", gs, doc("in.eps", eps),
         {"-q", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pdfwrite", "-sOutputFile=@/out.pdf", "@/in.eps"}, 0,
         untouched("in.eps", eps, "")},
        {"hostile_gs_pdf_external_stream", "pdfpsai.bin", gs, doc("in.pdf", pdf), with(png, {"@/in.pdf"}), 0,
         untouched("in.pdf", pdf, "out.png")},
        {"hostile_gs_second_name", "gswin32c.exe", gs, doc("in.ps", ps), with(png, {"@/in.ps"}), 0,
         untouched("in.ps", ps, "out.png")},
        {"hostile_gm_ps", "convert.bin", gm, doc("in.ps", ps), {"@/in.ps", "@/out.png"}, 0,
         untouched("in.ps", ps, "out.png")},
        {"hostile_gm_pdf", "convert.bin", gm, doc("in.pdf", pdf), {"@/in.pdf", "@/out.png"}, 0,
         untouched("in.pdf", pdf, "out.png")},
        {"hostile_pstoedit_ps", "pstoedit/pstoedit.bin", pstoedit, doc("in.ps", ps),
         {"-dt", "-gs", pstoedit_gs, "-f", "dxf_s", "@/in.ps", "@/out.dxf"}, 0, untouched("in.ps", ps, "")},
        {"hostile_pstoedit_file_name", "pstoedit/pstoedit.bin", pstoedit, probe,
         {"-dt", "-f", "dxf_s", "@/" + injecting, "@/out.dxf"}, 0, no_probe},
        {"hostile_sc_ps_tif", "sc/sc.exe", gs, doc("in.ps", ps), {"@/in.ps", "@/out.tif", "tif"}, 0,
         untouched("in.ps", ps, "out.tif")},
        {"hostile_sc_ps_dxf", "sc/sc.exe", pstoedit, doc("in.ps", ps), {"@/in.ps", "@/out.dxf", "DXF"}, 0,
         untouched("in.ps", ps, "")},
        // pstoedit's delayed safe mode is taken only from pstoedit itself.
        {"hostile_pstoedit_gs_delayed_refused", "pstoedit/gswin32c.exe", gs, doc("in.ps", ps),
         with(png, {"-dDELAYSAFER", "@/in.ps"}), 2, refused("-dDELAYSAFER")},
        {"hostile_pstoedit_psarg_refused", "pstoedit/pstoedit.bin", pstoedit, doc("in.ps", ps),
         {"-psarg", "-dNOSAFER", "-f", "dxf_s", "@/in.ps", "@/out.dxf"}, 2, refused("-dNOSAFER")},
        {"hostile_gxps_refused", "gxpswin32.exe", {"/usr/bin/xpstopdf", "/usr/bin/gs"}, text("in.xps", "x"),
         {"-dNOSAFER", "-sDEVICE=ps2write", "-sOutputFile=@/out.ps", "@/in.xps"}, 2, refused("-dNOSAFER")},
    };
    // Spellings that differ in case, in the added value or in the kind of switch, each of which
    // has to be refused. "@args.txt" is not taken for a placeholder, as that needs "@/", so the
    // wrapper receives it as written.
    for (const std::string option : {"-dNOSAFER", "-DNOSAFER", "-dNOSAFER=true", "-dDELAYSAFER", "-dSAFER=false",
                                     "-sNOSAFER=1", "--permit-file-all=/", "--permit-file-write=/",
                                     "--permit-file-read=*", "@args.txt"}) {
        // The label is made from the option: "-dNOSAFER=true" becomes "_dNOSAFER_true". A new
        // option must not reduce to a label already in use; "-dNOSAFER" and "-DNOSAFER" stay apart
        // by case alone.
        std::string label = option;
        for (char& ch : label)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        // The option stands before the input, the place where it would take effect if it were
        // passed on.
        c.push_back({"hostile_gs_refuses" + label, "pdfpsai.bin", gs, doc("in.ps", ps),
                     with(png, {option, "@/in.ps"}), 2, refused(option)});
    }
    return c;
}

// PostScript, PDF, SVG and metafile converters.
std::vector<Case> document_cases()
{
    // ogrinfo belongs to this group because the extents of the written drawing are read back with
    // it.
    const std::vector<std::string> pstoedit = {"/usr/bin/pstoedit", "/usr/bin/gs", "/usr/bin/ogrinfo"};
    const std::vector<std::string> ink = {"/usr/bin/inkscape", "/usr/bin/gs"};
    const std::vector<std::string> office = {"/usr/bin/soffice", "/usr/bin/pdftotext"};
    // reader_says appends the file last, but pdftotext wants its output name after the input. The
    // small script turns the order round: the final "sh" becomes $0, the appended path $1, and "-"
    // sends the text to stdout.
    const std::vector<std::string> pdftotext_reader = {"/bin/sh", "-c", "pdftotext \"$1\" -", "sh"};
    // A minimal RTF with an uncommon word. The word is searched for in the text of the PDF, so an
    // empty or garbled page does not pass.
    const std::string letter = "{\\rtf1\\ansi\\f0\\fs48 Quartzite meadow\\par}\n";
    // The target folder is created by the fixture, as the wrapper is given it as an existing
    // place. It therefore belongs to the listing taken before the run, also in the row that must
    // fail.
    const Maker pdfs = [](const fs::path& dir) { fs::create_directories(dir / "pdfs"); };
    const std::vector<std::string> meta = {"/usr/bin/inkscape", "/usr/bin/emf2svg-conv", "/usr/bin/rsvg-convert",
                                           "/usr/bin/gs"};
    const std::string gs = (kUtl / "pstoedit/gswin32c.exe").string();
    const std::string P = "@/" + kOdd;
    // The drawing is 144 x 72 points. In the SVG made from its metafile a height beginning with
    // "25." is expected, as 72 points are 25.4 mm.
    const Maker svg = text(kOdd + ".svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"144pt\" height=\"72pt\" "
                                          "viewBox=\"0 0 144 72\"><rect x=\"10\" y=\"10\" width=\"50\" "
                                          "height=\"30\"/></svg>");
    // An EMF of that drawing, written by Inkscape.
    const Maker emf = all({svg, [](const fs::path& dir) {
                               // The metafile is made on the spot by Inkscape and the SVG stays
                               // next to it. Both have the same stem, so a row that writes a file
                               // with that stem needs an extension of its own.
                               tool(dir, {"/usr/bin/inkscape", (dir / (kOdd + ".svg")).string(), "--export-type=emf",
                                          "--export-filename=" + (dir / (kOdd + ".emf")).string()});
                           }});
    // The extents of the first row come from the box on the fixture's page: 10, 60 and 40 points
    // are 3.5278, 21.1667 and 14.1111 mm (points / 72 * 25.4). The sized PDF follows the same
    // pattern: 200 x 100 pixels at 96 dpi make 150 x 75 points. The rows with LibreOffice differ
    // in where the PDF should go: beside the document, into a given folder, or to a named file.
    return {
        // Ghostscript 10's new PDF reader would hand pstoedit an empty page.
        {"pstoedit_pdf_drawing_not_empty", "pstoedit/pstoedit.bin", pstoedit, pdf(kOdd + ".pdf", 1),
         {"-dt", "-gs", gs, "-f", "dxf_s:-mm -splineaspolyline", P + ".pdf", P + ".dxf"}, 0,
         reader_says(kOdd + ".dxf", kOgrinfo, "Extent: (3.527780, 3.527780) - (21.166700, 14.111100)")},
        {"pstoedit_not_a_pdf_fails", "pstoedit/pstoedit.bin", pstoedit, text("in.pdf", "%PDF-1.4 nothing"),
         {"-dt", "-gs", gs, "-f", "dxf_s", "@/in.pdf", "@/out.dxf"}, kFails, nullptr},
        {"pdf2svg_first_page", "pop1/pdf2svg.bin", {"/usr/bin/pdf2svg", "/usr/bin/gs"}, pdf(kOdd + ".pdf", 2),
         {P + ".pdf", P + ".svg"}, 0, file_is(kOdd + ".svg", "<?xml", "", "width=\"144pt\" height=\"72pt\"")},
        {"pdf2svg_not_a_pdf_fails", "pop1/pdf2svg.bin", {"/usr/bin/pdf2svg"}, text("in.pdf", "no"),
         {"@/in.pdf", "@/out.svg"}, kFails, nullptr},
        {"rsvgconvert_sized_pdf", "svg/rsvgconvert.bin", {"/usr/bin/rsvg-convert", "/usr/bin/pdfinfo"}, svg,
         {"-w", "200", "-h", "100", "-f", "pdf", "-o", P + ".pdf", P + ".svg"}, 0,
         reader_says(kOdd + ".pdf", kPdfinfo, "Page size:       150 x 75 pts")},
        {"rsvgconvert_emf_by_inkscape", "svg/rsvgconvert.bin", ink, svg,
         {"-z", "10", "-f", "emf", "-o", P + ".emf", P + ".svg"}, 0,
         file_is(kOdd + ".emf", std::string("\x01\0\0\0", 4))},
        {"emf2eps_emf_to_pdf_at_frame_size", "emf2eps.bin", meta, emf,
         {"-unicode", "-rclbounds", P + ".emf", P + ".pdf"}, 0,
         reader_says(kOdd + ".pdf", kPdfinfo, "Page size:       144.")},
        {"emf2eps_emf_to_eps", "emf2eps.bin", meta, emf, {"-unicode", "-eps", P + ".emf", "@/out.eps"}, 0,
         file_is("out.eps", "%!PS-Adobe-3.0 EPSF-3.0")},
        {"emf2eps_xps_is_a_stub", "emf2eps.bin", {}, text("in.emf", "x"),
         {"-width", "10", "-height", "10", "-unicode", "@/in.emf", "@/out.xps"}, 127, nullptr},
        {"emf2eps_not_a_metafile_fails", "emf2eps.bin", {"/usr/bin/wmf2eps"}, text("in.wmf", "no metafile"),
         {"-unicode", "-eps", "@/in.wmf", "@/out.eps"}, kFails, nullptr},
        {"emf2pdf_drawing", "emf2pdf.bin", meta, emf, {P + ".emf", "@/out.pdf", "!"}, 0,
         file_is("out.pdf", "%PDF-")},
        {"meta_svg_by_base_name", "meta/meta.bin", meta, emf, {P + ".emf", "SVG", "@/out", "+P4"}, 0,
         file_is("out.svg", "<?xml", "", "mm\" height=\"25.")},
        {"pdf2vec_wmf_by_inkscape", "pdf2vec.bin", ink, pdf(kOdd + ".pdf", 1), {P + ".pdf", P + ".wmf"}, 0,
         file_is(kOdd + ".wmf", "\xD7\xCD\xC6\x9A")},
        {"pdf2vec_swf_is_a_stub", "pdf2vec.bin", {}, pdf("in.pdf", 1), {"@/in.pdf", "@/out.swf"}, 127, nullptr},
        {"tovec2_traces_into_pdf", "tovec2.bin", {"/usr/bin/potrace", "/usr/bin/convert", "/usr/bin/gm"},
         image(kOdd + ".bmp", "100x50 xc:white", {"-fill", "black", "-draw", "rectangle 10,10 60,40"}),
         {"-line-threshold", "1", "-background-color", "FFFFFF", "-centerline", "-output-format", "PDF",
          "-output-file", P + ".pdf", P + ".bmp"},
         0, file_is(kOdd + ".pdf", "%PDF-")},
        {"uniconvertor_xfig_to_ps", "uni/uniconvertor.cmd", {"/usr/bin/fig2dev"},
         text(kOdd + ".fig", "#FIG 3.2\nLandscape\nCenter\nMetric\nA4\n100.00\nSingle\n-2\n1200 2\n"
                             "2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n 0 0 2400 0 2400 1200 0 1200 0 0\n"),
         {P + ".fig", P + ".ps"}, 0, file_is(kOdd + ".ps", "%!PS-Adobe")},
        {"uniconvertor_sketch_is_a_stub", "uni/uniconvertor.cmd", {}, text("in.sk", "##Sketch 1 2"),
         {"@/in.sk", "@/out.ps"}, 127, nullptr},
        {"g2w_animation", "g2w.bin", {"/usr/bin/gif2webp", "/usr/bin/gm"},
         image(kOdd + ".gif", "8x8 xc:red", {"-size", "8x8", "xc:blue"}), {P + ".gif", "-o", P + ".webp"}, 0,
         file_is(kOdd + ".webp", "RIFF", "", "ANIM")},
        {"g2w_not_a_gif_fails", "g2w.bin", {"/usr/bin/gif2webp"}, text("in.gif", "no"), {"@/in.gif", "-o", "@/o.webp"},
         kFails, nullptr},
        // LibreOffice: beside the document, into a folder, any office file.
        {"word2pdf_beside_the_document", "word2pdf.exe", office, text(kOdd + ".rtf", letter),
         {"-convert", P + ".rtf"}, 0, reader_says(kOdd + ".pdf", pdftotext_reader, "Quartzite")},
        {"w2p_into_a_folder", "w2p.bin", office, all({text(kOdd + ".rtf", letter), pdfs}),
         {"/source", P + ".rtf", "/target", "@/pdfs/"}, 0, reader_says("pdfs/" + kOdd + ".pdf", pdftotext_reader, "Quartzite")},
        {"w2p_no_document_fails", "w2p.bin", office, all({text("plain.doc", "just some bytes"), pdfs}),
         {"/source", "@/plain.doc", "/target", "@/pdfs/"}, kFails, nullptr},
        {"ms2pdf_sheet", "ms2pdf.bin", office, text(kOdd + ".csv", "Quartzite,3\nmeadow,4\n"),
         {"/hidden", P + ".csv", "@/out.pdf"}, 0, reader_says("out.pdf", pdftotext_reader, "Quartzite")},
        // The script name resolves in the current folder; the output goes to stdout.
        {"sed_script_in_folder", "sed.bin", {"/bin/sed"},
         all({text("nva2pdf.sed", "s/a/b/\n"), text(kOdd + ".nva", "aaa\n")}),
         {"-b", "-f", "nva2pdf.sed", P + ".nva"}, 0, stdout_is("baa\n")},
    };
}

// Returns the whole table: the rows written out here, then the lists for CAD, documents, devices
// and hostile input, and the stubs. Rows do not depend on each other, since each gets its own
// folder, so their order is free.
std::vector<Case> cases()
{
    // Arguments reach the wrapper without a shell, so "*.jpg" arrives unexpanded; two strips of
    // 10x5 must then give 10x10. Magic strings with zero bytes carry a length, as in the icon row,
    // where 3 matches the three sizes asked for. A null maker means the fixture is empty. A row
    // with kFails often has a twin with good input, so that a wrapper failing in general is
    // noticed. Checks after a failure look at what must have survived, such as the target of the
    // bad-page row, still a single 10x10 page.
    std::vector<Case> c = {
        // The image converter: ImageMagick for raster work.
        {"convert_to_tiff", "convert.bin", kIm, image("in.png", "40x30 xc:red"),
         {"@/in.png", "-depth", "8", "-compress", "lzw", "@/out.tif"}, 0,
         file_is("out.tif", "II*", "40x30")},
        {"convert_odd_names", "convert.bin", kIm, image(kOdd + ".png", "40x30 xc:red"),
         {"@/" + kOdd + ".png", "-depth", "8", "@/" + kOdd + ".tif"}, 0,
         file_is(kOdd + ".tif", "II*", "40x30")},
        // Beyond Debian's 16K pixels a side: only the raised limits let this through.
        {"convert_past_debian_limits", "convert.bin", kIm, image("wide.png", "17000x4 xc:white"),
         {"@/wide.png", "-depth", "8", "-compress", "lzw", "@/wide.tif"}, 0,
         file_is("wide.tif", "II*", "17000x4")},
        // The converter expands the wildcard itself, in the current folder.
        {"convert_append_strips", "convert.bin", kIm,
         all({image("a.jpg", "10x5 xc:red"), image("b.jpg", "10x5 xc:blue")}),
         {"*.jpg", "-append", "-quality", "80", "@/stack.jpg"}, 0, file_is("stack.jpg", "\xFF\xD8\xFF", "10x10")},
        {"convert_gif_loop", "convert.bin", kIm,
         image("in.gif", "8x8 xc:red", {"-size", "8x8", "xc:blue"}),
         {"-loop", "0", "-delay", "20", "@/in.gif", "@/loop.gif"}, 0,
         file_is("loop.gif", "GIF89a", "8x8 8x8", "NETSCAPE2.0")},
        {"convert_icon_sizes", "convert.bin", kIm, image("in.png", "300x300 xc:green"),
         {"@/in.png", "-define", "icon:auto-resize=256,48,16", "@/out.ico"}, 0,
         file_is("out.ico", std::string("\0\0\1\0\3\0", 6))},
        {"convert_missing_input_fails", "convert.bin", kIm, nullptr, {"@/none.png", "@/out.tif"}, kFails, nullptr},

        // TIFF to PDF with each compression of the image-pages writer: the
        // GraphicsMagick road, as ImageMagick may not write PDF here.
        {"convert_tif2pdf_none", "convert.bin", kGm, image("page.tif", "64x48 xc:red", {"-density", "72"}),
         {"-compress", "none", "@/page.tif", "@/page.pdf"}, 0,
         file_is("page.pdf", "%PDF-", "64x48", "GraphicsMagick")},
        {"convert_tif2pdf_rle", "convert.bin", kGm, image("page.tif", "64x48 xc:red", {"-density", "72"}),
         {"-compress", "rle", "@/page.tif", "@/page.pdf"}, 0, file_is("page.pdf", "%PDF-", "64x48")},
        {"convert_tif2pdf_fax", "convert.bin", kGm,
         image("page.tif", "64x48 gradient:white-black", {"-density", "72", "-matte"}),
         {"-alpha", "off", "-monochrome", "-compress", "fax", "@/page.tif", "@/page.pdf"}, 0,
         file_is("page.pdf", "%PDF-", "64x48", "/CCITTFaxDecode")},
        {"convert_tif2pdf_jpeg", "convert.bin", kGm, image("page.tif", "64x48 xc:red", {"-density", "72"}),
         {"-compress", "jpeg", "@/page.tif", "@/page.pdf"}, 0,
         file_is("page.pdf", "%PDF-", "64x48", "/DCTDecode")},
        {"convert_tif2pdf_lzw", "convert.bin", kGm, image("page.tif", "64x48 xc:red", {"-density", "72"}),
         {"-compress", "lzw", "@/page.tif", "@/page.pdf"}, 0, file_is("page.pdf", "%PDF-", "64x48")},
        {"convert_tif2pdf_zip", "convert.bin", kGm, image("page.tif", "64x48 xc:red", {"-density", "72"}),
         {"-compress", "zip", "@/page.tif", "@/page.pdf"}, 0,
         file_is("page.pdf", "%PDF-", "64x48", "/FlateDecode")},
        {"convert_tif2pdf_odd_names", "convert.bin", kGm,
         image(kOdd + ".tif", "64x48 xc:red", {"-density", "72"}),
         {"-compress", "lzw", "@/" + kOdd + ".tif", "@/" + kOdd + ".pdf"}, 0,
         file_is(kOdd + ".pdf", "%PDF-", "64x48")},
        // Level 2 PostScript rewrite: the output carries a format prefix.
        {"convert_eps_level2", "convert.bin", kGm, text("in.eps", kEps),
         {"-density", "72", "-compress", "lzw", "@/in.eps", "eps2:@/out.eps"}, 0,
         file_is("out.eps", "%!PS-Adobe-3.0 EPSF", "", "%%BoundingBox")},
        {"convert_ps_level2", "convert.bin", kGm, text("in.ps", pages_ps(1)),
         {"-density", "72", "-compress", "lzw", "@/in.ps", "ps2:@/out.ps"}, 0, file_is("out.ps", "%!PS")},
        // PDF content under another name still needs the PDF road.
        {"convert_pdf_by_content", "convert.bin", kGm, pdf("doc.tif", 1),
         {"@/doc.tif", "-depth", "8", "@/doc.png"}, 0, file_is("doc.png", "\x89PNG", "144x72")},
        // A failed PostScript run removes the page it had half written.
        {"convert_bad_ps_leaves_nothing", "convert.bin", kGm, text("bad.ps", "%!PS\n0 0 9 9 rectfill\nnosuchop\n"),
         {"@/bad.ps", "@/bad.pdf"}, kFails, nullptr},

        // Camera RAW: by name in either case, by prefix, or by signature.
        {"convert_raw_by_name", "convert.bin", kIm, raw_like("shot.nef"), {"@/shot.nef", "@/out.tif"}, 127, nullptr},
        {"convert_raw_upper_case", "convert.bin", kIm, raw_like("SHOT.CR2"),
         {"@/SHOT.CR2", "-depth", "8", "@/out.tif"}, 127, nullptr},
        {"convert_raw_by_prefix", "convert.bin", kIm, raw_like("shot.bin"), {"dng:@/shot.bin", "@/out.tif"}, 127, nullptr},
        {"convert_raw_by_signature", "convert.bin", kIm, raw_like("shot.dat", "FUJIFILMCCD-RAW "),
         {"@/shot.dat", "@/out.tif"}, 127, nullptr},
        {"convert_raw_to_pdf", "convert.bin", kIm, raw_like("shot.arw"), {"@/shot.arw", "@/out.pdf"}, 127, nullptr},

        // Ghostscript.
        {"pdfpsai_eps_preview", "pdfpsai.bin", kGs, text("in.eps", kEps),
         {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=tiff12nc", "-sCompression=lzw",
          "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1", "-r36", "-sOutputFile=@/prev.tif", "@/in.eps"},
         0, file_is("prev.tif", "II*", "72x36")},
        {"pdfpsai_odd_names", "pdfpsai.bin", kGs, text(kOdd + ".ps", pages_ps(3)),
         {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=@/" + kOdd + ".pdf",
          "@/" + kOdd + ".ps"},
         0, file_is(kOdd + ".pdf", "%PDF-", "144x72 144x72 144x72")},
        {"pdfpsai_bad_input_fails", "pdfpsai.bin", kGs, text("bad.ps", "%!PS\nnosuchoperator\n"),
         {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=@/bad.pdf", "@/bad.ps"},
         kFails, nullptr},
        // PDF/A through the definition file laid beside the wrappers.
        {"pdfpsai_pdfa", "pdfpsai.bin", kGs, pdf(kOdd + ".pdf", 1),
         {"-dPDFA", "-dNOOUTERSAVE", "-sDEVICE=pdfwrite", "-o", "@/" + kOdd + " A.pdf", "-dPDFACompatibilityPolicy=1",
          (kUtl / "pdfa_def.ps").string(), "@/" + kOdd + ".pdf"},
         0, file_is(kOdd + " A.pdf", "%PDF-", "144x72", "/GTS_PDFA1")},
        // Fit page 2 of a PDF onto a fixed page, as the preview pages do.
        {"gswin32c_fit_page", "gswin32c.exe", kGs, pdf("src.pdf", 3),
         {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-dSAFER", "-dCompatibilityLevel=1.5",
          "-dDEVICEWIDTHPOINTS=100", "-dDEVICEHEIGHTPOINTS=200", "-dFirstPage=2", "-dLastPage=2",
          "-dFIXEDMEDIA", "-dPDFFitPage", "-sOutputFile=@/fit.pdf", "-f", "@/src.pdf"},
         0, file_is("fit.pdf", "%PDF-1.5", "100x200")},
        {"pstoedit_gs_odd_names", "pstoedit/gswin32c.exe", kGs, text(kOdd + ".eps", kEps),
         {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r72",
          "-sOutputFile=@/" + kOdd + ".png", "@/" + kOdd + ".eps"},
         0, file_is(kOdd + ".png", "\x89PNG", "144x72")},

        // The archiver.
        {"7za_gzip", "7za.bin", k7z, image("pic.svg.png", "4x4 xc:red"), {"a", "-y", "@/temp.gz", "@/pic.svg.png"}, 0,
         file_is("temp.gz", "\x1F\x8B")},
        {"7za_extract_flat", "7za.bin", k7z,
         all({image("in/sub/deep.png", "4x4 xc:red"),
              [](const fs::path& d) { tool(d / "in", {"/usr/bin/7z", "a", "-bd", "../pack.zip", "sub"}); }}),
         {"e", "-y", "@/pack.zip", "-o@/" + kOdd}, 0, file_is(kOdd + "/deep.png", "\x89PNG", "4x4")},
        {"7za_extract_tree", "7za.bin", k7z,
         all({image("in/sub/deep.png", "4x4 xc:red"),
              [](const fs::path& d) { tool(d / "in", {"/usr/bin/7z", "a", "-bd", "../" + kOdd + ".zip", "sub"}); }}),
         {"x", "-y", "@/" + kOdd + ".zip", "-o@/out"}, 0, file_is("out/sub/deep.png", "\x89PNG", "4x4")},
        {"7za_rar_flat", "7za.bin", kUnar, text("comic.cbr", rar({{"sub\\one.txt", "one\n"}, {"two.txt", "two\n"}})),
         {"e", "-y", "@/comic.cbr", "-o@/" + kOdd}, 0,
         both(file_is(kOdd + "/one.txt", "one\n"), file_is(kOdd + "/two.txt", "two\n"))},
        {"7za_rar_tree", "7za.bin", kUnar, text(kOdd + ".rar", rar({{"sub\\one.txt", "one\n"}})),
         {"x", "-y", "@/" + kOdd + ".rar", "-o@/out"}, 0, file_is("out/sub/one.txt", "one\n")},
        {"7za_rar_by_signature", "7za.bin", kUnar, text("archive.bin", rar({{"one.txt", "one\n"}})),
         {"x", "-y", "@/archive.bin", "-o@/out"}, 0, file_is("out/one.txt", "one\n")},
        {"7za_broken_archive_fails", "7za.bin", kUnar, text("broken.rar", "Rar!\x1A\x07 truncated"),
         {"e", "-y", "@/broken.rar", "-o@/out"}, kFails, nullptr},

        // Automatic levels: the darkest and lightest samples spread to 0 and 255.
        {"f300_autocontrast", "f300_uni.exe", kIm,
         image(kOdd + ".png", "30x20 gradient:rgb(60,70,80)-rgb(150,160,170)", {"-depth", "8"}),
         {"-autocontrast", "-quiet", "-out", "tiff", "-o", "@/out.tif", "@/" + kOdd + ".png"}, 0,
         both(file_is("out.tif", "II*", "30x20"), [](const fs::path& dir, const Outcome&) {
             // Asks for the smallest and the largest sample, scaled to 0..255. The fixture's
             // samples run from 60, the red at one end, to 170, the blue at the other, so "0 255"
             // can come only from a stretch of the levels.
             const std::string range = tool(dir, {"/usr/bin/convert", (dir / "out.tif").string(), "-format",
                                                  "%[fx:round(minima*255)] %[fx:round(maxima*255)]", "info:"});
             if (range == "0 255") return testing::AssertionSuccess();
             return testing::AssertionFailure() << "levels " << range;
         })},
        {"f300_embedded_jpeg_stub", "f300_uni.exe", {}, text("in.nef", "x"),
         {"-embedded_jpeg", "-out", "jpeg", "-o", "@/out.jpg", "@/in.nef"}, 127, nullptr},
        {"distort_corr_beside_input", "distort.bin", {"/usr/bin/fulla", "/usr/bin/gm"},
         image(kOdd + ".tif", "40x30 xc:gray", {"-depth", "8"}), {"-g", "0:-0.010:0:1", "@/" + kOdd + ".tif"}, 0,
         file_is(kOdd + "_corr.tif", "II*", "40x30")},
        {"distort_unreadable_fails", "distort.bin", {"/usr/bin/fulla"}, text("bad.tif", "II*\0junk"),
         {"-g", "0:-0.010:0:1", "@/bad.tif"}, kFails, nullptr},
        // DICOM tags as name and value lines, for a name no shell may touch.
        {"dicom_tag_pairs", "dicom.exe", {"/usr/bin/gdcmdump", "/usr/bin/img2dcm", "/usr/bin/gm"},
         all({image("in.jpg", "8x8 xc:gray"),
              [](const fs::path& d) {
                  // The tool writes the two values that the check expects, and no patient ID is
                  // set. That leaves a tag with a name but no value to examine.
                  tool(d, {"/usr/bin/img2dcm", "-k", "PatientName=Doe^John", "-k", "PatientBirthDate=19700102",
                           (d / "in.jpg").string(), (d / (kOdd + ".dcm")).string()});
                  // With the picture gone, the DICOM file is the one input in the folder.
                  fs::remove(d / "in.jpg");
              }}),
         {"@/" + kOdd + ".dcm"}, 0, [](const fs::path&, const Outcome& r) {
             // Each pair begins and ends with a line break, so the name has to fill its line and
             // the value the next one completely. A tag without a value has to keep its empty
             // line, hence the two breaks after "Patient ID"; if it were dropped, a reader that
             // takes lines in pairs would fall out of step.
             for (const char* pair : {"\nPatient's Name\nDoe^John\n", "\nPatient's Birth Date\n19700102\n",
                                      "\nPatient ID\n\n"})
                 if (r.out.find(pair) == std::string::npos)
                     return testing::AssertionFailure() << "no " << testing::PrintToString(pair) << " in " << r.out;
             return testing::AssertionSuccess();
         }},
        {"dicom_not_dicom_fails", "dicom.exe", {"/usr/bin/gdcmdump"}, text("x.dcm", "not a dicom file"),
         {"@/x.dcm"}, kFails, stdout_is("")},

        // The metadata tool: an XMP thumbnail entry, then all tags copied over.
        {"exiftool_xmp_thumbnail", "exiftool.exe", kExif, nullptr,
         {"-xmp:Thumbnails={Width=8,Height=6,Format=JPEG,Image=sss}", "@/" + kOdd + ".xmp"}, 0,
         file_is(kOdd + ".xmp", "<?xpacket", "", "<xmpGImg:image>c3Nz")},
        {"exiftool_copy_tags", "exiftool.exe", kExif,
         all({image("pic.jpg", "8x6 xc:red"),
              [](const fs::path& d) {
                  // Makes the sidecar file from which the wrapper then copies. The row also
                  // expects "pic.jpg_original", the backup that exiftool keeps when it changes a
                  // file in place.
                  tool(d, {"/usr/bin/exiftool", "-q", "-xmp:Thumbnails={Width=8,Height=6,Format=JPEG,Image=sss}",
                           (d / "t.xmp").string()});
              }}),
         {"-TagsFromFile", "@/t.xmp", "-all:all", "@/pic.jpg"}, 0,
         both(file_is("pic.jpg", "\xFF\xD8", "8x6", "xmpGImg"), file_is("pic.jpg_original", "\xFF\xD8"))},

        // The find command of the batch runs.
        {"find_lines_ignoring_case", "shims/find.exe", {"/usr/bin/grep"},
         text("in.pdf", "%PDF-1.4\n<< /ImageB >>\n/imagei\r\nnone\n/image"),
         {"/I", "/image", "@/in.pdf"}, 0,
         stdout_is("\n---------- in.pdf\n<< /ImageB >>\n/imagei\r\n/image\n")},
        // The folder's name holds the word; the header must not count it.
        {"find_header_without_folders", "shims/find.exe", {"/usr/bin/grep"},
         text("images/in.pdf", "%PDF-1.4\n/imagec\n"), {"/I", "/image", "@/images/in.pdf"}, 0,
         stdout_is("\n---------- in.pdf\n/imagec\n")},
        {"find_count", "shims/find.exe", {"/usr/bin/grep"},
         text(kOdd + ".png", "\x89PNG\r\n\x1A\n\0acTL\0\n\nacTL acTL\nactl\n"s),
         {"/C", "acTL", "@/" + kOdd + ".png"}, 0, stdout_is("\n---------- " + kOdd + ".png: 2\n")},
        {"find_count_quote_in_word", "shims/find.exe", {"/usr/bin/grep"},
         text("a.svg", "<svg inkscape:version=\"1.2\">\n<g inkscape:version=\"0.92\"/>\n"),
         {"/C", "inkscape:version=\"1", "@/a.svg"}, 0, stdout_is("\n---------- a.svg: 1\n")},
        {"find_count_none", "shims/find.exe", {"/usr/bin/grep"}, text("a.svg", "<svg/>\n"),
         {"/C", "inkscape", "@/a.svg"}, 1, stdout_is("\n---------- a.svg: 0\n")},
        // The DICOM dumper: name and value lines, the value as stored.
        {"dicom_tags", "dicom.exe", {"/usr/bin/gdcmdump", "/usr/bin/img2dcm", "/usr/bin/gm"},
         all({image("d.jpg", "16x16 xc:gray"),
              [](const fs::path& dir) {
                  // One value contains a blank and the other a decimal point, so a wrapper that
                  // cuts at blanks or reformats a time does not get through.
                  tool(dir, {"/usr/bin/img2dcm", "-k", "PatientName=Anna Smith", "-k", "AcquisitionTime=101112.5",
                             (dir / "d.jpg").string(), (dir / (kOdd + ".dcm")).string()});
              }}),
         {"@/" + kOdd + ".dcm"}, 0,
         [](const fs::path&, const Outcome& r) {
             // The same pattern of name line and value line as in the earlier DICOM row. The birth
             // date was not set in the fixture and must appear with an empty value line.
             for (const char* pair : {"\nPatient's Name\nAnna Smith\n", "\nAcquisition Time\n101112.5\n",
                                      "\nPatient's Birth Date\n\n"})
                 if (r.out.find(pair) == std::string::npos)
                     return testing::AssertionFailure() << "no " << testing::PrintToString(pair) << " in " << r.out;
             return testing::AssertionSuccess();
         }},
        {"dicom_not_dicom", "dicom.exe", {"/usr/bin/gdcmdump", "/usr/bin/gm"}, image("d.jpg", "16x16 xc:gray"),
         {"@/d.jpg"}, kFails, stdout_is("")},
        // The page readers of the previews.
        {"webp_read_odd_names", "webp_read.bin", {"/usr/bin/dwebp", "/usr/bin/cwebp", "/usr/bin/gm"},
         all({image("in.png", "40x30 xc:red"),
              [](const fs::path& dir) {
                  // The PNG stays in the folder under a different name, so the expected output
                  // with the odd name can come only from the wrapper.
                  tool(dir, {"/usr/bin/cwebp", "-quiet", (dir / "in.png").string(), "-o", (dir / (kOdd + ".webp")).string()});
              }}),
         {"@/" + kOdd + ".webp", "-o", "@/" + kOdd + ".png"}, 0, file_is(kOdd + ".png", "\x89PNG", "40x30")},
        {"webp_read_broken_leaves_nothing", "webp_read.bin", {"/usr/bin/dwebp"}, text("bad.webp", "RIFF....WEBPVP8 "),
         {"@/bad.webp", "-o", "@/bad.png"}, kFails, nullptr},
        {"avifdec_odd_names", "avifdec.exe", {"/usr/bin/avifdec", "/usr/bin/convert", "/usr/bin/gm"},
         all({image("in.png", "40x30 xc:red"),
              [](const fs::path& dir) {
                  // ImageMagick writes the AVIF, which is why convert is among the needed programs
                  // although the wrapper itself decodes with another one.
                  tool(dir, {"/usr/bin/convert", (dir / "in.png").string(), (dir / (kOdd + ".avif")).string()});
              }}),
         {"--png-compress", "0", "-d", "8", "@/" + kOdd + ".avif", "@/" + kOdd + ".png"}, 0,
         file_is(kOdd + ".png", "\x89PNG", "40x30")},
        {"spdf_thinlines", "spdf.exe", {"/usr/bin/python3", "/usr/bin/gs", "/usr/bin/gm"},
         pdf("in.pdf", 2), {"-thinlines", "0.3", "@/in.pdf", "-o", "@/" + kOdd + ".pdf"}, 0,
         file_is(kOdd + ".pdf", "%PDF-", "144x72 144x72")},
        // The PDF toolkit.
        {"pdfmerge_cat_odd_names", "pdfmerge.bin", kQpdf, all({pdf(kOdd + ".pdf", 2), pdf("b.pdf", 1)}),
         {"@/" + kOdd + ".pdf", "@/b.pdf", "cat", "output", "@/" + kOdd + " all.pdf"}, 0,
         pdf_pages(kOdd + " all.pdf", "144x72 144x72 144x72")},
        {"pdfmerge_one_page", "pdfmerge.bin", kQpdf, pdf(kOdd + ".pdf", 3),
         {"@/" + kOdd + ".pdf", "cat", "2", "output", "@/p2.pdf"}, 0, pdf_pages("p2.pdf", "144x72")},
        {"pdfmerge_page_past_the_end_fails", "pdfmerge.bin", kQpdf, pdf("a.pdf", 2),
         {"@/a.pdf", "cat", "3", "output", "@/p3.pdf"}, kFails, nullptr},
        {"pdfmerge_rotate_some_pages", "pdfmerge.bin", kQpdf, pdf(kOdd + ".pdf", 3),
         {"@/" + kOdd + ".pdf", "rotate", "1right", "3down", "output", "@/r.pdf"}, 0,
         [](const fs::path& dir, const Outcome&) {
             // pdfinfo reports the rotation of each page with its own padding, and the expected
             // strings copy it.
             const std::string info = tool(dir, {"/usr/bin/pdfinfo", "-f", "1", "-l", "3", (dir / "r.pdf").string()});
             // "1right" turns page 1 by 90 degrees and "3down" page 3 by 180. Page 2 is not named
             // and must stay at 0, so a rotation applied to the entire file fails. The closing
             // line break makes the number match in full.
             for (const char* want : {"Page    1 rot:   90\n", "Page    2 rot:   0\n", "Page    3 rot:   180\n"})
                 if (info.find(want) == std::string::npos)
                     return testing::AssertionFailure() << "no " << want << " in " << info;
             return testing::AssertionSuccess();
         }},
        {"pdfmerge_dump_data", "pdfmerge.bin", kQpdf, pdf(kOdd + ".pdf", 2), {"@/" + kOdd + ".pdf", "dump_data"}, 0,
         stdout_is("PageMediaBegin\nPageMediaNumber: 1\nPageMediaDimensions: 144 72\n"
                   "PageMediaBegin\nPageMediaNumber: 2\nPageMediaDimensions: 144 72\n")},
        {"pdfmerge_dump_data_of_no_pdf_fails", "pdfmerge.bin", kQpdf, text("x.pdf", "not a pdf"),
         {"@/x.pdf", "dump_data"}, kFails, stdout_is("")},
        {"pdfmerge_passwords", "pdfmerge.bin", kQpdf, pdf(kOdd + ".pdf", 1),
         {"@/" + kOdd + ".pdf", "output", "@/locked.pdf", "user_pw", "u $x \"q\"", "owner_pw", "o'", "allow",
          "Printing"},
         0, [](const fs::path& dir, const Outcome&) {
             // The password contains a blank, a dollar sign and double quotes. The file opens here
             // only if the wrapper handed these characters on unchanged, because qpdf gets the
             // same string as a single argument.
             const std::string show = tool(dir, {"/usr/bin/qpdf", "--password=u $x \"q\"", "--show-encryption",
                                                 (dir / "locked.pdf").string()});
             // Two lines are looked at, one for the right that was granted and one that was not,
             // so a wrapper that allows everything or nothing is found out.
             if (show.find("print high resolution: allowed") == std::string::npos ||
                 show.find("modify other: not allowed") == std::string::npos)
                 return testing::AssertionFailure() << show;
             return testing::AssertionSuccess();
         }},
        {"qpdf_linearize", "qpdf/qpdf.exe", kQpdf, pdf(kOdd + ".pdf", 2),
         {"--linearize", "@/" + kOdd + ".pdf", "@/" + kOdd + " lin.pdf"}, 0,
         file_is(kOdd + " lin.pdf", "%PDF-", "", "/Linearized")},
        {"qpdf_broken_input_fails", "qpdf/qpdf.exe", kQpdf, text("x.pdf", "%PDF-1.4 nothing"),
         {"--linearize", "@/x.pdf", "@/lin.pdf"}, kFails, nullptr},
        {"spdf_scale_page", "spdf.exe", kPike, pdf(kOdd + ".pdf", 2), {"-scale-page", "0.5 0.5", "@/" + kOdd + ".pdf", "-o", "@/s.pdf"},
         0, pdf_pages("s.pdf", "72x36 72x36")},
        {"spdf_scale_to_fit", "spdf.exe", kPike, pdf(kOdd + ".pdf", 1),
         {"-scale-to-fit", "297mm 210mm", "-scale-to-fit-scale", "1", "@/" + kOdd + ".pdf", "-o", "@/fit.pdf"}, 0,
         pdf_pages("fit.pdf", "842x595")},
        {"spdf_zero_scale_fails", "spdf.exe", kPike, pdf("a.pdf", 1), {"-scale-page", "0 0", "@/a.pdf", "-o", "@/s.pdf"},
         kFails, nullptr},

        // EPS previews, GIS, tracing, TIFF pages, mail attachments.
        {"epstool_user_preview", "epstool.exe", {"/usr/bin/epstool", "/usr/bin/gm"},
         all({text(kOdd + ".eps", kEps), image("prev.tif", "72x36 xc:blue")}),
         {"--add-user-preview", "@/prev.tif", "@/" + kOdd + ".eps", "@/out.eps"}, 0,
         file_is("out.eps", "\xC5\xD0\xD3\xC6")},
        {"ogr2ogr_dxf_to_geojson", "ogr/ogr2ogr.exe", {"/usr/bin/ogr2ogr"},
         text(kOdd + ".dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nL1\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n"
                            "  0\nENDSEC\n  0\nEOF\n"),
         {"-f", "GeoJSON", "@/out.json", "@/" + kOdd + ".dxf"}, 0, file_is("out.json", "{", "", "LineString")},
        {"tovec1_geojson", "tovec1.bin", {"/usr/bin/potrace", "/usr/bin/gm"},
         image(kOdd + ".bmp", "40x40 xc:white", {"-fill", "black", "-draw", "rectangle 10,10 30,30"}),
         {"-a", "0.1", "--tight", "-b", "geojson", "-o", "@/" + kOdd + ".ply", "@/" + kOdd + ".bmp"}, 0,
         file_is(kOdd + ".ply", "{", "", "\"Polygon\"")},
        {"tovec1_not_a_bitmap_fails", "tovec1.bin", {"/usr/bin/potrace"}, text("x.bmp", "BMnot really"),
         {"-b", "geojson", "-o", "@/x.ply", "@/x.bmp"}, kFails, nullptr},
        // 3D models and GPS tracks.
        {"assimp_export_odd_names", "assimp64/assimp.exe", {"/usr/bin/assimp"},
         text(kOdd + ".obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
         {"export", "@/" + kOdd + ".obj", "@/" + kOdd + ".stl"}, 0, file_is(kOdd + ".stl", "solid", "", "facet")},
        // The importer reads any text as OBJ: a scene with nothing in it is no model.
        {"assimp_export_of_nothing_fails", "assimp64/assimp.exe", {"/usr/bin/assimp"},
         text("junk.obj", "not a model\n"), {"export", "@/junk.obj", "@/out.stl"}, kFails, nullptr},
        {"admesh_dxf_odd_names", "admesh.bin", {"/usr/bin/admesh"},
         [](const fs::path& dir) {
             // ADMesh takes a text STL shorter than a few facets for an empty file.
             std::string stl = "solid t\n";
             // Four facets that share two corners and differ in the height of the first, so the
             // mesh is long enough and no two facets are the same.
             for (int i = 0; i < 4; ++i)
                 stl += "facet normal 0 0 1\nouter loop\nvertex 0 0 " + std::to_string(i) +
                        "\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
             text(kOdd + ".stl", stl + "endsolid t\n")(dir);
         },
         {"-c", "--write-dxf=@/" + kOdd + ".dxf", "@/" + kOdd + ".stl"}, 0, file_is(kOdd + ".dxf", "999", "", "3DFACE")},
        {"admesh_old_not_an_stl_fails", "admesh_old.bin", {"/usr/bin/admesh"}, text("x.stl", "junk"),
         {"-c", "--write-dxf=@/x.dxf", "@/x.stl"}, kFails, nullptr},
        {"gpsbabel_gpx_odd_names", "g_fit/gpsbabel.exe", {"/usr/bin/gpsbabel"},
         text(kOdd + ".gpx", "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
                             "xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"2\"/></gpx>"),
         {"-i", "gpx", "-f", "@/" + kOdd + ".gpx", "-o", "gpx", "-F", "@/" + kOdd + " out.gpx"}, 0,
         file_is(kOdd + " out.gpx", "<?xml", "", "lat=\"1")},
        {"addtotif_appends", "addtotif.exe", {"/usr/bin/tiffcp", "/usr/bin/gm"},
         all({image(kOdd + ".tif", "20x10 xc:red"), image("to.tif", "10x10 xc:blue")}),
         {"@/" + kOdd + ".tif", "@/to.tif"}, 0, file_is("to.tif", "II*", "10x10 20x10")},
        {"addtotif_creates", "addtotif.exe", {"/usr/bin/tiffcp", "/usr/bin/gm"}, image("a.tif", "20x10 xc:red"),
         {"@/a.tif", "@/" + kOdd + ".tif"}, 0, file_is(kOdd + ".tif", "II*", "20x10")},
        {"addtotif_bad_page_fails", "addtotif.exe", {"/usr/bin/tiffcp", "/usr/bin/gm"},
         all({text("bad.tif", "II*\0nothing here"s), image("to.tif", "10x10 xc:blue")}), {"@/bad.tif", "@/to.tif"},
         kFails, file_is("to.tif", "II*", "10x10")},
        {"wmopener_attachments", "wmopener.exe", {"/usr/bin/tnef"}, text("winmail.dat", tnef("note.txt", "hello\n")),
         {"@/winmail.dat", "@/" + kOdd}, 0, file_is(kOdd + "/note.txt", "hello\n")},
        {"wmopener_not_tnef_fails", "wmopener.exe", {"/usr/bin/tnef"}, text("winmail.dat", "not tnef"),
         {"@/winmail.dat", "@/out"}, kFails, nullptr},

        {"f300_embedded_jpeg_is_a_stub", "f300_uni.exe", {}, raw_like("shot.nef"),
         {"-embedded_jpeg", "-npcd", "4", "-out", "tiff", "-o", "@/out.tif", "@/shot.nef"}, 127, nullptr},
        {"f300_embedded_jpeg_last_is_a_stub", "f300_uni.exe", {}, raw_like("shot.nef"),
         {"-npcd", "4", "-out", "tiff", "-c", "3", "-o", "@/out.tif", "@/shot.nef", "-embedded_jpeg"}, 127, nullptr},
        {"f300_to_tiff", "f300_uni.exe", kIm, image("in.png", "20x10 xc:blue"),
         {"-out", "tiff", "-c", "0", "-o", "@/" + kOdd + ".tif", "@/in.png"}, 0,
         file_is(kOdd + ".tif", "II*", "20x10")},
        // ImageMagick hands out a single image for any page asked for.
        {"f300_page_past_the_last_fails", "f300_uni.exe", kIm, image("in.png", "20x10 xc:blue"),
         {"-page", "1", "-out", "png", "-o", "@/out.png", "@/in.png"}, kFails, nullptr},

        // The readers' decoders.
        {"extract_pdf_images", "extract.bin", {"/usr/bin/pdfimages", "/usr/bin/gm", "/usr/bin/gs"},
         [](const fs::path& dir) {
             // The picture is wrapped into a PDF that holds it as an image, so there is something
             // to extract. The check expects the number 000 after the given stem and a picture of
             // the original 20x10.
             image("a.jpg", "20x10 xc:red")(dir);
             tool(dir, {"/usr/bin/gm", "convert", (dir / "a.jpg").string(), (dir / "doc.pdf").string()});
         },
         {"@/doc.pdf", "@/" + kOdd}, 0, file_is(kOdd + "-000.ppm", "P6", "20x10")},
        {"resvg_white_background", "resvg.exe", {"/usr/bin/rsvg-convert", "/usr/bin/gm"},
         text("in.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='0.5in'/>"),
         {"--background", "white", "--dpi", "144", "@/in.svg", "@/" + kOdd + ".png"}, 0,
         file_is(kOdd + ".png", "\x89PNG", "144x72")},
        {"resvg_bad_svg_fails", "resvg.exe", {"/usr/bin/rsvg-convert"}, text("in.svg", "<svg"),
         {"--background", "white", "--dpi", "96", "@/in.svg", "@/out.png"}, kFails, nullptr},
        {"tiff2rgba_rewrites", "libtiff/tiff2rgba.exe", {"/usr/bin/tiff2rgba", "/usr/bin/gm"},
         image("in.tif", "12x8 xc:gray"), {"-c", "zip", "@/in.tif", "@/" + kOdd + ".tif"}, 0,
         file_is(kOdd + ".tif", "II*", "12x8")},
        // A damaged TIFF: the half-written output goes.
        {"tiff2rgba_damaged_leaves_nothing", "libtiff/tiff2rgba.exe", {"/usr/bin/tiff2rgba"},
         text("bad.tif", "II*\0\x08\0\0\0garbage"s), {"-c", "zip", "@/bad.tif", "@/out.tif"}, kFails, nullptr},
        {"cmp_read_jbig", "cmp_read.bin", {"/usr/bin/pbmtojbg", "/usr/bin/convert", "/usr/bin/gm"},
         [](const fs::path& dir) {
             // The bitmap is encoded to JBIG on the spot. Its size of 16x8 is what the TIFF has to
             // show afterwards.
             image("in.pbm", "16x8 xc:black")(dir);
             tool(dir, {"/usr/bin/pbmtojbg", (dir / "in.pbm").string(), (dir / "in.jbg").string()});
         },
         {"@/in.jbg", "@/" + kOdd + ".tif", "100"}, 0, file_is(kOdd + ".tif", "II*", "16x8")},
        {"cmp_read_second_name", "cmp/cmp_read.bin", {"/usr/bin/pbmtojbg", "/usr/bin/convert", "/usr/bin/gm"},
         [](const fs::path& dir) {
             // The same conversion through the wrapper's other path and with the longer extension,
             // so neither the location nor ".jbg" may be a condition.
             image("in.pbm", "16x8 xc:black")(dir);
             tool(dir, {"/usr/bin/pbmtojbg", (dir / "in.pbm").string(), (dir / "in.jbig").string()});
         },
         {"@/in.jbig", "@/out.tif", "100"}, 0, file_is("out.tif", "II*", "16x8")},
        {"cmp_read_lead_cmp_is_a_stub", "cmp_read.bin", {}, text("in.cmp", "JUNK"), {"@/in.cmp", "@/out.tif", "100"},
         127, nullptr},
        {"djvu_read_pages", "djvu_read.bin", {"/usr/bin/ddjvu", "/usr/bin/c44", "/usr/bin/gm"},
         [](const fs::path& dir) {
             // The page is 40x20 pixels and the row passes "-2", with 20x10 expected: the option
             // has to reach the decoder, or the size would be unchanged.
             image("in.ppm", "40x20 xc:orange")(dir);
             tool(dir, {"/usr/bin/c44", (dir / "in.ppm").string(), (dir / "in.djvu").string()});
         },
         {"-2", "-quality=50", "-format=tiff", "@/in.djvu", "@/" + kOdd + ".tif"}, 0,
         file_is(kOdd + ".tif", "II*", "20x10")},
        {"dcmdrle_bad_input_fails", "dcmrle/dcmdrle.exe", {"/usr/bin/dcmdrle"}, text("in.dcm", "not dicom"),
         {"--byte-order-reverse", "@/in.dcm", "@/out.dcm"}, kFails, nullptr},
        {"f300_old_formats", "f300_uni.exe", kIm, image("in.png", "20x10 xc:blue"),
         {"-quiet", "-out", "sgi", "-o", "@/" + kOdd + ".sgi", "@/in.png"}, 0, file_is(kOdd + ".sgi", "\x01\xDA", "20x10")},
        // ImageMagick writes an empty RLA and nothing for RAD: no file may pass for a result.
        {"f300_empty_rla_is_a_stub", "f300_uni.exe", kIm, image("in.png", "20x10 xc:blue"),
         {"-quiet", "-out", "rla", "-o", "@/out.rla", "@/in.png"}, 127, nullptr},
        {"f300_rad_is_a_stub", "f300_uni.exe", kIm, image("in.png", "20x10 xc:blue"),
         {"-quiet", "-out", "rad", "-o", "@/out.rad", "@/in.png"}, 127, nullptr},

        {"webp_write_lossless", "webp_write.bin", {"/usr/bin/cwebp", "/usr/bin/gm"}, image(kOdd + ".png", "20x10 xc:red"),
         {"-noalpha", "-lossless", "@/" + kOdd + ".png", "-o", "@/" + kOdd + ".webp"}, 0,
         file_is(kOdd + ".webp", "RIFF", "", "WEBPVP8L")},
        {"webp_write_not_an_image_fails", "webp_write.bin", {"/usr/bin/cwebp"}, text("x.png", "not a png"),
         {"-q", "80", "@/x.png", "-o", "@/x.webp"}, kFails, nullptr},
        {"avifenc_range", "avifenc.exe", {"/usr/bin/avifenc", "/usr/bin/gm"}, image(kOdd + ".png", "20x10 xc:red"),
         {"--min", "30", "--max", "32", "--minalpha", "30", "--maxalpha", "32", "@/" + kOdd + ".png", "@/" + kOdd + ".avif"},
         0, file_is(kOdd + ".avif", "\0\0\0", "", "ftypavif")},
        {"avifenc_not_an_image_fails", "avifenc.exe", {"/usr/bin/avifenc"}, text("x.png", "not a png"),
         {"-l", "@/x.png", "@/x.avif"}, kFails, nullptr},
        {"cjxl_quality", "jxl/cjxl.exe", {"/usr/bin/cjxl", "/usr/bin/gm"}, image(kOdd + ".png", "20x10 xc:red"),
         {"@/" + kOdd + ".png", "@/" + kOdd + ".jxl", "-p", "-q", "90"}, 0, file_is(kOdd + ".jxl", "\xFF\x0A")},
        {"cjxl_not_an_image_fails", "jxl/cjxl.exe", {"/usr/bin/cjxl"}, text("x.png", "not a png"),
         {"@/x.png", "@/x.jxl", "-q", "90"}, kFails, nullptr},
        {"pngquant_quality", "pngquant.exe", {"/usr/bin/pngquant", "/usr/bin/gm"},
         image(kOdd + ".png", "20x10 gradient:red-blue", {"-depth", "8"}),
         {"@/" + kOdd + ".png", "-o", "@/small.png", "--quality=85", "-f"}, 0, file_is("small.png", "\x89PNG", "20x10")},
        {"hdr_read_writes_jpeg_xr", "hdr_read.bin", {"/usr/bin/JxrEncApp", "/usr/bin/JxrDecApp", "/usr/bin/convert", "/usr/bin/gm"},
         image(kOdd + ".tif", "20x10 xc:red", {"-depth", "8"}), {"@/" + kOdd + ".tif", "@/" + kOdd + ".jxr", "90"}, 0,
         file_is(kOdd + ".jxr", "II\xBC")},
        {"hdr_read_not_an_image_fails", "hdr_read.bin", {"/usr/bin/JxrEncApp", "/usr/bin/convert"}, text("x.tif", "II*"),
         {"@/x.tif", "@/x.jxr", "90"}, kFails, nullptr},
        {"tovec_writes_dxf_in_the_folder", "tovec.bin", {"/usr/bin/potrace", "/usr/bin/gm"},
         image(kOdd + ".bmp", "40x40 xc:white", {"-fill", "black", "-draw", "rectangle 10,10 30,30", "-type", "bilevel"}),
         {"-e", "7.14", "-X", "0.0846", "-Y", "0.0846", "-c", "-o", "@/", "@/" + kOdd + ".bmp"}, 0,
         file_is(kOdd + ".dxf", "999", "", "POLYLINE")},
        {"tovec2_svg_one_path_a_line", "tovec2.bin", {"/usr/bin/potrace", "/usr/bin/convert", "/usr/bin/python3"},
         image(kOdd + ".bmp", "40x20 xc:white", {"-fill", "black", "-draw", "rectangle 10,5 30,15"}),
         {"-line-threshold", "0.5", "-output-format", "SVG", "-output-file", "@/" + kOdd + ".svg", "@/" + kOdd + ".bmp"},
         0, file_is(kOdd + ".svg", "<?xml version=\"1.0\" standalone=\"yes\"?>\n<svg width=\"40\" height=\"20\">\n<g ", "",
                    "\n<path style=\"fill:#000000; stroke:none;\" d=\"M")},
        {"apng_write_expands_the_pattern", "apng_write.bin", {"/usr/bin/apngasm", "/usr/bin/convert", "/usr/bin/gm"},
         all({image(kOdd + "/01.tga", "16x16 xc:red"), image(kOdd + "/02.tga", "16x16 xc:lime"),
              image(kOdd + "/03.tga", "16x16 xc:blue")}),
         {"@/anim.png", "@/" + kOdd + "/*.tga", "5", "100", "-z0", "-i0"}, 0, file_is("anim.png", "\x89PNG", "", "acTL")},
        {"apng_write_no_frames_fails", "apng_write.bin", {"/usr/bin/apngasm"}, text("empty/none.txt", ""),
         {"@/anim.png", "@/empty/*.tga", "5", "100"}, kFails, nullptr},
        {"apng2webp_beside_the_input", "apng2webp.bin", {"/usr/bin/apngdis", "/usr/bin/img2webp", "/usr/bin/apngasm",
                                                         "/usr/bin/convert", "/usr/bin/webpmux"},
         [](const fs::path& dir) {
             // apngasm counts up from the first frame's number.
             const char* colours[] = {"red", "lime", "blue"};
             // Three frames in different colours. If they were alike, an encoder could fold
             // neighbours into one, and the count of frames below would be wrong through the
             // fixture.
             for (int i = 0; i < 3; ++i)
                 tool(dir, {"/usr/bin/convert", "-size", "16x16", "xc:"s + colours[i],
                            "PNG32:" + (dir / ("f0" + std::to_string(i + 1) + ".png")).string()});
             // Only the first frame is named, and the others are found by counting on from it, so
             // the names need consecutive numbers of equal width.
             tool(dir, {"/usr/bin/apngasm", (dir / (kOdd + ".png")).string(), (dir / "f01.png").string(), "1", "10"});
             // The single frames go, so that the wrapper has nothing but the animation to work
             // from.
             for (int i = 0; i < 3; ++i)
                 fs::remove(dir / ("f0" + std::to_string(i + 1) + ".png"));
         },
         {"-q80", "@/" + kOdd + ".png"}, 0,
         both(file_is(kOdd + ".webp", "RIFF", "", "ANIM"), [](const fs::path& dir, const Outcome&) {
             // The mark in the file shows that it is an animation; the count shows that no frame
             // was lost on the way.
             const std::string info = tool(dir, {"/usr/bin/webpmux", "-info", (dir / (kOdd + ".webp")).string()});
             if (info.find("Number of frames: 3") != std::string::npos) return testing::AssertionSuccess();
             return testing::AssertionFailure() << info;
         })},
        {"djxl_decodes", "jxl/djxl.exe", {"/usr/bin/cjxl", "/usr/bin/djxl", "/usr/bin/gm"},
         all({image("in.png", "20x10 xc:red"),
              [](const fs::path& dir) {
                  // Encodes the fixture without printing progress. The PNG is named differently
                  // from the output that the wrapper is asked to write.
                  tool(dir, {"/usr/bin/cjxl", "-q", "100", "--quiet", (dir / "in.png").string(),
                             (dir / (kOdd + ".jxl")).string()});
                  // Once the source is removed, a PNG in the folder can come only from the
                  // decoder.
                  fs::remove(dir / "in.png");
              }}),
         {"@/" + kOdd + ".jxl", "@/" + kOdd + ".png"}, 0, file_is(kOdd + ".png", "\x89PNG", "20x10")},
        {"djxl_not_an_image_fails", "jxl/djxl.exe", {"/usr/bin/djxl"}, text("x.jxl", "not a jxl"),
         {"@/x.jxl", "@/x.png"}, kFails, nullptr},
        {"assimp_export_stl", "assimp64/assimp.exe", {"/usr/bin/assimp"}, text(kOdd + ".stl", kTriangleStl),
         {"export", "@/" + kOdd + ".stl", "@/" + kOdd + ".obj"}, 0, file_is(kOdd + ".obj", "# ", "", "\nf ")},
        {"assimp_not_a_model_fails", "assimp64/assimp.exe", {"/usr/bin/assimp"}, text("x.stl", "junk"),
         {"export", "@/x.stl", "@/x.obj"}, kFails, nullptr},
        {"kap_read_not_a_chart_fails", "kap_read.bin", {"/usr/bin/gdal_translate"}, text("x.kap", "junk"),
         {"@/x.kap", "@/x.ppm"}, kFails, nullptr},
        {"ntf_read_to_tiff", "ntf/ntf_read.bin", {"/usr/bin/gdal_translate", "/usr/bin/gm"},
         all({image("in.png", "20x10 xc:red"),
              [](const fs::path& dir) {
                  // GDAL writes the fixture with its own NITF driver, and the wrapper is expected
                  // to read it back with the size unchanged.
                  tool(dir, {"/usr/bin/gdal_translate", "-q", "-of", "NITF", (dir / "in.png").string(),
                             (dir / (kOdd + ".ntf")).string()});
                  fs::remove(dir / "in.png");
              }}),
         {"@/" + kOdd + ".ntf", "@/" + kOdd + ".tif"}, 0, file_is(kOdd + ".tif", "II*", "20x10")},
        {"iv32_exr_to_tiff", "iv32.bin", {"/usr/bin/convert", "/usr/bin/gm"},
         [](const fs::path& dir) {
             // The format follows from the ".exr" extension. The wrapper receives its output name
             // inside the "/convert=" argument, where the placeholder is replaced as well.
             tool(dir, {"/usr/bin/convert", "-size", "20x10", "xc:red", (dir / (kOdd + ".exr")).string()});
         },
         {"@/" + kOdd + ".exr", "/convert=@/" + kOdd + ".tif"}, 0, file_is(kOdd + ".tif", "II*", "20x10")},
        {"iv32_not_an_image_fails", "iv32.bin", {"/usr/bin/convert"}, text("x.exr", "junk"),
         {"@/x.exr", "/convert=@/x.tif"}, kFails, nullptr},
        // Run in the scene's folder with the image named bare, as the engine does.
        {"megapov_writes_targa", "megapov.bin", {"/usr/bin/povray", "/usr/bin/gm"},
         text("s.pov", "background {color rgb 1}\ncamera {location <0,0,-3> look_at 0}\nsphere {0, 1 pigment {rgb 0}}\n"),
         {"+A", "s.pov", "+os.tga", "+W40", "+H30"}, 0, file_is("s.tga", std::string("\0\0\x02", 3), "40x30")},
        {"megapov_bad_scene_fails", "megapov.bin", {"/usr/bin/povray"}, text("s.pov", "sphere {"),
         {"+A", "s.pov", "+os.tga"}, kFails, nullptr},
        {"stl2pov_mesh", "stl2pov.bin", {"/usr/bin/python3"}, text(kOdd + ".stl", kTriangleStl),
         {"@/" + kOdd + ".stl"}, 0,
         stdout_is("// Name of the solid: tri\n#declare m_tri = mesh {\n  triangle { <0,0,0>, <1,0,0>, <0,1,0> }\n}\n")},
        {"stl2pov_not_an_stl_fails", "stl2pov.bin", {"/usr/bin/python3"}, text("x.stl", "junk"), {"@/x.stl"}, kFails,
         nullptr},
        {"fits_to_bmp", "fits.exe", {"/usr/bin/convert", "/usr/bin/gm"},
         [](const fs::path& dir) {
             // A grey gradient and not a flat colour, so the file has differing samples; the row
             // then checks the kind of file and the size of 12x8.
             tool(dir, {"/usr/bin/convert", "-size", "12x8", "gradient:black-white", "-colorspace", "gray",
                        (dir / (kOdd + ".fits")).string()});
         },
         {"@/" + kOdd + ".fits", "@/" + kOdd + ".bmp"}, 0, file_is(kOdd + ".bmp", "BM", "12x8")},
        {"fits_not_a_fits_fails", "fits.exe", {"/usr/bin/convert"}, text("in.fits", "SIMPLE  = nothing"),
         {"@/in.fits", "@/out.bmp"}, kFails, nullptr},
        {"apng_read_numbers_from_01_at_ten_frames", "apng_read.bin",
         {"/usr/bin/apngdis", "/usr/bin/apngasm", "/usr/bin/gm"},
         [](const fs::path& dir) {
             // Counting from 101 to 110 keeps three digits throughout, so the assembler can count
             // through without a change of width. Each frame has its own shade of red, from 20 to
             // 200, and none can be merged with its neighbour.
             for (int i = 1; i <= 10; ++i)
                 tool(dir, {"/usr/bin/convert", "-size", "16x12", "xc:rgb(" + std::to_string(i * 20) + ",0,0)",
                            "PNG32:" + (dir / ("f" + std::to_string(100 + i) + ".png")).string()});
             // The assembler is given the first frame and finds the other nine by number. Ten is
             // the smallest count that needs two digits, which is the point of the row.
             tool(dir, {"/usr/bin/apngasm", (dir / (kOdd + ".png")).string(), (dir / "f101.png").string(), "1", "10"});
             for (int i = 1; i <= 10; ++i)
                 fs::remove(dir / ("f" + std::to_string(100 + i) + ".png"));
         },
         {"@/" + kOdd + ".png", "N"}, 0,
         both(both(file_is("N01.png", "\x89PNG", "16x12"), file_is("N10.png", "\x89PNG", "16x12")),
              [](const fs::path& dir, const Outcome&) {
                  // With ten frames the numbering has to be "N01" and not "N1", for the text file
                  // of a frame as well as for its picture. On failure the complete listing is
                  // shown, which makes the numbering in use visible.
                  if (!fs::exists(dir / "N1.png") && fs::exists(dir / "N01.txt")) return testing::AssertionSuccess();
                  return testing::AssertionFailure() << testing::PrintToString(files_in(dir));
              })},
        {"webp2apng_beside_the_input", "webp2apng.bin",
         {"/usr/bin/img2webp", "/usr/bin/apngasm", "/usr/bin/convert", "/usr/bin/apngdis", "/usr/bin/gm"},
         [](const fs::path& dir) {
             const char* colours[] = {"red", "lime", "blue"};
             // The command line is put together while the frames are written, since each frame
             // brings a delay of its own. Lossless coding keeps the colours exact for the
             // comparison afterwards.
             std::vector<std::string> argv = {"/usr/bin/img2webp", "-loop", "0", "-lossless"};
             for (int i = 0; i < 3; ++i) {
                 const std::string f = (dir / ("f" + std::to_string(i) + ".png")).string();
                 tool(dir, {"/usr/bin/convert", "-size", "16x12", "xc:"s + colours[i], "PNG32:" + f});
                 // The delay has to stand before the frame it applies to. The three frames get 50,
                 // 100 and 150 ms, so a wrapper that uses one delay throughout is noticed.
                 argv.insert(argv.end(), {"-d", std::to_string(50 * (i + 1)), f});
             }
             // The output name goes last, after the frames.
             argv.insert(argv.end(), {"-o", (dir / (kOdd + ".webp")).string()});
             tool(dir, argv);
             for (int i = 0; i < 3; ++i)
                 fs::remove(dir / ("f" + std::to_string(i) + ".png"));
         },
         {"@/" + kOdd + ".webp"}, 0,
         both(file_is(kOdd + ".png", "\x89PNG", "", "acTL"), [](const fs::path& dir, const Outcome&) {
             // Three frames of their own colours, with their delays.
             fs::create_directories(dir / "split");
             // The result is taken apart in a folder of its own and under a simple name, so the
             // pieces do not mix with the wrapper's output and the outside tool need not cope with
             // the odd characters.
             fs::copy_file(dir / (kOdd + ".png"), dir / "split/a.png");
             tool(dir / "split", {"/usr/bin/apngdis", "a.png", "F"});
             // One pixel of each frame is printed, each followed by a blank. Alpha is switched off
             // first so that the colours are printed as "srgb(...)" with three numbers, whether or
             // not the frames have an alpha channel.
             const std::string said = tool(dir / "split", {"/usr/bin/convert", "F1.png", "F2.png", "F3.png", "-alpha",
                                                           "off", "-format", "%[pixel:p{1,1}] ", "info:"});
             // Delays are kept in hundredths of a second: 50 ms becomes 5/100 and 150 ms becomes
             // 15/100. If one of the files is missing, it reads as empty and the comparison fails.
             const std::string delays = slurp(dir / "split/F1.txt") + slurp(dir / "split/F3.txt");
             if (said == "srgb(255,0,0) srgb(0,255,0) srgb(0,0,255) " && delays == "delay=5/100\ndelay=15/100\n")
                 return testing::AssertionSuccess();
             return testing::AssertionFailure() << said << " " << delays;
         })},
        {"webp2apng_not_a_webp_fails", "webp2apng.bin", {"/usr/bin/convert", "/usr/bin/apngasm"},
         text("in.webp", "RIFF....WEBPVP8 "), {"@/in.webp"}, kFails, nullptr},
    };
    // The lists are temporaries that live until the loop ends, so their rows can be moved out
    // instead of copied with all their closures.
    for (auto& k : cad_cases())
        c.push_back(std::move(k));
    for (auto& k : document_cases())
        c.push_back(std::move(k));
    for (auto& k : gs_device_cases())
        c.push_back(std::move(k));
    // The options for these rows are put together at run time, so their labels have to be kept
    // apart from the fixed ones by the "hostile_" prefix.
    for (auto& k : hostile_cases())
        c.push_back(std::move(k));
    // Wrappers that exist just to say that they have no counterpart. When one of them gets a
    // working program behind it, its name has to leave this list, or its row will ask for exit
    // 127.
    for (const char* name :
         {"pcl6.exe", "xps.bin", "xps_read.bin", "bifsconv.exe", "pdn2bmp.bin", "cpc_read.exe", "sid_read.bin",
          "winfax.bin", "mixfpx/mix_fpx.bin", "pcd_read.bin", "raw_read.bin", "raw_read_old.bin", "cjpegli.exe",
          "MakeWPG.exe", "bpgenc.bin", "bpgdec.bin", "flif.exe", "vec_read.bin", "ddwf.bin", "pswf.exe",
          "png2swf.bin", "swf_extract.bin", "swf_read.bin", "png_extract.bin", "sc/new_swf_read.bin",
          "stp/stp2x3d.exe", "up/up.exe"})
        c.push_back(stub_case(name));
    return c;
}

// Failure messages name the row, not its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.label;
}

// Has no state of its own; it ties a row to the test body, and GetParam() gives the row.
class Wrapper : public testing::TestWithParam<Case> {};

// Replaces each "@/" by the work folder, wherever it stands in the argument: "-o@/out" becomes
// "-o" and the full path, and "eps2:@/out.eps" keeps its prefix. An argument that needs a literal
// "@/" cannot be written in a row.
std::string expand(const std::string& arg, const fs::path& dir)
{
    std::string out;
    for (size_t i = 0; i < arg.size(); ++i) {
        // Near the end of the string fewer than two characters are left to compare, which simply
        // does not match, so a final "@" is copied as it is.
        if (arg.compare(i, 2, "@/") == 0) {
            out += dir.string() + "/";
            // Skips the slash, which has been written already; the loop's own step moves past the
            // "@".
            ++i;
        } else {
            out += arg[i];
        }
    }
    return out;
}

TEST_P(Wrapper, WritesExactlyWhatTheEngineExpects)
{
    // The framework owns the row for the whole test, so a reference is enough.
    const Case& c = GetParam();
    // The first missing program ends the test as skipped before a folder is made, so there is
    // nothing to clean up.
    for (const auto& prog : c.needs)
        if (access(prog.c_str(), X_OK) != 0) GTEST_SKIP() << prog << " is not installed";

    // The process number and the label keep parallel runs and rows apart. The extra level "work"
    // leaves room beside it for the captured streams and the aimed-at folder, and all of it goes
    // with one removal of the parent.
    const fs::path dir = fs::temp_directory_path() /
                         ("tv_utl_" + std::to_string(getpid()) + "_" + c.label) / "work";
    // An interrupted run with the same process number may have left a folder of this name. Old
    // files in it could satisfy a check without the wrapper having written anything.
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir);
    // Some rows have no fixture and leave this empty; calling an empty std::function would throw.
    if (c.make) c.make(dir);
    // Makers record their errors without stopping, so this line does it for them. Going on would
    // blame the wrapper for a faulty fixture. The folder is left in place in this case, as the
    // removal at the end is not reached.
    ASSERT_FALSE(HasFailure()) << "fixture";
    // Has to be taken after the fixture and before the wrapper; it is the state that a failed run
    // must leave.
    const auto before = files_in(dir);

    // The first entry is the program itself, since run() takes no separate path. The placeholder
    // is replaced in the arguments alone.
    std::vector<std::string> argv = {(kUtl / c.wrapper).string()};
    for (const auto& a : c.args) argv.push_back(expand(a, dir));
    const Outcome r = run(argv, dir);

    if (c.exit == 0) {
        // The check below still runs when this fails, so one run reports both the exit code, with
        // the wrapper's own message, and the state of the output.
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(c.check(dir, r));
    } else {
        if (c.exit == kFails) {
            // For a failure without a fixed code the exact number is left open, with two
            // exceptions. Exit 0 would be a false success, and 127 would claim that the conversion
            // does not exist here, although the row gave it input of a kind it covers.
            EXPECT_NE(r.exit, 0);
            EXPECT_NE(r.exit, 127) << "a covered case must not take the stub exit";
        } else {
            // Rows with a fixed code, such as the 127 of a stub, the 2 of a refused option or the
            // 1 of a count of zero, have to match exactly.
            EXPECT_EQ(r.exit, c.exit) << r.err;
        }
        // Optional here, unlike on success. It serves for what the listing below cannot see: text
        // on stdout or stderr, or the contents of a file that was there before.
        if (c.check) {
            EXPECT_TRUE(c.check(dir, r));
        }
        // A failed run leaves nothing behind: no output, no by-product.
        EXPECT_EQ(files_in(dir), before);
    }
    // The stub's message has a fixed form, so a caller can recognise it and tell it from a 127
    // with some other cause, such as a shell that did not find a command.
    if (c.exit == 127) {
        // One line: "utl/NAME: no counterpart on this platform (WHAT)".
        const std::string head = "utl/" + c.wrapper + ": no counterpart on this platform (";
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with `head`.
        EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The length must exceed `head` by more than the closing two characters, so there has to
        // be something between the parentheses. The length is tested first, which also keeps the
        // position for the comparison from going below zero.
        EXPECT_TRUE(r.err.size() > head.size() + 2 && r.err.compare(r.err.size() - 2, 2, ")\n") == 0) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // Reached after failed expectations too, because they do not end the test. It removes the work
    // folder together with everything that lies beside it.
    fs::remove_all(dir.parent_path());
}

// The label serves as the test's name, so a single row can be chosen by a filter; for that it has
// to be unique in the table.
INSTANTIATE_TEST_SUITE_P(Utl, Wrapper, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.label; });

// Every wrapper laid out by the build is executable and starts with a shebang
// line the system can run: a lost execute bit fails every conversion.
TEST(UtlFolder, EveryProgramIsExecutable)
{
    // Counts the scripts that were examined, so that the loop cannot pass by finding nothing.
    int programs = 0;
    // Goes through subfolders as well, because many wrappers live in one, such as "sc" or
    // "ink/data1".
    for (const auto& e : fs::recursive_directory_iterator(kUtl)) {
        if (!e.is_regular_file()) continue;
        const std::string head = slurp(e.path()).substr(0, 2);
        // Data files that lie beside the wrappers, such as the PDF/A definition, have no shebang
        // line and need no execute bit, so they are passed over. A wrapper that lost its first
        // line would be passed over too, and then the count at the end is what can notice it.
        if (head != "#!") continue;
        ++programs;
        EXPECT_EQ(access(e.path().c_str(), X_OK), 0) << e.path();
        // The first line is compared as a whole, so an added option or a trailing carriage return
        // counts as a difference. In a file without a line break the whole content is taken.
        const std::string line = slurp(e.path()).substr(0, slurp(e.path()).find('\n'));
        EXPECT_TRUE(line == "#!/bin/sh" || line == "#!/usr/bin/python3") << e.path() << ": " << line;
    }
    // A lower bound and not an exact number, so new wrappers can be added without a change here,
    // while a folder that was laid out only in part fails.
    EXPECT_GE(programs, 34);
}

} // namespace
