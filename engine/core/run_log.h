#pragma once
/// The run log: the engine's only report channel. UTF-16 LE without a
/// byte-order mark, lines ended by CR LF; every write is flushed so that a
/// reader that rereads the file sees each complete call.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tv {

/// Plain-line writer: the text as it stands (the caller adds CR LF).
using TArg = std::function<void(const std::string&)>;
/// Indexed-line writer: text and the three numbers of the file's position.
using TArg1 = std::function<void(const std::string&, int, int, int)>;

/// The three numbers of one source position.
struct TFileIndex {
    int ind1 = 0;  ///< running number in the final source list, from 1
    int ind2 = 0;  ///< number of the list entry the file came from, from 1
    int ind3 = 0;  ///< files that entry produced
};

/// The text with each control character (C0, DEL and C1) shown as "?". File
/// names and other outside texts go into the log through it: Linux names may
/// hold line breaks, which would split a report line or forge another
/// file's status or the end marker.
std::string shown_in_log(std::string_view text);

/// "ind1*ind2*ind3" padded with blanks to 20 characters; a longer key whole.
std::string log_key(int ind1, int ind2, int ind3);
/// The lines an indexed write produces for a text (each without its CR LF).
std::string indexed_lines(const std::string& text, int ind1, int ind2, int ind3);

/// The log file, open for appending from the program's start to its end.
class TRunLog {
public:
    TRunLog() = default;
    /// Opens for appending, creating the file when missing. False (with the
    /// system's reason in `error`) when it can be neither opened nor created.
    bool open(const std::string& path, std::string* error = nullptr);
    bool is_open() const { return file_ != nullptr; }
    void close() { file_.reset(); }

    /// `write_to_log`: appends the text unchanged, then flushes.
    void write_plain(const std::string& text);
    /// `write_to_log1`: one indexed line per call, plus "_done" / "_fail".
    /// Only CR LF pairs break the report (into "#"); any other control
    /// character in it is shown as "?".
    void write_indexed(const std::string& text, int ind1, int ind2, int ind3);
    /// The end line "*_total_done".
    void write_total_done();

    TArg plain_writer();
    TArg1 indexed_writer();

private:
    void put(const std::string& utf8);
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

/// The writer used when no log is written: it ignores its text.
TArg null_log_writer();

} // namespace tv
