// The skin editor's look panel made from the shipped editor skin as the root control of a window
// on the test's Xvfb: outside its texts it looks as its reviewed reference images in base and in
// override mode; what is expanded and shown follows its buttons once the virtual clock has run
// the animations to their end; real input through XTest switches the text on and picks its
// colour; and a host of a base-mode and an override-mode panel that applies each reported look
// to a live label sees it redrawn in the text's colour and place.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/DockedPart.h"
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/LookEditPanel.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Controls/PanelsOnScreen.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/TestWindow.h"

#include <functional>
#include <optional>

namespace
{
using namespace EditorTests;
using namespace TestSupport::Gui;
using ScrollingTests::NotificationCounter;

constexpr int kWidth = 888;
constexpr int kHeight = 760;
// The animated rows' full extents in the editor's skin.
constexpr double kClientPositionHeight = 52;
constexpr double kTextEditHeight = 402;
constexpr double kPartHeaderHeight = 22;
constexpr double kOverrideButtonWidth = 70;

const char kHeader[] = "panelTextDescriptor/panelHeader/";
const char kColorCombo[] =
    "panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor/comboBoxColor";

std::string Screen(const char* name)
{
    return TestSupport::SourcePath(std::string("tests/ZIZizuzorir/Controls/LookPanelScreens/") + name);
}

RCPtr<LDockedPart> ClientPart(uint32_t argb, int32_t inset)
{
    LDockedPart::Offsets offsets;
    offsets.mFlags = 15;
    offsets.mLeft = offsets.mTop = inset;
    offsets.mRight = offsets.mBottom = -inset;
    RCPtr<LColorizer> colour = LColorizer::FindOrCreate(ColorRGBA::FromARGB(argb), LColorizer::Solid, {}, 0, 0, 0, 0);
    return LDockedPart::FindOrCreate(
        LVisualPartDescriptor::FindOrCreateColorPart(colour, {8, 8}, 0, 1.0f, ImageRegion()), offsets);
}

RCPtr<LLookTextDescriptor> Text(uint32_t argb, float alignX)
{
    TextPlacement placement = LLookEditPanel::kDefaultPlacement;
    placement.mAlignX = alignX;
    placement.mAlignY = 0.5f;
    RCPtr<LColorizer> colour = LColorizer::FindOrCreate(ColorRGBA::FromARGB(argb), LColorizer::Solid, {}, 0, 0, 0, 0);
    return new LLookTextDescriptor(
        placement, LVisualPartDescriptor::FindOrCreateColorPart(colour, {4, 4}, 0, 1.0f, ImageRegion()), nullptr);
}

class LookPanelOnScreen : public PanelsOnScreen
{
protected:
    void SetUp() override
    {
        PanelsOnScreen::SetUp();
        panel = ShowOnScreen<LLookEditPanel>(u"lookEditorPanel", {300, 10, 300 + kWidth, 10 + kHeight}, u"look panel");
        ASSERT_TRUE(panel);
    }
    void TearDown() override
    {
        panel = nullptr;
        PanelsOnScreen::TearDown();
    }

    // Loads the look and runs the animations to their end.
    void Load(const RCPtr<LLookDescriptor>& look, bool editingOverride)
    {
        ASSERT_EQ(panel->SetLookDescriptor(look, editingOverride, nullptr), S_OK);
        Settle();
    }
    static void Settle() { AdvanceClock(1000, 10); }

    RCPtr<LControl> Part(const std::string& path) const { return PartAt<LControl>(top, path); }
    RCPtr<LButton> Button(const std::string& path) const { return PartAt<LButton>(top, path); }

    void ExpectLooksAsItsReference(const char* name) { ExpectLooksAsReference(window->m_hWnd, top, Screen(name)); }

    // Picks the named colour of the text colour selector's list by real input: opens the list
    // and clicks the item's row.
    void PickColor(int32_t item, const char* name)
    {
        RCPtr<LComboBox> combo = PartAt<LComboBox>(top, kColorCombo);
        ASSERT_TRUE(combo && combo->GetListBox());
        ASSERT_EQ(Narrow(combo->GetListBox()->GetItemText(item)), name);
        ASSERT_TRUE(ChooseItem(*input, top, kColorCombo, item));
    }

