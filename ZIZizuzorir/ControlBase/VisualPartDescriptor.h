#pragma once
// VX::LVisualPartDescriptor: the skin's description of a visual part, the smallest drawable
// piece of a skin: a region of an image file, or a plain colour (a colorizer without image),
// drawn into a rectangle by a resize type (kResize...), optionally tinted by a colorizer whose
// alpha is multiplied by a modifier, and cut by a mask image. Descriptors are interned in one
// process-wide registry sorted by value (SkinRegistry): equal descriptions share one object.
// The key text lists every field and is the descriptor's identity in the keys of the objects
// that hold it. The drawable part (LVisualPart) is made from it on first use and cached.
#include "ZIZizuzorir/ControlBase/ImageRegion.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LBitmap;
class LVisualPart;
template <class T>
class SkinRegistry;

class LVisualPartDescriptor : public virtual LRefCountedObject
{
public:
    // The registered image part of these values, else a new anonymous one; null without an
    // image file name. The size is the region's.
    static RCPtr<LVisualPartDescriptor> FindOrCreateImagePart(const ImageRegion& image, int32_t resizeType,
                                                              const RCPtr<LColorizer>& colorizer, float alphaModifier,
                                                              const ImageRegion& mask);
    // The registered colour part of these values, else a new anonymous one; null without a
    // colorizer.
    static RCPtr<LVisualPartDescriptor> FindOrCreateColorPart(const RCPtr<LColorizer>& colorizer,
                                                              const PointT<int32_t>& size, int32_t resizeType,
                                                              float alphaModifier, const ImageRegion& mask);
    // A part showing the bitmap: an image part of its root image's region, or, for a bitmap
    // made in memory, a colour part of its size with its colorizer (opaque black when it has
    // none). Null for a null bitmap.
    static RCPtr<LVisualPartDescriptor> FindOrCreateForBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType,
                                                              float alphaModifier, const ImageRegion& mask);
    // The part registered under the name when its values are these; an anonymous one of these
    // values, which takes the name; else a new one under the name. Null for the empty name, a
    // name beginning with "*", a name registered with other values, and an image part without
    // image (a colour part without colorizer).
    static RCPtr<LVisualPartDescriptor> RegisterNamedImagePart(const StringW& name, const ImageRegion& image,
                                                               int32_t resizeType, const RCPtr<LColorizer>& colorizer,
                                                               float alphaModifier, const ImageRegion& mask);
    static RCPtr<LVisualPartDescriptor> RegisterNamedColorPart(const StringW& name, const RCPtr<LColorizer>& colorizer,
                                                               const PointT<int32_t>& size, int32_t resizeType,
                                                               float alphaModifier, const ImageRegion& mask);
    // The first registered part of exactly that name; else, when asked to, what the skin
    // storage gives for it.
    static RCPtr<LVisualPartDescriptor> FindByName(const StringW& name, bool askStorage);
    // The names of the registry (without anonymous ones unless asked) and of the skin storage,
    // each once, sorted by code units; the count.
    static int32_t GetNames(StringArrayT& names, bool includeAnonymous);
    // E_INVALIDARG for a new name that is empty, anonymous or in use (also in the storage);
    // E_FAIL when no registered part has the old name; else S_OK.
    static HRESULT Rename(const StringW& oldName, const StringW& newName);

    // Image regions, sizes, resize types, colorizers (by value) and masks equal, the alpha
    // modifiers within 1.1920929e-06; false for null.
    bool HasSameValues(const LVisualPartDescriptor* other) const;
    // HasSameValues and the names equal ignoring case.
    bool IsSame(const LVisualPartDescriptor* other) const;
    // The registry order: image, size, resize type, colorizer, alpha modifier, mask, name.
    bool IsLess(const LVisualPartDescriptor* other) const;

    // The drawable part, made on first use and kept (holding one internal reference of it).
    RCPtr<LVisualPart> GetVisualPart();

    // "%s:%d:%d:%d:%s:%.20g:%s" of the image region's text, width, height, resize type, the
    // colorizer's name, the alpha modifier and the mask region's text.
    StringW ToString() const override;
    // Takes the descriptor out of the registry: S_OK when nobody but the caller holds it then.
    HRESULT ReleaseInternalReferences() override;

    const StringW& GetName() const { return mName; }
    const ImageRegion& GetImage() const { return mImage; }
    const PointT<int32_t>& GetSize() const { return mSize; }
    int32_t GetResizeType() const { return mResizeType; }
    const RCPtr<LColorizer>& GetColorizer() const { return mColorizer; }
    float GetAlphaModifier() const { return mAlphaMod; }
    const ImageRegion& GetMask() const { return mMask; }

private:
    friend class SkinRegistry<LVisualPartDescriptor>;
    friend class LVisualPart;

    // With an image, the size is the image region's.
    LVisualPartDescriptor(const StringW& name, const ImageRegion& image, int32_t resizeType,
                          const RCPtr<LColorizer>& colorizer, const PointT<int32_t>& size, float alphaModifier,
                          const ImageRegion& mask);
    ~LVisualPartDescriptor() override;

    bool IsNotAfter(const LVisualPartDescriptor& candidate) const;
    bool IsEquivalent(const LVisualPartDescriptor& other) const { return HasSameValues(&other); }
    // Empties the cache of the drawable part.
    void ReleaseCache();

    StringW mName;
    ImageRegion mImage;
    PointT<int32_t> mSize;
    int32_t mResizeType;
    RCPtr<LColorizer> mColorizer;
    float mAlphaMod;
    ImageRegion mMask;
    RCPtr<LVisualPart> mVisualPart; // made by GetVisualPart
    RCPtr<LBitmap> mImageBitmap;    // the image region, loaded with the first part
};
}
