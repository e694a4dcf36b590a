#include "tempregistry.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace tempregistry {

namespace {

// Written only outside the handlers; the handlers read it.  armed is set
// after the path is complete and cleared before it changes, so a handler
// never sees half a path.
char registered[4096];
unsigned long owner = 0;
volatile std::sig_atomic_t armed = 0;

// Only the process that installed the handlers removes the file: a child
// that inherited the registry must not remove its parent's file.
void removeregistered()
{
    if (armed && owner == plat::processid())
        plat::unlinkfile(registered);
    armed = 0;
}

extern "C" void onsignal(int signal)
{
    removeregistered();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void onexit() { removeregistered(); }

void catchsignal(int signal)
{
    if (std::signal(signal, onsignal) == SIG_IGN)
        std::signal(signal, SIG_IGN);
}

}  // namespace

void install()
{
    owner = plat::processid();
    catchsignal(SIGINT);
    catchsignal(SIGTERM);
#ifdef SIGHUP
    catchsignal(SIGHUP);
#endif
#ifdef SIGPIPE
    catchsignal(SIGPIPE);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    std::atexit(onexit);
}

bool arm(const char* native) noexcept
{
    // A file whose removal failed earlier gets one more try before its
    // place is taken.
    if (armed)
        plat::unlinkfile(registered);
    armed = 0;
    std::size_t length = std::strlen(native);
    if (length >= sizeof registered)
        return false;
    std::memcpy(registered, native, length + 1);
    armed = 1;
    return true;
}

void disarm() noexcept { armed = 0; }

}  // namespace tempregistry
