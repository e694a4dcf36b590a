/*
 * Starts programs by fork and exec and collects what they print and how they end. One function
 * does the forking; the capturing and line-by-line forms hand it pipe ends as the child's streams,
 * and measuring is a captured run of the meter program. The parent closes its copies of the
 * child's ends right after the start, since a reader sees the end only when no writer is left.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace {

// Drops the newline, so an empty line and the end of the stream both come back as an empty string.
std::string getline(std::FILE* stream)
{
    std::string line;
    for (int c; (c = std::fgetc(stream)) != EOF && c != '\n';)
        line += static_cast<char>(c);
    return line;
}

}  // namespace

pid_t spawn(const std::vector<std::string>& command, const childsetup& setup)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int given[3] = {setup.in, setup.out, setup.err};
        for (int stream = 0; stream < 3; ++stream) {
            int fd = given[stream] != childsetup::devnull ? given[stream]
                                                          : open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
            // dup2 leaves close-on-exec off on the copy, so a pipe end lives on as a standard
            // stream while its original closes at exec.
            if (fd < 0 || (fd != stream && dup2(fd, stream) < 0))
                _exit(127);
        }
        // What the parent does with these signals is not the child's business.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
            signal(sig, SIG_DFL);
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0)
            _exit(127);
        execvp(argv[0], argv.data());
        // Reached only when the exec fails; _exit keeps the child from flushing stdio buffers
        // copied from the parent.
        _exit(127);
    }
    return pid;
}

int waitstatus(pid_t pid)
{
    int status = 0;
    pid_t got;
    do
        got = waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    return got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

captured runcaptured(const std::vector<std::string>& command, const childsetup& setup)
{
    // Close-on-exec, so that no other child keeps the pipe open.
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    childsetup piped = setup;
    piped.out = pipefd[1];
    pid_t pid = -1;
    try {
        pid = spawn(command, piped);
    } catch (...) {
        close(pipefd[0]);
        close(pipefd[1]);
        throw;
    }
    close(pipefd[1]);
    captured run;
    char buf[65536];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            run.out.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    // Waits only after reading to the end: a child that prints more than the pipe holds would
    // block, and neither side would go on.
    run.status = waitstatus(pid);
    return run;
}

measured runmeasured(const std::string& meterpath, const std::vector<std::string>& command, const childsetup& setup)
{
    std::vector<std::string> metered{meterpath};
    metered.insert(metered.end(), command.begin(), command.end());
    captured run = runcaptured(metered, setup);
    measured result;
    std::istringstream fields(run.out);
    if (!(fields >> result.time.wall >> result.time.cpu >> result.maxrsskb >> result.status))
        result.status = -1;
    return result;
}

coprocess::coprocess(const std::vector<std::string>& command)
{
    int down[2], up[2];
    // A failed pipe leaves both streams null and pid_ at -1, which the other methods take as a
    // program that has gone.
    if (pipe2(down, O_CLOEXEC) != 0)
        return;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return;
    }
    childsetup setup;
    setup.in = down[0];
    setup.out = up[1];
    setup.err = STDERR_FILENO;
    try {
        pid_ = spawn(command, setup);
    } catch (...) {
        for (int fd : {down[0], down[1], up[0], up[1]})
            close(fd);
        throw;
    }
    close(down[0]);
    close(up[1]);
    in_ = fdopen(down[1], "w");
    out_ = fdopen(up[0], "r");
}

coprocess::~coprocess()
{
    if (in_)
        std::fclose(in_);  // end of input ends the program
    // A program still printing now gets a broken pipe instead of blocking on a full one, so it
    // cannot hang the wait below that way.
    if (out_)
        std::fclose(out_);
    if (pid_ > 0)
        waitstatus(pid_);
}

std::string coprocess::readline() { return out_ ? getline(out_) : std::string(); }

void coprocess::writeline(const std::string& line)
{
    if (!in_)
        return;
    std::fputs((line + "\n").c_str(), in_);
    // Without the flush the line could stay in the buffer, and a readline waiting for its answer
    // would block.
    std::fflush(in_);
}
