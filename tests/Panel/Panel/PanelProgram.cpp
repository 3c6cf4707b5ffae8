/*
 * Gives the panel's tests access to what the program leaves behind and shows: its settings files,
 * the placement in the registry, and its window on the X display. The settings and registry
 * helpers open and close what they use within one call, and the X helpers likewise use a display
 * connection of their own. Waits for the window or a colour poll for up to 20000 ms. Watchdog
 * instead serves a program inside the test process, asking it to exit from a second thread.
 */
#include "tests/Panel/Panel/PanelProgram.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Registry/Registry.h"
#include "ZIZizuzorir/Application/Settings/LIniFileManager.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace PanelTest
{
namespace
{
const char16_t kProfileKey[] = u"Software\\Varneth\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_ControlPanel\\"
                               u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_ControlPanel";
// Starts with a slash because both settings paths append it directly to a folder.
const char kProductFolder[] = "/Varneth/{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";

}

const WCHAR kWindowClass[] = u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_ControlPanel";
const char kMutexName[] = "{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_ControlPanelPrevent";

std::string UserFolder()
{
    return Platform::MachineRoot() + "/users/" + std::to_string(static_cast<unsigned>(geteuid()));
}

std::string AppSettingsPath()
{
    return Platform::MachineRoot() + "/appdata" + kProductFolder + "/AppSettings.ini";
}

std::string UserSettingsPath()
{
    return UserFolder() + "/data" + kProductFolder + "/UserSettings.ini";
}

int32_t ReadSetting(const std::string& path, const char16_t* key, int32_t missing)
{
    VX::RCPtr<VX::LIniFileManager> settings(new VX::LIniFileManager);
    VX::IniFileHandle document = nullptr;
    // Starting from `missing` makes a file that does not open read the same as a key that is
    // absent.
    int32_t value = missing;
    if (settings->OpenFile(VX::StringW(path.c_str()), u"1_0_0", u"Tolvar X", document) >= 0)
        settings->GetInt(document, key, missing, value);
    settings->CloseAll();
    return value;
}

void WriteSetting(const std::string& path, const char16_t* key, int32_t value)
{
    VX::RCPtr<VX::LIniFileManager> settings(new VX::LIniFileManager);
    VX::IniFileHandle document = nullptr;
    // The folder may not exist yet when a test writes settings before the program has run.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (settings->OpenFile(VX::StringW(path.c_str()), u"1_0_0", u"Tolvar X", document) >= 0)
        settings->SetInt(document, key, value);
    settings->CloseAll();
}

std::vector<BYTE> SavedPlacement()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::vector<BYTE> bytes(256);
    // Passes the buffer's capacity in and receives the value's length. A value over 256 bytes
    // fails the query, and so reads as no placement.
    DWORD size = static_cast<DWORD>(bytes.size());
    DWORD type = 0;
    bool read = RegQueryValueExW(key, u"WP", nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    // Cuts the buffer to the stored length, for example 256 down to 44; a value of another type
    // also gives an empty result.
    bytes.resize(read && type == REG_BINARY ? size : 0);
    return bytes;
}

void SavePlacement(const std::vector<BYTE>& bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"WP", 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

HWND WaitForMainWindow(TestSupport::ChildProcess& program)
{
    HWND window = nullptr;
    TestSupport::Eventually(
        [&] {
            window = FindWindowW(kWindowClass, nullptr);
            // The program's exit ends the polling too, so a start that failed returns null without
            // using up the 20 s.
            return window || program.WaitForExit(0).has_value();
        },
        20000);
    return window;
}

bool ShowsColour(const RECT& area, uint32_t colour)
{
    std::vector<uint32_t> pixels;
    Platform::SynchronizeDisplay();
    // The match is exact, top byte included, so colours are given as 0xFF2060C0, not 0x2060C0. One
    // differing pixel makes it false.
    return Platform::ReadScreenPixels(area, pixels) &&
           std::all_of(pixels.begin(), pixels.end(), [&](uint32_t pixel) { return pixel == colour; });
}

bool WaitForColour(const RECT& area, uint32_t colour)
{
    return TestSupport::Eventually([&] { return ShowsColour(area, colour); }, 20000);
}

// `colour` must differ from what the program draws there, or the second wait could not succeed.
bool CoverAndUncover(const RECT& area, uint32_t colour)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving, framing or restacking the cover, which must fill exactly
    // the given rectangle.
    attributes.override_redirect = True;
    // The X server paints the background itself, so the cover needs no drawing code. The mask
    // drops the top byte: 0xFF2060C0 becomes 0x2060C0.
    attributes.background_pixel = colour & 0xFFFFFF;
    Window cover = XCreateWindow(display, DefaultRootWindow(display), area.left, area.top,
                                 unsigned(area.right - area.left), unsigned(area.bottom - area.top), 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    bool shown = WaitForColour(area, colour);
    XDestroyWindow(display, cover);
    XSync(display, False);
    XCloseDisplay(display);
    return shown && TestSupport::Eventually([&] { return !ShowsColour(area, colour); }, 20000);
}

void PressAltF4(HWND window)
{
    SetForegroundWindow(window);
    Platform::PressKey(VK_MENU, true);
    Platform::TypeKey(VK_F4);
    // Without this release Alt would stay down for the input that follows.
    Platform::PressKey(VK_MENU, false);
}

bool SendCloseRequestAt(POINT screen)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = DefaultRootWindow(display);
    int x = 0;
    int y = 0;
    Window target = None;
    // With the root as both source and destination the coordinates stay the same; the call serves
    // to find the root's child at that point, None where there is none.
    XTranslateCoordinates(display, root, root, screen.x, screen.y, &x, &y, &target);
    if (target != None)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With no event mask the X server delivers the event to the client that created the
        // window, even though another process sends it.
        XSendEvent(display, target, False, NoEventMask, &event);
        XSync(display, False);
    }
    XCloseDisplay(display);
    // True means that a window was found and sent the request, not that it has closed.
    return target != None;
}

Watchdog::Watchdog()
    : mThread([this] {
          std::unique_lock<std::mutex> lock(mLock);
          // The predicate absorbs spurious wakeups and a stop made before the wait began; the
          // result is false only when 60 s pass without a stop.
          if (!mDone.wait_for(lock, std::chrono::seconds(60), [this] { return mStopped; }))
              VX::GetApplicationNotificationCenter()->Post(VX::LNotification::Create(u"NID_APP_EXIT_REQ", nullptr));
      })
{
}

// The flag is set under the lock so the wakeup cannot be missed, and the inner scope frees the
// lock before join, as the thread needs it to leave its wait. Joining here keeps the thread from
// outliving the members it uses.
Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopped = true;
    }
    mDone.notify_all();
    mThread.join();
}
}
