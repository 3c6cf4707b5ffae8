#pragma once
// The stack the clock model runs on, and what each part of it says the pedal's settings are:
// tolvar-devhost on its stepped clock with a simulated pedal that has an external clock,
// recorded as the device monitor service records it; the server its client library starts;
// the panel in this process, made as the program makes it, whose engine and controls both
// say what they show, and through which the user picks: through its engine, or, when the run
// asks, in its drop-downs; and, when the run asks, an ASIO host (tolvar-asiohost) that opens
// the ASIO driver through the COM substitute after each step and reports its rate, clock and
// buffer size, and another that streams all along.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "tests/Panel/Panel/ClockModel.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ClockModel
{
// One part's word on the settings; a setting it does not hold, or could not be read, is empty.
struct Reading
{
    std::string Observer;
    std::optional<int32_t> Clock, Rate, BufferSize;
    // What the part answered, for a failure's message.
    std::string Raw;
};

// A text of decimal digits as its number; empty for any other text.
std::optional<int32_t> WholeNumber(const std::string& text);
std::string ReadingText(const Reading& reading);
std::string SettingsText(const Settings& settings);

// What in `readings` disagrees with `expected`, a line each; empty when all agree. The pedal,
// the driver and the panel hold every setting while the pedal is plugged; the server stores
// a value once it changed, so an absent stored value agrees with the settings of a fresh
// pedal; while the pedal is unplugged only the store counts, and while it is powered down the
// driver, which answers nothing then, does not; a pedal on an external clock it cannot read runs
// at that clock, whatever rate the driver holds.
std::vector<std::string> Disagreements(const Settings& expected, const std::vector<Reading>& readings);

class PanelWindow;

class Stack
{
public:
    // `pickInPanel`: the user picks the clock source and the rate in the panel's drop-downs.
    Stack(int32_t externalRate, bool pickInPanel, bool streaming);
    ~Stack();

    // The device host ready, the pedal plugged and recorded, the build installed and the
    // panel's engine connected to it: false (with the test failed) otherwise.
    bool Start();
    // The host that streams all along started, when the run has one: once the stack has
    // settled, as a host finds the driver. A host records what it streams, so each runs for
    // half a minute of the device's time; when one has ended, this starts the next.
    void StartStreaming();

    // Makes the step happen; false (with the test failed) when a part refused a request that
    // cannot be refused (the device host's controls).
    bool Apply(const Step& step);

    // Advances the device's clock by `milliseconds`.
    bool StepDeviceTime(int milliseconds);

    // The cheap readings: the pedal's status, the driver's properties through its control
    // filter, the server's stored values, the panel engine's values and what the panel's
    // window shows.
    std::vector<Reading> Read();
    // The ASIO host's report.
    Reading ReadAsio();

    // How often the panel's engine lost its connection to the server so far.
    unsigned ConnectionDrops();

    // Whether the host that streams all along has been started.
    bool Streaming() const { return mStreamingHost != nullptr; }
    // The frames the pedal has played so far (0 when it cannot say).
    unsigned long long FramesPlayed();

private:
    Reading ReadPedal();
    Reading ReadDriver();
    Reading ReadStore();
    Reading ReadPanel();
    std::string PlugText() const;
    // Runs `work` on a thread of its own while this one moves the device's clock on, a
    // millisecond at a time, until it ends; false (with the test failed) when that took more
    // than 20 s of the device's time.
    bool WhileTheClockMoves(const std::function<void()>& work);
    bool Pick(int32_t offset, const VX::Variant& value);
    bool AskPedal(const std::string& action);
    // The panel started anew while the server does not answer for `milliseconds`.
    bool StartPanelWhileTheServerStalls(int32_t milliseconds);
    // What the engine posted for the screens, delivered as the panel's GUI thread delivers it.
    void DeliverPanelNotifications();

    // The installation, the pedal's records and the server's store of this run alone, also
    // when the program runs all its seeds in one process.
    TestSupport::CaseMachineRoot mRoot;
    // The pedal's external clock.
    int32_t mExternalRate;
    bool mExternalValid = true;
    TestSupport::DeviceHostProcess mHost;
    std::string mInstance;
    VX::StringW mControlPath;
    VX::StringW mIdString;
    std::unique_ptr<PanelWindow> mPanel;
    const bool mPickInPanel;
    const bool mStreaming;
    // A host that streams on its own, in device time, answering the driver's reset requests by
    // making the driver anew until it streams again.
    std::unique_ptr<TestSupport::ChildProcess> mStreamingHost;
    VX::RCPtr<LRootModuleEngine> mEngine;
    class ConnectionWatch;
    VX::RCPtr<ConnectionWatch> mConnectionWatch;
};
}
