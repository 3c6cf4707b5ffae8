/*
 * Keeps a text run's glyphs and query answers for tests to read, and stands in for a glyph cache.
 * BeginString resets the run's records, QueryGlyph then fills a glyph from the cache or asks for
 * it, and ProcessGlyph stores it for later queries. The cache and the run flags outlive a run.
 * ProcessGlyph reads the last flags, so BeginString must come first.
 */
#include "tests/ZIZizuzorir/Renderer/FontRenderer/RecordingGlyphProcessor.h"

#include "ZIZizuzorir/Renderer/Font.h"

#include <algorithm>

namespace TestSupport::Fonts
{
void RecordingGlyphProcessor::BeginString(const VX::ConstRCPtr<VX::LFont>& font, uint32_t flags)
{
    mFontID = font ? VX::LFont::GetUniqueID(*font) : 0;
    mRunFlags.push_back(flags);
    mGlyphs.clear();
    mAnswers.clear();
    mBounds = {};
    ++mOpenRuns;
}

void RecordingGlyphProcessor::EndString()
{
    --mOpenRuns;
}

uint16_t RecordingGlyphProcessor::QueryGlyph(SGlyph& glyph)
{
    auto cached = mCache.find({mFontID, glyph.mCharCode});
    uint16_t answer = mAnswer;
    if (cached != mCache.end())
    {
        glyph.mLeft = cached->second.mLeft;
        glyph.mTop = cached->second.mTop;
        glyph.mRight = cached->second.mRight;
        glyph.mBottom = cached->second.mBottom;
        glyph.mAdvance = cached->second.mAdvance;
        glyph.mGlyphIndex = cached->second.mGlyphIndex;
        answer = 0;
    }
    mAnswers.push_back(answer);
    return answer;
}

void RecordingGlyphProcessor::ProcessGlyph(SGlyph& glyph)
{
    mGlyphs.push_back(glyph);
    // Code 0 is not cached, and emplace keeps the first glyph stored under a key.
    if (glyph.mCharCode != 0)
        mCache.emplace(std::make_pair(mFontID, glyph.mCharCode), glyph);
    if (!(mRunFlags.back() & RunAddBounds))
        return;
    mBounds.mLeft = std::min(mBounds.mLeft, glyph.mPenX);
    mBounds.mTop = std::min(mBounds.mTop, glyph.mPenY + float(glyph.mTop));
    // The shift divides by 64 and drops the fraction: 480 gives 7.
    mBounds.mRight = std::max(mBounds.mRight, glyph.mPenX + float(glyph.GetAdvanceX() >> 6));
    mBounds.mBottom = std::max(mBounds.mBottom, glyph.mPenY + float(glyph.mBottom));
}
}
