// The test display when one process runs several cases, as a run of a whole test program does:
// each set of options has a server of its own that the calling thread moves to, and each case
// finds the pointer where a fresh server has it.
#include "tests/support/Gui/XvfbServer.h"

#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/DeviceContext.h"
#include "Platform/Gui/SystemMetrics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TestSupport::Gui
{
namespace
{
TEST(UseDisplayTest, OtherOptionsMoveTheThreadToAServerWithThemAndBack)
{
    const XvfbServer& first = UseDisplay();
    ASSERT_FALSE(first.DisplayName().empty());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    const XvfbServer& small = UseDisplay({800, 600, 160, false});
    ASSERT_FALSE(small.DisplayName().empty());
    EXPECT_NE(small.DisplayName(), first.DisplayName());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 160);
    EXPECT_EQ(std::string(std::getenv("DISPLAY")), small.DisplayName());
    EXPECT_EQ(&UseDisplay(), &first);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(std::string(std::getenv("DISPLAY")), first.DisplayName());
}

// The second case shows the first one's pointer only when both run in one process, in this
// order (as the whole program runs them).
TEST(UseDisplayTest, ACaseLeavesThePointerInACorner)
{
    ASSERT_FALSE(UseDisplay().DisplayName().empty());
    ASSERT_TRUE(SetCursorPos(3, 4));
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 3);
    EXPECT_EQ(at.y, 4);
}

TEST(UseDisplayTest, TheNextCaseFindsThePointerAtTheScreensCentre)
{
    ASSERT_FALSE(UseDisplay().DisplayName().empty());
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 640);
    EXPECT_EQ(at.y, 512);
}
}
}
