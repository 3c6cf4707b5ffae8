/*
 * Builds the descriptors the list tests show in a window and reads back the texts that result. The
 * descriptions nest: a combo box holds a list, a list holds a row template and perhaps a bar, and
 * each row or combo look is a solid colour with text on it. Because every look index has its own
 * colour, a test can tell from a pixel which look is drawn. ListScene then shows a description,
 * fills the list and returns its texts either by row control or by item.
 */
#include "tests/ZIZizuzorir/Controls/ListScene.h"

#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

namespace ListTests
{
namespace
{
// ShowsRows in ListControlsInputTest.cpp loops over the same number of looks and has to change
// with it.
constexpr int kRowLooks = 14;
constexpr int kComboLooks = 7;

void UseFixtureFont(const RCPtr<LControlDescriptor>& descriptor)
{
    descriptor->mFont = LFontDescriptor::Create();
    descriptor->mFont->mFamily = u"DejaVu Sans";
    descriptor->mFont->mSize = 10;
    descriptor->mFont->mStyle = 0;
}
}

RCPtr<LLookDescriptor> TextLook(uint32_t argb)
{
    // The relative right and bottom of 1 stretch the text's area over the whole control, and the
    // alignment of 0.5 centres it vertically.
    TextPlacement whole;
    whole.mRightRel = whole.mBottomRel = 1;
    whole.mAlignY = 0.5f;
    RCPtr<LLookTextDescriptor> text(
        new LLookTextDescriptor(whole, SkinTests::ColorPart(ColorRGBA::FromARGB(0xFF000000u), {1, 1}), nullptr));
    return SkinTests::LookOf(SkinTests::Client(SkinTests::ColorPart(ColorRGBA::FromARGB(argb), {1, 1})), nullptr, text);
}

RCPtr<LControlDescriptor> DescribeRowTemplate(double rowHeight, const char16_t* type)
{
    RCPtr<LControlDescriptor> row = ScrollingTests::DescribeAs(type, u"templateItem", {0, 0, 0, rowHeight});
    // Axis 0 is the width: the whole of the client size, added to the 0 given in the rectangle, so
    // a row follows the width of its list.
    row->mLayout->mAxes[0].size.reference = kSizeClient;
    row->mLayout->mAxes[0].size.relOffset = 1;
    std::vector<RCPtr<LLookDescriptor>> looks;
    for (int look = 0; look < kRowLooks; ++look)
        looks.push_back(TextLook(RowLookColor(look)));
    SetLooks(row, looks);
    UseFixtureFont(row);
    return row;
}

RCPtr<LControlDescriptor> DescribeList(const char16_t* name, RectT<double> rect, double rowHeight, bool vBar)
{
    RCPtr<LControlDescriptor> list = ScrollingTests::DescribeAs(u"Framework.ListBox", name, rect);
    SetLooks(list, {SolidLook(kListColor)});
    AddChild(list, DescribeRowTemplate(rowHeight));
    if (vBar)
        AddChild(list, ScrollingTests::DescribeBar(u"vBar", 1, 16, 0xFF404040u, 0xFFC0C0C0u));
    return list;
}

RCPtr<LControlDescriptor> DescribeCombo(const char16_t* name, RectT<double> rect, double rowHeight)
{
    RCPtr<LControlDescriptor> combo = ScrollingTests::DescribeAs(u"Framework.ComboBox", name, rect);
    std::vector<RCPtr<LLookDescriptor>> looks;
    // Counting down from kComboColor gives each look its own colour, from 0xFFE0E0E0 for look 0 to
    // 0xFFE0E0DA for look 6.
    for (int look = 0; look < kComboLooks; ++look)
        looks.push_back(TextLook(kComboColor - uint32_t(look)));
    SetLooks(combo, looks);
    UseFixtureFont(combo);
    // The rectangle is relative to the box, so a y of rect.height puts the list right under it.
    // The height of one row is just a start: with three items the open list is three rows high.
    RCPtr<LControlDescriptor> list = DescribeList(u"listBox", {0, rect.height, rect.width, rowHeight}, rowHeight);
    // The list lies wholly outside the box's rectangle, so clipping to the box would leave nothing
    // of it to see.
    list->mLayout->mClip = false;
    AddChild(combo, list);
    return combo;
}

RCPtr<LListBox> ListScene::ShowList(const RCPtr<LControlDescriptor>& list, PointT<int> size)
{
    if (!Show({list}, size))
        return nullptr;
    return Child<LListBox>(list->GetControlName().GetString());
}

void ListScene::Fill(const RCPtr<LListBox>& list, const std::vector<std::u16string>& texts)
{
    StringArrayT strings;
    for (const std::u16string& text : texts)
        strings.Add(StringW(text.c_str()));
    list->SetItemTexts(strings);
}

std::vector<std::string> ListScene::RowTexts(const RCPtr<LListBox>& list)
{
    std::vector<std::string> texts;
    // Goes by the row controls, which can be far fewer than the items: a thousand items in a list
    // 100 high show at most five rows of 20. ItemTexts below reads every item instead.
    for (int32_t row = 0; row < list->GetRowCount(); ++row)
        texts.push_back(list->GetItemControl(row)->GetText().ToNarrow().GetString());
    return texts;
}

std::vector<std::string> ListScene::ItemTexts(const RCPtr<LListBox>& list)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list->GetItemCount(); ++i)
        texts.push_back(list->GetItemText(i).ToNarrow().GetString());
    return texts;
}
}
