#pragma once
// VX::LFreetypeFontRenderer: text measured and rasterised with FreeType, for the OpenGL
// back-end. Fonts are found as files through the shared font-file table; a glyph is loaded
// and rendered only when the glyph processor asks for it, so glyphs a processor keeps cost no
// FreeType work. Fonts below 8 points render monochrome (coverage 0 or 255), larger ones
// anti-aliased.
//
// Every font renderer holds the process's shared FreeType state (LFreetypeLibrary); the first
// one made scans the font files. Used on the drawing thread only.
#include "ZIZizuzorir/Renderer/FontRenderer/FontRenderer.h"

#include <memory>

namespace VX
{
class LFreetypeLibrary;

class LFreetypeFontRenderer : public LFontRenderer
{
public:
    LFreetypeFontRenderer(const RCPtr<LGlyphProcessor>& glyphProcessor, const RCPtr<LGlyphProcessor>& glyphRenderer);
    ~LFreetypeFontRenderer() override;

    HRESULT GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& height, int32_t& ascent, int32_t& descent) override;
    int32_t RenderString(const StringW& text, const ConstRCPtr<LFont>& font, const RCPtr<LGlyphProcessor>& processor,
                         int32_t firstIndex, int32_t widthLimit, uint32_t flags) override;

private:
    std::shared_ptr<LFreetypeLibrary> mFreetype;
};
}
