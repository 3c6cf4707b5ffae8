#pragma once
// One keyboard event or keyboard shortcut, by value: a virtual key (pressed or released) or a
// typed character, with the modifier keys that were down. The window layer makes one for each
// key message; hot keys bind them (from their text form) to notification names; menus show
// them as display text.
//
// The code word:
//   bits 0-15  the character (UTF-16 unit) of a character event; 0 in a virtual-key code
//   bits 16-23 the virtual key of a virtual-key event (1-255); 0 in a character code
//   bit 24 Ctrl, 25 Shift, 26 Alt, 27 Cmd (the Windows key), 28 the fifth modifier
//   bit 29     pressed: set for a press and in every key the parser makes; clear for a release
//              and in every character code
//   bit 31     no key (the code is negative)
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

namespace VX
{
// The modifier mask the window layer builds from the keyboard state. A side's flag always
// comes with its either-side flag (left Shift is 0x18, right Alt 0x140).
namespace KeyModifierFlags
{
constexpr uint32_t kCtrl = 0x1;
constexpr uint32_t kLeftCtrl = 0x2;
constexpr uint32_t kRightCtrl = 0x4;
constexpr uint32_t kShift = 0x8;
constexpr uint32_t kLeftShift = 0x10;
constexpr uint32_t kRightShift = 0x20;
constexpr uint32_t kAlt = 0x40;
constexpr uint32_t kLeftAlt = 0x80;
constexpr uint32_t kRightAlt = 0x100;
constexpr uint32_t kWindows = 0x200;
constexpr uint32_t kLeftWindows = 0x400;
constexpr uint32_t kRightWindows = 0x800;
constexpr uint32_t kFifth = 0x1000; // nothing in the system sets it
}

struct KeyCode
{
    static constexpr uint32_t kNoKey = 0x80000000;
    static constexpr uint32_t kPressed = 0x20000000;
    static constexpr uint32_t kCtrlBit = 0x01000000;
    static constexpr uint32_t kShiftBit = 0x02000000;
    static constexpr uint32_t kAltBit = 0x04000000;
    static constexpr uint32_t kCmdBit = 0x08000000;
    static constexpr uint32_t kFifthBit = 0x10000000;
    static constexpr uint32_t kVirtualKeyMask = 0x00FF0000;
    static constexpr uint32_t kCharacterMask = 0x0000FFFF;

    // modifierSides: which side's modifier keys were down.
    static constexpr uint32_t kSideLeftShift = 0x01;
    static constexpr uint32_t kSideRightShift = 0x02;
    static constexpr uint32_t kSideLeftCtrl = 0x04;
    static constexpr uint32_t kSideRightCtrl = 0x08;
    static constexpr uint32_t kSideLeftAlt = 0x10;
    static constexpr uint32_t kSideRightAlt = 0x20;
    static constexpr uint32_t kSideLeftWindows = 0x40;
    static constexpr uint32_t kSideRightWindows = 0x80;

    // No key.
    KeyCode() = default;
    // A virtual-key event: a press or a release; `wasDown` is the key's previous state (true
    // for an auto-repeated press and for every release).
    KeyCode(uint8_t virtualKey, bool pressed, bool wasDown, uint32_t modifierFlags);
    // A typed character.
    KeyCode(WCHAR character, uint32_t modifierFlags);
    // A pressed virtual key that was up before: the parser's key.
    KeyCode(uint8_t virtualKey, uint32_t modifierFlags);

    uint8_t VirtualKey() const { return static_cast<uint8_t>((code & kVirtualKeyMask) >> 16); }
    WCHAR Character() const { return static_cast<WCHAR>(code & kCharacterMask); }
    bool IsNoKey() const { return (code & kNoKey) != 0; }

    // The text form: "Ctrl+", "Alt+", "Shift+", "Cmd+" (in this order) as the code carries
    // them, then the key's name ("VKEY_F4") or the character's number ("[97]"); nothing for
    // a key without a name, and only the modifiers for no key.
    static StringW ToString(KeyCode key);
    // The text shown beside a menu command: the same modifiers, then the key's display text
    // ("F4", "Page Up") or the character: Ctrl and the letter for the control characters 1 to
    // 26, the character itself from 33 to 126, nothing otherwise.
    static StringW ToDisplayText(KeyCode key);
    // Reads the text form and never fails. Case does not matter. "VKEY_" and a name from there
    // to the end make a pressed virtual key (an unknown name virtual key 0), with Ctrl, Alt,
    // Shift and Command wherever "CTRL", "ALT", "SHIFT" or "COMMAND" occur in the text;
    // otherwise "[n]" or else the text's last character makes a character, with Alt only. An
    // empty text is no key, so that it binds nothing.
    static KeyCode FromString(const StringW& text);
    // Whether a key bound as `bound` fires on the event `event`. Only the code words count: a
    // virtual key (or no key) on either side must equal the other in all 32 bits; two
    // characters match when they differ at most in Ctrl and Shift.
    static bool Matches(KeyCode bound, KeyCode event);

    friend bool operator==(const KeyCode& a, const KeyCode& b)
    {
        return a.code == b.code && a.modifierSides == b.modifierSides && a.wasDown == b.wasDown;
    }

    uint32_t code = kNoKey;
    uint32_t modifierSides = 0;
    bool wasDown = false; // false for characters and for parsed keys
};
}
