#include "ZIZizuzorir/Utilities/Storage/KnownNames.h"

namespace VX
{
void KnownNames::Add(const StringW& name)
{
    if (mNames.insert(name).second)
        mListed = false;
}

const StringArrayT& KnownNames::List() const
{
    if (!mListed)
    {
        // Rebuilt once per change of the names, not once per name added: loading a description
        // costs one pass over its names, however many tables it has.
        mList.Clear();
        for (const StringW& name : mNames)
            mList.Add(name);
        mListed = true;
    }
    return mList;
}
}
