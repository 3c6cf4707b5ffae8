/*
 * Keeps each font's glyph bitmaps in a paged atlas, and draws or measures runs from it. A run is
 * BeginString, then QueryGlyph and, unless loading failed, ProcessGlyph for each character, then
 * EndString. QueryGlyph leaves what it found in mCurrentGlyph, which ProcessGlyph goes on with, so
 * the two calls must concern the same glyph. New bitmaps change only the image in memory and
 * mDirty until UploadAtlas loads the texture that the quads sample.
 */
#include "ZIZizuzorir/Renderer/FontRenderer/GLGlyphRenderer.h"

#include "ZIZizuzorir/Renderer/Font.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace VX
{
namespace
{
// A cell's widest and highest bitmap: the atlas's width, and a page's height, less the cell's
// two border columns and rows.
constexpr int32_t kWidestGlyph = LGLGlyphRenderer::kAtlasWidth - 2;
constexpr int32_t kHighestGlyph = LGLGlyphRenderer::kAtlasHeightLimit - 2;
}

RCPtr<LGLGlyphRenderer::LCachedFont> LGLGlyphRenderer::LCachedFont::Create(const ConstRCPtr<LFont>& font)
{
    RCPtr<LCachedFont> cached(new LCachedFont());
    cached->mFont = font;
    // Reserving no width creates the atlas at once: a 12-point font asks for 12 rows and, as an
    // exact fit still grows, gets 16.
    cached->Reserve(0, font ? int32_t(font->GetSize()) : 0);
    return cached;
}

void LGLGlyphRenderer::LCachedFont::Reserve(int32_t cellWidth, int32_t cellHeight)
{
    if (cellHeight > mRowHeight)
        mRowHeight = cellHeight;
    // A cell that would just touch the right edge wraps too: at mRowX 500, a 12-wide cell starts a
    // new row and an 11-wide one stays.
    if (mRowX + cellWidth >= kAtlasWidth)
    {
        mRowY += mRowHeight;
        mRowX = 0;
        mRowHeight = cellHeight;
    }
    // A page still at row 0 is not closed; a cell of 2048 rows, the highest ProcessGlyph asks for,
    // fits there.
    if (mRowY + cellHeight > kAtlasHeightLimit && mRowY > 0)
    {
        StartPage();
        mRowHeight = cellHeight;
    }
    if (!mAtlas)
        mAtlas = new LPixelBuffer<unsigned char>(kAtlasWidth, mRowHeight, kAtlasWidth, nullptr);
    int32_t needed = mRowY + cellHeight;
    if (needed < mAtlas->GetHeight())
        return;
    int32_t height = NextPowerOfTwo(needed);
    while (height < needed)
        height *= 2;
    RCPtr<LPixelBuffer<unsigned char>> grown(
        new LPixelBuffer<unsigned char>(kAtlasWidth, height, kAtlasWidth, nullptr));
    // Both images have 512 bytes a row, so one copy moves all the old rows and the positions
    // stored in mGlyphs stay valid.
    if (mAtlas->GetHeight() > 0)
        std::memcpy(grown->GetPixelAddress(0, 0), mAtlas->GetPixelAddress(0, 0),
                    size_t(kAtlasWidth) * size_t(mAtlas->GetHeight()));
    mAtlas = grown;
    mDirty = {0, 0, float(kAtlasWidth), float(height)};
}

void LGLGlyphRenderer::LCachedFont::StartPage()
{
    // The closed page's index is the size of mFullPages before the push, which its glyphs already
    // carry as mAtlasPage; mGlyphs itself stays with this object. Copying mDirty lets bitmaps not
    // yet loaded still reach the closed page's texture.
    RCPtr<LCachedFont> full(new LCachedFont());
    HandOver(*full);
    full->mAtlas = mAtlas;
    full->mDirty = mDirty;
    mFullPages.push_back(full);
    mAtlas = nullptr;
    mDirty = {0, 0, 0, 0};
    mRowX = 0;
    mRowY = 0;
}

void LGLGlyphRenderer::LCachedFont::DrawFromPage(uint16_t page, const float texture[4], const float frame[4])
{
    LGLTexture& pageTexture = page < mFullPages.size() ? *mFullPages[page] : *this;
    pageTexture.Draw(texture, frame);
}

void LGLGlyphRenderer::LCachedFont::AddGlyphBitmap(const LPixelBuffer<unsigned char>& bitmap, int32_t x, int32_t y)
{
    int32_t height = bitmap.GetHeight();
    if (height == 0 || !mAtlas)
        return;
    int32_t width = std::clamp(bitmap.GetWidth(), 0, kAtlasWidth - x);
    height = std::min(height, mAtlas->GetHeight() - y);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(mAtlas->GetPixelAddress(x, y + row), bitmap.GetPixelAddress(0, row), size_t(width));
    // The rectangle takes in the cell's border: a first 6 by 8 bitmap at (1, 1) gives 0, 0, 8, 10.
    float left = std::min(mDirty.x, float(x - 1));
    float top = std::min(mDirty.y, float(y - 1));
    float right = std::max(float(x - 1 + width + 2), mDirty.x + mDirty.width);
    float bottom = std::max(float(y - 1 + height + 2), mDirty.y + mDirty.height);
    mDirty = {left, top, right - left, bottom - top};
}

void LGLGlyphRenderer::LCachedFont::UploadAtlas()
{
    for (const RCPtr<LCachedFont>& page : mFullPages)
        page->UploadAtlas();
    if (!mAtlas || !(mDirty.width > FLT_EPSILON && mDirty.height > FLT_EPSILON))
        return;
    GLImage image(GL_ALPHA, GL_UNSIGNED_BYTE, mAtlas->GetPixelAddress(0, 0), mAtlas->GetWidth(), mAtlas->GetHeight(),
                  mAtlas->GetStride(), 1);
    Load(image, GL_ALPHA, kNearest, 1.0f);
    mDirty = {0, 0, 0, 0};
}

RCPtr<LGLGlyphRenderer> LGLGlyphRenderer::Create()
{
    return RCPtr<LGLGlyphRenderer>(new LGLGlyphRenderer());
}

LGLGlyphRenderer::LGLGlyphRenderer() = default;

void LGLGlyphRenderer::BeginString(const ConstRCPtr<LFont>& font, uint32_t flags)
{
    mFlags = flags;
    mBounds = {};
    RCPtr<LCachedFont>& entry = mFontCache.Acquire(font ? LFont::GetUniqueID(*font) : 0, false);
    if (!entry)
        entry = LCachedFont::Create(font);
    mCurrentFont = entry;
    // An earlier measuring run may have added glyphs without loading them. They now count as
    // cached, and ProcessGlyph loads only after adding a glyph, so they must be loaded here.
    if (flags & RunUploadAtlas)
        mCurrentFont->UploadAtlas();
}

void LGLGlyphRenderer::EndString()
{
    mCurrentFont = nullptr;
}

uint16_t LGLGlyphRenderer::QueryGlyph(SGlyph& glyph)
{
    if (!mCurrentFont)
        return 0;
    SCachedGlyph absent;
    mCurrentGlyph = *mCurrentFont->mGlyphs.Find(glyph.mCharCode, &absent);
    // Code 0 marks a glyph not found, so a character of code 0 is never cached. For a found glyph
    // the index and advance must be filled in: the font renderer skips index 0 and moves the pen
    // by the advance.
    if (mCurrentGlyph.mCharCode == 0)
        return NeedGlyph | NeedBox | NeedBitmap;
    glyph.mLeft = mCurrentGlyph.mBox[0];
    glyph.mTop = mCurrentGlyph.mBox[1];
    glyph.mRight = mCurrentGlyph.mBox[2];
    glyph.mBottom = mCurrentGlyph.mBox[3];
    glyph.mAdvance = mCurrentGlyph.mAdvance;
    glyph.mGlyphIndex = mCurrentGlyph.mGlyphIndex;
    return 0;
}

void LGLGlyphRenderer::ProcessGlyph(SGlyph& glyph)
{
    if (!mCurrentFont)
        return;
    LCachedFont& font = *mCurrentFont;
    if (mCurrentGlyph.mCharCode == 0 && glyph.mCharCode != 0)
    {
        mCurrentGlyph.mCharCode = glyph.mCharCode;
        mCurrentGlyph.mBox[0] = glyph.mLeft;
        mCurrentGlyph.mBox[1] = glyph.mTop;
        mCurrentGlyph.mBox[2] = glyph.mRight;
        mCurrentGlyph.mBox[3] = glyph.mBottom;
        mCurrentGlyph.mAdvance = glyph.mAdvance;
        mCurrentGlyph.mGlyphIndex = glyph.mGlyphIndex;
        int32_t width = glyph.mBitmap ? std::min(glyph.mBitmap->GetWidth(), kWidestGlyph) : 0;
        int32_t height = glyph.mBitmap ? std::min(glyph.mBitmap->GetHeight(), kHighestGlyph) : 0;
        font.Reserve(width + 2, height + 2);
        // Read only after Reserve, which may have moved on to another row or page; the 1 steps
        // over the cell's border.
        mCurrentGlyph.mAtlasX = uint16_t(font.mRowX + 1);
        mCurrentGlyph.mAtlasY = uint16_t(font.mRowY + 1);
        mCurrentGlyph.mAtlasPage = font.GetCurrentPage();
        if (glyph.mBitmap)
            font.AddGlyphBitmap(*glyph.mBitmap, mCurrentGlyph.mAtlasX, mCurrentGlyph.mAtlasY);
        font.mRowX += width + 2;
        if (mFlags & RunUploadAtlas)
            font.UploadAtlas();
        font.mGlyphs.Add(mCurrentGlyph);
    }
    if (!(mFlags & (RunAddBounds | RunDrawGlyphs)))
        return;
    const int32_t* box = mCurrentGlyph.mBox;
    if (mFlags & RunDrawGlyphs)
    {
        float ascent = font.mFont ? float(const_cast<LFont&>(*font.mFont).GetAscent()) : 0.0f;
        // The same limits as for the stored cell, so the quad of a cut glyph does not reach into
        // neighbouring cells.
        int32_t width = std::min(box[2] - box[0], kWidestGlyph);
        int32_t height = std::min(box[3] - box[1], kHighestGlyph);
        float atlasX = mCurrentGlyph.mAtlasX, atlasY = mCurrentGlyph.mAtlasY;
        const float texture[4] = {atlasX, atlasY, atlasX + float(width), atlasY + float(height)};
        float baseline = ascent + glyph.mPenY;
        const float quad[4] = {glyph.mPenX + float(box[0]), float(box[1]) - baseline,
                               glyph.mPenX + float(box[0] + width), float(box[1] + height) - baseline};
        font.DrawFromPage(mCurrentGlyph.mAtlasPage, texture, quad);
    }
    if (mFlags & RunAddBounds)
    {
        // The low half of the advance is signed 26.6 fixed point, and the shift drops the
        // fraction: 455 gives 7 pixels. Left and right follow the pen and advance, not the box, so
        // overhanging ink is not counted.
        float advance = float(int16_t(mCurrentGlyph.mAdvance & 0xFFFF) >> 6);
        mBounds.mLeft = std::min(mBounds.mLeft, glyph.mPenX);
        mBounds.mTop = std::min(mBounds.mTop, glyph.mPenY + float(box[1]));
        mBounds.mRight = std::max(mBounds.mRight, glyph.mPenX + advance);
        mBounds.mBottom = std::max(mBounds.mBottom, glyph.mPenY + float(box[3]));
    }
}

LGlyphProcessor::SBounds LGLGlyphRenderer::GetBounds() const
{
    return mBounds;
}
}
