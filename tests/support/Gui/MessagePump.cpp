/*
 * Empties the calling thread's message queue in passes, with an idle call between them. The clock
 * and child process helpers are loops around that pump: one moves virtual time before each
 * pumping, the other waits briefly for the program after it. The pump and the wait for a program
 * are bounded, so a stuck test fails.
 */
#include "tests/support/Gui/MessagePump.h"

#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/Mfc/WinApp.h"

#include <gtest/gtest.h>

namespace TestSupport::Gui
{
namespace
{
// More than this in one pass means a window keeps asking for messages (a WM_PAINT never
// validated, a message that posts itself): the test fails instead of hanging.
constexpr int kMessagesPerPass = 100000;
}

int PumpMessages(const std::function<bool(LONG)>& idle, int maxPasses)
{
    int dispatched = 0;
    for (LONG pass = 0; pass < maxPasses; ++pass)
    {
        Platform::SynchronizeDisplay();
        MSG message;
        int inPass = 0;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                // The quit message has been taken off the queue, so it is posted again for an
                // outer loop to see.
                PostQuitMessage(static_cast<int>(message.wParam));
                return dispatched;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            ++dispatched;
            if (++inPass == kMessagesPerPass)
            {
                ADD_FAILURE() << "the queue never runs empty (last message " << message.message << ")";
                return dispatched;
            }
        }
        bool more;
        if (idle)
            more = idle(pass);
        else if (CWinApp* app = AfxGetApp())
            more = app->OnIdle(pass) != FALSE;
        else
            more = false;
        if (!more)
            break;
    }
    return dispatched;
}

void AdvanceClock(DWORD milliseconds, DWORD step)
{
    while (milliseconds > 0)
    {
        // The last step is cut short: 25 ms in steps of 10 advances by 10, 10 and 5. The step must
        // be above 0 or the loop never ends.
        DWORD now = std::min(step, milliseconds);
        Platform::AdvanceVirtualTime(now);
        milliseconds -= now;
        PumpMessages();
    }
}

int PumpUntilExit(ChildProcess& program)
{
    // 1000 waits of 10 ms give the 10 s limit.
    for (int i = 0; i < 1000; ++i)
    {
        PumpMessages();
        if (auto code = program.WaitForExit(10))
            return *code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}
}
