// fontconv: converts every font file (*.pft) of a directory tree to PNG files.
#include <cstdio>

#include "convertfont.h"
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
    if (!paloverride::loadfromenvironment("fontconv", "Shell"))
        return 2;
    // With a working folder, one that stands apart from the tree.
    if (!workfolder::loadfromenvironment("fontconv", argc >= 2 ? argv[1] : "."))
        return 2;
    encodepool::start();
    std::printf("fontconv <path> <forceTransparent> <recurse>\n\n");
    std::printf("<forceTransparent> [y/n] \n\n");
    std::printf(" - any fourth argument will enable recursion\n\n");

    if (argc >= 3)
        forceTransparent = isyes(argv[2]);

    const char* path = argc >= 2 ? argv[1] : ".";
    dirwalker walker(path, "*.pft", argc >= 4);
    for (dirwalker::step step; (step = walker.next()) != dirwalker::step::end;)
        if (step == dirwalker::step::file)
            convertfont(walker.dir(), walker.name());

    encodepool::finish();
    std::printf("process complete, press any key to exit\n\n");
    return 0;
}
