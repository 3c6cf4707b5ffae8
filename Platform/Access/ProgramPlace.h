#pragma once
// Where a program or library lies decides as much as its bytes what runs: whoever can change a
// folder on the way to it can put another file there, and the loader takes the libraries it
// names from its run paths ($ORIGIN: beside the program). A process loads or starts a file only
// where nobody it does not trust could have changed anything: root, and for what it runs as
// itself, its own account (a program the service starts as root: root alone).
#include "Platform/Core/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace Platform
{
// The accounts whose files and folders a process believes.
enum class Owners
{
    Root,
    RootOrCaller,
};

// Opens `path` (relative to the folder `folderFd`, or AT_FDCWD) for reading, close-on-exec,
// without following a symbolic link at it and without blocking on a FIFO. Empty, with
// `reason` set ("missing", "a symbolic link", ...), when it cannot.
FileDescriptor OpenUnfollowed(int folderFd, const std::string& path, std::string* reason);
// "missing", "a symbolic link", "not readable" or the system's text, for an open's errno.
std::string OpenFailureText(int error);

// Why a file or folder of that status could have been changed by someone `owners` leaves out:
// owned by another account, or writable by its group or by others. Empty when none holds.
std::string OwnerFault(const struct stat& info, Owners owners);
// The same for the open file `fd`, which must be a regular file.
std::string OwnershipFault(int fd, Owners owners);

// The real path of the open file `fd` (no link left in it); empty when it has none.
std::string RealPathOf(int fd);

// Why someone `owners` leaves out could change the folders from "/" down to the file at the
// real path `path`: the folder at fault and the reason, or empty. A folder must be theirs and
// writable by nobody else, or theirs and sticky (as /tmp is: nobody else can move their
// entries in it).
std::string FolderChainFault(const std::string& path, Owners owners = Owners::Root);

// Why a library that the program or library `image` (of the real path `path`) loads from its
// run paths, or one that those load in turn, could be changed by someone `owners` leaves out:
// the library at fault and the reason, or empty. Libraries the run paths do not hold come from
// the system's own folders, root's.
std::string LibraryFault(const std::string& path, const uint8_t* image, size_t size, Owners owners = Owners::Root);

// The whole check of a file that a stored value names, before it is loaded or started: opened
// without following a link at its name, a regular file of `owners`, writable by nobody else,
// in folders only they can change, loading only libraries only they can change. Empty, with
// `realPath` set to where the file lies, or the file at fault and why.
std::string PlaceFault(const std::string& path, Owners owners, std::string* realPath);
// The check a loader or starter of a stored value's file makes: true, with `realPath`, when the
// file passes PlaceFault for root or the caller; false with `refusal` set when it does not, and
// with `refusal` empty when nothing is there (no file to refuse).
bool PlacedForCaller(const std::string& path, std::string* realPath, std::string* refusal);
}
