#include "runtool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

const char* const fontconvpath = FONTCONV_PATH;
const char* const pictconvpath = PICTCONV_PATH;
const char* const packconvpath = PACKCONV_PATH;

toolrun runtool(const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd, const std::string& errfile)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int in = open("/dev/null", O_RDONLY);
        int err = errfile.empty() ? open("/dev/null", O_WRONLY)
                                  : open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(pipefd[1], 1);
        dup2(err, 2);
        close(pipefd[0]);
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    toolrun run;
    char buf[65536];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        run.out.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
