// Dravik8: the console conversion engine. The engine itself lives in the
// tv_engine library; this entry only hands it the command line.
#include "engine/core/declare.h"
#include "engine/core/engine_entry.h"
#include "imaging/container/ixlibrary.h"
#include "platform/process.h"
#include "platform/sysinfo.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

/// An engine asked to end (SIGTERM, SIGINT, SIGHUP) first ends the programs
/// it started, whose process groups are their own, and removes its run's
/// temporary folder; then it ends as the signal says. The signals are taken
/// by one thread of their own, so the clean-up runs as ordinary code.
void end_with_the_run_on_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    // Before any other thread starts, so that every thread inherits the mask.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    try {
        std::thread([set] {
            int sig = 0;
            while (sigwait(&set, &sig) != 0) {
            }
            plat::end_started_programs(2000);
            tv::remove_run_temp_folder();
            std::signal(sig, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            raise(sig);
            _exit(128 + sig);
        }).detach();
    } catch (...) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Whatever ends the engine, even SIGKILL, ends the programs it started.
    plat::watch_over_started_programs();
    end_with_the_run_on_signals();
    plat::keep_freed_memory();
    // Under a file-size limit a write past it fails (and that file's
    // conversion with it) instead of ending the whole run.
    std::signal(SIGXFSZ, SIG_IGN);
    const TIXLibraryScope library;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const tv::TEngineExit r = tv::engine_main(args);
    if (!r.message.empty())
        std::fprintf(stderr, "%s\n", r.message.c_str());
    // The engine's exit code is always 0: results travel through the run log.
    return r.code;
}
