/*
 * Translates X keycodes and keysyms to Win32 virtual keys and back, works out the characters a key
 * types, and keeps and reads a thread's table of key states. IdentifyKey yields the virtual key
 * and the extended flag, the two facts UpdateKeyState takes to record a press or release. The
 * remaining functions only read that table, through KeyDown or directly. One keysym table serves
 * both directions, searched by keysym one way and by virtual key the other, and the first match
 * wins.
 */
#include "Platform/Gui/Keyboard.h"

#include "Platform/Gui/KeyState.h"
#include "Platform/Gui/MessageNumbers.h"

#include <X11/keysym.h>

namespace Platform::Gui
{
namespace
{
// The order of the entries matters: several keysyms share a virtual key, and the reverse search
// takes the first. XK_Return stands before XK_KP_Enter, so VK_RETURN maps back to the main Enter
// key.
struct KeysymKey
{
    unsigned long Keysym;
    int VirtualKey;
};

// Keys named by the keysym they give; letters and digits are handled apart.
// clang-format off
constexpr KeysymKey kKeysymKeys[] = {
    {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB}, {XK_ISO_Left_Tab, VK_TAB}, {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN}, {XK_Pause, VK_PAUSE}, {XK_Scroll_Lock, VK_SCROLL},
    {XK_Escape, VK_ESCAPE}, {XK_Delete, VK_DELETE}, {XK_KP_Delete, VK_DELETE}, {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME}, {XK_Left, VK_LEFT}, {XK_KP_Left, VK_LEFT}, {XK_Up, VK_UP}, {XK_KP_Up, VK_UP},
    {XK_Right, VK_RIGHT}, {XK_KP_Right, VK_RIGHT}, {XK_Down, VK_DOWN}, {XK_KP_Down, VK_DOWN},
    {XK_Prior, VK_PRIOR}, {XK_KP_Prior, VK_PRIOR}, {XK_Next, VK_NEXT}, {XK_KP_Next, VK_NEXT}, {XK_End, VK_END},
    {XK_KP_End, VK_END}, {XK_Insert, VK_INSERT}, {XK_KP_Insert, VK_INSERT}, {XK_Print, VK_SNAPSHOT},
    {XK_Menu, VK_APPS}, {XK_Help, VK_HELP}, {XK_Num_Lock, VK_NUMLOCK}, {XK_Caps_Lock, VK_CAPITAL},
    {XK_space, VK_SPACE}, {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD}, {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE},
    {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU}, {XK_Alt_R, VK_MENU}, {XK_Meta_L, VK_MENU}, {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Super_L, VK_LWIN}, {XK_Super_R, VK_RWIN},
    {XK_semicolon, VK_OEM_1}, {XK_equal, VK_OEM_PLUS}, {XK_comma, VK_OEM_COMMA}, {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2}, {XK_grave, VK_OEM_3}, {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5}, {XK_bracketright, VK_OEM_6}, {XK_apostrophe, VK_OEM_7}, {XK_less, VK_OEM_102},
};
// clang-format on

// Linux input codes (the X keycode less 8) of the keys whose PC scan code is an extended one
// (0xE0 prefix): input code, scan code.
struct ExtendedCode
{
    unsigned InputCode;
    int ScanCode;
};
constexpr ExtendedCode kExtendedCodes[] = {
    {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {99, 0x37},  {100, 0x38}, {102, 0x47}, {103, 0x48}, {104, 0x49}, {105, 0x4B},
    {106, 0x4D}, {107, 0x4F}, {108, 0x50}, {109, 0x51}, {110, 0x52}, {111, 0x53}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
};
// Below this input code the input code is the PC scan code itself.
constexpr unsigned kFirstNonPcCode = 89;

// Gives the side-specific code of a generic modifier, and 0 for any other key, which
// UpdateKeyState takes to mean that the key has no sides.
int SideKey(int virtualKey, bool extended)
{
    switch (virtualKey)
    {
    case VK_SHIFT:
        return extended ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
        return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        return extended ? VK_RMENU : VK_LMENU;
    default:
        return 0;
    }
}
}

KeyIdentity IdentifyKey(unsigned keycode, unsigned long keysym)
{
    KeyIdentity key;
    // Keycodes below 8 become 0, since the unsigned subtraction would otherwise wrap to a huge
    // number. Keycode 38 gives input code 30, which is also its scan code 0x1E; keycode 105 gives
    // 97, which the extended table turns into 0x1D.
    unsigned inputCode = keycode >= 8 ? keycode - 8 : 0;
    if (inputCode < kFirstNonPcCode)
        key.ScanCode = static_cast<int>(inputCode);
    for (const ExtendedCode& code : kExtendedCodes)
        if (code.InputCode == inputCode)
        {
            key.ScanCode = code.ScanCode;
            key.Extended = true;
        }
    // Letter keysyms of either case give the capital's code, as Win32 has one virtual key per
    // letter: XK_b and XK_B both give 0x42. Digit keysyms equal their ASCII codes and pass
    // unchanged.
    if (keysym >= XK_a && keysym <= XK_z)
        key.VirtualKey = static_cast<int>('A' + (keysym - XK_a));
    else if (keysym >= XK_A && keysym <= XK_Z)
        key.VirtualKey = static_cast<int>(keysym);
    else if (keysym >= XK_0 && keysym <= XK_9)
        key.VirtualKey = static_cast<int>(keysym);
    else if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        key.VirtualKey = VK_NUMPAD0 + static_cast<int>(keysym - XK_KP_0);
    else if (keysym >= XK_F1 && keysym <= XK_F24)
        key.VirtualKey = VK_F1 + static_cast<int>(keysym - XK_F1);
    else
        for (const KeysymKey& entry : kKeysymKeys)
            if (entry.Keysym == keysym)
            {
                key.VirtualKey = entry.VirtualKey;
                break;
            }
    // Keypad keys with Num Lock off report the editing keysyms but are not extended keys;
    // the right-hand modifiers and the editing block are.
    if (keysym == XK_Control_R || keysym == XK_Alt_R || keysym == XK_ISO_Level3_Shift || keysym == XK_KP_Enter ||
        keysym == XK_KP_Divide)
        key.Extended = true;
    return key;
}

unsigned long KeysymOfVirtualKey(int virtualKey)
{
    // Letters give the lower-case keysym, the one the key produces without Shift.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return XK_a + static_cast<unsigned long>(virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return static_cast<unsigned long>(virtualKey);
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return XK_F1 + static_cast<unsigned long>(virtualKey - VK_F1);
    // The table knows modifiers only by their generic codes, so the side-specific ones are
    // resolved here. A generic code stands for the left key.
    switch (virtualKey)
    {
    case VK_LSHIFT:
    case VK_SHIFT:
        return XK_Shift_L;
    case VK_RSHIFT:
        return XK_Shift_R;
    case VK_LCONTROL:
    case VK_CONTROL:
        return XK_Control_L;
    case VK_RCONTROL:
        return XK_Control_R;
    case VK_LMENU:
    case VK_MENU:
        return XK_Alt_L;
    case VK_RMENU:
        return XK_Alt_R;
    default:
        break;
    }
    for (const KeysymKey& entry : kKeysymKeys)
        if (entry.VirtualKey == virtualKey)
            return entry.Keysym;
    return 0;
}

std::u16string CharactersOfKeysym(unsigned long keysym, const char* latin1, int length)
{
    if (keysym == XK_Delete || keysym == XK_KP_Delete)
        return {};
    // X encodes a Unicode character without a keysym of its own as its code point plus 0x01000000,
    // so 0x010020AC is U+20AC.
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
    {
        uint32_t codePoint = static_cast<uint32_t>(keysym - 0x01000000);
        if (codePoint < 0x10000)
            return std::u16string(1, static_cast<char16_t>(codePoint));
        // Code points past 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
        // make 0xD83D and whose lower ten make 0xDE00.
        codePoint -= 0x10000;
        return {static_cast<char16_t>(0xD800 + (codePoint >> 10)), static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF))};
    }
    // Latin-1 bytes equal the first 256 UTF-16 units. The cast to unsigned char keeps a byte such
    // as 0xE9 from being sign-extended to 0xFFE9 where char is signed.
    std::u16string characters;
    for (int i = 0; i < length; ++i)
        characters.push_back(static_cast<unsigned char>(latin1[i]));
    return characters;
}

