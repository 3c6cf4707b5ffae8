/*
 * Maps cursor names to the cursors Windows provides. Names are compared by text, so the caller's
 * string need not be the constant itself.
 */
#include "ZIZizuzorir/Application/NamedCursors.h"

#include "Platform/Gui/Cursors.h"

#include <string_view>

namespace VX
{
HCURSOR LoadSystemNamedCursor(const WCHAR* name)
{
    struct SystemCursor
    {
        const WCHAR* Name;
        LPCWSTR Id;
    };
    const SystemCursor cursors[] = {
        {UI_CURSOR_ARROW, IDC_ARROW},
        {UI_CURSOR_IBEAM, IDC_IBEAM},
        {UI_CURSOR_WAIT, IDC_WAIT},
        {UI_CURSOR_CROSS, IDC_CROSS},
        {UI_CURSOR_UP_ARROW, IDC_UPARROW},
        {UI_CURSOR_SIZE_ALL, IDC_SIZEALL},
        {UI_CURSOR_SIZE_NWSE, IDC_SIZENWSE},
        {UI_CURSOR_SIZE_NESW, IDC_SIZENESW},
        {UI_CURSOR_SIZE_WE, IDC_SIZEWE},
        {UI_CURSOR_SIZE_NS, IDC_SIZENS},
        {UI_CURSOR_NO_DROP, IDC_NO},
        {UI_CURSOR_HAND, IDC_HAND},
        {UI_CURSOR_APP_STARTING, IDC_APPSTARTING},
        {UI_CURSOR_HELP, IDC_HELP},
    };
    // Starting from the arrow covers a null name and a name that is not in the list.
    LPCWSTR id = IDC_ARROW;
    if (name)
        for (const SystemCursor& cursor : cursors)
            if (std::u16string_view(cursor.Name) == name)
                id = cursor.Id;
    // A null instance asks for a predefined system cursor; it is shared, so callers must not
    // destroy it.
    return LoadCursorW(nullptr, id);
}
}
