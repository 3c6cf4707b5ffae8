/*
 * Keeps the list of present interfaces under one mutex and calls the observer while still holding
 * it, so reports can't overtake each other.
 */
#include "Programs/DeviceHost/InterfaceTable.h"

#include <algorithm>

void InterfaceTable::Arrive(const GUID& category, const std::string& path)
{
    std::lock_guard<std::mutex> guard(mLock);
    mPresent.push_back({category, path});
    if (mObserver)
        mObserver({true, category, path});
}

void InterfaceTable::Remove(const GUID& category, const std::string& path)
{
    std::lock_guard<std::mutex> guard(mLock);
    // A pair that arrived twice is listed twice, and one Remove takes out only the earlier entry.
    auto found = std::find_if(mPresent.begin(), mPresent.end(),
                              [&](const Entry& entry) { return entry.Category == category && entry.Path == path; });
    if (found == mPresent.end())
        return;
    mPresent.erase(found);
    if (mObserver)
        mObserver({false, category, path});
}

std::vector<InterfaceTable::Entry> InterfaceTable::Present() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mPresent;
}

void InterfaceTable::SetObserver(std::function<void(const KsInterfaceReport&)> observer)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Entries already present are not reported to a new observer; Present gives those.
    mObserver = std::move(observer);
}
