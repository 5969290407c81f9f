#include "engine/core/run_log.h"

#include "platform/text.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace tv {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::string_view kConverted = "*converted*";
constexpr std::string_view kNotConverted = "*not_converted*";

/// The report text cut at its CR LF pairs; `terminated` tells whether the
/// last piece ended with one.
std::vector<std::string> crlf_lines(const std::string& text, bool& terminated)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t p = text.find(kCrLf); p != std::string::npos; p = text.find(kCrLf, from)) {
        lines.push_back(text.substr(from, p - from));
        from = p + 2;
    }
    terminated = from == text.size();
    if (!terminated)
        lines.push_back(text.substr(from));
    return lines;
}

/// The lines joined with "#" for every CR LF, leaving out the terminated
/// lines that are exactly `marker` (none for an empty marker).
std::string body_without(const std::vector<std::string>& lines, bool terminated, std::string_view marker)
{
    std::string body;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool has_break = i + 1 < lines.size() || terminated;
        if (has_break && !marker.empty() && lines[i] == marker)
            continue;
        // A lone CR or LF would still end the line for most readers.
        body += shown_in_log(lines[i]);
        if (has_break)
            body += '#';
    }
    return body;
}

} // namespace

std::string shown_in_log(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += '?';  // U+0080..U+009F, NEL among them
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string log_key(int ind1, int ind2, int ind3)
{
    std::string key = std::to_string(ind1) + "*" + std::to_string(ind2) + "*" + std::to_string(ind3);
    if (key.size() < 20)
        key.append(20 - key.size(), ' ');
    return key;
}

std::string indexed_lines(const std::string& text, int ind1, int ind2, int ind3)
{
    const std::string key = log_key(ind1, ind2, ind3);
    // A marker is a line of its own: the same text inside a file name in
    // the header or a path must not end the file's report.
    bool terminated = false;
    const std::vector<std::string> lines = crlf_lines(text, terminated);
    bool converted = false, failed = false;
    for (const std::string& l : lines) {
        converted = converted || l == kConverted;
        failed = failed || l == kNotConverted;
    }
    std::string out;
    if (converted) {
        out += "*" + key + body_without(lines, terminated, kConverted) + kCrLf;
        out += "*" + key + "_done" + kCrLf;
    }
    if (failed) {
        out += "*" + key + body_without(lines, terminated, kNotConverted) + kCrLf;
        out += "*" + key + "_fail" + kCrLf;
    }
    if (!converted && !failed)
        out += "*" + key + body_without(lines, terminated, {}) + kCrLf;
    return out;
}

bool TRunLog::open(const std::string& path, std::string* error)
{
    file_.reset(std::fopen(path.c_str(), "ab"));
    if (!file_ && error)
        *error = std::strerror(errno);
    return file_ != nullptr;
}

void TRunLog::put(const std::string& utf8)
{
    if (!file_)
        return;
    const std::string bytes = plat::encode_text(utf8, plat::TextEncoding::Utf16LE);
    std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
    std::fflush(file_.get());
}

void TRunLog::write_plain(const std::string& text) { put(text); }

void TRunLog::write_indexed(const std::string& text, int ind1, int ind2, int ind3)
{
    put(indexed_lines(text, ind1, ind2, ind3));
}

void TRunLog::write_total_done() { put(std::string("*_total_done") + kCrLf); }

TArg TRunLog::plain_writer()
{
    return [this](const std::string& text) { write_plain(text); };
}

TArg1 TRunLog::indexed_writer()
{
    return [this](const std::string& text, int a, int b, int c) { write_indexed(text, a, b, c); };
}

TArg null_log_writer()
{
    return [](const std::string&) {};
}

} // namespace tv
