#pragma once
// Real input through the X server's XTest extension, for tests: the server turns it into the
// same events a person's mouse and keyboard give, so that the whole way from X to the window
// procedures is covered. Each call waits until the server has handled the input and sent the
// events it caused to the calling thread's connection. Library platform_gui_synthetic_input.
#include "Platform/Gui/DragDrop.h"
#include "Platform/Gui/GuiTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform
{
// False without a display or without the XTest extension.
bool MovePointer(int screenX, int screenY);
// X buttons: 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down, 6 wheel left, 7 wheel right.
bool PressButton(int button, bool down);
// A click (press and release) of the button where the pointer is.
bool ClickButton(int button);
// A key by its virtual key (VK_* or 'A'..'Z', '0'..'9'), as the US keyboard has it.
bool PressKey(int virtualKey, bool down);
// Presses then releases the key.
bool TypeKey(int virtualKey);
// The close request a window manager sends (WM_DELETE_WINDOW) to a top-level window.
bool SendCloseRequest(HWND window);
// Whether another X client (a connection of its own) could grab the pointer now: false while
// any client holds a grab of it.
bool OtherClientCanGrabPointer();
// Another program drags the files (full paths) onto the top-level window and drops them at the
// screen point, offering the effects (DROPEFFECT_COPY, DROPEFFECT_MOVE or both) over XDND; the
// caller's messages are handled by `pump` meanwhile. The effect the window finished the drop
// with; -1 when it did not answer.
int DragFilesOnto(HWND window, POINT screen, const std::vector<std::string>& paths, DWORD offered,
                  const std::function<void()>& pump);
// Moves the X input focus as a window manager does: to the window, or with null to no window
// of ours (another program's).
bool MoveXFocus(HWND window);
}
