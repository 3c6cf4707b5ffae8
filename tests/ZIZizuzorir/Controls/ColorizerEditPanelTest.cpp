// The skin editor's colorizer panel made from the shipped editor skin: its inputs' ranges, the
// colorizer and alpha modifier it shows and hands back from the registry, the rows it expands and
// collapses, and one report for each change the user makes, none while a colorizer is loaded.
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"

namespace
{
using namespace EditorTests;
using ScrollingTests::NotificationCounter;

ColorRGBA Argb(uint32_t argb)
{
    return ColorRGBA::FromARGB(argb);
}

// Equal arguments give the same registry object, so the tests can compare a colorizer the panel
// builds with the expected one by pointer.
RCPtr<LColorizer> Gradient(int32_t type, uint32_t from, uint32_t to, float startX, float startY, float endX, float endY)
{
    return LColorizer::FindOrCreate(Argb(from), type, Argb(to), startX, startY, endX, endY);
}

// A solid has no use for an end colour or points, so they are passed as defaults here. Two solids
// of one colour then have one value, and a pointer comparison with the result of this helper
// holds.
RCPtr<LColorizer> Solid(uint32_t argb)
{
    return LColorizer::FindOrCreate(Argb(argb), LColorizer::Solid, {}, 0, 0, 0, 0);
}

// Each test gets a new panel with its parts looked up by path. The tests load with SetColorizer,
// change the parts as a user would, read back through Built, and compare the number of reports.
class ColorizerPanel : public ColorPanels
{
protected:
    void SetUp() override
    {
        ColorPanels::SetUp();
        panel = Make<LColorizerEditPanel>(u"colorizorPanel");
        // A failed ASSERT returns from SetUp at once, so the part look-ups below never run on a
        // null panel.
        ASSERT_TRUE(panel);
        const std::string body = "panelEditColorizer/";
        enable = PartAt<LButton>(panel, "panelHeader/buttonEnabled");
        header = PartAt<LControl>(panel, "panelHeader");
        fillTypeRow = PartAt<LControl>(panel, body + "panelFillType");
        fillType = PartAt<LComboBox>(panel, body + "panelFillType/comboBoxFillType");
        selector = PartAt<LColorizerColorSelectorPanel>(panel, body + "colorSelector");
        gradient = PartAt<LControl>(panel, body + "gradientEditPanel");
        endSelector =
            PartAt<LColorizerColorSelectorPanel>(panel, body + "gradientEditPanel/colorSelectorPanelGradientEndColor");
        alphaModifier = PartAt<LNumericUpDown>(panel, body + "panelAlphaMod/numericUpDownAlphaMod");
        // The order of these paths fixes the indexes the tests use: points[0] is start x and
        // points[3] is end y. Reordering the list would silently check the wrong inputs.
        for (const char* point :
             {"xyValuesPanelGradientStart/numericUpDownX", "xyValuesPanelGradientStart/numericUpDownY",
              "xyValuesPanelGradientEnd/numericUpDownX", "xyValuesPanelGradientEnd/numericUpDownY"})
            points.push_back(PartAt<LNumericUpDown>(panel, body + "gradientEditPanel/" + point));
        ASSERT_TRUE(enable && header && fillTypeRow && fillType && selector && gradient && endSelector &&
                    alphaModifier);
        for (const RCPtr<LNumericUpDown>& point : points)
            ASSERT_TRUE(point);
        // Listening starts after the panel is made, so the count covers only what the test itself
        // causes.
        reports = NotificationCounter::Listen(panel, u"NID_VALUE_CHANGE");
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed ASSERT, and then there is no counter
        // to unregister.
        if (reports)
            reports->UnregisterAll();
        ColorPanels::TearDown();
    }

