// Buttons of the fixture skin: toggling, radio groups, the on threshold, auto-repeat on the
// virtual clock, Enter and "NID_SIMULATE_CLICK", display-only buttons and look names.
#include "tests/ZIZizuzorir/Controls/ControlFixture.h"

#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

#include <cmath>

namespace
{
using namespace ControlTests;

// Wraps a raw code in the parameter that OnKeyDown takes. Key and modifiers share the one integer:
// kEnter | kShift is 0x220D0000, and since the two constants have no bit in common, neither hides
// the other.
RCPtr<LKeyParam> Key(uint32_t code)
{
    KeyCode key;
    key.code = code;
    return RCPtr<LKeyParam>(new LKeyParam(key));
}
constexpr uint32_t kEnter = 0x200D0000, kShift = 0x02000000;

// The times heard since `start`, in milliseconds; each may come up to one idle step (10 ms)
// late.
testing::AssertionResult HeardAt(Recorder& recorder, double start, const std::vector<long>& expected)
{
    // Take empties the recorder, so a later call sees just what came after this one.
    std::vector<long> times;
    // Heard times and `start` are in seconds. Rounding rather than truncating keeps a
    // floating-point 0.2999999 at 300 ms, where truncation would give 299 and miss the lower
    // bound.
    for (const Recorder::Heard& heard : recorder.Take())
        times.push_back(std::lround((heard.time - start) * 1000));
    // The counts are compared first, so a missing or an extra repeat fails, and the loop below can
    // index `expected` without running past its end.
    bool near = times.size() == expected.size();
    for (size_t i = 0; near && i < times.size(); ++i)
        near = times[i] >= expected[i] && times[i] <= expected[i] + 10;
    if (near)
        return testing::AssertionSuccess();
    std::string text;
    for (long time : times)
        text += " " + std::to_string(time);
    return testing::AssertionFailure() << "heard at" << text;
}

using ButtonTest = ControlFixture;

TEST_F(ButtonTest, AToggleButtonGoesOnOffAndOnWithThreeClicksAndShowsIt)
{
    RCPtr<LButton> toggle = Get<LButton>("toggle");
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->IsToggle()) << "\"True\" counts";
    EXPECT_EQ(toggle->GetLookIndex(), int32_t(LButton::kOff));
    // Value and look are read straight after each click, with no time let pass between, so both
    // have to be up to date when Click returns.
    std::vector<double> values;
    std::vector<int32_t> looks;
    for (int i = 0; i < 3; ++i)
    {
        Click(toggle);
        values.push_back(toggle->GetValue());
        looks.push_back(toggle->GetLookIndex());
    }
    EXPECT_EQ(values, (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(looks, (std::vector<int32_t>{LButton::kOn, LButton::kOff, LButton::kOn}));
}

TEST_F(ButtonTest, AButtonWithoutAutoValueSetReportsTheClickAndKeepsItsValue)
{
    RCPtr<LButton> plain = Get<LButton>("repeat");
    RCPtr<Recorder> recorder(new Recorder);
    // The recorder is registered before the click; the value staying at 0 then cannot be put down
    // to a click that never reached the button.
    recorder->Register(plain, u"NID_LEFT_CLICK", 0);
    Click(plain);
    EXPECT_EQ(plain->GetValue(), 0);
    EXPECT_EQ(recorder->TakeNames(), (std::vector<std::string>{"NID_LEFT_CLICK"}));
    recorder->UnregisterAll();
}

TEST_F(ButtonTest, ARadioButtonStaysOnWhenClickedAgainAndTurnsItsRadioSiblingsOff)
{
    RCPtr<LButton> radio1 = Get<LButton>("radio1"), radio2 = Get<LButton>("radio2"), radio3 = Get<LButton>("radio3");
    RCPtr<LButton> blank = Get<LButton>("radioBlank"), toggle = Get<LButton>("toggle");
    EXPECT_TRUE(radio2->IsRadio()) << "\"TRUE\" lower-cased is \"true\"";
    EXPECT_FALSE(blank->IsRadio()) << "\" true\" has a leading blank";
    // The two buttons outside the group are switched on as well. Left at 0 they would pass the
    // checks below even if the click turned off too many buttons.
    radio1->SetValue(1);
    blank->SetValue(1);
    toggle->SetValue(1);

    Click(radio2);
    EXPECT_EQ(radio2->GetValue(), 1);
    EXPECT_EQ(radio1->GetValue(), 0);
    EXPECT_EQ(radio3->GetValue(), 0);
    EXPECT_EQ(blank->GetValue(), 1) << "not a radio button";
    EXPECT_EQ(toggle->GetValue(), 1);
    Click(radio2);
    EXPECT_EQ(radio2->GetValue(), 1) << "a radio button is not toggled off";

    // This time the sibling to turn off was switched on by a click and not by SetValue, and its
    // look has to follow its value.
    Click(radio3);
    EXPECT_EQ(radio3->GetValue(), 1);
    EXPECT_EQ(radio2->GetValue(), 0);
    EXPECT_EQ(radio2->GetLookIndex(), int32_t(LButton::kOff));
}

TEST_F(ButtonTest, HalfIsOnAndJustBelowHalfIsOff)
{
    RCPtr<LButton> button = Get<LButton>("repeat");
    // The threshold itself belongs to the on side: 0.5 gives kOn and 0.49 gives kOff. IsOn and the
    // look index are checked together because they must not disagree about the same value.
    const struct
    {
        double value;
        bool on;
        int32_t look;
    } cases[] = {
        {0.5, true, LButton::kOn}, {0.49, false, LButton::kOff}, {1, true, LButton::kOn}, {0, false, LButton::kOff}};
    for (const auto& c : cases)
    {
        button->SetValue(c.value);
        EXPECT_EQ(button->IsOn(), c.on) << c.value;
        EXPECT_EQ(button->GetLookIndex(), c.look) << c.value;
    }
    // The last case left the value at 0, so the first call asks for the state the button already
    // has and the second for the other one.
    EXPECT_FALSE(button->SetChecked(false));
    EXPECT_TRUE(button->SetChecked(true));
}

TEST_F(ButtonTest, LooksFollowHoverPressFocusAndTheEnabledState)
{
    // The steps build on each other: hover, press, focus and value carry over from line to line,
    // so moving one changes the looks expected after it.
    RCPtr<LButton> button = Get<LButton>("repeat");
    button->MouseEnter();
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOffHover));
    Press(button);
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOffPressed));
    // Leaving while pressed gives the hover look, neither the pressed nor the plain one, because
    // the press is still held.
    button->MouseLeave();
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOffHover)) << "pressed, pointer outside";
    // With this flag set, a button held from outside keeps its pressed look. UpdateLook is called
    // explicitly before the look is read.
    button->SetPressedWhileCaptured(true);
    button->UpdateLook();
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOffPressed));
    // The pointer has been outside since MouseLeave, so the release goes back to kOff and not to
    // kOffHover.
    Release(button);
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOff));
    button->SetValue(1);
    button->SetFocus(true);
    ASSERT_TRUE(button->HasFocus());
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOnFocused));
    button->MouseEnter();
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOnFocusedHover));
    // Focus and hover both still hold here; the disabled look takes precedence over them, while
    // the on value still picks the on variant.
    button->SetEnabled(false);
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOnDisabled));
}

