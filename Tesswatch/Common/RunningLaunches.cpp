#include "Tesswatch/Common/RunningLaunches.h"

bool RunningLaunches::Claim(const std::u16string& key)
{
    std::lock_guard<std::mutex> hold(mLock);
    return mKeys.insert(key).second;
}

void RunningLaunches::Release(const std::u16string& key)
{
    std::lock_guard<std::mutex> hold(mLock);
    mKeys.erase(key);
}
