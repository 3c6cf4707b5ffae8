#pragma once
// What the skin model's tests share: colorizers, parts and docked parts made in one line, image
// files written for image parts, and a skin storage that knows a set of names, installed while
// it lives.
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinRegistry.h"
#include "ZIZizuzorir/ControlBase/SkinStorage.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "tests/support/Imaging/ImageFiles.h"
#include "tests/support/TestRoot.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace SkinTests
{
using namespace VX;

inline RCPtr<LColorizer> Solid(const ColorRGBA& color)
{
    return LColorizer::FindOrCreate(color, LColorizer::Solid, {}, 0, 0, 0, 0);
}

// A colour part of the colour and size.
inline RCPtr<LVisualPartDescriptor> ColorPart(const ColorRGBA& color, PointT<int32_t> size, int32_t resizeType = 0,
                                              float alphaModifier = 1)
{
    return LVisualPartDescriptor::FindOrCreateColorPart(Solid(color), size, resizeType, alphaModifier, {});
}

// A PNG file of w × h pixels coloured by `pixel`, in the machine root; its path.
inline StringW WriteImage(const std::string& name, uint32_t width, uint32_t height,
                          const std::function<uint32_t(uint32_t x, uint32_t y)>& pixel)
{
    TestSupport::BgraImage image;
    image.Width = width;
    image.Height = height;
    image.Bytes.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.SetPixel(x, y, pixel(x, y));
    std::string path = TestSupport::MachineRoot() + "/" + name;
    TestSupport::WriteBytes(path, TestSupport::EncodePng(image, TestSupport::PngLayout::Rgba8));
    return StringW(path.c_str());
}

inline LDockedPart::Offsets Docked(int32_t flags, int32_t left = 0, int32_t top = 0, int32_t right = 0,
                                   int32_t bottom = 0)
{
    LDockedPart::Offsets offsets;
    offsets.mFlags = flags;
    offsets.mLeft = left;
    offsets.mTop = top;
    offsets.mRight = right;
    offsets.mBottom = bottom;
    return offsets;
}

inline RCPtrArray<LDockedPart> Parts(std::vector<RCPtr<LDockedPart>> parts)
{
    RCPtrArray<LDockedPart> array;
    for (const RCPtr<LDockedPart>& part : parts)
        array.Add(part);
    return array;
}

// The client part filling the control inside the offsets.
inline RCPtr<LDockedPart> Client(const RCPtr<LVisualPartDescriptor>& part, int32_t left = 0, int32_t top = 0,
                                 int32_t right = 0, int32_t bottom = 0)
{
    return LDockedPart::FindOrCreate(part, Docked(15, left, top, right, bottom));
}

// A skin look over an anonymous base of these parts.
inline RCPtr<LLookDescriptor> LookOf(const RCPtr<LDockedPart>& client, const RCPtr<LNonClientList>& list = nullptr,
                                     const RCPtr<LLookTextDescriptor>& text = nullptr)
{
    return LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(client, list, text));
}

// A storage that knows names but gives no objects.
class NamedSkinStorage : public ISkinStorage
{
public:
    explicit NamedSkinStorage(std::vector<std::u16string> names) : mNames(std::move(names)) { SetSkinStorage(this); }
    ~NamedSkinStorage() override { SetSkinStorage(nullptr); }

    RCPtr<LVisualPartDescriptor> GetVisualPartDescriptor(const StringW&) override { return nullptr; }
    RCPtr<LNonClientList> GetNonClientList(const StringW&) override { return nullptr; }
    RCPtr<LLookDescriptorBase> GetLookDescriptor(const StringW&) override { return nullptr; }
    void GetVisualPartNames(StringArrayT& names) override { Append(names); }
    void GetNonClientListNames(StringArrayT& names) override { Append(names); }
    void GetLookNames(StringArrayT& names) override { Append(names); }

private:
    void Append(StringArrayT& names) const
    {
        for (const std::u16string& name : mNames)
            names.AddString(StringW(name.c_str()));
    }
    std::vector<std::u16string> mNames;
};

inline std::vector<StringW> ToVector(const StringArrayT& names)
{
    std::vector<StringW> vector;
    for (const StringW& name : names)
        vector.push_back(name);
    return vector;
}
}
