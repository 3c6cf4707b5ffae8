// The skin editor's look panel made from the shipped editor skin as the root control of a window
// on the test's Xvfb: outside its texts it looks as its reviewed reference images in base and in
// override mode; what is expanded and shown follows its buttons once the virtual clock has run
// the animations to their end; real input through XTest switches the text on and picks its
// colour; and a host that applies each reported look to a live label sees it redrawn.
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
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/TestWindow.h"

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

class LookPanelOnScreen : public ColorPanels
{
protected:
    void SetUp() override
    {
        ColorPanels::SetUp();
        window =
            TestWindow::Create({300, 10, 300 + kWidth, 10 + kHeight}, u"look panel", WS_POPUP | WS_VISIBLE, nullptr);
        ASSERT_TRUE(window);
        SetMainRenderer(window->GetRootWindow()->GetRenderer());
        top = app->factory->LControlFactory::CreateControl(StringW(u"lookEditorPanel"), window->GetRootWindow(),
                                                           GetSkinEditorSkin());
        panel = RCPtr<LLookEditPanel>(dynamic_cast<LLookEditPanel*>(top.Get()));
        ASSERT_TRUE(panel);
        window->SetRootControl(top);
        input.emplace(window->m_hWnd, top, InputRoute::XTest);
        input->Step(50);
        reports = NotificationCounter::Listen(top, u"NID_VALUE_CHANGE");
    }
    void TearDown() override
    {
        if (reports)
            reports->UnregisterAll();
        if (window)
            window->DestroyWindow();
        PumpMessages();
        SetMainRenderer(nullptr);
        input.reset();
        panel = nullptr;
        top = nullptr;
        ColorPanels::TearDown();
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

    // Text is never compared pixel by pixel: the inside of every shown control with text is
    // blanked (its frame kept).
    void BlankTexts(Image& image) const
    {
        RCPtrArray<LControl> controls;
        top->GetDescendants(controls);
        for (uint32_t i = 0; i < controls.GetCount(); ++i)
        {
            const RCPtr<LControl>& control = *controls.GetAt(i);
            if (!control->IsDisplayed(1) || control->GetText().IsEmpty())
                continue;
            const PointT<double> origin = control->GetWindowOrigin();
            const RectT<double>& rect = control->GetRect();
            image.Fill({LONG(origin.x) + 1, LONG(origin.y) + 1, LONG(origin.x + rect.width) - 1,
                        LONG(origin.y + rect.height) - 1},
                       0);
        }
    }

    void ExpectLooksAsItsReference(const char* name)
    {
        Image shot = CaptureWindow(window->m_hWnd);
        Image reference = GoldenImage(Screen(name), shot);
        ASSERT_FALSE(reference.Pixels.empty());
        BlankTexts(shot);
        BlankTexts(reference);
        EXPECT_TRUE(ImagesEqual(shot, reference)) << name;
    }

    // The path of the row that shows the list's item, once the list shows it.
    std::string RowPath(const std::string& listPath, const RCPtr<LListBox>& list, int32_t item)
    {
        list->EnsureVisible(item);
        PumpMessages();
        int32_t row = -1;
        list->GetVisibleRow(item, row);
        RCPtr<LControl> control = row < 0 ? nullptr : list->GetItemControl(row);
        return control ? listPath + "/" + Narrow(control->GetName()) : std::string();
    }

    static RECT WindowRect(const RCPtr<LControl>& control)
    {
        const PointT<double> origin = control->GetWindowOrigin();
        const RectT<double>& rect = control->GetRect();
        return {LONG(origin.x), LONG(origin.y), LONG(origin.x + rect.width), LONG(origin.y + rect.height)};
    }

    TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<LControl> top;
    RCPtr<LLookEditPanel> panel;
    std::optional<ControlInput> input;
    RCPtr<NotificationCounter> reports;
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
    ASSERT_TRUE(panel->GetTextDescriptor());
    Settle();

    RCPtr<LComboBox> combo = PartAt<LComboBox>(top, kColorCombo);
    ASSERT_TRUE(combo);
    ASSERT_TRUE(input->Click(kColorCombo));
    ASSERT_TRUE(combo->IsDropDownOpen());
    const std::string row = RowPath(std::string(kColorCombo) + "/listBox", combo->GetListBox(), 20);
    ASSERT_FALSE(row.empty());
    ASSERT_EQ(Narrow(PartAt<LControl>(top, row)->GetText()), "Cyan");
    ASSERT_TRUE(input->Click(row));
    input->Step(50);
    EXPECT_EQ(reports->count, 2);
    RCPtr<LLookTextDescriptor> text = panel->GetTextDescriptor();
    ASSERT_TRUE(text && text->mForegroundPart && text->mForegroundPart->GetColorizer());
    EXPECT_EQ(text->mForegroundPart->GetColorizer()->GetColor().ToARGB(), 0xFF00FFFFu);
}

// A host as the control edit dialog is one: on each report it reads the look and gives it to a
// live label's look slot.
TEST_F(LookPanelOnScreen, AHostThatAppliesEachReportRedrawsALiveLabel)
{
    RCPtr<LControl> label = Part("panelClientAreaDefinition/panelHeader/labelClientArea");
    ASSERT_TRUE(label);
    RCPtr<LLook> slot(dynamic_cast<LLook*>(label->GetLook(0).Get()));
    ASSERT_TRUE(slot);
    RCPtr<LLookDescriptor> applied;
    reports->onReceive = [&](const RCPtr<LRefCountedObject>&) {
        panel->GetLookDescriptor(applied);
        slot->SetDescriptor(applied, false);
        label->InvalidateAll();
    };
    const uint32_t black = 0xFF000000u;
    RCPtr<LLookDescriptor> look =
        LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(ClientPart(black, 0), nullptr, Text(0xFFFFFF00u, 0)));
    Load(look, false);
    RCPtr<LNumericUpDown> alignX =
        PartAt<LNumericUpDown>(top, "panelTextDescriptor/panelEditTextDescriptor/numericUpDownHAlignment");
    ASSERT_TRUE(alignX);

