#pragma once
// The process-wide sorted registry behind each kind of interned skin object (visual part
// descriptors, docked parts, non-client lists, looks): equal values share one registered
// object; named objects carry their skin name, anonymous ones "*" followed by their key text.
// The registry's reference to an entry counts as the entry's internal reference.
//
// An entry whose name changes (a rename, or a named registration taking over an anonymous
// twin) is moved to the place it sorts to under the new name, since the searches bisect the
// registry by an order in which names count. Other kinds sort by that name too (a docked part
// by its visual part's, a look by its non-client list's): the registry's name-change hook puts
// theirs back in order.
//
// A name index beside the sorted entries answers look-ups by name without a walk, so that a
// reader registering N objects, each looked up by name first, costs N log N comparisons rather
// than N squared.
//
// T provides IsLess(other) (the registry order), IsNotAfter(candidate) (the entry sorts before
// the candidate, or with it as the same object), IsEquivalent(other) (the same value, names
// aside) and a name through GetName and a private mName, and befriends SkinRegistry<T>. GUI
// thread only: no lock.
#include "ZIZizuzorir/ControlBase/SkinStorage.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <algorithm>
#include <map>

namespace VX
{
// Anonymous skin objects are named "*" followed by their key text.
bool IsAnonymousSkinName(const StringW& name);
// Appends each stored name that `names` does not hold yet (exact comparison), sorts them by
// code units and answers the count.
int32_t MergeSkinNames(StringArrayT& names, const StringArrayT& stored);
// Whether `name` may become a skin object's new name: not empty, not anonymous, and not one
// of the names in use.
bool IsFreeSkinName(const StringW& name, const StringArrayT& namesInUse);

template <class T>
class SkinRegistry
{
public:
    // `nameChanged` (maybe null) runs after an entry's name changed.
    explicit SkinRegistry(void (*nameChanged)() = nullptr) : mNameChanged(nameChanged) {}
    // Entries holding an object that holds them back (a descriptor's cached part) let go of it
    // first, so that the pair is freed with the registry at the process's end.
    ~SkinRegistry()
    {
        if constexpr (requires(T & entry) { entry.ReleaseCache(); })
            for (uint32_t i = 0, count = GetCount(); i < count; ++i)
                GetAt(i)->ReleaseCache();
    }
    SkinRegistry(const SkinRegistry&) = delete;
    SkinRegistry& operator=(const SkinRegistry&) = delete;

    uint32_t GetCount() const { return mEntries.GetCount(); }
    T* GetAt(uint32_t index) const { return mEntries.GetAt(index)->Get(); }

