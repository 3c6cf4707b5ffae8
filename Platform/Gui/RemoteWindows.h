#pragma once
// Inside the window substitute: windows of this user's other processes. Each class of top-level
// windows is published as a socket named after the class in the user's own run folder
// (Platform::UserRunFolder, mode 0700); the first process to publish a class keeps it. Another
// process's FindWindowW reaches the topmost window of that class there and gets a handle that
// stands for it (or for its last active pop-up); the few calls a second start of a program makes on such a handle (WM_COPYDATA,
// bringing the window to the top, activating, showing or restoring it, whether it is minimised)
// travel over the socket and are carried out on the window's own thread. Peers of another user
// are refused.
#include "Platform/Gui/GuiState.h"

#include <optional>

namespace Platform::Gui
{
// A top-level window of the class was made; the first one publishes the class (quietly not,
// when the folder is not the user's own or another process of the user published it first).
void WindowOfClassMade(const std::u16string& className);
// One went; the last one withdraws the socket. Lock held.
void WindowOfClassGoneLocked(const std::u16string& className);

// The topmost top-level window of this process whose class (and title, when given) match.
HWND FindOwnWindow(LPCWSTR className, LPCWSTR windowName);
// A handle for the topmost window of the class in another process of this user; null when
// none answers.
HWND FindRemoteWindow(LPCWSTR className);
bool IsRemoteWindow(HWND window);
// A handle for the remote window's last active pop-up (whose calls reach that pop-up); the
// window itself when it has none.
HWND RemotePopupOf(HWND window);

enum class RemoteCall : uint32_t
{
    CopyData = 1, // the LParam's COPYDATASTRUCT travels with the request
    BringToTop = 2,
    SetForeground = 3,
    Show = 4, // Argument: the show command
    IsIconic = 5,
    Exists = 6,
    HasPopup = 7 // whether the window has a last active pop-up other than itself
};
// Carries the call to the window's process and returns what the window's thread answered;
// nothing (last error set) when the window cannot be reached or refuses.
std::optional<LRESULT> CallRemoteWindow(HWND window, RemoteCall call, int32_t argument = 0, WPARAM wParam = 0,
                                        const COPYDATASTRUCT* data = nullptr);

// Runs `task` on the window's thread, as a sent message is handled there; waits for its result
// (0 when the window or its thread goes first).
LRESULT RunOnWindowThread(HWND window, std::function<LRESULT()> task);
}
