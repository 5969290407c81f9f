// Dravik8: the console conversion engine. The engine itself lives in the
// tv_engine library; this entry only hands it the command line.
#include "engine/core/engine_entry.h"
#include "imaging/container/ixlibrary.h"
#include "platform/sysinfo.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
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
