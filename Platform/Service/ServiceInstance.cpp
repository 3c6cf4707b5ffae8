/*
 * Takes and gives back a service's place on the machine. The folder is opened first, the lock is
 * taken inside it, and only the lock's holder creates the socket. The folder, lock and socket
 * descriptors go straight into members, so the destructor also cleans up after a Take that failed
 * halfway.
 */
#include "Platform/Service/ServiceInstance.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocket.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Service/ServiceControlProtocol.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform
{
ServiceInstance::~ServiceInstance()
{
    // Only an instance that got as far as listening removes the socket, so a refused one leaves
    // the running instance's alone. The lock goes afterwards, or a successor's new socket could be
    // unlinked here.
    if (mListener >= 0)
    {
        close(mListener);
        unlinkat(mFolder, mName.c_str(), 0);
    }
    if (mLock >= 0)
        close(mLock);
    if (mFolder >= 0)
        close(mFolder);
}

DWORD ServiceInstance::Take(const std::string& name, std::string* reason)
{
    mName = name;
    const std::string runFolder = RunFolder(), folder = ServiceControlFolder();
    FileDescriptor run{OpenAccessFolder(runFolder, reason)};
    if (!run)
        return ERROR_ACCESS_DENIED;
    mFolder = OpenOwnFolderAt(run.Get(), runFolder, kServiceControlFolderName, reason);
    if (mFolder < 0)
        return ERROR_ACCESS_DENIED;

    const std::string lock = name + ".lock";
    mLock = OpenRegularFileAt(mFolder, lock, O_RDWR | O_CREAT, 0600);
    if (mLock < 0)
    {
        *reason = "cannot open its instance lock " + folder + "/" + lock + ": " + std::strerror(errno);
        return ERROR_ACCESS_DENIED;
    }
    if (flock(mLock, LOCK_EX | LOCK_NB) != 0)
    {
        // Kept before the string work below, which may change errno.
        int failure = errno;
        if (failure == EWOULDBLOCK)
        {
            *reason = "another instance runs: it holds " + folder + "/" + lock;
            return ERROR_SERVICE_ALREADY_RUNNING;
        }
        *reason = "cannot lock " + folder + "/" + lock + ": " + std::strerror(failure);
        return ERROR_ACCESS_DENIED;
    }

    FolderDescriptor socketFolder(dup(mFolder));
    mListener = ListenLocalSocketAt(socketFolder, folder, name, reason);
    return mListener < 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}
}
