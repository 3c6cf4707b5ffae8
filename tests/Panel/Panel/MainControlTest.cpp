// The main control with our skin: the engine started and the module tree bound, the engine's
// values applied by id (a list in order), the attached state, the unreachable device server,
// the echo of a value being applied, and a module that fails while its value is applied.
#include "Panel/Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/Panel/UI/DeviceView.h"
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "tests/Panel/Panel/ScreensScene.h"

#include <gtest/gtest.h>

namespace
{
using namespace PanelTest;
using TestSupport::Bool;
using TestSupport::Int;
using TestSupport::ListOf;
using TestSupport::Text;

const char kAttached[] = "viewDevice/buttonHardwareAttachedState";
const char kClockSource[] = "viewDevice/panelDriverStandardProperties/comboBoxClockSource";

// Message boxes are recorded here instead of waiting for a user: the hook answers each with IDOK
// at once, so the code that raised one goes on and the test can look at the request afterwards.
class MainControl : public ScreensScene
{
protected:
    void SetUp() override
    {
        ScreensScene::SetUp();
        Platform::SetMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
            boxes.push_back(request);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is cleared before the base class tears the scene
        // down and before `boxes` is destroyed.
        Platform::SetMessageBoxHook({});
        ScreensScene::TearDown();
    }

    double AttachedValue() { return Get(kAttached)->GetValue(); }

    std::vector<Platform::MessageBoxRequest> boxes;
};

TEST_F(MainControl, StartsTheEngineAndBindsTheScreensModulesAtItsFirstId)
{
    Start();
    EXPECT_EQ(engine->searches, 1);
    VX::RCPtr<VX::LDeviceView> view = mainControl->GetDeviceView();
    ASSERT_TRUE(view);
    // The cast takes the IDevice base of the view, whose address can differ from that of the view
    // object itself.
    EXPECT_EQ(mainControl->GetDevice().Get(), static_cast<IDevice*>(view.Get()));
    auto panel = Get<VX::LDriverStandardPropertiesPanel>("viewDevice/panelDriverStandardProperties");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->GetFirstParamID(), 2);
    // Ids lead to the module that owns them: 8 to the driver-properties panel, whose ids start at
    // 2, 9 to the audio status, and 11 to none, which gives a null pointer and no error.
    EXPECT_EQ(mainControl->GetOwnerModule(8), static_cast<LParameterizedModule*>(panel.Get()));
    EXPECT_EQ(mainControl->GetOwnerModule(9), static_cast<LParameterizedModule*>(view->GetAudioStatus().Get()));
    EXPECT_EQ(mainControl->GetOwnerModule(11), nullptr) << "no hardware-config module";
    EXPECT_TRUE(app->CanClose());
}

TEST_F(MainControl, ASkinChangeStartsTheEngineAgain)
{
    Start();
    ASSERT_EQ(app->SetSkin(1), S_OK);
    Idle();
    // Start made the first search, so 2 means the skin change caused exactly one more.
    EXPECT_EQ(engine->searches, 2);
}

TEST_F(MainControl, AppliesAListInOrderAndNoLongerHoldsTheAppliedDescriptorAfterwards)
{
    Start();
    // The name and the streaming state, then the connection twice: the last one counts.
    PostList({{-8, Text("Stage left")}, {9, Bool(true)}, {-2, Bool(true)}, {-2, Bool(false)}});
    EXPECT_EQ(Narrow(mainControl->GetDeviceView()->GetDeviceName()), "Stage left");
    EXPECT_EQ(TextOf("viewDevice/buttonStreamingStatus"), "Streaming");
    EXPECT_EQ(TextOf(kAttached), "Hardware not connected");
    // An id of -1 with an empty index means no value is being applied. A descriptor left standing
    // would make a later pick with the same id look like an echo.
    EXPECT_EQ(mainControl->GetAppliedDescriptor().id, -1);
    EXPECT_TRUE(mainControl->GetAppliedDescriptor().index.IsEmpty());

    Post(-8, Int(5));
    EXPECT_EQ(Narrow(mainControl->GetDeviceView()->GetDeviceName()), "Stage left") << "a name that is no text";
    // The empty value leaves the "Streaming" that the list set through id 9. For id -2 an empty
    // value does have a meaning, as the unreachable-server tests show.
    Post(9, VX::Variant());
    EXPECT_EQ(TextOf("viewDevice/buttonStreamingStatus"), "Streaming") << "an empty value is dropped";
}

TEST_F(MainControl, ShowsTheAttachedStateOfTheConnectionAndOfTheActiveClientClaim)
{
    Start();
    struct Case
    {
        int32_t id;
        VX::Variant value;
        const char* text;
        double shown;
    };
    // The cases build on each other: from the second on, each reverses the state the one before
    // left, so a value that was ignored would show. In the two -4 lists 77 stays the same and only
    // the Bool decides.
    const Case cases[] = {
        {-2, Bool(true), "Hardware connected", 1.0},
        {-4, ListOf({Int(77), Bool(false)}), "Hardware not connected", 0.0},
        {-4, ListOf({Int(77), Bool(true)}), "Hardware connected", 1.0},
        {-2, Bool(false), "Hardware not connected", 0.0},
    };
    for (const Case& c : cases)
    {
        Post(c.id, c.value);
        EXPECT_EQ(TextOf(kAttached), c.text) << c.id;
        EXPECT_EQ(AttachedValue(), c.shown) << c.id;
        EXPECT_EQ(Get(kClockSource)->IsEnabled(false), c.shown == 1.0) << "the clock source follows it";
    }
    // A connection reported as false is an ordinary unplugged state: it neither raises the error
    // box nor ends the program.
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(app->IsShuttingDown());
}

