#include "tests/support/Gui/GuiTest.h"

#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/Messages.h"

namespace TestSupport::Gui
{
void GuiTest::SetUp()
{
    Platform::UseVirtualTime();
    ASSERT_FALSE(UseDisplay(Display()).DisplayName().empty());
    // The thread's queue as a fresh process has it: an earlier case of the process may have
    // left messages in it, a quit among them, which would end this case's first pump at once.
    MSG left;
    while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE))
    {
    }
}
}
