#pragma once
// A process-wide table that interns identifiers: each identity at most once, ordered by
// IdentifierLessOrEqual in a balanced tree, so that interning and letting go of N identifiers
// costs N log N (a skin of N controls interns one or two for each). Each entry holds one
// reference, which the identifier counts as internal, so that it leaves the table (through its
// ReleaseInternalReferences, which calls Leave) when its last holder outside the table lets go.
// The identifier classes befriend the table, for it raises and lowers that count. Not locked:
// used from the GUI thread only.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

#include <set>
#include <utility>

namespace VX
{
template <class T>
class IdentifierTable
{
    struct Less
    {
        using is_transparent = void;
        bool operator()(const T* a, const T* b) const { return !IdentifierLessOrEqual(b, a); }
        bool operator()(const RCPtr<T>& a, const RCPtr<T>& b) const { return (*this)(a.Get(), b.Get()); }
        bool operator()(const RCPtr<T>& a, const T* b) const { return (*this)(a.Get(), b); }
        bool operator()(const T* a, const RCPtr<T>& b) const { return (*this)(a, b.Get()); }
    };

public:
    IdentifierTable() = default;
    // The entries go after the table is empty, so that one let go of while they go finds
    // nothing to leave.
    ~IdentifierTable()
    {
        std::set<RCPtr<T>, Less> entries;
        entries.swap(mEntries);
    }
    IdentifierTable(const IdentifierTable&) = delete;
    IdentifierTable& operator=(const IdentifierTable&) = delete;

    // The entry equal to `candidate`, or `candidate` itself, inserted in order.
    RCPtr<T> Intern(const RCPtr<T>& candidate)
    {
        auto [entry, inserted] = mEntries.insert(candidate);
        if (inserted)
            candidate->AddInternalReference();
        return *entry;
    }

    // Takes `identifier` (found by identity) out, if there; 0 when only the caller's
    // reference is left, else E_FAIL.
    HRESULT Leave(T* identifier)
    {
        auto entry = mEntries.find(identifier);
        if (entry != mEntries.end() && entry->Get() == identifier)
        {
            RCPtr<T> taken = std::move(mEntries.extract(entry).value());
            // The internal count goes first, so that letting the entry's reference go is no
            // last outside release.
            identifier->DropInternalReference();
            taken = nullptr;
        }
        return identifier->GetInternalRefCount() == 0 && identifier->GetRefCount() == 1 ? S_OK : E_FAIL;
    }

    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }

private:
    std::set<RCPtr<T>, Less> mEntries;
};
}
