/*
 * Turns a mutex name into a lock file and lets flock decide who came first. CreateMutexW strips
 * the prefix, checks the rest as a file name, opens the mutex folder and then the file, and tries
 * the lock without waiting. Winner and latecomer both get a NamedMutex handle; the last error
 * tells them apart.
 */
#include "Platform/Processes/Mutexes.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/HandleTable.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Core/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr std::u16string_view kGlobalPrefix = u"Global\\";
constexpr std::u16string_view kLocalPrefix = u"Local\\";
constexpr size_t kMaxName = 200;

class NamedMutex : public Platform::HandleObject
{
public:
    explicit NamedMutex(int lockFile) : mLockFile(lockFile) {}
    // The lock belongs to the open file, so closing the creator's descriptor frees the name; a
    // latecomer's holds no lock, and closing it frees nothing.
    ~NamedMutex() override { close(mLockFile); }

private:
    const int mLockFile;
};
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name)
{
    if (!name)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::u16string_view text = name;
    // A machine-wide name, or one of the user's own (as Windows keeps such names per session).
    bool global = text.substr(0, kGlobalPrefix.size()) == kGlobalPrefix;
    if (global)
        text.remove_prefix(kGlobalPrefix.size());
    else if (text.substr(0, kLocalPrefix.size()) == kLocalPrefix)
        text.remove_prefix(kLocalPrefix.size());
    // One prefix at most is removed: "Local\Global\A" leaves "Global\A", which the backslash test
    // refuses. The length limit counts UTF-8 bytes, so 67 characters of three bytes (201) are too
    // long.
    std::string file = Platform::Utf16ToUtf8(text.data(), text.size());
    if (file.empty() || file.size() > kMaxName || file.find_first_of("\\/") != std::string::npos || file == "." ||
        file == "..")
    {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string folder = (global ? Platform::RunFolder() : Platform::UserRunFolder()) + "/mutex", error;
    if (!global && !Platform::EnsureOwnFolder(folder, &error))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    Platform::FolderDescriptor folderFd(global ? Platform::OpenAccessFolder(folder, &error)
                                               : open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.fd < 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Its maker's alone: anyone who could open the lock file could hold it, and so keep the
    // program it guards from starting.
    int lockFile = Platform::OpenRegularFileAt(folderFd.fd, file, O_RDWR | O_CREAT, 0600);
    if (lockFile < 0)
    {
        Platform::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    // Each call opens the file anew, so a second call in the same process also finds the lock
    // taken.
    bool exists = flock(lockFile, LOCK_EX | LOCK_NB) != 0;
    if (exists && errno != EWOULDBLOCK)
    {
        // Read before close, which may change errno.
        Platform::SetLastErrorFromErrno(errno);
        close(lockFile);
        return nullptr;
    }
    HANDLE handle = Platform::InsertHandle(std::make_shared<NamedMutex>(lockFile));
    if (handle)
        SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}
