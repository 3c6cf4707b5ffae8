// The skin editor's colour panels made from the shipped editor skin, each the root control of a
// window on the test's Xvfb: outside their texts they look as their reviewed reference images,
// and real input through XTest picks a named colour, types hex digits, chooses a fill type (the
// gradient row then grows on the virtual clock) and types an alpha modifier, each reported once.
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "tests/ZIZizuzorir/Controls/PanelsOnScreen.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/TestWindow.h"

#include <optional>

namespace
{
using namespace EditorTests;
using namespace TestSupport::Gui;
using ScrollingTests::NotificationCounter;

// The window is made exactly as large as the panel it shows, so the capture and the reference
// image hold the panel and nothing around it.
constexpr int kWidth = 230;
constexpr int kSelectorHeight = 78;
constexpr int kColorizerHeight = 294;

std::string Screen(const char* name)
{
    // The images are read from the source tree, not from the build folder.
    return TestSupport::SourcePath(std::string("tests/ZIZizuzorir/Controls/ColorPanelScreens/") + name);
}

class ColorPanelsOnScreen : public PanelsOnScreen
{
protected:
    // The editor skin's record as the root control of a window of that height.
    template <class T>
    RCPtr<T> Show(const char16_t* record, int height)
    {
        // The window's right and bottom edges are its corner at 500, 100 plus the panel's size, so
        // a height given here is the height of the captured picture.
        return ShowOnScreen<T>(record, {500, 100, 500 + kWidth, 100 + height}, u"colour panel");
    }

    // The path of the row that shows the list's item, once the list shows it.
    std::string RowPath(const std::string& listPath, const RCPtr<LListBox>& list, int32_t item)
    {
        // Inside this class the method hides the free function of the same name. The item has to
        // be scrolled in and the messages handled before a row can be found for it.
        list->EnsureVisible(item);
        PumpMessages();
        int32_t row = -1;
        list->GetVisibleRow(item, row);
        RCPtr<LControl> control = row < 0 ? nullptr : list->GetItemControl(row);
        return control ? listPath + "/" + Narrow(control->GetName()) : std::string();
    }

    // The text box takes the focus by a click, its text selected for typing over.
    void FocusForTyping(const std::string& path)
    {
        // A failed assertion leaves this helper, not the test that called it.
        ASSERT_TRUE(input->Click(path));
        RCPtr<LTextBox> box = PartAt<LTextBox>(top, path);
        ASSERT_TRUE(box);
        // Selected after the click, as a click in a text box sets the caret and would drop an
        // earlier selection.
        box->SelectRange(0, -1);
    }

    // A click opens the combo box's list.
    bool Open(const std::string& path)
    {
        RCPtr<LComboBox> combo = PartAt<LComboBox>(top, path);
        // The click is made only when the combo box is found, and the list is looked at only after
        // the click.
        return combo && input->Click(path) && combo->IsDropDownOpen();
    }

    void PressReturn()
    {
        // Press and release are both sent, so the key is not left down for the input that follows.
        input->Key(VK_RETURN, true);
        input->Key(VK_RETURN, false);
    }

    void ExpectLooksAsItsReference(const char* name) { ExpectLooksAsReference(window->m_hWnd, top, Screen(name)); }
};

TEST_F(ColorPanelsOnScreen, TheColourSelectorLooksAsItsReference)
{
    RCPtr<LColorizerColorSelectorPanel> panel = Show<LColorizerColorSelectorPanel>(u"colorSelector", kSelectorHeight);
    ASSERT_TRUE(panel);
    ExpectLooksAsItsReference("color-selector.png");
}

TEST_F(ColorPanelsOnScreen, TheColorizerPanelWithAGradientLooksAsItsReference)
{
    RCPtr<LColorizerEditPanel> panel = Show<LColorizerEditPanel>(u"colorizorPanel", kColorizerHeight);
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->SetColorizer(LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF2F6FDEu), 1,
                                                           ColorRGBA::FromARGB(0xFFFFD700u), 0, 0, 1, 0),
                                  0.5f),
              S_OK);
    // The gradient row grows over time. The clock is moved on far enough for it to reach its full
    // height, so the picture is of a settled panel.
    AdvanceClock(400, 10);
    ExpectLooksAsItsReference("colorizer-panel.png");
}

TEST_F(ColorPanelsOnScreen, PickingCyanShowsAquaAndReportsOnce)
{
    SelectorParts parts(Show<LColorizerColorSelectorPanel>(u"colorSelector", kSelectorHeight));
    ASSERT_TRUE(parts.panel);
    ASSERT_TRUE(Open("comboBoxColor"));
    ASSERT_TRUE(parts.combo->IsDropDownOpen());
    const std::string row = RowPath("comboBoxColor/listBox", parts.combo->GetListBox(), 20);
    ASSERT_FALSE(row.empty());
    // The index 20 is only a place in the list; the text is checked so that a changed list fails
    // here and not at the colour.
    ASSERT_EQ(Narrow(PartAt<LControl>(top, row)->GetText()), "Cyan");
    ASSERT_TRUE(input->Click(row));
    input->Step(50);
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(parts.Color(), 0xFF00FFFFu);
    // Cyan and Aqua have the same value, and the panel shows the first entry with the colour it
    // holds, whichever of them was clicked.
    EXPECT_EQ(parts.ComboText(), "Aqua");
    EXPECT_EQ(parts.HexText(), "FF00FFFF");
    // The face is a swatch of the colour, right of the text.
    const PointT<double> origin = parts.combo->GetWindowOrigin();
    const LONG right = LONG(origin.x + parts.combo->GetRect().width);
    // The swatch is sampled over 36 by 14 pixels, kept clear of the combo box's edges, where its
    // frame is drawn.
    EXPECT_TRUE(RegionIsColor(CaptureWindow(window->m_hWnd),
                              {right - 40, LONG(origin.y) + 4, right - 4, LONG(origin.y) + 18}, 0xFF00FFFFu));
}

