// tolvar-panel-shot: whether a display can be reached, and the run command's screenshot of the
// control panel: it waits until the panel shows the pedal connected, saves the window as a PNG
// file and closes the panel with Alt+F4, as a user would.
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Core/WritableFile.h"
#include "Platform/Imaging/PngWriter.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char kUsage[] = "usage: tolvar-panel-shot COMMAND\n"
                      "  display            exits with 0 when the display that DISPLAY names can be reached\n"
                      "  shoot SECONDS PNG  waits at most SECONDS for the control panel to show the pedal\n"
                      "                     connected, saves its window as the PNG file PNG and closes the\n"
                      "                     panel with Alt+F4; exits with 1 (the last look saved) when it does not\n";

// The control panel's main window: its title (the skin's) and its class.
const char kPanelTitle[] = "Tolvar X Control Panel";
const char16_t kPanelClass[] = u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_ControlPanel";
// The skin's "LedOn" colour, which tints the attached-state light while the pedal is connected
// (and "LedAlert" red while it is not).
constexpr uint32_t kLightOn = 0xFF2EAD5B;

struct Look
{
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
};

bool Near(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16})
    {
        int difference = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
        if (difference < -24 || difference > 24)
            return false;
    }
    return true;
}

// The pedal shows as connected when the light of the attached-state button is lit: the
// button's right 10 pixels (a dot of 10) in its 180 × 18 at 12 from the window's right edge and
// 24 from its top, in the 360 pixels wide Standard skin, twice each in the Large one. Most of
// the dot's pixels have the lit colour; the unlit red one and the band around it have none.
bool ShowsPedalConnected(const Look& look)
{
    const int scale = look.Width >= 720 ? 2 : 1;
    int lit = 0;
    for (int y = 24 * scale; y < 42 * scale && y < look.Height; ++y)
        for (int x = look.Width - 22 * scale; x < look.Width - 12 * scale; ++x)
            lit += x >= 0 && Near(look.Pixels[static_cast<size_t>(y) * look.Width + x], kLightOn);
    return lit >= 40 * scale * scale;
}

bool TakeLook(Look& look)
{
    RECT area;
    if (!Platform::FindScreenWindow(kPanelTitle, area) || !Platform::ReadScreenPixels(area, look.Pixels))
        return false;
    look.Width = area.right - area.left;
    look.Height = area.bottom - area.top;
    return true;
}

// As a user closes it: the panel in front, then Alt+F4.
bool ClosePanel()
{
    HWND window = FindWindowW(kPanelClass, nullptr);
    if (!window)
        return false;
    SetForegroundWindow(window);
    bool pressed = Platform::PressKey(VK_MENU, true) && Platform::TypeKey(VK_F4);
    return Platform::PressKey(VK_MENU, false) && pressed;
}

int Shoot(int seconds, const std::string& path)
{
    // A missing folder, or a folder in the file's place, is told before the wait.
    std::string error;
    if (!Platform::CanWriteFile(path, &error))
    {
        std::fprintf(stderr, "tolvar-panel-shot: cannot write %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Look look;
    bool connected = false;
    while (!connected && std::chrono::steady_clock::now() < deadline)
    {
        connected = TakeLook(look) && ShowsPedalConnected(look);
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!look.Pixels.empty() && !Platform::Imaging::WriteArgbPng(path, look.Pixels.data(), look.Width, look.Height))
    {
        std::fprintf(stderr, "tolvar-panel-shot: cannot write %s\n", path.c_str());
        return 1;
    }
    if (!connected)
    {
        std::fprintf(stderr, "tolvar-panel-shot: the control panel %s within %d s (%s)\n",
                     look.Pixels.empty() ? "showed no window" : "did not show the pedal connected", seconds,
                     ((look.Pixels.empty() ? "nothing written to " : "its last look: ") + path).c_str());
        return 1;
    }
    if (!ClosePanel())
    {
        std::fprintf(stderr, "tolvar-panel-shot: cannot close the control panel\n");
        return 1;
    }
    return 0;
}
}

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "display")
    {
        std::vector<uint32_t> corner;
        return Platform::ReadScreenPixels({0, 0, 1, 1}, corner) ? 0 : 1;
    }
    if (arguments.size() == 3 && arguments[0] == "shoot")
    {
        int seconds = 0;
        const std::string& text = arguments[1];
        auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (failure == std::errc() && end == text.data() + text.size() && seconds > 0 && seconds <= 3600)
            return Shoot(seconds, arguments[2]);
        std::fprintf(stderr, "tolvar-panel-shot: SECONDS is a whole number from 1 to 3600, not %s\n", text.c_str());
        return 2;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
