#pragma once
// VX::KnownNames: the names that the living tables of one kind hold (string ids, create
// parameter names), each once, ascending by UTF-16 code units: the choices the skin editor
// offers. A table counts the names it takes in and lets go of them when it is deleted, so the
// list follows the descriptions that are loaded instead of growing with every one ever read.
// Not locked: the GUI thread uses it.
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <map>
#include <vector>

namespace VX
{
class KnownNames
{
public:
    // One holder more for the name.
    void Hold(const StringW& name);
    // One holder less; the name leaves the list with its last holder.
    void Release(const StringW& name);
    // The names held now; valid until the next Hold or Release.
    const StringArrayT& List() const;

private:
    std::map<StringW, uint32_t> mHolders;
    mutable StringArrayT mList;
    mutable bool mListed = true;
};

// The names one table made known, given back when the table goes.
class KnownNamesHeld
{
public:
    explicit KnownNamesHeld(KnownNames& list) : mList(list) {}
    ~KnownNamesHeld();
    // A table's copy holds nothing until it makes names known itself.
    KnownNamesHeld(const KnownNamesHeld& other) : mList(other.mList) {}
    KnownNamesHeld& operator=(const KnownNamesHeld&) = delete;

    void Hold(const StringW& name);

private:
    KnownNames& mList;
    std::vector<StringW> mNames;
};
}