TEST_F(ColorPanelsOnScreen, TypedHexDigitsAndReturnGiveTheColourAndOneReport)
{
    SelectorParts parts(Show<LColorizerColorSelectorPanel>(u"colorSelector", kSelectorHeight));
    ASSERT_TRUE(parts.panel);
    FocusForTyping("hexPanel/textBox");
    // Lower-case digits are refused.
    ASSERT_TRUE(input->Type("00"));
    // Typed without Shift, these two are dropped and the text stays "00". With Shift held "FF" is
    // taken, and the last "00" completes "00FF00".
    ASSERT_TRUE(input->Type("ff"));
    input->Key(VK_SHIFT, true);
    ASSERT_TRUE(input->Type("FF"));
    input->Key(VK_SHIFT, false);
    ASSERT_TRUE(input->Type("00"));
    EXPECT_EQ(parts.HexText(), "00FF00");
    EXPECT_EQ(reports->count, 0) << "nothing before the text is validated";
    PressReturn();
    EXPECT_EQ(reports->count, 1);
    // Six digits leave the alpha at 0, so "00FF00" is read as 0x0000FF00 and the text is then
    // filled up to eight digits.
    EXPECT_EQ(parts.Color(), 0x0000FF00u);
    EXPECT_EQ(parts.HexText(), "0000FF00");
    EXPECT_EQ(SelectorParts::Shown(parts.green), 255);
    EXPECT_EQ(SelectorParts::Shown(parts.alpha), 0);
    // No named colour is green with an alpha of 0, so the choice shows no entry.
    EXPECT_EQ(parts.ComboText(), "");

    // At most eight digits.
    FocusForTyping("hexPanel/textBox");
    // The selected text is typed over; of the ten digits the ninth and tenth are refused.
    ASSERT_TRUE(input->Type("1234567890"));
    EXPECT_EQ(parts.HexText(), "12345678");
}

TEST_F(ColorPanelsOnScreen, AChosenGradientGrowsItsRowOnTheVirtualClockAndReportsOnce)
{
    RCPtr<LColorizerEditPanel> panel = Show<LColorizerEditPanel>(u"colorizorPanel", kColorizerHeight);
    ASSERT_TRUE(panel);
    // A solid colorizer is loaded first, so the gradient row starts closed, and loading it makes
    // no report.
    ASSERT_EQ(panel->SetColorizer(LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF000000u), 0, {}, 0, 0, 0, 0), 1),
              S_OK);
    AdvanceClock(400, 10);
    const std::string combo = "panelEditColorizer/panelFillType/comboBoxFillType";
    RCPtr<LControl> gradient = PartAt<LControl>(top, "panelEditColorizer/gradientEditPanel");
    RCPtr<LComboBox> fillType = PartAt<LComboBox>(top, combo);
    ASSERT_TRUE(gradient && fillType);
    ASSERT_EQ(gradient->GetRect().height, 0);
    ASSERT_EQ(reports->count, 0);

    ASSERT_TRUE(Open(combo));
    const std::string row = RowPath(combo + "/listBox", fillType->GetListBox(), 1);
    ASSERT_FALSE(row.empty());
    ASSERT_TRUE(input->Click(row));
    // The report comes with the click, before the row has begun to grow.
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(fillType->GetSelectedIndex(), 1);
    input->Step(40);
    // Read part of the way: a height between 0 and 134 shows that the row grows in steps and does
    // not jump to its full size.
    const double growing = gradient->GetRect().height;
    EXPECT_GT(growing, 0);
    EXPECT_LT(growing, 134);
    AdvanceClock(300, 10);
    EXPECT_EQ(gradient->GetRect().height, 134);
    // Counted again at the end, as the growth must add no report of its own.
    EXPECT_EQ(reports->count, 1);
}

TEST_F(ColorPanelsOnScreen, ATypedAlphaModifierIsReportedOnce)
{
    RCPtr<LColorizerEditPanel> panel = Show<LColorizerEditPanel>(u"colorizorPanel", kColorizerHeight);
    ASSERT_TRUE(panel);
    // Kept so that the colorizer read back can be compared with it by identity.
    RCPtr<LColorizer> solid = LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF000000u), 0, {}, 0, 0, 0, 0);
    ASSERT_EQ(panel->SetColorizer(solid, 0.5f), S_OK);
    AdvanceClock(400, 10);
    FocusForTyping("panelEditColorizer/panelAlphaMod/numericUpDownAlphaMod/textBox");
    // The "1" replaces the selected text of the loaded 0.5, and it counts as entered once Return
    // is pressed.
    ASSERT_TRUE(input->Type("1"));
    PressReturn();
    EXPECT_EQ(reports->count, 1);
    RCPtr<LColorizer> colorizer;
    float alpha = 0;
    ASSERT_EQ(panel->GetColorizer(colorizer, alpha), S_OK);
    EXPECT_EQ(alpha, 1.0f);
    // The very same object comes back: a new alpha modifier leaves the colorizer itself unchanged.
    EXPECT_EQ(colorizer.Get(), solid.Get());
}
}
