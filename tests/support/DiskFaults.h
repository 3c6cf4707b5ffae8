#pragma once
// A disk that takes no more and a file that may not be written, for the tests of the writers of
// what the system keeps: each writer meets the fault as a user's machine gives it (a write cut
// short or refused for want of room, a file it may not open for writing).
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace TestSupport
{
// While it lives, no file of the process grows past `bytes`: a write that would is cut there or
// refused (EFBIG), the signal such a write raises being ignored, as a full disk fails a write. The
// whole process is held to it (a file-size limit is a process's): the case writes no other file
// meanwhile. A child started meanwhile inherits it.
class FullDisk
{
public:
    explicit FullDisk(off_t bytes = 0);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit mLimit;
    void (*mSignal)(int);
};

// While it lives, the files (those of them that exist) may be read but not written: their mode
// loses its write bits, and the calling thread its right to pass over modes (root's; nothing
// else of the process changes). A file opened for writing before keeps its access, as on any
// system.
class ReadOnlyFiles
{
public:
    explicit ReadOnlyFiles(const std::vector<std::string>& paths);
    ~ReadOnlyFiles();
    ReadOnlyFiles(const ReadOnlyFiles&) = delete;
    ReadOnlyFiles& operator=(const ReadOnlyFiles&) = delete;

private:
    std::vector<std::pair<std::string, mode_t>> mModes;
    bool mRightsDropped = false;
};

// The machine's registry store file, and its log beside it.
std::vector<std::string> MachineStoreFiles();

// Values put in the machine's registry store by another process (tolvar-reg), so that this
// process's store of the machine root stays unopened and its first open meets the files as they
// are then (read-only, say): the key below HKEY_LOCAL_MACHINE as this program sees it (in its
// registry view), the value's name, and its type and data as tolvar-reg takes them. The store's
// log is then folded into its file, which alone holds the store. A failure fails the case.
struct ValueStoredElsewhere
{
    std::u16string Key;
    std::string Name;
    std::string Type;
    std::string Data;
};
void StoreElsewhere(const std::vector<ValueStoredElsewhere>& values);
}
