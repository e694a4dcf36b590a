#include "backqueue.h"

#include <algorithm>
#include <new>

#include "console.h"
#include "jobcount.h"
#include "platform.h"
#include "pngread.h"
#include "threads.h"

namespace {

// The bound of the work in flight: the bytes of the files handed out and
// not yet finished (each asset file's bytes, the copy of its bitmaps'
// pixels, its PNGs' bytes, the lines held behind it), and their number, so
// that the main thread reads ahead of the workers without waiting for them.
// Each job has its share: a file larger than a share counts as one, so that
// every job may be at work on a large file while the small ones still flow;
// what is in flight stays below the number of jobs times a share and the
// largest file together.  Small, so that the bytes a worker maps were read
// only just before (they are still in the cache) and the pages the run
// touches are few: on some machines each first touch of a page costs
// microseconds.  The buffers of the files finished are kept for the next
// ones, within the bound, so that their pages are touched once.
constexpr std::size_t jobshare = std::size_t{2} << 20;
constexpr unsigned filesperjob = 4;

// A worker's stack: decoding with libpng and mapping (the hint of a
// refusal decodes again under other settings) touch a few tens of KiB.
constexpr std::size_t workerstack = std::size_t{512} << 10;

struct job {
    job* next = nullptr;
    fileworkptr work;
    takenote note;
    heldlines after;  // the lines made after it was handed out
    std::size_t weight = 0;
    std::size_t held = 0;  // what its buffers keep, once finished
    bool done = false;     // under the queue's lock
};

}  // namespace

struct backqueue::state {
    const backoptions& options;
    backscratch& scratch;
    finisher done;
    void* context;

    plat::mutex lock;
    plat::condition work;      // a job to take, or the end
    plat::condition finished;  // the oldest job is done
    job* head = nullptr;       // the oldest job not finished
    job* tail = nullptr;
    job* untaken = nullptr;  // the oldest job no worker has taken
    bool stopping = false;

    // The main thread's alone.
    unsigned count = 0;
    std::size_t bytes = 0;
    unsigned maxcount = 0;
    std::size_t boundbytes = 0;
    plat::thread* workers = nullptr;
    unsigned workercount = 0;
    job* spare = nullptr;       // the jobs finished, their buffers kept for the next (by next)
    std::size_t spareheld = 0;  // what their buffers keep
    fileworkptr single;         // the file's work without workers
    pngio::rgbaimage picture;   // the main thread's decoding memory

    state(const backoptions& o, backscratch& s, finisher d, void* c) : options(o), scratch(s), done(d), context(c) {}
};

namespace {

void workerloop(void* argument)
{
    backqueue::state& q = *static_cast<backqueue::state*>(argument);
    pngio::rgbaimage picture;
    for (;;) {
        job* j = nullptr;
        {
            plat::locked hold(q.lock);
            while (!q.untaken && !q.stopping)
                q.work.wait(q.lock);
            if (!q.untaken)
                return;
            j = q.untaken;
            q.untaken = j->next;
        }
        mapfile(*j->work, q.options, picture);
        plat::locked hold(q.lock);
        j->done = true;
        if (j == q.head)
            q.finished.signalone();
    }
}

// Finishes the work of one file gathered and mapped, with no line held.
void finish(backqueue::state& q, filework& work, const takenote& note)
{
    const fileresult result = finishfile(work, q.options, q.scratch);
    q.done(workpath(work), note, result, q.context);
}

// Waits for the oldest job, finishes it and prints what followed it.  While
// the oldest is still being mapped, the main thread maps the next file no
// worker has taken (the oldest itself, where none has taken it): it is one
// of the run's jobs.
void finisholdest(backqueue::state& q)
{
    job* j = nullptr;
    for (;;) {
        job* here = nullptr;
        {
            plat::locked hold(q.lock);
            if (!q.head->done && q.untaken) {
                here = q.untaken;
                q.untaken = here->next;
            } else {
                while (!q.head->done)
                    q.finished.wait(q.lock);
                j = q.head;
                q.head = j->next;
                if (!q.head)
                    q.tail = nullptr;
            }
        }
        if (!here)
            break;
        mapfile(*here->work, q.options, q.picture);
        plat::locked hold(q.lock);
        here->done = true;
    }
    --q.count;
    q.bytes -= j->weight;
    holdlines(nullptr);
    finish(q, *j->work, j->note);
    j->after.print();
    // Lines made from now on wait behind the newest job, if any.
    holdlines(q.tail ? &q.tail->after : nullptr);
    j->done = false;
    j->weight = 0;
    // What the finished jobs keep for the next files stays within the
    // bound too.
    trimwork(*j->work, q.spareheld < q.boundbytes ? q.boundbytes - q.spareheld : 0);
    j->held = heldbytes(*j->work);
    q.spareheld += j->held;
    j->next = q.spare;
    q.spare = j;
}

// The finished job whose buffers hold the most, for the next file: the
// large buffers go round, and the pages they touched are used again.
job* takespare(backqueue::state& q)
{
    job** best = nullptr;
    for (job** at = &q.spare; *at; at = &(*at)->next)
        if (!best || (*at)->held > (*best)->held)
            best = at;
    if (!best)
        return nullptr;
    job* j = *best;
    *best = j->next;
    q.spareheld -= j->held;
    return j;
}

void drainall(backqueue::state& q)
{
    while (q.head)
        finisholdest(q);
}

// The file put back at once, on the main thread, after every file before it.
void putnow(backqueue::state& q, const std::string& assetpath, const char* name, assetkind kind,
            const assetplace& place, bool walked, const takenote& note)
{
    drainall(q);
    if (!q.single)
        q.single = newfilework();
    if (!q.single) {
        problemline(assetpath.c_str(), "cannot be put back (out of memory)");
        fileline(assetpath.c_str(), "not written");
        q.done(assetpath, note, fileresult::failed, q.context);
        return;
    }
    gatherfile(*q.single, assetpath, name, kind, place, q.options, walked);
    mapfile(*q.single, q.options, q.picture);
    finish(q, *q.single, note);
}

}  // namespace

