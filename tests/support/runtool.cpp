/*
 * Starts the tools as child processes and hands back their status and console text. Every run
 * takes its command line from toolcommand, which puts the runner in front and swaps in the
 * replacement program when CONV_TOOL_RUNNER is set, and its directory and streams from a
 * childsetup. Standard error and merged output go through files, read once the child has ended.
 * environment changes this process's own variables, so it must be alive when the tool is started.
 */
#include "runtool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

const char* const fontconvpath = FONTCONV_PATH;
const char* const pictconvpath = PICTCONV_PATH;
const char* const packconvpath = PACKCONV_PATH;
const char* const palconvpath = PALCONV_PATH;
const char* const pngbackpath = PNGBACK_PATH;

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
        {palconvpath, "CONV_PALCONV_PATH"},
        {pngbackpath, "CONV_PNGBACK_PATH"},
    };
    for (const auto& tool : tools)
        if (program == tool.built) {
            // A missing replacement throws, so that the directly runnable build is never handed to
            // the runner by mistake.
            if (const char* replacement = nonempty(tool.variable))
                return replacement;
            throw std::runtime_error(std::string(tool.variable) + " is not set but CONV_TOOL_RUNNER is");
        }
    // Programs outside the table, such as a shell, go to the runner under their own name.
    return program;
}

std::string withoutcr(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    // Drops a CR only when an LF follows at once: a lone CR, or one that ends the text, stays, and
    // CR CR LF becomes CR LF.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

// The whole content of the file at path ("" when it cannot be read).
std::string filetext(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> toolcommand(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> command;
    if (const char* runner = toolrunner()) {
        command.push_back(runner);
        command.push_back(runnerprogram(program));
    } else {
        command.push_back(program);
    }
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// The tool's standard error: errfile when one is given, else nowhere.
class errorfile {
public:
    explicit errorfile(const std::string& path)
        : fd_(path.empty() ? childsetup::devnull : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
        // Only a path that was given can fail to open; devnull is a choice, not an error.
        if (!path.empty() && fd_ < 0)
            throw std::runtime_error("cannot open " + path);
    }
    ~errorfile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    errorfile(const errorfile&) = delete;
    errorfile& operator=(const errorfile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

const char* toolrunner() { return nonempty("CONV_TOOL_RUNNER"); }

pid_t spawntool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd, int outfd,
                const std::string& errfile)
{
    // Closes this process's descriptor on return, while the child goes on writing through its own.
    // The caller has to wait for the returned process.
    errorfile err(errfile);
    childsetup setup;
    setup.cwd = cwd;
    setup.out = outfd;
    setup.err = err.fd();
    return spawn(toolcommand(program, args), setup);
}

toolrun runtool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                const std::string& errfile)
{
    // Under a runner, standard error that nobody asked for is kept for a
    // moment: a run ending with a status no tool gives (the runner could not
    // start the program, or the program crashed) shows it on this process's
    // standard error, so that the failure says its cause.
    std::string kept;
    if (toolrunner() && errfile.empty()) {
        char name[] = "/tmp/convstderr.XXXXXX";
        const int fd = mkstemp(name);
        // Failing to make the file is not fatal: kept stays empty and standard error is discarded,
        // as in a run without a runner.
        if (fd >= 0) {
            // Only the name is needed, since errorfile opens the file again.
            close(fd);
            kept = name;
        }
    }
    const std::vector<std::string> command = toolcommand(program, args);
    toolrun run;
    {
        // The inner block closes this descriptor before the file is read and removed below.
        errorfile err(kept.empty() ? errfile : kept);
        childsetup setup;
        setup.cwd = cwd;
        setup.err = err.fd();
        run = runcaptured(command, setup);
    }
    if (toolrunner())
        run.out = withoutcr(run.out);
    if (!kept.empty()) {
        // Statuses 0 to 2 count as the tool's own, and the kept text is dropped with the file.
        if (run.status < 0 || run.status > 2) {
            std::string line;
            for (const std::string& word : command)
                line += (line.empty() ? "" : " ") + word;
            std::fprintf(stderr, "%s (in %s) ended with status %d; its standard error:\n%s\n", line.c_str(),
                         cwd.c_str(), run.status, filetext(kept).c_str());
        }
        unlink(kept.c_str());
    }
    return run;
}

toolresult runwitherrors(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)
{
    std::string dir = cwd;
    // With a trailing slash, nothing would follow the last one to name the file by. "/tmp/a/"
    // becomes "/tmp/a", and the errors go to "/tmp/a/../a.err". A cwd without a slash works too,
    // because npos + 1 is 0.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const std::string errfile = dir + "/../" + dir.substr(dir.rfind('/') + 1) + ".err";
    const toolrun run = runtool(program, args, cwd, errfile);
    const std::string err = filetext(errfile);
    unlink(errfile.c_str());
    return {run.status, run.out, toolrunner() ? withoutcr(err) : err};
}

toolrun runmerged(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)
{
    char name[] = "/tmp/convmerged.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("cannot make a file for the console text");
    childsetup setup;
    setup.cwd = cwd;
    setup.out = fd;
    setup.err = fd;  // one open file: the two streams share its offset
    toolrun run;
    try {
        // Waiting first means the file holds the whole text when it is read.
        run.status = waitstatus(spawn(toolcommand(program, args), setup));
    } catch (...) {
        // When the start or the wait throws, the descriptor and the file are released here before
        // the exception goes on.
        close(fd);
        unlink(name);
        throw;
    }
    close(fd);
    const std::string text = filetext(name);
    unlink(name);
    run.out = toolrunner() ? withoutcr(text) : text;
    return run;
}

// The name is kept as a pointer for the destructor, so it must outlive this object, as a string
// literal does. A value already set is overwritten and does not come back afterwards.
environment::environment(const char* name, const std::string& value) : name_(name)
{
    setenv(name, value.c_str(), 1);
}

environment::~environment() { unsetenv(name_); }
