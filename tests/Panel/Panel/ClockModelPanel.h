#pragma once
// The control panel in the clock model's process, made as the program makes it (its application
// class with the real parameter engine, our skin, the main window with "mainControl") on the
// test's Xvfb: the user picks the clock source and the rate in its drop-downs through XTest,
// and what its controls show is read back.
#include "Panel/Panel/UI/Common/Application.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "tests/Panel/Panel/ClockModelStack.h"
#include "tests/support/Gui/ControlInput.h"

#include <optional>
#include <string>

namespace ClockModel
{
class PanelWindow
{
public:
    // The panel shown, once the build is installed and the pedal recorded; false (with the
    // test failed) otherwise.
    bool Start();
    // Its window and application ended.
    ~PanelWindow();

    VX::RCPtr<LRootModuleEngine> Engine() const { return LApplication::GetRunningEngine(); }
    // The panel's messages and idle passes, as its GUI thread runs them.
    void Idle();
    // Opens the drop-down of the clock source (`clock`) or the rate and picks its row `row`
    // (from 1) once the panel offers it (within 30 s): whether it could.
    bool PickRow(bool clock, int row);
    // What its clock source, sample rate and buffer size show.
    Reading Read();

private:
    std::string TextOf(const std::string& path) const;

    // The program's host, which the application object needs; its own start-up is not run.
    VX::MFCFrameworkApp<LApplication> mProgramHost;
    VX::RCPtr<LApplication> mApp;
    std::optional<TestSupport::Gui::ControlInput> mInput;
};
}
