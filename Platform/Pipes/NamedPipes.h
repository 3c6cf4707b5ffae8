#pragma once
// Win32 named pipes over local message sockets. "\\.\pipe\NAME" is an AF_UNIX SOCK_SEQPACKET
// socket at <run>/pipe/NAME (the name folded to lower case: pipe names ignore case), reached
// through a descriptor of its folder, so any machine root works.
//
// Server: CreateNamedPipeW makes one instance; every instance of a name lives in one process,
// and the name exists while any of them is open. A fresh instance is listening: the first
// client that opens the name is handed to it at once, and ConnectNamedPipe reports it.
// Client: CreateFileW (FileIo.h) opens the name with OPEN_EXISTING; ERROR_FILE_NOT_FOUND when
// no instance exists, ERROR_PIPE_BUSY when none is listening, ERROR_ACCESS_DENIED when either
// side is outside the trust domain (AccessGroup.h): the server accepts only root and members
// of the access group, and a client talks only to a server run by one of them.
//
// An account's clients, root's aside, hold at most a bounded number of a name's instances and
// of its pending opens and waiters (PipeLimits.h); past those, an open is answered busy.
//
// Both ends: each WriteFile is one message. A message read into a smaller buffer gives
// ERROR_MORE_DATA in message read mode (the rest comes with the next read); in byte read
// mode the read succeeds with what fitted. A peer that has gone gives ERROR_BROKEN_PIPE.
// A write to a peer that stopped reading waits at most kPipeWriteLimitMs (on the wait clock)
// and then fails with ERROR_BROKEN_PIPE, ending the connection, so that one stalled peer
// cannot hold its writer for ever. In no-wait mode (PIPE_NOWAIT) a write never waits: when
// the peer's side has no room for the message, nothing is written and WriteFile succeeds
// with 0 bytes written. A message holds at most what the socket's send buffer takes (about
// 200 KB); a longer write fails with ERROR_NOT_ENOUGH_MEMORY.
#include "Platform/Files/FileIo.h"

constexpr DWORD PIPE_ACCESS_INBOUND = 0x00000001;
constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x00000002;
constexpr DWORD PIPE_ACCESS_DUPLEX = 0x00000003;
// Accepted and ignored: who may open a pipe is fixed by the trust domain, not by a DACL.
constexpr DWORD WRITE_DAC = 0x00040000;

constexpr DWORD PIPE_TYPE_BYTE = 0x00000000;
constexpr DWORD PIPE_TYPE_MESSAGE = 0x00000004;
constexpr DWORD PIPE_READMODE_BYTE = 0x00000000;
constexpr DWORD PIPE_READMODE_MESSAGE = 0x00000002;
constexpr DWORD PIPE_WAIT = 0x00000000;
constexpr DWORD PIPE_NOWAIT = 0x00000001;

constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;
constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0x00000000;
constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFF;

namespace Platform
{
constexpr DWORD kPipeWriteLimitMs = 2000;

// Not a Win32 call (which would wait on an overlapped ConnectNamedPipe): waits up to the
// time-out, on the wait clock, while a server's instance listens, whatever its wait mode.
// TRUE once it does not (a client came, or it was disconnected); FALSE with
// ERROR_SEM_TIMEOUT when the time-out passed first, or for a handle that is no instance.
// The waiting thread sleeps on a descriptor: nothing wakes it until then.
BOOL WaitForPipeClient(HANDLE pipe, DWORD milliseconds);
// Not a Win32 call: CreateNamedPipeW of an instance that is handed only an open of the client
// connected to the instance `pairedWith`: the same process, with the same credentials, that
// sends the token its open of `pairedWith` was answered with (PipeNames.h), as the client's
// next open on the same thread does. Opens of anyone else are answered busy while it listens,
// and waiters of other processes are not told of it. Fails with ERROR_PIPE_NOT_CONNECTED when
// `pairedWith` has no client.
HANDLE CreatePairedPipeInstance(HANDLE pairedWith, LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances);
}

// A new instance of a message pipe (PIPE_TYPE_BYTE fails with ERROR_NOT_SUPPORTED), duplex
// whatever the access asks. Buffer sizes and the default time-out are not used. Fails with
// ERROR_PIPE_BUSY when the name has `maxInstances` instances (the first instance's count
// holds), ERROR_ACCESS_DENIED when another process serves the name, ERROR_INVALID_NAME for a
// name that is not "\\.\pipe\" followed by a name without '/'. INVALID_HANDLE_VALUE on
// failure.
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                        DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES security);
// Waits (PIPE_WAIT) for a client, or polls (PIPE_NOWAIT): FALSE with ERROR_PIPE_LISTENING
// while none has come, ERROR_PIPE_CONNECTED once one has (also in wait mode when it came
// before the call), ERROR_NO_DATA when it has closed its end already. On an instance that
// was disconnected, it listens again: TRUE at once in no-wait mode.
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
// Ends the instance's connection (the client's next call fails); the instance stays, neither
// connected nor listening, until ConnectNamedPipe. Any thread: a read or write blocked on the
// instance ends with ERROR_BROKEN_PIPE.
BOOL DisconnectNamedPipe(HANDLE pipe);
// The read mode (PIPE_READMODE_BYTE or PIPE_READMODE_MESSAGE) and the wait mode of either
// end. A no-wait read with nothing to read fails with ERROR_NO_DATA. The collection arguments
// must be null.
BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout);
// Waits until an instance of the name is listening: TRUE; FALSE with ERROR_SEM_TIMEOUT after
// the time-out (NMPWAIT_USE_DEFAULT_WAIT waits 50 ms, NMPWAIT_WAIT_FOREVER without end), or
// ERROR_FILE_NOT_FOUND at once when no instance exists. Another client may take the instance
// before this one opens it.
BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeOut);
// Either end, any thread: a ReadFile or WriteFile blocked on the pipe returns at once with
// ERROR_BROKEN_PIPE. Unlike Windows' call it also ends the connection (later calls fail the
// same way, the peer sees the pipe broken), which is all its callers here want: to stop
// waiting on a peer that does not answer. The overlapped argument must be null.
BOOL CancelIoEx(HANDLE pipe, LPOVERLAPPED overlapped);
