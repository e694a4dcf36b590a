#include "callsweep.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace callsweep {

std::string joined(const std::vector<unsigned long>& numbers)
{
    std::string text;
    for (unsigned long n : numbers) {
        if (!text.empty())
            text += ',';
        text += std::to_string(n);
    }
    return text;
}

void readreport(const std::string& report, std::size_t failing, faultrun& result)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        callrecord call;
        words >> word >> call.number >> call.name >> call.site;
        std::getline(words >> std::ws, call.detail);
        if (word == "calls")
            result.calls = call.number;
        else if (word == "failed")
            result.failed.push_back(call);
        else if (word == "call")
            result.trace.push_back(call);
    }
    result.reached = result.failed.size() == failing;
}

std::string sitekey(const std::vector<callrecord>& trace, std::size_t i)
{
    std::string key = trace[i].name + " at " + trace[i].site;
    if (i > 0)
        key += " after " + trace[i - 1].name + " at " + trace[i - 1].site;
    return key;
}

namespace {

// A call site still to fail: the failures that lead there, the last of
// them the site's call number in the run that found it.
struct pending {
    std::vector<unsigned long> failing;
    std::string site;
};

// How many runs may miss a call number before the sweep takes it for the end.
constexpr int tries = 3;

}  // namespace

tally sweep(const faultrun& counting, const runner& run)
{
    tally result;
    result.points = counting.calls;
    std::set<std::string> sites;
    for (std::size_t i = 0; i < counting.trace.size(); ++i)
        sites.insert(sitekey(counting.trace, i));
    const std::size_t countedsites = sites.size();

    std::vector<pending> later;
    auto note = [&](const faultrun& r, const std::vector<unsigned long>& failing) {
        for (std::size_t i = 0; i < r.trace.size(); ++i)
            if (r.trace[i].number > failing.back() && sites.insert(sitekey(r.trace, i)).second) {
                later.push_back({failing, sitekey(r.trace, i)});
                later.back().failing.push_back(r.trace[i].number);
            }
    };

    // The longest run without failures so far: every call number up to it
    // is failed once.
    unsigned long longest = counting.calls;
    unsigned long call = 1;
    for (;; ++call) {
        faultrun r = run({call});
        for (int tried = 1; !r.reached && call <= longest && tried < tries; ++tried)
            r = run({call});
        if (r.reached) {
            note(r, {call});
            continue;
        }
        longest = std::max(longest, r.calls);
        if (call > longest)
            break;
        ++result.otherway;
    }
    result.last = call - 1;

    for (std::size_t next = 0; next < later.size(); ++next) {
        std::vector<unsigned long> failing = later[next].failing;
        faultrun r = run(failing);
        if (!r.reached && r.failed.size() + 1 == failing.size()) {
            // The earlier failures were met: find the site again after them.
            const unsigned long after = failing[failing.size() - 2];
            for (std::size_t i = 0; i < r.trace.size(); ++i)
                if (r.trace[i].number > after && sitekey(r.trace, i) == later[next].site) {
                    failing.back() = r.trace[i].number;
                    r = run(failing);
                    break;
                }
        }
        if (r.reached)
            note(r, failing);
        else
            ++result.otherway;
    }
    result.failuresites = sites.size() - countedsites;
    return result;
}

}  // namespace callsweep
