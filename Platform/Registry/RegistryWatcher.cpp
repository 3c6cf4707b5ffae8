#include "Platform/Registry/RegistryWatcher.h"

#include "Platform/Core/Events.h"
#include "Platform/Core/HandleTable.h"
#include "Platform/Core/WinError.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace Platform
{
RegistryWatcher::RegistryWatcher(RegistryStore& store, std::string folder, std::string fileName)
    : mStore(store), mFolder(std::move(folder)), mFileName(std::move(fileName))
{
}

RegistryWatcher::~RegistryWatcher()
{
    // Only a watcher that never started goes: stores with watches live as long as the process.
    for (const Watch& watch : mWatches)
        CloseHandle(watch.Event);
    if (mWake >= 0)
        close(mWake);
}

uint32_t RegistryWatcher::Arm(const void* owner, RegistryKeyId key, bool subtree, HANDLE event)
{
    int64_t counter;
    if (uint32_t error = mStore.ReadChangeCounter(key, subtree, &counter))
        return error;
    std::shared_ptr<HandleObject> object = ReferenceHandle(event);
    if (!object)
        return ERROR_INVALID_HANDLE;
    HANDLE own = InsertHandle(std::move(object));
    if (!own)
        return ERROR_NOT_ENOUGH_MEMORY;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mStarted)
        {
            mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (mWake < 0)
            {
                CloseHandle(own);
                return ERROR_NOT_ENOUGH_MEMORY;
            }
            std::thread(&RegistryWatcher::Run, this).detach();
            mStarted = true;
        }
        mWatches.push_back({owner, key, subtree, counter, own});
    }
    uint64_t one = 1;
    (void)!write(mWake, &one, sizeof one); // the thread may be waiting without a time limit
    return ERROR_SUCCESS;
}

void RegistryWatcher::Release(const void* owner)
{
    std::vector<HANDLE> released;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (auto watch = mWatches.begin(); watch != mWatches.end();)
        {
            if (watch->Owner == owner)
            {
                released.push_back(watch->Event);
                watch = mWatches.erase(watch);
            }
            else
                ++watch;
        }
    }
    for (HANDLE event : released)
        Signal(event);
}

void RegistryWatcher::Signal(HANDLE event)
{
    SetEvent(event);
    CloseHandle(event);
}

bool RegistryWatcher::CheckWatches()
{
    std::vector<HANDLE> fired;
    bool unread = false;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (auto watch = mWatches.begin(); watch != mWatches.end();)
        {
            int64_t counter = 0;
            uint32_t error = mStore.ReadChangeCounter(watch->Key, watch->Subtree, &counter);
            // A read that failed for another reason (the store busy) is tried again later.
            if (error == ERROR_KEY_DELETED || (error == ERROR_SUCCESS && counter != watch->Counter))
            {
                fired.push_back(watch->Event);
                watch = mWatches.erase(watch);
            }
            else
            {
                unread = unread || error != ERROR_SUCCESS;
                ++watch;
            }
        }
    }
    for (HANDLE event : fired)
        Signal(event);
    return unread;
}

void RegistryWatcher::Run()
{
    int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (changes >= 0 && inotify_add_watch(changes, mFolder.c_str(),
                                          IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0)
    {
        close(changes);
        changes = -1; // the poll alone finds the changes
    }
    // A commit made between the first watch's arming and the inotify watch above marked no file
    // this thread saw: the armed watches are checked once now that every later commit is seen.
    bool unread = CheckWatches(); // a watch whose key could not be read at the last check (the store busy)
    for (;;)
    {
        bool watching;
        {
            std::lock_guard<std::mutex> guard(mLock);
            watching = !mWatches.empty();
        }
        pollfd waits[2] = {{mWake, POLLIN, 0}, {changes, POLLIN, 0}};
        // With inotify every commit wakes the thread: it then waits without a time limit, so
        // an idle process is not woken at all. Only without it, or while a watch's key could
        // not be read (its commit's mark already seen), is the store looked at in turns.
        const bool inTurns = watching && (changes < 0 || unread);
        int ready = poll(waits, changes >= 0 ? 2 : 1, inTurns ? kPollIntervalMs : -1);
        if (ready < 0 && errno != EINTR)
            ready = 0;
        uint64_t count;
        (void)!read(mWake, &count, sizeof count);
        bool storeChanged = ready == 0; // the poll interval passed
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while (changes >= 0 && (length = read(changes, buffer, sizeof buffer)) > 0)
        {
            for (char* at = buffer; at < buffer + length;)
            {
                auto* event = reinterpret_cast<inotify_event*>(at);
                // Every commit marks the database file itself when it is done; the side files
                // change many times within one commit, and each check in the midst of it only
                // waited for the writer and then found nothing new.
                if ((event->mask & IN_Q_OVERFLOW) || (event->len && std::string(event->name) == mFileName))
                    storeChanged = true; // the database, or lost events
                at += sizeof(inotify_event) + event->len;
            }
        }
        if (storeChanged || unread)
            unread = CheckWatches();
    }
}
}
