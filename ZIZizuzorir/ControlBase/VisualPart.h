#pragma once
// VX::LVisualPart: the drawable form of a visual part description: the image region loaded as
// a bitmap (tinted once, at creation, when a colorizer applies), or else a plain colour. Looks
// draw it into rectangles of any size by its resize type, and hit tests ask it for the colour
// under a point, so that transparent pixels of a skin let clicks through.
//
// An image part whose image cannot be read has no bitmap: it draws nothing and is transparent
// everywhere (its file is logged once, with why). GUI thread only.
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"

#include <string>
#include <vector>

namespace VX
{
class LBitmap;
class LRenderer;

class LVisualPart : public virtual LRefCountedObject
{
public:
    // With a bitmap the size is the bitmap's. A colorizer with an image or a mask tints a
    // bitmap for the part now; a gradient alone fills one when the part is drawn; a solid
    // colorizer alone leaves it a colour part.
    LVisualPart(const StringW& name, const RCPtr<LBitmap>& bitmap, int32_t resizeType,
                const RCPtr<LColorizer>& colorizer, const PointT<int32_t>& size, float alphaModifier,
                const RCPtr<LBitmap>& mask);

    // The part of the description, its image region loaded once and kept in the descriptor;
    // null for null.
    static RCPtr<LVisualPart> CreateFromDescriptor(const RCPtr<LVisualPartDescriptor>& descriptor);
    // A skin image a part could not read, and why ("not found", "larger than 16777216 bytes",
    // "it is no image this program can decode", ...).
    struct UnreadImage
    {
        StringW name;
        std::string why;
    };
    // The skin images parts could not read, and so draw without, each once, in the order they
    // were first asked for; a tool that must say what it left out reads them. GUI thread.
    static const std::vector<UnreadImage>& GetUnreadImages();
    // A part a drawing left out, and why ("out of memory").
    struct UndrawnPart
    {
        StringW name;
        std::string why;
    };
    // The parts drawings left out, each name once, in the order it was first left out; a
    // drawing that must not pass for whole reads them. GUI thread.
    static const std::vector<UndrawnPart>& GetUndrawnParts();

    // Draws the part into (0, 0, size) of the renderer's current coordinates: the bitmap (or
    // the gradient's fill) by the resize type, or the colour (its alpha times the modifier;
    // nothing when that is 0), centred at the part's own size for kResizeCenter, else filling
    // the rectangle. 0; a bitmap the renderer or the fill could not get the memory for is left
    // out and listed (GetUndrawnParts). "Runtime Error" for a colour part without colorizer.
    virtual int32_t Draw(LRenderer& renderer, const PointT<float>& size);
    // The bitmap drawn into a rectangle of `size`: the part's own, or for a gradient part its
    // fill for that size: the pixels of the part that show there by the resize type (the whole
    // part at no more pixels than drawn when stretched or fitted, its first or middle ones when
    // tiled or centred), made now unless the last drawing was of that size. Null for a colour
    // part.
    const RCPtr<LBitmap>& GetDrawnBitmap(const PointT<int32_t>& size);

    // The packed colour (0xAARRGGBB) of the part at its natural size; 0x00FFFFFF outside it.
    uint32_t GetColorAtPoint(const PointT<int32_t>& point) const;
    // The packed colour of the part as drawn into a rectangle of `size`; 0x00FFFFFF where the
    // part does not reach.
    uint32_t GetColorAtPoint(const PointT<float>& point, const PointT<float>& size) const;

    // Breaks the descriptor's cache of this part: 1 when the part holds no internal
    // reference, else 0.
    HRESULT ReleaseInternalReferences() override;

    const StringW& GetName() const { return mName; }
    const RCPtr<LBitmap>& GetBitmap() const { return mBitmap; }
    const PointT<int32_t>& GetSize() const { return mSize; }
    int32_t GetResizeType() const { return mResizeType; }
    const RCPtr<LColorizer>& GetColorizer() const { return mColorizer; }
    const RCPtr<LVisualPartDescriptor>& GetDescriptor() const { return mDescriptor; }

private:
    friend class LVisualPartDescriptor;

    ~LVisualPart() override;
    // The block search of a scaled-down part: the first pixel with alpha of the source block
    // that the destination pixel covers, the block cut to the part, and a block of more than
    // 16 columns or rows read on an even grid of 16.
    uint32_t FindColorInBlock(const PointT<float>& point, float scaleX, float scaleY, float offsetX,
                              float offsetY) const;

    StringW mName;
    RCPtr<LBitmap> mBitmap;
    PointT<int32_t> mSize;
    int32_t mResizeType;
    RCPtr<LColorizer> mColorizer;
    float mAlphaMod;
    RCPtr<LBitmap> mMask;
    RCPtr<LVisualPartDescriptor> mDescriptor;
    bool mImageMissing = false; // an image part whose image could not be read
    bool mFilled = false;       // a gradient filled when drawn (GetDrawnBitmap)
    RCPtr<LBitmap> mFill;       // the last fill made, for a drawing of mFillSize
    PointT<int32_t> mFillSize{0, 0};
};
}
