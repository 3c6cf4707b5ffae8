#pragma once
// What text layout needs of a renderer: the metrics of a font and the size of a line of text.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LMeasurementRenderer : public virtual LRefCountedObject
{
public:
    // The font's line height, its ascent (the top of the characters above the baseline, as a
    // negative offset) and descent (the bottom below it, positive), in pixels. 0.
    virtual HRESULT GetFontMetrics(const RCPtr<LFont>& font, int32_t& height, int32_t& ascent, int32_t& descent) = 0;
    // The bounding rectangle of the text set in one line, relative to the start of its
    // baseline (y negative).
    virtual void MeasureText(RectT<float>& bounds, const StringW& text, const RCPtr<LFont>& font) = 0;
};
}
