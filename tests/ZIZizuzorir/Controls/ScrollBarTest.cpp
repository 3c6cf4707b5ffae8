// The scroll bar: thumb sizes before and after its parts are measured, dragging the thumb with
// a value set meanwhile, paging in the channel on the window's idle passes and virtual time,
// the arrows, the keys offered as sibling keys, the orientation its arrows give, and the
// value kept in range units when the range changes.
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ScriptedWindow.h"

#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/RootWindow.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace ScrollingTests;

// A bar whose parts are never measured after creation, as before PostInitialize.
class UnpostedBar : public LScrollbar
{
public:
    using LScrollbar::LScrollbar;
    // The empty override leaves out the base's work after creation, so the bar keeps its first
    // least thumb length of 10 and never takes the measured thickness.
    void PostInitialize() override {}
};

RCPtr<LControl> CreateUnposted(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<UnpostedBar>(parent, descriptor);
}

class ScrollBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Before the application, which reads the clock when it is made.
        Platform::UseVirtualTime();
        // The optional delays making the application until here; a plain member would be built
        // with the fixture, before SetUp could switch the clock.
        app.emplace();
        app->factory->RegisterControlCreateFunction(u"Test.UnpostedBar", CreateUnposted);
    }
    void TearDown() override { app->top->ReleaseInternalReferences(); }

    RCPtr<LScrollbar> MakeBar(const RCPtr<LControlDescriptor>& descriptor)
    {
        return RCPtr<LScrollbar>::Downcast(app->Make(descriptor));
    }
    // Distributes from the part that would raise the notification, so the bar reacts without real
    // mouse input. The arrows' autorepeat passes null as the parameter.
    static void Send(const RCPtr<LControl>& from, const WCHAR* name, const RCPtr<LRefCountedObject>& parameter)
    {
        from->Distribute(LNotification::Create(name, parameter));
    }
    // Reports a change between two sets of condition bits. In these tests 0x80 added to 0x10
    // starts a thumb drag and its removal ends it, while 0x10 with 0x8 presses the channel.
    static void Conditions(const RCPtr<LControl>& from, uint32_t previous, uint32_t current, PointT<double> point)
    {
        Send(from, u"NID_LEFT_DRAG_CONDITION_CHANGE", LConditionsParam::Create(previous, current, point));
    }
    // Reads y, so it serves vertical bars only.
    static double ThumbAt(const RCPtr<LScrollbar>& bar) { return bar->GetThumb()->GetRect().y; }

    std::optional<ControlsApplication> app;
};

TEST_F(ScrollBarTest, AProportionOfOneFillsTheChannelAndTheThumbDoesNotDrag)
{
    RCPtr<LScrollbar> bar = MakeBar(DescribeLoneBar(1, 100));
    ASSERT_TRUE(bar && bar->GetThumb());
    // A thumb as long as the channel leaves 100 - 100 = 0 pixels to travel, so the move from 50 to
    // 90 must change neither position nor value, though the drag itself starts.
    bar->SetThumbProportion(1);
    bar->UpdateThumbSize();
    EXPECT_EQ(bar->GetThumbLength(), 100);
    EXPECT_EQ(bar->GetThumb()->GetRect().height, 100);

    Conditions(bar->GetThumb(), 0x10, 0x10 | 0x80, {5, 50});
    ASSERT_TRUE(bar->IsDragging());
    Send(bar->GetThumb(), u"NID_MOUSE_MOVE", new LPointParam(5, 90));
    EXPECT_EQ(ThumbAt(bar), 0);
    EXPECT_EQ(bar->GetValue(), 0);
}

