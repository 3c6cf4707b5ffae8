#pragma once
// The cursor the X server shows, read back through its XFixes extension, for tests: which
// cursor a window shows under the pointer. Library platform_gui_synthetic_input.
#include <cstdint>
#include <vector>

namespace Platform
{
struct ShownCursor
{
    int Width = 0;
    int Height = 0;
    int HotX = 0;
    int HotY = 0;
    std::vector<uint32_t> Pixels; // 0xAARRGGBB, row by row
};

// The cursor shown at the pointer once the server has handled every request of the calling
// thread; false without a display or without the XFixes extension.
bool ReadShownCursor(ShownCursor& cursor);
}
