// The device view with our skin and with copies of it that lack a part: the streaming and
// attached states, the offsets it shows and refuses, the installed version from the
// installation's registry values, and the support link.
#include "Panel/Panel/UI/DeviceView.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/CursorReadback.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/Shell.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/Panel/Panel/ScreensScene.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{
using namespace PanelTest;
using TestSupport::Bool;
using TestSupport::Int;
using TestSupport::Text;

// Control paths lead from the main control down through sub-control names joined by slashes. The
// second one crosses two nested panels, so it holds only while the skin keeps that nesting.
const char kStreaming[] = "viewDevice/buttonStreamingStatus";
const char kSampleRateCaption[] = "viewDevice/panelDriverStandardProperties/panelSampleRate/labelSampleRate";

using DeviceView = ScreensScene;

// Parameter 9 carries the streaming state. One posted value must move three things together: the
// status text, the control's value (1.0 or 0.0) and the caption in the sample rate panel.
TEST_F(DeviceView, ShowsTheStreamingStateWithItsSampleRateCaption)
{
    // The caption is put in the skin's string table after the start, so the view has to look it up
    // when the state changes. A text kept from the start would fail the test.
    Start();
    VX::LStringTable::Entry streamingCaption;
    streamingCaption.texts[9] = u"Rate while streaming";
    app->GetControlFactory()->GetSkinStringTable()->SetEntry(u"SAMPLE_RATE_LABEL_STREAMING", streamingCaption);

    Post(9, Bool(true));
    EXPECT_EQ(TextOf(kStreaming), "Streaming");
    EXPECT_EQ(Get(kStreaming)->GetValue(), 1.0);
    EXPECT_EQ(TextOf(kSampleRateCaption), "Rate while streaming");
    // The way back is checked too: the caption must return to its ordinary text, not stay at the
    // streaming one.
    Post(9, Bool(false));
    EXPECT_EQ(TextOf(kStreaming), "Not streaming");
    EXPECT_EQ(Get(kStreaming)->GetValue(), 0.0);
    EXPECT_EQ(TextOf(kSampleRateCaption), "Sample Rate");

    // The versions and the second status are not shown; an offset of no child is a fault.
    PostList({{0, Text("1.0")}, {1, Text("2.0")}, {10, Bool(true)}});
    // The state was left at false above, so a view that took parameter 10 for the streaming state
    // would now show "Streaming".
    EXPECT_EQ(TextOf(kStreaming), "Not streaming");
    EXPECT_EQ(TextOf("viewDevice/labelVersionNumber"), "N/A");
    // The descriptor goes straight to the view, not through Post, so the exception arrives in
    // EXPECT_THROW. Only its id is set.
    VX::ParamDescriptor hardwareConfig;
    hardwareConfig.id = 11;
    EXPECT_THROW(mainControl->GetDeviceView()->SetParamValueChild(hardwareConfig, Bool(true), true), std::logic_error);
}

// The rename is made in a copy of the skin's description before the start. The view must find the
// control under either prefix and give it the same text and value.
TEST_F(DeviceView, AStreamingControlNamedAsALabelWorksTheSame)
{
    Start(EditedSkin([](nlohmann::json& description) {
        RenameSubControl(SubControls(description, "ControlPanel.View.Device", "Main"), "buttonStreamingStatus",
                         "labelStreamingStatus");
    }));
    Post(9, Bool(true));
    EXPECT_EQ(TextOf("viewDevice/labelStreamingStatus"), "Streaming");
    EXPECT_EQ(Get("viewDevice/labelStreamingStatus")->GetValue(), 1.0);
}

