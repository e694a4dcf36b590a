// Where the files of a folder written into (-o DIR, --changes DIR) land,
// judged before anything is written against every folder the PATHs hold,
// by what each folder is rather than by its path: a PATH's files are never
// written over, whatever the PATHs' order, their spelling, links or mounts.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "backoptions.h"
#include "filenode.h"
#include "outputtree.h"

// apart: nothing of the folder written into meets the PATHs; inside: it
// would (a usage error); unknown: the folders' identities cannot be learnt
// (no access, or an error), which refuses the run as well; unopened: it is
// no folder and none can be made there (a file stands at its name).
enum class apartness { apart, inside, unknown, unopened };

class landingmap {
public:
    // Learns the folders of the PATHs: every folder of a folder PATH's
    // subtree (whether or not -r takes it), and the folder holding each
    // file PATH.  A PATH that is neither is left for its own line.
    void learn(const backoptions& options);

    // Opens the folder dir into tree and judges it, named what in the line
    // why: inside when it is a folder PATH or lies inside one, or when a
    // file of a PATH would land in a folder that the PATHs hold (a PATH
    // over itself, or over another PATH); the tree then refuses those
    // folders for as long as it is written into.  Nothing is made.
    apartness judge(plat::outputtree& tree, const std::string& dir, const char* what, std::string& why) const;

private:
    struct pathfolders {
        std::string given;                  // the PATH as given
        std::vector<std::string> landings;  // where its files land below a folder written into
        bool known = true;                  // its folders could be learnt
    };
    std::vector<pathfolders> paths_;
    std::map<plat::filenode, std::size_t> inside_;   // the folders of folder PATHs' subtrees, and whose
    std::map<plat::filenode, std::size_t> holders_;  // the folders holding file PATHs, and whose
    std::set<plat::filenode> insideset_;
    std::set<plat::filenode> holderset_;
};
