// A file that replaces another takes over the old file's access control
// list and extended attributes, as "cp -a" keeps them: whoever could not
// read the old file cannot read the new one, however the directory's
// default access list reads, and labels and notes set on the old file stay.
#pragma once

#ifndef _WIN32

// Copies the extended attributes of the file name in the directory dir onto
// the open file fd, those the process may set; the access list the new
// file took from its directory's default list is removed when the old file
// had none.  False when the new file would keep an access list the old one
// did not have (it must not be put in place then).  plain tells whether
// neither file had an access list: the new file's permission bits are then
// those it was created with.
bool copyattributes(int dir, const char* name, int fd, bool& plain) noexcept;

#endif
