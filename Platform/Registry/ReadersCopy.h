#pragma once
// The machine's part of the store is written by its owner (root) alone, and its files (the
// database, SQLite's log and its shared index) are the owner's alone too: SQLite's readers take
// locks in those files, and a reader holding one could keep every write of root's waiting. Every
// other account reads a copy instead, which the writer publishes after each commit: a whole
// database of its own, written under a new name and renamed into place, never locked or changed
// in place, so that nothing a reader does can hold up a writer, and a reader meets the state of
// one commit or the next, never a mix.
#include <string>

struct sqlite3;

namespace Platform
{
// The copy's file name, beside the store's.
extern const char* const kReadersCopyName;
// The file whose lock orders the writers' publications (the owner's alone): a copy made from an
// older state never replaces a newer one.
extern const char* const kReadersCopyLockName;

// Publishes the copy of `database` (a connection to the store in the folder `folderFd`, between
// transactions) as kReadersCopyName, readable by the access group, holding the lock file
// `lockFd` meanwhile. Empty, or why it could not (the copy is then removed: readers read nothing
// rather than a state the store no longer holds, until a later publication).
std::string PublishReadersCopy(sqlite3* database, int folderFd, int lockFd);

// The name SQLite opens the copy at `path` by: read only, taking no lock, as a file nobody
// changes in place.
std::string ReadersCopyUri(const std::string& path);
}
