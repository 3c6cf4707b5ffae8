/*
 * Turns raw Win32 answers about the font, screen, clock and keys into the plain values the
 * application object hands on; the functions share no state and need no order.
 */
#include "ZIZizuzorir/Application/DesktopServices.h"

#include "Platform/Gui/KeyState.h"
#include "Platform/Gui/LocalTime.h"
#include "Platform/Gui/SystemMetrics.h"

#include <cstdlib>

namespace VX
{
HRESULT ReadSystemFont(StringW& family, float& size, int32_t& style)
{
    family = StringW();
    size = 0;
    style = 0;
    LOGFONTW font{};
    if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
        return E_FAIL;
    family = font.lfFaceName;
    // The height may be negative, hence the absolute value: -12 gives 12 × 72 / 96 = 9 points.
    size = static_cast<float>(std::abs(font.lfHeight)) * 72.0f / 96.0f;
    // Weights above FW_BOLD count as bold too; a bold italic font gives 1 | 2 = 3.
    style = (font.lfWeight >= FW_BOLD ? 1 : 0) | (font.lfItalic ? 2 : 0) | (font.lfUnderline ? 4 : 0) |
            (font.lfStrikeOut ? 8 : 0);
    return S_OK;
}

RectT<int32_t> ReadVirtualScreenRect()
{
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::array<int32_t, 8> ReadLocalTime()
{
    SYSTEMTIME time{};
    GetLocalTime(&time);
    return {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
            time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
}

void ReadKeyState(int32_t virtualKey, bool& down, bool& toggled)
{
    SHORT state = GetKeyState(virtualKey);
    // The high bit of the SHORT is its sign, so a held key reads as negative.
    down = state < 0;
    toggled = (state & 1) != 0;
}
}
