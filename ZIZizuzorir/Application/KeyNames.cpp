/*
 * Translates between virtual-key numbers, their names and their menu texts. Keys with regular
 * names are generated from a few rows and the others come from two literal lists; the KeyTables
 * constructor merges both into one map by name and two arrays by key. The lookup functions reach
 * these through Tables(), which builds them on the first call, and answer an unknown name with 0
 * and a key without an entry with an empty text.
 */
#include "ZIZizuzorir/Application/KeyNames.h"

#include <map>

namespace VX
{
namespace
{
// One entry of either literal list: `name` is the parser's name of the key in kNamedKeys, but the
// text for menus in kDisplayTexts.
struct NamedKey
{
    const WCHAR* name;
    uint8_t virtualKey;
};

// Besides these, the digits, letters, number-pad digits and function keys are named after
// their rows ("VKEY_0", "VKEY_A", "VKEY_NUMPAD0", "VKEY_F1"). Three keys have more than one
// name; by value they are known by the first in name order.
// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {u"VKEY_BACK", 8}, {u"VKEY_TAB", 9}, {u"VKEY_CLEAR", 12}, {u"VKEY_RETURN", 13}, {u"VKEY_SHIFT", 16},
    {u"VKEY_CONTROL", 17}, {u"VKEY_MENU", 18}, {u"VKEY_PAUSE", 19}, {u"VKEY_CAPITAL", 20}, {u"VKEY_KANA", 21},
    {u"VKEY_HANGEUL", 21}, {u"VKEY_HANGUL", 21}, {u"VKEY_JUNJA", 23}, {u"VKEY_FINAL", 24}, {u"VKEY_HANJA", 25},
    {u"VKEY_KANJI", 25}, {u"VKEY_ESCAPE", 27}, {u"VKEY_CONVERT", 28}, {u"VKEY_NONCONVERT", 29},
    {u"VKEY_ACCEPT", 30}, {u"VKEY_MODECHANGE", 31}, {u"VKEY_SPACE", 32}, {u"VKEY_PAGEUP", 33},
    {u"VKEY_PAGEDN", 34}, {u"VKEY_END", 35}, {u"VKEY_HOME", 36}, {u"VKEY_LEFT", 37}, {u"VKEY_UP", 38},
    {u"VKEY_RIGHT", 39}, {u"VKEY_DOWN", 40}, {u"VKEY_SELECT", 41}, {u"VKEY_PRINT", 42}, {u"VKEY_EXECUTE", 43},
    {u"VKEY_SNAPSHOT", 44}, {u"VKEY_INSERT", 45}, {u"VKEY_DELETE", 46}, {u"VKEY_HELP", 47}, {u"VKEY_LWIN", 91},
    {u"VKEY_RWIN", 92}, {u"VKEY_APPS", 93}, {u"VKEY_SLEEP", 95}, {u"VKEY_MULTIPLY", 106}, {u"VKEY_ADD", 107},
    {u"VKEY_SEPARATOR", 108}, {u"VKEY_SUBTRACT", 109}, {u"VKEY_DECIMAL", 110}, {u"VKEY_DIVIDE", 111},
    {u"VKEY_NUMLOCK", 144}, {u"VKEY_SCROLL", 145}, {u"VKEY_OEM_NEC_EQUAL", 146}, {u"VKEY_OEM_FJ_JISHO", 146},
    {u"VKEY_OEM_FJ_MASSHOU", 147}, {u"VKEY_OEM_FJ_TOUROKU", 148}, {u"VKEY_OEM_FJ_LOYA", 149},
    {u"VKEY_OEM_FJ_ROYA", 150}, {u"VKEY_LSHIFT", 160}, {u"VKEY_RSHIFT", 161}, {u"VKEY_LCONTROL", 162},
    {u"VKEY_RCONTROL", 163}, {u"VKEY_LMENU", 164}, {u"VKEY_RMENU", 165}, {u"VKEY_BROWSER_BACK", 166},
    {u"VKEY_BROWSER_FORWARD", 167}, {u"VKEY_BROWSER_REFRESH", 168}, {u"VKEY_BROWSER_STOP", 169},
    {u"VKEY_BROWSER_SEARCH", 170}, {u"VKEY_BROWSER_FAVORITES", 171}, {u"VKEY_BROWSER_HOME", 172},
    {u"VKEY_VOLUME_MUTE", 173}, {u"VKEY_VOLUME_DOWN", 174}, {u"VKEY_VOLUME_UP", 175},
    {u"VKEY_MEDIA_NEXT_TRACK", 176}, {u"VKEY_MEDIA_PREV_TRACK", 177}, {u"VKEY_MEDIA_STOP", 178},
    {u"VKEY_MEDIA_PLAY_PAUSE", 179}, {u"VKEY_LAUNCH_MAIL", 180}, {u"VKEY_LAUNCH_MEDIA_SELECT", 181},
    {u"VKEY_LAUNCH_APP1", 182}, {u"VKEY_LAUNCH_APP2", 183},
};

// Besides these, the digits and letters show themselves, the number-pad digits as "Numpad 0"
// and the function keys as "F1".
constexpr NamedKey kDisplayTexts[] = {
    {u"Clear", 12}, {u"Return", 13}, {u"Shift", 16}, {u"Control", 17}, {u"Menu", 18}, {u"Pause", 19},
    {u"Capital", 20}, {u"Kana", 21}, {u"Junja", 23}, {u"Final", 24}, {u"Hanja", 25}, {u"Escape", 27},
    {u"Convert", 28}, {u"Non-convert", 29}, {u"Accept", 30}, {u"Mode Change", 31}, {u"Space", 32},
    {u"Page Up", 33}, {u"Page Down", 34}, {u"End", 35}, {u"Home", 36}, {u"Left Arrow", 37}, {u"Up Arrow", 38},
    {u"Right Arrow", 39}, {u"Down Arrow", 40}, {u"Select", 41}, {u"Print", 42}, {u"Execute", 43},
    {u"Snapshot", 44}, {u"Insert", 45}, {u"Del", 46}, {u"Help", 47}, {u"Left Win", 91}, {u"Right Win", 92},
    {u"Apps", 93}, {u"Sleep", 95}, {u"*", 106}, {u"+", 107}, {u"Separator", 108}, {u"-", 109}, {u".", 110},
    {u"/", 111}, {u"Numlock", 144}, {u"Scroll", 145}, {u"NEC Equal", 146}, {u"Masshou", 147}, {u"Touroku", 148},
    {u"Loya", 149}, {u"Roya", 150}, {u"Left Shift", 160}, {u"Right Shift", 161}, {u"Left Control", 162},
    {u"Right Control", 163}, {u"Left Menu", 164}, {u"Right Menu", 165}, {u"Browser Back", 166},
    {u"Browser Forward", 167}, {u"Browser Refresh", 168}, {u"Browser Stop", 169}, {u"Browser Search", 170},
    {u"Browser Favorites", 171}, {u"Browser Home", 172}, {u"Volume Mute", 173}, {u"Volume Down", 174},
    {u"Volume Up", 175}, {u"Media Next Track", 176}, {u"Media Prev Track", 177}, {u"Media Stop", 178},
    {u"Media Play Pause", 179}, {u"Launch Mail", 180}, {u"Launch Media Select", 181}, {u"Launch App 1", 182},
    {u"Launch App 2", 183},
};
// clang-format on

struct KeyRow
{
    const char* namePrefix;    // of the key names: the prefix, then the row's own part
    const char* displayPrefix; // of the display texts
    // The row covers the keys from `first` to `first + count - 1`. That last key must stay below
    // 256, as the constructor narrows the sum to a byte.
    uint8_t first;
    uint8_t count;
    bool letters; // the row's own part is a letter from "A", else a number from `base`
    int base;
};

// The function keys, for example, run from 112 to 135 and are numbered from 1, which makes them F1
// to F24; the number pad runs from 96 to 105 and is numbered from 0.
constexpr KeyRow kRows[] = {
    {"VKEY_", "", 48, 10, false, 0},
    {"VKEY_", "", 65, 26, true, 0},
    {"VKEY_NUMPAD", "Numpad ", 96, 10, false, 0},
    {"VKEY_F", "F", 112, 24, false, 1},
};

// The arrays have 256 elements, so a uint8_t key is an index in range without a check.
struct KeyTables
{
    std::map<StringW, uint8_t> byName; // ordered by UTF-16 code units
    StringW names[256];                // the first name in that order
    StringW displayTexts[256];