// A copy of our skin without one part (or with a second caption): the error the screens log.
struct MissingPart
{
    // The skin class whose "Main" sub-controls are edited. It need not match the class that logs:
    // without buttonSupport in the device view, it is LSupportPanel that reports.
    const char* className;
    // The sub-control to take out, except for "second labelSampleRate", which the test body knows
    // by its exact text and answers by adding one.
    const char* removed;
    // The middle of the logged line, without the "Runtime Error : " before it and the " : " after
    // it.
    const char* message;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing parameter; otherwise it would print the struct's raw bytes.
void PrintTo(const MissingPart& part, std::ostream* out)
{
    *out << part.className << " without " << part.removed;
}

class DeviceViewWithoutAPart : public ScreensScene, public testing::WithParamInterface<MissingPart>
{};

// Each case edits a copy of the skin, starts the panel on it and posts two values, so the screens
// must take updates with the part missing as well as start without it.
TEST_P(DeviceViewWithoutAPart, LogsTheMissingPartAndRunsWithoutIt)
{
    const MissingPart& part = GetParam();
    std::string skin = EditedSkin([&](nlohmann::json& description) {
        nlohmann::json& subControls = SubControls(description, part.className, "Main");
        // This case copies the first sub-control of the sample rate panel into the device view, so
        // it relies on labelSampleRate standing first there. The expected message is that of a
        // missing label: a name found twice counts as not found.
        if (std::string(part.removed) == "second labelSampleRate")
            subControls.push_back(SubControls(description, "ControlPanel.Panel.SampleRate", "Main")[0]);
        else
            RemoveSubControl(subControls, part.removed);
    });
    // The capture is switched on before the start so that errors logged while the screens are
    // built are caught too.
    Platform::CaptureDebugOutput(true);
    Start(skin);
    Post(-2, Bool(true));
    Post(9, Bool(true));
    std::string log = Platform::TakeDebugOutput();
    Platform::CaptureDebugOutput(false);
    // The closing " : " belongs to the search, so the message must end where the row's text ends;
    // a longer control name would not match.
    EXPECT_NE(log.find(std::string("Runtime Error : ") + part.message + " : "), std::string::npos) << log;
    EXPECT_EQ(engine->searches, 1) << "the engine runs all the same";
}

// Test names may hold only letters, digits and underscores, so cases are named by index: the
// second labelSampleRate is Case8. A row put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Parts, DeviceViewWithoutAPart,
    testing::Values(MissingPart{"ControlPanel.MainControl", "viewDevice",
                                "Null Pointer : LMainControl couldn't find viewDevice"},
                    MissingPart{"ControlPanel.View.Device", "panelDriverStandardProperties",
                                "Null Pointer : LDeviceView couldn't find panelDriverStandardProperties"},
                    MissingPart{"ControlPanel.View.Device", "labelProductName",
                                "Null Pointer : LDeviceView couldn't find labelProductName"},
                    MissingPart{"ControlPanel.View.Device", "buttonStreamingStatus",
                                "Null Pointer : LDeviceView couldn't find StreamingStatus control"},
                    MissingPart{"ControlPanel.View.Device", "buttonHardwareAttachedState",
                                "Null Pointer : LDeviceView couldn't find HardwareAttachedState control"},
                    MissingPart{"ControlPanel.View.Device", "labelVersionNumber",
                                "Null Pointer : LDeviceView couldn't find labelVersionNumber"},
                    MissingPart{"ControlPanel.View.Device", "buttonSupport",
                                "Null Pointer : LSupportPanel couldn't find buttonSupport"},
                    MissingPart{"ControlPanel.Panel.SampleRate", "labelSampleRate",
                                "Null Pointer : LDeviceView couldn't find labelSampleRate"},
                    MissingPart{"ControlPanel.View.Device", "second labelSampleRate",
                                "Null Pointer : LDeviceView couldn't find labelSampleRate"},
                    MissingPart{"ControlPanel.Panel.DriverStandardProperties", "comboBoxClockSource",
                                "Null Pointer : LDriverStandardPropertiesPanel couldn't find comboBoxClockSource"},
                    MissingPart{"ControlPanel.Panel.DriverStandardProperties", "labelRoundTripLatency",
                                "Null Pointer : LDriverStandardPropertiesPanel couldn't find labelRoundTripLatency"}),
    [](const testing::TestParamInfo<MissingPart>& info) { return "Case" + std::to_string(info.index); });

// The installation's values as a test writes them: the product code under the shared key and
// the version under its uninstall entry, each in a registry view of its own.
struct Installation
{
    const char* what;
    // A variant rather than a string, so that a row can store a number where the program expects
    // text.
    VX::Variant productCode;
    uint32_t productCodeOtherView; // 0: the program's own (32-bit) view
    uint32_t entryOtherView;       // 1: the system's 64-bit view
    bool versionUnderUninstallKey; // a DisplayVersion under the Uninstall key itself
    const char* shown;
};

