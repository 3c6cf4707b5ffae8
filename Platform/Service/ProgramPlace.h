#pragma once
// Where a program lies decides as much as its bytes what runs: whoever can change a folder on
// the way to it can put another file there, and the loader takes the libraries it names from
// its run paths ($ORIGIN: beside the program). A program the service starts as root must lie,
// with every library it loads from there, where only root can change anything.
#include <string>

namespace Platform
{
// The real path of the open file `fd` (no link left in it); empty when it has none.
std::string RealPathOf(int fd);

// Why someone other than root could change the folders from "/" down to the file at the real
// path `path`: the folder at fault and the reason, or empty. A folder must be root's and
// writable by nobody else, or root's and sticky (as /tmp is: nobody else can move root's
// entries in it).
std::string FolderChainFault(const std::string& path);

// Why a library that the program or library `image` (of the real path `path`) loads from its
// run paths, or one that those load in turn, could be changed by someone other than root: the
// library at fault and the reason, or empty. Libraries the run paths do not hold come from
// the system's own folders, root's.
std::string LibraryFault(const std::string& path, const uint8_t* image, size_t size);
}
