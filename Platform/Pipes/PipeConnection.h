#pragma once
// One connected end of a named pipe: a message socket shared by the instance or client handle
// that owns it and by the calls running on it, so that the descriptor stays open until the
// last of them has returned even when another thread disconnects the pipe meanwhile.
#include "Platform/Base/WinDef.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Platform
{
class PipeConnection
{
public:
    // Takes the descriptor (connected, non-blocking, close-on-exec).
    explicit PipeConnection(int socket);
    ~PipeConnection();
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    // One message, or what is left of the one a former read did not take whole. `wait`: block
    // until a message comes; else ERROR_NO_DATA when none is there. The last error is set on
    // failure.
    BOOL Read(void* buffer, DWORD size, DWORD* read, bool messageMode, bool wait);
    // The whole message. `wait`: while the peer's side is full, up to the write limit; else
    // nothing is written and the call succeeds with *written 0.
    BOOL Write(const void* data, DWORD size, DWORD* written, bool wait);
    // Waits until the peer has read everything written (at most the write limit).
    BOOL Flush();
    // Ends the connection in both directions: blocked and later calls fail, the peer sees the
    // pipe broken.
    void Shutdown();
    // True once the peer has closed its end (without taking anything that is still to read).
    bool PeerClosed() const;

private:
    const int mSocket;
    std::atomic<bool> mShutdown{false};
    std::mutex mReadLock;            // one reader at a time, and the remainder below
    std::vector<uint8_t> mRemainder; // the part of a message a short read left
    size_t mRemainderOffset = 0;
};
}
