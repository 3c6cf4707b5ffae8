/*
 * Runs the control panel inside the test's process and works it as a user would: clicks go in
 * through the input object, and the texts its controls show come back as a Reading. Start builds
 * the application, the window and the input, and must have succeeded before PickRow, which uses
 * the input unchecked. Idle pumps the panel's messages, so PickRow and Read call it before they
 * look at a control.
 */
#include "tests/Panel/Panel/ClockModelPanel.h"

#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Application/OSWindow.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/XvfbServer.h"

#include <gtest/gtest.h>

namespace ClockModel
{
using namespace TestSupport;
using namespace TestSupport::Gui;

namespace
{
const std::string kSettings = "viewDevice/panelDriverStandardProperties/";
const std::string kClockBox = kSettings + "comboBoxClockSource";
const std::string kRateBox = kSettings + "panelSampleRate/comboBoxSampleRate";
const std::string kBufferSize = kSettings + "panelBufferSize/labelValue";
// The clock sources' names in the list, by index.
const char* const kClockNames[] = {"Internal", "Coaxial Digital"};
}

// The input is made last because it needs the window's handle and the root control. An early
// return leaves whatever was made so far to the destructor, which checks for each part.
bool PanelWindow::Start()
{
    if (UseDisplay().DisplayName().empty())
    {
        ADD_FAILURE() << "no display for the panel";
        return false;
    }
    VX::RCPtr<VX::LControlFactory> factory = VX::LControlFactory::Create(u"Tolvar X");
    EXPECT_GE(factory->LoadApplicationDescriptor(VX::StringW(SourcePath("Panel/Panel/Skin").c_str()), 9), 0);
    mApp = new LApplication(factory, VX::CreateFrameworkStringTable(), u"TolvarX");
    // GDI+: Xvfb offers no OpenGL.
    if (mApp->RunApplicationStartup() != S_OK || mApp->CreateMainWindow(1) != S_OK)
    {
        ADD_FAILURE() << "the panel did not start";
        return false;
    }
    VX::RCPtr<VX::LRootWindow> window = mApp->GetRootWindow(0);
    if (!window || window->CreateRootControl(u"mainControl") < 0)
    {
        ADD_FAILURE() << "the panel has no main control";
        return false;
    }
    mApp->GetMainWindow()->ShowWindow(SW_SHOW);
    mInput.emplace(mApp->GetMainWindow()->m_hWnd, window->GetRootControl(), InputRoute::XTest);
    return true;
}

// The input goes first, as it was given the window and its root control. Idle then runs what the
// destroyed window left in the queue while the application still exists to handle it; only after
// that is it shut down and released.
PanelWindow::~PanelWindow()
{
    mInput.reset();
    if (mApp && mApp->GetMainWindow())
        mApp->GetMainWindow()->DestroyWindow();
    Idle();
    if (mApp)
        mApp->RunApplicationShutdown();
    mApp = nullptr;
}

void PanelWindow::Idle()
{
    PumpMessages([this](LONG count) { return mApp && mApp->ProcessIdle(count == 0); });
}

std::string PanelWindow::TextOf(const std::string& path) const
{
    VX::RCPtr<VX::LControl> control = mInput ? mInput->Find(path) : nullptr;
    // The placeholder is neither a clock's name nor a number, so Read leaves that setting empty
    // and shows the missing path in Raw.
    return control ? control->GetText().ToNarrow().GetString() : "<missing " + path + ">";
}

bool PanelWindow::PickRow(bool clock, int row)
{
    const std::string box = clock ? kClockBox : kRateBox;
    const std::string item = box + "/listBox/ItemControl" + std::to_string(row);
    const bool offered = Eventually(
        [&] {
            Idle();
            VX::RCPtr<VX::LControl> control = mInput->Find(box);
            return control && control->IsEnabled(true) && !control->GetText().IsEmpty();
        },
        30000);
    EXPECT_TRUE(offered) << box << " is not offered";
    if (!offered || !mInput->Click(box))
        return false;
    // The list opens on a later pass of the panel's, later still on a busy machine: the click
    // waits for the row to lie under the pointer (a press that would miss makes no input).
    const bool picked = Eventually(
        [&] {
            Idle();
            return mInput->Click(item);
        },
        30000);
    EXPECT_TRUE(picked) << "no row " << row << " in " << box << " within 30 s";
    // Runs the messages the click caused before the caller looks at the result.
    Idle();
    return picked;
}

Reading PanelWindow::Read()
{
    Idle();
    Reading reading;
    reading.Observer = "panel's window";
    const std::string clock = TextOf(kClockBox), rate = TextOf(kRateBox), frames = TextOf(kBufferSize);
    // Only an exact name gives an index; any other text leaves Clock empty.
    for (int32_t index = 0; index < 2; ++index)
        if (clock == kClockNames[index])
            reading.Clock = index;
    // Digits alone count: a text such as "48000 Hz" would give no value.
    reading.Rate = WholeNumber(rate);
    reading.BufferSize = WholeNumber(frames);
    reading.Raw = "\"" + clock + "\", \"" + rate + "\", \"" + frames + "\"";
    return reading;
}
}