    // Returns null while the colorizer is switched off, and writes the alpha modifier in both
    // cases. Callers set alpha beforehand to a value they don't expect, so that a missing write
    // shows. The check is an EXPECT because a gtest ASSERT can't be used in a function that
    // returns a value.
    RCPtr<LColorizer> Built(float& alpha) const
    {
        RCPtr<LColorizer> colorizer;
        EXPECT_EQ(panel->GetColorizer(colorizer, alpha), S_OK);
        return colorizer;
    }
    // For tests that look only at the colorizer; the alpha modifier read along with it is dropped.
    RCPtr<LColorizer> Built() const
    {
        float alpha = 1.0f;
        return Built(alpha);
    }
    // Whether the row is growing toward its full height, or shrinking, now.
    static bool Expanding(const RCPtr<LControl>& row) { return row->IsExpanding(1) && !row->IsCollapsing(1); }
    // Not the opposite of Expanding: a row that is doing neither makes both false, so the tests
    // choose the one they mean.
    static bool Collapsing(const RCPtr<LControl>& row) { return row->IsCollapsing(1) && !row->IsExpanding(1); }

    RCPtr<LColorizerEditPanel> panel;
    RCPtr<LButton> enable;
    RCPtr<LControl> header, fillTypeRow, gradient;
    RCPtr<LComboBox> fillType;
    RCPtr<LColorizerColorSelectorPanel> selector, endSelector;
    RCPtr<LNumericUpDown> alphaModifier;
    std::vector<RCPtr<LNumericUpDown>> points; // start x, start y, end x, end y
    // The tests never reset the count, so each compares the running total since SetUp.
    RCPtr<NotificationCounter> reports;
};

TEST_F(ColorizerPanel, StartsWithItsRangesSetAndItsBodyCollapsing)
{
    // The fractions 0 and 1 map to the ends of an input's range, so these two checks read the
    // range itself, here 0 to 1.
    EXPECT_EQ(alphaModifier->NormalizedToValue(0), 0.0);
    EXPECT_EQ(alphaModifier->NormalizedToValue(1), 1.0);
    EXPECT_EQ(alphaModifier->GetDecimalPlaces(), 3);
    EXPECT_EQ(alphaModifier->GetIncrement(), 0.005);
    for (const RCPtr<LNumericUpDown>& point : points)
    {
        EXPECT_EQ(point->NormalizedToValue(0), -9999.0);
        EXPECT_EQ(point->NormalizedToValue(1), 9999.0);
    }
    // A new panel shows no colorizer, so the three body rows shrink while the header stays. The
    // selector is converted explicitly because a braced list in a for loop needs elements of one
    // type.
    for (const RCPtr<LControl>& row : {RCPtr<LControl>(selector), fillTypeRow, gradient})
        EXPECT_TRUE(Collapsing(row)) << Narrow(row->GetName());
    EXPECT_FALSE(header->IsCollapsing(1));
    EXPECT_EQ(reports->count, 0);
}

TEST_F(ColorizerPanel, NoColorizerSwitchesItOffWithoutAReportAndKeepsItsAlpha)
{
    // A colorizer is loaded first so that the rows are growing; their collapse below is then
    // caused by the null and is not left over from the start.
    ASSERT_EQ(panel->SetColorizer(Solid(0xFF102030u), 0.5f), S_OK);
    ASSERT_TRUE(Expanding(selector));
    ASSERT_EQ(panel->SetColorizer(nullptr, 0.25f), S_OK);
    EXPECT_EQ(enable->GetValue(), 0);
    for (const RCPtr<LControl>& row : {RCPtr<LControl>(selector), fillTypeRow, gradient})
        EXPECT_TRUE(Collapsing(row)) << Narrow(row->GetName());
    EXPECT_EQ(reports->count, 0);
    // 0.75 is neither the alpha of the first load, 0.5, nor that of the second, 0.25, so an
    // unwritten or outdated value would be noticed.
    float alpha = 0.75f;
    EXPECT_FALSE(Built(alpha));
    EXPECT_EQ(alpha, 0.25f) << "the part's alpha modifier, with or without a colorizer";
}

TEST_F(ColorizerPanel, ALoadedColorizerIsHandedBackWithItsAlphaModifier)
{
    // A solid and both gradient types. The last one also has a half transparent start colour, an
    // end colour of alpha 0 and a negative point, which must all come back unchanged.
    for (const RCPtr<LColorizer>& loaded : {Solid(0xFF102030u), Gradient(1, 0xFF000000u, 0xFFFFFFFFu, 0, 0, 1, 1),
                                            Gradient(2, 0x80FF0000u, 0x000000FFu, 0.5f, 0.5f, 0.25f, -3)})
    {
        ASSERT_EQ(panel->SetColorizer(loaded, 0.625f), S_OK);
        EXPECT_EQ(reports->count, 0) << Narrow(loaded->ToString());
        EXPECT_EQ(enable->GetValue(), 1);
        // The combo box's index is the colorizer's type number, so choosing index 1 elsewhere in
        // these tests asks for type 1.
        EXPECT_EQ(fillType->GetSelectedIndex(), loaded->GetType());
        float alpha = 0;
        EXPECT_EQ(Built(alpha).Get(), loaded.Get()) << Narrow(loaded->ToString());
        // 0.625 is 5/8, exact in binary, so comparing for equality is sound.
        EXPECT_EQ(alpha, 0.625f);
        EXPECT_EQ(Built().Get(), Built().Get()) << "unchanged inputs, the same object";
    }
}

// A record of the loaded colorizer's value that sorts before it (the editor's own "Skinning."
// records are such) never takes its place: an edit of the alpha alone, or of the colour and back,
// hands back the loaded colorizer; another colour a colorizer of that colour.
TEST_F(ColorizerPanel, TheLoadedColorizerStaysWhileItsValueIsShownEvenBesideAnotherRecordOfThatValue)
{
    const ColorRGBA ground = ColorRGBA::FromARGB(0xFF123457u);
    // Both records have the same value and differ only in name. "Skinning.TestGround" sorts before
    // "TestGround", so a search by value finds this one and not the one the panel is given.
    const RCPtr<LColorizer> editors =
        LColorizer::RegisterNamed(StringW(u"Skinning.TestGround"), ground, LColorizer::Solid, ColorRGBA(), 0, 0, 0, 0);
    const RCPtr<LColorizer> loaded =
        LColorizer::RegisterNamed(StringW(u"TestGround"), ground, LColorizer::Solid, ColorRGBA(), 0, 0, 0, 0);
    ASSERT_TRUE(editors && loaded);
    // The test depends on this: if the search gave the loaded record, a panel that merely searched
    // by value would pass too.
    ASSERT_EQ(LColorizer::FindOrCreate(ground, LColorizer::Solid, ColorRGBA(), 0, 0, 0, 0).Get(), editors.Get())
        << "the registry's first of the value";
    SelectorParts colour(selector);
    const struct
    {
        const char* what;
        std::function<void()> edit;
        bool keepsLoaded; // else a colorizer of the new colour
    } cases[] = {
        {"the alpha modifier alone", [&] { SelectorParts::Enter(alphaModifier, 0.5); }, true},
        {"the colour changed and changed back",
         [&] {
             // 0x13 turns the shown colour into FF133457, which the loaded record no longer
             // matches; 0x12 brings back FF123457, and with it the loaded record.
             SelectorParts::Enter(colour.red, 0x13);
             SelectorParts::Enter(colour.red, 0x12);
         },
         true},
        {"another colour", [&] { SelectorParts::Enter(colour.red, 0x13); }, false},
    };
    for (const auto& c : cases)
    {
        // Loading again for each case undoes the edits of the case before.
        ASSERT_EQ(panel->SetColorizer(loaded, 1), S_OK);
        c.edit();
        const RCPtr<LColorizer> built = Built();
        ASSERT_TRUE(built) << c.what;
        // The two records have the same colour, so only the pointer tells them apart; the name in
        // the message says which one came back.
        EXPECT_EQ(built.Get() == loaded.Get(), c.keepsLoaded) << c.what << ": " << Narrow(built->GetName());
        EXPECT_EQ(built->GetColor().ToARGB(), c.keepsLoaded ? 0xFF123457u : 0xFF133457u) << c.what;
    }
    editors->ReleaseInternalReferences();
    loaded->ReleaseInternalReferences();
}

TEST_F(ColorizerPanel, ASolidAfterAGradientKeepsTheGradientsValuesForTheNextSwitch)
{
    RCPtr<LColorizer> gradientColorizer = Gradient(1, 0xFF102030u, 0xFFA0B0C0u, 0.25f, 0.5f, 0.75f, 1);
    ASSERT_EQ(panel->SetColorizer(gradientColorizer, 1), S_OK);
    // The solid has the gradient's start colour, so once type 1 is chosen again only the end
    // colour and the points decide whether the old gradient is rebuilt. The solid's own end colour
    // and zero points must not reach the inputs.
    ASSERT_EQ(panel->SetColorizer(Solid(0xFF102030u), 1), S_OK);
    ColorRGBA end;
    endSelector->GetColor(end);
    EXPECT_EQ(end.ToARGB(), 0xFFA0B0C0u);
    EXPECT_EQ(points[2]->GetMappedValue(), 0.75);
    EXPECT_EQ(Built()->GetType(), LColorizer::Solid);
    // Choosing in the combo box counts as a user's change. The total of 1 also shows that the two
    // loads before it reported nothing.
    fillType->SetSelectedIndex(1);
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(Built().Get(), gradientColorizer.Get()) << "a gradient of the values kept";
}

// Values outside the inputs' ranges show clamped and build as loaded until the user changes
// them; once changed, they build as shown. Points loaded a hair beside a whole number build as
// loaded too: the way through the inputs' fractions is not exact.
TEST_F(ColorizerPanel, PointsAndAlphaOutsideTheRangesBuildAsLoadedUntilEdited)
{
    // Start x lies above 9999, start y below -9999 and the alpha above 1, while the end point is
    // inside the range. So start x shows 9999 but must still build as 12000.
    ASSERT_EQ(panel->SetColorizer(Gradient(2, 0xFF000000u, 0xFFFFFFFFu, 12000, -12000, 1, 0.5f), 1.5f), S_OK);
    EXPECT_EQ(points[0]->GetMappedValue(), 9999.0);
    EXPECT_EQ(points[1]->GetMappedValue(), -9999.0);
    EXPECT_EQ(alphaModifier->GetMappedValue(), 1.0);
    float alpha = -1;
    RCPtr<LColorizer> built = Built(alpha);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->GetGradientStartX(), 12000.0f);
    EXPECT_EQ(built->GetGradientStartY(), -12000.0f);
    EXPECT_EQ(built->GetGradientEndX(), 1.0f);
    EXPECT_EQ(built->GetGradientEndY(), 0.5f);
    EXPECT_EQ(alpha, 1.5f);
    // SetValue takes the input's fraction from 0 to 1, so the wanted value is converted first.
    // Only start y and the alpha are edited; start x keeps its loaded 12000, which shows that each
    // input is tracked by itself.
    points[1]->SetValue(points[1]->ValueToNormalized(-9998));
    alphaModifier->SetValue(alphaModifier->ValueToNormalized(0.995));
    built = Built(alpha);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->GetGradientStartX(), 12000.0f) << "not edited";
    EXPECT_EQ(built->GetGradientStartY(), -9998.0f);
    EXPECT_EQ(alpha, 0.995f);
    // The alpha was edited just above, so these loads also show that a new load replaces the edit:
    // 1.5 shows as 1 and -0.5 as 0, yet both are handed back as given.
    for (auto [given, shown] : {std::pair{1.5f, 1.0}, {-0.5f, 0.0}, {0.5f, 0.5}})
    {
        ASSERT_EQ(panel->SetColorizer(Solid(0xFF000000u), given), S_OK);
        EXPECT_EQ(alphaModifier->GetMappedValue(), shown) << given;
        Built(alpha);
        EXPECT_EQ(alpha, given);
    }
}

