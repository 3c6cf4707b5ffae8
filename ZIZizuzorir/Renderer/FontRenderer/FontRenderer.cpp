/*
 * Measures text by sending it through the derived class's RenderString to the glyph renderer, then
 * widening the bounds that run leaves behind to the font's ascent and descent.
 */
#include "ZIZizuzorir/Renderer/FontRenderer/FontRenderer.h"

#include <algorithm>

namespace VX
{
LFontRenderer::LFontRenderer(const RCPtr<LGlyphProcessor>& glyphProcessor, const RCPtr<LGlyphProcessor>& glyphRenderer)
    : mGlyphProcessor(glyphProcessor), mGlyphRenderer(glyphRenderer)
{
}

LFontRenderer::~LFontRenderer() = default;

RectT<float> LFontRenderer::MeasureText(const StringW& text, const ConstRCPtr<LFont>& font)
{
    RenderString(text, font, mGlyphRenderer, 0, 0, LGlyphProcessor::RunMeasure);
    LGlyphProcessor::SBounds bounds = GetBounds();
    // The font's own extent, as this renderer measures it; a font it cannot size adds none.
    int32_t height = 0, ascent = 0, descent = 0;
    GetFontMetrics(font, height, ascent, descent);
    float top = std::min(bounds.mTop, float(ascent));
    float bottom = std::max(bounds.mBottom, float(descent));
    // The added pixel gives empty text a width of 1: bounds 0 to 0 make 0 + 1 - 0, and 0 to 20
    // make 21.
    return {bounds.mLeft, top, bounds.mRight + 1 - bounds.mLeft, bottom - top};
}

LGlyphProcessor::SBounds LFontRenderer::GetBounds() const
{
    return mGlyphRenderer ? mGlyphRenderer->GetBounds() : LGlyphProcessor::SBounds{};
}
}