// Held: at once, 0.3 s later, then every 0.1 s; outside the button the countdown pauses and
// resumes where it stood, without a burst; the release ends the ticks.
TEST_F(ButtonTest, AHeldAutoRepeatButtonRepeatsAtOnceAfterTheDelayAndThenAtTheInterval)
{
    RCPtr<LButton> button = Get<LButton>("repeat");
    button->SetAutoRepeat(true);
    RCPtr<Recorder> recorder(new Recorder);
    recorder->Register(button, u"NID_BUTTON_AUTOREPEAT", 0);
    button->MouseEnter();
    // The clock moves on before the press, so the expected times count from the press and not from
    // when the pointer entered.
    Advance(100);
    const double start = Now();
    Press(button);
    // 540 ms takes in the repeats at 0, 300, 400 and 500 and ends 40 ms into the next 100 ms
    // interval, which leaves 60 ms of countdown when the pointer goes.
    Advance(540);
    EXPECT_TRUE(HeardAt(*recorder, start, {0, 300, 400, 500}));

    // Some of the countdown is spent; off the button for a second, nothing; back on, the next
    // repeat comes after what was left of it, and then at the interval.
    button->MouseLeave();
    Advance(1000);
    EXPECT_TRUE(recorder->Take().empty());
    button->MouseEnter();
    // Times now count from the return: the 60 ms left over, then one full interval, 60 + 100 =
    // 160. The next would come at 260, after the 200 ms waited here.
    const double back = Now();
    Advance(200);
    EXPECT_TRUE(HeardAt(*recorder, back, {60, 160}));

    Release(button);
    Advance(500);
    EXPECT_TRUE(recorder->Take().empty());
    // A held button lives on idle requests for its countdown. The release has to give them back,
    // or the button would go on being called with nothing to repeat.
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
    recorder->UnregisterAll();
}