TEST_F(ColorizerPanel, EachFillTypeChoiceSetsTheGradientRowAndReportsOnce)
{
    ASSERT_EQ(panel->SetColorizer(Solid(0xFF000000u), 1), S_OK);
    // Each type differs from the one before it, starting from the loaded solid, so each choice is
    // a real change. The step from 2 to 1 goes between two gradients, where the row must stay
    // expanded.
    const std::pair<int32_t, bool> choices[] = {{1, true}, {0, false}, {2, true}, {1, true}, {0, false}};
    int reported = 0;
    for (auto [type, expands] : choices)
    {
        fillType->SetSelectedIndex(type);
        EXPECT_EQ(reports->count, ++reported) << "fill type " << type;
        EXPECT_EQ(Expanding(gradient), expands) << "fill type " << type;
        EXPECT_EQ(Collapsing(gradient), !expands) << "fill type " << type;
        EXPECT_EQ(Built()->GetType(), type);
    }
}

TEST_F(ColorizerPanel, EveryInputTheUserChangesReportsOnce)
{
    // None of the values entered below equals the one loaded here: the alpha goes from 1 to 0.5,
    // start x from 0 to 3, the end colour's blue from FF to 08. An equal value would be no change
    // to report.
    ASSERT_EQ(panel->SetColorizer(Gradient(1, 0xFF000000u, 0xFFFFFFFFu, 0, 0, 1, 1), 1), S_OK);
    SelectorParts colour(selector);
    SelectorParts end(endSelector);
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    // The enable button comes last because it switches the colorizer off, and the other inputs are
    // to be tried while it is on.
    const Change changes[] = {
        {"the alpha modifier", [&] { SelectorParts::Enter(alphaModifier, 0.5); }},
        {"start x", [&] { SelectorParts::Enter(points[0], 3); }},
        {"start y", [&] { SelectorParts::Enter(points[1], 4); }},
        {"end x", [&] { SelectorParts::Enter(points[2], 5); }},
        {"end y", [&] { SelectorParts::Enter(points[3], 6); }},
        {"the colour", [&] { SelectorParts::Enter(colour.green, 7); }},
        {"the end colour", [&] { SelectorParts::Enter(end.blue, 8); }},
        {"the enable button", [&] { enable->SetChecked(false); }},
    };
    int reported = 0;
    for (const Change& change : changes)
    {
        change.make();
        EXPECT_EQ(reports->count, ++reported) << change.what;
    }
    // Switched on again so that Built hands back a colorizer; while off it would be null.
    enable->SetChecked(true);
    float alpha = 0;
    RCPtr<LColorizer> built = Built(alpha);
    ASSERT_TRUE(built);
    EXPECT_EQ(alpha, 0.5f) << "the alpha modifier reaches the host";
    // Green 7 in FF000000 gives FF000700, and blue 8 in the end colour FFFFFFFF gives FFFFFF08.
    // The other channels must keep their loaded values.
    EXPECT_EQ(built->GetColor().ToARGB(), 0xFF000700u);
    EXPECT_EQ(built->GetGradientEndColor().ToARGB(), 0xFFFFFF08u);
    EXPECT_EQ(built->GetGradientStartX(), 3.0f);
    EXPECT_EQ(built->GetGradientEndY(), 6.0f);
}

