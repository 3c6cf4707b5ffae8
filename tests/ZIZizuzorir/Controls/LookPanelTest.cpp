// The skin editor's look panel made from the shipped editor skin: its ranges and label, a look
// loaded in base and in override mode, its non-client list on the base and as the override, the
// parts each edit takes from the registries and reports once, the looks it hands back or writes,
// and the texts it loads without a coloured part.
#include "ZIZizuzorir/ControlBase/DockedPart.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/LookEditPanel.h"
#include "ZIZizuzorir/Controls/NonClientListEditPanel.h"
#include "ZIZizuzorir/Controls/PartEditPanel.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"

#include <cmath>
#include <fstream>

namespace
{
using namespace EditorTests;
using ScrollingTests::NotificationCounter;
using Json = EditorSkinChecks::Json;

// Paths are looked up from the panel down by part name. This prefix ends in a slash, so a part
// name is appended directly.
const char kEdit[] = "panelTextDescriptor/panelEditTextDescriptor/";
// Unlike kEdit this ends in the middle of a part name: appending "Top" gives
// numericUpDownClientOffsetTop.
const char kClientOffsets[] =
    "panelClientAreaDefinition/panelClientPosition/panelEditPosition/numericUpDownClientOffset";

// The colorizer is found or created, so it may be shared. The empty second colour and the four
// zeros stand in for the gradient arguments that a solid colour does without.
RCPtr<LColorizer> Solid(uint32_t argb)
{
    return LColorizer::FindOrCreate(ColorRGBA::FromARGB(argb), LColorizer::Solid, {}, 0, 0, 0, 0);
}

// The edges come in the order left, top, right, bottom, while Placement below takes top, left,
// bottom, right, so a call copied from one to the other swaps them. The flags 15 are the same
// value the panel itself writes, as the client override test checks. The 6 by 6 size differs from
// the 4 by 4 of the text parts and from the 16 by 16 of the part panel's own part, which shows
// where a part came from.
RCPtr<LDockedPart> ClientPart(uint32_t argb, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    LDockedPart::Offsets offsets;
    offsets.mFlags = 15;
    offsets.mLeft = left;
    offsets.mTop = top;
    offsets.mRight = right;
    offsets.mBottom = bottom;
    return LDockedPart::FindOrCreate(
        LVisualPartDescriptor::FindOrCreateColorPart(Solid(argb), {6, 6}, 0, 1.0f, ImageRegion()), offsets);
}

// The relative values are fixed and differ from edge to edge, so two swapped edges show up in a
// comparison. They are exact in binary and have at most four decimals, so 0.125 survives both the
// float and the rounding in Shown unchanged.
TextPlacement Placement(int32_t top, int32_t left, int32_t bottom, int32_t right, float alignX, float alignY)
{
    TextPlacement placement;
    placement.mTopAbs = top;
    placement.mTopRel = 0.25f;
    placement.mLeftAbs = left;
    placement.mLeftRel = 0.125f;
    placement.mBottomAbs = bottom;
    placement.mBottomRel = 0.75f;
    placement.mRightAbs = right;
    placement.mRightRel = 0.5f;
    placement.mAlignX = alignX;
    placement.mAlignY = alignY;
    return placement;
}

// The part has the size, resize type and missing mask of the one the panel builds for a text. The
// descriptor itself is a new object on each call, unlike the found or created part inside it, so
// comparing pointers tells a kept text from a rebuilt one.
RCPtr<LLookTextDescriptor> Text(const TextPlacement& placement, uint32_t argb)
{
    RCPtr<LVisualPartDescriptor> part =
        LVisualPartDescriptor::FindOrCreateColorPart(Solid(argb), {4, 4}, 0, 1.0f, ImageRegion());
    return new LLookTextDescriptor(placement, part, nullptr);
}

// The list comes last here because few tests need one, while the registry takes it between the
// client part and the text. These three make up the base; a test sets overrides afterwards with
// SetParts.
RCPtr<LLookDescriptor> LookOver(const RCPtr<LDockedPart>& client, const RCPtr<LLookTextDescriptor>& text,
                                const RCPtr<LNonClientList>& list = nullptr)
{
    return LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(client, list, text));
}

