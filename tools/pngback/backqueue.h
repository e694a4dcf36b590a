// The asset files on their way back at once, one job each
// (NOLVARCONV_JOBS, as for the converters).
//
// The main thread gathers each file (the asset file and its PNGs read) and
// hands it out; a worker decodes its PNGs and maps their pixels; the main
// thread finishes the files strictly in the order they were handed out
// (their lines printed, their files written).  Every file-system call and
// every console line is the main thread's, and the lines made meanwhile
// (console.h's fileline and problemline) wait behind the files handed out
// before them: both streams, and every file written, are byte for byte
// those of one job.  With one job no thread runs and each file is finished
// as soon as it is gathered.
#pragma once

#include <cstdint>
#include <string>

#include "assetfile.h"
#include "assetwrite.h"
#include "backoptions.h"
#include "filenode.h"
#include "putback.h"

// What the walk knows of a file handed out, for the moment it is finished.
struct takenote {
    plat::filenode node;
    std::uint64_t links = 0;
    bool known = false;
};

class backqueue {
public:
    // Called on the main thread as each file is finished, with its outcome.
    using finisher = void (*)(const std::string& assetpath, const takenote& note, fileresult result, void* context);

    // Starts the workers the run's jobs ask for (none for one job).  options
    // and scratch must outlive the queue.
    backqueue(const backoptions& options, backscratch& scratch, finisher done, void* context) noexcept;
    // Finishes every file handed out, then stops the workers.
    ~backqueue();
    backqueue(const backqueue&) = delete;
    backqueue& operator=(const backqueue&) = delete;

    // Hands out the asset at assetpath, as putback's gatherfile takes it.
    // Waits for the oldest files to be finished while the work in flight is
    // at its bound.
    void put(const std::string& assetpath, const char* name, assetkind kind, const assetplace& place, bool walked,
             const takenote& note) noexcept;

    // Finishes every file handed out; lines printed afterwards follow them.
    void drain() noexcept;

    struct state;

private:
    finisher done_;
    void* context_;
    state* state_;
};
