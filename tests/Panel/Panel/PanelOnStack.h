#pragma once
// The control panel as its end-to-end tests run it: the program TolvarX started as a process of
// its own under the test's Xvfb, on the installation values of this build, with the simulated
// pedal plugged into tolvar-devhost in real time and recorded as the device monitor service
// records it; the server is started by the client library inside the panel.
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "tests/support/BuildPaths.h"
#include "tests/Panel/Panel/PanelWait.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace PanelTest
{
// The main window's title.
constexpr char kPanelTitle[] = "Tolvar X Control Panel";
constexpr uint32_t kLightOn = 0xFF2EAD5B;    // the skin's "LedOn"
constexpr uint32_t kLightAlert = 0xFFD64545; // "LedAlert": the pedal not connected
// The status lights in the Standard skin's 360 × 280 window (twice each in the Large one's
// 720 × 560).
constexpr RECT kStreamingLight{338, 6, 348, 24};
constexpr RECT kAttachedLight{338, 24, 348, 42};
// Where the panel draws no text: the band above and below the status buttons, the two status
// lights (a dot image drawn 1:1), the margins beside the settings and the drop-downs' arrow ends.
constexpr RECT kPlainRegions[] = {
    {0, 0, 360, 6},   {0, 42, 360, 48},   kStreamingLight,     kAttachedLight,       {348, 48, 360, 280},
    {0, 48, 12, 280}, {324, 62, 348, 84}, {324, 94, 348, 116}, {324, 126, 348, 148},
};

RECT Scaled(const RECT& rect, int scale);
// Whether the pixel is near the colour, each channel within 24.
bool Near(uint32_t pixel, uint32_t colour);
// The pixels of the rectangle near the colour.
int CountNear(const TestSupport::Gui::Image& image, const RECT& rect, uint32_t colour);
// The top-level window of that title as the screen shows it now (with what lies over it); empty
// while there is none.
TestSupport::Gui::Image ScreenWindowLook(const std::string& title);

// A wait of the running case for its panel (PanelOnStack's `panel`), bounded as PanelWait.h
// says: `Eventually(condition, kPanelWait)`; a failure when no panel runs.
struct WhileThePanelRuns
{};
inline constexpr WhileThePanelRuns kPanelWait{};
testing::AssertionResult Eventually(const std::function<bool()>& condition, WhileThePanelRuns);

// The servers of the case's machine root: the panel's library starts one, which outlives the
// panel while the pedal is attached.
std::set<pid_t> ServersOfThisRoot();
void KillServersOfThisRoot();

// The panel started with the arguments, its debug output (which goes to its standard error)
// written into the file `log`.
std::unique_ptr<TestSupport::ChildProcess> StartLoggedPanel(const std::vector<std::string>& arguments,
                                                            const std::string& log);
std::string ReadText(const std::string& path);
// A copy of the panel's skin source tree, with the skin editor's skin, as the folder `name` in
// `folder` (the test process's root by default).
std::string CopyOfTheSkin(const std::string& name, const std::string& folder = TestSupport::MachineRoot());

class PanelOnStack : public TestSupport::Gui::GuiTest
{
protected:
    // The pointer away from the windows, the build installed, the pedal plugged and recorded
    // (unless the case has none).
    void SetUp() override;
    // The panel ended, the pedal's record removed and the root's servers killed.
    void TearDown() override;

    // Options of the plugged pedal after its identity (" external-clock=on ...").
    virtual std::string PedalOptions() const { return ""; }
    // False for a device host running with no pedal plugged, and none ever recorded.
    virtual bool PedalPluggedAtStart() const { return true; }

    // The panel's window as the screen shows it now; empty while it has none.
    static TestSupport::Gui::Image Look() { return ScreenWindowLook(kPanelTitle); }
    // 2 for the Large skin's window, else 1.
    static int Scale(const TestSupport::Gui::Image& image) { return image.Width >= 720 ? 2 : 1; }
    static bool LightLit(const TestSupport::Gui::Image& image, const RECT& light, uint32_t colour);
    // The panel's look once the attached-state light shows `colour` (while the panel runs: it
    // starts the server, which opens the pedal).
    TestSupport::Gui::Image AwaitAttachedLight(uint32_t colour);

    // The installation, the pedal's records and the panel's settings of this case alone.
    TestSupport::CaseMachineRoot root;
    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {}};
    std::string instance;
    VX::StringW controlPath;
    // The pedal's instance as the service recorded it (DeviceIdString).
    VX::StringW idString;
    std::unique_ptr<TestSupport::ChildProcess> panel;
};
}
