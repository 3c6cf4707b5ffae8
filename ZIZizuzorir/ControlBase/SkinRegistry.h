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
// The entries are held in a balanced tree in the registry order, with a name index beside it
// (entries of one name in the registry order) and each entry's place in both, so that
// registering, finding, renaming and releasing an entry each cost log N comparisons: a reader
// registering N objects, and a skin letting go of them, cost N log N rather than N squared
// (a sorted array moved its tail at each insertion and walked itself at each release).
//
// T provides IsLess(other) (the registry order), IsNotAfter(candidate) (the entry sorts before
// the candidate, or with it as the same object), IsEquivalent(other) (the same value, names
// aside) and a name through GetName and a private mName, and befriends SkinRegistry<T>. GUI
// thread only: no lock.
#include "ZIZizuzorir/ControlBase/SkinStorage.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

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
    // The registry order, and where a candidate goes: after every entry that is not after it.
    struct Candidate
    {
        const T* object;
    };
    struct Order
    {
        using is_transparent = void;
        bool operator()(const RCPtr<T>& a, const RCPtr<T>& b) const { return IsLess(*a, *b); }
        bool operator()(const Candidate& candidate, const RCPtr<T>& entry) const
        {
            return !IsNotAfter(*entry, *candidate.object);
        }
        bool operator()(const RCPtr<T>& entry, const Candidate& candidate) const
        {
            return IsNotAfter(*entry, *candidate.object);
        }
    };
    // Entries under their names, by name, then in the registry order.
    using Named = std::pair<StringW, T*>;
    struct NameOrder
    {
        using is_transparent = void;
        bool operator()(const Named& a, const Named& b) const
        {
            const int order = a.first.Compare(b.first);
            return order != 0 ? order < 0 : IsLess(*a.second, *b.second);
        }
        bool operator()(const StringW& name, const Named& entry) const { return name < entry.first; }
        bool operator()(const Named& entry, const StringW& name) const { return entry.first < name; }
    };
    using Entries = std::multiset<RCPtr<T>, Order>;
    using Names = std::multiset<Named, NameOrder>;
    struct Place
    {
        typename Entries::const_iterator entry;
        typename Names::const_iterator name;
    };

public:
    // `nameChanged` (maybe null) runs after an entry's name changed.
    explicit SkinRegistry(void (*nameChanged)() = nullptr) : mNameChanged(nameChanged) {}
    // Entries holding an object that holds them back (a descriptor's cached part) let go of it
    // first, so that the pair is freed with the registry at the process's end. The entries go
    // after the registry is empty, so that one let go of while they go finds nothing to leave.
    ~SkinRegistry()
    {
        if constexpr (requires(T & entry) { entry.ReleaseCache(); })
            for (const RCPtr<T>& entry : mEntries)
                entry->ReleaseCache();
        Entries entries;
        entries.swap(mEntries);
        mPlaces.clear();
        mNames.clear();
    }
    SkinRegistry(const SkinRegistry&) = delete;
    SkinRegistry& operator=(const SkinRegistry&) = delete;

    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }
    // The entries in the registry order.
    const Entries& GetEntries() const { return mEntries; }

    // The entry equivalent to the candidate just before or at its place (only an anonymous
    // one when asked); null when neither is.
    RCPtr<T> FindEquivalent(const T& candidate, bool anonymousOnly = false) const
    {
        auto place = mEntries.upper_bound(Candidate{&candidate});
        auto equivalent = [&](typename Entries::const_iterator at) {
            return (!anonymousOnly || IsAnonymousSkinName((*at)->GetName())) && IsEquivalent(**at, candidate);
        };
        if (place != mEntries.begin() && equivalent(std::prev(place)))
            return *std::prev(place);
        if (place != mEntries.end() && equivalent(place))
            return *place;
        return nullptr;
    }

    // Puts the entries back in order after a name they sort by changed in another registry;
    // entries that sort alike keep their order.
    void Sort()
    {
        if (GetCount() < 2)
            return;
        std::vector<RCPtr<T>> entries;
        entries.reserve(mEntries.size());
        while (!mEntries.empty())
            entries.push_back(std::move(mEntries.extract(mEntries.begin()).value()));
        std::stable_sort(entries.begin(), entries.end(),
                         [](const RCPtr<T>& a, const RCPtr<T>& b) { return IsLess(*a, *b); });
        mNames.clear();
        mPlaces.clear();
        for (RCPtr<T>& entry : entries)
            Index(mEntries.insert(mEntries.end(), std::move(entry)));
    }

    // Registers the object at its place in the registry order (after the entries that sort
    // alike); an object is registered once.
    void Insert(const RCPtr<T>& object)
    {
        if (mPlaces.count(object.Get()) > 0)
            return;
        Index(mEntries.insert(mEntries.upper_bound(Candidate{object.Get()}), object));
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
            return IsEquivalent(*named, *candidate) ? named : nullptr;
        if (RCPtr<T> anonymous = FindEquivalent(*candidate, true))
        {
            Rename(anonymous, candidate->GetName());
            return anonymous;
        }
        Insert(candidate);
        return candidate;
    }

    // The entry named exactly so; of several, the first in the registry order.
    RCPtr<T> FindByName(const StringW& name) const
    {
        auto first = mNames.lower_bound(name);
        if (first == mNames.end() || !(first->first == name))
            return nullptr;
        return RCPtr<T>(first->second);
    }

    void Rename(const RCPtr<T>& entry, const StringW& name)
    {
        auto place = mPlaces.find(entry.Get());
        if (place == mPlaces.end())
            entry->mName = name;
        else
        {
            // Out of both orders under the old name, back in under the new one.
            mNames.erase(place->second.name);
            typename Entries::node_type node = mEntries.extract(place->second.entry);
            mPlaces.erase(place);
            entry->mName = name;
            Index(mEntries.insert(mEntries.upper_bound(Candidate{entry.Get()}), std::move(node)));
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
        for (const RCPtr<T>& entry : mEntries)
            if (includeAnonymous || !IsAnonymousSkinName(entry->GetName()))
                names.AddString(entry->GetName());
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
        auto place = mPlaces.find(&object);
        if (place != mPlaces.end())
        {
            mNames.erase(place->second.name);
            RCPtr<T> entry = std::move(mEntries.extract(place->second.entry).value());
            mPlaces.erase(place);
            // The registry's count goes first, so that letting go of its reference is no last
            // outside release.
            object.DropInternalReference();
            entry = nullptr;
        }
        return object.GetInternalRefCount() == 0 && object.GetRefCount() == 1 ? S_OK : E_FAIL;
    }

private:
    static bool IsLess(const T& a, const T& b) { return a.IsLess(&b); }
    static bool IsNotAfter(const T& entry, const T& candidate) { return entry.IsNotAfter(candidate); }
    static bool IsEquivalent(const T& entry, const T& candidate) { return entry.IsEquivalent(candidate); }

    // Enters the entry placed in the registry order into the name index.
    void Index(typename Entries::const_iterator entry)
    {
        T* object = entry->Get();
        mPlaces[object] = {entry, mNames.emplace(object->GetName(), object)};
    }

    Entries mEntries;
    Names mNames;
    std::unordered_map<const T*, Place> mPlaces;
    void (*const mNameChanged)();
};
}