// Fixture holding one look panel with the parts the tests drive. Tests load a look with
// SetLookDescriptor, edit through the inputs and buttons, and then read the result through Built
// in base mode or Written in override mode, since the panel refuses the call that belongs to the
// other mode.
class LookPanel : public ColorPanels
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the panel is made from the editor skin it sets up.
        ColorPanels::SetUp();
        panel = Make<LLookEditPanel>(u"lookEditorPanel");
        // A failed assertion ends SetUp and the test body is then skipped, so the tests use these
        // members without checking them again.
        ASSERT_TRUE(panel);
        clientOverride =
            PartAt<LButton>(panel, "panelClientAreaDefinition/panelHeader/buttonOverrideClientAreaDefinition");
        textOverride = PartAt<LButton>(panel, "panelTextDescriptor/panelHeader/buttonOverrideTextDescriptor");
        textEnabled = PartAt<LButton>(panel, "panelTextDescriptor/panelHeader/buttonIsEnabled");
        copyText = PartAt<LButton>(panel, "panelTextDescriptor/panelHeader/buttonCopyToAllOtherLooks");
        color = PartAt<LColorizerColorSelectorPanel>(panel, std::string(kEdit) + "colorSelectorPanelFontPartColorizor");
        font = PartAt<LFontSelectionPanel>(panel, std::string(kEdit) + "font");
        part = PartAt<LPartEditPanel>(panel, "panelClientAreaDefinition/panelPart");
        ASSERT_TRUE(clientOverride && textOverride && textEnabled && copyText && color && font && part);
        // Listening starts last, so notifications sent while the panel is being made are not
        // counted and a test begins at 0.
        reports = NotificationCounter::Listen(panel, u"NID_VALUE_CHANGE");
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at an assertion, and then no counter exists yet.
        if (reports)
            reports->UnregisterAll();
        ColorPanels::TearDown();
    }

    RCPtr<LNumericUpDown> Input(const std::string& path) const { return PartAt<LNumericUpDown>(panel, path); }
    // Edge("Top", "Abs") gives the input relativeAbsolutePanelTextTop/numericUpDownAbsSize below
    // kEdit. The kind is "Abs" or "Relative", as the skin spells them.
    RCPtr<LNumericUpDown> Edge(const char* edge, const char* kind) const
    {
        return Input(std::string(kEdit) + "relativeAbsolutePanelText" + edge + "/numericUpDown" + kind + "Size");
    }
    // The edge is "Top", "Left", "Bottom" or "Right", with the capital the part name needs.
    RCPtr<LNumericUpDown> ClientOffset(const char* edge) const { return Input(std::string(kClientOffsets) + edge); }
    // The axis is "H" for mAlignX or "V" for mAlignY.
    RCPtr<LNumericUpDown> Alignment(const char* axis) const
    {
        return Input(std::string(kEdit) + "numericUpDown" + axis + "Alignment");
    }
    // Every text input in the order top absolute, top relative, left, bottom, right, then the
    // two alignments.
    std::vector<RCPtr<LNumericUpDown>> TextInputs() const
    {
        std::vector<RCPtr<LNumericUpDown>> inputs;
        for (const char* edge : {"Top", "Left", "Bottom", "Right"})
            for (const char* kind : {"Abs", "Relative"})
                inputs.push_back(Edge(edge, kind));
        inputs.push_back(Alignment("H"));
        inputs.push_back(Alignment("V"));
        return inputs;
    }
    // Gives the values in the order TextOf uses, so the two vectors compare element by element.
    std::vector<double> ShownText() const
    {
        std::vector<double> shown;
        for (const RCPtr<LNumericUpDown>& input : TextInputs())
            shown.push_back(Shown(input));
        return shown;
    }
    // Widens the stored floats without rounding, whereas ShownText rounds to four decimals. A
    // placement compared with ShownText therefore needs values that are exact in binary: 0.25
    // matches, but 0.3333f widened to double is not the double 0.3333.
    static std::vector<double> TextOf(const TextPlacement& p)
    {
        return {double(p.mTopAbs), p.mTopRel,           double(p.mLeftAbs), p.mLeftRel, double(p.mBottomAbs),
                p.mBottomRel,      double(p.mRightAbs), p.mRightRel,        p.mAlignX,  p.mAlignY};
    }
    // The value as the input shows it.
    static double Shown(const RCPtr<LNumericUpDown>& input) { return std::round(input->GetMappedValue() * 1e4) / 1e4; }
    // Takes the value in the input's own units. SetValue wants the fraction of the range, where 0
    // is the minimum and 1 the maximum, so passing the plain value would set something else.
    static void Enter(const RCPtr<LNumericUpDown>& input, double value)
    {
        input->SetValue(input->ValueToNormalized(value));
    }
    // Reads the limits by mapping the two ends of the fraction back to values, which checks the
    // same conversion that Enter relies on.
    static std::pair<double, double> Range(const RCPtr<LNumericUpDown>& input)
    {
        return {input->NormalizedToValue(0), input->NormalizedToValue(1)};
    }
    // The result is null with S_OK when the panel has no client part, so callers check it before
    // use. The status is tested with EXPECT because a fatal assertion cannot be used in a function
    // that returns a value.
    RCPtr<LLookDescriptor> Built() const
    {
        RCPtr<LLookDescriptor> look;
        EXPECT_EQ(panel->GetLookDescriptor(look), S_OK);
        return look;
    }
    // The text of the look a base-mode panel hands back.
    RCPtr<LLookTextDescriptor> BuiltText() const
    {
        RCPtr<LLookDescriptor> look = Built();
        // Null stands both for no look and for a look without text. A test that must tell them
        // apart calls Built itself.
        return look && look->mBase ? look->mBase->GetTextDescriptor() : nullptr;
    }
    // What an override-mode panel writes into a look whose overrides were all set.
    RCPtr<LLookDescriptor> Written() const
    {
        RCPtr<LLookDescriptor> look = LookOver(ClientPart(0xFF010101u, 1, 1, -1, -1), nullptr);
        // Overrides are set beforehand so that a null found afterwards was written by the panel:
        // an override that is switched off has to be cleared in the target, not merely left alone.
        look->SetParts(ClientPart(0xFF020202u, 2, 2, -2, -2), LNonClientList::GetEmpty(),
                       LLookTextDescriptor::GetNoText());
        EXPECT_EQ(panel->UpdateLookDescriptor(look), S_OK);
        return look;
    }

    // The client part and the text the panel hands back: the overrides it writes in override
    // mode, the look's base in base mode.
    struct HandedBack
    {
        RCPtr<LDockedPart> client;
        RCPtr<LLookTextDescriptor> text;
    };
    // Lets one test body cover both modes. The mode passed has to be the one the look was loaded
    // in, or the call underneath is refused.
    HandedBack HandedBackParts(bool editingOverride) const
    {
        if (editingOverride)
        {
            RCPtr<LLookDescriptor> overrides = Written();
            return {overrides->mClientPart, overrides->mTextDescriptor};
        }
        RCPtr<LLookDescriptor> built = Built();
        // Without a look both members are null, which the callers assert on.
        if (!built)
            return {};
        return {built->mBase->GetClientPart(), built->mBase->GetTextDescriptor()};
    }

    // Loads `client` and `text`, in base mode as the look's base and in override mode as its
    // overrides over another base, and enters the top client offset 7, or `ofText` the text's
    // top absolute edge 9.
    void LoadAndEditTheTop(const RCPtr<LDockedPart>& client, const RCPtr<LLookTextDescriptor>& text,
                           bool editingOverride, bool ofText)
    {
        // In override mode the base gets a client part with other offsets and no text, so a result
        // taken from the base by mistake would not match what was loaded.
        RCPtr<LLookDescriptor> look =
            editingOverride ? LookOver(ClientPart(0xFF0F0F0Fu, 1, 1, -1, -1), nullptr) : LookOver(client, text);
        // The null in the middle leaves the non-client list without an override.
        if (editingOverride)
            look->SetParts(client, nullptr, text);
        // A fatal failure here returns from this helper only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_EQ(panel->SetLookDescriptor(look, editingOverride, nullptr), S_OK);
        // 7 and 9 differ from the top values the tests load, such as 3 or 1 for the client and 5
        // for the text, so the entry is a real change.
        Enter(ofText ? Edge("Top", "Abs") : ClientOffset("Top"), ofText ? 9 : 7);
    }

    // The panel under test; the buttons and nested panels below are parts of it, looked up by path
    // in SetUp.
    RCPtr<LLookEditPanel> panel;
    RCPtr<LButton> clientOverride, textOverride, textEnabled, copyText;
    RCPtr<LColorizerColorSelectorPanel> color;
    RCPtr<LFontSelectionPanel> font;
    RCPtr<LPartEditPanel> part;
    // Counts the panel's value change notifications from the end of SetUp on. It is not reset
    // within a test, so expected counts add up over the steps.
    RCPtr<NotificationCounter> reports;
};

TEST_F(LookPanel, InputsHaveTheirRangesAndPlaces)
{
    struct Case
    {
        const char* what;
        RCPtr<LNumericUpDown> input;
        double minimum, maximum;
        int32_t places;
    };
    // Top and left client offsets run from 0 upwards and bottom and right from 0 downwards, so an
    // offset entered here cannot move an edge outwards. The text edges added below take both
    // signs.
    std::vector<Case> cases = {
        {"client top", ClientOffset("Top"), 0, 9999, 0},
        {"client left", ClientOffset("Left"), 0, 9999, 0},
        {"client bottom", ClientOffset("Bottom"), -9999, 0, 0},
        {"client right", ClientOffset("Right"), -9999, 0, 0},
        {"x alignment", Alignment("H"), 0, 1, 3},
        {"y alignment", Alignment("V"), 0, 1, 3},
    };
    for (const char* edge : {"Top", "Left", "Bottom", "Right"})
    {
        cases.push_back({edge, Edge(edge, "Abs"), -9999, 9999, 0});
        cases.push_back({edge, Edge(edge, "Relative"), -1, 1, 4});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A path that finds nothing gives a null input, which has to stop the test before the
        // calls below use it.
        ASSERT_TRUE(c.input);
        EXPECT_EQ(Range(c.input), std::make_pair(c.minimum, c.maximum));
        EXPECT_EQ(c.input->GetDecimalPlaces(), c.places);
    }
    // The step of 0.005 is why the alignments have three places: with two, a single step could not
    // be shown.
    EXPECT_EQ(Alignment("H")->GetIncrement(), 0.005);
    EXPECT_EQ(Alignment("V")->GetIncrement(), 0.005);
}

