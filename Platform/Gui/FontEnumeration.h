#pragma once
// GDI's font-family enumeration over fontconfig: one report per installed family, named by its
// family and by the full name of its upright regular face (of its first face when it has none).
#include "Platform/Gui/DeviceContext.h"
#include "Platform/Gui/SystemMetrics.h"

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr int LF_FULLFACESIZE = 64;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

struct ENUMLOGFONTEXW
{
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
    WCHAR elfScript[LF_FACESIZE];
};

struct TEXTMETRICW;
// The font record points to an ENUMLOGFONTEXW; the metric record is not filled (null). A
// callback answering 0 ends the enumeration.
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM parameter);

// A context of the screen for the driver "DISPLAY"; null for any other. Release it with
// DeleteDC.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* mode);
BOOL DeleteDC(HDC context);
// Every family when the pattern's face name is empty, else the families of that name (ignoring
// case), in fontconfig's order of family names. The character set and flags are not looked
// at: every installed face is taken to cover the requested set. The last callback's answer.
int EnumFontFamiliesExW(HDC context, const LOGFONTW* pattern, FONTENUMPROCW callback, LPARAM parameter, DWORD flags);
