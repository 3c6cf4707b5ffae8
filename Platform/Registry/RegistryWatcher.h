#pragma once
// Change notification of one registry store, across processes. A watch remembers a key's
// change counter (RegistryStore.h) and signals its event once, when the counter has moved or
// the key is gone; the caller arms it again, as RegNotifyChangeKeyValue is armed on Windows.
//
// One thread per store and process checks the armed watches whenever the database files
// change (inotify on the store's folder: every commit marks the database file), and waits
// without a time limit in between. Only when no inotify instance is left to this user, or while
// a watch's key could not be read, does it check every kPollIntervalMs while watches exist,
// which still keeps a change within 200 ms.
#include "Platform/Core/Handles.h"
#include "Platform/Registry/RegistryStore.h"

#include <mutex>
#include <string>
#include <vector>

namespace Platform
{
class RegistryWatcher
{
public:
    static constexpr int kPollIntervalMs = 100;

    RegistryWatcher(RegistryStore& store, std::string folder, std::string fileName);
    ~RegistryWatcher();
    RegistryWatcher(const RegistryWatcher&) = delete;
    RegistryWatcher& operator=(const RegistryWatcher&) = delete;

    // Arms a one-shot watch of `key` that sets `event`; `owner` names the key handle it came
    // through. The watch takes a reference on the event object, so closing the caller's
    // handle does not strand it. A Win32 error.
    uint32_t Arm(const void* owner, RegistryKeyId key, bool subtree, HANDLE event);
    // Signals and drops the watches armed through `owner`: its key handle is being closed,
    // and on Windows closing a key completes its pending notifications.
    void Release(const void* owner);

private:
    struct Watch
    {
        const void* Owner;
        RegistryKeyId Key;
        bool Subtree;
        int64_t Counter;
        HANDLE Event; // a handle of the watch's own
    };

    void Run();
    // Signals the watches whose key moved on; takes mLock. True when a watch's key could not be
    // read (the store busy), to be tried again.
    bool CheckWatches();
    static void Signal(HANDLE event);

    RegistryStore& mStore;
    const std::string mFolder;
    const std::string mFileName;
    std::mutex mLock;
    std::vector<Watch> mWatches;
    bool mStarted = false;
    int mWake = -1; // eventfd: a watch was armed
};
}
