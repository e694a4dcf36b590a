/*
 * Starts child programs on pipes and exchanges text lines with them. A measured run reads one line
 * of figures and waits for the child, while a coprocess keeps both streams open until its
 * destructor. Both go through launch, then close the child's pipe ends in the parent.
 */
#include "process.h"

#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Forks command with its standard output (and input, when stdinfd is
// given) on the pipe ends.  Every pipe is made close-on-exec, so no child
// keeps another's pipe open.
pid_t launch(const std::vector<std::string>& command, int stdinfd, int stdoutfd)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (stdinfd >= 0)
            dup2(stdinfd, STDIN_FILENO);
        // The descriptor dup2 makes lacks close-on-exec, so it survives execv while the original
        // closes.
        dup2(stdoutfd, STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Unlike exit, this doesn't flush stdio buffers copied from the parent, which could print
        // them twice.
        _exit(127);
    }
    return pid;
}

std::string getline(std::FILE* stream)
{
    std::string line;
    for (int c; (c = std::fgetc(stream)) != EOF && c != '\n';)
        line += static_cast<char>(c);
    return line;
}

}  // namespace

measured runmeasured(const std::string& spawnpath, const std::vector<std::string>& command)
{
    measured result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    std::vector<std::string> full{spawnpath};
    full.insert(full.end(), command.begin(), command.end());
    pid_t pid = launch(full, -1, fds[1]);
    // While the parent held this write end, a child ending without a newline would leave the read
    // below waiting forever.
    close(fds[1]);
    std::FILE* out = fdopen(fds[0], "r");
    std::string line = out ? getline(out) : "";
    if (out)
        std::fclose(out);
    else
        close(fds[0]);
    // After a failed fork pid is -1, which waitpid would take as any child.
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    std::istringstream fields(line);
    if (!(fields >> result.time.wall >> result.time.cpu >> result.maxrsskb >> result.status))
        result.status = -1;
    return result;
}

coprocess::coprocess(const std::vector<std::string>& command)
{
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0)
        return;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return;
    }
    pid_ = launch(command, down[0], up[1]);
    close(down[0]);
    close(up[1]);
    in_ = fdopen(down[1], "w");
    out_ = fdopen(up[0], "r");
}

coprocess::~coprocess()
{
    if (in_)
        std::fclose(in_);   // end of input ends the program
    if (out_)
        std::fclose(out_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

std::string coprocess::readline() { return out_ ? getline(out_) : std::string(); }

void coprocess::writeline(const std::string& line)
{
    if (!in_)
        return;
    std::fputs((line + "\n").c_str(), in_);
    // Without the flush the line could sit in the buffer while the caller waits for its answer.
    std::fflush(in_);
}
