#pragma once
// The fixture of GUI tests that open windows: the process runs on the virtual clock (timers
// fire and time moves only when the test advances it, from 0) and on an Xvfb of its own, with
// no quit left in the thread's message queue.
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/XvfbServer.h"

#include <gtest/gtest.h>

namespace TestSupport::Gui
{
class GuiTest : public testing::Test
{
protected:
    void SetUp() override;
    // The display the test wants; the default screen is 1280 by 1024 at 96 dots per inch.
    virtual DisplayOptions Display() const { return {}; }
};
}