std::u16string CharactersOfVirtualKey(const BYTE* keys, int virtualKey)
{
    bool shift = KeyDown(keys, VK_SHIFT);
    bool control = KeyDown(keys, VK_CONTROL);
    // Caps Lock counts by its toggle bit, not by whether the key is held.
    bool capsLock = (keys[VK_CAPITAL] & 1) != 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
    {
        // Control takes precedence over Shift and Caps Lock and gives the control character:
        // Ctrl+C is 0x03.
        if (control)
            return std::u16string(1, static_cast<char16_t>(virtualKey - 'A' + 1));
        // Shift and Caps Lock cancel each other, so a capital comes only when exactly one of them
        // is on.
        return std::u16string(1, static_cast<char16_t>(shift != capsLock ? virtualKey : virtualKey - 'A' + 'a'));
    }
    // A digit with Shift or Control held falls through to the switch and types nothing.
    if (virtualKey >= '0' && virtualKey <= '9' && !shift && !control)
        return std::u16string(1, static_cast<char16_t>(virtualKey));
    switch (virtualKey)
    {
    case VK_SPACE:
        return u" ";
    case VK_RETURN:
        return u"\r";
    case VK_BACK:
        return u"\b";
    case VK_TAB:
        return u"\t";
    case VK_ESCAPE:
        return u"\x1b";
    default:
        return {};
    }
}