void PrintTo(const Installation& installation, std::ostream* out)
{
    *out << installation.what;
}

class InstalledVersion : public ScreensScene, public testing::WithParamInterface<Installation>
{
protected:
    // Each case writes the installation's values and expects no others.
    TestSupport::CaseMachineRoot root;
};

// The lookup has two steps: the product code is read from the shared key, then DisplayVersion from
// the uninstall entry of that name. The label must show "N/A" when either step fails.
TEST_P(InstalledVersion, IsReadFromTheProductCodesUninstallEntry)
{
    const Installation& installation = GetParam();
    const VX::StringW uninstall(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    VX::RCPtr<VX::LRegistryKey> shared(
        new VX::LRegistryKey(VX::LRegistryKey::LocalMachine,
                             VX::StringW(u"Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}"),
                             installation.productCodeOtherView));
    ASSERT_EQ(shared->SetValue(VX::StringW(u"ProductCode"), installation.productCode), S_OK);
    // The entry is written under the same name in each case, whatever the product code holds, so
    // an "N/A" comes from the lookup and not from a version that was never stored.
    VX::RCPtr<VX::LRegistryKey> entry(new VX::LRegistryKey(
        VX::LRegistryKey::LocalMachine, uninstall + VX::StringW(u"\\{TOLVAR-PRODUCT}"), installation.entryOtherView));
    ASSERT_EQ(entry->SetValue(VX::StringW(u"DisplayVersion"), Text("1.4.2")), S_OK);
    if (installation.versionUnderUninstallKey)
    {
        // A decoy in the 64-bit view: if a product code that is no text were taken as an empty
        // name, the lookup could end at the Uninstall key itself and show 9.9.9.
        VX::RCPtr<VX::LRegistryKey> key(new VX::LRegistryKey(VX::LRegistryKey::LocalMachine, uninstall, 1));
        ASSERT_EQ(key->SetValue(VX::StringW(u"DisplayVersion"), Text("9.9.9")), S_OK);
    }
    // No value is posted afterwards, so the label must get its version from the start alone.
    Start();
    EXPECT_EQ(TextOf("viewDevice/labelVersionNumber"), installation.shown);
}

// Only Case0 has the code in view 0 and the entry in view 1. Case1 moves the entry to view 0 and
// Case2 the code to view 1, so a lookup using one view for both steps would wrongly show 1.4.2 in
// one of them.
INSTANTIATE_TEST_SUITE_P(
    Values, InstalledVersion,
    testing::Values(Installation{"as installed", Text("{TOLVAR-PRODUCT}"), 0, 1, false, "1.4.2"},
                    Installation{"both in the 32-bit view", Text("{TOLVAR-PRODUCT}"), 0, 0, false, "N/A"},
                    Installation{"both in the 64-bit view", Text("{TOLVAR-PRODUCT}"), 1, 1, false, "N/A"},
                    Installation{"a product code that is no text", Int(7), 0, 1, true, "N/A"}),
    [](const testing::TestParamInfo<Installation>& info) { return "Case" + std::to_string(info.index); });

// The opener the support click starts, recorded.
class SupportLink : public ScreensScene
{
protected:
    void SetUp() override
    {
        ScreensScene::SetUp();
        // The return value answers whether an opener was found. It is read at each call, so a test
        // can change openerFound between clicks.
        Platform::ReplaceShellOpener([this](const std::vector<std::string>& arguments) {
            opened.push_back(arguments);
            return openerFound;
        });
        // Answering IDOK at once stands in for a person closing the box.
        Platform::SetMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
            boxes.push_back(request);
            return IDOK;
        });
    }
    // Both hooks hold this fixture's pointer, and GoogleTest destroys the fixture after each test,
    // so they are taken out before anything else is torn down.
    void TearDown() override
    {
        Platform::SetMessageBoxHook({});
        Platform::ReplaceShellOpener({});
        ScreensScene::TearDown();
    }
    void SetSupportAddress(const char16_t* address)
    {
        VX::LStringTable::Entry entry;
        entry.texts[9] = address;
        app->GetControlFactory()->GetSkinStringTable()->SetEntry(u"URL_SUPPORT", entry);
    }

    bool openerFound = true;
    // One entry for each call of the opener: the program's name first, then its arguments.
    std::vector<std::vector<std::string>> opened;
    std::vector<Platform::MessageBoxRequest> boxes;
};

