#pragma once
// What the control panel's tests share: where the program keeps its files and its window's
// placement in the test's machine root, and waiting for its window on the test's display.
#include "Platform/Gui/GuiTypes.h"
#include "tests/support/RunProgram.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PanelTest
{
// The main window's class, and its single-instance mutex.
extern const WCHAR kWindowClass[];
extern const char kMutexName[];
// The root panel's colours in the fixture's two skins, as the screen shows them.
constexpr uint32_t kStandardBlue = 0xFF2060C0;
constexpr uint32_t kLargeGreen = 0xFF30A040;

// The folder of the test's user (TOLVAR_ROOT/users/<uid>).
std::string UserFolder();
// "AppSettings.ini" and "UserSettings.ini" where the program keeps them.
std::string AppSettingsPath();
std::string UserSettingsPath();
// An integer of section "1_0_0" of a settings file; `missing` when it has none.
int32_t ReadSetting(const std::string& path, const char16_t* key, int32_t missing);
void WriteSetting(const std::string& path, const char16_t* key, int32_t value);

// The main window's saved placement ("WP" in the user's profile); empty when none.
std::vector<BYTE> SavedPlacement();
void SavePlacement(const std::vector<BYTE>& bytes);

// The program's main window, found by its class from this process; null when none has
// answered within 20 s or the program ended.
HWND WaitForMainWindow(TestSupport::ChildProcess& program);
// Whether the screen shows the colour over the whole rectangle now; within 20 s.
bool ShowsColour(const RECT& area, uint32_t colour);
bool WaitForColour(const RECT& area, uint32_t colour);
// Lays a window of `colour` over the screen rectangle and takes it away again; true once the
// screen showed it and then no longer does there, within 20 s each. The program under it has
// then drawn that place anew, which it does only after the input sent to it before.
bool CoverAndUncover(const RECT& area, uint32_t colour);
// Presses Alt+F4 through the X server, with the X focus on the window.
void PressAltF4(HWND window);
// Sends the close request a window manager sends (WM_DELETE_WINDOW) to the top-level X window
// at the screen point, whichever process shows it.
bool SendCloseRequestAt(POINT screen);

// For a program that runs in the test process: ends it by an exit request when the test has
// not within 60 s.
class Watchdog
{
public:
    Watchdog();
    ~Watchdog();

private:
    std::mutex mLock;
    std::condition_variable mDone;
    bool mStopped = false;
    std::thread mThread;
};
}
