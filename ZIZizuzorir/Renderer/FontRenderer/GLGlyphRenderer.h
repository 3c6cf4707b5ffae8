#pragma once
// VX::LGLGlyphRenderer: the OpenGL back-end's glyph processor. Each font gets an atlas
// (LCachedFont): an 8-bit coverage image 512 pixels wide, its height a power of two, into which
// every glyph bitmap the font renderer hands over is copied once, in a cell with a one-pixel
// transparent border, row after row; the atlas is one alpha texture, and each glyph of a run is
// drawn as one quad of it, tinted by the current colour. Glyphs already in the atlas are
// answered from it, so FreeType renders each glyph once per font.
//
// An atlas is at most 2048 rows high, within what every OpenGL driver holds as one texture:
// a font whose glyphs fill that goes on in a new atlas texture, a page, the full ones kept
// with it. The atlases of the 16 fonts that began a run most recently are kept. A glyph wider
// than the atlas keeps only its left 510 columns, and one higher than a page its top 2046
// rows. Drawing thread, rendering context current.
#include "ZIZizuzorir/Renderer/FontRenderer/GlyphProcessor.h"
#include "ZIZizuzorir/Renderer/HashedList.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLTexture.h"
#include "ZIZizuzorir/Renderer/PurgableObjectCache.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

#include <vector>

namespace VX
{
class LGLGlyphRenderer : public LGlyphProcessor
{
public:
    static constexpr int32_t kAtlasWidth = 512;
    static constexpr int32_t kAtlasHeightLimit = 2048;
    static constexpr int32_t kFontCacheSize = 16;

    class LCachedFont : public LGLTexture
    {
    public:
        using GlyphList = HashedList<SCachedGlyph, int32_t, SCachedGlyph::GetUniqueID, 8, GetBits<8, 0, int32_t>>;

        // An empty atlas whose first row is as high as the font's size in points.
        static RCPtr<LCachedFont> Create(const ConstRCPtr<LFont>& font);

        // Makes room for a cell: a new row when the cell would reach the atlas's right edge,
        // more rows (the whole atlas then dirty) when the row would pass its bottom, a new page
        // when the cell would pass the height limit.
        void Reserve(int32_t cellWidth, int32_t cellHeight);
        // Copies the bitmap's rows to (x, y), at most up to the atlas's right edge, and marks its
        // cell dirty.
        void AddGlyphBitmap(const LPixelBuffer<unsigned char>& bitmap, int32_t x, int32_t y);
        // Loads each page's whole atlas into its texture when anything of it is dirty.
        void UploadAtlas();
        // The current page's index: glyphs added now go there.
        uint16_t GetCurrentPage() const { return uint16_t(mFullPages.size()); }
        // One quad of the page's texture (see LGLTexture::Draw).
        void DrawFromPage(uint16_t page, const float texture[4], const float frame[4]);

        ConstRCPtr<LFont> mFont;
        int32_t mRowX = 0;
        int32_t mRowY = 0;
        int32_t mRowHeight = 0;
        RCPtr<LPixelBuffer<unsigned char>> mAtlas;
        RectT<float> mDirty{0, 0, 0, 0};
        GlyphList mGlyphs;
        // The pages filled before the current one, which is this object: each with its texture
        // and atlas.
        std::vector<RCPtr<LCachedFont>> mFullPages;

    private:
        // Hands the current page's texture and atlas to a new full page and starts an empty one.
        void StartPage();
    };

    static RCPtr<LGLGlyphRenderer> Create();

    void BeginString(const ConstRCPtr<LFont>& font, uint32_t flags) override;
    void EndString() override;
    uint16_t QueryGlyph(SGlyph& glyph) override;
    void ProcessGlyph(SGlyph& glyph) override;
    SBounds GetBounds() const override;

    using FontCache = PurgableObjectCache<LCachedFont, int32_t, int32_t, GetSelf<int32_t>, 8, GetBits<8, 0, int32_t>>;
    // For inspection.
    FontCache& GetFontCache() { return mFontCache; }
    const RCPtr<LCachedFont>& GetCurrentFont() const { return mCurrentFont; }

private:
    LGLGlyphRenderer();

    FontCache mFontCache{kFontCacheSize};
    RCPtr<LCachedFont> mCurrentFont;
    SCachedGlyph mCurrentGlyph;
    SBounds mBounds;
    uint32_t mFlags = 0;
};
}