// A listener of one of the inputs fails while a colorizer is shown: the end colour's red, set
// while the panel and the end colour's selector both hold their updating flags. The error reaches
// the caller, and both still hear the user's next edits.
TEST_F(ColorizerPanel, AnErrorWhileAColorizerIsShownLeavesItHearingItsInputs)
{
    SelectorParts end(endSelector);
    // Listens to a single input deep inside the panel, so the error has to pass through the end
    // colour's selector and then the panel on its way out.
    RCPtr<NotificationCounter> failing = NotificationCounter::Listen(end.red, u"NID_VALUE_CHANGE");
    failing->onReceive = [](const RCPtr<LRefCountedObject>&) { VX_THROW_RUNTIME_ERROR("a listener failed"); };
    EXPECT_THROW(panel->SetColorizer(Gradient(1, 0xFF000000u, 0xFF400000u, 0, 0, 1, 1), 1), std::runtime_error);
    // Removed before the edits below, since entering a new red would throw again. The count stays
    // readable afterwards.
    failing->UnregisterAll();
    ASSERT_EQ(failing->count, 1) << "the error came while the colorizer was shown";
    EXPECT_EQ(reports->count, 0);

    SelectorParts::Enter(alphaModifier, 0.5);
    EXPECT_EQ(reports->count, 1) << "the panel's own input";
    // This edit passes the selector before it reaches the panel, so an updating flag left set in
    // either of them would keep the count at 1.
    SelectorParts::Enter(end.red, 0x80);
    EXPECT_EQ(reports->count, 2) << "the input of the selector the error went through";
    ASSERT_EQ(panel->SetColorizer(Solid(0xFF102030u), 0.25f), S_OK);
    EXPECT_EQ(reports->count, 2) << "a load still reports nothing";
}