    // Fills byName completely before deriving `names` from it; a name added after the last loop
    // would be found by text but never returned for its key.
    KeyTables()
    {
        for (const KeyRow& row : kRows)
            for (int i = 0; i < row.count; ++i)
            {
                // In the function-key row, i = 3 gives the part "4" and key 115, hence the name
                // "VKEY_F4" and the display text "F4".
                StringA part = row.letters ? StringA(static_cast<char>('A' + i)) : StringA::FromInt(row.base + i);
                uint8_t key = static_cast<uint8_t>(row.first + i);
                byName[StringW((StringA(row.namePrefix) + part).GetString())] = key;
                displayTexts[key] = StringW((StringA(row.displayPrefix) + part).GetString());
            }
        for (const NamedKey& named : kNamedKeys)
            byName[StringW(named.name)] = named.virtualKey;
        // Several keys, such as 8 and 9, have a name but no entry in this list; their display text
        // stays empty.
        for (const NamedKey& named : kDisplayTexts)
            displayTexts[named.virtualKey] = StringW(named.name);
        // The map is walked in name order and the first name stays: key 21 becomes "VKEY_HANGEUL",
        // ahead of "VKEY_HANGUL" and "VKEY_KANA", whatever their order in the list.
        for (const auto& [name, key] : byName)
            if (names[key].IsEmpty())
                names[key] = name;
    }
};

// The reference stays valid until the statics are destroyed at process exit, and the tables are
// const, so readers need no lock once they are built.
const KeyTables& Tables()
{
    static const KeyTables tables;
    return tables;
}
}

uint8_t FindVirtualKeyByName(const StringW& name)
{
    // The whole text must equal a name; a trailing blank or further characters after "VKEY_F4"
    // give 0. No entry uses key 0, so that result is unambiguous.
    const auto& byName = Tables().byName;
    auto found = byName.find(name);
    return found == byName.end() ? 0 : found->second;
}

StringW GetVirtualKeyName(uint8_t virtualKey)
{
    return Tables().names[virtualKey];
}

StringW GetVirtualKeyDisplayText(uint8_t virtualKey)
{
    return Tables().displayTexts[virtualKey];
}
}
