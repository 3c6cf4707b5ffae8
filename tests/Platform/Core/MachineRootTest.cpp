/*
 * Checks that the platform's root and run folder lie under the tests' own private root.
 */
#include "Platform/Core/MachineRoot.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

namespace
{
TEST(MachineRoot, TestsRunUnderTheirOwnRoot)
{
    EXPECT_TRUE(Platform::MachineRootIsPrivate());
    EXPECT_EQ(Platform::MachineRoot(), TestSupport::MachineRoot());
    EXPECT_EQ(Platform::RunFolder(), TestSupport::MachineRoot() + "/run");
}
}
