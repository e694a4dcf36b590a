// The workers that encode bitmaps while the main thread reads the next ones,
// and the ordered queue that gives their results back.
//
// Only the encoding (palette lookup, colour compaction, deflate) runs in the
// workers.  Every file-system call and every console line stays on the main
// thread: a bitmap handed out is placed (pngexport.h: its name judged, its
// file written and named, its lines printed) strictly in the order the
// bitmaps were handed out, and the lines the drivers print meanwhile wait
// behind the bitmaps handed out before them.  Both streams therefore read
// byte for byte as when each bitmap is written at once.
//
// Without start() (or with one job) nothing is queued and no thread runs:
// each bitmap is written at the moment it is handed out.
#pragma once

#include "bitmap.h"

namespace encodepool {

// Called by main before the walk: starts the workers, as many as the run's
// jobs (jobcount.h), with every signal blocked in them so that the main
// thread alone handles signals.
void start() noexcept;

// Hands out image (its content is taken) to be written at path with its
// palette from the set setName.  Waits for the oldest bitmaps to be placed
// while the work in flight is at its bound.
void submit(const char* path, bitmap& image, const char* setName) noexcept;

// printf onto standard output, behind the bitmaps handed out so far.
void say(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// Called by the driver when it is done with an input, while the walk still
// holds the input's directory: the bitmaps of the input still in flight
// keep that directory for their PNGs (or, when it cannot be held, are
// placed at once).
void inputdone() noexcept;

// Places every bitmap handed out; a line printed afterwards by other means
// then follows them.
void drain() noexcept;

// Called by main after the walk: drains and stops the workers.
void finish() noexcept;

}  // namespace encodepool
