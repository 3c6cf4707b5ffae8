/*
 * Packs key events and shortcut texts into one 32-bit code word, writes that word back as text and
 * compares two words for a match. The constructors send their modifier mask through ModifierBits,
 * so a parsed shortcut and a key event carry their modifiers in the same bits. Which side's
 * modifier was down is kept beside the word and takes no part in matching.
 */
#include "ZIZizuzorir/Application/KeyCode.h"

#include "Platform/Text/NumberText.h"
#include "ZIZizuzorir/Application/KeyNames.h"

namespace VX
{
namespace
{
// Left and right flags are ignored here, since each comes with its either-side flag: 0x141 (Ctrl,
// Alt and right Alt) gives 0x05000000.
uint32_t ModifierBits(uint32_t flags)
{
    uint32_t bits = 0;
    if (flags & KeyModifierFlags::kCtrl)
        bits |= KeyCode::kCtrlBit;
    if (flags & KeyModifierFlags::kShift)
        bits |= KeyCode::kShiftBit;
    if (flags & KeyModifierFlags::kAlt)
        bits |= KeyCode::kAltBit;
    if (flags & KeyModifierFlags::kWindows)
        bits |= KeyCode::kCmdBit;
    if (flags & KeyModifierFlags::kFifth)
        bits |= KeyCode::kFifthBit;
    return bits;
}

// A side counts only when both of its flags are set: 0x18 gives kSideLeftShift, while 0x08 alone,
// a Shift without a known side, gives nothing.
uint32_t ModifierSides(uint32_t flags)
{
    using namespace KeyModifierFlags;
    struct Side
    {
        uint32_t flags;
        uint32_t side;
    };
    static constexpr Side kSides[] = {
        {kShift | kLeftShift, KeyCode::kSideLeftShift},
        {kShift | kRightShift, KeyCode::kSideRightShift},
        {kCtrl | kLeftCtrl, KeyCode::kSideLeftCtrl},
        {kCtrl | kRightCtrl, KeyCode::kSideRightCtrl},
        {kAlt | kLeftAlt, KeyCode::kSideLeftAlt},
        {kAlt | kRightAlt, KeyCode::kSideRightAlt},
        {kWindows | kLeftWindows, KeyCode::kSideLeftWindows},
        {kWindows | kRightWindows, KeyCode::kSideRightWindows},
    };
    uint32_t sides = 0;
    for (const Side& side : kSides)
        if ((flags & side.flags) == side.flags)
            sides |= side.side;
    return sides;
}

// "Ctrl+", "Alt+", "Shift+", "Cmd+" in this order, as the code carries them.
StringW ModifierPrefixes(uint32_t code)
{
    StringW text;
    if (code & KeyCode::kCtrlBit)
        text += u"Ctrl+";
    if (code & KeyCode::kAltBit)
        text += u"Alt+";
    if (code & KeyCode::kShiftBit)
        text += u"Shift+";
    if (code & KeyCode::kCmdBit)
        text += u"Cmd+";
    return text;
}
}

KeyCode::KeyCode(uint8_t virtualKey, bool pressed, bool wasDown, uint32_t modifierFlags)
    : code((uint32_t{virtualKey} << 16) | (pressed ? kPressed : 0) | ModifierBits(modifierFlags)),
      modifierSides(ModifierSides(modifierFlags)), wasDown(wasDown)
{
}

KeyCode::KeyCode(WCHAR character, uint32_t modifierFlags)
    : code(uint32_t{character} | ModifierBits(modifierFlags)), modifierSides(ModifierSides(modifierFlags))
{
}

KeyCode::KeyCode(uint8_t virtualKey, uint32_t modifierFlags) : KeyCode(virtualKey, true, false, modifierFlags) {}

StringW KeyCode::ToString(KeyCode key)
{
    StringW text = ModifierPrefixes(key.code);
    if (key.IsNoKey())
        return text;
    if (key.VirtualKey() != 0)
        return text + GetVirtualKeyName(key.VirtualKey());
    return text + StringW(u"[") + StringW::FromUInt(key.Character()) + StringW(u"]");
}

StringW KeyCode::ToDisplayText(KeyCode key)
{
    StringW text = ModifierPrefixes(key.code);
    if (key.IsNoKey())
        return text;
    if (key.VirtualKey() != 0)
        return text + GetVirtualKeyDisplayText(key.VirtualKey());
    WCHAR c = key.Character();
    // These control characters lie 64 below their capital letters: 3 becomes 67, shown as
    // "Ctrl+C".
    if (c >= 1 && c <= 26)
        return text + StringW(u"Ctrl+") + StringW(static_cast<WCHAR>(c + 64));
    if (c >= 33 && c <= 126)
        return text + StringW(c);
    return text;
}

KeyCode KeyCode::FromString(const StringW& text)
{
    // Without a last character there is no key to make: an entry without text binds nothing.
    if (text.IsEmpty())
        return KeyCode();
    StringW upper = text.ToUpper();
    bool alt = upper.Find(u"ALT") >= 0;
    uint32_t characterFlags = alt ? KeyModifierFlags::kAlt : 0;

    // "Alt+VKEY_F4" has the name at 4; "VKEY_F4" is key 115 (0x73), so with the pressed and Alt
    // bits the code word is 0x24730000.
    int32_t name = upper.Find(u"VKEY_");
    if (name >= 0)
    {
        uint32_t flags = 0;
        if (upper.Find(u"CTRL") >= 0)
            flags |= KeyModifierFlags::kCtrl;
        if (alt)
            flags |= KeyModifierFlags::kAlt;
        if (upper.Find(u"SHIFT") >= 0)
            flags |= KeyModifierFlags::kShift;
        if (upper.Find(u"COMMAND") >= 0)
            flags |= KeyModifierFlags::kWindows;
        return KeyCode(FindVirtualKeyByName(upper.Mid(name)), flags);
    }

    int32_t open = upper.Find(u"[");
    if (open >= 0)
    {
        KeyCode key;
        key.code = kPressed;
        if (upper.Find(u"]") < 0)
            return key;
        // The number stops at the first character that is no part of it, a "]" at the latest;
        // a "]" before the "[" (which is no closing one) therefore changes nothing.
        int number = _wtoi(upper.GetString() + open + 1);
        // The cast also selects the character constructor; a plain int would be ambiguous between
        // the character and the virtual-key overload.
        return KeyCode(static_cast<WCHAR>(number & 0xFFFF), characterFlags);
    }
    // Read from the original text, not the upper-case copy, so the case of the character survives:
    // "Alt+a" gives 0x04000061.
    return KeyCode(text.GetString()[text.GetLength() - 1], characterFlags);
}

bool KeyCode::Matches(KeyCode bound, KeyCode event)
{
    // The pressed bit takes part in an exact comparison, so a parsed shortcut for a virtual key
    // does not fire when that key is released.
    auto exact = [](uint32_t code) { return (code & (kVirtualKeyMask | kNoKey)) != 0; };
    if (exact(bound.code) || exact(event.code))
        return bound.code == event.code;
    // XOR leaves the differing bits. A bound "A" (0x41) matches the event 0x02000041, where Shift
    // differs, but not 0x04000041, where Alt does.
    return ((bound.code ^ event.code) & ~(kCtrlBit | kShiftBit)) == 0;
}
}