    RCPtr<LLookEditPanel> panel;
};

TEST_F(LookPanelOnScreen, LooksAsItsReferenceInBaseMode)
{
    Load(LLookDescriptor::Create(
             LLookDescriptorBase::FindOrCreate(ClientPart(0xFF3366AAu, 2), nullptr, Text(0xFFFFCC00u, 0.5f))),
         false);
    ExpectLooksAsItsReference("look-panel-base.png");
}

TEST_F(LookPanelOnScreen, LooksAsItsReferenceInOverrideMode)
{
    RCPtr<LLookDescriptor> look =
        LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(ClientPart(0xFF3366AAu, 2), nullptr, nullptr));
    look->SetParts(nullptr, nullptr, Text(0xFF00AA00u, 0));
    Load(look, true);
    ExpectLooksAsItsReference("look-panel-override.png");
}

// What is expanded and shown once the animations have ended, by the buttons' states.
TEST_F(LookPanelOnScreen, ExpansionsFollowTheButtons)
{
    struct Case
    {
        bool editingOverride, clientOverride, textOverride, textEnabled;
        bool clientShown, textEnabledShown, textShown;
    };
    const Case cases[] = {
        // In override mode each button counts.
        {true, true, false, false, true, false, false},
        {true, false, false, true, false, false, false},
        {true, false, true, false, false, true, false},
        {true, true, true, true, true, true, true},
        {true, false, true, true, false, true, true},
        // In base mode both override buttons are on: the text follows its enabled button alone.
        {false, true, true, false, true, true, false},
        {false, true, true, true, true, true, true},
    };
    RCPtr<LButton> clientOverride = Button("panelClientAreaDefinition/panelHeader/buttonOverrideClientAreaDefinition");
    RCPtr<LButton> textOverride = Button(std::string(kHeader) + "buttonOverrideTextDescriptor");
    RCPtr<LButton> textEnabled = Button(std::string(kHeader) + "buttonIsEnabled");
    RCPtr<LButton> copyText = Button(std::string(kHeader) + "buttonCopyToAllOtherLooks");
    RCPtr<LControl> clientPosition = Part("panelClientAreaDefinition/panelClientPosition");
    RCPtr<LControl> partHeader = Part("panelClientAreaDefinition/panelPart/panelHeader");
    RCPtr<LControl> textEdit = Part("panelTextDescriptor/panelEditTextDescriptor");
    ASSERT_TRUE(clientOverride && textOverride && textEnabled && copyText && clientPosition && partHeader && textEdit);
    RCPtr<LLookDescriptor> look =
        LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(ClientPart(0xFF808080u, 1), nullptr, nullptr));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "override mode " << c.editingOverride << ", client " << c.clientOverride
                                          << ", text " << c.textOverride << ", enabled " << c.textEnabled);
        Load(look, c.editingOverride);
        if (c.editingOverride)
        {
            clientOverride->SetChecked(c.clientOverride);
            textOverride->SetChecked(c.textOverride);
        }
        textEnabled->SetChecked(c.textEnabled);
        Settle();
        EXPECT_EQ(clientPosition->GetRect().height, c.clientShown ? kClientPositionHeight : 0);
        EXPECT_EQ(partHeader->GetRect().height, c.clientShown ? kPartHeaderHeight : 0);
        EXPECT_EQ(textEnabled->IsDisplayed(0), c.textEnabledShown);
        EXPECT_EQ(textEdit->GetRect().height, c.textShown ? kTextEditHeight : 0);
        EXPECT_EQ(copyText->IsDisplayed(0), c.textShown);
    }
}

TEST_F(LookPanelOnScreen, ABaseModeLoadPutsTheOverrideButtonsOutOfSightForGood)
{
    RCPtr<LButton> clientOverride = Button("panelClientAreaDefinition/panelHeader/buttonOverrideClientAreaDefinition");
    RCPtr<LButton> textOverride = Button(std::string(kHeader) + "buttonOverrideTextDescriptor");
    ASSERT_TRUE(clientOverride && textOverride);
    RCPtr<LLookDescriptor> look =
        LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(ClientPart(0xFF909090u, 1), nullptr, nullptr));
    Load(look, true);
    EXPECT_EQ(clientOverride->GetRect().width, kOverrideButtonWidth);
    EXPECT_EQ(textOverride->GetRect().width, kOverrideButtonWidth);
    Load(look, false);
    EXPECT_EQ(clientOverride->GetRect().width, 0);
    EXPECT_EQ(textOverride->GetRect().width, 0);
    Load(look, true);
    EXPECT_EQ(clientOverride->GetRect().width, 0);
    EXPECT_EQ(textOverride->GetRect().width, 0);
}

