// A small program the process tests start: it reports what it received and
// behaves in the ways the runner must cope with.
//   echo OUT ARGS...   writes each ARG followed by a NUL to OUT ("-": stdout)
//   exit N             ends with exit code N
//   sleep MS           sleeps, then ends with 0
//   tree PIDFILE       starts a child in its group and one that leaves the group
//                      (which starts another); each appends its pid to PIDFILE
//   env OUT            writes the working folder, whether stdin is at its end at
//                      once, and the nice value, one per line
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void nap_ms(long ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

int open_out(const char* path)
{
    if (std::strcmp(path, "-") == 0)
        return 1;
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

void append_pid(const char* file)
{
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::string line = std::to_string(getpid()) + "\n";
    write_all(fd, line.data(), line.size());
    close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "echo" && argc >= 3) {
        int fd = open_out(argv[2]);
        if (fd < 0)
            return 3;
        for (int i = 3; i < argc; ++i)
            if (!write_all(fd, argv[i], std::strlen(argv[i]) + 1))
                return 4;
        return 0;
    }
    if (mode == "exit" && argc >= 3)
        return std::atoi(argv[2]);
    if (mode == "sleep" && argc >= 3) {
        nap_ms(std::atol(argv[2]));
        return 0;
    }
    if (mode == "tree" && argc >= 3) {
        const char* file = argv[2];
        if (fork() == 0) {
            append_pid(file);
            nap_ms(30000);
            _exit(0);
        }
        if (fork() == 0) {
            setpgid(0, 0);
            if (fork() == 0) {
                append_pid(file);
                nap_ms(30000);
                _exit(0);
            }
            append_pid(file);
            nap_ms(30000);
            _exit(0);
        }
        append_pid(file);
        nap_ms(30000);
        return 0;
    }
    if (mode == "env" && argc >= 3) {
        int fd = open_out(argv[2]);
        if (fd < 0)
            return 3;
        char cwd[4096];
        char c;
        bool at_end = read(0, &c, 1) == 0;
        errno = 0;
        int nice_value = getpriority(PRIO_PROCESS, 0);
        std::string text = std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n" +
                           (at_end ? "eof" : "data") + "\n" + std::to_string(nice_value) + "\n";
        return write_all(fd, text.data(), text.size()) ? 0 : 4;
    }
    return 2;
}
