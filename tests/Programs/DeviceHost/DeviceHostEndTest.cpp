// How a test ends a device host: whether it calls Terminate and checks the status or lets the
// host go at its end, a driver that leaves pool memory behind fails it.
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
// A test's host with `driver`, started and let go at the end of its scope.
void LetHostGo(const std::string& driver)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"),
                                        {"--stepped", "--driver", TestSupport::BuiltFile(driver)});
    ASSERT_EQ(host.FirstLine(), "ready");
}

TEST(DeviceHostEnd, ALeakFailsATestThatEndsTheHostItself)
{
    TestSupport::DeviceHostProcess host(
        TestSupport::BuiltFile("tolvar-devhost"),
        {"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_leaking_driver.so")});
    ASSERT_EQ(host.FirstLine(), "ready");
    // The host's own status for a leak is 3; a build with a leak checker may end it with the
    // checker's status first. Either is what a test's EXPECT_EQ(host.Terminate(), 0) refuses.
    EXPECT_NE(host.Terminate(), 0);
}

TEST(DeviceHostEnd, ALeakFailsATestThatLetsTheHostGo)
{
    EXPECT_NONFATAL_FAILURE(LetHostGo("libtolvar_test_leaking_driver.so"), "did not end cleanly");
    LetHostGo("libtolvar_test_driver.so"); // a clean end fails nothing
}
}
