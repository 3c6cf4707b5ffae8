#include "tests/support/Gui/GuiTest.h"

#include "Platform/Core/WaitClock.h"

namespace TestSupport::Gui
{
void GuiTest::SetUp()
{
    Platform::UseVirtualTime();
    ASSERT_FALSE(UseDisplay(Display()).DisplayName().empty());
}
}
