#pragma once
// VX::LFontText: a look's text laid out in its box: split at line feeds, or word-wrapped to the
// box width when wrapping is on, and given one rectangle per line, placed by the font's line
// height and two alignment factors (0 left or top, 1 right or bottom, 0.5 centred, anything
// between proportionally). Widths are measured by the main renderer.
//
// Wrapping breaks before a space (the space is not kept) or just after a hyphen, never inside a
// word: a word wider than the box goes on a line of its own. Continuation lines drop their
// leading blanks; only LF splits, so a CR stays at the end of its line.
//
// The lines and rectangles are a cache: whoever changes a field empties both arrays (only the
// rectangles for an alignment change), and the next Layout rebuilds what is missing. GUI thread
// only.
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LMeasurementRenderer;

class LFontText : public virtual LRefCountedObject
{
public:
    // Makes sure the lines and their rectangles are there; the number of rectangles.
    uint32_t Layout();
    // The size of the union of the origin and every line rectangle, each rounded half away
    // from zero.
    PointT<int32_t> GetTextBounds();
    // The widest line of the text split only at line feeds, rounded up (a line 0.01 pixel or
    // less over a whole width counts as that width).
    int32_t GetNaturalWidth();
    // The number of lines the text has in a box of the width, times the line height.
    int32_t GetHeightForWidth(int32_t width);
    // The word-wrapped lines of the text for a box of the width.
    void WrapLines(LMeasurementRenderer* renderer, int32_t width, StringArrayT& lines) const;
    // How many leading characters of the text go on one line of the width.
    int32_t GetFittingLength(LMeasurementRenderer* renderer, int32_t width, const StringW& text) const;

    StringW mText;
    RCPtr<LFont> mFont;
    float mAlignX = 0;
    float mAlignY = 0;
    bool mWrap = false;
    int32_t mBoxWidth = 0;
    int32_t mBoxHeight = 0;
    StringArrayT mLines;            // empty until split
    Array<RectT<float>> mLineRects; // relative to the box's top-left corner; empty until laid out

private:
    // The font's line height; a font without a height (none, or not measured) counts as 0.
    int32_t LineHeight() const;
    // The lines for a box of the width: wrapped when wrapping is on, else split at line feeds.
    StringArrayT LinesFor(int32_t width) const;
};
}
