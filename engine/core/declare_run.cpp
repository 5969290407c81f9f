// The external-program runner: the one way the engine starts a program of the
// utl folder and waits for it.
#include "engine/core/declare.h"

#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace tv {

namespace {

constexpr int kStepMs = 500;

plat::ProcessOptions hidden_options(const std::string& folder = std::string())
{
    // Hidden, in a process group of its own so that its whole tree can be
    // ended; the priority is the engine's own, inherited.
    plat::ProcessOptions o;
    o.hidden = true;
    o.new_process_group = true;
    o.working_folder = folder;
    return o;
}

int run_stoppable(const std::string& command_line, std::int64_t time_limit_ms, const std::string& folder)
{
    const int rc = plat::run_command_stoppable(command_line, tool_stop_flag, kStepMs,
                                               time_limit_ms > 0 ? time_limit_ms : 0, hidden_options(folder));
    plat::sleep_ms(10);
    return rc;
}

int run_batch_impl(const std::string& command_line, std::int64_t time_limit_ms, const std::string& folder)
{
    const std::string script = temp_path() + ".sh";
    const auto rc = plat::run_as_batch(script, to_oem(command_line), 1, [&](const std::string& run) {
        return run_stoppable(run, time_limit_ms, folder);
    });
    if (!rc)
        throw EInOutError("Cannot write the batch file " + script);
    return *rc;
}

} // namespace

int run_and_wait(const std::string& command_line, int /*show_mode*/)
{
    const int rc = plat::run_command_and_wait(command_line, hidden_options());
    plat::sleep_ms(10);
    return rc;
}

int run_and_wait_stoppable(const std::string& command_line, int /*show_mode*/)
{
    return run_stoppable(command_line, 0, std::string());
}

int run_and_wait_stoppable_timed(const std::string& command_line, int /*show_mode*/, std::int64_t time_limit_ms)
{
    return run_stoppable(command_line, time_limit_ms, std::string());
}

int run_batch(const std::string& command_line) { return run_batch_impl(command_line, 0, std::string()); }

int run_batch_timed(const std::string& command_line, std::int64_t time_limit_ms)
{
    return run_batch_impl(command_line, time_limit_ms, std::string());
}

int run_batch_in_folder(const std::string& command_line, const std::string& folder)
{
    // A folder that cannot be entered is passed over: the program then starts
    // in the current folder, as a failed change of folder would leave it.
    return run_batch_impl(command_line, 0, plat::directory_exists(folder) ? folder : std::string());
}

std::string app_path() { return plat::with_slash(plat::program_folder()); }

std::string utl_program(std::string_view relative_name)
{
    return plat::quote_argument(app_path() + "utl/" + std::string(relative_name));
}

} // namespace tv