TEST_F(LookPanel, TheClientPartLabelShowsItsOwnString)
{
    // The label sits in the nested part panel, yet its text names the client area, so the string
    // comes from the place where that panel is used. The last test of the file covers a string
    // table that lacks it.
    RCPtr<LControl> label = PartAt<LControl>(panel, "panelClientAreaDefinition/panelPart/panelHeader/labelPart");
    ASSERT_TRUE(label);
    EXPECT_EQ(Narrow(label->GetText()), "Client Area Definition");
}

TEST_F(LookPanel, ANullLookInBaseModeShowsNothingAndBuildsNoLook)
{
    ASSERT_EQ(panel->SetLookDescriptor(nullptr, false, nullptr), S_OK);
    EXPECT_EQ(reports->count, 0);
    // The variable starts out holding a look, so finding null afterwards proves that the call
    // cleared it and did not just leave it untouched.
    RCPtr<LLookDescriptor> look = LookOver(ClientPart(0xFF030303u, 3, 3, -3, -3), nullptr);
    EXPECT_EQ(panel->GetLookDescriptor(look), S_OK);
    EXPECT_FALSE(look) << "no client part, no look";
    // In base mode the parts belong to the look itself and there is nothing to inherit, so both
    // override buttons count as on, even though no part was loaded.
    EXPECT_EQ(clientOverride->GetValue(), 1);
    EXPECT_EQ(textOverride->GetValue(), 1);
    EXPECT_TRUE(clientOverride->IsCollapsing(0));
    EXPECT_TRUE(textOverride->IsCollapsing(0));
    EXPECT_EQ(textEnabled->GetValue(), 0);
    EXPECT_EQ(ShownText(), TextOf(LLookEditPanel::kDefaultPlacement));
    RCPtr<LVisualPartDescriptor> shown;
    ASSERT_EQ(part->GetVisualPart(shown), S_OK);
    ASSERT_TRUE(shown);
    // 16 by 16 matches neither the 6 by 6 of ClientPart nor the 4 by 4 of a text part, so this
    // part was supplied by the part panel.
    EXPECT_EQ(shown->GetSize(), (PointT<int32_t>{16, 16})) << "the part panel's part for none";
}

TEST_F(LookPanel, InBaseModeTextOnBuildsTheShownTextAndOffRemovesItEachReportedOnce)
{
    ASSERT_EQ(panel->SetLookDescriptor(nullptr, false, nullptr), S_OK);
    // The colour is set while the text is still off. It adds no report, as the count of 1 after
    // the switch shows, but the text built afterwards has to carry it.
    ASSERT_EQ(color->SetColor(ColorRGBA::FromARGB(0xFF20A040u)), S_OK);
    textEnabled->SetChecked(true);
    EXPECT_EQ(reports->count, 1);
    // The part panel's part in the client offsets makes a look.
    RCPtr<LLookTextDescriptor> text = BuiltText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->mPlacement, LLookEditPanel::kDefaultPlacement);
    ASSERT_TRUE(text->mForegroundPart);
    EXPECT_EQ(text->mForegroundPart->GetSize(), (PointT<int32_t>{4, 4}));
    EXPECT_EQ(text->mForegroundPart->GetResizeType(), 0);
    EXPECT_FALSE(text->mForegroundPart->GetImage().HasImage());
    ASSERT_TRUE(text->mForegroundPart->GetColorizer());
    EXPECT_EQ(text->mForegroundPart->GetColorizer()->GetType(), LColorizer::Solid);
    EXPECT_EQ(text->mForegroundPart->GetColorizer()->GetColor().ToARGB(), 0xFF20A040u);
    RCPtr<LFontDescriptor> shownFont;
    // GetFontDescriptor fills this in as its second result; the test does not look at it.
    bool inherits = true;
    ASSERT_EQ(font->GetFontDescriptor(shownFont, inherits), S_OK);
    ASSERT_TRUE(text->mFont);
    // The fonts are compared by value here and by pointer below: the text must have the font shown
    // but not share the panel's object, or a later change to one could reach the other.
    EXPECT_TRUE(*text->mFont == shownFont.Get());
    EXPECT_NE(text->mFont.Get(), shownFont.Get()) << "a copy of its own";

    textEnabled->SetChecked(false);
    EXPECT_EQ(reports->count, 2);
    RCPtr<LLookDescriptor> look = Built();
    // Switching the text off leaves the client part in place, so there is still a look, now
    // without text.
    ASSERT_TRUE(look);
    EXPECT_FALSE(look->mBase->GetTextDescriptor());
}

TEST_F(LookPanel, ABaseLoadsItsPartsAndNotTheLooksOverrides)
{
    // The four edges have four different values here and in the client part below, so a value
    // shown in the wrong input is caught.
    const TextPlacement placement = Placement(5, 6, -7, -8, 0.5f, 1.0f);
    RCPtr<LDockedPart> client = ClientPart(0xFF404040u, 11, 12, -13, -14);
    RCPtr<LLookDescriptor> look = LookOver(client, Text(placement, 0xFF0000FFu));
    // The overrides differ from the base in both client part and text. Had the panel loaded them,
    // the text would be off and the left offset would show 1 instead of 11.
    look->SetParts(ClientPart(0xFF505050u, 1, 1, -1, -1), nullptr, LLookTextDescriptor::GetNoText());
    ASSERT_EQ(panel->SetLookDescriptor(look, false, nullptr), S_OK);
    EXPECT_EQ(reports->count, 0);
    EXPECT_EQ(textEnabled->GetValue(), 1);
    EXPECT_EQ(ShownText(), TextOf(placement));
    // The first element fixes the pair type, which the braces after it then take on.
    for (auto [edge, value] : {std::pair{"Left", 11}, {"Top", 12}, {"Right", -13}, {"Bottom", -14}})
        EXPECT_EQ(Shown(ClientOffset(edge)), value) << edge;
    ColorRGBA shown;
    color->GetColor(shown);
    EXPECT_EQ(shown.ToARGB(), 0xFF0000FFu);
    RCPtr<LLookDescriptor> built = Built();
    ASSERT_TRUE(built);
    // The base registry finds looks by their values, so getting the same pointer means that no
    // offset, placement or text part was altered on its way through the panel.
    EXPECT_EQ(built->mBase.Get(), look->mBase.Get()) << "nothing edited: the same registered look";
}

