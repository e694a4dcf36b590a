// spawnmeter: runs a command with its standard output sent to /dev/null and
// prints "wall cpu maxrss status": seconds, seconds of user and system time,
// peak resident memory in KiB, and the exit status (-1 when killed).
//
// It exists so that the measured program is forked from a process that
// holds almost nothing: Linux counts the pages a child shares with its
// parent at fork time in the child's peak resident memory, so a tool
// started straight from the benchmark runner or from a test program would
// show their peak rather than its own.
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clocks.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: spawnmeter <program> [arguments...]\n");
        return 2;
    }
    double start = seconds(CLOCK_MONOTONIC);
    pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0)
            _exit(127);
        close(null);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 1;
    double wall = seconds(CLOCK_MONOTONIC) - start;
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::printf("%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
