#pragma once
// What the tests of the checked lists share: descriptors of a checked list box (and of a tree
// view) whose rows hold a "checkBox" button drawn from images, one for off and one for on, and
// the notifications the list sends.
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "tests/ZIZizuzorir/Controls/ListScene.h"

namespace ListTests
{
// The check box's size, and the colours of its images: a frame round a centre.
constexpr int kBoxSize = 16;
constexpr uint32_t kBoxFrame = 0xFF101010u, kBoxOff = 0xFFF0F0F0u, kBoxOn = 0xFF20A020u;

// The pixel of the check box's image at (x, y), on or off.
uint32_t BoxPixel(bool on, int x, int y);

// A row template of the class with a check box at its left edge, looks 0..6 from the off image
// and 7..13 from the on image.
RCPtr<LControlDescriptor> DescribeCheckedRow(double rowHeight, const char16_t* type = u"Framework.CheckedListBoxItem");
// A list of the type at the rectangle, its rows checked rows of `rowType`.
RCPtr<LControlDescriptor> DescribeCheckedList(const char16_t* name, RectT<double> rect, double rowHeight = 20,
                                              const char16_t* type = u"Framework.CheckedListBox",
                                              const char16_t* rowType = u"Framework.CheckedListBoxItem");

class CheckedListScene : public ListScene
{
protected:
    // The list of the descriptor in a window, heard for the check notifications and the
    // selection.
    template <class T = LCheckedListBox>
    RCPtr<T> ShowChecked(const RCPtr<LControlDescriptor>& list)
    {
        if (!Show({list}))
            return nullptr;
        RCPtr<T> shown = Child<T>(list->GetControlName().GetString());
        if (shown)
            listener->Listen(shown, {u"NID_ITEM_CHECK_CHANGE", u"NID_ITEM_CHECKBOX_CLICKED"});
        return shown;
    }
    // The check box of the row.
    static RCPtr<LButton> BoxOf(const RCPtr<LCheckedListBox>& list, int32_t row);
    // The rows' check box values, in row order.
    static std::vector<double> BoxValues(const RCPtr<LCheckedListBox>& list);
    // The payload heard at that place.
    LIndexedDataWithValueParam& Heard(size_t at);
};
}
