// The runners through which the front end starts every outside program.
#include "frontend/main/declare_new.h"

#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <stdexcept>

namespace frontend {

namespace {

constexpr int kPollMs = 100;

// Tool runs start in the caller's folder, in a process group of their own so
// that their whole tree can be ended, at the caller's priority.
plat::ProcessOptions tool_options(int show)
{
    plat::ProcessOptions o;
    o.hidden = show == SW_HIDE;
    o.new_process_group = true;
    return o;
}

const std::atomic<bool>& flag_of(StopKind kind)
{
    switch (kind) {
    case StopKind::view: return stop_view_read;
    case StopKind::edit: return stop_full_edit;
    case StopKind::page: break;
    }
    return stop_page_read;
}

} // namespace

int run_and_wait(const std::string& command, int show)
{
    return plat::run_command_and_wait(command, tool_options(show));
}

int run_and_wait_stoppable(StopKind kind, const std::string& command, int show)
{
    const int rc = plat::run_command_stoppable(command, flag_of(kind), kPollMs, 0, tool_options(show));
    plat::sleep_ms(10);
    return rc;
}

int run_batch(StopKind kind, const std::string& command)
{
    const std::string script = temp_path() + ".sh";
    const auto rc = plat::run_as_batch(script, command, 10, [&](const std::string& run) {
        return run_and_wait_stoppable(kind, run, SW_HIDE);
    });
    if (!rc)
        throw std::runtime_error("Could not write the script " + script);
    return *rc;
}

int start_process(const std::string& command, int /*show*/, int priority)
{
    const plat::Priority p = priority == 1   ? plat::Priority::Idle
                             : priority == 3 ? plat::Priority::High
                                             : plat::Priority::Normal;
    return plat::start_detached(command, p);
}

} // namespace frontend
