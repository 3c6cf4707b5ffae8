/*
 * Breaks text into lines and places a measured rectangle for each one in the box. Layout fills
 * mLines first and then mLineRects from them, each only when it is empty, and GetTextBounds runs
 * it before reading the rectangles. To wrap, WrapLines asks GetFittingLength for the next cut,
 * drops the blanks there and asks again with the rest. GetNaturalWidth and GetHeightForWidth work
 * from mText afresh and leave both cached arrays alone, so they can be asked about without
 * disturbing the layout.
 */
#include "ZIZizuzorir/Renderer/FontText.h"

#include "ZIZizuzorir/Renderer/MainRenderer.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
constexpr const WCHAR* kLineFeed = u"\n";
constexpr float kLargestExtent = 8388608.0f; // 2^23

// What a line measures: x + width (an x offset widens it) and the height.
RectT<float> Measure(LMeasurementRenderer* renderer, const StringW& text, const RCPtr<LFont>& font)
{
    RectT<float> bounds;
    if (renderer)
        renderer->MeasureText(bounds, text, font);
    return {0, 0, bounds.x + bounds.width, bounds.height};
}

float MeasuredWidth(LMeasurementRenderer* renderer, const StringW& text, const RCPtr<LFont>& font)
{
    return Measure(renderer, text, font).width;
}

int32_t RoundedExtent(float extent)
{
    // Casting a float outside the int32_t range is undefined, so the clamp comes before the cast.
    return static_cast<int32_t>(std::round(std::clamp(extent, -kLargestExtent, kLargestExtent)));
}
}

int32_t LFontText::GetFittingLength(LMeasurementRenderer* renderer, int32_t width, const StringW& whole) const
{
    auto limit = float(width);
    auto wider = [&](const StringW& text) { return MeasuredWidth(renderer, text, mFont) > limit; };
    if (MeasuredWidth(renderer, whole, mFont) < limit || whole.IsEmpty())
        return whole.GetLength();
    StringW text = whole;
    int32_t result = 0;
    for (;;)
    {
        int32_t space = text.ReverseFind(u' ');
        // A space at index 0 has nothing before it to put on the line, so the search goes on to
        // hyphens.
        if (space >= 1)
        {
            StringW head = text.Mid(0, space);
            if (wider(head))
            {
                text = head;
                continue;
            }
            int32_t afterHyphen = text.ReverseFind(u'-') + 1;
            // A hyphen after the last space gives a longer line and wins if it fits. In "one
            // two-three" the space is at 3 and afterHyphen is 8: the cut is at 8 when "one two-"
            // fits, else at 3.
            result = afterHyphen > space && !wider(text.Mid(0, afterHyphen)) ? afterHyphen : space;
            break;
        }
        // A hyphen at the very end is no break.
        int32_t afterHyphen = text.Mid(0, text.GetLength() - 1).ReverseFind(u'-') + 1;
        if (afterHyphen <= 0)
        {
            result = text.GetLength();
            break;
        }
        if (!wider(text.Mid(0, afterHyphen)))
        {
            result = afterHyphen;
            break;
        }
        // The shortened text ends in the hyphen just tried, which the search above leaves out, so
        // the loop makes progress: "aa-bb-cc" is cut to "aa-bb-", then to "aa-".
        text = text.Mid(0, afterHyphen);
    }
    return result > 0 ? result : text.GetLength();
}

void LFontText::WrapLines(LMeasurementRenderer* renderer, int32_t width, StringArrayT& lines) const
{
    lines.Clear();
    for (const StringW& paragraph : mText.Split(kLineFeed))
    {
        int32_t length = paragraph.GetLength();
        StringW rest = paragraph;
        int32_t fitting = GetFittingLength(renderer, width, rest);
        StringW line = fitting < length ? rest.Mid(0, fitting) : rest;
        int32_t consumed = 0;
        while (consumed + fitting < length)
        {
            StringW tail = rest.Mid(fitting);
            StringW trimmed = tail.TrimLeft(u" \t\r\n");
            // A tail of blanks only stays whole: it becomes the last line.
            rest = trimmed.IsEmpty() ? tail : trimmed;
            // Worked out from what is left, so that dropped blanks count too: "ab  cd" cut at 2
            // leaves "cd", and consumed is 6 - 2 = 4.
            consumed = length - rest.GetLength();
            if (!rest.IsEmpty())
            {
                lines.Add(line);
                fitting = GetFittingLength(renderer, width, rest);
                line = rest.Mid(0, fitting);
            }
        }
        lines.Add(line);
    }
}

int32_t LFontText::LineHeight() const
{
    return mFont ? std::max(mFont->GetHeight(), 0) : 0;
}

StringArrayT LFontText::LinesFor(int32_t width) const
{
    StringArrayT lines;
    if (mWrap)
        WrapLines(GetMainRenderer().Get(), width, lines);
    else
        mText.SplitInto(lines, kLineFeed);
    return lines;
}

uint32_t LFontText::Layout()
{
    if (mLines.GetCount() == 0)
        mLines = LinesFor(mBoxWidth);
    if (mLineRects.GetCount() == 0)
    {
        // Text that yields no lines gets an empty one, so there is still a rectangle to place.
        if (mLines.GetCount() == 0)
            mLines.Add(StringW());
        RCPtr<LMeasurementRenderer> renderer = GetMainRenderer();
        uint32_t count = mLines.GetCount();
        int32_t lineHeight = LineHeight();
        float block = float(int64_t(lineHeight) * count);
        // Three lines of 20 in a box 100 high make a block of 60; with mAlignY 0.5 they start at
        // 20, 40 and 60. A block taller than the box gives a negative offset, so the first lines
        // start above its top edge.
        float yOffset = (float(mBoxHeight) - block) * mAlignY;
        for (uint32_t i = 0; i < count; ++i)
        {
            RectT<float> measured = Measure(renderer.Get(), *mLines.GetAt(i), mFont);
            mLineRects.Add({(float(mBoxWidth) - measured.width) * mAlignX, float(int64_t(lineHeight) * i) + yOffset,
                            measured.width, measured.height});
        }
    }
    return mLineRects.GetCount();
}

PointT<int32_t> LFontText::GetTextBounds()
{
    Layout();
    float left = 0, top = 0, right = 0, bottom = 0;
    for (const RectT<float>& rect : mLineRects)
    {
        left = std::min(left, rect.x);
        top = std::min(top, rect.y);
        right = std::max(right, rect.x + rect.width);
        bottom = std::max(bottom, rect.y + rect.height);
    }
    return {RoundedExtent(right - left), RoundedExtent(bottom - top)};
}

int32_t LFontText::GetNaturalWidth()
{
    RCPtr<LMeasurementRenderer> renderer = GetMainRenderer();
    float widest = 0;
    for (const StringW& line : mText.Split(kLineFeed))
        widest = std::max(widest, MeasuredWidth(renderer.Get(), line, mFont));
    return static_cast<int32_t>(widest + 0.99f);
}

int32_t LFontText::GetHeightForWidth(int32_t width)
{
    return int32_t(LinesFor(width).GetCount()) * LineHeight();
}
}
