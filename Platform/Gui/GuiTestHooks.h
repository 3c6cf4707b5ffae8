#pragma once
// What tests (and the run command's screenshot) need of the window substitute beyond the Win32
// calls: the display a thread uses, a window's pixels as the X server shows them, another
// program's window found on the screen, frame extents where no window manager gives any, and
// the peer check of windows reached from other processes.
#include "Platform/Gui/GuiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{
// The X display the calling thread opens its connection to, in place of DISPLAY; a connection
// the thread holds to another display is closed. Call it while the thread has no window.
void UseDisplayOnThisThread(const std::string& displayName);

// Waits until the X server has handled every request of the calling thread and sent what
// they caused (exposures, input), so that the next retrieval sees it.
void SynchronizeDisplay();

// The window's client area as the X server holds it, one 0xFFRRGGBB value a pixel, row by
// row. False for a window without X window or one that is not viewable.
bool ReadWindowPixels(HWND window, std::vector<uint32_t>& pixels, int& width, int& height);
// The screen's pixels in the rectangle (screen coordinates) as the X server shows them, all
// windows of every thread and process together, 0xFFRRGGBB row by row. False when the
// rectangle is empty or does not lie wholly on the screen.
bool ReadScreenPixels(const RECT& area, std::vector<uint32_t>& pixels);
// The screen rectangle of the topmost viewable top-level window, of any X client, titled
// `title` (UTF-8); false when there is none. On a display without a window manager, which
// would put its frame around the window, that is the window's client area.
bool FindScreenWindow(const std::string& title, RECT& area);
// The titles (UTF-8) of the viewable top-level windows of every X client, in stacking order,
// the bottom one first.
std::vector<std::string> ListScreenWindows();
// Raises the topmost viewable top-level window titled `title`, of any X client, to the top of the
// stack, as a window manager does when the window is clicked; false when there is none.
bool RaiseScreenWindow(const std::string& title);

// Makes the check of the peers that reach this process's windows from other processes see the
// user id `uid` in place of the peer's own; -1 ends it.
void PresentPeerUidForTests(int64_t uid);
// A handle for the topmost window of the class that a process serves in the folder (another
// user's run folder, which the test opened), as FindWindowW gives for the caller's own; null
// when none answers.
HWND ReachWindowOfClassIn(const std::string& folder, LPCWSTR className);

// Gives the window a frame of these widths (left, top, right, bottom) around its client area,
// as a window manager would: its window rectangle grows by them. All 0 removes it.
void SetWindowFrameExtents(HWND window, const RECT& extents);
}
