#pragma once
// The sample rate of a simulated pedal changed over and over, alternating 44.1 and 48 kHz,
// and the time until another client is told the device's new rate: through the server (and so
// the driver), and on the driver alone for reference.
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/PipeTestClient.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The device's rate as clients set it, a double in Hz.
constexpr int32_t kSampleRate = 4;

// A pedal plugged into tolvar-devhost running on the real clock, recorded as the device
// monitor records its arrival; recorded removed again at the latest when it goes, so that a
// server of it ends on its own once its clients have gone.
class PluggedPedal
{
public:
    // Starts the host (`deviceHost`, the program) in the machine root of this process, plugs
    // and records the pedal, and lets it settle.
    explicit PluggedPedal(const std::string& deviceHost);
    ~PluggedPedal();
    PluggedPedal(const PluggedPedal&) = delete;
    PluggedPedal& operator=(const PluggedPedal&) = delete;

    // The instance's device id text as the server and its clients name it; empty when the
    // host did not take the pedal or its arrival was not recorded.
    const VX::StringW& IdString() const { return mIdString; }
    // The control filter's interface path.
    const std::u16string& ControlPath() const { return mControlPath; }
    // Records the pedal removed as the device monitor does, then waits until `told`, a client
    // of the server, hears that the device went: the server has let go of the driver by then,
    // so the host can end under it. False when that was not heard.
    bool RecordRemoval(TestSupport::PipeTestClient& told);

private:
    TestSupport::DeviceHostProcess mHost;
    std::u16string mControlPath;
    VX::StringW mIdString;
};

// Each round sets the rate the pedal does not run at (a rate it already has changes nothing
// and is not reported) with `setRate`, a client of the server, and ends when `other` is told
// the rate list the device reports with the new rate current. Round times in nanoseconds;
// empty when a round failed (said on stderr).
std::vector<double> ServerRateRounds(const std::function<bool(double)>& setRate, TestSupport::PipeTestClient& other,
                                     int rounds);

// The same rounds on the driver alone: one handle on the control filter sets the rate, and
// each ends when another handle has been signalled the device's change and has read the new
// rate. Round times in nanoseconds; empty when a round failed (said on stderr).
std::vector<double> DriverRateRounds(const std::u16string& controlPath, int rounds);
