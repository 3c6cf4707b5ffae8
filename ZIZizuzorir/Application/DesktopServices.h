#pragma once
// What the application object reads of the desktop, for every application object alike: the
// icon-title font as the system font, the virtual screen, the local time and a key's state.
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <array>

namespace VX
{
// Family, size in points (|height| × 72 / 96) and style bits (1 bold, 2 italic, 4 underline, 8
// strike-out), all cleared first; E_FAIL when the font cannot be read.
HRESULT ReadSystemFont(StringW& family, float& size, int32_t& style);
// x, y, width and height.
RectT<int32_t> ReadVirtualScreenRect();
// Year, month, day of week, day, hour, minute, second, millisecond.
std::array<int32_t, 8> ReadLocalTime();
// Whether the key is held, and toggled.
void ReadKeyState(int32_t virtualKey, bool& down, bool& toggled);
}
