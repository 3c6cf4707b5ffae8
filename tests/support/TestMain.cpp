#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Death tests fork; "threadsafe" re-executes the binary so that threads started by
    // fixtures do not leave the child with locks held by threads that are gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Create the root before any test runs, so that every code path sees TOLVAR_ROOT set.
    TestSupport::MachineRoot();
    // Windows open only on an X server the test starts itself (tests/support/Gui), never on
    // the developer's display.
    unsetenv("DISPLAY");
    unsetenv("XAUTHORITY");
    unsetenv("WAYLAND_DISPLAY");
    // The console session comes from the test's own session file, also where logind runs.
    setenv("TOLVAR_LOGIND", "off", 1);
    return RUN_ALL_TESTS();
}
