#pragma once
// The user's language as Windows numbers it. Languages are neutral ids (a primary language
// without its country), taken from the locale settings LC_ALL, LC_MESSAGES and LANG.
#include "Platform/Gui/GuiTypes.h"

constexpr LANGID LANG_NEUTRAL = 0x00;
constexpr LANGID LANG_ENGLISH = 0x09;

constexpr LANGID MAKELANGID(WORD primary, WORD sub)
{
    return static_cast<LANGID>((sub << 10) | primary);
}
constexpr WORD PRIMARYLANGID(LANGID language)
{
    return language & 0x3FF;
}

// LANG_ENGLISH when the settings name no language the table knows ("C", "POSIX", unset).
LANGID GetUserDefaultLangID();
LCID GetUserDefaultLCID();
// The machine's language: LANG of the system's locale settings (/etc/default/locale);
// LANG_ENGLISH when they name none the table knows.
LANGID GetSystemDefaultLangID();
