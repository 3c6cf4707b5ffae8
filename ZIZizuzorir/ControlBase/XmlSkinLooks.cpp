// The XML skins document's drawing resources: colorizers, visual parts and looks (a client
// part, a non-client list of docked parts and a text placement), registered in the skin
// model's registries and by name in the reader's own.
#include "Platform/Text/HexDigit.h"
#include "ZIZizuzorir/ControlBase/DockedPart.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"

namespace VX
{
using namespace XmlSkin;

namespace
{
// Alpha first: "AARRGGBB", "RRGGBB" (alpha 0) or "AA", after an optional "0x"; other lengths
// give all zeros. A character that is no hexadecimal digit fails the document: read up to it,
// the colour would be another one.
ColorRGBA ReadColor(const StringW& text)
{
    const std::string narrow = text.ToNarrow().GetString();
    // The prefix is stepped over before the digit check, because its 'x' would itself fail as no
    // digit. Empty text and a bare "0x" leave nothing to check and pass on to FromHexText.
    const bool prefixed = narrow.size() >= 2 && narrow[0] == '0' && (narrow[1] == 'x' || narrow[1] == 'X');
    for (size_t at = prefixed ? 2 : 0; at < narrow.size(); ++at)
        if (Platform::HexDigit(narrow[at]) < 0)
            ThrowRuntimeError("unexpected color digit in \"" + narrow.substr(0, 40) + "\"");
    ColorRGBA color;
    color.FromHexText(narrow.c_str());
    return color;
}

// Spellings are matched exactly, and whatever is not one of the two gradients is solid, so a
// misspelt type does not fail the document.
int32_t ColorizerType(const StringW& text)
{
    if (text == u"LinearGradient")
        return LColorizer::LinearGradient;
    if (text == u"RadialGradient")
        return LColorizer::RadialGradient;
    return LColorizer::Solid;
}

// Text other than "Tile" or "Center" gives 0, a misspelt value included.
int32_t ResizeType(const StringW& text)
{
    if (text == u"Tile")
        return 1;
    if (text == u"Center")
        return 2;
    return 0;
}

// Tests presence alone: an attribute that is there but holds no readable number still passes. The
// Start methods call this first, so that they can dereference Find's result afterwards.
template <class T>
bool HasAll(const Attributes& attributes, std::initializer_list<T> names)
{
    for (const T& name : names)
        if (!Has(attributes, name))
            return false;
    return true;
}
}

// A colorizer goes both to LColorizer's registry and to mColorizers, where StartPart looks it up
// by name. It must therefore stand in the document before the parts that use it.
void XmlSkinStorageBackend::StartColorizer(const Attributes& attributes)
{
    // An incomplete element is skipped without an error, whereas a bad digit in a colour throws
    // and ends the parse.
    if (!HasAll(attributes, {u"Name", u"ColorType", u"Color"}))
        return;
    StringW name = *Find(attributes, u"Name");
    ColorRGBA color = ReadColor(*Find(attributes, u"Color"));
    int32_t type = ColorizerType(*Find(attributes, u"ColorType"));
    ColorRGBA endColor;
    float coordinates[4] = {};
    if (type != LColorizer::Solid)
    {
        // All five or none: a gradient short of one is solid, with what was read before it.
        const StringW* end = Find(attributes, u"GradientEndColor");
        const char16_t* keys[] = {u"GradientStartX", u"GradientStartY", u"GradientEndX", u"GradientEndY"};
        bool complete = end != nullptr;
        // The first coordinate that cannot be read ends the loop. With GradientStartX given and
        // GradientStartY absent it stops after i = 1, and the last two coordinates keep their 0.
        for (int i = 0; complete && i < 4; ++i)
            complete = ReadReal(attributes, keys[i], coordinates[i]);
        // The end colour is parsed only for a complete gradient, so a bad digit in it does not
        // fail the document when a coordinate is missing.
        if (complete)
            endColor = ReadColor(*end);
        else
            type = LColorizer::Solid;
    }
    RCPtr<LColorizer> colorizer = LColorizer::RegisterNamed(name, color, type, endColor, coordinates[0], coordinates[1],
                                                            coordinates[2], coordinates[3]);
    // emplace leaves an existing entry alone: when a name comes twice, later parts still find the
    // first colorizer.
    mColorizers.emplace(name, colorizer);
}

// A part needs an image region, a colorizer or both. With neither it is dropped quietly, and
// elements that name it later get null from FindPart and are skipped too.
void XmlSkinStorageBackend::StartPart(const Attributes& attributes)
{
    if (!HasAll(attributes, {u"Name", u"Width", u"Height", u"ResizeType"}))
        return;
    StringW name = *Find(attributes, u"Name");
    // The sizes start at 0 because the check above proves only that the attributes exist, not that
    // they hold integers.
    int32_t width = 0, height = 0;
    ReadInteger(attributes, u"Width", width);
    ReadInteger(attributes, u"Height", height);
    int32_t resize = ResizeType(*Find(attributes, u"ResizeType"));

    // A file of the image folder, or of the mask: the region of the part's size at the given
    // place; none for an empty or absent name, a name that is not one file name, or a place not
    // given.
    auto region = [&](const char16_t* fileKey, const char16_t* xKey, const char16_t* yKey) {
        ImageRegion result;
        const StringW* file = Find(attributes, fileKey);
        if (!file || file->IsEmpty() || !HasAll(attributes, {xKey, yKey}))
            return result;
        StringW fileName = ImageFileName(*file);
        if (fileName.IsEmpty())
            return result;
        result.mFileName = GetImagePath(fileName);
        if (result.mFileName.IsEmpty())
            return result;
        int32_t x = 0, y = 0;
        ReadInteger(attributes, xKey, x);
        ReadInteger(attributes, yKey, y);
        // Only the corner comes from the element's place attributes; the extent is the part's own.
        // Width 32, Height 16, ImageLocX 10 and ImageLocY 20 give {10, 20, 32, 16}.
        result.mRect = {x, y, width, height};
        // Recorded last, once a region is certain, so GetImageFileNames does not report names that
        // were turned away above. The name is kept as ImageFileName returned it, not as the
        // document spelt it.
        mImageFileNames.insert(fileName);
        return result;
    };
    ImageRegion image = region(u"ImageFile", u"ImageLocX", u"ImageLocY");

    RCPtr<LColorizer> colorizer;
    StringW colorizerName;
    if (ReadString(attributes, u"ColorizerName", colorizerName))
    {
        // A colorizer name not met so far leaves the pointer null. That is no error: a part with
        // an image is then registered without a colorizer.
        auto found = mColorizers.find(colorizerName);
        if (found != mColorizers.end())
            colorizer = found->second;
    }
    if (!colorizer && !image.HasImage())
        return;
    float alpha = 1.0f;
    ReadReal(attributes, u"ColorizerAlphaMod", alpha);
    // Read after the check above, so the mask file of a dropped part does not enter
    // mImageFileNames.
    ImageRegion mask = region(u"ColorizerMaskFile", u"MaskLocX", u"MaskLocY");

    // The image decides the kind: a part with both becomes an image part that carries its
    // colorizer. A colour part has no image rectangle to take its size from, so width and height
    // are passed separately.
    RCPtr<LVisualPartDescriptor> part =
        image.HasImage()
            ? LVisualPartDescriptor::RegisterNamedImagePart(name, image, resize, colorizer, alpha, mask)
            : LVisualPartDescriptor::RegisterNamedColorPart(name, colorizer, {width, height}, resize, alpha, mask);
    mParts.emplace(name, part);
}

// An absent attribute and an unknown name both give null, and the callers here skip their element
// in either case. Only parts already read are found, so parts must precede the looks that use
// them.
RCPtr<LVisualPartDescriptor> XmlSkinStorageBackend::FindPart(const Attributes& attributes,
                                                             const char16_t* attribute) const
{
    const StringW* name = Find(attributes, attribute);
    if (!name)
        return nullptr;
    auto found = mParts.find(*name);
    return found == mParts.end() ? nullptr : found->second;
}

// Opens a look that ClientPart, NonClientParts and TextProperties fill through the three mLook
// members, and that EndLook completes. Those handlers test mCurrentLook to know whether a look is
// open.
void XmlSkinStorageBackend::StartLookDefinition(const Attributes& attributes)
{
    StringW name;
    if (!ReadString(attributes, u"Name", name))
        return;
    // A look registered already (or an empty name) is not defined again: its children find no
    // open look.
    mCurrentLook = nullptr;
    // The base made here holds only the name. EndLook replaces it once the children are known.
    if (!name.IsEmpty() && !LLookDescriptorBase::FindByName(name, false))
        mCurrentLook = LLookDescriptor::BeginPendingLook(new LLookDescriptorBase(name, nullptr, nullptr, nullptr));
    // Cleared for each named look, so that one without, say, a ClientPart does not inherit the
    // part of the look before it.
    mLookClientPart = nullptr;
    mLookNonClientList = nullptr;
    mLookText = nullptr;
    mLooks.emplace(name, mCurrentLook);
}

// EndElement calls this at the end of every Look, within Looks or not, so it must cope with no
// definition being open.
void XmlSkinStorageBackend::EndLook()
{
    // The open definition takes what its children gave it before it is registered.
    const RCPtr<LLookDescriptor>& pending = LLookDescriptor::GetPendingLook();
    // The base is built anew under the same name with the gathered pieces; a piece the look did
    // not have stays null. This has to come before the commit, which would otherwise register the
    // bare placeholder.
    if (pending && pending == mCurrentLook)
        pending->mBase =
            new LLookDescriptorBase(pending->mBase->GetName(), mLookClientPart, mLookNonClientList, mLookText);
    LLookDescriptor::CommitPendingLook();
    mCurrentLook = nullptr;
}

void XmlSkinStorageBackend::StartClientPart(const Attributes& attributes)
{
    if (!mCurrentLook || !HasAll(attributes, {u"Name", u"OffsetLeft", u"OffsetTop", u"OffsetRight", u"OffsetBottom"}))
        return;
    RCPtr<LVisualPartDescriptor> part = FindPart(attributes, u"Name");
    if (!part)
        return;
    LDockedPart::Offsets offsets;
    // All four sides are docked, since the check above demands all four offsets.
    // StartNonClientPart instead docks only the sides it is given.
    offsets.mFlags = LDockedPart::DockLeft | LDockedPart::DockTop | LDockedPart::DockRight | LDockedPart::DockBottom;
    ReadInteger(attributes, u"OffsetLeft", offsets.mLeft);
    ReadInteger(attributes, u"OffsetTop", offsets.mTop);
    ReadInteger(attributes, u"OffsetRight", offsets.mRight);
    ReadInteger(attributes, u"OffsetBottom", offsets.mBottom);
    // A second ClientPart in the same look replaces the first.
    mLookClientPart = LDockedPart::FindOrCreate(part, offsets);
}

// Starts a fresh collection. The name is only kept here, because the list can be registered only
// at the end tag, when its parts are known.
void XmlSkinStorageBackend::StartNonClientParts(const Attributes& attributes)
{
    ReadString(attributes, u"Name", mNonClientListName);
    mDockedParts.Clear();
}

// Gathers the part whether or not a look is open; EndNonClientParts decides if the collection is
// used.
void XmlSkinStorageBackend::StartNonClientPart(const Attributes& attributes)
{
    RCPtr<LVisualPartDescriptor> part = FindPart(attributes, u"Name");
    if (!part)
        return;
    LDockedPart::Offsets offsets;
    // The two arrays run in step, and their order also fixes the flag bits below, so all three
    // must change together.
    int32_t* sides[] = {&offsets.mLeft, &offsets.mTop, &offsets.mRight, &offsets.mBottom};
    const char16_t* keys[] = {u"OffsetLeft", u"OffsetTop", u"OffsetRight", u"OffsetBottom"};
    // A side is docked only if its offset could be read. OffsetLeft and OffsetBottom alone set
    // bits 0 and 3, 1 | 8 = 9.
    for (int side = 0; side < 4; ++side)
        if (ReadInteger(attributes, keys[side], *sides[side]))
            offsets.mFlags |= 1 << side;
    ReadInteger(attributes, u"Width", offsets.mWidth);
    ReadInteger(attributes, u"Height", offsets.mHeight);
    // A width or height of zero or less counts as not given.
    offsets.mHasWidth = offsets.mWidth > 0;
    offsets.mHasHeight = offsets.mHeight > 0;
    mDockedParts.Add(LDockedPart::FindOrCreate(part, offsets));
}

void XmlSkinStorageBackend::EndNonClientParts()
{
    if (!mCurrentLook)
        return;
    // If registering under the name yields no list, the look still gets one made from the same
    // parts.
    RCPtr<LNonClientList> list = LNonClientList::RegisterNamed(mNonClientListName, mDockedParts);
    if (!list)
        list = LNonClientList::FindOrCreate(mDockedParts);
    mLookNonClientList = list;
}

// Needs an open look, all eleven attributes and a known foreground part. If one of these is
// lacking, mLookText stays as it was, which is null for a look's first TextProperties.
void XmlSkinStorageBackend::StartTextProperties(const Attributes& attributes)
{
    if (!mCurrentLook || !HasAll(attributes, {u"TextLeftRel", u"TextLeftAbs", u"TextRightRel", u"TextRightAbs",
                                              u"TextHAlign", u"TextTopRel", u"TextTopAbs", u"TextBottomRel",
                                              u"TextBottomAbs", u"TextVAlign", u"TextForegroundPart"}))
        return;
    RCPtr<LVisualPartDescriptor> part = FindPart(attributes, u"TextForegroundPart");
    if (!part)
        return;
    TextPlacement placement;
    ReadReal(attributes, u"TextLeftRel", placement.mLeftRel);
    ReadInteger(attributes, u"TextLeftAbs", placement.mLeftAbs);
    ReadReal(attributes, u"TextRightRel", placement.mRightRel);
    ReadInteger(attributes, u"TextRightAbs", placement.mRightAbs);
    ReadReal(attributes, u"TextHAlign", placement.mAlignX);
    ReadReal(attributes, u"TextTopRel", placement.mTopRel);
    ReadInteger(attributes, u"TextTopAbs", placement.mTopAbs);
    ReadReal(attributes, u"TextBottomRel", placement.mBottomRel);
    ReadInteger(attributes, u"TextBottomAbs", placement.mBottomAbs);
    ReadReal(attributes, u"TextVAlign", placement.mAlignY);
    mLookText = new LLookTextDescriptor(placement, part, nullptr);
}
}