    struct Case
    {
        float alignX;
        bool inkOnTheLeft;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}})
    {
        SCOPED_TRACE(c.alignX);
        alignX->SetValue(alignX->ValueToNormalized(c.alignX));
        input->Step(50);
        ASSERT_TRUE(applied);
        EXPECT_EQ(applied->mBase->GetTextDescriptor()->mPlacement.mAlignX, c.alignX);
        const RECT area = WindowRect(label);
        const Image shot = CaptureWindow(window->m_hWnd);
        EXPECT_TRUE(RegionIsColor(shot, {area.left, area.top, area.left + 2, area.bottom}, black));
        std::optional<RECT> ink = InkBox(shot, area, black);
        ASSERT_TRUE(ink);
        const LONG middle = (area.left + area.right) / 2;
        EXPECT_EQ(ink->right < middle, c.inkOnTheLeft) << ink->left << ".." << ink->right;
        EXPECT_EQ(ink->left > middle, !c.inkOnTheLeft) << ink->left << ".." << ink->right;
        bool textColour = false;
        for (LONG y = ink->top; y < ink->bottom; ++y)
            for (LONG x = ink->left; x < ink->right; ++x)
                textColour = textColour || shot.At(x, y) == 0xFFFFFF00u;
        EXPECT_TRUE(textColour) << "the text is drawn in the text's colour";
    }

    // The look read back over the same registered objects.
    RCPtr<LLookDescriptor> kept = applied;
    ASSERT_EQ(panel->SetLookDescriptor(kept, false, nullptr), S_OK);
    RCPtr<LLookDescriptor> again;
    ASSERT_EQ(panel->GetLookDescriptor(again), S_OK);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mBase.Get(), kept->mBase.Get());
    EXPECT_EQ(again->mBase->GetClientPart().Get(), kept->mBase->GetClientPart().Get());
    EXPECT_EQ(again->mBase->GetTextDescriptor().Get(), kept->mBase->GetTextDescriptor().Get());
    reports->onReceive = nullptr;
}
}