void UpdateKeyState(BYTE* keys, int virtualKey, bool extended, bool down)
{
    // The toggle flips only when a key that was up goes down, so auto-repeat leaves it alone; the
    // old high bit must therefore be tested before it is overwritten. From 0x00, a press gives
    // 0x81, a repeat 0x81, the release 0x01 and the next press 0x80. The index is not masked here,
    // so virtual keys must lie within 0 to 255.
    auto set = [&](int key, bool isDown) {
        if (isDown && !(keys[key] & 0x80))
            keys[key] ^= 1;
        keys[key] = static_cast<BYTE>((keys[key] & 1) | (isDown ? 0x80 : 0));
    };
    int side = SideKey(virtualKey, extended);
    if (side)
    {
        set(side, down);
        // The generic key is derived from both sides after this side has been recorded. Releasing
        // left Control while the right one is held thus leaves VK_CONTROL down.
        int left = SideKey(virtualKey, false);
        int right = SideKey(virtualKey, true);
        set(virtualKey, ((keys[left] | keys[right]) & 0x80) != 0);
        return;
    }
    set(virtualKey, down);
}

bool KeyDown(const BYTE* keys, int virtualKey)
{
    // The mask keeps any code within the table's 256 entries.
    return (keys[virtualKey & 0xFF] & 0x80) != 0;
}

WORD MouseKeyState(const BYTE* keys)
{
    WORD state = 0;
    if (KeyDown(keys, VK_LBUTTON))
        state |= MK_LBUTTON;
    if (KeyDown(keys, VK_RBUTTON))
        state |= MK_RBUTTON;
    if (KeyDown(keys, VK_MBUTTON))
        state |= MK_MBUTTON;
    if (KeyDown(keys, VK_XBUTTON1))
        state |= MK_XBUTTON1;
    if (KeyDown(keys, VK_XBUTTON2))
        state |= MK_XBUTTON2;
    // Shift and Control are read from their generic entries, so either side's key sets the flag.
    if (KeyDown(keys, VK_SHIFT))
        state |= MK_SHIFT;
    if (KeyDown(keys, VK_CONTROL))
        state |= MK_CONTROL;
    return state;
}
}

SHORT GetKeyState(int virtualKey)
{
    const Platform::Gui::ThreadState& thread = Platform::Gui::CurrentThread();
    BYTE state = thread.Keys[virtualKey & 0xFF];
    // 0xFF80 makes the result negative while the key is down, so callers can test for < 0. A state
    // of 0x81 becomes 0xFF81, which is -127.
    return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 1));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    // Answers from the same per-thread table, without asking the X server.
    return GetKeyState(virtualKey);
}
