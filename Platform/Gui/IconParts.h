#pragma once
// Inside the window substitute: what an icon or cursor handle holds. A system cursor is a shape
// of the X cursor font; an icon or cursor of a module's resources is an image.
#include "Platform/Gui/GuiTypes.h"

#include <cstdint>
#include <vector>

struct HICON__
{
    WORD Id = 0;        // a system cursor's id; 0 for an image
    unsigned Shape = 0; // a system cursor's shape in the X cursor font
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels{}; // an image's, 0xAARRGGBB row by row; its hot spot is its top left
};

namespace Platform::Gui
{
// The image resource of the type under the id (its decimal text) or name, in the module (null:
// the program); loaded once and kept for the life of the process, as shared icons are. Null
// (ERROR_RESOURCE_NAME_NOT_FOUND, or ERROR_INVALID_DATA for a resource that is no PNG image).
HICON LoadImageResource(HINSTANCE module, LPCWSTR name, LPCWSTR type);
// WM_SETICON and WM_GETICON: the window's small or big icon; the previous one, or the icon.
HICON SetWindowIcon(HWND window, WPARAM which, HICON icon);
HICON GetWindowIcon(HWND window, WPARAM which);
}
