/*
 * Keeps string entries in a map ordered by id, each with a help text and one text per locale, and
 * looks texts up in the table's current locale. Create also enters the ids in a list shared by all
 * tables. SetEntry adds new ids to that list, while RemoveEntry leaves it alone.
 */
#include "ZIZizuzorir/Application/StringTable.h"

#include <algorithm>

namespace VX
{
namespace
{
KnownNames& KnownIDs()
{
    // Allocated once and never freed, so the list stays usable while other static objects are
    // being destroyed.
    static KnownNames* ids = new KnownNames;
    return *ids;
}
}

LStringTable::LStringTable(const Entries& entries) : entries(entries) {}

RCPtr<LStringTable> LStringTable::Create(const Entries& entries)
{
    for (const auto& [id, entry] : entries)
        KnownIDs().Add(id);
    return RCPtr<LStringTable>(new LStringTable(entries));
}

RCPtr<LStringTable> LStringTable::Clone() const
{
    RCPtr<LStringTable> copy = Create(entries);
    copy->locale = locale;
    return copy;
}

const StringArrayT& LStringTable::KnownStringIDs()
{
    return KnownIDs().List();
}

bool LStringTable::GetEntry(const WCHAR* id, Entry& entry) const
{
    auto found = entries.find(StringW(id));
    if (found == entries.end())
        return false;
    entry = found->second;
    return true;
}

bool LStringTable::GetHelp(const WCHAR* id, StringW& help) const
{
    auto found = entries.find(StringW(id));
    if (found == entries.end())
        return false;
    help = found->second.help;
    return true;
}

bool LStringTable::GetString(const WCHAR* id, StringW& text) const
{
    auto found = entries.find(StringW(id));
    if (found == entries.end())
        return false;
    // A known id without a text in this locale still returns true and leaves the caller's text as
    // it was.
    auto translated = found->second.texts.find(locale);
    if (translated != found->second.texts.end())
        text = translated->second;
    return true;
}

HRESULT LStringTable::GetAllStrings(StringPairs& strings) const
{
    return GetStringsWithPrefix(StringW(), strings);
}

// Ids with a common prefix lie side by side in the map: for ab among aa, ab, abc and b, the walk
// starts at ab and stops at b. An id without a translation is listed with an empty text.
HRESULT LStringTable::GetStringsWithPrefix(StringW prefix, StringPairs& strings) const
{
    strings.Clear();
    // The map's order is the order by id; ids are unique, so no further sort is needed.
    for (auto at = entries.lower_bound(prefix); at != entries.end() && at->first.StartsWith(prefix); ++at)
    {
        auto translated = at->second.texts.find(locale);
        strings.Add({at->first, translated != at->second.texts.end() ? translated->second : StringW()});
    }
    return S_OK;
}

HRESULT LStringTable::RemoveEntry(const WCHAR* id, Entry& entry)
{
    auto found = entries.find(StringW(id));
    if (found == entries.end() || found->first.IsEmpty())
        return E_INVALIDARG;
    // Copied out first, since erasing destroys the stored entry.
    entry = found->second;
    entries.erase(found);
    return S_OK;
}

HRESULT LStringTable::SetEntry(const WCHAR* id, const Entry& entry)
{
    StringW key(id);
    if (key.IsEmpty())
        return E_INVALIDARG;
    auto [at, added] = entries.insert_or_assign(key, entry);
    if (added)
        KnownIDs().Add(key);
    // Replacing an entry returns 1, a success code that differs from S_OK.
    return added ? S_OK : 1;
}

// Tells only equal from different: two unequal tables give -1 whichever side asks. The locale is
// not compared.
int32_t LStringTable::Compare(const LStringTable* other) const
{
    if (!other)
        return 1;
    return entries.size() == other->entries.size() && EntriesEqual(entries, other->entries) ? 0 : -1;
}

bool LStringTable::EntriesEqual(const Entries& a, const Entries& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& first, const auto& second) {
        return first.first == second.first && first.second.help == second.second.help &&
               first.second.texts == second.second.texts;
    });
}
}
