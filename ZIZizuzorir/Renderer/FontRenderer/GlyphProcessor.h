#pragma once
// VX::LGlyphProcessor: what the font renderer hands a string's glyphs to, one by one. A
// processor may keep glyphs it has seen (an atlas of their bitmaps), and then answers for them
// itself, so that the font renderer does no FreeType work for them; it accumulates the bounds
// of the glyphs it was given.
//
// A text run is BeginString, then QueryGlyph and ProcessGlyph for each glyph in string order,
// then EndString. Used on the drawing thread only.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Graphics/PixelBuffer.h"

#include <cstdint>

namespace VX
{
class LFont;

class LGlyphProcessor : public virtual LRefCountedObject
{
public:
    // Flags of BeginString.
    static constexpr uint32_t RunAddBounds = 2;   // add each glyph's box to the bounds
    static constexpr uint32_t RunUploadAtlas = 4; // keep the processor's atlas texture current
    static constexpr uint32_t RunDrawGlyphs = 8;  // draw each glyph
    static constexpr uint32_t RunMeasure = 3;     // what measuring passes
    static constexpr uint32_t RunDraw = 15;       // what drawing text passes

    // What QueryGlyph asks the font renderer for; 0: nothing, the processor filled in the
    // glyph's box, advance and glyph index from what it keeps.
    static constexpr uint16_t NeedGlyph = 1;  // load the glyph: glyph index and advance
    static constexpr uint16_t NeedBox = 2;    // its pixel box
    static constexpr uint16_t NeedBitmap = 4; // its coverage bitmap (and box)

    // One glyph of a run, filled by the font renderer; the processor writes box, advance and
    // glyph index into it when it answers from its cache.
    struct SGlyph
    {
        int32_t mIndex = 0;    // the character's position in the string
        int32_t mCharCode = 0; // the character (a code point: a surrogate pair is one)
        float mPenX = 0;       // the glyph origin relative to the string origin, in pixels;
        float mPenY = 0;       //   the baseline is y = 0, y grows downwards
        // The glyph's pixel box relative to its origin, y down: FreeType's xMin, -yMax, xMax,
        // -yMin. 32 bits, so that glyphs of any size keep their box.
        int32_t mLeft = 0;
        int32_t mTop = 0;
        int32_t mRight = 0;
        int32_t mBottom = 0;
        // x in the low 16 bits, y in the high 16 bits, each signed, in 1/64 pixel.
        uint32_t mAdvance = 0;
        uint32_t mGlyphIndex = 0; // in the font's face
        // Coverage, one byte a pixel (0 transparent, 255 opaque), as wide and high as the box;
        // null unless NeedBitmap was answered.
        RCPtr<LPixelBuffer<unsigned char>> mBitmap;

        static uint32_t PackAdvance(int32_t x, int32_t y)
        {
            return (static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                   (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
        }
        int16_t GetAdvanceX() const { return static_cast<int16_t>(mAdvance & 0xFFFF); }
        int16_t GetAdvanceY() const { return static_cast<int16_t>(mAdvance >> 16); }
    };

    // A glyph a processor keeps: what it answers QueryGlyph with, and where its bitmap lies in
    // the processor's atlas. Character code 0 stands for no glyph, so it is never kept.
    struct SCachedGlyph
    {
        int32_t mCharCode = 0;
        uint32_t mGlyphIndex = 0;
        int32_t mBox[4] = {}; // left, top, right, bottom, as in SGlyph
        uint32_t mAdvance = 0;
        uint16_t mAtlasX = 0;
        uint16_t mAtlasY = 0;
        uint16_t mAtlasPage = 0; // which of the processor's atlas textures holds it

        static int32_t GetUniqueID(const SCachedGlyph& glyph) { return glyph.mCharCode; }
    };

    // Left, top, right, bottom of the glyphs processed since BeginString, relative to the
    // string origin on the baseline.
    struct SBounds
    {
        float mLeft = 0;
        float mTop = 0;
        float mRight = 0;
        float mBottom = 0;
    };

    virtual void BeginString(const ConstRCPtr<LFont>& font, uint32_t flags) = 0;
    virtual void EndString() = 0;
    // Called for each glyph before ProcessGlyph, with the char code set and the rest reset.
    virtual uint16_t QueryGlyph(SGlyph& glyph) = 0;
    virtual void ProcessGlyph(SGlyph& glyph) = 0;
    virtual SBounds GetBounds() const = 0;
};
}
