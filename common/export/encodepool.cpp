#include "encodepool.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "boundedformat.h"
#ifndef _WIN32
#include "dirscope.h"
#endif
#include "jobcount.h"
#include "pngexport.h"
#include "threads.h"

namespace {

// The bound of the work in flight: what the bitmaps handed out and not yet
// placed hold, each counted at its job (the record queued, the lines
// printed behind it) plus its pixels or its PNG, whichever may be larger
// (a finished PNG takes the place of its pixels; its buffer is reserved at
// the PNG's largest size, pngsizebound).  And their number, so that a tree
// of tiny bitmaps is not read far ahead.  A bitmap larger than the whole
// bound still goes, alone.  17 MiB holds four pictures of 2048 x 2048 at
// their PNGs' largest size (4.01 MiB each) with their jobs.
constexpr std::size_t boundbytes = std::size_t{17} << 20;
constexpr unsigned bitmapsperjob = 64;
constexpr unsigned leastbitmaps = 64;

// A worker's stack.  Encoding a bitmap (the palette lookup, the colour
// tables and libpng's deflate at level 9) touched 10 KiB of a painted
// stack in the release build and 14 KiB built with AddressSanitizer and
// UndefinedBehaviorSanitizer, the thread's control block and its
// thread-local storage included, over pictures of 2048 x 2048 and
// 100,000 x 1 noise, all 256 colours, tiny glyphs, each palette case and
// bitmaps the library refuses.  256 KiB leaves a margin of over fifteen
// times for other builds of the libraries and the sanitizers' runtimes;
// the system's default would reserve 8 MiB of address space per worker.
constexpr std::size_t workerstack = std::size_t{256} << 10;

// The lines printed behind one bitmap are kept up to this length; more
// follow the bitmaps directly.
constexpr std::size_t mosttext = 4096;

// The directory of an input whose driver has returned while its bitmaps
// are still in flight: the walk closes its own descriptor of it, so the
// pool holds one, and those PNGs are placed in that very directory, resolved
// relative to the descriptor (a directory scope), whatever happens to its
// name meanwhile.  The files of one directory share one; few are held at
// once, so that the walk never runs short of descriptors.
struct heldscope {
    int fd = -1;
    unsigned users = 0;
    signed char removal = 0;      // whether names may be removed, once known
    char dir[pathbuffersize] = "";  // the directory's text, as the walk composed it
#ifndef _WIN32
    dev_t device = 0;  // the directory's identity
    ino_t inode = 0;
#endif
};
constexpr unsigned mostheld = 4;

struct job {
    job() = default;
    ~job() { std::free(text); }
    job(const job&) = delete;
    job& operator=(const job&) = delete;

    job* next = nullptr;  // the next job handed out
    char path[pathbuffersize] = "";
    heldscope* scope = nullptr;  // null while the driver that made it runs
    bitmap image;
    const char* setName = "";
    encodedpng result;
    std::size_t weight = 0;
    bool done = false;   // under the pool's lock
    bool again = false;  // its worker ran short of memory: encoded again when placed
    // What the drivers printed after this bitmap was handed out, to print
    // once it is placed (null while nothing was).
    char* text = nullptr;
    std::size_t textlength = 0;
};

struct pool {
    plat::mutex lock;
    plat::condition work;      // a job to take, or the end
    plat::condition finished;  // the oldest job is done
    job* head = nullptr;       // the oldest job not placed
    job* tail = nullptr;       // the newest
    job* untaken = nullptr;    // the oldest job no worker has taken
    bool stopping = false;
    unsigned alive = 0;  // workers that have not given up

