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
    // Windows appear where they ask to be (twm would otherwise let the user place each one), and
    // the manager never grabs the server, which would stall the test's own connections.
    std::string configuration = MachineRoot() + "/twmrc";
    std::ofstream(configuration) << "RandomPlacement\nNoGrabServer\nNoMenuShadows\n";
    mProcess = std::make_unique<ChildProcess>("/usr/bin/twm", std::vector<std::string>{"-f", configuration});
    if (!mProcess->Started())
    {
        ADD_FAILURE() << "cannot start twm (tools/install-deps installs it)";
        return;
    }
    mRunning = Eventually([] { return ScreenManaged(); }, 20000);
    EXPECT_TRUE(mRunning) << "twm did not take the screen within 20 s";
}

WindowManager::~WindowManager()
{
    mProcess.reset();
}
}