// The hot spot counts as well as the picture: two cursors that look alike but point from different
// pixels are not the same.
bool SameCursor(const Platform::ShownCursor& a, const Platform::ShownCursor& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.HotX == b.HotX && a.HotY == b.HotY && a.Pixels == b.Pixels;
}

TEST_F(SupportLink, AClickOpensTheSupportAddressOnceWithTheHandOverIt)
{
    Start();
    // EXPECT is used because GoogleTest's ASSERT macros return without a value, which a lambda
    // that returns a cursor cannot do.
    auto shownCursor = [] {
        Platform::ShownCursor cursor;
        EXPECT_TRUE(Platform::ReadShownCursor(cursor));
        return cursor;
    };
    ASSERT_TRUE(input->Move("viewDevice/labelProductName"));
    Platform::ShownCursor elsewhere = shownCursor();
    // The hand as the system shows it over the window, for comparison.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Platform::ShownCursor hand = shownCursor();
    // The earlier cursor is put back, so a hand seen later over the link was set by the program
    // and not left over from this comparison.
    SetCursor(previous);
    // If both cursors looked the same, the checks below would pass without proving anything.
    ASSERT_FALSE(SameCursor(elsewhere, hand));

    ASSERT_TRUE(input->Move("viewDevice/buttonSupport"));
    EXPECT_TRUE(SameCursor(shownCursor(), hand));
    ASSERT_TRUE(input->Click("viewDevice/buttonSupport"));
    Idle();
    // Comparing the whole record checks three things at once: one call, the right program, and the
    // address as its only argument.
    EXPECT_EQ(opened,
              (std::vector<std::vector<std::string>>{{"xdg-open", "https://www.example.com/support/tolvar-x"}}));
    ASSERT_TRUE(input->Move("viewDevice/labelProductName"));
    EXPECT_TRUE(SameCursor(shownCursor(), elsewhere));
}

// The address is replaced while the panel runs, so it must be read and judged at each click. The
// upper-case scheme in the first row must pass, so the scheme is compared without regard to case.
TEST_F(SupportLink, OpensOnlyWebAddresses)
{
    Start();
    const struct
    {
        const char16_t* address;
        bool opened;
    } cases[] = {
        {u"HTTP://example.org/help", true}, {u"/usr/bin/xterm", false},
        {u"file:///etc/passwd", false},     {u"-e sh", false},
        {u"javascript:alert(1)", false},    {u"", false},
    };
    for (const auto& c : cases)
    {
        // Cleared for each row, so the count below belongs to this click alone; an address
        // accepted earlier would otherwise be counted again.
        opened.clear();
        SetSupportAddress(c.address);
        ASSERT_TRUE(input->Click("viewDevice/buttonSupport"));
        Idle();
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << Narrow(VX::StringW(c.address));
    }
}

// Without a program that opens web pages the click is not lost without a word: a box gives the
// address. Where the page opens, no box comes.
TEST_F(SupportLink, GivesTheAddressInABoxWhereNoProgramOpensIt)
{
    Start();
    for (bool found : {true, false})
    {
        openerFound = found;
        boxes.clear();
        ASSERT_TRUE(input->Click("viewDevice/buttonSupport"));
        Idle();
        if (found)
        {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // An ASSERT, since the next line reads the first box and must not run on an empty list.
        ASSERT_EQ(boxes.size(), 1u);
        // The address is sought within the text, so the words around it may change freely.
        EXPECT_NE(Narrow(VX::StringW(boxes[0].Text.c_str())).find("https://www.example.com/support/tolvar-x"),
                  std::string::npos)
            << Narrow(VX::StringW(boxes[0].Text.c_str()));
    }
}
}
