// packconv: converts every bitmap array file (*.pba) of a directory tree to PNG files.
#include <cstdio>

#include "convertarray.h"
#include "dirwalker.h"
#include "encodepool.h"
#include "paletteoverride.h"
#include "platform.h"
#include "settings.h"
#include "tempregistry.h"
#include "workfolder.h"

int main(int argc, char** argv)
{
    // Before anything is opened: no file may take a standard descriptor.
    if (!plat::guardstdio())
        return 1;
    plat::keepheap();
    tempregistry::install();
    // The user's palette files, if asked for: all read before anything is
    // converted, and none converted when any of them is bad.
    if (!paloverride::loadfromenvironment("packconv", argc >= 3 ? argv[2] : "Shell"))
        return 2;
    // With a working folder, one that stands apart from the tree.
    if (!workfolder::loadfromenvironment("packconv", argc >= 2 ? argv[1] : "."))
        return 2;
    encodepool::start();
    std::printf("packconv <path> <ppl name> <forceTransparent> <recurse>\n\n");
    std::printf("<forceTransparent> [y/n] \n\n");
    std::printf(" - any fourth argument will enable recursion\n\n");

    const char* setName = argc >= 3 ? argv[2] : "Shell";
    if (argc >= 4)
        forceTransparent = isyes(argv[3]);

    const char* path = argc >= 2 ? argv[1] : ".";
    dirwalker walker(path, "*.pba", argc >= 5);
    for (dirwalker::step step; (step = walker.next()) != dirwalker::step::end;)
        if (step == dirwalker::step::file)
            convertarray(walker.dir(), walker.name(), setName);

    encodepool::finish();
    std::printf("process complete, press any key to exit\n\n");
    return 0;
}