TEST_F(ScrollBarTest, TheThumbIsAtLeastAsLongAsItIsThickOnceMeasured)
{
    const struct
    {
        const char16_t* type;
        double thickness;
        double length;
    } cases[] = {
        {u"Test.UnpostedBar", 16, 10}, // the first least length, 10
        {u"Framework.ScrollBar", 16, 16},
        {u"Framework.ScrollBar", 4, 5}, // thinner than the proportion's length
    };
    for (const auto& c : cases)
    {
        RCPtr<LControlDescriptor> descriptor = DescribeLoneBar(1, 100, c.thickness);
        descriptor->SetClassName(c.type);
        RCPtr<LScrollbar> bar = MakeBar(descriptor);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->GetChannelLength(), 100);
        // 5% of the 100 pixel channel asks for 5 pixels, and the longer of that and the least
        // length wins: 10 for the unmeasured bar, 16 at thickness 16, and the 5 itself at
        // thickness 4.
        bar->SetThumbProportion(0.05);
        bar->UpdateThumbSize();
        EXPECT_EQ(bar->GetThumbLength(), c.length) << c.thickness;
        EXPECT_EQ(bar->GetThumb()->GetRect().height, c.length) << c.thickness;
        bar->Close();
    }
}

TEST_F(ScrollBarTest, DraggingTheThumbSetsTheValueAndAValueSetMeanwhileWaitsForItsEnd)
{
    RCPtr<LScrollbar> bar = MakeBar(DescribeLoneBar(1, 100));
    ASSERT_EQ(bar->GetThumbLength(), 16); // the default proportion is shorter than the thickness
    RCPtr<NotificationCounter> changes = NotificationCounter::Listen(bar, u"NID_VALUE_CHANGE");

    Conditions(bar->GetThumb(), 0x10, 0x10 | 0x80, {5, 5});
    ASSERT_TRUE(bar->IsDragging());
    // A 16 pixel thumb in a channel of 100 has 84 to travel, so 47 - 5 = 42 gives 42 / 84 = 0.5.
    // The move to 500 asks for 495 and is held at 84.
    Send(bar->GetThumb(), u"NID_MOUSE_MOVE", new LPointParam(5, 47)); // 42 pixels on
    EXPECT_EQ(ThumbAt(bar), 42);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.5);
    EXPECT_EQ(changes->count, 1);
    Send(bar->GetThumb(), u"NID_MOUSE_MOVE", new LPointParam(5, 500)); // far past the end
    EXPECT_EQ(ThumbAt(bar), 84);
    EXPECT_EQ(bar->GetValue(), 1);

    // During the drag the new value is only kept: the call returns 1 and the thumb stays at 84.
    // The release applies it, and 0.25 * 84 puts the thumb at 21.
    EXPECT_EQ(bar->SetValue(0.25), 1) << "the value in effect";
    EXPECT_EQ(ThumbAt(bar), 84);
    Conditions(bar->GetThumb(), 0x10 | 0x80, 0x10, {0, 0});
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(bar->GetValue(), 0.25);
    EXPECT_EQ(ThumbAt(bar), 21);

    // A drag that ends without a value set meanwhile keeps the dragged value.
    Conditions(bar->GetThumb(), 0x10, 0x10 | 0x80, {5, 26}); // 5 into the thumb at 21
    // 21 + (-16 - 26) = -21 lies before the channel, so the thumb stops at its start. The release
    // must not bring back the 0.25 kept during the earlier drag.
    Send(bar->GetThumb(), u"NID_MOUSE_MOVE", new LPointParam(5, -16));
    Conditions(bar->GetThumb(), 0x10 | 0x80, 0, {0, 0});
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0);
}

