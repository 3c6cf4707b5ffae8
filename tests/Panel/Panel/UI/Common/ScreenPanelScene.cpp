#include "tests/Panel/Panel/UI/Common/ScreenPanelScene.h"

#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinSourceFolders.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"
#include "tests/support/Gui/FixtureFonts.h"

namespace ScreenPanelTests
{
using namespace TestSupport::Gui;

StringW ProgramSkin()
{
    return StringW(PANEL_SKIN);
}

StringW RateButtonsFixture()
{
    return StringW(RATE_BUTTONS_FIXTURE);
}

void ValueRecorder::Listen(const RCPtr<LControl>& control)
{
    Register(control, u"NID_SAMPLE_RATE_CHANGE", 0);
    Register(control, u"NID_BUFFER_SIZE_CHANGE", 0);
}

void ValueRecorder::ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                                        const RCPtr<LNotification>& notification)
{
    LRefCountedObject* payload = notification->GetParameter().Get();
    if (auto* rate = dynamic_cast<LHolder<double>*>(payload))
        values.push_back(rate->Value());
    else if (auto* size = dynamic_cast<LHolder<long>*>(payload))
        values.push_back(static_cast<double>(size->Value()));
    else
        ADD_FAILURE() << "a report without its value";
}

void ScreenPanelScene::SetUp()
{
    UseFixtureFonts();
    GuiTest::SetUp();
    Platform::SetMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
        boxes.push_back(request);
        return IDOK;
    });
    app.emplace();
    StringArrayT classNames;
    RegisterControlTypes(*app->factory, FrameworkControlTypes(), classNames);
    RCPtr<LControlFactory> factory = app->factory;
    ASSERT_EQ(factory->RegisterControlCreateFunction(StringW(u"ControlPanel.Panel.SampleRate"),
                                                     &LControl::Create<LSampleRatePanel>),
              S_OK);
    ASSERT_EQ(factory->RegisterControlCreateFunction(StringW(u"ControlPanel.Panel.BufferSize"),
                                                     &LControl::Create<LBufferSizePanel>),
              S_OK);
    // The skin's tool tip is made under a hovered control whose text is clipped; a plain panel
    // stands in where the framework registers no tool tip (the first registration stays).
    for (const char16_t* screen : {u"ControlPanel.MainControl", u"ControlPanel.View.Device",
                                   u"ControlPanel.Panel.DriverStandardProperties", u"Framework.ToolTip"})
        ASSERT_EQ(factory->RegisterControlCreateFunction(StringW(screen), &LControl::Create<LPanel>), S_OK);
    SkinUtils::SetSkinSourceRoot(mSkinFolder);
    ASSERT_EQ(factory->LoadApplicationDescriptor(mSkinFolder, 9), S_OK);
    factory->SetCurrentSkinIndex(0);

    window = TestWindow::Create({100, 100, 460, 380}, u"panels", WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_TRUE(window);
    LFrameworkApp::SetMainRenderer(window->GetRootWindow()->GetRenderer());
    top = app->CreateControl(mTopName, window->GetRootWindow());
    ASSERT_TRUE(top);
    window->SetRootControl(top);
    input.emplace(window->m_hWnd, top, InputRoute::XTest);
    PumpMessages();
}

void ScreenPanelScene::TearDown()
{
    if (window)
        window->DestroyWindow();
    PumpMessages();
    LFrameworkApp::SetMainRenderer(nullptr);
    top = nullptr;
    input.reset();
    app.reset();
    SkinUtils::SetSkinSourceRoot(StringW());
    Platform::SetMessageBoxHook(nullptr);
}

Variant IntList(std::initializer_list<int32_t> items)
{
    std::vector<Variant> values;
    for (int32_t item : items)
        values.emplace_back(item);
    Variant list;
    list.SetArray(values.data(), static_cast<uint32_t>(values.size()));
    return list;
}
}
