#pragma once
// String tables: the texts that controls show and the framework's own messages, looked up by a
// string id ("EDIT_COPY", "HOURS_PLURAL") in one language. An entry holds a help text and one
// text per language; a table has one current language and no fall-back: a text is found only
// under exactly that language. The skin gives every control type, skin and application a table
// of its own, controls work on copies, and hot keys are entries too ("GHK." ids).
//
// Languages are Windows LCIDs of neutral languages: 9 English, 10 Spanish, 7 German, 17
// Japanese, 12 French, 16 Italian, 18 Korean, 31748 Chinese (Traditional), 4 Chinese
// (Simplified).
//
// Tables and the list of known ids take no locks: the GUI thread makes, changes and reads them.
#include "ZIZizuzorir/Utilities/Storage/KnownNames.h"
#include "ZIZizuzorir/Utilities/Storage/Pair.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <map>

namespace VX
{
// The languages of the framework's own texts.
constexpr int32_t kLcidEnglish = 9;
constexpr int32_t kLcidSpanish = 10;
constexpr int32_t kLcidGerman = 7;
constexpr int32_t kLcidJapanese = 17;
constexpr int32_t kLcidFrench = 12;
constexpr int32_t kLcidItalian = 16;
constexpr int32_t kLcidKorean = 18;
constexpr int32_t kLcidChineseTraditional = 31748;
constexpr int32_t kLcidChineseSimplified = 4;

class LStringTable : public virtual LRefCountedObject
{
public:
    struct Entry
    {
        StringW help;                     // about the entry, for the skin editor
        std::map<int32_t, StringW> texts; // by LCID
    };
    // By id, in the order of UTF-16 code units; ids are case-sensitive.
    using Entries = std::map<StringW, Entry>;
    // {id, text} listings.
    using StringPairs = Array<Pair<StringW, StringW>>;

    // A table holding a copy of `entries`, in English. A copy of another table is made from its
    // entries; its language is copied apart when wanted.
    explicit LStringTable(const Entries& entries);
    // Lists every id of `entries` as known, then makes the table.
    static RCPtr<LStringTable> Create(const Entries& entries);
    // A new table of this one's entries and language, which an edit of either leaves apart.
    RCPtr<LStringTable> Clone() const;

    // Every id ever put into a table of this process (by Create or by a new SetEntry), each
    // once, ascending by UTF-16 code units. Nothing removes an id. GUI thread; valid until the
    // next id is added.
    static const StringArrayT& KnownStringIDs();

    // True with a copy of the entry when the id is present; false, `entry` unchanged, if not.
    bool GetEntry(const WCHAR* id, Entry& entry) const;
    // True with the help text when the id is present; false, `help` unchanged, if not.
    bool GetHelp(const WCHAR* id, StringW& help) const;
    // True when the id is present; `text` then receives the entry's text in `locale` when it
    // has one and is left unchanged when it has none (callers that want an empty result clear
    // it first). False, `text` unchanged, for an absent id.
    bool GetString(const WCHAR* id, StringW& text) const;
    // One {id, text in `locale` or empty} pair per entry, by id; replaces `strings`. 0.
    HRESULT GetAllStrings(StringPairs& strings) const;
    // The same for the ids that begin with `prefix` (case-sensitive; empty: all). 0.
    HRESULT GetStringsWithPrefix(StringW prefix, StringPairs& strings) const;

    // Hands the entry out and removes the id from the table (it stays known): 0. E_INVALIDARG,
    // `entry` unchanged, for an empty or absent id.
    HRESULT RemoveEntry(const WCHAR* id, Entry& entry);
    // Replaces the entry of a present id: 1. Adds a new id (and lists it as known): 0.
    // E_INVALIDARG for an empty id.
    HRESULT SetEntry(const WCHAR* id, const Entry& entry);

    // 1 for null; 0 when both tables hold the same entries (EntriesEqual); else -1.
    int32_t Compare(const LStringTable* other) const;
    // The same ids, each with the same help text and the same texts in the same languages (all
    // texts exact).
    static bool EntriesEqual(const Entries& a, const Entries& b);

    Entries entries;
    int32_t locale = kLcidEnglish; // the current language; owners set it directly
};
}
