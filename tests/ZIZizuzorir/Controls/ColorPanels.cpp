/*
 * Finds controls by path, drives them as a user would and compares their picture with a reference,
 * for tests of the editor's colour panels. Choosing an item goes from the combo box's path through
 * a click to the path of the row that now shows the item. A comparison blanks the same text areas
 * in the capture and in the reference. Panels made by the fixture are held in one list until they
 * are destroyed, singly or at the end of the test.
 */
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"

#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/MessagePump.h"

#include <algorithm>

namespace EditorTests
{
RECT WindowRect(const RCPtr<LControl>& control)
{
    const PointT<double> origin = control->GetWindowOrigin();
    const RectT<double>& rect = control->GetRect();
    return {LONG(origin.x), LONG(origin.y), LONG(origin.x + rect.width), LONG(origin.y + rect.height)};
}

std::string RowPath(const std::string& listPath, const RCPtr<LListBox>& list, int32_t item)
{
    // The item is scrolled into view and the messages are handled before its row is asked for,
    // since rows are reused and the item may have had none until then.
    list->EnsureVisible(item);
    TestSupport::Gui::PumpMessages();
    // Stays -1 when the list gives no row, which leads to the empty path.
    int32_t row = -1;
    list->GetVisibleRow(item, row);
    RCPtr<LControl> control = row < 0 ? nullptr : list->GetItemControl(row);
    return control ? listPath + "/" + Narrow(control->GetName()) : std::string();
}

bool ChooseItem(TestSupport::Gui::ControlInput& input, const RCPtr<LControl>& top, const std::string& path,
                int32_t item)
{
    RCPtr<LComboBox> combo = PartAt<LComboBox>(top, path);
    // The order matters: the list is open only after the click, and the row's path can be worked
    // out only once it is open.
    if (!combo || !combo->GetListBox() || !input.Click(path) || !combo->IsDropDownOpen())
        return false;
    const std::string row = RowPath(path + "/listBox", combo->GetListBox(), item);
    return !row.empty() && input.Click(row);
}

namespace
{
void BlankTexts(const RCPtr<LControl>& root, bool blankRoot, TestSupport::Gui::Image& image)
{
    RCPtrArray<LControl> controls;
    root->GetDescendants(controls);
    // The root is not among its own descendants, so its text is blanked only when it is added
    // here.
    if (blankRoot)
        controls.Add(root);
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
    {
        const RCPtr<LControl>& control = *controls.GetAt(i);
        // A hidden control is passed over, as blanking its rectangle would wipe out whatever is
        // shown in that place.
        if (!control->IsDisplayed(1) || control->GetText().IsEmpty())
            continue;
        const PointT<double> origin = control->GetWindowOrigin();
        const RectT<double>& rect = control->GetRect();
        // One pixel is left at each edge: a control from x 10 to 50 is filled from 11 to 49.
        image.Fill(
            {LONG(origin.x) + 1, LONG(origin.y) + 1, LONG(origin.x + rect.width) - 1, LONG(origin.y + rect.height) - 1},
            0);
    }
}
}

void ExpectLooksAsReference(HWND window, const RCPtr<LControl>& root, const std::string& path, bool blankRoot)
{
    using namespace TestSupport::Gui;
    Image shot = CaptureWindow(window);
    // The reference is fetched with the capture still whole; both are blanked afterwards, by the
    // same live layout.
    Image reference = GoldenImage(path, shot);
    ASSERT_FALSE(reference.Pixels.empty());
    BlankTexts(root, blankRoot, shot);
    BlankTexts(root, blankRoot, reference);
    EXPECT_TRUE(ImagesEqual(shot, reference)) << path;
}

// A null panel is accepted and gives null parts, which is how a test lets go of all its references
// at once.
SelectorParts::SelectorParts(const RCPtr<LColorizerColorSelectorPanel>& panel)
    : panel(panel), combo(PartAt<LCheckedComboBox>(panel, "comboBoxColor")),
      hex(PartAt<LTextBox>(panel, "hexPanel/textBox")), red(PartAt<LNumericUpDown>(panel, "rgbPanel/numericUpDownR")),
      green(PartAt<LNumericUpDown>(panel, "rgbPanel/numericUpDownG")),
      blue(PartAt<LNumericUpDown>(panel, "rgbPanel/numericUpDownB")),
      alpha(PartAt<LNumericUpDown>(panel, "rgbPanel/numericUpDownA"))
{
}

uint32_t SelectorParts::Color() const
{
    ColorRGBA color;
    EXPECT_EQ(panel->GetColor(color), S_OK);
    return color.ToARGB();
}

std::string SelectorParts::HexText() const
{
    return Narrow(hex->GetText());
}

std::string SelectorParts::ComboText() const
{
    return Narrow(combo->GetText());
}

double SelectorParts::Shown(const RCPtr<LNumericUpDown>& input)
{
    return input->GetMappedValue();
}

void SelectorParts::Enter(const RCPtr<LNumericUpDown>& input, double value)
{
    // SetValue takes a share of the range, so 128 in a range of 0 to 255 goes in as about 0.502.
    input->SetValue(input->ValueToNormalized(value));
}

void ColorPanels::TearDown()
{
    // Destroy sets the entry to null and does not erase it, so this loop's iterators stay valid.
    for (RCPtr<LControl>& made : mMade)
        if (made)
            Destroy(made);
    mMade.clear();
    EditorSkinFixture::TearDown();
}

// Taken by value: the argument may be the list's own entry, which is cleared below, and this copy
// keeps the panel alive until it is closed and released.
void ColorPanels::Destroy(RCPtr<LControl> panel)
{
    auto kept = std::find(mMade.begin(), mMade.end(), panel);
    if (kept != mMade.end())
        *kept = nullptr;
    panel->Close();
    panel->ReleaseInternalReferences();
}
}
