#pragma once
// Icons and cursors of a module's resources: PNG images compiled in with tolvar_add_resource,
// of type "ICON" or "CURSOR", named by the decimal text of their id ("128" for
// MAKEINTRESOURCEW(128)). A cursor's hot spot is its image's top left corner. A window's icons
// (WM_SETICON, ICON_SMALL or ICON_BIG) are shown by a window manager through _NET_WM_ICON.
#include "Platform/Gui/GuiTypes.h"

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// The icon resource; null (ERROR_RESOURCE_NAME_NOT_FOUND) when the module has none of the name.
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
// The icon's size in pixels; FALSE for null.
BOOL GetIconSize(HICON icon, SIZE* size);
