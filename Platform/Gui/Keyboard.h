#pragma once
// Inside the window substitute: X keys as Win32 virtual keys, scan codes and characters, and
// the thread's key state.
#include "Platform/Gui/GuiState.h"

#include <string>

namespace Platform::Gui
{
struct KeyIdentity
{
    int VirtualKey = 0;
    int ScanCode = 0; // the PC keyboard's set-1 code
    bool Extended = false;
};

// From the key's X keycode and the keysym it gives without modifiers; VirtualKey 0 for a key
// that has none.
KeyIdentity IdentifyKey(unsigned keycode, unsigned long unshiftedKeysym);
// The keysym that gives the virtual key, for putting it in through XTest; 0 when none.
unsigned long KeysymOfVirtualKey(int virtualKey);
// What a key typed through the X keyboard (its shifted keysym and the Latin-1 text X gives)
// puts in: UTF-16 units, empty for keys that type nothing.
std::u16string CharactersOfKeysym(unsigned long keysym, const char* latin1, int length);
// What a key-down posted without X input types, from the key state: letters, digits, space
// and the control keys of a US keyboard.
std::u16string CharactersOfVirtualKey(const BYTE* keys, int virtualKey);
// Records a key or button going down or up: the side's key, the generic key and the toggle.
// `keys` is a thread's table of 256 key states (ThreadState::Keys).
void UpdateKeyState(BYTE* keys, int virtualKey, bool extended, bool down);
bool KeyDown(const BYTE* keys, int virtualKey);
// The MK_ word of mouse messages from the key state.
WORD MouseKeyState(const BYTE* keys);
}