TEST_F(ScrollBarTest, PressingTheChannelPagesAtOnceThenAfterTheDelayThenRepeatedlyUntilUnderThePointer)
{
    TestSupport::Gui::ScriptedWindow native;
    native.active = true;
    RCPtr<LRootWindow> window(new LRootWindow(nullptr, &native));
    window->SetDistributor(window); // the window distributes its own idle passes
    ASSERT_EQ(window->SetRootControl(app->top), S_OK);
    RCPtr<LScrollbar> bar = MakeBar(DescribeLoneBar(1, 100));
    bar->SetValue(1);
    ASSERT_EQ(ThumbAt(bar), 84);
    std::vector<double> values;
    // Moves the clock first and then runs one idle pass, since paging goes on only when a pass
    // finds enough time gone.
    auto idleAfter = [&](DWORD milliseconds) {
        Platform::AdvanceVirtualTime(milliseconds);
        window->OnIdle(true);
        values.push_back(bar->GetValue());
    };

    native.cursor = {8, 40};
    bar->GetChildControl(u"channel")->MouseEnter();
    Conditions(bar->GetChildControl(u"channel"), 0, 0x10 | 0x8, {8, 40});
    EXPECT_EQ(bar->GetPagingMode(), 1);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.8) << "at once";
    // The passes run 390, 410, 590, 610, 810 and 1210 ms after the press, and only the second and
    // fourth page. At 0.6 the thumb starts near 50, still past the pointer at 40; at 0.4 it covers
    // about 34 to 50, so paging stops.
    idleAfter(390);
    idleAfter(20); // past 0.4 s
    idleAfter(180);
    idleAfter(20); // 0.2 s later: the thumb reaches the pointer
    idleAfter(200);
    idleAfter(400);
    ASSERT_EQ(values.size(), 6u);
    EXPECT_DOUBLE_EQ(values[0], 0.8);
    EXPECT_NEAR(values[1], 0.6, 1e-12);
    EXPECT_NEAR(values[2], 0.6, 1e-12);
    EXPECT_NEAR(values[3], 0.4, 1e-12);
    EXPECT_NEAR(values[4], 0.4, 1e-12) << "stops under the pointer";
    EXPECT_NEAR(values[5], 0.4, 1e-12);

    Conditions(bar->GetChildControl(u"channel"), 0x10 | 0x8, 0, {8, 40});
    EXPECT_EQ(bar->GetPagingMode(), 0);
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
    // The root control belongs to the application and outlives this window, so it is taken out
    // before the window goes.
    window->SetRootControl(nullptr);
}

TEST_F(ScrollBarTest, PressingTheThumbItselfDoesNotPage)
{
    RCPtr<LScrollbar> bar = MakeBar(DescribeLoneBar(1, 100));
    bar->SetValue(0.5); // thumb 42..58
    // The notification comes from the channel, so it is the point that decides: 50 lies within the
    // thumb's 42 to 58.
    Conditions(bar->GetChildControl(u"channel"), 0, 0x10 | 0x8, {8, 50});
    EXPECT_EQ(bar->GetPagingMode(), 0);
    EXPECT_EQ(bar->GetValue(), 0.5);
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
}

TEST_F(ScrollBarTest, PlainKeysMoveTheBarAsItsOrientationAllows)
{
    using namespace VX::KeyModifierFlags;
    // From 0.5 the arrow keys step by 0.02 and the page keys by 0.2. Keys across the bar's axis,
    // page keys on a horizontal bar and keys with a modifier are left alone. Zero is a real result
    // for Home, so only a negative number can mark an unhandled key.
    const struct
    {
        int32_t axis;
        int virtualKey;
        uint32_t modifiers;
        double value; // negative: not handled
    } cases[] = {
        {1, VK_UP, 0, 0.48},      {1, VK_DOWN, 0, 0.52},  {1, VK_LEFT, 0, -1}, {1, VK_RIGHT, 0, -1},
        {1, VK_PRIOR, 0, 0.3},    {1, VK_NEXT, 0, 0.7},   {1, VK_HOME, 0, 0},  {1, VK_END, 0, 1},
        {0, VK_LEFT, 0, 0.48},    {0, VK_RIGHT, 0, 0.52}, {0, VK_UP, 0, -1},   {0, VK_PRIOR, 0, -1},
        {0, VK_NEXT, 0, -1},      {0, VK_HOME, 0, 0},     {0, VK_END, 0, 1},   {0, VK_RIGHT, kCtrl, -1},
        {1, VK_NEXT, kShift, -1}, {1, VK_HOME, kAlt, -1}, {1, 'A', 0, -1},
    };
    for (const auto& c : cases)
    {
        RCPtr<LScrollbar> bar = MakeBar(DescribeLoneBar(c.axis, 100));
        ASSERT_EQ(bar->IsVertical(), c.axis == 1);
        bar->SetValue(0.5);
        RCPtr<LSiblingKeyParam> key = LSiblingKeyParam::Create(KeyCode(uint8_t(c.virtualKey), c.modifiers), app->top);
        Send(app->top, u"NID_SIBLING_KEY", key);
        std::string label = std::to_string(c.axis) + " key " + std::to_string(c.virtualKey) + " modifiers " +
                            std::to_string(c.modifiers);
        EXPECT_EQ(key->passOn, c.value < 0 ? -1 : 0) << label;
        EXPECT_NEAR(bar->GetValue(), c.value < 0 ? 0.5 : c.value, 1e-12) << label;
        // Each round makes its bar under the same top control; closed here, it can't take the key
        // sent in the next round.
        bar->Close();
    }
}

