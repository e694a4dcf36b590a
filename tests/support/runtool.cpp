#include "runtool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

const char* const fontconvpath = FONTCONV_PATH;
const char* const pictconvpath = PICTCONV_PATH;
const char* const packconvpath = PACKCONV_PATH;

namespace {

const char* nonempty(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : nullptr;
}

// The program that stands for one of the built tools under the runner.
std::string runnerprogram(const std::string& program)
{
    const struct {
        const char* built;
        const char* variable;
    } tools[] = {
        {fontconvpath, "CONV_FONTCONV_PATH"},
        {pictconvpath, "CONV_PICTCONV_PATH"},
        {packconvpath, "CONV_PACKCONV_PATH"},
    };
    for (const auto& tool : tools)
        if (program == tool.built) {
            if (const char* replacement = nonempty(tool.variable))
                return replacement;
            throw std::runtime_error(std::string(tool.variable) + " is not set but CONV_TOOL_RUNNER is");
        }
    return program;
}

std::string withoutcr(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

}  // namespace

const char* toolrunner() { return nonempty("CONV_TOOL_RUNNER"); }

pid_t spawntool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd, int outfd,
                const std::string& errfile)
{
    const char* runner = toolrunner();
    std::vector<std::string> command;
    if (runner) {
        command.push_back(runner);
        command.push_back(runnerprogram(program));
    } else {
        command.push_back(program);
    }
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = outfd >= 0 ? outfd : open("/dev/null", O_WRONLY);
        int err = errfile.empty() ? open("/dev/null", O_WRONLY)
                                  : open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The test's own handlers and ignored signals are not the tool's.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
            signal(sig, SIG_DFL);
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        if (runner)
            execvp(argv[0], argv.data());   // the runner is looked up in PATH
        else
            execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

toolrun runtool(const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd, const std::string& errfile)
{
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = spawntool(program, args, cwd, pipefd[1], errfile);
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
    if (toolrunner())
        run.out = withoutcr(run.out);
    return run;
}
