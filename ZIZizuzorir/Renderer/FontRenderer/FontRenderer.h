#pragma once
// VX::LFontRenderer: how a renderer without text of its own measures and draws text. A font
// renderer turns a string into glyphs and hands them to a glyph processor; the glyph renderer
// it was made with is the processor that measuring uses and whose bounds it reports.
//
// Used on the drawing thread only.
#include "ZIZizuzorir/Renderer/FontRenderer/GlyphProcessor.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LFont;

class LFontRenderer : public virtual LRefCountedObject
{
public:
    // `glyphProcessor` is kept for the renderer's owner; `glyphRenderer` receives the glyphs
    // of measuring (the OpenGL renderer passes its glyph renderer for both).
    LFontRenderer(const RCPtr<LGlyphProcessor>& glyphProcessor, const RCPtr<LGlyphProcessor>& glyphRenderer);
    ~LFontRenderer() override;

    // The text's box (x, y, width, height) relative to the string origin on the baseline:
    // the glyph renderer's bounds of the text (x from the left bound, one pixel wider than
    // left to right), at least as high as the font's ascent to its descent. The empty text:
    // width 1, the font's ascent to descent.
    virtual RectT<float> MeasureText(const StringW& text, const ConstRCPtr<LFont>& font);
    // Line height in pixels, the ascent as a negative offset from the baseline, the descent as
    // a positive one; E_FAIL, writing nothing, when the font cannot be sized.
    virtual HRESULT GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& height, int32_t& ascent,
                                   int32_t& descent) = 0;
    // Hands the text's glyphs to `processor` as one run with the run flags (LGlyphProcessor),
    // the first character at index `firstIndex`. Characters the font has no glyph for are
    // skipped, taking no room. `widthLimit` is not used: text is never cut here. The number of
    // characters handled: the text's length, 0 when the font cannot be sized (the processor is
    // then not called).
    virtual int32_t RenderString(const StringW& text, const ConstRCPtr<LFont>& font,
                                 const RCPtr<LGlyphProcessor>& processor, int32_t firstIndex, int32_t widthLimit,
                                 uint32_t flags) = 0;
    // The glyph renderer's bounds of its last run; all 0 without a glyph renderer.
    virtual LGlyphProcessor::SBounds GetBounds() const;

    const RCPtr<LGlyphProcessor>& GetGlyphProcessor() const { return mGlyphProcessor; }
    const RCPtr<LGlyphProcessor>& GetGlyphRenderer() const { return mGlyphRenderer; }

private:
    RCPtr<LGlyphProcessor> mGlyphProcessor;
    RCPtr<LGlyphProcessor> mGlyphRenderer;
};
}