TEST_F(LookPanel, ALookWithoutOverridesShowsItsBaseAndWritesNoOverride)
{
    const TextPlacement placement = Placement(3, 4, -5, -6, 0.25f, 0.75f);
    RCPtr<LLookDescriptor> look = LookOver(ClientPart(0xFF606060u, 21, 22, -23, -24), Text(placement, 0xFF00FF00u));
    ASSERT_EQ(panel->SetLookDescriptor(look, true, nullptr), S_OK);
    // Loading is not an edit and sends no report, in override mode just as in base mode.
    EXPECT_EQ(reports->count, 0);
    // Both buttons are off because the look has no overrides, yet the inputs show the base's
    // values so that the user sees what is inherited.
    EXPECT_EQ(clientOverride->GetValue(), 0);
    EXPECT_EQ(textOverride->GetValue(), 0);
    EXPECT_EQ(Shown(ClientOffset("Left")), 21);
    EXPECT_EQ(Shown(ClientOffset("Bottom")), -24);
    EXPECT_EQ(ShownText(), TextOf(placement));
    // Written starts from a look with all three overrides set, so the nulls below show that the
    // panel clears what is not overridden.
    RCPtr<LLookDescriptor> written = Written();
    EXPECT_FALSE(written->mClientPart);
    EXPECT_FALSE(written->mNonClientList);
    EXPECT_FALSE(written->mTextDescriptor);
}

