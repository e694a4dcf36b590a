// Where a path given on the command line lands below an output folder: the
// path as given, so that a folder made from a tree's root has the tree's
// layout (pngback -o mod art/sprites writes mod/art/sprites/..., and the
// converters' working folder holds work/art/sprites/...).
#pragma once

#include <string>

// The folders of given, as a relative path in the tools' backslash form
// ("art\sprites"; "" for none), that can be entered below an output folder
// and never lead out of it: a leading separator is dropped (and on Windows
// a drive, "C:"), "." names are dropped, and a path climbing with ".." is
// taken from the name after its last "..", as tar takes such names
// ("../game/art" gives "game\art", "a/../b" gives "b").  Both separators
// are taken, as everywhere in the tools.
std::string mirroredpath(const std::string& given);

// The relative path of a file at relative below a PATH mirrored as
// mirrored: the two joined with a backslash, either may be empty.
std::string joinedpath(const std::string& mirrored, const std::string& relative);

// The folders between a walk's start root and dir, a directory the walk
// composed from it ("<root>\sub\deeper" gives "sub\deeper"): "" for the
// start itself.
std::string relativeto(const std::string& root, const char* dir);

// The folder that holds path, as the tools spell it: the text before its
// last separator ("art/sub/x.bmp" gives "art/sub"), "/" for a name at the
// root, "." for a bare name.
std::string parentfolder(const std::string& path);
