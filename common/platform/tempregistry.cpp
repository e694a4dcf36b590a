#include "tempregistry.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform.h"

namespace tempregistry {

namespace {

// Written only outside the handlers (and with the handled signals waiting,
// where the file is created); the handlers read it.  armed is set after the
// name is complete and cleared before it changes, so a handler never sees
// half a name.
char registered[4096];
int registereddir = -1;
bool ownsdir = false;  // registereddir is the registry's own copy
unsigned long owner = 0;
volatile std::sig_atomic_t armed = 0;

bool removefile(int dir, const char* name)
{
#ifdef _WIN32
    (void)dir;
    return DeleteFileA(name) != 0;
#else
    return unlinkat(dir, name, 0) == 0;  // async-signal-safe
#endif
}

// Only the process that installed the handlers removes the file: a child
// that inherited the registry must not remove its parent's file.
void removeregistered()
{
    if (armed && owner == plat::processid())
        removefile(registereddir, registered);
    armed = 0;
}

extern "C" void onsignal(int signal)
{
    removeregistered();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void onexit() { removeregistered(); }

#ifdef _WIN32

void catchsignal(int signal)
{
    if (std::signal(signal, onsignal) == SIG_IGN)
        std::signal(signal, SIG_IGN);
}

#else

// The signals whose default ends the process and that a handler may catch.
// Those raised by the program's own faults (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP, SIGSYS) are left to their default action.
sigset_t handled;

void fillhandled()
{
    sigemptyset(&handled);
    for (int signal : {
             SIGINT,
             SIGTERM,
             SIGHUP,
             SIGPIPE,
             SIGQUIT,
             SIGALRM,
             SIGUSR1,
             SIGUSR2,
             SIGVTALRM,
             SIGPROF,
             SIGXCPU,
#ifdef SIGIO
             SIGIO,
#endif
#ifdef SIGPWR
             SIGPWR,
#endif
#ifdef SIGSTKFLT
             SIGSTKFLT,
#endif
         })
        sigaddset(&handled, signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&handled, signal);
#endif
}

// While one handler runs the other handled signals wait, so the registered
// name is removed once and the process ends by the first signal.
void catchsignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = onsignal;
    action.sa_mask = handled;
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        return;
    sigaction(signal, &action, nullptr);
}

#endif

}  // namespace

void install()
{
    owner = plat::processid();
#ifdef _WIN32
    catchsignal(SIGINT);
    catchsignal(SIGTERM);
#else
    fillhandled();
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&handled, signal) == 1)
            catchsignal(signal);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    std::atexit(onexit);
}

namespace {
void forgetdir()
{
#ifndef _WIN32
    if (ownsdir)
        close(registereddir);
#endif
    ownsdir = false;
    registereddir = -1;
}
}  // namespace

bool arm(int dir, const char* name) noexcept
{
    // A file whose removal failed earlier gets one more try before its
    // place is taken.
    if (armed)
        removefile(registereddir, registered);
    armed = 0;
    forgetdir();
    std::size_t length = std::strlen(name);
    if (length >= sizeof registered)
        return false;
    std::memcpy(registered, name, length + 1);
    registereddir = dir;
    armed = 1;
    return true;
}

void disarm() noexcept
{
    armed = 0;
    forgetdir();
}

void retain() noexcept
{
#ifndef _WIN32
    if (!armed || ownsdir)
        return;
    int copy = fcntl(registereddir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        disarm();  // no way left to find the file again
        return;
    }
    registereddir = copy;
    ownsdir = true;
#endif
}

#ifdef _WIN32
blocked::blocked() noexcept {}
blocked::~blocked() {}
#else
blocked::blocked() noexcept { sigprocmask(SIG_BLOCK, &handled, &saved_); }
blocked::~blocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
#endif

}  // namespace tempregistry