TEST_F(ButtonTest, ADisabledButtonDoesNotStartARepeat)
{
    RCPtr<LButton> button = Get<LButton>("repeat");
    button->SetAutoRepeat(true);
    RCPtr<Recorder> recorder(new Recorder);
    recorder->Register(button, u"NID_BUTTON_AUTOREPEAT", 0);
    button->MouseEnter();
    button->SetEnabled(false);
    // The change from hovering to hovering, pressed and captured is handed to the button directly,
    // so it is the button's own handling that must refuse to start. The 500 ms that follow would
    // take in the immediate repeat and the delayed ones from 300 ms on.
    button->UpdateConditions(LConditionsParam::Create(kHover, kHover | kLeftPressed | kCaptured, {}));
    Advance(500);
    EXPECT_TRUE(recorder->Take().empty());
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
    recorder->UnregisterAll();
}

TEST_F(ButtonTest, EnterShowsThePressedLookForAMomentThenClicksOnce)
{
    RCPtr<LButton> toggle = Get<LButton>("toggle");
    RCPtr<Recorder> recorder(new Recorder);
    recorder->Register(toggle, u"NID_LEFT_CLICK", 0);
    toggle->SetFocus(true);
    // OnKeyDown returns 1 for a key it leaves alone and 0 for one it has used, as the next line
    // shows.
    EXPECT_EQ(toggle->OnKeyDown(Key(kEnter | kShift)), 1) << "with a modifier: not used";
    EXPECT_EQ(toggle->OnKeyDown(Key(kEnter)), 0);
    EXPECT_EQ(toggle->GetLookIndex(), int32_t(LButton::kOffPressed));
    // 140 ms and the 20 ms further down bracket the press time: at 140 the button is still pressed
    // and its value unchanged, by 160 the click has happened. A change to the press time has to
    // keep within these bounds or move them.
    Advance(140);
    EXPECT_EQ(toggle->GetLookIndex(), int32_t(LButton::kOffPressed));
    EXPECT_EQ(toggle->GetValue(), 0);
    Advance(20);
    EXPECT_EQ(recorder->TakeNames(), (std::vector<std::string>{"NID_LEFT_CLICK"}));
    EXPECT_EQ(toggle->GetValue(), 1);
    EXPECT_EQ(toggle->GetLookIndex(), int32_t(LButton::kOnFocused));
    // A long wait after the click shows that it is not repeated and that the idle request behind
    // the timing has ended.
    Advance(500);
    EXPECT_TRUE(recorder->Take().empty());
    EXPECT_EQ(toggle->GetIdleRequestCount(), 0);
    recorder->UnregisterAll();
}