TEST_F(ScrollBarTest, AHiddenBarLeavesTheKeys)
{
    RCPtr<LScrollbar> bar = MakeBar(DescribeLoneBar(1, 100));
    bar->SetVisible(false);
    RCPtr<LSiblingKeyParam> key = LSiblingKeyParam::Create(KeyCode(uint8_t(VK_END), 0), app->top);
    Send(app->top, u"NID_SIBLING_KEY", key);
    EXPECT_EQ(key->passOn, -1);
    EXPECT_EQ(bar->GetValue(), 0);
}

TEST_F(ScrollBarTest, TheArrowsGiveTheOrientationAndStepTheValue)
{
    const struct
    {
        RectT<double> dec, inc;
        bool vertical;
    } cases[] = {
        {{0, 0, 16, 16}, {84, 0, 16, 16}, false}, // side by side
        {{0, 0, 16, 16}, {0, 84, 16, 16}, true},  // one above the other
        {{0, 0, 16, 16}, {0, 0, 16, 16}, true},   // on each other
    };
    for (const auto& c : cases)
    {
        // Each description asks for the vertical axis, yet the first case ends horizontal, because
        // the arrows' places overrule it. They must be described before the bar is made.
        RCPtr<LControlDescriptor> descriptor = DescribeLoneBar(1, 100);
        AddChild(descriptor, DescribeAs(u"Framework.Button", u"dec", c.dec));
        AddChild(descriptor, DescribeAs(u"Framework.Button", u"inc", c.inc));
        RCPtr<LScrollbar> bar = MakeBar(descriptor);
        EXPECT_EQ(bar->IsVertical(), c.vertical);
        EXPECT_TRUE(bar->GetChildControl(u"dec")->IsNotFocusable(false));
        bar->SetValue(0.5);
        Send(bar->GetChildControl(u"inc"), u"NID_BUTTON_AUTOREPEAT", nullptr);
        EXPECT_DOUBLE_EQ(bar->GetValue(), 0.52);
        Send(bar->GetChildControl(u"dec"), u"NID_BUTTON_AUTOREPEAT", nullptr);
        Send(bar->GetChildControl(u"dec"), u"NID_BUTTON_AUTOREPEAT", nullptr);
        EXPECT_DOUBLE_EQ(bar->GetValue(), 0.48);
        bar->Close();
    }
}

TEST_F(ScrollBarTest, ARangeChangeKeepsTheValueInRangeUnits)
{
    RCPtr<LScrollbar> bar = MakeBar(DescribeLoneBar(1, 100));
    bar->SetValue(0.5); // 50 of 0..100
    // The value stays 50 in range units, so its fraction changes: 50 / 200 = 0.25, and 0.25 * 84
    // puts the thumb at 21.
    EXPECT_EQ(bar->SetValueRange(0, 200, 0), S_OK);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25);
    EXPECT_EQ(ThumbAt(bar), 21);
    // A refused range changes nothing: the end still converts to 200 and the value stays 0.25.
    EXPECT_EQ(bar->SetValueRange(0, 10, 1), E_INVALIDARG) << "logarithmic from 0";
    EXPECT_EQ(bar->NormalizedToValue(1), 200);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25);
    EXPECT_EQ(bar->SetValueRange(0, 10, 0), S_OK);
    EXPECT_EQ(bar->GetValue(), 1) << "50 lies beyond the new range";
}
}
