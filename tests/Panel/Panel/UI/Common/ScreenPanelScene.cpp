/*
 * Sets up the window the panel tests run in and turns what the panels do into plain values a test
 * can compare. SetUp registers the create functions for the skin's class names before it shows the
 * top control, because the controls are made from those names. Notifications from a panel reach
 * the recorder, which unpacks the number for the test to take, while message boxes go through a
 * hook into a list.
 */
#include "tests/Panel/Panel/UI/Common/ScreenPanelScene.h"

#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"

namespace ScreenPanelTests
{
void ValueRecorder::Listen(const RCPtr<LControl>& control)
{
    Register(control, u"NID_SAMPLE_RATE_CHANGE", 0);
    Register(control, u"NID_BUFFER_SIZE_CHANGE", 0);
}

// The payload's type, not the notification's name, decides how the value is read, so rates and
// sizes land in one list in order of arrival. Any other payload, a null one included, fails the
// test.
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
    // Set before the base's SetUp, so that a box asked for during that step is recorded too. The
    // immediate IDOK means nothing waits for a user.
    Platform::SetMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
        boxes.push_back(request);
        return IDOK;
    });
    SkinWindowScene::SetUp();
    LControlFactory& factory = *app->factory;
    ASSERT_EQ(factory.RegisterControlCreateFunction(StringW(u"ControlPanel.Panel.SampleRate"),
                                                    &LControl::Create<LSampleRatePanel>),
              S_OK);
    ASSERT_EQ(factory.RegisterControlCreateFunction(StringW(u"ControlPanel.Panel.BufferSize"),
                                                    &LControl::Create<LBufferSizePanel>),
              S_OK);
    for (const char16_t* type :
         {u"ControlPanel.MainControl", u"ControlPanel.View.Device", u"ControlPanel.Panel.DriverStandardProperties"})
        ASSERT_EQ(factory.RegisterControlCreateFunction(StringW(type), &LControl::Create<LPanel>), S_OK);
    ASSERT_TRUE(ShowTop(mTopName));
}

// The hook captures this, so it stays until the base has taken the scene down, in case a box is
// asked for on the way. Clearing it afterwards keeps it from being called on a destroyed fixture.
void ScreenPanelScene::TearDown()
{
    SkinWindowScene::TearDown();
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

Array<double> RateArray(std::initializer_list<double> rates)
{
    Array<double> array;
    for (double rate : rates)
        array.Add(rate);
    return array;
}

std::string Text(const RCPtr<LControl>& control)
{
    return control->GetText().ToNarrow().GetString();
}

std::vector<std::string> ItemTexts(const RCPtr<LComboBox>& combo)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < combo->GetListBox()->GetItemCount(); ++i)
        texts.push_back(combo->GetListBox()->GetItemText(i).ToNarrow().GetString());
    return texts;
}
}