TEST_F(ButtonTest, ASecondEnterWithinThePressTimeCompletesTheFirstClickAtOnce)
{
    RCPtr<LButton> toggle = Get<LButton>("toggle");
    RCPtr<Recorder> recorder(new Recorder);
    recorder->Register(toggle, u"NID_LEFT_CLICK", 0);
    toggle->OnKeyDown(Key(kEnter));
    Advance(100);
    // The second Enter comes 100 ms into the first press. The first click is carried out at once,
    // taking the value to 1, and a new press starts, which is why the look is kOnPressed.
    toggle->OnKeyDown(Key(kEnter));
    EXPECT_EQ(recorder->TakeNames().size(), 1u);
    EXPECT_EQ(toggle->GetValue(), 1);
    EXPECT_EQ(toggle->GetLookIndex(), int32_t(LButton::kOnPressed));
    // 160 ms is enough for the second press to run out. Its click toggles the value back to 0, so
    // two Enters make two clicks and none is lost or merged.
    Advance(160);
    EXPECT_EQ(recorder->TakeNames().size(), 1u);
    EXPECT_EQ(toggle->GetValue(), 0);
    EXPECT_EQ(toggle->GetIdleRequestCount(), 0) << "the overlapping clicks leave no idle request behind";
    recorder->UnregisterAll();
}

TEST_F(ButtonTest, SimulateClickNotificationsFromAnySenderClickOnlyAnEnabledButton)
{
    RCPtr<LButton> toggle = Get<LButton>("toggle");
    toggle->SendNotificationTo(toggle, u"NID_SIMULATE_CLICK", nullptr);
    // The simulated click is given 200 ms, longer than the timed press of the Enter key, before
    // its effect is read.
    Advance(200);
    EXPECT_EQ(toggle->GetValue(), 1);
    toggle->SetEnabled(false);
    // The value is 1 at this point, so a click that got through to the disabled button would show
    // as 0.
    toggle->SendNotificationTo(toggle, u"NID_SIMULATE_CLICK", nullptr);
    Advance(200);
    EXPECT_EQ(toggle->GetValue(), 1);
}

TEST_F(ButtonTest, ADisplayOnlyButtonIsNeverHitAndShowsOnlyOnOrOff)
{
    RCPtr<LButton> button = Get<LButton>("repeat");
    button->SetDisplayOnly(true);
    EXPECT_FALSE(button->ContainsPoint({5, 5}));
    // Without display-only, hovering would give kOffHover and disabling a disabled look; here just
    // the value decides between kOff and kOn.
    button->MouseEnter();
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOff));
    button->SetEnabled(false);
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOff));
    button->SetValue(1);
    EXPECT_EQ(button->GetLookIndex(), int32_t(LButton::kOn));
    button->SetDisplayOnly(false);
    button->SetEnabled(true);
    EXPECT_TRUE(button->ContainsPoint({5, 5}));
}

TEST_F(ButtonTest, LookNamesAreTheButtonsAndPastThemTheBasesByTheNumberOfLooks)
{
    RCPtr<LButton> button = Get<LButton>("toggle");
    // Fourteen looks make 0 to 13 the valid indexes, so 20 lies past the looks as well as past the
    // button's names.
    ASSERT_EQ(button->GetLookCount(), 14u);
    EXPECT_EQ(ControlTest::Narrow(button->GetLookName(0)), "BUTTON_OFF");
    EXPECT_EQ(ControlTest::Narrow(button->GetLookName(5)), "BUTTON_OFF_FOCUSED_PRESSED");
    EXPECT_EQ(ControlTest::Narrow(button->GetLookName(13)), "BUTTON_ON_DISABLED");
    EXPECT_EQ(ControlTest::Narrow(button->GetLookName(20)), "Undefined Look Index 20:");

    // This button has 16 looks, two more than there are button names. Index 14 is past the names
    // but still a look, so it gets the base's plain text; index 16 is past the looks too and is
    // reported as undefined.
    RCPtr<LButton> sixteen(new LButton(nullptr, u"sixteen"));
    for (int i = 0; i < 16; ++i)
        sixteen->AddLook(new ControlTest::ProbeLook);
    EXPECT_EQ(ControlTest::Narrow(sixteen->GetLookName(14)), "Look Index 14:");
    EXPECT_EQ(ControlTest::Narrow(sixteen->GetLookName(16)), "Undefined Look Index 16:");
}
}