TEST_F(MainControl, AnEmptyConnectionWithoutDeviceListShowsTheErrorAndEndsTheProgram)
{
    Start();
    engine->deviceListResult = 0;
    Post(-2, VX::Variant());
    EXPECT_TRUE(boxes.empty()) << "the device list answers: the server is there";
    EXPECT_FALSE(app->IsShuttingDown());

    // The same empty value is posted again and only the device list's result has changed, so the
    // box comes from the failing list alone.
    engine->deviceListResult = -1;
    Post(-2, VX::Variant());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Narrow(VX::StringW(boxes[0].Caption.c_str())), "Tolvar X Control Panel");
    EXPECT_EQ(Narrow(VX::StringW(boxes[0].Text.c_str())).rfind("The control panel must close because", 0), 0u);
    // The mask keeps the icon bits of the box type and ignores its buttons.
    EXPECT_EQ(boxes[0].Type & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(app->IsShuttingDown()) << "the exit request was taken";
}

// The device list is the search of this machine, which fails without an installation: the box
// shows whatever a remote search holds (a library with a network search answers from its list).
TEST_F(MainControl, AnEmptyConnectionShowsTheErrorWhenOnlyTheRemoteSearchAnswers)
{
    // Set before Start, because starting the engine already runs a search.
    engine->searchResult = 0;
    engine->remoteListResult = 0;
    Start();
    Post(-2, VX::Variant());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Narrow(VX::StringW(boxes[0].Text.c_str())).rfind("The control panel must close because", 0), 0u);
    EXPECT_TRUE(app->IsShuttingDown());
}

TEST_F(MainControl, DropsTheEchoOfTheValueBeingAppliedAndSendsTheUsersPick)
{
    Start();
    Post(-2, Bool(true));
    // Id 7 fills the drop-down and has to come before id 6: with two entries, index 1 exists and
    // can be selected.
    Post(7, ListOf({ListOf({Int(0), Int(0)}), ListOf({Int(1), Int(0x73706466)})}));
    Post(6, Int(1)); // selecting it reports a change, while the device's value is applied
    ASSERT_EQ(Get<VX::LComboBox>(kClockSource)->GetSelectedIndex(), 1);
    EXPECT_TRUE(engine->sent.empty());
    VX::ParamDescriptor clock;
    clock.id = 6;
    // Applying has ended, so the next change of id 6 counts as the user's and is sent.
    EXPECT_EQ(mainControl->GetAppliedDescriptor().id, -1);

    Get<VX::LComboBox>(kClockSource)->SetSelectedIndex(0); // as a pick of the user reports it
    ASSERT_EQ(engine->sent.size(), 1u);
    EXPECT_EQ(engine->sent[0].id, 6);
    EXPECT_EQ(engine->sent[0].value, Int(0));
    EXPECT_EQ(mainControl->SendParamValue(clock, Int(1), 0), 0);
}

// A driver-properties panel whose clock status cannot be taken.
class FailingPanel : public VX::LDriverStandardPropertiesPanel
{
public:
    using LDriverStandardPropertiesPanel::LDriverStandardPropertiesPanel;
    int32_t SetParamValueLocal(const VX::ParamDescriptor& descriptor, const VX::Variant& value,
                               bool fromDevice) override
    {
        // Only id 8 fails; other ids take the normal path, so the same panel can still show them.
        if (descriptor.id == 8)
            VX_THROW_RUNTIME_ERROR("the clock status cannot be shown");
        return LDriverStandardPropertiesPanel::SetParamValueLocal(descriptor, value, fromDevice);
    }
};

TEST_F(MainControl, AModuleThatFailsNeitherStopsTheOtherValuesNorTurnsLaterPicksIntoEchoes)
{
    // Replaced before Start, which creates the modules from these types.
    replacedTypes[u"ControlPanel.Panel.DriverStandardProperties"] = &VX::LControl::Create<FailingPanel>;
    Start();
    Post(-2, Bool(true));
    // The failing value comes first. Id 7 goes to the same panel and id 9 to another module, so
    // both show only if the list goes on after the exception.
    PostList(
        {{8, Int(2)}, {7, ListOf({ListOf({Int(0), Int(0)}), ListOf({Int(1), Int(0x73706466)})})}, {9, Bool(true)}});
    EXPECT_EQ(mainControl->GetAppliedDescriptor().id, -1);
    EXPECT_EQ(ItemText(kClockSource, 1), "Coaxial Digital") << "the values after the failing one";
    EXPECT_EQ(TextOf("viewDevice/buttonStreamingStatus"), "Streaming");

    VX::ParamDescriptor status;
    status.id = 8;
    // Id 8 is the one that threw: had the exception left it as the applied descriptor, this send
    // would be dropped and `sent` would stay empty.
    EXPECT_EQ(mainControl->SendParamValue(status, Int(1), 0), 0) << "sent, not taken for an echo";
    ASSERT_EQ(engine->sent.size(), 1u);
    EXPECT_EQ(engine->sent[0].id, 8);
}
}