TEST_F(ColorizerPanel, NoFillTypeChosenBuildsASolidColorizer)
{
    ASSERT_EQ(panel->SetColorizer(Gradient(2, 0xFF112233u, 0xFFFFFFFFu, 0, 0, 1, 1), 1), S_OK);
    // An index of -1 leaves no fill type chosen. The panel then builds a solid of the start
    // colour, FF112233, and leaves the gradient's other values out.
    fillType->SetSelectedIndex(-1);
    RCPtr<LColorizer> built = Built();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->GetType(), LColorizer::Solid);
    EXPECT_EQ(built.Get(), Solid(0xFF112233u).Get());
}

TEST_F(ColorizerPanel, ADisableNotAllowedForcesTheColorizerOnAndLocksTheButton)
{
    // Starts switched off, so that the button's value of 1 below must come from SetDisableAllowed.
    ASSERT_EQ(panel->SetColorizer(nullptr, 1), S_OK);
    ASSERT_EQ(panel->SetDisableAllowed(false), S_OK);
    EXPECT_EQ(enable->GetValue(), 1);
    EXPECT_FALSE(enable->IsEnabled(false));
    EXPECT_TRUE(Built()) << "a colorizer always handed back";
    // Allowing it again only unlocks the button; the colorizer that was forced on stays on.
    ASSERT_EQ(panel->SetDisableAllowed(true), S_OK);
    EXPECT_TRUE(enable->IsEnabled(false));
    EXPECT_EQ(enable->GetValue(), 1) << "unlocked as it was";
}