    // The main thread's alone.
    unsigned count = 0;
    std::size_t bytes = 0;
    unsigned maxcount = leastbitmaps;
    plat::thread* workers = nullptr;
    unsigned workercount = 0;
    unsigned held = 0;             // heldscope objects alive
    heldscope* newest = nullptr;  // the one made last, while alive
};

pool* running = nullptr;  // null: every bitmap is written when handed out

void workerloop(void* argument)
{
    pool& p = *static_cast<pool*>(argument);
    for (;;) {
        job* j = nullptr;
        {
            plat::locked hold(p.lock);
            while (!p.untaken && !p.stopping)
                p.work.wait(p.lock);
            if (!p.untaken)
                return;
            j = p.untaken;
            p.untaken = j->next;
        }
        encodepng(j->image, j->setName, j->result);
        // A worker that ran short of memory gives up: the bitmap keeps its
        // pixels and is encoded again when it is placed, and the others go
        // on with less in flight.
        const bool shortofmemory = j->result.outofmemory;
        if (!shortofmemory)
            j->image.pixels.reset();
        plat::locked hold(p.lock);
        j->done = true;
        j->again = shortofmemory;
        if (shortofmemory) {
            --p.alive;
            p.finished.signalone();
            return;
        }
        if (j == p.head)
            p.finished.signalone();
    }
}

#ifdef _WIN32
// Windows resolves names by their text: there is no directory to hold.
void placeinscope(pool&, job& j) { placepng(j.path, j.result); }
#else
void placeinscope(pool& p, job& j)
{
    if (!j.scope) {
        placepng(j.path, j.result);
        return;
    }
    {
        plat::dirscope held(j.scope->fd, &j.scope->removal, j.scope->dir);
        placepng(j.path, j.result);
    }
    if (--j.scope->users == 0) {
        if (p.newest == j.scope)
            p.newest = nullptr;
        ::close(j.scope->fd);
        delete j.scope;
        --p.held;
    }
}
#endif

// Waits for the oldest job, places it and prints what followed it.  With
// no worker left to take it, or when its worker ran short of memory, the
// job is encoded here, as with one job.
void placeoldest(pool& p)
{
    job* j = nullptr;
    bool here = false;
    {
        plat::locked hold(p.lock);
        while (!p.head->done) {
            if (p.alive == 0 && p.untaken == p.head) {
                p.untaken = p.head->next;
                here = true;
                break;
            }
            p.finished.wait(p.lock);
        }
        j = p.head;
        p.head = j->next;
        if (!p.head)
            p.tail = nullptr;
        here = here || j->again;
    }
    if (here) {
        encodepng(j->image, j->setName, j->result);
        j->image.pixels.reset();
    }
    --p.count;
    p.bytes -= j->weight;
    placeinscope(p, *j);
    if (j->textlength > 0)
        std::fputs(j->text, stdout);
    delete j;
}

// The weight of a bitmap in the bound.
std::size_t weightof(const bitmap& image)
{
    const std::size_t pixels = image.pixels ? std::size_t{image.stride} * image.height : 0;
    // A bitmap without pixels to write gets no PNG.
    const std::size_t png = image.width > 0 && image.height > 0 ? pngsizebound(image.width, image.height) : 0;
    return sizeof(job) + (pixels > png ? pixels : png);
}

void drainall(pool& p)
{
    while (p.head)
        placeoldest(p);
}

}  // namespace

void encodepool::start() noexcept
{
    // No more workers than processors: the encoding is processor time
    // alone, so more of them encode no faster, while each costs its stack,
    // its compressor's state, a PNG in the making and, with the C library
    // of Linux, a heap of its own (64 MiB of address space reserved).  The
    // bitmaps in flight are never fewer than the workers (64 each).
    unsigned jobs = jobsforrun();
    const unsigned processors = plat::processorcount();
    if (jobs > processors)
        jobs = processors;
    if (jobs <= 1 || running)
        return;
    auto* p = new (std::nothrow) pool;
    if (!p)
        return;
    p->workers = new (std::nothrow) plat::thread[jobs];
    if (p->workers) {
        // The workers inherit the mask: a signal is always taken by the
        // main thread, whose handlers remove its temporary file.
        plat::allsignalsblocked quiet;
        // A worker the system cannot start (no memory or address space left
        // for it) leaves the run with those started.
        while (p->workercount < jobs && p->workers[p->workercount].start(workerloop, p, workerstack))
            ++p->workercount;
    }
    if (p->workercount == 0) {
        delete[] p->workers;
        delete p;
        return;
    }
    p->maxcount = p->workercount * bitmapsperjob > leastbitmaps ? p->workercount * bitmapsperjob : leastbitmaps;
    p->alive = p->workercount;
    running = p;
}