TEST_F(LookPanelOnScreen, TextSwitchedOnAndAPickedColourGiveATextOfThatColourEachReportedOnce)
{
    Load(nullptr, false);
    ASSERT_TRUE(input->Click(std::string(kHeader) + "buttonIsEnabled"));
    input->Step(50);
    EXPECT_EQ(reports->count, 1);
    RCPtr<LLookDescriptor> look;
    ASSERT_EQ(panel->GetLookDescriptor(look), S_OK);
    ASSERT_TRUE(look && look->mBase->GetTextDescriptor());
    Settle();

    PickColor(20, "Cyan");
    ASSERT_FALSE(HasFatalFailure());
    input->Step(50);
    EXPECT_EQ(reports->count, 2);
    ASSERT_EQ(panel->GetLookDescriptor(look), S_OK);
    ASSERT_TRUE(look);
    RCPtr<LLookTextDescriptor> text = look->mBase->GetTextDescriptor();
    ASSERT_TRUE(text && text->mForegroundPart && text->mForegroundPart->GetColorizer());
    EXPECT_EQ(text->mForegroundPart->GetColorizer()->GetColor().ToARGB(), 0xFF00FFFFu);
}

// A host as the control edit dialog is one: the panel on screen in base mode and a second one in
// override mode; on each report of either, the look is the base panel's look with the override
// panel's overrides written into it, and it goes into a live label's look slot, which keeps what
// it has while the base panel hands back no look.
class LookPanelHost : public LookPanelOnScreen
{
protected:
    void SetUp() override
    {
        LookPanelOnScreen::SetUp();
        if (HasFatalFailure())
            return;
        overridePanel = Make<LLookEditPanel>(u"lookEditorPanel");
        ASSERT_TRUE(overridePanel);
        label = Part("panelClientAreaDefinition/panelHeader/labelClientArea");
        ASSERT_TRUE(label);
        slot = RCPtr<LLook>(dynamic_cast<LLook*>(label->GetLook(0).Get()));
        ASSERT_TRUE(slot);
        overrideReports = NotificationCounter::Listen(overridePanel, u"NID_VALUE_CHANGE");
        reports->onReceive = overrideReports->onReceive = [this](const RCPtr<LRefCountedObject>&) { Apply(); };
    }
    void TearDown() override
    {
        if (overrideReports)
            overrideReports->UnregisterAll();
        if (reports)
            reports->onReceive = nullptr;
        LookPanelOnScreen::TearDown();
    }

    void Apply()
    {
        RCPtr<LLookDescriptor> look;
        EXPECT_EQ(panel->GetLookDescriptor(look), S_OK);
        if (!look)
            return;
        EXPECT_EQ(overridePanel->UpdateLookDescriptor(look), S_OK);
        slot->SetDescriptor(look, false);
        // A look keeps the control's text and font only while it has text: the control gives
        // them to it again, as a control made anew from the edited skin has them.
        slot->SetText(label->GetText());
        slot->SetFont(label->GetFont());
        label->InvalidateAll();
        applied = look;
    }

    RCPtr<LNumericUpDown> AlignX(const RCPtr<LControl>& of) const
    {
        return PartAt<LNumericUpDown>(of, "panelTextDescriptor/panelEditTextDescriptor/numericUpDownHAlignment");
    }
    RCPtr<LButton> OverrideButton(const char* name) const
    {
        return PartAt<LButton>(overridePanel, std::string(kHeader) + name);
    }

    // The label on its background: the text's ink in the colour and on the side, or no ink.
    void ExpectLabelShows(std::optional<uint32_t> ink, bool onTheLeft, uint32_t background)
    {
        const RECT area = WindowRect(label);
        const Image shot = CaptureWindow(window->m_hWnd);
        EXPECT_TRUE(RegionIsColor(shot, {area.left, area.top, area.left + 2, area.bottom}, background));
        std::optional<RECT> box = InkBox(shot, area, background);
        ASSERT_EQ(box.has_value(), ink.has_value());
        if (!ink)
            return;
        const LONG middle = (area.left + area.right) / 2;
        EXPECT_EQ(box->right < middle, onTheLeft) << box->left << ".." << box->right;
        EXPECT_EQ(box->left > middle, !onTheLeft) << box->left << ".." << box->right;
        bool inColour = false;
        for (LONG y = box->top; y < box->bottom; ++y)
            for (LONG x = box->left; x < box->right; ++x)
                inColour = inColour || shot.At(x, y) == *ink;
        EXPECT_TRUE(inColour) << std::hex << "no pixel of the text's colour " << *ink;
    }

    RCPtr<LLookEditPanel> overridePanel;
    RCPtr<NotificationCounter> overrideReports;
    RCPtr<LControl> label;
    RCPtr<LLook> slot;
    RCPtr<LLookDescriptor> applied;
};

