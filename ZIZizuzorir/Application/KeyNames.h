#pragma once
// The names of the virtual keys in the text form of key codes ("VKEY_F4") and their texts in
// menus ("F4"). Both tables are made once, on first use (safe from any thread), and never
// change.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

namespace VX
{
// The virtual key named exactly `name` (upper case, "VKEY_" included); 0 for an unknown name.
uint8_t FindVirtualKeyByName(const StringW& name);
// The first name of the key in the order of the names (UTF-16 code units); empty when the key
// has none.
StringW GetVirtualKeyName(uint8_t virtualKey);
// The key's text in menus; empty when it has none (Back and Tab, among others, have none).
StringW GetVirtualKeyDisplayText(uint8_t virtualKey);
}
