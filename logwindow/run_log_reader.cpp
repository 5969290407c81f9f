#include "logwindow/run_log_reader.h"

#include "platform/datetime.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace tv {

namespace {

constexpr std::u16string_view kTotalDone = u"*_total_done";
constexpr std::u16string_view kDone = u"_done";
constexpr std::u16string_view kFail = u"_fail";
/// "*" and the 20 characters of the key come before a report's text.
constexpr size_t kTextStart = 21;
/// A row the creep has not looked at for more than this many whole seconds moves on.
constexpr std::int64_t kCreepSeconds = 30;

/// Rounds to the nearest integer, ties to even.
int round_even(double v) { return static_cast<int>(std::nearbyint(v)); }

/// A decimal integer with an optional sign and blanks around it.
bool to_int(std::u16string_view s, int& value)
{
    s = plat::trim_utf16(s);
    bool negative = false;
    if (!s.empty() && (s[0] == u'-' || s[0] == u'+')) {
        negative = s[0] == u'-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    long long v = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > std::numeric_limits<int>::max())
            return false;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

/// The report text of a line: "#" stands for a line break of the report.
std::string report_text(std::u16string_view text)
{
    std::string out;
    for (char c : plat::to_utf8(text)) {
        if (c == '#')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string failure_line(const std::string& report)
{
    std::string last;
    size_t at = 0;
    while (at < report.size()) {
        size_t end = report.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = plat::trim(report.substr(at, end - at));
        // A step line: its caption, "..." and what came of it. The step that
        // failed says why; steps after it (moving the source away, say) may
        // well succeed.
        if (const size_t dots = line.find("..."); dots != std::string::npos && dots > 0 && dots + 3 < line.size()) {
            const size_t outcome = line.rfind("...") + 3;
            if (line.find(" (", outcome) != std::string::npos && line.back() == ')')
                return line;
            last = line;
        }
        at = end + 1;
    }
    return last;
}

std::string TRunLogReader::summary(const TLogTexts& texts) const
{
    return texts.done + ": " + std::to_string(files_done_) + "   " + texts.fail + ": " + std::to_string(files_failed_);
}

std::string status_text(const TProcessFile& row, const TLogTexts& texts)
{
    switch (row.status) {
    case TRowStatus::Waiting:
        return texts.waiting;
    case TRowStatus::Converting:
        return texts.converting;
    case TRowStatus::Done:
        return texts.done;
    case TRowStatus::DonePartly:
        return texts.done + " (" + std::to_string(row.done_percent) + "%)";
    case TRowStatus::Fail:
        return texts.fail;
    case TRowStatus::Stopped:
        return texts.stopped;
    }
    return {};
}

std::string progress_text(const TProcessFile& row)
{
    if (row.start_time == 0)
        return {};
    return std::to_string(round_even(row.progress)) + "%";
}

std::string time_text(const TProcessFile& row, const TLogTexts& texts)
{
    if (row.start_time == 0)
        return {};
    const bool finished = row.status == TRowStatus::Done || row.status == TRowStatus::DonePartly ||
                          row.status == TRowStatus::Fail;
    // A finished row shows tenths, one still going whole seconds.
    const std::string number = finished ? plat::format_one_decimal(static_cast<double>(row.elapsed_ms) / 1000.0)
                                        : std::to_string(row.elapsed_ms / 1000);
    return number + " " + texts.sec;
}

TLogKey parse_log_key(std::u16string_view line)
{
    TLogKey key;
    const std::u16string_view s = line.size() > 1 ? line.substr(1, 20) : std::u16string_view();
    const size_t p1 = s.find(u'*');
    if (p1 == std::u16string_view::npos || p1 == 0)
        return key;
    const std::u16string_view rest = s.substr(p1 + 1);
    const size_t p2 = rest.find(u'*');
    if (p2 == std::u16string_view::npos || p2 == 0)
        return key;
    int v = 0;
    if (!to_int(s.substr(0, p1), v))
        return key;
    key.file = v;
    if (!to_int(rest.substr(0, p2), v))
        return key;
    key.row = v;
    if (!to_int(rest.substr(p2 + 1), v))
        return key;
    key.parts = v;
    return key;
}

TRunLogReader::TRunLogReader(std::string log_file, int n_files, int n_act, const std::atomic<bool>& stop,
                             TLogEvents events, Clock clock)
    : log_file_(std::move(log_file)),
      n_files_(std::max(0, n_files)),
      n_lines_(std::max(0, n_act) + 9),
      delta_(round_even(90.0 / n_lines_)),
      // Without rows only the end marker moves the overall percentage.
      total_delta_(n_files_ > 0 ? 99.0f / static_cast<float>(n_files_) : 0.0f),
      stop_(stop),
      events_(std::move(events)),
      clock_(clock ? std::move(clock) : Clock(plat::steady_ms))
{
    TProcessFile start;
    start.creep_time = clock_();
    p_files_.assign(static_cast<size_t>(n_files_), start);
}

int TRunLogReader::total_percent() const { return round_even(total_progress_); }

std::string TRunLogReader::caption(const std::string& title) const
{
    return title + " - " + std::to_string(total_percent()) + "%";
}

std::optional<std::vector<std::u16string>> TRunLogReader::reload_run_log(bool to_the_end)
{
    if (!plat::file_exists(log_file_)) {
        read_offset_ = 0;
        pos1_ = 0;
        return std::nullopt;
    }
    // Opened anew each tick: the engine keeps appending, and the bytes up to
    // the last complete line are never read twice.
    std::ifstream in(log_file_, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return std::nullopt;
    if (size < read_offset_)
        read_offset_ = pos1_ = 0;  // a new, shorter log took its place
    chunk_.resize(static_cast<size_t>(size - read_offset_));
    in.seekg(read_offset_);
    in.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    chunk_.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));

    std::vector<std::u16string> lines;
    const auto byte = [this](size_t i) { return static_cast<unsigned char>(chunk_[i]); };
    size_t start = 0;
    if (read_offset_ == 0) {
        if (chunk_.size() < 2 && !to_the_end)
            return lines;  // not yet known whether a byte-order mark begins it
        if (chunk_.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)
            start = 2;
    }
    const auto line_of = [&](size_t from, size_t to) {
        std::u16string line((to - from) / 2, u'\0');
        for (size_t k = 0; k < line.size(); ++k)
            line[k] = static_cast<char16_t>(byte(from + 2 * k) | (byte(from + 2 * k + 1) << 8));
        return line;
    };
    // Only a line ended by CR LF is complete: anything after the last one may
    // still be half written, down to half a UTF-16 unit.
    const size_t n = chunk_.size();
    for (size_t i = start; i + 3 < n; i += 2)
        if (byte(i) == 0x0D && byte(i + 1) == 0 && byte(i + 2) == 0x0A && byte(i + 3) == 0) {
            lines.push_back(line_of(start, i));
            start = i + 4;
            i += 2;
        }
    if (to_the_end && start + 1 < n) {
        lines.push_back(line_of(start, n - (n - start) % 2));
        start = n;
    }
    read_offset_ += static_cast<std::int64_t>(start);
    return lines;
}

void TRunLogReader::handle_lines(const std::vector<std::u16string>& lines, bool& stopped_now)
{
    stopped_now = false;
    for (const std::u16string& line : lines) {
        handle_line(line);
        ++pos1_;
        if (events_.pump)
            events_.pump();
        if (stopped()) {
            stopped_now = true;
            return;
        }
    }
}

void TRunLogReader::handle_line(std::u16string_view raw)
{
    const std::u16string_view line = plat::trim_utf16(raw);
    if (line.empty() || line[0] != u'*') {
        plain_.push_back(plat::to_utf8(line));
        return;
    }
    // Markers are whole texts, so a report that names "x_total_done.jpg" or
    // "a_done.png" is only a report.
    if (line == kTotalDone) {
        run_over_ = true;
        total_progress_ = 100;
        if (events_.progress_changed)
            events_.progress_changed();
        return;
    }
    const TLogKey key = parse_log_key(line);
    const std::u16string_view text = line.size() > kTextStart ? line.substr(kTextStart) : std::u16string_view();
    if (text == kDone)
        on_file_end(key, true);
    else if (text == kFail)
        on_file_end(key, false);
    else
        on_report(key, line);
}

void TRunLogReader::on_report(const TLogKey& key, std::u16string_view line)
{
    if (line.size() > kTextStart && key.file >= 1)
        logs_[key.file] += report_text(line.substr(kTextStart));
    if (key.row < 1 || key.row > n_files_)
        return;
    TProcessFile& row = p_files_[static_cast<size_t>(key.row - 1)];
    if (!row.active)
        return;  // all its files are reported: a late line must not reopen it
    const std::int64_t now = clock_();
    if (row.start_time == 0)
        row.start_time = now;
    // The share of a folder row's file is kept as a fraction: rounded, a row
    // of 20 files or more would never move.
    const int parts = std::max(1, key.parts);
    set_progress(row, std::min(row.progress + static_cast<double>(delta_) / parts, 95.0));
    row.status = TRowStatus::Converting;
    row.elapsed_ms = now - row.start_time;
    row_changed(key.row - 1);
    publish_progress();
}

void TRunLogReader::on_file_end(const TLogKey& key, bool converted)
{
    if (key.row < 1 || key.row > n_files_)
        return;
    TProcessFile& row = p_files_[static_cast<size_t>(key.row - 1)];
    const int parts = std::max(1, key.parts);
    ++row.parts_finished;
    if (converted) {
        ++row.parts_done;
        ++files_done_;
    } else {
        ++files_failed_;
        const auto report = logs_.find(key.file);
        const std::string why = report == logs_.end() ? std::string() : failure_line(report->second);
        if (!why.empty())
            row.reason += (row.reason.empty() ? "" : "\n") + why;
        row_changed(key.row - 1);
    }
    if (row.parts_finished != parts)
        return;
    const std::int64_t now = clock_();
    if (row.start_time == 0)
        row.start_time = now;  // finished without a report line
    row.active = false;
    if (converted || parts > 1)
        set_progress(row, 100);
    if (row.parts_done == 0) {
        row.status = TRowStatus::Fail;  // a single file keeps the percent it had
    } else if (row.parts_done == row.parts_finished) {
        row.status = TRowStatus::Done;
        row.success = true;
        ++success_count_;
    } else {
        // Rounding must not make a row with a failed file look whole.
        row.status = TRowStatus::DonePartly;
        row.done_percent = std::clamp(round_even(row.parts_done * 100.0 / row.parts_finished), 1, 99);
    }
    row.elapsed_ms = now - row.start_time;
    row_changed(key.row - 1);
    publish_progress();
}

void TRunLogReader::set_progress(TProcessFile& row, double value)
{
    progress_sum_ += value - row.progress;
    row.progress = value;
}

void TRunLogReader::publish_progress()
{
    if (run_over_)
        return;
    double total = static_cast<double>(total_delta_) * progress_sum_ / 100.0;
    if (total > 100)
        total = 95;
    if (total == total_progress_)
        return;
    total_progress_ = total;
    if (events_.progress_changed)
        events_.progress_changed();
}

void TRunLogReader::row_changed(int index)
{
    if (events_.row_changed)
        events_.row_changed(index);
}

TLogState TRunLogReader::stop_now()
{
    set_stopped();
    state_ = TLogState::Stopped;
    return state_;
}

TLogState TRunLogReader::log_tick()
{
    if (state_ != TLogState::Running)
        return state_;
    if (events_.pump)
        events_.pump();
    if (stopped())
        return stop_now();
    const auto lines = reload_run_log();
    if (!lines)
        return state_;  // not there yet, or not readable just now: the next tick tries again
    bool stopped_now = false;
    handle_lines(*lines, stopped_now);
    if (stopped_now || stopped())
        return stop_now();
    if (run_over_)
        end_of_run();
    return state_;
}

TLogState TRunLogReader::engine_finished(int runner_result)
{
    if (state_ != TLogState::Running)
        return state_;
    if (stopped())
        return stop_now();
    if (const auto lines = reload_run_log(true)) {
        bool stopped_now = false;
        handle_lines(*lines, stopped_now);
        if (stopped_now)
            return stop_now();
    }
    if (!run_over_) {
        // Without its end marker the run would wait for ever: what is still
        // open failed.
        plain_.push_back(runner_result == plat::kCannotStart ? kNoStartLine : kNoEndLine);
        fail_open_rows();
        run_over_ = true;
        total_progress_ = 100;
        if (events_.progress_changed)
            events_.progress_changed();
    }
    end_of_run();
    return state_;
}

void TRunLogReader::fail_open_rows()
{
    const std::int64_t now = clock_();
    for (size_t i = 0; i < p_files_.size(); ++i) {
        TProcessFile& row = p_files_[i];
        if (row.status != TRowStatus::Waiting && row.status != TRowStatus::Converting)
            continue;
        row.status = TRowStatus::Fail;
        row.active = false;
        if (row.start_time != 0)
            row.elapsed_ms = now - row.start_time;
        row_changed(static_cast<int>(i));
    }
}

void TRunLogReader::set_stopped()
{
    for (size_t i = 0; i < p_files_.size(); ++i) {
        TProcessFile& row = p_files_[i];
        if (row.status == TRowStatus::Waiting || row.status == TRowStatus::Converting) {
            row.status = TRowStatus::Stopped;
            row_changed(static_cast<int>(i));
        }
    }
}

bool TRunLogReader::creep_tick()
{
    if (state_ != TLogState::Running || stopped())
        return false;
    const std::int64_t now = clock_();
    bool moved = false;
    for (size_t i = 0; i < p_files_.size(); ++i) {
        TProcessFile& row = p_files_[i];
        if ((now - row.creep_time) / 1000 <= kCreepSeconds)
            continue;
        row.creep_time = now;
        if (row.start_time == 0 || !row.active || row.progress > 95)
            continue;
        double step = 1;
        if (row.progress <= 85) {
            step = row.creep_count < 2 ? 10 : 5;
            ++row.creep_count;
        }
        set_progress(row, row.progress + step);
        row.status = TRowStatus::Converting;
        row.elapsed_ms = now - row.start_time;
        row_changed(static_cast<int>(i));
        moved = true;
    }
    if (moved)
        publish_progress();
    return true;
}

void TRunLogReader::end_of_run()
{
    plain_.push_back(kVersionLine);
    // The engine's first message, the reports in file order, then the other
    // messages, the version line last.
    std::string text;
    const auto add = [&text](const std::string& line) { text += line + "\r\n"; };
    const size_t head = plain_.size() > 1 ? 1 : 0;
    for (size_t i = 0; i < head; ++i)
        add(plain_[i]);
    for (const auto& [file, report] : logs_) {
        if (report.empty())
            continue;
        // Without its final line break; a report cut short by a crash has none.
        const bool has_break = report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0;
        add(has_break ? report.substr(0, report.size() - 2) : report);
    }
    for (size_t i = head; i < plain_.size(); ++i)
        add(plain_[i]);
    final_log_ = std::move(text);
    plat::write_text_file(log_file_, final_log_, plat::TextEncoding::Utf16LEBom);
    is_success_ = success_count_ == n_files_;
    state_ = TLogState::RunEnded;
}

} // namespace tv