TEST_F(ColorizerPanel, HidingCollapsesHeaderAndBodyAndShowingFollowsTheEnableButton)
{
    // The alpha modifier shows with the panel, whether the colorizer is on or off.
    const RCPtr<LControl> alphaRow = alphaModifier->GetParent();
    for (bool on : {false, true})
    {
        // A gradient is used for the "on" round because with a solid the gradient row would stay
        // collapsed even when the panel is shown.
        ASSERT_EQ(panel->SetColorizer(on ? Gradient(1, 0xFF000000u, 0xFFFFFFFFu, 0, 0, 1, 1) : nullptr, 1), S_OK);
        EXPECT_TRUE(alphaRow->IsDisplayed(0)) << (on ? "on" : "off");
        ASSERT_EQ(panel->SetHidden(true), S_OK);
        // The header is in this list because hiding the panel collapses it too, unlike switching
        // the colorizer off, which leaves it in place.
        for (const RCPtr<LControl>& row : {header, RCPtr<LControl>(selector), fillTypeRow, gradient})
            EXPECT_TRUE(Collapsing(row)) << Narrow(row->GetName()) << (on ? ", on" : ", off");
        EXPECT_FALSE(alphaRow->IsDisplayed(0)) << "hidden, " << (on ? "on" : "off");
        ASSERT_EQ(panel->SetHidden(false), S_OK);
        // The header grows back in both rounds, while the body rows below follow the enable
        // button.
        EXPECT_TRUE(Expanding(header));
        for (const RCPtr<LControl>& row : {RCPtr<LControl>(selector), fillTypeRow, gradient})
            EXPECT_EQ(Expanding(row), on) << Narrow(row->GetName()) << (on ? ", on" : ", off");
        EXPECT_TRUE(alphaRow->IsDisplayed(0)) << "shown again, " << (on ? "on" : "off");
        // Hiding and showing are not changes of the value, so they report nothing.
        EXPECT_EQ(reports->count, 0);
    }
}
}
