#include "engine/core/run_log.h"

#include "platform/text.h"

#include <cerrno>
#include <cstring>

namespace tv {

namespace {

constexpr const char* kCrLf = "\r\n";

void remove_all(std::string& s, std::string_view what)
{
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p))
        s.erase(p, what.size());
}

} // namespace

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
    std::string body = text;
    // Only the pair CR LF becomes "#"; a lone CR or LF stays in the line.
    for (size_t p = body.find(kCrLf); p != std::string::npos; p = body.find(kCrLf, p + 1))
        body.replace(p, 2, "#");
    const bool converted = body.find("*converted*") != std::string::npos;
    const bool failed = body.find("*not_converted*") != std::string::npos;
    std::string out;
    if (converted) {
        std::string b = body;
        remove_all(b, "*converted*#");
        out += "*" + key + b + kCrLf;
        out += "*" + key + "_done" + kCrLf;
    }
    if (failed) {
        std::string b = body;
        remove_all(b, "*not_converted*#");
        out += "*" + key + b + kCrLf;
        out += "*" + key + "_fail" + kCrLf;
    }
    if (!converted && !failed)
        out += "*" + key + body + kCrLf;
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
