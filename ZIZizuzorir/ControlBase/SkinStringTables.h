#pragma once
// The string tables of a skin description by owner: (class or parent name, skin or control
// name), ordered by the first text and then by the second, each by UTF-16 code units.
#include "ZIZizuzorir/Application/StringTable.h"

#include <map>
#include <tuple>

namespace VX
{
struct SkinKey
{
    StringW owner;
    StringW name;

    friend bool operator<(const SkinKey& a, const SkinKey& b)
    {
        return std::tie(a.owner, a.name) < std::tie(b.owner, b.name);
    }
};

using SkinStringTables = std::map<SkinKey, RCPtr<LStringTable>>;

// A new table with the entries of `table`, in the language: every owner works on a copy of its
// own.
inline RCPtr<LStringTable> CopyStringTable(const LStringTable& table, int32_t languageId)
{
    RCPtr<LStringTable> copy(new LStringTable(table.entries));
    copy->locale = languageId;
    return copy;
}
}
