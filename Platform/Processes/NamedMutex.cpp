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
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr char16_t kGlobalPrefix[] = u"Global\\";
constexpr size_t kGlobalPrefixLength = sizeof kGlobalPrefix / sizeof kGlobalPrefix[0] - 1;
constexpr size_t kMaxName = 200;

class NamedMutex : public Platform::HandleObject
{
public:
    explicit NamedMutex(int lockFile) : mLockFile(lockFile) {}
    ~NamedMutex() override { close(mLockFile); }

private:
    const int mLockFile;
};
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name)
{
    std::u16string text = name ? name : u"";
    if (text.compare(0, kGlobalPrefixLength, kGlobalPrefix) != 0)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::string file = Platform::Utf16ToUtf8(text.data() + kGlobalPrefixLength, text.size() - kGlobalPrefixLength);
    if (file.empty() || file.size() > kMaxName || file.find_first_of("\\/") != std::string::npos || file == "." ||
        file == "..")
    {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string folder = Platform::RunFolder() + "/mutex", error;
    if (!Platform::EnsureAccessFolder(folder, &error))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    Platform::FolderDescriptor folderFd(folder);
    int lockFile = openat(folderFd.fd, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (lockFile < 0)
    {
        Platform::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    Platform::GiveToAccessGroup(folderFd.fd, file, 0660);
    bool exists = flock(lockFile, LOCK_EX | LOCK_NB) != 0;
    if (exists && errno != EWOULDBLOCK)
    {
        Platform::SetLastErrorFromErrno(errno);
        close(lockFile);
        return nullptr;
    }
    HANDLE handle = Platform::InsertHandle(std::make_shared<NamedMutex>(lockFile));
    if (handle)
        SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}