// A look's registered non-client list on its base and as its override, in each mode: the list
// panel shows it (the base's in override mode for display only), the base-mode panel's look has
// it and the override-mode panel writes it, on loading and after an edit elsewhere (the empty
// list, which the list panel shows as none, too); a list picked in the list panel is the look's.
TEST_F(LookPanel, ANonClientListIsShownAndCarriedInEachMode)
{
    RCPtr<LComboBox> listName = PartAt<LComboBox>(panel, "panelNonClientList/panelNameCollapseButton/comboTextBoxName");
    RCPtr<LButton> listOverride = PartAt<LButton>(panel, "panelNonClientList/panelHeader/buttonOverrideNonClientList");
    ASSERT_TRUE(listName && listOverride);
    // The frame list has one part and the border list two, so the two named lists differ in
    // content as well as in name.
    RCPtrArray<LDockedPart> frameParts, borderParts;
    frameParts.Add(ClientPart(0xFF112233u, 0, 0, 0, 0));
    borderParts.Add(ClientPart(0xFF445566u, 1, 1, -1, -1));
    borderParts.Add(ClientPart(0xFF778899u, 2, 2, -2, -2));
    const RCPtr<LNonClientList> frame = LNonClientList::RegisterNamed(u"LookPanel.Frame", frameParts);
    const RCPtr<LNonClientList> border = LNonClientList::RegisterNamed(u"LookPanel.Border", borderParts);
    const RCPtr<LNonClientList>& empty = LNonClientList::GetEmpty();
    ASSERT_TRUE(frame && border);
    const std::string none = Narrow(LNonClientListEditPanel::kNoListText);

    struct Case
    {
        const char* what;
        bool editingOverride;
        RCPtr<LNonClientList> base, override_;
        std::string shown;
        bool overrideOn;              // the list panel's override button, in override mode
        RCPtr<LNonClientList> loaded; // the list of the look handed back or written when loaded
        RCPtr<LNonClientList> edited; // the same after an edit elsewhere in the panel
    };
    // A null override and the empty list mean different things although both can show the text for
    // none. Null inherits: over the frame list it shows LookPanel.Frame with the button off and
    // writes null. The empty list replaces the base's list with nothing: it shows none with the
    // button on and is written back as the empty list. In base mode the button is on in every row.
    const Case cases[] = {
        {"base mode, the base's list", false, frame, nullptr, "LookPanel.Frame", true, frame, frame},
        {"base mode, an override not shown", false, frame, border, "LookPanel.Frame", true, frame, frame},
        {"base mode, a base without list", false, nullptr, border, none, true, nullptr, nullptr},
        {"base mode, the empty list on the base", false, empty, nullptr, none, true, empty, empty},
        {"override mode, the base's list only shown", true, frame, nullptr, "LookPanel.Frame", false, nullptr, nullptr},
        {"override mode, a list over the base's", true, frame, border, "LookPanel.Border", true, border, border},
        {"override mode, a list over none", true, nullptr, frame, "LookPanel.Frame", true, frame, frame},
        {"override mode, none over the base's", true, frame, empty, none, true, empty, empty},
        {"override mode, no list at all", true, nullptr, nullptr, none, false, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The client part is the same in all cases, because a base-mode panel without one would
        // build no look to take the list from.
        RCPtr<LLookDescriptor> look = LookOver(ClientPart(0xFF0A0B0Cu, 3, 3, -3, -3), nullptr, c.base);
        ASSERT_TRUE(look);
        look->SetParts(nullptr, c.override_, nullptr);
        ASSERT_EQ(panel->SetLookDescriptor(look, c.editingOverride, nullptr), S_OK);
        EXPECT_EQ(Narrow(listName->GetText()), c.shown);
        EXPECT_EQ(listOverride->GetValue(), c.overrideOn ? 1 : 0);
        // The look the panel hands back (base mode) or writes (override mode).
        auto result = [&]() -> RCPtr<LNonClientList> {
            if (!c.editingOverride)
            {
                RCPtr<LLookDescriptor> built = Built();
                return built && built->mBase ? built->mBase->GetNonClientList() : nullptr;
            }
            return Written()->mNonClientList;
        };
        // The lambda asks the panel afresh on each call, so the same expression serves before the
        // edit, after it and after the pick.
        EXPECT_EQ(result().Get(), c.loaded.Get());
        // Loading put the top offset back to 3, so entering 7 is a real edit in each round of the
        // loop.
        Enter(ClientOffset("Top"), 7);
        EXPECT_EQ(result().Get(), c.edited.Get());
        EXPECT_EQ(Narrow(listName->GetText()), c.shown) << "the edit leaves the list as it is";
        // Picking a list is tried only where the list is the look's own and not merely shown from
        // the base.
        if (c.editingOverride && !c.overrideOn)
            continue;
        // The index is looked up by name, so the test does not depend on the order of the names in
        // the box.
        listName->SetSelectedIndex(listName->GetListBox()->FindString(StringW(u"LookPanel.Border"), true));
        EXPECT_EQ(result().Get(), border.Get()) << "the list picked";
    }
}

TEST_F(LookPanel, SwitchingTheClientOverrideOnReportsAndWritesTheDockedPartOfTheInputs)
{
    RCPtr<LLookDescriptor> look = LookOver(ClientPart(0xFF707070u, 1, 2, -3, -4), nullptr);
    ASSERT_EQ(panel->SetLookDescriptor(look, true, nullptr), S_OK);
    // The offset is entered while the override is off. The edit is reported but writes no client
    // part; the input keeps its 40, which the override then picks up.
    Enter(ClientOffset("Top"), 40);
    EXPECT_EQ(reports->count, 1);
    EXPECT_FALSE(Written()->mClientPart) << "not overridden";
    // The host hears of the override as of any edit, or the look would keep its base's part.
    clientOverride->SetChecked(true);
    EXPECT_EQ(reports->count, 2);
    RCPtr<LDockedPart> client = Written()->mClientPart;
    ASSERT_TRUE(client);
    // The reference points into the docked part, which client keeps alive for the checks below.
    const LDockedPart::Offsets& offsets = client->GetOffsets();
    EXPECT_EQ(offsets.mFlags, 15);
    EXPECT_EQ(offsets.mLeft, 1);
    EXPECT_EQ(offsets.mTop, 40);
    EXPECT_EQ(offsets.mRight, -3);
    EXPECT_EQ(offsets.mBottom, -4);
    // The part is described by its four edges, so width and height stay unset. The registry lookup
    // further down uses these same offsets.
    EXPECT_FALSE(offsets.mHasWidth);
    EXPECT_EQ(offsets.mWidth, 0);
    EXPECT_FALSE(offsets.mHasHeight);
    EXPECT_EQ(offsets.mHeight, 0);
    RCPtr<LVisualPartDescriptor> shown;
    part->GetVisualPart(shown);
    EXPECT_EQ(client->GetDescriptor().Get(), shown.Get());
    // Looking up the shown part with the same offsets returns the panel's own object, so the panel
    // took its part from the registry and did not make a private one.
    EXPECT_EQ(client.Get(), LDockedPart::FindOrCreate(shown, offsets).Get()) << "the registered one";
    clientOverride->SetChecked(false);
    EXPECT_EQ(reports->count, 3);
    EXPECT_FALSE(Written()->mClientPart);
}

TEST_F(LookPanel, InOverrideModeTextOffIsNoTextAndNoTextLoadsAsTextOff)
{
    RCPtr<LLookDescriptor> look =
        LookOver(ClientPart(0xFF808080u, 0, 0, 0, 0), Text(Placement(9, 9, -9, -9, 1, 1), 0xFFFF0000u));
    ASSERT_EQ(panel->SetLookDescriptor(look, true, nullptr), S_OK);
    textOverride->SetChecked(true);
    // Switching the override on is an edit and is reported by itself, before anything about the
    // text changes.
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(textEnabled->GetValue(), 1) << "the base's text shown";
    textEnabled->SetChecked(false);
    EXPECT_EQ(reports->count, 2);
    // The no-text object is an override that says there is no text. A null here would mean the
    // opposite, that the base's text applies.
    EXPECT_EQ(Written()->mTextDescriptor.Get(), LLookTextDescriptor::GetNoText().Get());

    look->SetParts(nullptr, nullptr, LLookTextDescriptor::GetNoText());
    ASSERT_EQ(panel->SetLookDescriptor(look, true, nullptr), S_OK);
    // The count stays at 2 because the second load reports nothing, although it switches the text
    // off.
    EXPECT_EQ(reports->count, 2);
    EXPECT_EQ(textOverride->GetValue(), 1);
    EXPECT_EQ(textEnabled->GetValue(), 0);
    // The inputs fall back to the default placement and not to the base's 9, 9, -9, -9, which the
    // override hides.
    EXPECT_EQ(ShownText(), TextOf(LLookEditPanel::kDefaultPlacement));
}

TEST_F(LookPanel, EqualInputsGiveTheSameDockedPartAndANewTextEachTime)
{
    RCPtr<LLookDescriptor> look =
        LookOver(ClientPart(0xFF909090u, 5, 5, -5, -5), Text(Placement(1, 1, -1, -1, 0, 0), 0xFF112233u));
    // The override-mode panel writes the rebuilt objects themselves.
    ASSERT_EQ(panel->SetLookDescriptor(look, true, nullptr), S_OK);
    clientOverride->SetChecked(true);
    textOverride->SetChecked(true);
    Enter(Edge("Top", "Abs"), 30);
    RCPtr<LLookDescriptor> first = Written();
    // Going to 31 and back to 30 makes two real edits, so the second text is rebuilt from inputs
    // equal to those of the first.
    Enter(Edge("Top", "Abs"), 31);
    Enter(Edge("Top", "Abs"), 30);
    RCPtr<LLookDescriptor> second = Written();
    // Two override switches and three entries make five reports, one for each edit.
    EXPECT_EQ(reports->count, 5);
    ASSERT_TRUE(first->mClientPart && second->mClientPart && first->mTextDescriptor && second->mTextDescriptor);
    // Docked parts come from a registry, so equal values give the same object. Texts are created
    // new, so they are equal by value but not by pointer.
    EXPECT_EQ(first->mClientPart.Get(), second->mClientPart.Get());
    EXPECT_NE(first->mTextDescriptor.Get(), second->mTextDescriptor.Get());
    EXPECT_TRUE(*first->mTextDescriptor == second->mTextDescriptor.Get());

    // The look registry finds looks by their texts' values: in base mode both give the same look.
    ASSERT_EQ(panel->SetLookDescriptor(look, false, nullptr), S_OK);
    Enter(Edge("Top", "Abs"), 30);
    RCPtr<LLookDescriptor> firstBuilt = Built();
    Enter(Edge("Top", "Abs"), 31);
    Enter(Edge("Top", "Abs"), 30);
    RCPtr<LLookDescriptor> secondBuilt = Built();
    ASSERT_TRUE(firstBuilt && secondBuilt);
    EXPECT_EQ(firstBuilt->mBase->GetClientPart().Get(), secondBuilt->mBase->GetClientPart().Get());
    EXPECT_EQ(firstBuilt->mBase.Get(), secondBuilt->mBase.Get());
}

// An edit changes only what it edits: what the inputs cannot show (a named or a gradient text
// part, values finer than an input's places, a client part's mask) stays as loaded through an edit
// of the other part, and of another input of the same part, in both modes.
TEST_F(LookPanel, AnEditKeepsWhatTheInputsCannotShow)
{
    // A named part of size 1 by 1: one rebuilt from the selected colour would lose the name and be
    // 4 by 4.
    const RCPtr<LVisualPartDescriptor> named =
        LVisualPartDescriptor::RegisterNamedColorPart(u"LookPanel.Fill.Text", Solid(0xFF102030u), {1, 1}, 0, 1.0f, {});
    // The size is the 4 by 4 the panel uses for its own text parts, so here it is the gradient
    // that shows whether the part was kept or replaced by a solid one.
    const RCPtr<LVisualPartDescriptor> gradient = LVisualPartDescriptor::FindOrCreateColorPart(
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF204060u), LColorizer::LinearGradient,
                                 ColorRGBA::FromARGB(0xFFA0C0E0u), 0, 0, 1, 1),
        {4, 4}, 0, 1.0f, ImageRegion());
    ASSERT_TRUE(named && gradient);
    LDockedPart::Offsets offsets;
    offsets.mFlags = 15;
    offsets.mLeft = 3;
    offsets.mTop = 3;
    offsets.mRight = -3;
    offsets.mBottom = -3;
    // The mask image is the detail at stake for the client part, which otherwise looks like the
    // ones ClientPart makes.
    const RCPtr<LDockedPart> masked = LDockedPart::FindOrCreate(
        LVisualPartDescriptor::FindOrCreateColorPart(Solid(0xFF304050u), {6, 6}, 0, 1.0f,
                                                     ImageRegion{u"mask.png", RectT<int32_t>{0, 0, 6, 6}}),
        offsets);
    // These values are finer than their inputs. Alignments have three places, so 0.3333 would come
    // back as 0.333; relative edges have four, so 0.333333 would come back as 0.3333. Reading all
    // inputs back after an edit would lose those digits.
    TextPlacement fine = Placement(5, 6, -7, -8, 0.3333f, 0.6667f);
    fine.mLeftRel = 0.333333f;
    fine.mBottomRel = 0.666667f;

    // The edit is of the top client offset, or of the top edge's absolute value.
    for (bool ofText : {false, true})
        for (const RCPtr<LVisualPartDescriptor>& textPart : {named, gradient})
            for (bool editingOverride : {false, true})
            {
                SCOPED_TRACE(std::string(ofText ? "a text edge" : "a client offset") +
                             (editingOverride ? ", override mode, " : ", base mode, ") + Narrow(textPart->GetName()));
                // A new text for each combination, so the pointer comparison at the end concerns
                // the object loaded in this round.
                RCPtr<LLookTextDescriptor> text = new LLookTextDescriptor(fine, textPart, nullptr);
                ASSERT_NO_FATAL_FAILURE(LoadAndEditTheTop(masked, text, editingOverride, ofText));

                const auto [client, written] = HandedBackParts(editingOverride);
                ASSERT_TRUE(client && written);
                EXPECT_EQ(client->GetDescriptor().Get(), masked->GetDescriptor().Get()) << "the mask kept";
                EXPECT_EQ(client->GetOffsets().mTop, ofText ? 3 : 7);
                // Both sides are truth values: the pointer must be the loaded one after a text
                // edit and must differ after a client edit, where the top offset went from 3 to 7.
                EXPECT_EQ(client.Get() == masked.Get(), ofText) << "the client part untouched by a text edit";
                EXPECT_EQ(written->mForegroundPart.Get(), textPart.Get()) << "the text part kept";
                TextPlacement expected = fine;
                expected.mTopAbs = ofText ? 9 : fine.mTopAbs;
                EXPECT_EQ(written->mPlacement, expected) << "every value as loaded but the edited one";
                EXPECT_EQ(written.Get() == text.Get(), !ofText) << "the text untouched by a client edit";
            }
}

