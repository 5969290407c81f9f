/*
 * Runs one conversion job from its command line to the removal of its job files. The arguments are
 * sorted into a mode code and paths, and the log path is then checked for a watch header, which
 * can supply masks and switch logging off. What remains of the log path decides whether a run log
 * is opened before the run object is filled and executed. Failures of the run are swallowed here,
 * so the closing steps still follow.
 */
#include "engine/core/engine_entry.h"

#include "engine/core/declare.h"
#include "engine/core/qelprocess.h"
#include "engine/core/run_log.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tv {

TEngineArgs classify_engine_args(const std::vector<std::string>& args)
{
    TEngineArgs a;
    // With a count outside 2 to 4, the defaults go back: mode "1" and no paths.
    if (args.size() < 2 || args.size() > 4)
        return a;
    a.mode_code = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string ext = file_ext_lower(args[i]);
        // Order among the paths is free, and a repeated extension overwrites the earlier path: "2
        // run.log job.cfg" gives mode "2" with both paths set.
        if (ext == ".cfg")
            a.job_path = args[i];
        else if (args.size() == 2)
            continue; // a lone action or log path is not taken
        else if (ext == ".act")
            a.action_path = args[i];
        else if (ext == ".log" || ext == ".txt")
            a.log_path = args[i];
    }
    return a;
}

TWatchHeader read_watch_header(const std::string& log_path)
{
    TWatchHeader h;
    if (log_path.empty() || !plat::file_exists(log_path) || plat::file_size_of(log_path) <= 0)
        return h;
    auto lines = plat::read_lines(log_path, plat::TextEncoding::Utf16LE);
    if (!lines || lines->size() != 5)
        return h;
    h.found = true;
    h.watch_word = (*lines)[0];
    h.include_masks = (*lines)[1];
    h.exclude_masks = (*lines)[2];
    h.excluded_subfolders = (*lines)[3];
    h.log_switch = (*lines)[4];
    return h;
}

TEngineExit engine_main(const std::vector<std::string>& args)
{
    TEngineExit result;
    const TEngineArgs a = classify_engine_args(args);
    std::string log_path = a.log_path;
    std::string include_masks, exclude_masks, excluded_subfolders;

    // A watch header: an existing log of exactly five lines.
    const TWatchHeader header = read_watch_header(log_path);
    if (header.found) {
        include_masks = header.include_masks;
        exclude_masks = header.exclude_masks;
        excluded_subfolders = header.excluded_subfolders;
        // This must precede the "0" test below, which empties the path needed for the deletion.
        // With another first word the masks still apply, but the file stays.
        if (header.watch_word == "watch")
            plat::delete_file(log_path); // the log starts afresh
        if (header.log_switch == "0")
            log_path.clear();
    }
    const bool log_on = !log_path.empty();

    auto delete_job_files = [&] {
        if (!a.job_path.empty() && plat::file_exists(a.job_path))
            plat::delete_file(a.job_path);
        if (!a.action_path.empty() && plat::file_exists(a.action_path))
            plat::delete_file(a.action_path);
    };

    TRunLog log;
    if (log_on) {
        std::string why;
        if (!log.open(log_path, &why)) {
            // Nobody could read what this run reports: it does not start. The
            // job files are consumed all the same, as after any other run.
            result.message = "Dravik8: cannot open the run log " + log_path + ": " + why + "; nothing was converted.";
            delete_job_files();
            return result;
        }
    }

    try {
        // The run is local to this block, so it is gone before the log behind its writers is
        // closed.
        TQelProcess run;
        run.ParamStr1 = a.mode_code;
        run.ParamStr2 = a.job_path;
        // An action file that does not exist is passed on as an empty string.
        run.ParamStr3 = !a.action_path.empty() && plat::file_exists(a.action_path) ? a.action_path : std::string();
        run.watch_mask = include_masks;
        run.watch_ex_mask = exclude_masks;
        run.watch_ex_folder = excluded_subfolders;
        if (log_on) {
            run.write_to_memo = true;
            run.write_to_log = log.plain_writer();
            run.write_to_log1 = log.indexed_writer();
        } else {
            run.write_to_log = null_log_writer();
        }
        try {
            run.Execute();
        } catch (...) {
            // The run's own failures end in its log; the steps below run anyway.
        }
        // Only the first character counts, so "4" and "41" both go without the total line. An
        // empty mode code yields a null character here and gets the line.
        if (log_on && a.mode_code[0] != '4')
            log.write_total_done();
    } catch (...) {
    }
    try {
        log.close();
    } catch (...) {
    }
    delete_job_files();
    return result;
}

} // namespace tv
