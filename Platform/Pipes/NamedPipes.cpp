/*
 * Presents named pipes as Win32 calls over PipeInstance and PipeEnd objects. Both ways of creating
 * an instance meet in CreateInstance, which checks the arguments, registers the instance under its
 * socket name, starts it listening and returns a handle. The other calls look up the object behind
 * their handle, fail when there is none of the type they need, and leave the work to its methods.
 */
#include "Platform/Pipes/NamedPipes.h"

#include "Platform/Pipes/PipeAcceptor.h"
#include "Platform/Pipes/PipeEnds.h"
#include "Platform/Pipes/PipeNames.h"
#include "Platform/Core/WinError.h"

using Platform::PipeEnd;
using Platform::PipeInstance;
using Platform::PipePairing;

namespace
{
// An empty pairing makes an ordinary instance; a filled one limits it to a particular client. The
// arguments are checked before AddPipeInstance, so a refused call adds nothing to the name's
// count.
HANDLE CreateInstance(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                      const std::optional<Platform::PipePairing>& pairing)
{
    std::string socketName;
    if (!Platform::PipeSocketName(name, &socketName))
        return INVALID_HANDLE_VALUE;
    // PIPE_TYPE_BYTE is 0 and cannot be tested as a bit, so a missing message bit stands for it.
    if (!(pipeMode & PIPE_TYPE_MESSAGE))
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    // Any one access bit is enough: PIPE_ACCESS_INBOUND is 1 and shares a bit with
    // PIPE_ACCESS_DUPLEX, 3. The accepted mode bits are 4, 2 and 1, so a mode of 8 or more fails.
    if (!(openMode & PIPE_ACCESS_DUPLEX) || maxInstances == 0 || maxInstances > PIPE_UNLIMITED_INSTANCES ||
        (pipeMode & ~(PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!Platform::AddPipeInstance(socketName, maxInstances))
        return INVALID_HANDLE_VALUE;
    // From here the instance counts itself; it goes with its last reference.
    auto instance = std::make_shared<PipeInstance>(socketName, pipeMode, pairing);
    // Listening begins before the handle exists, so a client may already be there when the server
    // first calls ConnectNamedPipe.
    Platform::ListenOnPipeInstance(instance);
    HANDLE handle = Platform::InsertHandle(instance);
    // A null handle becomes INVALID_HANDLE_VALUE, the one failure value callers of the create
    // functions test for.
    return handle ? handle : INVALID_HANDLE_VALUE;
}
}

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD, DWORD, DWORD,
                        LPSECURITY_ATTRIBUTES)
{
    return CreateInstance(name, openMode, pipeMode, maxInstances, std::nullopt);
}

HANDLE Platform::CreatePairedPipeInstance(HANDLE pairedWith, LPCWSTR name, DWORD openMode, DWORD pipeMode,
                                          DWORD maxInstances)
{
    auto first = Platform::ReferenceHandleAs<PipeInstance>(pairedWith);
    if (!first)
        return INVALID_HANDLE_VALUE;
    // The client is determined once, at this point; an empty result means none is connected.
    std::optional<PipePairing> pairing = first->ClientPairing();
    if (!pairing)
    {
        SetLastError(ERROR_PIPE_NOT_CONNECTED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateInstance(name, openMode, pipeMode, maxInstances, pairing);
}

BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped)
{
    // Overlapped operation is not offered, so the request is refused before the handle is looked
    // up.
    if (overlapped)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto instance = Platform::ReferenceHandleAs<PipeInstance>(pipe);
    return instance ? instance->Connect() : FALSE;
}

BOOL Platform::WaitForPipeClient(HANDLE pipe, DWORD milliseconds)
{
    auto instance = Platform::ReferenceHandleAs<PipeInstance>(pipe);
    if (!instance)
        return FALSE;
    if (instance->WaitWhileListening(milliseconds))
        return TRUE;
    SetLastError(ERROR_SEM_TIMEOUT);
    return FALSE;
}

BOOL DisconnectNamedPipe(HANDLE pipe)
{
    auto instance = Platform::ReferenceHandleAs<PipeInstance>(pipe);
    return instance ? instance->Disconnect() : FALSE;
}

BOOL CancelIoEx(HANDLE pipe, LPOVERLAPPED overlapped)
{
    if (overlapped)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // PipeEnd rather than PipeInstance, so that a client's handle works here too.
    auto end = Platform::ReferenceHandleAs<PipeEnd>(pipe);
    return end ? end->Cancel() : FALSE;
}

BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout)
{
    auto end = Platform::ReferenceHandleAs<PipeEnd>(pipe);
    if (!end)
        return FALSE;
    // Checked before SetMode, so a refused call leaves the mode as it was.
    if (maxCollectionCount || collectDataTimeout)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null mode asks for no change and succeeds.
    return mode ? end->SetMode(*mode) : TRUE;
}
