#include "tests/support/Gui/WindowManager.h"

#include "tests/support/Eventually.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fstream>

namespace TestSupport::Gui
{
namespace
{
bool refused = false;

int NoteRefusal(Display*, XErrorEvent* error)
{
    refused = error->error_code == BadAccess;
    return 0;
}

// Whether a client manages the screen: it holds the root's substructure redirection, which only
// one client at a time may select.
bool ScreenManaged()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSync(display, False);
    refused = false;
    XErrorHandler previous = XSetErrorHandler(NoteRefusal);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return refused;
}
}

WindowManager::WindowManager()
{
    // Windows appear where they ask to be (twm would otherwise let the user place each one), the
    // manager never grabs the server, which would stall the test's own connections, and it
    // draws with the font every X server has (it ends where its default font is missing).
    std::string configuration = MachineRoot() + "/twmrc";
    std::ofstream(configuration) << "RandomPlacement\nNoGrabServer\n"
                                 << "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                                 << "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
    // Its output goes to a log of the test's; in the C locale its fonts need no other character
    // sets than the one the server's font has.
    mProcess = std::make_unique<ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", "LC_ALL=C exec /usr/bin/twm -f \"$0\" >\"$1\" 2>&1", configuration,
                                            MachineRoot() + "/twm.log"});
    mRunning = Eventually([this] { return ScreenManaged() || mProcess->WaitForExit(0).has_value(); }, 20000) &&
               !mProcess->WaitForExit(200).has_value();
    EXPECT_TRUE(mRunning) << "twm did not manage the screen within 20 s (tools/install-deps installs it)";
}

WindowManager::~WindowManager() = default;
}
