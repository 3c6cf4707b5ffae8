/*
 * Builds skin visual part descriptors and keeps them in one registry, which matches a candidate by
 * value before a new object is handed out. The factories screen their input and pass a candidate
 * on; the comparison methods supply the registry's equality and order. Other registries sort by
 * these descriptors, so this one is created with a callback that re-sorts them, and a colorizer
 * taking a name re-sorts this registry first and then those. The drawable part hangs off the
 * descriptor as a cache with its own internal reference.
 */
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"

#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ControlBase/SkinRegistry.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <cmath>

namespace VX
{
namespace
{
// Alpha modifiers closer than this are one value.
constexpr float kAlphaModifierTolerance = 1.1920929e-06f;

// Docked parts sort by their descriptors' names; lists by their docked parts, looks by both.
void SortDependents()
{
    LDockedPart::SortRegistry();
    LNonClientList::SortRegistry();
    LLookDescriptorBase::SortRegistry();
}

// Declared ahead of its body because SortAfterAdoption calls it, while the body needs the address
// of SortAfterAdoption.
SkinRegistry<LVisualPartDescriptor>& Registry();

// Parts sort by their colorizers' names too: one taking a name may move them.
void SortAfterAdoption()
{
    Registry().Sort();
    SortDependents();
}

// Built on the first call, when the colorizer adoption handler is installed too. The registry
// comes first, so it is finished before anything can call the handler, which uses it.
SkinRegistry<LVisualPartDescriptor>& Registry()
{
    static SkinRegistry<LVisualPartDescriptor> registry(&SortDependents);
    static const bool watching = (LColorizer::SetAdoptionHandler(&SortAfterAdoption), true);
    (void)watching;
    return registry;
}
}

// The size argument counts only without an image: a region 32 wide and 16 high gives mSize (32,
// 16) whatever was passed.
LVisualPartDescriptor::LVisualPartDescriptor(const StringW& name, const ImageRegion& image, int32_t resizeType,
                                             const RCPtr<LColorizer>& colorizer, const PointT<int32_t>& size,
                                             float alphaModifier, const ImageRegion& mask)
    : mName(name), mImage(image),
      mSize(image.HasImage() ? PointT<int32_t>{image.mRect.width, image.mRect.height} : size), mResizeType(resizeType),
      mColorizer(colorizer), mAlphaMod(alphaModifier), mMask(mask)
{
}

LVisualPartDescriptor::~LVisualPartDescriptor() = default;

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::FindOrCreateImagePart(const ImageRegion& image, int32_t resizeType,
                                                                          const RCPtr<LColorizer>& colorizer,
                                                                          float alphaModifier, const ImageRegion& mask)
{
    if (!image.HasImage())
        return nullptr;
    // The candidate carries the empty name. The result may be an older descriptor of the same
    // values, so callers must not expect a fresh object.
    return Registry().FindOrCreate(
        new LVisualPartDescriptor(StringW(), image, resizeType, colorizer, {}, alphaModifier, mask));
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::FindOrCreateColorPart(const RCPtr<LColorizer>& colorizer,
                                                                          const PointT<int32_t>& size,
                                                                          int32_t resizeType, float alphaModifier,
                                                                          const ImageRegion& mask)
{
    if (!colorizer)
        return nullptr;
    return Registry().FindOrCreate(
        new LVisualPartDescriptor(StringW(), ImageRegion(), resizeType, colorizer, size, alphaModifier, mask));
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::FindOrCreateForBitmap(const RCPtr<LBitmap>& bitmap,
                                                                          int32_t resizeType, float alphaModifier,
                                                                          const ImageRegion& mask)
{
    if (!bitmap)
        return nullptr;
    // The root image name decides the kind of part: with one, the bitmap's rectangle becomes the
    // region in that image; without one, only its width and height are kept.
    StringW imageName = bitmap->GetRootImageName();
    if (!imageName.IsEmpty())
        return FindOrCreateImagePart({imageName, bitmap->GetRect()}, resizeType, bitmap->GetColorizer(), alphaModifier,
                                     mask);
    RCPtr<LColorizer> colorizer = bitmap->GetColorizer();
    // A colour part needs a colorizer, or FindOrCreateColorPart would return null for a valid
    // bitmap.
    if (!colorizer)
        colorizer = LColorizer::FindOrCreate({0, 0, 0, 1}, LColorizer::Solid, {}, 0, 0, 0, 0);
    return FindOrCreateColorPart(colorizer, {bitmap->GetRect().width, bitmap->GetRect().height}, resizeType,
                                 alphaModifier, mask);
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::RegisterNamedImagePart(const StringW& name,
                                                                           const ImageRegion& image, int32_t resizeType,
                                                                           const RCPtr<LColorizer>& colorizer,
                                                                           float alphaModifier, const ImageRegion& mask)
{
    if (name.IsEmpty() || IsAnonymousSkinName(name) || !image.HasImage())
        return nullptr;
    return Registry().RegisterNamed(
        new LVisualPartDescriptor(name, image, resizeType, colorizer, {}, alphaModifier, mask));
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::RegisterNamedColorPart(const StringW& name,
                                                                           const RCPtr<LColorizer>& colorizer,
                                                                           const PointT<int32_t>& size,
                                                                           int32_t resizeType, float alphaModifier,
                                                                           const ImageRegion& mask)
{
    if (name.IsEmpty() || IsAnonymousSkinName(name) || !colorizer)
        return nullptr;
    return Registry().RegisterNamed(
        new LVisualPartDescriptor(name, ImageRegion(), resizeType, colorizer, size, alphaModifier, mask));
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::FindByName(const StringW& name, bool askStorage)
{
    return Registry().FindByName(name, askStorage, &ISkinStorage::GetVisualPartDescriptor);
}

int32_t LVisualPartDescriptor::GetNames(StringArrayT& names, bool includeAnonymous)
{
    return Registry().GetNames(names, includeAnonymous, &ISkinStorage::GetVisualPartNames);
}

HRESULT LVisualPartDescriptor::Rename(const StringW& oldName, const StringW& newName)
{
    return Registry().Rename(oldName, newName, &ISkinStorage::GetVisualPartNames);
}

// Leaves the name out. Modifiers 0.5 and 0.500001 count as equal, 0.5 and 0.51 do not; a NaN
// equals nothing, not even itself.
bool LVisualPartDescriptor::HasSameValues(const LVisualPartDescriptor* other) const
{
    if (!other || !(mImage == other->mImage) || !(mSize == other->mSize) || mResizeType != other->mResizeType)
        return false;
    // Without a colorizer here the other must have none either; with one, values are compared, so
    // two separate colorizer objects can match.
    if (mColorizer ? !mColorizer->HasSameValues(other->mColorizer.Get()) : bool(other->mColorizer))
        return false;
    return std::fabs(mAlphaMod - other->mAlphaMod) < kAlphaModifierTolerance && mMask == other->mMask;
}

bool LVisualPartDescriptor::IsSame(const LVisualPartDescriptor* other) const
{
    return HasSameValues(other) && mName.Compare(other->mName, false) == 0;
}

// Compares key by key: the first key that differs settles the result and later ones are not looked
// at. Where a key has its own less-than test, a second test for inequality follows, and passing
// both means a tie. Two parts alike in image and size with resize types 1 and 2 stand in that
// order whatever their colorizers and names. Null gives false.
bool LVisualPartDescriptor::IsLess(const LVisualPartDescriptor* other) const
{
    if (!other)
        return false;
    if (mImage < other->mImage)
        return true;
    if (!(mImage == other->mImage))
        return false;
    if (IsSmallerSize(mSize.x, mSize.y, other->mSize.x, other->mSize.y))
        return true;
    if (!(mSize == other->mSize))
        return false;
    if (mResizeType != other->mResizeType)
        return mResizeType < other->mResizeType;
    if (!mColorizer || !other->mColorizer)
    {
        // A part without a colorizer goes before one that has it; when both lack one, the keys tie
        // and the comparison goes on.
        if (mColorizer != other->mColorizer)
            return !mColorizer;
    }
    else if (mColorizer->IsLess(other->mColorizer.Get()))
        return true;
    else if (!mColorizer->IsSame(other->mColorizer.Get()))
        return false;
    if (mAlphaMod != other->mAlphaMod)
        return mAlphaMod < other->mAlphaMod;
    if (mMask < other->mMask)
        return true;
    if (!(mMask == other->mMask))
        return false;
    return mName < other->mName;
}

bool LVisualPartDescriptor::IsNotAfter(const LVisualPartDescriptor& candidate) const
{
    return IsSame(&candidate) || IsLess(&candidate);
}

RCPtr<LVisualPart> LVisualPartDescriptor::GetVisualPart()
{
    if (!mVisualPart)
    {
        mVisualPart = LVisualPart::CreateFromDescriptor(this);
        // A failed creation leaves the cache empty, so the next call tries again. The reference
        // added here is the one ReleaseCache drops.
        if (mVisualPart)
            mVisualPart->AddInternalReference();
    }
    return mVisualPart;
}

void LVisualPartDescriptor::ReleaseCache()
{
    if (!mVisualPart)
        return;
    mVisualPart->DropInternalReference();
    mVisualPart = nullptr;
}

// With image text I, size 32 by 16, resize type 2, no colorizer, modifier 1 and mask text M, the
// result is I:32:16:2::1:M. Twenty digits keep close modifiers apart: 0.1f is written
// 0.10000000149011611938.
StringW LVisualPartDescriptor::ToString() const
{
    StringW colorizerName = mColorizer ? mColorizer->GetName() : StringW();
    return StringW::Format(u"%s:%d:%d:%d:%s:%.20g:%s", mImage.ToString().GetString(), mSize.x, mSize.y, mResizeType,
                           colorizerName.GetString(), double(mAlphaMod), mMask.ToString().GetString());
}

HRESULT LVisualPartDescriptor::ReleaseInternalReferences()
{
    return Registry().Leave(*this);
}
}
