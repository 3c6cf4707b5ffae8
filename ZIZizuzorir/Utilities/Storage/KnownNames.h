#pragma once
// VX::KnownNames: every name ever put into a table of one kind (string ids, create parameter
// names), each once, ascending by UTF-16 code units: the choices the skin editor offers.
// Nothing removes a name. Not locked: the GUI thread uses it.
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <set>

namespace VX
{
class KnownNames
{
public:
    void Add(const StringW& name);
    // The names known now; valid until the next Add.
    const StringArrayT& List() const;

private:
    std::set<StringW> mNames;
    mutable StringArrayT mList;
    mutable bool mListed = true;
};
}
