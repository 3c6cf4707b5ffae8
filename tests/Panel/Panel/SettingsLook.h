#pragma once
// What the panel shows when it shows what the pedal holds, derived from the pedal's state rather
// than from what some panel showed: the driver's values read through the pedal's control filter
// (its clock sources and the one selected, its rates and the rate the device runs at, the
// buffer sizes it takes and the one it uses, its clock status and streaming state), told as
// its server tells them to the device screens, which this process makes as the program makes
// them (ScriptedScreens) on the test's display; their window is what the panel must come to.
#include "tests/support/Gui/Image.h"

#include <string>

namespace PanelTest
{
// The Standard skin's window showing the settings of the pedal `instance` of the test's device
// host as they are now; an empty image (with the test failed) when the driver cannot say. The
// screens' window, shown for it, takes the focus from a panel that runs meanwhile.
TestSupport::Gui::Image LookOfThePedalsSettings(const std::string& instance);
}
