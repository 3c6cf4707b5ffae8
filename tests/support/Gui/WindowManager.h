#pragma once
// A window manager on the test's display: twm, a small reparenting one from Debian that puts a
// title bar and a border around each top-level window, as the window managers of users' desktops
// do. Started with a configuration of the test's own (no menus, no interactive placement), and
// stopped when the object goes.
#include "tests/support/RunProgram.h"

#include <memory>

namespace TestSupport::Gui
{
class WindowManager
{
public:
    // Starts it on the process's display (DISPLAY) and waits until it manages the screen; the
    // test fails, naming what was missing, when that has not happened within 20 s.
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Running() const { return mRunning; }

private:
    std::unique_ptr<ChildProcess> mProcess;
    bool mRunning = false;
};
}
