// The control panel end to end, as a user meets it: the program TolvarX with its own skin,
// started as its own process under the test's Xvfb, on the installation values of this build,
// with the simulated pedal plugged into tolvar-devhost in real time and recorded as the device
// monitor service records it; the server is started by the client library inside the panel.
// What the screen shows is compared with reviewed reference images where the panel draws no
// text (solid fills and images drawn 1:1); input arrives through XTest. Texts are read back
// from the panel run in this process, on the real engine, as the program starts it.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "Panel/Panel/UI/Common/Application.h"
#include "tests/Panel/Panel/PanelOnStack.h"
#include "tests/Panel/Panel/PanelProgram.h"
#include "tests/Panel/Panel/SettingsLook.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/WindowState.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Tesswatch/Common/InstanceRecords.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Application/OSWindow.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ForeignClipboard.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Installation.h"
#include "tests/support/InstanceKeyPath.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <chrono>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace
{
using namespace TestSupport;
using namespace TestSupport::Gui;
using namespace PanelTest;

// Places in the Standard skin's 360 × 280 window (twice each in the Large one's 720 × 560).
constexpr POINT kClockSourceBox{240, 73};
constexpr POINT kSampleRateBox{240, 105};
constexpr POINT kBufferSizeUp{281, 137}; // "+" of the stepped buffer sizes
// What the three settings show, inside the frames that focus draws: the clock source's and the
// sample rate's texts, the buffer size's slider and value.
constexpr RECT kSettingValues[] = {{134, 64, 322, 82}, {134, 96, 322, 114}, {158, 126, 268, 148}, {296, 126, 348, 148}};
// The three settings' drop-downs, a row each (the buffer sizes' offered in one until a range
// comes): where their text goes and their arrow end.
const struct
{
    std::string Path;
    RECT Text, Arrow;
} kSettingBoxes[] = {
    {"viewDevice/panelDriverStandardProperties/comboBoxClockSource", {134, 64, 322, 82}, {324, 62, 348, 84}},
    {"viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate",
     {134, 96, 322, 114},
     {324, 94, 348, 116}},
    {"viewDevice/panelDriverStandardProperties/panelBufferSize/comboBoxBuffer",
     {134, 128, 322, 146},
     {324, 126, 348, 148}},
};
// The line of the clock warnings, which starts with a dot of the skin's "Warning" colour.
constexpr RECT kClockWarningDot{12, 190, 40, 210};
constexpr uint32_t kWarningColour = 0xFFB25E09;
// The drop-down list opens below its box, inside a 1 pixel frame, with rows of 18.
constexpr int kClockSourceListTop = 85;
constexpr int kSampleRateListTop = 117;
constexpr int kListRow = 18;

// The rectangle's pixels as an image of their own; an empty image when the rectangle is not all
// in the image.
Image Part(const Image& image, const RECT& region)
{
    Image part;
    if (region.left < 0 || region.top < 0 || region.right > image.Width || region.bottom > image.Height)
        return part;
    part.Width = region.right - region.left;
    part.Height = region.bottom - region.top;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            part.Pixels.push_back(image.At(x, y));
    return part;
}

// Whether the Standard skin's window shows the drop-down of the arrow end disabled: drawn as the
// clock source's is while the pedal is unplugged.
bool DrawnDisabled(const Image& look, const RECT& arrow)
{
    static const Image disabled =
        Part(LoadPng(SourcePath("tests/Panel/Panel/Fixture/Screens/Standard-unplugged.png")), kSettingBoxes[0].Arrow);
    return RegionsMatch(Part(look, arrow), disabled, {0, 0, disabled.Width, disabled.Height});
}

// Whether the Standard skin's window shows no text in the rectangle.
bool DrawnEmpty(const Image& look, const RECT& text)
{
    return look.Width == 360 && !InkBox(look, text, look.At(text.left, text.top));
}

// The line the panel's start writes on its debug output: where its description came from and its
// skins.
std::string SkinsLine(const std::string& log)
{
    std::string text = ReadText(log);
    size_t at = text.find("Skin description from ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

class PanelEndToEnd : public PanelOnStack
{
protected:
    void StartPanel() { panel = std::make_unique<ChildProcess>(BuiltFile("TolvarX"), std::vector<std::string>{}); }

    static bool PlainRegionsEqual(const Image& look, const Image& reference)
    {
        return std::all_of(std::begin(kPlainRegions), std::end(kPlainRegions), [&](const RECT& region) {
            return RegionsMatch(look, reference, Scaled(region, Scale(look)));
        });
    }

    // Compared with the reference image `name` where the panel draws no text.
    static void ExpectLooksLike(const Image& look, const std::string& name)
    {
        Image reference = GoldenImage(SourcePath("tests/Panel/Panel/Fixture/Screens/" + name), look);
        ASSERT_EQ(look.Width, reference.Width);
        ASSERT_EQ(look.Height, reference.Height);
        for (const RECT& region : kPlainRegions)
            EXPECT_TRUE(RegionsEqual(look, reference, Scaled(region, Scale(look))));
    }

    // The screen, once it shows the window as the reference image `name`: the light a test
    // waited for can be drawn before the rest of the window has caught up.
    static void ExpectComesToLookLike(const std::string& name)
    {
        const Image reference = LoadPng(SourcePath("tests/Panel/Panel/Fixture/Screens/" + name));
        Image look;
        const testing::AssertionResult came =
            Eventually([&] { return PlainRegionsEqual(look = Look(), reference); }, kPanelWait);
        EXPECT_TRUE(came) << "the look of " << name;
        if (came)
            ExpectLooksLike(look, name);
    }

    // A click where the Standard skin's window has the point (scaled in the Large one).
    static void Click(const RECT& window, POINT point, int scale)
    {
        Platform::MovePointer(window.left + point.x * scale, window.top + point.y * scale);
        Platform::ClickButton(1);
    }

    std::string Pedal(const std::string& field) { return host.PedalField(instance, field); }

    // Opens the drop-down at `box` whose list starts at `listTop` and picks its row `row`.
    void PickRow(const Image& look, POINT box, int listTop, int row)
    {
        RECT window;
        ASSERT_TRUE(Platform::FindScreenWindow(kPanelTitle, window));
        int scale = Scale(look);
        Click(window, box, scale);
        RECT list = Scaled({132, listTop, 348, listTop + 2 * kListRow}, scale);
        EXPECT_TRUE(Eventually([&] { return RegionDiffers(look, Look(), list); }, kPanelWait)) << "the list opened";
        Click(window, {box.x, listTop + row * kListRow + kListRow / 2}, scale);
    }

    // The row `row` of the drop-down at `box` picked while the pedal is powered down, where it
    // takes no setting: from the panel showing the pedal's settings, the panel takes the pick back
    // at once (once the list has closed, the click handled, the list's place and the drop-down's
    // text `text` come to show what they showed before), shows the pedal's settings after the
    // resume, and the server stores nothing the pedal did not take.
    void ExpectAPickWhilePoweredDownTakenBack(POINT box, int listTop, int row, const RECT& text)
    {
        ExpectShowsThePedalsSettings();
        const std::map<std::string, VX::Variant> stored = StoredValues();
        ASSERT_EQ(host.Ask("pedal " + instance + " suspend").rfind("ok ", 0), 0u);
        const Image before = Look();
        ASSERT_NO_FATAL_FAILURE(PickRow(before, box, listTop, row));
        const RECT list = Scaled({132, listTop, 348, listTop + 2 * kListRow}, Scale(before));
        EXPECT_TRUE(Eventually(
            [&] {
                const Image look = Look();
                return RegionsMatch(look, before, list) && RegionsMatch(look, before, text);
            },
            kPanelWait))
            << "the pick taken back";
        ASSERT_EQ(host.Ask("pedal " + instance + " resume").rfind("ok ", 0), 0u);
        ExpectShowsThePedalsSettings();
        EXPECT_EQ(StoredValues(), stored) << "nothing the pedal did not take is stored";
    }

    // The panel showing what the pedal holds now: its settings as they look derived from the
    // pedal's state.
    void ExpectShowsThePedalsSettings()
    {
        const Image expected = LookOfThePedalsSettings(instance);
        ASSERT_EQ(expected.Width, 360) << "the settings' look derived from the pedal";
        EXPECT_TRUE(Eventually(
            [&] {
                const Image look = Look();
                return std::all_of(std::begin(kSettingValues), std::end(kSettingValues),
                                   [&](const RECT& value) { return RegionsMatch(look, expected, value); });
            },
            kPanelWait))
            << "the panel showing the pedal's settings";
    }

    // The values the server stored for the pedal ("Param" and the offset of a setting), by name.
    std::map<std::string, VX::Variant> StoredValues() const
    {
        VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, TestSupport::InstanceKeyPath(idString), 0);
        VX::StringArrayT names;
        key.GetValueNames(names);
        std::map<std::string, VX::Variant> values;
        for (uint32_t i = 0; i < names.GetCount(); ++i)
            if (names.GetAt(i)->StartsWith(VX::StringW(u"Param")))
                key.GetValue(*names.GetAt(i), values[names.GetAt(i)->ToNarrow().GetString()]);
        return values;
    }

    // The stored values but the rate, when it is the rate the pedal runs at: the server stores
    // the rate it reads from the pedal when it reads it, and a rate an external clock set is read
    // only when a client asks for it, as the panel does at its start. That is the pedal's own value,
    // not a change of the user's choices.
    std::map<std::string, VX::Variant> WithoutThePedalsRate(std::map<std::string, VX::Variant> values)
    {
        auto rate = values.find("Param00004");
        if (rate != values.end() && std::to_string(rate->second.GetInt64()) == Pedal("rate"))
            values.erase(rate);
        return values;
    }

    // The names of the values that differ between `before` and `after`, with both.
    static std::string ChangedValues(const std::map<std::string, VX::Variant>& before,
                                     const std::map<std::string, VX::Variant>& after)
    {
        auto shown = [](const std::map<std::string, VX::Variant>& values, const std::string& name) {
            auto found = values.find(name);
            return found == values.end() ? std::string("(none)") : std::to_string(found->second.GetInt64());
        };
        std::set<std::string> names;
        for (const auto& [name, value] : before)
            names.insert(name);
        for (const auto& [name, value] : after)
            names.insert(name);
        std::string text;
        for (const std::string& name : names)
            if (shown(before, name) != shown(after, name))
                text += " " + name + " " + shown(before, name) + " -> " + shown(after, name);
        return text;
    }

    // The panel closed and started again on the pedal whose settings the user chose in it: from
    // the start until the panel shows the pedal's settings (as they look derived from the
    // pedal's state, not from what the panel before showed), and for 5 s after the start at
    // least, the pedal keeps them (`kept`) and the server's stored values stay.
    void ExpectAStartOfThePanelKeepsThePedalsSettings(const std::function<bool()>& kept)
    {
        // Away from the panel: no hover, no tool tip.
        Platform::MovePointer(0, 0);
        const std::map<std::string, VX::Variant> stored = StoredValues();
        ASSERT_FALSE(stored.empty()) << "the user's choices are stored";
        ASSERT_TRUE(kept()) << host.Ask("pedal " + instance);
        panel.reset();
        ASSERT_TRUE(TestSupport::Eventually([] { return Look().Pixels.empty(); })) << "the panel ended";
        const Image expected = LookOfThePedalsSettings(instance);
        ASSERT_EQ(expected.Width, 360) << "the settings' look derived from the pedal";
        ASSERT_TRUE(TestSupport::Eventually([] { return Look().Pixels.empty(); })) << "the screens made here went";
        const auto started = std::chrono::steady_clock::now();
        StartPanel();
        bool shown = false;
        std::string changed;
        EXPECT_TRUE(Eventually(
            [&] {
                if (!kept())
                    changed = "the pedal's settings changed: " + host.Ask("pedal " + instance);
                else if (const auto now = StoredValues(); WithoutThePedalsRate(now) != WithoutThePedalsRate(stored))
                    changed = "the server stored a change:" + ChangedValues(stored, now);
                const Image look = Look();
                shown = shown || std::all_of(std::begin(kSettingValues), std::end(kSettingValues),
                                             [&](const RECT& value) { return RegionsMatch(look, expected, value); });
                return !changed.empty() ||
                       (shown && std::chrono::steady_clock::now() - started >= std::chrono::seconds(5));
            },
            kPanelWait))
            << "the panel showing the pedal's settings, 5 s after its start";
        EXPECT_EQ(changed, "");
    }

    // "+" of the buffer size, from the pedal's 256: the server stores the next size.
    void StepBufferSizeUp()
    {
        RECT window;
        ASSERT_TRUE(Platform::FindScreenWindow(kPanelTitle, window));
        Click(window, kBufferSizeUp, 1);
        ASSERT_TRUE(Eventually([&] { return StoredValues()["Param00002"] == VX::Variant(int32_t{272}); }, kPanelWait));
    }

    // The buffer size the driver streams with, as a host reads it from the driver.
    std::string DriverBufferSize()
    {
        ProgramResult run = RunProgram(BuiltFile("tolvar-asiohost"), {"--seconds", "1"});
        size_t at = run.Output.find("streaming: ");
        return at == std::string::npos ? run.Output + run.Errors
                                       : run.Output.substr(at + 11, run.Output.find(' ', at + 11) - at - 11);
    }
};

// As the run command looks at the panel without a display of the user's: it waits for the
// pedal to show as connected, saves the window and closes the panel with Alt+F4; the panel ends
// with 0. The saved window is the Standard skin's with the pedal attached and not streaming.
TEST_F(PanelEndToEnd, TheRunCommandsLookSeesThePedalConnectedAndClosesThePanel)
{
    StartPanel();
    std::string shot = MachineRoot() + "/panel.png";
    ProgramResult look = RunProgram(BuiltFile("tolvar-panel-shot"), {"shoot", "60", shot});
    EXPECT_EQ(look.ExitCode, 0) << look.Errors;
    EXPECT_EQ(AwaitPanelExit(*panel), 0) << "Alt+F4 ends the panel";
    Image saved = LoadPng(shot);
    ASSERT_EQ(saved.Width, 360) << "the Standard skin at 96 dots per inch";
    ExpectLooksLike(saved, "Standard-attached.png");
    EXPECT_FALSE(LightLit(saved, kStreamingLight, kLightOn)) << "not streaming";
}

// Given a copy of its skin source tree, the panel loads the description from there, the skin
// editor's skin with it as a third skin, and looks as with the description built into it.
TEST_F(PanelEndToEnd, WithACopyOfItsSkinSourceItLooksAsWithItsOwnSkinAndHoldsTheEditorsSkin)
{
    const std::string copy = CopyOfTheSkin("skin source copy");
    const std::string log = MachineRoot() + "/panel.log";
    panel = StartLoggedPanel({"-SKIN_SOURCE=" + copy}, log);
    std::string shot = MachineRoot() + "/panel.png";
    ProgramResult look = RunProgram(BuiltFile("tolvar-panel-shot"), {"shoot", "60", shot});
    EXPECT_EQ(look.ExitCode, 0) << look.Errors;
    EXPECT_EQ(AwaitPanelExit(*panel), 0) << "Alt+F4 ends the panel";
    EXPECT_EQ(SkinsLine(log), "Skin description from " + copy + ", skins: Standard, Large, Framework.Skinning")
        << ReadText(log);
    Image saved = LoadPng(shot);
    ASSERT_EQ(saved.Width, 360) << "the Standard skin at 96 dots per inch";
    ExpectLooksLike(saved, "Standard-attached.png");
}

TEST_F(PanelEndToEnd, TheRunCommandsLookFailsWhileThePedalIsNotShown)
{
    ASSERT_EQ(host.Ask("unplug " + instance), "ok");
    StartPanel();
    std::string shot = MachineRoot() + "/panel.png";
    ProgramResult look = RunProgram(BuiltFile("tolvar-panel-shot"), {"shoot", "20", shot});
    EXPECT_EQ(look.ExitCode, 1);
    EXPECT_NE(look.Errors.find("did not show the pedal connected"), std::string::npos) << look.Errors;
    EXPECT_FALSE(panel->WaitForExit(0).has_value()) << "the panel is left to the caller";
}

TEST_F(PanelEndToEnd, ShowsThePedalUnpluggedAsNotConnected)
{
    StartPanel();
    AwaitAttachedLight(kLightOn);
    ASSERT_EQ(host.Ask("unplug " + instance), "ok");
    InstanceRecords::RecordRemoval(controlPath);
    AwaitAttachedLight(kLightAlert);
    ExpectComesToLookLike("Standard-unplugged.png");
}

// While the pedal is unplugged nothing the user clicks can reach it: the buffer-size panel is
// disabled with the other two, a click on its "+" shows no size the pedal does not have, and once
// the pedal is back the panel shows the size it streams with.
TEST_F(PanelEndToEnd, AClickWhileThePedalIsUnpluggedShowsNoSizeThePedalDoesNotHave)
{
    StartPanel();
    AwaitAttachedLight(kLightOn);
    ExpectComesToLookLike("Standard-attached.png");
    const Image attached = Look();
    ASSERT_EQ(host.Ask("unplug " + instance), "ok");
    InstanceRecords::RecordRemoval(controlPath);
    AwaitAttachedLight(kLightAlert);
    ExpectComesToLookLike("Standard-unplugged.png");
    const Image unplugged = Look();
    RECT window;
    ASSERT_TRUE(Platform::FindScreenWindow(kPanelTitle, window));
    Click(window, kBufferSizeUp, 1);
    // Once the panel has drawn the buffer-size row anew it has handled the click: it looks as
    // before it.
    const RECT bufferSizeRow{12, 126, 348, 148};
    ASSERT_TRUE(PanelTest::CoverAndUncover({window.left + bufferSizeRow.left, window.top + bufferSizeRow.top,
                                            window.left + bufferSizeRow.right, window.top + bufferSizeRow.bottom},
                                           0xFFFF00FF));
    const Image afterClick = Look();
    ExpectLooksLike(afterClick, "Standard-unplugged-after-click.png");
    EXPECT_TRUE(RegionsEqual(afterClick, unplugged, {0, 0, 360, 280})) << "the click changed nothing the panel shows";
    // The pedal plugged again: the panel takes the click before the news of the pedal.
    instance = host.Plug("1a2b 00c4 SP1");
    ASSERT_FALSE(instance.empty());
    controlPath = VX::StringW(ControlInterfacePath(instance).c_str());
    ASSERT_FALSE(InstanceRecords::RecordArrival(controlPath).IdString.IsEmpty());
    AwaitAttachedLight(kLightOn);
    EXPECT_EQ(DriverBufferSize(), "256");
    const RECT bufferSizeValue{296, 126, 348, 148};
    EXPECT_TRUE(Eventually([&] { return RegionsMatch(Look(), attached, bufferSizeValue); }, kPanelWait))
        << "the size the pedal has";
}

// The server dies under the running panel while the pedal stays plugged: the panel's engine has
// its library start the server again and connects the pedal anew; the panel shows it as before,
// without being started again.
TEST_F(PanelEndToEnd, ShowsThePedalAgainAfterItsServerWasKilled)
{
    StartPanel();
    AwaitAttachedLight(kLightOn);
    ExpectComesToLookLike("Standard-attached.png");
    std::set<pid_t> killed = ServersOfThisRoot();
    ASSERT_FALSE(killed.empty());
    KillServersOfThisRoot();
    std::set<pid_t> started;
    EXPECT_TRUE(Eventually(
        [&] {
            started = ServersOfThisRoot();
            return !started.empty() &&
                   std::none_of(started.begin(), started.end(), [&](pid_t server) { return killed.count(server); });
        },
        kPanelWait))
        << "a server started again";
    AwaitAttachedLight(kLightOn);
    ExpectComesToLookLike("Standard-server-back.png");
    EXPECT_FALSE(panel->WaitForExit(0).has_value()) << "the same panel";
}

TEST_F(PanelEndToEnd, ARatePickedInTheDropDownSetsThePedalsClock)
{
    StartPanel();
    Image look = AwaitAttachedLight(kLightOn);
    ASSERT_TRUE(Eventually([&] { return Pedal("rate") != "96000" && !Pedal("rate").empty(); }, kPanelWait));
    // The pedal's rates, in order: 44100, 48000, 88200, 96000.
    PickRow(look, kSampleRateBox, kSampleRateListTop, 3);
    EXPECT_TRUE(Eventually([&] { return Pedal("rate") == "96000"; }, kPanelWait)) << Pedal("rate");
    // The drop-down then shows another rate than before.
    const RECT rateText{132, 94, 320, 116};
    EXPECT_TRUE(Eventually([&] { return RegionDiffers(look, Look(), rateText); }, kPanelWait))
        << "the rate shown changed";
}

// A start of the panel writes nothing to the pedal: a rate and a buffer size the user chose in an
// earlier run (other than the engine's stand-ins, which the panel has before it hears from the
// pedal) stay on the pedal and in the server's store, and the panel shows them.
TEST_F(PanelEndToEnd, AStartOfThePanelKeepsTheRateAndBufferSizeChosenBefore)
{
    StartPanel();
    Image look = AwaitAttachedLight(kLightOn);
    ASSERT_TRUE(Eventually([&] { return Pedal("rate") == "44100"; }, kPanelWait));
    // The pedal's rates, in order: 44100, 48000, 88200, 96000.
    PickRow(look, kSampleRateBox, kSampleRateListTop, 3);
    ASSERT_TRUE(Eventually([&] { return Pedal("rate") == "96000"; }, kPanelWait)) << Pedal("rate");
    ASSERT_NO_FATAL_FAILURE(StepBufferSizeUp());
    ExpectAStartOfThePanelKeepsThePedalsSettings([&] { return Pedal("rate") == "96000"; });
    EXPECT_EQ(DriverBufferSize(), "272");
}

// A rate picked while the pedal is powered down does not reach it: the panel takes the pick back
// at once and keeps the pedal's rate after the resume, and the server stores nothing.
TEST_F(PanelEndToEnd, ARatePickedWhileThePedalIsPoweredDownIsTakenBackAndNotStored)
{
    StartPanel();
    AwaitAttachedLight(kLightOn);
    ASSERT_TRUE(Eventually([&] { return Pedal("rate") == "44100"; }, kPanelWait));
    ExpectComesToLookLike("Standard-attached.png");
    // The pedal's rates, in order: 44100, 48000, 88200, 96000.
    ExpectAPickWhilePoweredDownTakenBack(kSampleRateBox, kSampleRateListTop, 2, kSettingValues[1]);
    EXPECT_EQ(Pedal("rate"), "44100");
}

// A panel started while its server does not answer (stopped, as a busy machine can hold it for
// half a minute) shows the pedal not connected once its first connection gives up, goes on
// trying as after a lost server, and shows the pedal as soon as the server answers.
TEST_F(PanelEndToEnd, APanelStartedWhileItsServerDoesNotAnswerShowsThePedalOnceItDoes)
{
    StartPanel();
    AwaitAttachedLight(kLightOn);
    panel.reset();
    ASSERT_TRUE(TestSupport::Eventually([] { return Look().Pixels.empty(); })) << "the panel ended";
    const std::set<pid_t> servers = ServersOfThisRoot();
    ASSERT_FALSE(servers.empty()) << "the server stays while the pedal is attached";
    for (pid_t server : servers)
        kill(server, SIGSTOP);
    StartPanel();
    AwaitAttachedLight(kLightAlert);
    for (pid_t server : servers)
        kill(server, SIGCONT);
    AwaitAttachedLight(kLightOn);
    ExpectShowsThePedalsSettings();
    EXPECT_FALSE(panel->WaitForExit(0).has_value()) << "the same panel";
}

// While a host streams, the device pins its rate: the sample-rate drop-down is disabled (it
// shows the look it has while the pedal is unplugged), and a click on it changes nothing.
TEST_F(PanelEndToEnd, ShowsTheStreamingStateWithTheRateDropDownDisabled)
{
    StartPanel();
    AwaitAttachedLight(kLightOn);
    std::string rate = Pedal("rate");
    ChildProcess streaming(BuiltFile("tolvar-asiohost"), {"--seconds", "20"});
    Image look;
    ASSERT_TRUE(Eventually([&] { return LightLit(look = Look(), kStreamingLight, kLightOn); }, kPanelWait))
        << "the streaming light";
    Image disabled = LoadPng(SourcePath("tests/Panel/Panel/Fixture/Screens/Standard-unplugged.png"));
    const RECT sampleRateArrow{324, 94, 348, 116};
    EXPECT_TRUE(Eventually([&] { return RegionsMatch(look = Look(), disabled, sampleRateArrow); }, kPanelWait))
        << "the sample-rate drop-down disabled";
    RECT window;
    ASSERT_TRUE(Platform::FindScreenWindow(kPanelTitle, window));
    Click(window, kSampleRateBox, 1);
    Click(window, {kSampleRateBox.x, kSampleRateListTop + kListRow / 2}, 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(Pedal("rate"), rate);
    streaming.Kill();
}

// The pedal's range gives the stepped presentation: "+" takes the next size, which reaches the
// driver (a host streams with it).
TEST_F(PanelEndToEnd, ABufferSizeStepReachesTheDriver)
{
    StartPanel();
    AwaitAttachedLight(kLightOn);
    ASSERT_EQ(DriverBufferSize(), "256");
    RECT window;
    ASSERT_TRUE(Platform::FindScreenWindow(kPanelTitle, window));
    Click(window, kBufferSizeUp, 1);
    std::string size;
    EXPECT_TRUE(Eventually([&] { return (size = DriverBufferSize()) != "256"; }, kPanelWait)) << size;
    EXPECT_GT(std::atoi(size.c_str()), 256) << size;
}

// The device host runs with no pedal plugged, and none was ever recorded: the panel finds no
// device, so no device state reaches it at all. Nothing picked in the settings could reach a
// device: they are disabled and empty all the same.
class PanelEndToEndWithoutAPedal : public PanelEndToEnd
{
protected:
    bool PedalPluggedAtStart() const override { return false; }
};

TEST_F(PanelEndToEndWithoutAPedal, ShowsTheSettingsEmptyAndDisabled)
{
    StartPanel();
    Image look = AwaitAttachedLight(kLightAlert);
    ASSERT_EQ(look.Width, 360) << "the Standard skin at 96 dots per inch";
    EXPECT_TRUE(Eventually(
        [&] {
            look = Look();
            return std::all_of(std::begin(kSettingBoxes), std::end(kSettingBoxes), [&](const auto& setting) {
                return DrawnDisabled(look, setting.Arrow) && DrawnEmpty(look, setting.Text);
            });
        },
        kPanelWait))
        << "the settings disabled and empty";
    for (const auto& setting : kSettingBoxes)
    {
        EXPECT_TRUE(DrawnDisabled(look, setting.Arrow)) << setting.Path << " drawn disabled";
        EXPECT_TRUE(DrawnEmpty(look, setting.Text)) << setting.Path << " empty";
    }
}

// A pedal with the external clock input as its second clock source.
class ExternalClockPanelEndToEnd : public PanelEndToEnd
{
protected:
    std::string PedalOptions() const override { return " external-clock=on external-rate=48000"; }

    bool WarningShown() { return CountNear(Look(), kClockWarningDot, kWarningColour) >= 40; }
};

TEST_F(ExternalClockPanelEndToEnd, OffersBothClockSourcesAndTheWarningsFollowTheClock)
{
    StartPanel();
    Image look = AwaitAttachedLight(kLightOn);
    ASSERT_EQ(Pedal("clock"), "internal");
    // The second row is the external input.
    PickRow(look, kClockSourceBox, kClockSourceListTop, 1);
    EXPECT_TRUE(Eventually([&] { return Pedal("clock") == "external"; }, kPanelWait)) << Pedal("clock");
    EXPECT_TRUE(Eventually([&] { return !WarningShown(); }, kPanelWait)) << "the external clock is there";
    // The sample rate is the external clock's: its drop-down disabled.
    EXPECT_TRUE(Eventually([&] { return Pedal("rate") == "48000"; }, kPanelWait)) << Pedal("rate");
    ExpectComesToLookLike("Standard-external-clock.png");

    ASSERT_EQ(host.Ask("pedal " + instance + " external-valid=off").rfind("ok", 0), 0u);
    EXPECT_TRUE(Eventually([&] { return WarningShown(); }, kPanelWait)) << "a clock warning";
    ASSERT_EQ(host.Ask("pedal " + instance + " external-valid=on").rfind("ok", 0), 0u);
    EXPECT_TRUE(Eventually([&] { return !WarningShown(); }, kPanelWait)) << "no clock warning";
}

// A start of the panel writes nothing to the pedal: one on its external clock, with a buffer size
// the user chose in an earlier run, keeps both, and so does the server's store; the panel shows
// the external source, with the sample rate locked to the external clock's.
TEST_F(ExternalClockPanelEndToEnd, AStartOfThePanelKeepsTheExternalClockChosenBefore)
{
    StartPanel();
    Image look = AwaitAttachedLight(kLightOn);
    PickRow(look, kClockSourceBox, kClockSourceListTop, 1);
    ASSERT_TRUE(Eventually([&] { return Pedal("clock") == "external" && Pedal("rate") == "48000"; }, kPanelWait))
        << Pedal("clock");
    ASSERT_NO_FATAL_FAILURE(StepBufferSizeUp());
    ExpectAStartOfThePanelKeepsThePedalsSettings(
        [&] { return Pedal("clock") == "external" && Pedal("rate") == "48000"; });
    ExpectLooksLike(Look(), "Standard-external-clock.png");
    EXPECT_EQ(DriverBufferSize(), "272");
}

// A suspend and resume is no pick: the pedal comes back on the external clock the user picked in
// the panel, the server keeps it stored, and the panel, open across it and started afresh, shows
// it because the pedal holds it.
TEST_F(ExternalClockPanelEndToEnd, ASuspendAndResumeKeepsTheExternalClockPickedInThePanel)
{
    StartPanel();
    Image look = AwaitAttachedLight(kLightOn);
    PickRow(look, kClockSourceBox, kClockSourceListTop, 1);
    ASSERT_TRUE(Eventually([&] { return Pedal("clock") == "external" && Pedal("rate") == "48000"; }, kPanelWait))
        << Pedal("clock");
    ASSERT_TRUE(Eventually([&] { return StoredValues()["Param00006"] == VX::Variant(int32_t{1}); }, kPanelWait));
    ExpectComesToLookLike("Standard-external-clock.png");
    ASSERT_EQ(host.Ask("pedal " + instance + " suspend").rfind("ok ", 0), 0u);
    // The resume has run the device's start when the host answers.
    ASSERT_EQ(host.Ask("pedal " + instance + " resume").rfind("ok ", 0), 0u);
    EXPECT_EQ(Pedal("clock"), "external");
    EXPECT_EQ(Pedal("rate"), "48000");
    EXPECT_TRUE(StoredValues()["Param00006"] == VX::Variant(int32_t{1})) << "the stored pick";
    ExpectComesToLookLike("Standard-external-clock.png");
    panel.reset();
    ASSERT_TRUE(TestSupport::Eventually([] { return Look().Pixels.empty(); })) << "the panel ended";
    StartPanel();
    AwaitAttachedLight(kLightOn);
    ExpectComesToLookLike("Standard-external-clock.png");
    EXPECT_EQ(Pedal("clock"), "external");
}

// A switch to the internal clock picked while the pedal is powered down does not reach it: the
// panel takes the pick back at once (the external clock shown, the rate locked to it), shows it
// after the resume, and the server keeps the external clock stored.
TEST_F(ExternalClockPanelEndToEnd, AClockPickedWhileThePedalIsPoweredDownIsTakenBack)
{
    StartPanel();
    Image look = AwaitAttachedLight(kLightOn);
    PickRow(look, kClockSourceBox, kClockSourceListTop, 1);
    ASSERT_TRUE(Eventually([&] { return StoredValues()["Param00006"] == VX::Variant(int32_t{1}); }, kPanelWait));
    ExpectComesToLookLike("Standard-external-clock.png");
    ExpectAPickWhilePoweredDownTakenBack(kClockSourceBox, kClockSourceListTop, 0, kSettingValues[0]);
    EXPECT_EQ(Pedal("clock"), "external");
}

class LargePanelEndToEnd : public PanelEndToEnd
{
protected:
    DisplayOptions Display() const override
    {
        DisplayOptions options;
        options.DotsPerInch = 160;
        return options;
    }
};

TEST_F(LargePanelEndToEnd, ShowsTheLargeSkinAttachedThenUnplugged)
{
    StartPanel();
    ASSERT_EQ(AwaitAttachedLight(kLightOn).Width, 720) << "the Large skin at 160 dots per inch";
    ExpectComesToLookLike("Large-attached.png");
    ASSERT_EQ(host.Ask("unplug " + instance), "ok");
    InstanceRecords::RecordRemoval(controlPath);
    AwaitAttachedLight(kLightAlert);
    ExpectComesToLookLike("Large-unplugged.png");
}

// The panel drawn with OpenGL ("RendererType" 0) on an Xvfb with GLX (Mesa's software
// renderer) shows what it shows drawn with GDI+: the same pixels where it draws no text, and
// each text's ink where GDI+ puts it.
class OpenGLPanelEndToEnd : public PanelEndToEnd
{
protected:
    DisplayOptions Display() const override
    {
        DisplayOptions options;
        options.Glx = true;
        return options;
    }

    // The panel's look once it shows the pedal attached and the window has caught up with the
    // reference image where it draws no text; the panel then ends.
    Image SettledLook()
    {
        StartPanel();
        AwaitAttachedLight(kLightOn);
        const Image reference = LoadPng(SourcePath("tests/Panel/Panel/Fixture/Screens/Standard-attached.png"));
        Image look;
        EXPECT_TRUE(Eventually([&] { return PlainRegionsEqual(look = Look(), reference); }, kPanelWait))
            << "the look of Standard-attached.png";
        panel.reset();
        EXPECT_TRUE(Eventually([] { return Look().Pixels.empty(); })) << "the panel ended";
        return look;
    }
};

TEST_F(OpenGLPanelEndToEnd, ShowsWhatGdiPlusShows)
{
    const Image gdiPlus = SettledLook();
    PanelTest::WriteSetting(PanelTest::AppSettingsPath(), u"RendererType", 0);
    const Image openGl = SettledLook();
    ASSERT_EQ(openGl.Width, gdiPlus.Width);
    ASSERT_EQ(openGl.Height, gdiPlus.Height);
    EXPECT_NE(openGl.Pixels, gdiPlus.Pixels) << "drawn by the other renderer";
    for (const RECT& region : kPlainRegions)
        EXPECT_TRUE(RegionsEqual(openGl, gdiPlus, region));
    // Each text's ink near GDI+'s. GDI+ sets a line a sixth of an em in from its position (its
    // default string format's padding) and counts 3 pixels more in a measured width, which
    // right-aligned texts are placed by; OpenGL sets the first glyph at the position, as
    // FreeType places it, and measures the ink. So a left-aligned text lies about 2 pixels
    // further left on OpenGL, a right-aligned one about 2 further right, and glyph widths of
    // the two rasterisers differ a little more in the larger title.
    const struct
    {
        RECT Region;
        int Tolerance;
    } texts[] = {
        {{8, 6, 200, 42}, 6},      // "Tolvar X"
        {{200, 6, 334, 24}, 4},    // "Not streaming", right-aligned
        {{12, 62, 125, 84}, 4},    // "Clock Source"
        {{136, 64, 300, 82}, 4},   // "Internal"
        {{12, 94, 125, 116}, 4},   // "Sample Rate"
        {{12, 248, 100, 268}, 4},  // "Driver version"
        {{105, 248, 200, 268}, 4}, // the version
    };
    for (const auto& text : texts)
    {
        const RECT& r = text.Region;
        std::optional<RECT> expected = InkBox(gdiPlus, r, gdiPlus.At(r.left, r.top));
        ASSERT_TRUE(expected) << r.left << ", " << r.top;
        EXPECT_TRUE(InkBoxNear(openGl, r, openGl.At(r.left, r.top), *expected, text.Tolerance));
    }
}

// The panel where nothing is installed (its machine root empty): its library, and with it the
// device server, cannot be reached. The panel says so in its error box over a window whose
// controls are disabled, and ends once the user has read it.
class PanelWithoutInstallation : public GuiTest
{
protected:
    // Empty, whatever the cases before installed.
    CaseMachineRoot root;
};

TEST_F(PanelWithoutInstallation, SaysTheDeviceServerIsOutOfReachAndEndsOnceTheUserHasReadIt)
{
    Platform::MovePointer(0, 0);
    ChildProcess panel(BuiltFile("TolvarX"), {});
    // The box has the panel's title and comes over its window.
    RECT box{};
    ASSERT_TRUE(AwaitPanel(panel, "the error box", [&] {
        return Platform::FindScreenWindow(kPanelTitle, box) && box.right - box.left != 360;
    }));
    // Centred over the window at the screen's corner, the box reaches past the screen's edge:
    // what the screen shows of it.
    const RECT shown{std::max<LONG>(box.left, 0), std::max<LONG>(box.top, 0), box.right, box.bottom};
    const std::string name = SourcePath("tests/Panel/Panel/Fixture/Screens/Standard-no-installation-box.png");
    Image look;
    const Image reference = LoadPng(name);
    const testing::AssertionResult drawn = AwaitPanel(panel, "the box as " + name, [&] {
        Platform::SynchronizeDisplay();
        look = Image();
        look.Width = shown.right - shown.left;
        look.Height = shown.bottom - shown.top;
        return Platform::ReadScreenPixels(shown, look.Pixels) &&
               RegionsMatch(look, reference, {0, 0, reference.Width, reference.Height});
    });
    EXPECT_TRUE(drawn) << "the box with the HARDWARE_CONFIG_ERROR texts";
    GoldenImage(name, look); // with TOLVAR_UPDATE_GOLDEN=1, the box as the screen shows it is written
    EXPECT_FALSE(panel.WaitForExit(0).has_value()) << "the panel waits for the user";
    Platform::TypeKey(VK_RETURN);
    EXPECT_EQ(AwaitPanelExit(panel), 0) << "the panel ends once the box is closed";
}

// A machine whose registry store is damaged: the box says so, naming the store's file, rather than
// suggest reinstalling, and the panel ends once it is closed.
TEST_F(PanelWithoutInstallation, SaysWhichStoreIsDamagedRatherThanSuggestReinstalling)
{
    const std::string store = root.Path() + "/registry.db";
    std::ofstream(store, std::ios::binary) << std::string(8192, '?');
    ChildProcess panel(BuiltFile("TolvarX"), {});
    RECT box{};
    ASSERT_TRUE(AwaitPanel(panel, "the error box", [&] {
        return Platform::FindScreenWindow(kPanelTitle, box) && box.right - box.left != 360;
    }));
    // Its text copied as a user copies a box's, and read as another program reads it.
    Platform::PressKey(VK_CONTROL, true);
    Platform::TypeKey('C');
    Platform::PressKey(VK_CONTROL, false);
    TestSupport::Gui::ForeignClipboard clipboard;
    std::string copied;
    EXPECT_TRUE(AwaitPanel(panel, "the box's text on the clipboard", [&] {
        return clipboard.Read("UTF8_STRING", copied) && copied.find("must close") != std::string::npos;
    })) << copied;
    EXPECT_NE(copied.find("cannot be read: the registry store " + store + " is damaged."), std::string::npos) << copied;
    EXPECT_EQ(copied.find("reinstall"), std::string::npos) << copied;
    Platform::TypeKey(VK_RETURN);
    EXPECT_EQ(AwaitPanelExit(panel), 0) << "the panel ends once the box is closed";
}

// The skin source option where nothing is installed: each start shows its box (the device
// service out of reach, or a failed start), which the test answers.
class PanelSkinSource : public GuiTest
{
protected:
    // Answers the boxes the panel shows with Return until it ends; its exit code.
    static std::optional<int> AnswerUntilExit(ChildProcess& panel)
    {
        std::optional<int> code;
        EXPECT_TRUE(AwaitPanel(panel, "the panel's end, its boxes answered", [&] {
            if ((code = panel.WaitForExit(200)))
                return true;
            Platform::TypeKey(VK_RETURN);
            return false;
        }));
        return code;
    }

    const std::string log = MachineRoot() + "/panel.log";
};

TEST_F(PanelSkinSource, WithoutItThePanelHasItsOwnDescriptionAndNoEditorSkin)
{
    std::unique_ptr<ChildProcess> panel = StartLoggedPanel({}, log);
    RECT box;
    ASSERT_TRUE(AwaitPanel(*panel, "the panel's window", [&] { return Platform::FindScreenWindow(kPanelTitle, box); }));
    EXPECT_EQ(AnswerUntilExit(*panel), 0);
    EXPECT_EQ(SkinsLine(log), "Skin description from the program's resources, skins: Standard, Large") << ReadText(log);
}

TEST_F(PanelSkinSource, AFolderWithoutADescriptionEndsTheStartWithTheStartupBox)
{
    const std::string empty = MachineRoot() + "/no description";
    std::filesystem::create_directories(empty + "/AppSkins");
    std::unique_ptr<ChildProcess> panel = StartLoggedPanel({"-SKIN_SOURCE=" + empty}, log);
    RECT box;
    EXPECT_TRUE(AwaitPanel(*panel, "the start-up box", [&] { return Platform::FindScreenWindow("Error", box); }));
    EXPECT_FALSE(Platform::FindScreenWindow(kPanelTitle, box)) << "no window of the panel";
    EXPECT_EQ(AnswerUntilExit(*panel), 1);
    EXPECT_EQ(SkinsLine(log), "") << ReadText(log);
}

// "/renderer_gdi" inside the folder's path is no option: the stored renderer type stays.
TEST_F(PanelSkinSource, AFolderNamedRendererGdiKeepsTheRenderer)
{
    const std::string copy = CopyOfTheSkin("renderer_gdi");
    PanelTest::WriteSetting(PanelTest::AppSettingsPath(), u"RendererType", 0);
    std::unique_ptr<ChildProcess> panel = StartLoggedPanel({"-SKIN_SOURCE=" + copy}, log);
    RECT box;
    ASSERT_TRUE(AwaitPanel(*panel, "the panel's window", [&] { return Platform::FindScreenWindow(kPanelTitle, box); }));
    EXPECT_EQ(AnswerUntilExit(*panel), 0);
    EXPECT_EQ(SkinsLine(log), "Skin description from " + copy + ", skins: Standard, Large, Framework.Skinning")
        << ReadText(log);
    EXPECT_EQ(PanelTest::ReadSetting(PanelTest::AppSettingsPath(), u"RendererType", -1), 0);
}

// An image of the skin past its bound (a sparse file of 2 GiB) is refused before a byte of it is
// read: the panel starts within an address space far below it, draws without the image, and its
// debug output names the file and why.
TEST_F(PanelSkinSource, AnImageFileOfGigabytesIsLeftOutAndNamedAndThePanelStarts)
{
    const std::string copy = CopyOfTheSkin("huge image");
    const std::string image = copy + "/Images/led_dot.png";
    std::filesystem::resize_file(image, uintmax_t{2} << 30);
    std::vector<std::string> command = WithinAddressSpace(uint64_t{1} << 30);
    command.push_back(BuiltFile("TolvarX"));
    command.push_back("-SKIN_SOURCE=" + copy);
    // As StartLoggedPanel starts it, the shell handing its process over to the command.
    std::vector<std::string> shell = {"-c", "log=$1; shift; exec \"$0\" \"$@\" 2>\"$log\"", command.front(), log};
    shell.insert(shell.end(), command.begin() + 1, command.end());
    ChildProcess panel("/bin/sh", shell);
    RECT box;
    ASSERT_TRUE(AwaitPanel(panel, "the panel's window", [&] { return Platform::FindScreenWindow(kPanelTitle, box); }))
        << ReadText(log);
    EXPECT_EQ(AnswerUntilExit(panel), 0);
    EXPECT_NE(ReadText(log).find("Skin image not read: " + image + ": larger than 16777216 bytes"), std::string::npos)
        << ReadText(log);
}

// The panel in this process on the same stack, made as the program makes it (its application
// class with the real parameter engine, our skin, the main window with "mainControl"), so that
// what its controls show is read back: once it shows the pedal, each text, and its ink inside
// the control's rectangle.
class PanelInThisProcess : public testing::Test
{
protected:
    // The panel started, `check`, and all that was started stopped again; in a process of its
    // own, as the engine waits on the real clock, which the cases before may have switched to
    // virtual time for good.
    void WithPanel(const std::function<void()>& check)
    {
        InProcessOfItsOwn([&] {
            bool started = false;
            Start(started);
            if (started)
                check();
            Stop();
        });
    }

    void Start(bool& started)
    {
        ASSERT_FALSE(UseDisplay().DisplayName().empty());
        InstallBuild();
        host.emplace(BuiltFile("tolvar-devhost"), std::vector<std::string>{});
        ASSERT_EQ(host->FirstLine(), "ready");
        instance = host->Plug("1a2b 00c4 SP1" + PedalOptions());
        ASSERT_FALSE(instance.empty());
        controlPath = VX::StringW(ControlInterfacePath(instance).c_str());
        ASSERT_FALSE(InstanceRecords::RecordArrival(controlPath).IdString.IsEmpty());

        VX::RCPtr<VX::LControlFactory> factory = VX::LControlFactory::Create(u"Tolvar X");
        ASSERT_GE(factory->LoadApplicationDescriptor(VX::StringW(SourcePath("Panel/Panel/Skin").c_str()), 9), 0);
        app = new LApplication(factory, VX::CreateFrameworkStringTable(), u"TolvarX");
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        ASSERT_EQ(app->CreateMainWindow(1), S_OK); // GDI+: Xvfb offers no OpenGL
        VX::RCPtr<VX::LRootWindow> window = app->GetRootWindow(0);
        ASSERT_TRUE(window);
        ASSERT_GE(window->CreateRootControl(u"mainControl"), 0);
        app->GetMainWindow()->ShowWindow(SW_SHOW);
        input.emplace(app->GetMainWindow()->m_hWnd, window->GetRootControl(), InputRoute::XTest);
        started = true;
    }

    void Stop()
    {
        input.reset();
        if (app && app->GetMainWindow())
            app->GetMainWindow()->DestroyWindow();
        Idle();
        if (app)
            app->RunApplicationShutdown();
        app = nullptr;
        InstanceRecords::RecordRemoval(controlPath);
        KillServersOfThisRoot();
        host.reset();
    }

    // Options of the plugged pedal after its identity.
    virtual std::string PedalOptions() const { return ""; }

    void Idle()
    {
        PumpMessages([this](LONG count) { return app && app->ProcessIdle(count == 0); });
    }
    // The engine's threads post to the GUI thread: messages and idle passes until the
    // condition holds, at most kPanelPasses passes of the panel (each followed by a pause of
    // 10 ms: a minute and more of real time), however slowly a loaded machine runs them.
    testing::AssertionResult IdleUntil(const std::function<bool()>& condition)
    {
        for (int pass = 0; pass < kPanelPasses; ++pass)
        {
            Idle();
            if (condition())
                return testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return testing::AssertionFailure() << "not within " << kPanelPasses << " passes of the panel";
    }
    static constexpr int kPanelPasses = 6000;

    std::string TextOf(const std::string& path) const
    {
        VX::RCPtr<VX::LControl> control = input->Find(path);
        return control ? control->GetText().ToNarrow().GetString() : "<missing " + path + ">";
    }
    // The control's rectangle in the window.
    RECT RectOf(const std::string& path) const
    {
        VX::RCPtr<VX::LControl> control = input->Find(path);
        if (!control)
            return {};
        VX::PointT<double> origin = control->GetWindowOrigin();
        VX::RectT<double> rect = control->GetRect();
        return {static_cast<LONG>(std::lround(origin.x)), static_cast<LONG>(std::lround(origin.y)),
                static_cast<LONG>(std::lround(origin.x + rect.width)),
                static_cast<LONG>(std::lround(origin.y + rect.height))};
    }

    std::optional<DeviceHostProcess> host;
    std::string instance;
    VX::StringW controlPath;
    // The program's host, which the application object needs; its own start-up is not run.
    VX::MFCFrameworkApp<LApplication> programHost;
    VX::RCPtr<LApplication> app;
    std::optional<ControlInput> input;
};

// The colour most pixels of the rectangle have.
uint32_t Background(const Image& image, const RECT& rect)
{
    std::map<uint32_t, int> counts;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            ++counts[image.At(x, y)];
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? 0 : most->first;
}

TEST_F(PanelInThisProcess, ShowsThePedalsStateAndTheInstalledVersionInsideTheirControls)
{
    WithPanel([this] {
        const std::string panel = "viewDevice/panelDriverStandardProperties/";
        ASSERT_TRUE(IdleUntil([&] { return TextOf("viewDevice/buttonHardwareAttachedState") == "Hardware connected"; }))
            << TextOf("viewDevice/buttonHardwareAttachedState");
        ASSERT_TRUE(IdleUntil([&] { return !TextOf(panel + "panelSampleRate/comboBoxSampleRate").empty(); }));
        const std::map<std::string, std::string> shown = {
            {"viewDevice/labelProductName", "Tolvar X"},
            {"viewDevice/buttonStreamingStatus", "Not streaming"},
            {"viewDevice/buttonHardwareAttachedState", "Hardware connected"},
            {"viewDevice/labelVersionNumber", TOLVAR_VERSION},
            {panel + "comboBoxClockSource", "Internal"},
            {panel + "panelSampleRate/comboBoxSampleRate", "44100"},
            {panel + "panelSampleRate/labelSampleRate", "Sample Rate"},
            {panel + "panelBufferSize/labelValue", "256"},
        };
        for (const auto& [path, text] : shown)
            EXPECT_EQ(TextOf(path), text) << path;

        Image look = CaptureWindow(app->GetMainWindow()->m_hWnd);
        ASSERT_EQ(look.Width, 360);
        for (const auto& [path, text] : shown)
        {
            RECT rect = RectOf(path);
            std::optional<RECT> ink = InkBox(look, rect, Background(look, rect));
            ASSERT_TRUE(ink) << path << ": no text drawn";
            EXPECT_TRUE(ink->left >= rect.left - 2 && ink->top >= rect.top - 2 && ink->right <= rect.right + 2 &&
                        ink->bottom <= rect.bottom + 2)
                << path;
        }
    });
}

// XTest opens the sample-rate drop-down and picks 96000: the pedal's own clock runs at that rate,
// and the drop-down reads it back once the device has reported it.
TEST_F(PanelInThisProcess, ARatePickedThroughTheDropDownRunsThePedalsClockAndIsReadBack)
{
    WithPanel([this] {
        const std::string combo = "viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate";
        ASSERT_TRUE(IdleUntil([&] { return TextOf(combo) == "44100"; })) << TextOf(combo);
        ASSERT_TRUE(input->Click(combo));
        Idle();
        // The pedal's rates, in order: 44100, 48000, 88200, 96000.
        ASSERT_EQ(TextOf(combo + "/listBox/ItemControl4"), "96000");
        // The list opens on a later pass, later still on a busy machine.
        ASSERT_TRUE(IdleUntil([&] { return input->Click(combo + "/listBox/ItemControl4"); }));
        EXPECT_TRUE(IdleUntil([&] { return host->PedalField(instance, "rate") == "96000"; }));
        EXPECT_TRUE(IdleUntil([&] { return TextOf(combo) == "96000"; })) << TextOf(combo);
    });
}

// A pedal whose external clock comes in by its S/PDIF input, at another rate than the pedal's
// own clock runs.
class ExternalClockPanelInThisProcess : public PanelInThisProcess
{
protected:
    std::string PedalOptions() const override { return " external-clock=on external-rate=88200"; }
};

// The list names each source by its type; choosing the external one switches the pedal to it,
// and the sample rate shown is then the external clock's, not choosable.
TEST_F(ExternalClockPanelInThisProcess, NamesTheExternalClockAndChoosingItLocksTheRateToIt)
{
    WithPanel([this] {
        const std::string panel = "viewDevice/panelDriverStandardProperties/";
        const std::string clock = panel + "comboBoxClockSource";
        const std::string rate = panel + "panelSampleRate/comboBoxSampleRate";
        ASSERT_TRUE(IdleUntil([&] { return TextOf(clock) == "Internal"; })) << TextOf(clock);
        ASSERT_TRUE(IdleUntil([&] { return TextOf(rate) == "44100"; })) << TextOf(rate);
        ASSERT_TRUE(input->Click(clock));
        Idle();
        EXPECT_EQ(TextOf(clock + "/listBox/ItemControl1"), "Internal");
        EXPECT_EQ(TextOf(clock + "/listBox/ItemControl2"), "Coaxial Digital");
        // The list opens on a later pass, later still on a busy machine.
        ASSERT_TRUE(IdleUntil([&] { return input->Click(clock + "/listBox/ItemControl2"); }));
        EXPECT_TRUE(IdleUntil([&] { return host->PedalField(instance, "clock") == "external"; }));
        EXPECT_TRUE(IdleUntil([&] { return TextOf(clock) == "Coaxial Digital"; })) << TextOf(clock);
        EXPECT_TRUE(IdleUntil([&] { return TextOf(rate) == "88200"; })) << TextOf(rate);
        EXPECT_FALSE(input->Find(panel + "panelSampleRate")->IsEnabled(true)) << "the rate follows the external clock";
    });
}

// The same panel in this process on the real engine without an installation, its client library
// loaded from beside the program: the box asks with the HARDWARE_CONFIG_ERROR texts while every
// control is disabled behind it, and the settings show nothing: the engine's stand-ins (one
// source, one rate, a range of buffer sizes) are none of a device's.
class PanelInThisProcessWithoutInstallation : public testing::Test
{
protected:
    // `check`, then the panel it made ended; in a process of its own, as PanelInThisProcess.
    void InItsOwnProcess(const std::function<void()>& check)
    {
        InProcessOfItsOwn([&] {
            if (!UseDisplay().DisplayName().empty())
                check();
            Stop();
        });
    }
    void Stop()
    {
        Platform::SetMessageBoxHook(nullptr);
        if (app && app->GetMainWindow())
            app->GetMainWindow()->DestroyWindow();
        if (app)
            app->RunApplicationShutdown();
        app = nullptr;
    }

    VX::MFCFrameworkApp<LApplication> programHost;
    VX::RCPtr<LApplication> app;
};

TEST_F(PanelInThisProcessWithoutInstallation, ShowsTheErrorBoxOverDisabledControls)
{
    InItsOwnProcess([this] {
        std::vector<Platform::MessageBoxRequest> boxes;
        std::map<std::string, bool> enabledAtTheBox;
        std::map<std::string, std::string> textAtTheBox;
        Image behindTheBox;
        VX::RCPtr<VX::LControl> root;
        const std::vector<std::string> controls = {
            "viewDevice/panelDriverStandardProperties/comboBoxClockSource",
            "viewDevice/panelDriverStandardProperties/panelSampleRate",
            "viewDevice/panelDriverStandardProperties/panelBufferSize",
        };
        Platform::SetMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
            boxes.push_back(request);
            const auto find = [&](const std::string& path) {
                return root ? ControlInput(nullptr, root, InputRoute::XTest).Find(path) : nullptr;
            };
            for (const std::string& path : controls)
            {
                VX::RCPtr<VX::LControl> control = find(path);
                enabledAtTheBox[path] = !control || control->IsEnabled(true);
            }
            for (const auto& setting : kSettingBoxes)
            {
                VX::RCPtr<VX::LControl> control = find(setting.Path);
                textAtTheBox[setting.Path] = control ? control->GetText().ToNarrow().GetString() : "<none>";
            }
            // The box's own loop lets the window behind it draw what it holds.
            Eventually([&] {
                PumpMessages([](LONG) { return false; });
                behindTheBox = CaptureWindow(app->GetMainWindow()->m_hWnd);
                return std::all_of(std::begin(kSettingBoxes), std::end(kSettingBoxes),
                                   [&](const auto& setting) { return DrawnDisabled(behindTheBox, setting.Arrow); });
            });
            return IDOK;
        });
        VX::RCPtr<VX::LControlFactory> factory = VX::LControlFactory::Create(u"Tolvar X");
        ASSERT_GE(factory->LoadApplicationDescriptor(VX::StringW(SourcePath("Panel/Panel/Skin").c_str()), 9), 0);
        app = new LApplication(factory, VX::CreateFrameworkStringTable(), u"TolvarX");
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        ASSERT_EQ(app->CreateMainWindow(1), S_OK);
        VX::RCPtr<VX::LRootWindow> window = app->GetRootWindow(0);
        ASSERT_TRUE(window);
        ASSERT_GE(window->CreateRootControl(u"mainControl"), 0);
        root = window->GetRootControl();
        app->GetMainWindow()->ShowWindow(SW_SHOW);
        // The library is there, next to the program: it is its search that finds no installation.
        VX::RCPtr<LRootModuleEngine> engine = LApplication::GetRunningEngine();
        ASSERT_TRUE(engine);
        auto* transport = dynamic_cast<LDeviceCommunicationInterfaceT<1>*>(engine->GetDeviceCommunication().Get());
        ASSERT_TRUE(transport && transport->GetInterface() && transport->GetInterface()->IsLoaded());
        Eventually(
            [&] {
                PumpMessages([this](LONG count) { return app && app->ProcessIdle(count == 0); });
                return !boxes.empty();
            },
            30000);
        ASSERT_EQ(boxes.size(), 1u) << "the error box, once";
        EXPECT_EQ(std::string(VX::StringW(boxes[0].Caption.c_str()).ToNarrow().GetString()), "Tolvar X Control Panel");
        EXPECT_EQ(std::string(VX::StringW(boxes[0].Text.c_str()).ToNarrow().GetString())
                      .rfind("The control panel must close because", 0),
                  0u);
        EXPECT_EQ(boxes[0].Type & 0xF0, MB_ICONERROR);
        for (const std::string& path : controls)
            EXPECT_FALSE(enabledAtTheBox[path]) << path;
        for (const auto& setting : kSettingBoxes)
        {
            EXPECT_EQ(textAtTheBox[setting.Path], "") << setting.Path;
            EXPECT_TRUE(DrawnDisabled(behindTheBox, setting.Arrow)) << setting.Path << " drawn disabled";
            EXPECT_TRUE(DrawnEmpty(behindTheBox, setting.Text)) << setting.Path << " empty";
        }
    });
}
}
