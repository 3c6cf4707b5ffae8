#pragma once
// A measuring renderer of fixed metrics for geometry tests: every UTF-16 unit is `unitWidth`
// pixels wide, every font's line height `lineHeight`, unless a text's width is given exactly.
// It counts the metrics it was asked for.
#include "ZIZizuzorir/Renderer/MeasurementRenderer.h"

#include <map>
#include <string>

namespace TestSupport::Gui
{
class LFixedMetricRenderer : public VX::LMeasurementRenderer
{
public:
    explicit LFixedMetricRenderer(float unitWidth = 7, int32_t lineHeight = 14)
        : mUnitWidth(unitWidth), mLineHeight(lineHeight)
    {
    }

    // Height `lineHeight`, ascent -(lineHeight - lineHeight / 4), descent lineHeight / 4.
    HRESULT GetFontMetrics(const VX::RCPtr<VX::LFont>& font, int32_t& height, int32_t& ascent,
                           int32_t& descent) override;
    // (0, ascent, width, lineHeight); the width of a text given by SetWidth, else the number of
    // its units times `unitWidth`.
    void MeasureText(VX::RectT<float>& bounds, const VX::StringW& text, const VX::RCPtr<VX::LFont>& font) override;

    void SetWidth(const std::u16string& text, float width) { mWidths[text] = width; }
    void SetLineHeight(int32_t lineHeight) { mLineHeight = lineHeight; }
    int32_t MetricsAsked() const { return mMetricsAsked; }

private:
    float mUnitWidth;
    int32_t mLineHeight;
    std::map<std::u16string, float> mWidths;
    int32_t mMetricsAsked = 0;
};
}
