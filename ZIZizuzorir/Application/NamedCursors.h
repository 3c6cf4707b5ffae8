#pragma once
// Named cursors: the names controls use in place of system cursor handles, turned into
// cursors by the application object, which may show a cursor of its own, or none, for a name.
#include "Platform/Gui/GuiTypes.h"

namespace VX
{
inline constexpr const WCHAR* UI_CURSOR_ARROW = u"UI_CURSOR_ARROW";
inline constexpr const WCHAR* UI_CURSOR_IBEAM = u"UI_CURSOR_IBEAM";
inline constexpr const WCHAR* UI_CURSOR_WAIT = u"UI_CURSOR_WAIT";
inline constexpr const WCHAR* UI_CURSOR_CROSS = u"UI_CURSOR_CROSS";
inline constexpr const WCHAR* UI_CURSOR_UP_ARROW = u"UI_CURSOR_UP_ARROW";
inline constexpr const WCHAR* UI_CURSOR_SIZE_ALL = u"UI_CURSOR_SIZE_ALL";
inline constexpr const WCHAR* UI_CURSOR_SIZE_NWSE = u"UI_CURSOR_SIZE_NWSE";
inline constexpr const WCHAR* UI_CURSOR_SIZE_NESW = u"UI_CURSOR_SIZE_NESW";
inline constexpr const WCHAR* UI_CURSOR_SIZE_WE = u"UI_CURSOR_SIZE_WE";
inline constexpr const WCHAR* UI_CURSOR_SIZE_NS = u"UI_CURSOR_SIZE_NS";
inline constexpr const WCHAR* UI_CURSOR_NO_DROP = u"UI_CURSOR_NO_DROP";
inline constexpr const WCHAR* UI_CURSOR_HAND = u"UI_CURSOR_HAND";
inline constexpr const WCHAR* UI_CURSOR_APP_STARTING = u"UI_CURSOR_APP_STARTING";
inline constexpr const WCHAR* UI_CURSOR_HELP = u"UI_CURSOR_HELP";
inline constexpr const WCHAR* UI_CURSOR_DROP_MOVE = u"UI_CURSOR_DROP_MOVE";
inline constexpr const WCHAR* UI_CURSOR_DROP_COPY = u"UI_CURSOR_DROP_COPY";
inline constexpr const WCHAR* UI_CURSOR_SPLIT_V = u"UI_CURSOR_SPLIT_V";
inline constexpr const WCHAR* UI_CURSOR_SPLIT_H = u"UI_CURSOR_SPLIT_H";
inline constexpr const WCHAR* UI_CURSOR_ROTATE = u"UI_CURSOR_ROTATE";
inline constexpr const WCHAR* UI_CURSOR_MAG = u"UI_CURSOR_MAG";
inline constexpr const WCHAR* UI_CURSOR_MAG_PLUS = u"UI_CURSOR_MAG_PLUS";
inline constexpr const WCHAR* UI_CURSOR_MAG_MINUS = u"UI_CURSOR_MAG_MINUS";
// The cursor of a window that asks for none.
inline constexpr const WCHAR* UI_CURSOR_DEFAULT = u"UI_CURSOR_ARROW";

// The system cursor of the name, as an application shows it that has no cursors of its own:
// the arrow, I-beam, wait, cross, up arrow, size, no-drop, hand, application-starting and
// help cursors by their names, the arrow for any other name.
HCURSOR LoadSystemNamedCursor(const WCHAR* name);
}