// Loaded values outside an input's range (which it shows clamped) are the description's, not the
// user's: an edit of another input, of the same part or of the other one, writes them back as
// loaded, in both modes.
TEST_F(LookPanel, AnEditKeepsLoadedValuesOutsideTheInputsRanges)
{
    // The right edge of 12000 lies above its input's limit of 9999. The two relative values set
    // next, 1.25 and -1.5, lie outside -1 to 1.
    TextPlacement outside = Placement(5, 6, -7, 12000, 0.25f, 0.75f);
    outside.mBottomRel = 1.25f;
    outside.mLeftRel = -1.5f;
    for (bool ofText : {false, true})
        for (bool editingOverride : {false, true})
        {
            SCOPED_TRACE(std::string(ofText ? "a text edge" : "a client offset") +
                         (editingOverride ? ", override mode" : ", base mode"));
            // Left may not be negative in its input and right and bottom may not be positive, so
            // -2, 4 and 3 all show as 0. Only the top value of 1 lies within its range.
            const RCPtr<LDockedPart> client = ClientPart(0xFF405060u, -2, 1, 4, 3);
            RCPtr<LLookTextDescriptor> text = Text(outside, 0xFF102030u);
            ASSERT_NO_FATAL_FAILURE(LoadAndEditTheTop(client, text, editingOverride, ofText));

            const auto [writtenClient, writtenText] = HandedBackParts(editingOverride);
            ASSERT_TRUE(writtenClient && writtenText);
            const LDockedPart::Offsets& offsets = writtenClient->GetOffsets();
            // The stored -2 is expected and not the 0 shown: an edit of the top must not turn the
            // clamping of the other inputs into a change of the look.
            EXPECT_EQ(offsets.mLeft, -2);
            EXPECT_EQ(offsets.mTop, ofText ? 1 : 7);
            EXPECT_EQ(offsets.mRight, 4);
            EXPECT_EQ(offsets.mBottom, 3);
            TextPlacement expected = outside;
            expected.mTopAbs = ofText ? 9 : outside.mTopAbs;
            EXPECT_EQ(TextOf(writtenText->mPlacement), TextOf(expected));
        }
}

// A look loaded without a client part or a text takes, once edited, the values its inputs show:
// not the values of the look loaded before, which the inputs showed clamped.
TEST_F(LookPanel, ALookWithoutAPartTakesWhatTheInputsShowNotTheLookBeforesValues)
{
    TextPlacement outside = Placement(5, 6, -7, 12000, 0.25f, 0.75f);
    outside.mBottomRel = 1.25f;
    // The first look leaves the panel with remembered values that differ from what its inputs
    // show.
    ASSERT_EQ(panel->SetLookDescriptor(LookOver(ClientPart(0xFF405060u, -2, 1, 4, 3), Text(outside, 0xFF102030u)),
                                       false, nullptr),
              S_OK);
    // The second look has neither part, so what was remembered from the first has to be dropped.
    // Otherwise the edits below would bring back -2 or 12000.
    ASSERT_EQ(panel->SetLookDescriptor(LookOver(nullptr, nullptr), false, nullptr), S_OK);
    Enter(ClientOffset("Top"), 7);
    // The text must be on before its edge is edited, since a look without text hands none back.
    textEnabled->SetChecked(true);
    Enter(Edge("Top", "Abs"), 9);
    const auto [client, text] = HandedBackParts(false);
    ASSERT_TRUE(client && text);
    // -2 and 3 were shown clamped, as were 12000 and 1.25.
    const LDockedPart::Offsets& offsets = client->GetOffsets();
    // The expected value is read from the input and not written out, because the rule tested is
    // that the part agrees with the input. Rounding gives the whole number in which the offset is
    // stored.
    EXPECT_EQ(offsets.mLeft, std::lround(ClientOffset("Left")->GetMappedValue()));
    EXPECT_EQ(offsets.mTop, 7);
    EXPECT_EQ(offsets.mBottom, std::lround(ClientOffset("Bottom")->GetMappedValue()));
    EXPECT_EQ(text->mPlacement.mTopAbs, 9);
    EXPECT_EQ(text->mPlacement.mRightAbs, std::lround(Edge("Right", "Abs")->GetMappedValue()));
    // The tolerance matches the four places of the relative inputs and allows for the value being
    // stored as a float.
    EXPECT_NEAR(text->mPlacement.mBottomRel, Edge("Bottom", "Relative")->GetMappedValue(), 1e-4);
}

