#include "tests/support/Gui/GuiTest.h"

#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/Messages.h"

namespace TestSupport::Gui
{
void GuiTest::SetUp()
{
    Platform::UseVirtualTime();
    ASSERT_FALSE(UseDisplay(Display()).DisplayName().empty());
    // A quit an earlier case of the process left (its program asked to end) would end this
    // case's first pump at once. Only the quit is taken: the rest belongs to windows that case
    // may have left, and a paint comes back on every look until its window is painted.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
    {
    }
}
}