TEST_F(LookPanelHost, RedrawsALiveLabelWithTheBaseAndTheOverridesTexts)
{
    const uint32_t black = 0xFF000000u, yellow = 0xFFFFFF00u, cyan = 0xFF00FFFFu, red = 0xFFFF0000u;
    RCPtr<LLookDescriptor> look =
        LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(ClientPart(black, 0), nullptr, Text(yellow, 0)));
    Load(look, false);
    ASSERT_EQ(overridePanel->SetLookDescriptor(look, true, nullptr), S_OK);
    RCPtr<LNumericUpDown> baseAlignX = AlignX(top), overrideAlignX = AlignX(overridePanel);
    RCPtr<LButton> textOverride = OverrideButton("buttonOverrideTextDescriptor");
    RCPtr<LButton> textEnabled = OverrideButton("buttonIsEnabled");
    SelectorParts overrideColour(PartAt<LColorizerColorSelectorPanel>(
        overridePanel, "panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor"));
    ASSERT_TRUE(baseAlignX && overrideAlignX && textOverride && textEnabled && overrideColour.green);

    struct Case
    {
        const char* what;
        std::function<void()> edit;
        std::optional<uint32_t> ink;
        bool inkOnTheLeft;
    };
    const Case cases[] = {
        {"the base's colour picked", [&] { PickColor(20, "Cyan"); }, cyan, true},
        {"the base's text to the right", [&] { SelectorParts::Enter(baseAlignX, 1); }, cyan, false},
        // The override panel shows the text as it loaded it: the look's own, on the left.
        {"the text overridden", [&] { textOverride->SetChecked(true); }, yellow, true},
        {"the override's colour", [&] { SelectorParts::Enter(overrideColour.green, 0); }, red, true},
        {"the override's text to the right", [&] { SelectorParts::Enter(overrideAlignX, 1); }, red, false},
        {"the override's text off", [&] { textEnabled->SetChecked(false); }, std::nullopt, false},
        {"the override back to the base's text", [&] { textOverride->SetChecked(false); }, cyan, false},
    };
    int expectedReports = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.edit();
        input->Step(50);
        EXPECT_EQ(reports->count + overrideReports->count, ++expectedReports) << "each edit reported once";
        ASSERT_TRUE(applied);
        ASSERT_TRUE(applied->mBase);
        ExpectLabelShows(c.ink, c.inkOnTheLeft, black);
    }

    // The look loaded back into both panels reads back over the same registered objects.
    RCPtr<LLookDescriptor> kept = applied->Clone(false);
    ASSERT_TRUE(kept);
    kept->SetParts(nullptr, nullptr, Text(red, 1));
    ASSERT_EQ(panel->SetLookDescriptor(kept, false, nullptr), S_OK);
    ASSERT_EQ(overridePanel->SetLookDescriptor(kept, true, nullptr), S_OK);
    RCPtr<LLookDescriptor> again;
    ASSERT_EQ(panel->GetLookDescriptor(again), S_OK);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mBase.Get(), kept->mBase.Get());
    EXPECT_EQ(again->mBase->GetClientPart().Get(), kept->mBase->GetClientPart().Get());
    EXPECT_EQ(again->mBase->GetTextDescriptor().Get(), kept->mBase->GetTextDescriptor().Get());
    ASSERT_EQ(overridePanel->UpdateLookDescriptor(again), S_OK);
    EXPECT_FALSE(again->mClientPart);
    EXPECT_FALSE(again->mNonClientList);
    EXPECT_EQ(again->mTextDescriptor.Get(), kept->mTextDescriptor.Get());
}

// The base panel without a client part hands back no look: an edit of the override panel then
// leaves the label's look slot and its picture as they were.
TEST_F(LookPanelHost, LeavesTheLabelAloneWhileTheBaseHandsBackNoLook)
{
    RCPtr<LLookDescriptor> look =
        LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(ClientPart(0xFF000000u, 0), nullptr, nullptr));
    Load(nullptr, false);
    ASSERT_EQ(overridePanel->SetLookDescriptor(look, true, nullptr), S_OK);
    RCPtr<LButton> textOverride = OverrideButton("buttonOverrideTextDescriptor");
    ASSERT_TRUE(textOverride);
    const Image before = CaptureWindow(window->m_hWnd);
    textOverride->SetChecked(true);
    input->Step(50);
    EXPECT_EQ(overrideReports->count, 1);
    EXPECT_FALSE(applied);
    EXPECT_TRUE(RegionUnchanged(before, CaptureWindow(window->m_hWnd), WindowRect(label)));
}
}