backqueue::backqueue(const backoptions& options, backscratch& scratch, finisher done, void* context) noexcept
    : done_(done), context_(context), state_(new (std::nothrow) state(options, scratch, done, context))
{
    if (!state_)
        return;
    state& q = *state_;
    // No more jobs than processors: decoding and mapping are processor
    // time alone.  The main thread is one of the jobs: it reads and writes
    // the files, and maps while it would wait.
    unsigned jobs = jobsforrun();
    const unsigned processors = plat::processorcount();
    if (jobs > processors)
        jobs = processors;
    if (jobs <= 1)
        return;
    --jobs;
    q.workers = new (std::nothrow) plat::thread[jobs];
    if (!q.workers)
        return;
    {
        // The workers inherit the mask: a signal is always taken by the
        // main thread, whose handlers remove its temporary file.
        plat::allsignalsblocked quiet;
        // A worker the system cannot start leaves the run with those
        // started.
        while (q.workercount < jobs && q.workers[q.workercount].start(workerloop, &q, workerstack))
            ++q.workercount;
    }
    q.maxcount = (q.workercount + 1) * filesperjob;
    q.boundbytes = (q.workercount + 1) * jobshare;
}

backqueue::~backqueue()
{
    if (!state_)
        return;
    state& q = *state_;
    drainall(q);
    {
        plat::locked hold(q.lock);
        q.stopping = true;
        q.work.signalall();
    }
    delete[] q.workers;  // joins each
    while (job* j = q.spare) {
        q.spare = j->next;
        delete j;
    }
    delete state_;
}

void backqueue::put(const std::string& assetpath, const char* name, assetkind kind, const assetplace& place,
                    bool walked, const takenote& note) noexcept
{
    if (!state_) {
        problemline(assetpath.c_str(), "cannot be put back (out of memory)");
        fileline(assetpath.c_str(), "not written");
        done_(assetpath, note, fileresult::failed, context_);
        return;
    }
    state& q = *state_;
    if (q.workercount == 0) {
        putnow(q, assetpath, name, kind, place, walked, note);
        return;
    }
    job* j = takespare(q);
    if (!j)
        j = new (std::nothrow) job;
    if (j)
        j->next = nullptr;
    if (j && !j->work)
        j->work = newfilework();
    if (!j || !j->work) {
        // No room to queue it: put back here and now, after those before it.
        delete j;
        putnow(q, assetpath, name, kind, place, walked, note);
        return;
    }
    // Its reads come before the older files are finished (which print
    // nothing until then).
    gatherfile(*j->work, assetpath, name, kind, place, q.options, walked);
    j->note = note;
    j->weight = std::min(workbytes(*j->work), jobshare);
    while (q.head && (q.count >= q.maxcount || q.bytes + j->weight > q.boundbytes))
        finisholdest(q);
    ++q.count;
    q.bytes += j->weight;
    {
        plat::locked hold(q.lock);
        if (q.tail)
            q.tail->next = j;
        else
            q.head = j;
        q.tail = j;
        if (!q.untaken)
            q.untaken = j;
        q.work.signalone();
    }
    holdlines(&j->after);
}

void backqueue::drain() noexcept
{
    if (!state_)
        return;
    drainall(*state_);
    holdlines(nullptr);
}
