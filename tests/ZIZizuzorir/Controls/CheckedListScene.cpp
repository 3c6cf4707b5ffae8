/*
 * Builds the descriptors of lists whose rows carry an image-drawn check box, and reads the boxes
 * back from the shown list. The pixel function supplies both the image files and the colours a
 * test can compare with. Rows are made first and added to a list as its template child; once that
 * list is shown, the scene's methods reach each row's box through its row control.
 */
#include "tests/ZIZizuzorir/Controls/CheckedListScene.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

namespace ListTests
{
namespace
{
// A look of the image filling the control.
RCPtr<LLookDescriptor> ImageLook(const StringW& path)
{
    ImageRegion region;
    region.mFileName = path;
    region.mRect = {0, 0, kBoxSize, kBoxSize};
    return SkinTests::LookOf(
        SkinTests::Client(LVisualPartDescriptor::FindOrCreateImagePart(region, 0, nullptr, 1, {})));
}
}

uint32_t BoxPixel(bool on, int x, int y)
{
    // The frame is two pixels wide: with a box of 16, coordinates 0, 1, 14 and 15 belong to it and
    // 2 to 13 are the centre.
    const bool frame = x < 2 || y < 2 || x >= kBoxSize - 2 || y >= kBoxSize - 2;
    return frame ? kBoxFrame : on ? kBoxOn : kBoxOff;
}

RCPtr<LControlDescriptor> DescribeCheckedRow(double rowHeight, const char16_t* type)
{
    RCPtr<LControlDescriptor> row = DescribeRowTemplate(rowHeight, type);
    // Centres the box vertically: a row of 20 puts the box of 16 at y = 2.
    RCPtr<LControlDescriptor> box = ScrollingTests::DescribeAs(u"Framework.Button", u"checkBox",
                                                               {0, (rowHeight - kBoxSize) / 2, kBoxSize, kBoxSize});
    std::vector<RCPtr<LLookDescriptor>> looks;
    // Off comes before on because a look's place in the vector is its index.
    for (bool on : {false, true})
    {
        StringW path = SkinTests::WriteImage(on ? "box-on.png" : "box-off.png", kBoxSize, kBoxSize,
                                             [on](uint32_t x, uint32_t y) { return BoxPixel(on, int(x), int(y)); });
        for (int i = 0; i < 7; ++i)
            looks.push_back(ImageLook(path));
    }
    SetLooks(box, looks);
    AddChild(row, box);
    return row;
}

RCPtr<LControlDescriptor> DescribeCheckedList(const char16_t* name, RectT<double> rect, double rowHeight,
                                              const char16_t* type, const char16_t* rowType)
{
    RCPtr<LControlDescriptor> list = ScrollingTests::DescribeAs(type, name, rect);
    SetLooks(list, {SolidLook(kListColor)});
    AddChild(list, DescribeCheckedRow(rowHeight, rowType));
    return list;
}

RCPtr<LButton> CheckedListScene::BoxOf(const RCPtr<LCheckedListBox>& list, int32_t row)
{
    RCPtr<LCheckedListBoxItem> control = list->GetCheckedItemControl(row);
    return control ? control->GetCheckBox() : nullptr;
}

std::vector<double> CheckedListScene::BoxValues(const RCPtr<LCheckedListBox>& list)
{
    std::vector<double> values;
    for (int32_t row = 0; row < list->GetRowCount(); ++row)
        values.push_back(BoxOf(list, row)->GetValue());
    return values;
}

LIndexedDataWithValueParam& CheckedListScene::Heard(size_t at)
{
    // Both steps throw on a mismatch: at() when fewer notifications were heard, the reference cast
    // when the payload is of another type.
    return dynamic_cast<LIndexedDataWithValueParam&>(*listener->heard.at(at).payload);
}
}
