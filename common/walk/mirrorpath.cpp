/*
 * Pure string work on paths, with no look at the disk. mirroredpath splits its input into names
 * and rebuilds them through joinedpath. relativeto and parentfolder each cut a piece out of one
 * path.
 */
#include "mirrorpath.h"

#include <cstring>
#include <vector>

#include "platform.h"

std::string mirroredpath(const std::string& given)
{
    std::string text = given;
    // A drive means something only where backslashes are the separator.
    if (plat::nativeseparator == '\\' && text.size() >= 2 && text[1] == ':')
        text.erase(0, 2);
    std::vector<std::string> names;
    std::size_t start = 0;
    // With <=, a start equal to size() gets one last pass with an empty name, which is skipped;
    // end + 1 then ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(start, end - start);
        if (name == "..")
            names.clear();
        else if (!name.empty() && name != ".")
            names.push_back(name);
        start = end + 1;
    }
    std::string out;
    for (const std::string& name : names)
        out = joinedpath(out, name);
    return out;
}

std::string joinedpath(const std::string& mirrored, const std::string& relative)
{
    if (mirrored.empty())
        return relative;
    if (relative.empty())
        return mirrored;
    return mirrored + "\\" + relative;
}

std::string relativeto(const std::string& root, const char* dir)
{
    const std::size_t length = root.size();
    // The backslash test keeps root "art" from matching "artwork"; after an equal prefix,
    // dir[length] is at worst the terminator.
    if (std::strncmp(dir, root.c_str(), length) == 0 && dir[length] == '\\')
        return dir + length + 1;
    return "";
}

std::string parentfolder(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    // For "/x" the slash is at 0, and a length of 0 would return an empty string.
    return path.substr(0, slash == 0 ? 1 : slash);
}