TEST_F(LookPanel, EachLookHandedBackIsNewOverTheSameRegisteredBase)
{
    ASSERT_EQ(panel->SetLookDescriptor(LookOver(ClientPart(0xFFA0A0A0u, 7, 7, -7, -7), nullptr), false, nullptr), S_OK);
    RCPtr<LLookDescriptor> first = Built();
    RCPtr<LLookDescriptor> second = Built();
    ASSERT_TRUE(first && second);
    // A host can set overrides on one of these looks without changing the other, while both share
    // the registered base.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->mBase.Get(), second->mBase.Get());
    EXPECT_FALSE(first->mClientPart || first->mNonClientList || first->mTextDescriptor);
}

TEST_F(LookPanel, EachModeRefusesTheOthersCall)
{
    RCPtr<LLookDescriptor> look = LookOver(ClientPart(0xFFB0B0B0u, 8, 8, -8, -8), nullptr);
    RCPtr<LLookDescriptor> kept = look;
    ASSERT_EQ(panel->SetLookDescriptor(look, true, nullptr), S_OK);
    // A refused call leaves the caller's variable alone, unlike the accepted call for a look
    // without a client part, which sets it to null.
    EXPECT_EQ(panel->GetLookDescriptor(kept), E_INVALIDARG);
    EXPECT_EQ(kept.Get(), look.Get()) << "left as it was";
    // Here the mode is right but there is no look to write to, which is refused with the same
    // code.
    EXPECT_EQ(panel->UpdateLookDescriptor(nullptr), E_INVALIDARG);
    ASSERT_EQ(panel->SetLookDescriptor(look, false, nullptr), S_OK);
    // The empty list serves as a mark: a panel that wrote its overrides before checking the mode
    // would have replaced it.
    look->SetParts(nullptr, LNonClientList::GetEmpty(), nullptr);
    EXPECT_EQ(panel->UpdateLookDescriptor(look), E_INVALIDARG);
    EXPECT_EQ(look->mNonClientList.Get(), LNonClientList::GetEmpty().Get()) << "nothing written";
}

TEST_F(LookPanel, ClientOffsetsBeyondTheirRangesShowClamped)
{
    struct Case
    {
        int32_t left, top, right, bottom;
        double shownLeft, shownTop, shownRight, shownBottom;
    };
    // The first case exceeds the far limits: 12000 shows as 9999 and -12000 as -9999. The second
    // has the wrong signs, so -4, -1, 3 and 12000 all show as 0. The third lies exactly on the
    // limits and must pass unchanged.
    for (const Case& c : {Case{12000, 12000, -12000, -12000, 9999, 9999, -9999, -9999},
                          Case{-4, -1, 3, 12000, 0, 0, 0, 0}, Case{9999, 0, 0, -9999, 9999, 0, 0, -9999}})
    {
        ASSERT_EQ(panel->SetLookDescriptor(LookOver(ClientPart(0xFFC0C0C0u, c.left, c.top, c.right, c.bottom), nullptr),
                                           false, nullptr),
                  S_OK);
        EXPECT_EQ(Shown(ClientOffset("Left")), c.shownLeft) << c.left;
        EXPECT_EQ(Shown(ClientOffset("Top")), c.shownTop) << c.top;
        EXPECT_EQ(Shown(ClientOffset("Right")), c.shownRight) << c.right;
        EXPECT_EQ(Shown(ClientOffset("Bottom")), c.shownBottom) << c.bottom;
    }
    // Clamping a value for display is not an edit, so none of the three loads is reported.
    EXPECT_EQ(reports->count, 0);
}

// Whatever the input's range makes of a value on its way through the fraction, the part holds
// the value the input shows.
TEST_F(LookPanel, TheBuiltPartsHoldTheShownValues)
{
    ASSERT_EQ(panel->SetLookDescriptor(nullptr, false, nullptr), S_OK);
    // The text stays on for the rest of the test, which is what lets the loops below use BuiltText
    // without a null check.
    textEnabled->SetChecked(true);
    struct Case
    {
        const char* edge;
        std::vector<int32_t> values;
    };
    // The values avoid the ends of the range, where the fraction is exactly 0 or 1. In between, a
    // fraction such as 3/9999 is not exact and may come back slightly below 3, so cutting off the
    // decimals instead of rounding could give 2.
    for (const Case& c : {Case{"Left", {1, 3, 7, 4999, 9997, 9998}}, Case{"Right", {-1, -3, -7, -4999, -9998}}})
        for (int32_t value : c.values)
        {
            Enter(ClientOffset(c.edge), value);
            RCPtr<LLookDescriptor> look = Built();
            ASSERT_TRUE(look);
            const LDockedPart::Offsets& offsets = look->mBase->GetClientPart()->GetOffsets();
            // The first letter is enough to tell the two edges used here apart.
            EXPECT_EQ(c.edge[0] == 'L' ? offsets.mLeft : offsets.mRight, value) << c.edge;
        }
    for (int32_t value : {-9998, -4999, -3, -1, 1, 3, 7, 4999, 9998})
    {
        Enter(Edge("Bottom", "Abs"), value);
        EXPECT_EQ(BuiltText()->mPlacement.mBottomAbs, value);
    }
    for (double value : {-0.9999, -0.3333, 0.0001, 0.1, 0.3, 0.6667})
    {
        Enter(Edge("Left", "Relative"), value);
        // Exact equality is meant: the part must hold the float nearest to the shown decimal, not
        // one carrying the small error of the trip through the fraction.
        EXPECT_EQ(BuiltText()->mPlacement.mLeftRel, float(value));
    }
    for (double value : {0.005, 0.1, 0.3, 0.995})
    {
        // These are multiples of the alignment's step of 0.005 and fit its three places.
        Enter(Alignment("V"), value);
        EXPECT_EQ(BuiltText()->mPlacement.mAlignY, float(value));
    }
}

