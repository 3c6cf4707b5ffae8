/*
 * Pins down the 32-bit code of a key, its two text forms and the rule by which a bound key matches
 * an event. In the code a virtual key sits in bits 16 to 23 or a character in the low 16 bits,
 * with modifiers, the pressed bit and the no-key bit in the top byte. The side of a modifier and
 * the previous state live in fields of their own. The tests go from text to code and back, from
 * constructed keys to text and to codes, through the names of the virtual keys, and last to
 * matching.
 */
#include "ZIZizuzorir/Application/KeyCode.h"

#include "ZIZizuzorir/Application/KeyNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
using VX::KeyCode;
namespace Flags = VX::KeyModifierFlags;

std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

// Codes are compared as fixed-width hex, so a failure shows the modifier byte and the key at a
// glance. The text takes 10 characters and the terminator, which fits the 16.
std::string Hex(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

// Sets the code directly, for combinations such as the no-key bit together with modifiers and a
// virtual key.
KeyCode WithCode(uint32_t code)
{
    KeyCode key;
    key.code = code;
    return key;
}

TEST(KeyCode, ParsesTheTextFormsAndWritesThemBack)
{
    struct Case
    {
        const char16_t* text;
        uint32_t code;
        const char* asText;
        const char* display;
    };
    // Alt+VKEY_F4 is 0x24730000: 0x20 for pressed, 0x04 for Alt and 0x73 for the key. Ctrl is
    // 0x01, Shift 0x02 and Cmd 0x08. A character has no pressed bit, so Alt+[65] is 0x04000041.
    // For [70000] the low 16 bits are 70000 - 65536 = 4464. The text written back may differ from
    // the input, since modifiers get a fixed order and a character its number.
    const Case cases[] = {
        {u"Alt+VKEY_F4", 0x24730000, "Alt+VKEY_F4", "Alt+F4"},
        {u"ctrl+shift+vkey_z", 0x235A0000, "Ctrl+Shift+VKEY_Z", "Ctrl+Shift+Z"},
        {u"Shift+Ctrl+VKEY_Z", 0x235A0000, "Ctrl+Shift+VKEY_Z", "Ctrl+Shift+Z"},
        {u"VKEY_SHIFT", 0x22100000, "Shift+VKEY_SHIFT", "Shift+Shift"}, // the name holds "SHIFT"
        {u"Cmd+VKEY_A", 0x20410000, "VKEY_A", "A"},                     // "Cmd" is not read
        {u"Command+VKEY_A", 0x28410000, "Cmd+VKEY_A", "Cmd+A"},
        {u"Ctrl+VKEY_F4 ", 0x21000000, "Ctrl+[0]", "Ctrl+"}, // "VKEY_F4 " is no name: key 0
        {u"alt+vkey_numpad7", 0x24670000, "Alt+VKEY_NUMPAD7", "Alt+Numpad 7"},
        {u"VKEY_F24", 0x20870000, "VKEY_F24", "F24"},
        {u"VKEY_HANGUL", 0x20150000, "VKEY_HANGEUL", "Kana"}, // by value, the first name in order
        {u"VKEY_KANJI", 0x20190000, "VKEY_HANJA", "Hanja"},
        {u"VKEY_OEM_NEC_EQUAL", 0x20920000, "VKEY_OEM_FJ_JISHO", "NEC Equal"},
        {u"VKEY_BACK", 0x20080000, "VKEY_BACK", ""}, // a name, no display text
        {u"Ctrl+VKEY_TAB", 0x21090000, "Ctrl+VKEY_TAB", "Ctrl+"},
        {u"Alt+[65]", 0x04000041, "Alt+[65]", "Alt+A"},
        {u"Ctrl+Shift+[66]", 0x00000042, "[66]", "B"}, // characters carry Alt only
        {u"[65", 0x20000000, "[0]", ""},               // no "]": nothing read
        {u"]5[66]", 0x00000042, "[66]", "B"},
        {u"[70000]", 0x00001170, "[4464]", ""}, // the low 16 bits
        {u"[1]", 0x00000001, "[1]", "Ctrl+A"},
        {u"Ctrl+s", 0x00000073, "[115]", "s"},
        {u"Alt+S", 0x04000053, "Alt+[83]", "Alt+S"},
        {u"a", 0x00000061, "[97]", "a"},
        {u"Alt+ ", 0x04000020, "Alt+[32]", "Alt+"}, // the last character, a blank
        {u"", 0x80000000, "", ""},                  // no key: an empty text binds nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("\"" + Narrow(c.text) + "\"");
        KeyCode key = KeyCode::FromString(c.text);
        EXPECT_EQ(Hex(key.code), Hex(c.code));
        // A text cannot say which side a modifier is on or that the key was already down, so both
        // stay at their defaults.
        EXPECT_EQ(key.modifierSides, 0u);
        EXPECT_FALSE(key.wasDown);
        EXPECT_EQ(Narrow(KeyCode::ToString(key)), c.asText);
        EXPECT_EQ(Narrow(KeyCode::ToDisplayText(key)), c.display);
    }
}

TEST(KeyCode, WritesEveryKindOfCode)
{
    struct Case
    {
        KeyCode key;
        const char* asText;
        const char* display;
    };
    // A release is written like a press, and a no-key code keeps its modifiers but drops the
    // virtual key. Characters 1 to 26 are displayed as Ctrl with a letter, so 26 gives Ctrl+Z,
    // while 27 has no display text.
    const Case cases[] = {
        {KeyCode(), "", ""},
        {WithCode(KeyCode::kNoKey | KeyCode::kCtrlBit | KeyCode::kCmdBit | 0x00410000), "Ctrl+Cmd+", "Ctrl+Cmd+"},
        {KeyCode(uint8_t{21}, 0u), "VKEY_HANGEUL", "Kana"},
        {KeyCode(uint8_t{186}, 0u), "", ""}, // OEM punctuation has no name
        {KeyCode(uint8_t{'A'}, false, true, Flags::kAlt | Flags::kCtrl | Flags::kShift | Flags::kWindows),
         "Ctrl+Alt+Shift+Cmd+VKEY_A", "Ctrl+Alt+Shift+Cmd+A"},
        {KeyCode(u'a', 0u), "[97]", "a"},
        {KeyCode(char16_t{26}, 0u), "[26]", "Ctrl+Z"},
        {KeyCode(char16_t{27}, 0u), "[27]", ""},
        {KeyCode(u' ', 0u), "[32]", ""},
        {KeyCode(u'~', 0u), "[126]", "~"},
        {KeyCode(char16_t{127}, 0u), "[127]", ""},
        {KeyCode(u'é', Flags::kAlt), "Alt+[233]", "Alt+"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Hex(c.key.code));
        EXPECT_EQ(Narrow(KeyCode::ToString(c.key)), c.asText);
        EXPECT_EQ(Narrow(KeyCode::ToDisplayText(c.key)), c.display);
    }
}

TEST(KeyCode, PacksKeysCharactersAndModifiers)
{
    struct Case
    {
        KeyCode key;
        uint32_t code;
        uint32_t sides;
        bool wasDown;
    };
    // The two flags after the virtual key are pressed and previous state; the short form means a
    // first press. In 0xFFF the four either-side flags give 0x0F in the code and the eight side
    // flags give 0xFF in modifierSides; the fifth modifier lies above these bits.
    const Case cases[] = {
        {KeyCode(uint8_t{'Z'}, true, false, Flags::kCtrl | Flags::kLeftCtrl), 0x215A0000, KeyCode::kSideLeftCtrl,
         false},
        {KeyCode(uint8_t{'Z'}, true, true, Flags::kCtrl | Flags::kRightCtrl), 0x215A0000, KeyCode::kSideRightCtrl,
         true}, // an auto-repeated press
        {KeyCode(uint8_t{'Z'}, false, true, Flags::kShift | Flags::kRightShift), 0x025A0000, KeyCode::kSideRightShift,
         true}, // a release
        {KeyCode(uint8_t{'Z'}, Flags::kAlt | Flags::kLeftAlt), 0x245A0000, KeyCode::kSideLeftAlt, false},
        {KeyCode(u'a', Flags::kCtrl | Flags::kShift | Flags::kAlt | Flags::kWindows | Flags::kFifth), 0x1F000061, 0,
         false},
        {KeyCode(u'a', Flags::kAlt | Flags::kRightAlt), 0x04000061, KeyCode::kSideRightAlt, false},
        {KeyCode(u'a', Flags::kLeftCtrl), 0x00000061, 0, false}, // a side without its either flag counts for nothing
        {KeyCode(u'a', 0xFFF), 0x0F000061, 0xFF, false},
        {KeyCode(uint8_t{'W'}, Flags::kWindows | Flags::kLeftWindows | Flags::kRightWindows), 0x28570000,
         KeyCode::kSideLeftWindows | KeyCode::kSideRightWindows, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Hex(c.code));
        EXPECT_EQ(Hex(c.key.code), Hex(c.code));
        EXPECT_EQ(c.key.modifierSides, c.sides);
        EXPECT_EQ(c.key.wasDown, c.wasDown);
    }
}

// Every named key reads back to itself, except the keys whose names hold "SHIFT".
TEST(KeyCode, TheNamesOfAllKeysReadBack)
{
    // Keys are counted, not names: 149 names less two for key 21 and one each for 25 and 146 leave
    // 145.
    int named = 0;
    int displayed = 0;
    for (int code = 1; code < 256; ++code)
    {
        auto virtualKey = static_cast<uint8_t>(code);
        // Counted before the name is tested, so a key with display text but no name would be
        // included.
        if (!VX::GetVirtualKeyDisplayText(virtualKey).IsEmpty())
            ++displayed;
        if (VX::GetVirtualKeyName(virtualKey).IsEmpty())
            continue;
        ++named;
        KeyCode key(virtualKey, 0u);
        uint32_t expected = key.code;
        // The modifier word is found inside the key name too, so VKEY_SHIFT, 0x20100000 when
        // constructed, reads back as 0x22100000.
        if (code == 16 || code == 160 || code == 161)
            expected |= KeyCode::kShiftBit;
        EXPECT_EQ(Hex(KeyCode::FromString(KeyCode::ToString(key)).code), Hex(expected)) << code;
        // A key with several names is checked by the one GetVirtualKeyName returns, which must
        // lead back to the same key.
        EXPECT_EQ(VX::FindVirtualKeyByName(VX::GetVirtualKeyName(virtualKey)), virtualKey);
    }
    // 149 names, three keys with more than one (21 has three, 25 and 146 two).
    EXPECT_EQ(named, 145);
    EXPECT_EQ(displayed, 143);
    EXPECT_EQ(VX::FindVirtualKeyByName(u"VKEY_KANA"), 21);
    // This lookup is case-sensitive, although FromString accepts lower-case texts. The answer for
    // an unknown name is 0, which is no virtual key.
    EXPECT_EQ(VX::FindVirtualKeyByName(u"vkey_kana"), 0);
    EXPECT_EQ(VX::FindVirtualKeyByName(u"VKEY_OEM_1"), 0);
}

TEST(KeyCode, BoundKeysMatchEventsByTheirCodes)
{
    KeyCode ctrlZ = KeyCode::FromString(u"Ctrl+VKEY_Z");
    KeyCode a = KeyCode::FromString(u"a");
    struct Case
    {
        const char* what;
        KeyCode bound;
        KeyCode event;
        bool matches;
    };
    // For a virtual key the codes must be equal: the press and its repeat are both 0x215A0000, the
    // release is 0x015A0000. For a character Ctrl and Shift are ignored, while Alt and Cmd make it
    // another key.
    const Case cases[] = {
        {"the press", ctrlZ, KeyCode(uint8_t{'Z'}, true, false, Flags::kCtrl | Flags::kLeftCtrl), true},
        {"an auto-repeat", ctrlZ, KeyCode(uint8_t{'Z'}, true, true, Flags::kCtrl | Flags::kRightCtrl), true},
        {"the release", ctrlZ, KeyCode(uint8_t{'Z'}, false, true, Flags::kCtrl), false},
        {"with Shift too", ctrlZ, KeyCode(uint8_t{'Z'}, true, false, Flags::kCtrl | Flags::kShift), false},
        {"without Ctrl", ctrlZ, KeyCode(uint8_t{'Z'}, true, false, 0u), false},
        {"the character", ctrlZ, KeyCode(char16_t{26}, Flags::kCtrl), false},
        {"a typed a", a, KeyCode(u'a', 0u), true},
        {"with Ctrl", a, KeyCode(u'a', Flags::kCtrl), true},
        {"with Shift", a, KeyCode(u'a', Flags::kShift), true},
        {"with Alt", a, KeyCode(u'a', Flags::kAlt), false},
        {"with Cmd", a, KeyCode(u'a', Flags::kWindows), false},
        {"a typed A", a, KeyCode(u'A', 0u), false},
        {"the key A", a, KeyCode(uint8_t{'A'}, 0u), false},
        {"no key", a, KeyCode(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCode::Matches(c.bound, c.event), c.matches) << c.what;
}
}
