/*
 * Answers font and text measurements by arithmetic on the configured sizes, ignoring the font,
 * after a lookup of widths set per text.
 */
#include "tests/support/Gui/FixedMetricRenderer.h"

namespace TestSupport::Gui
{
HRESULT LFixedMetricRenderer::GetFontMetrics(const VX::RCPtr<VX::LFont>&, int32_t& height, int32_t& ascent,
                                             int32_t& descent)
{
    ++mMetricsAsked;
    height = mLineHeight;
    // Integer division: a line height of 14 gives descent 3 and ascent -11, which together span
    // the whole line.
    descent = mLineHeight / 4;
    ascent = -(mLineHeight - descent);
    return S_OK;
}

void LFixedMetricRenderer::MeasureText(VX::RectT<float>& bounds, const VX::StringW& text, const VX::RCPtr<VX::LFont>&)
{
    std::u16string units(text.GetString(), size_t(text.GetLength()));
    auto given = mWidths.find(units);
    float width = given != mWidths.end() ? given->second : mUnitWidth * float(units.size());
    bounds = {0, float(-(mLineHeight - mLineHeight / 4)), width, float(mLineHeight)};
}
}