// A loaded text whose colour comes from nowhere: the selector keeps the colour it shows.
TEST_F(LookPanel, ATextWithoutAColouredPartKeepsTheSelectorsColour)
{
    struct Case
    {
        const char* what;
        RCPtr<LVisualPartDescriptor> part;
    };
    // The two cases lack the colour at different depths: the first text has no part at all, the
    // second has a part without a colorizer. The panel has to check for both before it reads a
    // colour.
    const Case cases[] = {
        {"no text part", nullptr},
        {"an image part without colorizer",
         LVisualPartDescriptor::FindOrCreateImagePart(ImageRegion{u"strip.png", RectT<int32_t>{0, 0, 4, 4}}, 0, nullptr,
                                                      1.0f, ImageRegion())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before the text is loaded, so this is the colour that has to survive both loads
        // below.
        ASSERT_EQ(color->SetColor(ColorRGBA::FromARGB(0xFF123456u)), S_OK);
        RCPtr<LLookTextDescriptor> text = new LLookTextDescriptor(Placement(1, 2, -3, -4, 0, 0), c.part, nullptr);
        for (bool editingOverride : {false, true})
        {
            RCPtr<LLookDescriptor> look = LookOver(ClientPart(0xFFD0D0D0u, 0, 0, 0, 0), text);
            ASSERT_EQ(panel->SetLookDescriptor(look, editingOverride, nullptr), S_OK);
            // A text without a part is still a text, so the button is on. It goes off for a
            // missing text or the no-text object.
            EXPECT_EQ(textEnabled->GetValue(), 1);
            ColorRGBA shown;
            color->GetColor(shown);
            EXPECT_EQ(shown.ToARGB(), 0xFF123456u) << editingOverride;
        }
    }
    EXPECT_EQ(reports->count, 0);
}

TEST_F(LookPanel, TheLookWithoutABaseLoadsAsNoParts)
{
    RCPtr<LLookDescriptor> empty = LLookDescriptor::GetEmptyLook();
    ASSERT_TRUE(empty);
    // This look is not null but its base is, so checking the look alone would not be enough before
    // reading the base's parts.
    ASSERT_FALSE(empty->mBase);
    for (bool editingOverride : {false, true})
    {
        ASSERT_EQ(panel->SetLookDescriptor(empty, editingOverride, nullptr), S_OK);
        // The result matches that of a null look: text off and the default placement shown.
        EXPECT_EQ(textEnabled->GetValue(), 0);
        EXPECT_EQ(ShownText(), TextOf(LLookEditPanel::kDefaultPlacement));
    }
    EXPECT_EQ(reports->count, 0);
}

// A look panel that hears the copy button's clicks in the control base's own table too: where a
// click the panel passes on arrives.
class ClickProbeLookPanel : public LLookEditPanel
{
public:
    using LLookEditPanel::LLookEditPanel;
    // Call this before the click is sent. The handler is tied to this one sender, so clicks on
    // other buttons do not count.
    void HearClicksAtTheBase(const RCPtr<LNotificationDistributor>& sender)
    {
        // The cast turns a member function of this class into the table's general handler type.
        // That works because the table belongs to this same object, so the handler is called on a
        // ClickProbeLookPanel.
        GetHandlers()->RegisterHandler(static_cast<Handler>(&ClickProbeLookPanel::AtBase), 0, sender, u"NID_LEFT_CLICK",
                                       0);
    }
    // Stays at 0 if the panel handles the click without passing it on.
    int clicksAtTheBase = 0;

private:
    int32_t AtBase(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
    {
        ++clicksAtTheBase;
        return 1;
    }
};

TEST_F(LookPanel, TheCopyButtonAsksTheHostOnceAndPassesTheClickOn)
{
    // The probe is built from the same record as the shipped panel, so it has the same parts and
    // paths and differs only in its class.
    const RCPtr<LControlDescriptor>& record =
        app->factory->GetControlDescriptor(StringW(u"lookEditorPanel"), GetSkinEditorSkin());
    ASSERT_TRUE(record);
    // The temporary returned by CreateBound lives until the end of this statement, so probe takes
    // its own reference before that one is released. If the control were of another class, the
    // cast would give null and the assertion below would stop the test.
    RCPtr<ClickProbeLookPanel> probe(
        dynamic_cast<ClickProbeLookPanel*>(LControl::CreateBound<ClickProbeLookPanel>(nullptr, record).Get()));
    ASSERT_TRUE(probe);
    RCPtr<LButton> button = PartAt<LButton>(probe, "panelTextDescriptor/panelHeader/buttonCopyToAllOtherLooks");
    ASSERT_TRUE(button);
    probe->HearClicksAtTheBase(button);
    RCPtr<NotificationCounter> requests = NotificationCounter::Listen(probe, u"NID_COPY_TEXT_DESCRIPTOR_REQ");
    RCPtr<NotificationCounter> probeReports = NotificationCounter::Listen(probe, u"NID_VALUE_CHANGE");
    // The notification is sent straight from the button, so the test needs neither a mouse
    // position nor a layout.
    ASSERT_EQ(button->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr)), S_OK);
    EXPECT_EQ(requests->count, 1);
    EXPECT_EQ(probe->clicksAtTheBase, 1) << "the click goes on to the panel's own handling";
    // Asking the host to copy the text to other looks changes nothing in this one, so it must not
    // count as an edit.
    EXPECT_EQ(probeReports->count, 0);
    // The counters are detached before the probe they listen to is destroyed.
    requests->UnregisterAll();
    probeReports->UnregisterAll();
    Destroy(probe);
}

// The editor's skin as its author may leave it: a part the panel needs missing.
class LookPanelWithoutACopyButton : public ColorPanels
{
protected:
    // Rewrites the skin file in place, so it has to run before the skin is loaded. The class
    // derives from ColorPanels because SetUp of LookPanel asserts that the panel exists, which is
    // just what must fail here.
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        // The temporary stream is closed at the end of this statement, before the same file is
        // opened for writing below.
        Json skin = Json::parse(std::ifstream(file));
        EditorSkinChecks::RemoveControlSkinPart(skin, "skin", "SkinningLookPanelTextHeader",
                                                "buttonCopyToAllOtherLooks");
        // This temporary is closed at the end of its statement as well, so the whole text is in
        // the file when the function returns.
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(LookPanelWithoutACopyButton, IsNotMade)
{
    // A missing required part makes creation return null, so the caller does not get a panel whose
    // copy button is absent.
    EXPECT_FALSE(Make<LLookEditPanel>(u"lookEditorPanel"));
}

// The client part's label without its string, its table holding another: the panel is made and
// the label shows nothing.
class LookPanelWithoutTheClientAreaString : public ColorPanels
{
protected:
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        Json skin = Json::parse(std::ifstream(file));
        // The lookups with at throw when a key is missing, so a skin with a different layout stops
        // the test here. The new table is valid and has a text, but under the id LABEL, which is
        // not the one the label asks for.
        for (Json& record : skin.at("controls"))
            if (record.at("skin") == "SkinningLookPanelPartHeader")
                record.at("subControls").at(0).at("stringTable") =
                    Json::parse(R"([{"id": "LABEL", "help": "", "strings": [{"lcid": 9, "text": "Visual Part"}]}])");
        // Written back as tab-indented JSON over the file that was read.
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(LookPanelWithoutTheClientAreaString, ShowsAnEmptyLabel)
{
    RCPtr<LLookEditPanel> panel = Make<LLookEditPanel>(u"lookEditorPanel");
    ASSERT_TRUE(panel);
    RCPtr<LControl> label = PartAt<LControl>(panel, "panelClientAreaDefinition/panelPart/panelHeader/labelPart");
    ASSERT_TRUE(label);
    // The label must stay empty and not show "Visual Part", the one string the table does hold. A
    // missing text is tolerated, while a missing part, as in the test before, prevents the panel
    // from being made.
    EXPECT_EQ(Narrow(label->GetText()), "");
}
}
