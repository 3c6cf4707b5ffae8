#pragma once
// A glyph processor that keeps what it is given: every run's flags and glyphs, and a cache of
// glyphs by font and character code that answers QueryGlyph as a glyph atlas does (0 for a
// glyph it has, with its box, advance and glyph index; otherwise what it is told to ask for).
// Bounds accumulate as the glyph renderer's do: each glyph from its pen x to pen x plus its
// advance, from its box's top to its bottom, always including the origin.
#include "ZIZizuzorir/Renderer/FontRenderer/GlyphProcessor.h"

#include <map>
#include <utility>
#include <vector>

namespace TestSupport::Fonts
{
class RecordingGlyphProcessor : public VX::LGlyphProcessor
{
public:
    void BeginString(const VX::ConstRCPtr<VX::LFont>& font, uint32_t flags) override;
    void EndString() override;
    uint16_t QueryGlyph(SGlyph& glyph) override;
    void ProcessGlyph(SGlyph& glyph) override;
    SBounds GetBounds() const override { return mBounds; }

    // What QueryGlyph answers for a glyph not in the cache.
    uint16_t mAnswer = NeedGlyph | NeedBox | NeedBitmap;
    std::vector<uint32_t> mRunFlags; // one entry per BeginString
    std::vector<SGlyph> mGlyphs;     // the glyphs of the last run, as processed
    std::vector<uint16_t> mAnswers;  // the answers of the last run's queries
    int32_t mOpenRuns = 0;           // BeginString minus EndString
    // By font id and character code.
    std::map<std::pair<int32_t, int32_t>, SGlyph> mCache;

private:
    int32_t mFontID = 0;
    SBounds mBounds;
};
}
