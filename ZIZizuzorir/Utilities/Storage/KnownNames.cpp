#include "ZIZizuzorir/Utilities/Storage/KnownNames.h"

namespace VX
{
void KnownNames::Hold(const StringW& name)
{
    auto [at, added] = mHolders.emplace(name, 0);
    ++at->second;
    mListed = mListed && !added;
}

void KnownNames::Release(const StringW& name)
{
    auto found = mHolders.find(name);
    if (found == mHolders.end() || --found->second > 0)
        return;
    mHolders.erase(found);
    mListed = false;
}

const StringArrayT& KnownNames::List() const
{
    if (!mListed)
    {
        // Rebuilt once per change of the names, not once per holder: loading a description
        // costs one pass over its names, however many tables it has.
        mList.Clear();
        for (const auto& [name, holders] : mHolders)
            mList.Add(name);
        mListed = true;
    }
    return mList;
}

KnownNamesHeld::~KnownNamesHeld()
{
    for (const StringW& name : mNames)
        mList.Release(name);
}

void KnownNamesHeld::Hold(const StringW& name)
{
    mList.Hold(name);
    mNames.push_back(name);
}
}
