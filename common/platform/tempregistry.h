// The temporary file a tool is writing at this moment, kept where a signal
// handler and the exit handler can find it: an interrupted run removes its
// half-written file instead of leaving it beside the user's files.
#pragma once

namespace tempregistry {

// Called first in main.  SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the
// registered file and then end the process by the same signal (a signal
// ignored when the tool started stays ignored); SIGXFSZ is ignored, so a
// file-size limit becomes a write error of the file being written; at exit
// a file still registered is removed.
void install();

// Registers the file at the native path, which this process has just
// created; false when the path does not fit the registry.
bool arm(const char* native) noexcept;

// Forgets the registered file (it was renamed into place or removed).
void disarm() noexcept;

}  // namespace tempregistry
