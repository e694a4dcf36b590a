// The bookkeeping of the fault sweeps: what the seam reported about a run
// (faultseam.cpp), and the sweep that fails every call of a run in turn and
// then the calls that only failure paths make.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtool.h"

namespace callsweep {

// One call as the seam reported it.
struct callrecord {
    unsigned long number = 0;
    std::string name;    // malloc, new, fopen, ...
    std::string site;    // where it was made, the same in every run of a build
    std::string detail;  // the path it names, or "-"
};

// What the seam reported about one run.
struct faultrun {
    toolrun run;
    std::string errors;              // standard error
    unsigned long calls = 0;         // calls counted by the time main returned
    std::vector<callrecord> failed;  // the calls made to fail
    std::vector<callrecord> trace;   // every call counted
    bool reached = false;            // every call to fail was reached
};

// "3,17": the call numbers as FAULT_FAIL_AT takes them.
std::string joined(const std::vector<unsigned long>& numbers);

// Fills result's calls, failed, trace and reached from the seam's report of
// a run that was to fail failing calls.
void readreport(const std::string& report, std::size_t failing, faultrun& result);

// The call site of trace[i] together with the site of the call before it,
// so that a call repeated at once (a removal tried again) counts apart from
// its first try.
std::string sitekey(const std::vector<callrecord>& trace, std::size_t i);

// How far a sweep went.
struct tally {
    unsigned long points = 0;       // calls of the run that fails none
    unsigned long last = 0;         // the last call number failed on its own
    std::size_t failuresites = 0;   // call sites reached only on failure paths
    unsigned long otherway = 0;     // runs that did not reach the call they were to fail
};

// Makes one run of the tool with the calls numbered failing made to fail,
// checks what it left (adding the test's failures) and returns the seam's
// report.  It is called for every run, also for one that did not reach the
// calls it was to fail: that too is a run of the tool and may do no harm.
using runner = std::function<faultrun(const std::vector<unsigned long>& failing)>;

// Fails each call of a run in turn, from the first to the last that any
// run without failures makes, then each call site that a run reaches only
// after a failure, together with the failures that led there (and so on
// for the sites those runs reach).
//
// A run's calls need not be the same every time: what the system answers
// (a file system that refuses a way of writing, a listing that meets a file
// made meanwhile) may add or drop a call.  So a call number that a run does
// not reach is tried again before the sweep ends there, and a site that a
// run with earlier failures does not reach at its old number is looked for
// in that run's own trace.  A run that still goes another way has been
// checked all the same; it is counted, not failed.
tally sweep(const faultrun& counting, const runner& run);

}  // namespace callsweep
