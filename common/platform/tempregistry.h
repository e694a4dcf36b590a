// The named temporary file a tool holds at this moment, kept where a signal
// handler and the exit handler can find it: an interrupted run removes it
// instead of leaving it beside the user's files.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

namespace tempregistry {

// Called first in main.  Every signal whose default action ends the process
// and that can be caught (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT,
// SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, the
// real-time signals) removes the registered file and then ends the process
// by the same signal; a signal ignored when the tool started stays ignored.
// SIGXFSZ is ignored, so a file-size limit becomes a write error of the file
// being written.  At exit a file still registered is removed.
void install();

// Registers the file name in the directory dir (a descriptor on POSIX; on
// Windows name is the whole path and dir is not used).  The descriptor must
// stay open while the file is registered.  False when the name does not fit
// the registry.
bool arm(int dir, const char* name) noexcept;

// Forgets the registered file (it was renamed into place or removed).
void disarm() noexcept;

// Keeps the registered file registered after its removal failed: the
// registry takes its own descriptor of the directory, since the caller's
// may be closed before the next try (the next arm, or the exit handler).
void retain() noexcept;

// While one exists, the signals above wait: a file created and registered
// under it is never left between the two by a signal.
class blocked {
public:
    blocked() noexcept;
    ~blocked();
    blocked(const blocked&) = delete;
    blocked& operator=(const blocked&) = delete;

private:
#ifndef _WIN32
    sigset_t saved_;
#endif
};

}  // namespace tempregistry