    // The number of entries that are not after the candidate: where it would be inserted.
    uint32_t Position(const T& candidate) const
    {
        uint32_t low = 0, high = GetCount();
        while (low < high)
        {
            uint32_t middle = low + (high - low) / 2;
            if (GetAt(middle)->IsNotAfter(candidate))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // The entry equivalent to the candidate just before or at its position (only an anonymous
    // one when asked); null when neither is.
    RCPtr<T> FindEquivalent(const T& candidate, bool anonymousOnly = false) const
    {
        uint32_t position = Position(candidate);
        for (uint32_t index : {position - 1, position})
        {
            if (index >= GetCount())
                continue;
            T* entry = GetAt(index);
            if ((!anonymousOnly || IsAnonymousSkinName(entry->GetName())) && entry->IsEquivalent(candidate))
                return RCPtr<T>(entry);
        }
        return nullptr;
    }

    // Puts the entries back in order after a name they sort by changed in another registry;
    // entries that sort alike keep their order.
    void Sort()
    {
        if (GetCount() > 1)
            std::stable_sort(mEntries.GetData(), mEntries.GetData() + GetCount(),
                             [](const RCPtr<T>& a, const RCPtr<T>& b) { return a->IsLess(b.Get()); });
    }

    void Insert(const RCPtr<T>& object)
    {
        mEntries.InsertAt(Position(*object), object);
        mNames.emplace(object->GetName(), object.Get());
        object->AddInternalReference();
    }

    // The equivalent entry, else the candidate named "*" followed by its key text, inserted.
    RCPtr<T> FindOrCreate(const RCPtr<T>& candidate)
    {
        if (RCPtr<T> found = FindEquivalent(*candidate))
            return found;
        candidate->mName = StringW(u"*") + candidate->ToString();
        Insert(candidate);
        return candidate;
    }

    // The entry of the candidate's name when it is equivalent (null when it is not); else an
    // anonymous equivalent entry, which takes the name; else the candidate, inserted.
    RCPtr<T> RegisterNamed(const RCPtr<T>& candidate)
    {
        if (RCPtr<T> named = FindByName(candidate->GetName()))
            return named->IsEquivalent(*candidate) ? named : nullptr;
        if (RCPtr<T> anonymous = FindEquivalent(*candidate, true))
        {
            Rename(anonymous, candidate->GetName());
            return anonymous;
        }
        Insert(candidate);
        return candidate;
    }

    // The first entry named exactly so.
    RCPtr<T> FindByName(const StringW& name) const
    {
        auto [first, last] = mNames.equal_range(name);
        if (first == last)
            return nullptr;
        if (std::next(first) == last)
            return RCPtr<T>(first->second);
        // Several entries of one name: the first in the registry's order.
        for (uint32_t i = 0, count = GetCount(); i < count; ++i)
            if (GetAt(i)->GetName() == name)
                return RCPtr<T>(GetAt(i));
        return nullptr;
    }

    void Rename(const RCPtr<T>& entry, const StringW& name)
    {
        int32_t index = mEntries.FindItem(entry.Get());
        if (index >= 0)
            Unindex(*entry);
        entry->mName = name;
        if (index >= 0)
        {
            RCPtr<T> taken;
            mEntries.RemoveItem(static_cast<uint32_t>(index), taken);
            mEntries.InsertAt(Position(*taken), taken);
            mNames.emplace(name, taken.Get());
        }
        if (mNameChanged)
            mNameChanged();
    }

    // What the storage lists of this kind of object.
    using StoredNames = void (ISkinStorage::*)(StringArrayT& names);
    // What the storage gives for a name.
    using StoredObject = RCPtr<T> (ISkinStorage::*)(const StringW& name);

    // The first entry of exactly that name; else, when asked to, what the storage gives.
    RCPtr<T> FindByName(const StringW& name, bool askStorage, StoredObject stored) const
    {
        if (RCPtr<T> found = FindByName(name))
            return found;
        return askStorage ? (GetSkinStorage().*stored)(name) : nullptr;
    }

    // The entries' names (anonymous ones only when asked) and the storage's, each once, sorted
    // by code units; the count.
    int32_t GetNames(StringArrayT& names, bool includeAnonymous, StoredNames storedNames) const
    {
        names.Clear();
        for (uint32_t i = 0, count = GetCount(); i < count; ++i)
            if (includeAnonymous || !IsAnonymousSkinName(GetAt(i)->GetName()))
                names.AddString(GetAt(i)->GetName());
        StringArrayT stored;
        (GetSkinStorage().*storedNames)(stored);
        return MergeSkinNames(names, stored);
    }

    // Rename by names: E_INVALIDARG for a new name that is empty, anonymous or in use (also in
    // the storage), E_FAIL when no entry has the old name.
    HRESULT Rename(const StringW& oldName, const StringW& newName, StoredNames storedNames)
    {
        StringArrayT namesInUse;
        GetNames(namesInUse, false, storedNames);
        if (!IsFreeSkinName(newName, namesInUse))
            return E_INVALIDARG;
        RCPtr<T> entry = FindByName(oldName);
        if (!entry)
            return E_FAIL;
        Rename(entry, newName);
        return S_OK;
    }

    // Takes the object out, if it is registered: S_OK when then nobody but the caller holds
    // it, else E_FAIL.
    HRESULT Leave(T& object)
    {
        int32_t index = mEntries.FindItem(&object);
        if (index >= 0)
        {
            RCPtr<T> entry;
            mEntries.RemoveItem(static_cast<uint32_t>(index), entry);
            Unindex(object);
            // The registry's count goes first, so that letting go of its reference is no last
            // outside release.
            object.DropInternalReference();
            entry = nullptr;
        }
        return object.GetInternalRefCount() == 0 && object.GetRefCount() == 1 ? S_OK : E_FAIL;
    }

private:
    void Unindex(const T& object)
    {
        auto [first, last] = mNames.equal_range(object.GetName());
        for (auto at = first; at != last; ++at)
            if (at->second == &object)
            {
                mNames.erase(at);
                return;
            }
    }

    RCPtrArray<T> mEntries;
    // The registered entries by name; several may share one.
    std::multimap<StringW, T*> mNames;
    void (*const mNameChanged)();
};
}
