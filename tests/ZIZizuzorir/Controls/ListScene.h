#pragma once
// What the tests of the list controls share: descriptors of a list box whose rows are cloned
// from a "templateItem" with solid looks (each look index its own colour, the text in the fixture
// font), of a combo box holding such a list, and reading back what the rows show.
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include <string>
#include <vector>

namespace ListTests
{
using namespace ControlTests;

constexpr uint32_t kListColor = 0xFF2060C0u;
constexpr uint32_t kComboColor = 0xFFE0E0E0u;

// The colour of a row's look.
constexpr uint32_t RowLookColor(int look)
{
    return 0xFF800000u | (uint32_t(look) << 10) | 0x80u;
}

// A look of one colour with the control's text, left-aligned in it, in black.
RCPtr<LLookDescriptor> TextLook(uint32_t argb);
// A row template of the type, `rowHeight` high and as wide as the list's client area, with the
// 14 row looks.
RCPtr<LControlDescriptor> DescribeRowTemplate(double rowHeight, const char16_t* type = u"Framework.ListBoxItem");
// A list box at the rectangle with a row template of that height; a vertical bar at its right
// when asked.
RCPtr<LControlDescriptor> DescribeList(const char16_t* name, RectT<double> rect, double rowHeight = 20,
                                       bool vBar = false);
// A combo box at the rectangle whose list ("listBox", rows of `rowHeight`) opens beside it, not
// clipped by it.
RCPtr<LControlDescriptor> DescribeCombo(const char16_t* name, RectT<double> rect, double rowHeight = 16);

class ListScene : public ControlScene
{
protected:
    // The list of the descriptor in a window, as the child of that name.
    RCPtr<LListBox> ShowList(const RCPtr<LControlDescriptor>& list, PointT<int> size = {kWidth, kHeight});
    // The list's items made from the texts.
    static void Fill(const RCPtr<LListBox>& list, const std::vector<std::u16string>& texts);
    // The texts the row controls show, in row order.
    static std::vector<std::string> RowTexts(const RCPtr<LListBox>& list);
    static std::vector<std::string> ItemTexts(const RCPtr<LListBox>& list);
};
}
