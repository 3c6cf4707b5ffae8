/*
 * Builds candidate lists and lets one registry decide which object callers get. Both FindOrCreate
 * and RegisterNamed first construct a complete list, whose constructor drops nulls and sorts the
 * parts, and then pass it on to be matched through the comparisons defined here. Those comparisons
 * go index by index, so they rely on the parts of both lists being in order. When the part order
 * changes, SortRegistry therefore has to restore the inside of each list before the registry
 * itself.
 */
#include "ZIZizuzorir/ControlBase/NonClientList.h"

#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ControlBase/SkinRegistry.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

#include <algorithm>

namespace VX
{
namespace
{
// Constructed on the first call, so no other static object has to exist before it.
SkinRegistry<LNonClientList>& Registry()
{
    // Looks sort by their lists' names.
    static SkinRegistry<LNonClientList> registry(&LLookDescriptorBase::SortRegistry);
    return registry;
}
}

LNonClientList::LNonClientList(const StringW& name, const IArray<RCPtr<LDockedPart>>& dockedParts) : mName(name)
{
    for (const RCPtr<LDockedPart>& part : dockedParts)
    {
        if (!part)
            continue;
        // Walks past entries that are less than or equal in value to the part, so equal ones keep
        // their given order. With A before B, the input B, A, B2 (equal to B) grows as [B], [A,
        // B], [A, B, B2].
        uint32_t position = 0;
        while (position < mDockedParts.GetCount())
        {
            const LDockedPart* entry = mDockedParts.GetAt(position)->Get();
            if (!entry->HasSameValues(part.Get()) && !entry->IsLess(part.Get()))
                break;
            ++position;
        }
        mDockedParts.InsertAt(position, ConstRCPtr<LDockedPart>(part.Get()));
    }
}

LNonClientList::~LNonClientList() = default;

const RCPtr<LNonClientList>& LNonClientList::GetEmpty()
{
    static const RCPtr<LNonClientList> empty(new LNonClientList(StringW(), RCPtrArray<LDockedPart>()));
    return empty;
}

RCPtr<LNonClientList> LNonClientList::FindOrCreate(const IArray<RCPtr<LDockedPart>>& dockedParts)
{
    return Registry().FindOrCreate(new LNonClientList(StringW(), dockedParts));
}

RCPtr<LNonClientList> LNonClientList::RegisterNamed(const StringW& name, const IArray<RCPtr<LDockedPart>>& dockedParts)
{
    if (IsAnonymousSkinName(name))
        return nullptr;
    RCPtr<LNonClientList> candidate(new LNonClientList(name, dockedParts));
    // The candidate is compared after its nulls were dropped, so an array holding only nulls also
    // counts as having no parts.
    if (name.IsEmpty())
        return GetEmpty()->IsSame(candidate.Get()) ? GetEmpty() : nullptr;
    return Registry().RegisterNamed(candidate);
}

RCPtr<LNonClientList> LNonClientList::FindByName(const StringW& name, bool askStorage)
{
    return Registry().FindByName(name, askStorage, &ISkinStorage::GetNonClientList);
}

int32_t LNonClientList::GetNames(StringArrayT& names, bool includeAnonymous)
{
    return Registry().GetNames(names, includeAnonymous, &ISkinStorage::GetNonClientListNames);
}

HRESULT LNonClientList::Rename(const StringW& oldName, const StringW& newName)
{
    return Registry().Rename(oldName, newName, &ISkinStorage::GetNonClientListNames);
}

void LNonClientList::SortRegistry()
{
    // The parts are sorted in place first, because IsLess reads them by index and the final Sort
    // would otherwise compare stale orders.
    for (const RCPtr<LNonClientList>& list : Registry().GetEntries())
    {
        ConstRCPtrArray<LDockedPart>& parts = list->mDockedParts;
        if (parts.GetCount() > 1)
            std::stable_sort(
                parts.GetData(), parts.GetData() + parts.GetCount(),
                [](const ConstRCPtr<LDockedPart>& a, const ConstRCPtr<LDockedPart>& b) { return a->IsLess(b.Get()); });
    }
    Registry().Sort();
}

bool LNonClientList::HasSameParts(const LNonClientList* other) const
{
    if (!other || mDockedParts.GetCount() != other->mDockedParts.GetCount())
        return false;
    for (uint32_t i = 0, count = mDockedParts.GetCount(); i < count; ++i)
        if (*mDockedParts.GetAt(i) != *other->mDockedParts.GetAt(i))
            return false;
    return true;
}

bool LNonClientList::IsSame(const LNonClientList* other) const
{
    // HasSameParts comes first, as its false for null keeps the name comparison from dereferencing
    // it.
    return HasSameParts(other) && mName.Compare(other->mName, false) == 0;
}

bool LNonClientList::IsLess(const LNonClientList* other) const
{
    if (!other)
        return false;
    // The count outranks everything else: a list of one part precedes a list of two, whatever
    // their names. It also keeps the loop's index valid for both lists.
    if (mDockedParts.GetCount() != other->mDockedParts.GetCount())
        return mDockedParts.GetCount() < other->mDockedParts.GetCount();
    for (uint32_t i = 0, count = mDockedParts.GetCount(); i < count; ++i)
    {
        const LDockedPart* part = mDockedParts.GetAt(i)->Get();
        const LDockedPart* otherPart = other->mDockedParts.GetAt(i)->Get();
        if (part->IsLess(otherPart))
            return true;
        if (part != otherPart)
            return false;
    }
    if (mName.GetString() == other->mName.GetString())
        return false;
    return mName.Compare(other->mName, false) < 0;
}

StringW LNonClientList::ToString() const
{
    Array<StringW> keys;
    for (const ConstRCPtr<LDockedPart>& part : mDockedParts)
        keys.Add(part->ToString());
    // Sorting the texts makes the result independent of the order of the parts: keys "b", "a" and
    // "a", "b" both give "ab".
    if (keys.GetCount() > 1)
        std::stable_sort(keys.GetData(), keys.GetData() + keys.GetCount());
    StringW text;
    for (const StringW& key : keys)
        text += key;
    return text;
}

HRESULT LNonClientList::ReleaseInternalReferences()
{
    return Registry().Leave(*this);
}
}
