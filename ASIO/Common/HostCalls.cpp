/*
 * Passes messages to the host from several threads and lets Withdraw wait for them. mLock guards
 * the pointer and the list of callers but is released during the callback, so the host may call
 * back in.
 */
#include "ASIO/Common/HostCalls.h"

#include <algorithm>

void HostCalls::Give(ASIOCallbacks* callbacks)
{
    std::lock_guard<std::mutex> hold(mLock);
    mCallbacks = callbacks;
}

void HostCalls::Withdraw()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(mLock);
    mCallbacks = nullptr;
    mIdle.wait(hold, [&] {
        return std::all_of(mCalling.begin(), mCalling.end(), [&](std::thread::id caller) { return caller == self; });
    });
}

bool HostCalls::Message(int32_t selector, int32_t value)
{
    ASIOCallbacks* callbacks;
    {
        std::lock_guard<std::mutex> hold(mLock);
        callbacks = mCallbacks;
        if (!callbacks || !callbacks->asioMessage)
            return false;
        // Entered under the lock that read the pointer, so Withdraw either clears it first or sees
        // this call.
        mCalling.push_back(std::this_thread::get_id());
    }
    callbacks->asioMessage(selector, value, nullptr, nullptr);
    std::lock_guard<std::mutex> hold(mLock);
    // Erases one entry only; a nested call's outer entry stays.
    mCalling.erase(std::find(mCalling.begin(), mCalling.end(), std::this_thread::get_id()));
    mIdle.notify_all();
    return true;
}