void encodepool::submit(const char* path, bitmap& image, const char* setName) noexcept
{
    if (!running) {
        writepng(path, image, setName);
        return;
    }
    pool& p = *running;
    const std::size_t weight = weightof(image);
    while (p.head && (p.count >= p.maxcount || p.bytes + weight > boundbytes))
        placeoldest(p);
    bool workers = false;
    {
        plat::locked hold(p.lock);
        workers = p.alive > 0;
    }
    job* j = workers ? new (std::nothrow) job : nullptr;
    if (!j) {
        // No room to queue it, or no worker left: written here and now,
        // after those before it.
        drainall(p);
        writepng(path, image, setName);
        return;
    }
    std::snprintf(j->path, sizeof j->path, "%s", path);
    j->result.source = pngsource();
    j->image = std::move(image);
    j->setName = setName;
    j->weight = weight;
    ++p.count;
    p.bytes += weight;
    plat::locked hold(p.lock);
    if (p.tail)
        p.tail->next = j;
    else
        p.head = j;
    p.tail = j;
    if (!p.untaken)
        p.untaken = j;
    p.work.signalone();
}

void encodepool::say(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    if (running && running->tail) {
        pool& p = *running;
        job& last = *p.tail;
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        const std::size_t length = n >= 0 ? last.textlength + static_cast<std::size_t>(n) : mosttext;
        char* text = length < mosttext ? static_cast<char*>(std::realloc(last.text, length + 1)) : nullptr;
        if (text) {
            std::vsnprintf(text + last.textlength, length + 1 - last.textlength, format, args);
            va_end(args);
            // The text counts in the bound with its bitmap.
            p.bytes += length - last.textlength;
            last.weight += length - last.textlength;
            last.text = text;
            last.textlength = length;
            return;
        }
        // Too much text behind one bitmap, or no memory to keep it: it
        // follows the bitmaps directly.
        drainall(p);
    }
    std::vprintf(format, args);
    va_end(args);
}

void encodepool::inputdone() noexcept
{
    if (!running || !running->tail || running->tail->scope)
        return;
#ifndef _WIN32
    pool& p = *running;
    plat::location where;
    struct stat st {};
    const char* slash = std::strrchr(p.tail->path, '\\');
    if (!slash || !where.find(p.tail->path) || ::fstat(where.dir(), &st) != 0) {
        // Nothing to hold the directory by: its PNGs are placed now.
        drainall(p);
        return;
    }
    const auto dirlength = static_cast<std::size_t>(slash - p.tail->path);
    heldscope* scope = p.newest;
    if (!scope || scope->device != st.st_dev || scope->inode != st.st_ino ||
        std::strncmp(scope->dir, p.tail->path, dirlength) != 0 || scope->dir[dirlength] != '\0') {
        // Another directory: once the oldest PNGs have given back enough of
        // the directories held, this one is held too.
        while (p.held >= mostheld && p.head && p.head->scope)
            placeoldest(p);
        int fd = ::fcntl(where.dir(), F_DUPFD_CLOEXEC, 0);
        scope = fd >= 0 ? new (std::nothrow) heldscope : nullptr;
        if (!scope) {
            if (fd >= 0)
                ::close(fd);
            drainall(p);
            return;
        }
        scope->fd = fd;
        std::snprintf(scope->dir, sizeof scope->dir, "%.*s", static_cast<int>(dirlength), p.tail->path);
        if (const signed char* known = where.removalmemory())
            scope->removal = *known;
        scope->device = st.st_dev;
        scope->inode = st.st_ino;
        ++p.held;
        p.newest = scope;
    }
    for (job* j = p.head; j; j = j->next)
        if (!j->scope) {
            j->scope = scope;
            ++scope->users;
        }
#endif
}

void encodepool::drain() noexcept
{
    if (running)
        drainall(*running);
}

void encodepool::finish() noexcept
{
    if (!running)
        return;
    pool* p = running;
    drainall(*p);
    {
        plat::locked hold(p->lock);
        p->stopping = true;
        p->work.signalall();
    }
    delete[] p->workers;  // joins each
    delete p;
    running = nullptr;
}
