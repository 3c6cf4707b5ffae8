#pragma once
// What programs ask of the screen and the desktop: its size, the virtual screen, the work
// area and the icon-title font. One X screen is the whole virtual screen.
#include "Platform/Gui/GuiTypes.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

constexpr UINT SPI_GETICONTITLELOGFONT = 0x001F;
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr int LF_FACESIZE = 32;

struct LOGFONTW
{
    LONG lfHeight; // negative: the character height in pixels
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);

// 0 for what the substitute does not know, and without a display.
int GetSystemMetrics(int index);
// SPI_GETWORKAREA: a RECT, the window manager's work area (_NET_WORKAREA) or the whole screen.
// SPI_GETICONTITLELOGFONT: a LOGFONTW (`parameter` its size) of fontconfig's match for
// "sans-serif": family, height for the screen's resolution, weight and slant.
// SPI_GETWHEELSCROLLLINES: a UINT, 3. FALSE (ERROR_INVALID_PARAMETER) for anything else.
BOOL SystemParametersInfoW(UINT action, UINT parameter, PVOID value, UINT iniFlags);
