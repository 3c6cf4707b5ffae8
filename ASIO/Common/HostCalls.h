#pragma once
// The host's asioMessage as the driver's own threads call it (the notification thread, the
// client library's reader): given by createBuffers, withdrawn by disposeBuffers and by the
// release, which wait for every call under way on another thread, so that no such call reaches
// the host once they have returned. A call under way on the withdrawing thread itself is the
// host answering from inside it, and is left to finish. Those threads hold this record
// themselves: a host that lets the object go from inside a call leaves them a record to come
// back to, which says that the object is gone.
#include "Platform/Com/Asio.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class HostCalls
{
public:
    void Give(ASIOCallbacks* callbacks);
    void Withdraw();
    // Calls the host's asioMessage when it gave one; false when it did not.
    bool Message(int32_t selector, int32_t value);

    // The object was let go; whoever holds this record must not touch it any more.
    void MarkReleased() { mReleased = true; }
    bool Released() const { return mReleased; }

private:
    std::mutex mLock;
    std::condition_variable mIdle;
    ASIOCallbacks* mCallbacks = nullptr;   // under mLock
    std::vector<std::thread::id> mCalling; // under mLock: the threads inside a call
    std::atomic<bool> mReleased{false};
};
