// The tests' builds of the tools (fontconv_seam, pictconv_seam,
// packconv_seam): each tool as it is, plus this hook at the named points of
// testseam.h, set up before main from the environment:
//
//   CONV_SEAM_AT=point[:n]   act at the n-th time (1 by default) the point is
//                            reached; "name" and "created" count per PNG
//   CONV_SEAM_RUN=command    there, run command with /bin/sh in the tool's
//                            directory and wait for it
//   CONV_SEAM_SIGNAL=n       there, send the tool signal n (after the command)
//   CONV_SEAM_NAMEDTEMP=1    write every PNG under a named temporary file, as
//                            where the file system has no unnamed files
//   CONV_SEAM_PROCNAMING=1   name unnamed files through /proc/self/fd, as
//                            where the kernel refuses to name them through
//                            their descriptor
//   CONV_SEAM_NOEXCHANGE=1   never exchange two names, as where the file
//                            system cannot
//
// A test changes the tree exactly at the point a race needs, so the race is
// played out the same way in every run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "testseam.h"

namespace {

std::string point;
unsigned long wanted = 1;
unsigned long reached = 0;
const char* command = nullptr;
int signal = 0;

void act(const char* where, const char*)
{
    if (point != where || ++reached != wanted)
        return;
    if (command) {
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid > 0)
            waitpid(pid, &status, 0);
    }
    if (signal)
        kill(getpid(), signal);
}

const char* variable(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

struct setup {
    setup()
    {
        if (const char* at = variable("CONV_SEAM_AT")) {
            point = at;
            if (std::size_t colon = point.find(':'); colon != std::string::npos) {
                wanted = std::strtoul(point.c_str() + colon + 1, nullptr, 10);
                point.resize(colon);
            }
            command = variable("CONV_SEAM_RUN");
            if (const char* number = variable("CONV_SEAM_SIGNAL"))
                signal = std::atoi(number);
            testseam::at = act;
        }
        testseam::namedtemp = variable("CONV_SEAM_NAMEDTEMP") != nullptr;
        testseam::procnaming = variable("CONV_SEAM_PROCNAMING") != nullptr;
        testseam::noexchange = variable("CONV_SEAM_NOEXCHANGE") != nullptr;
    }
} installed;

}  // namespace
