#include "ZIZizuzorir/ControlBase/ControlFactory.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/Controls/SkinSourceFolders.h"

namespace VX
{
LControlFactory::LControlFactory(const StringW& source)
    : mSource(source), mSkinSourceRoot(SkinUtils::GetSkinSourceRoot())
{
}

LControlFactory::~LControlFactory() = default;

RCPtr<LControlFactory> LControlFactory::Create(const StringW& source)
{
    return new LControlFactory(source);
}

HRESULT LControlFactory::RegisterControlCreateFunction(const StringW& typeName, CreateFunction function)
{
    mCreateFunctions.emplace(typeName, function);
    return 0;
}

HRESULT LControlFactory::GetControlCreateFunction(const StringW& typeName, CreateFunction& out) const
{
    auto found = mCreateFunctions.lower_bound(typeName);
    if (found == mCreateFunctions.end() || found->first != typeName)
        VX_THROW_RUNTIME_ERROR();
    out = found->second;
    return 0;
}

LControlFactory::CreateFunction LControlFactory::ResolveCreateFunction(LControlDescriptor& descriptor) const
{
    if (!descriptor.mCreateFunction)
        GetControlCreateFunction(descriptor.GetClassName(), descriptor.mCreateFunction);
    return descriptor.mCreateFunction;
}

RCPtr<LControl> LControlFactory::CreateControl(const StringW& descriptorName, const RCPtr<LRootWindow>& rootWindow,
                                               const RCPtr<LAppSkin>& skin)
{
    RCPtr<LControlDescriptor> descriptor = GetControlDescriptor(descriptorName, skin);
    if (!descriptor)
        return nullptr;
    if (descriptor->mLayout)
        descriptor->mLayout->mVisible = true;
    CreateFunction create = ResolveCreateFunction(*descriptor);
    if (!create)
        return nullptr;
    RCPtr<LControl> control = create(nullptr, descriptor);
    if (!control || control->SetRootWindow(rootWindow) < 0)
        return nullptr;
    return control;
}

RCPtr<LControl> LControlFactory::CreateChildControl(const RCPtr<LControlDescriptor>& descriptor,
                                                    const RCPtr<LControl>& parent)
{
    if (!descriptor)
        return nullptr;
    CreateFunction create = ResolveCreateFunction(*descriptor);
    return create ? create(parent, descriptor) : nullptr;
}

const RCPtr<LControlDescriptor>& LControlFactory::GetControlDescriptor(const StringW& descriptorName,
                                                                       const RCPtr<LAppSkin>& skin) const
{
    static const RCPtr<LControlDescriptor> kNone;
    const RCPtr<LAppSkin>* current = CurrentSkin();
    if (!current)
        return kNone;
    const RCPtr<LAppSkin>& chosen = skin ? skin : *current;
    if (!chosen)
        return kNone;
    const RCPtrArray<LControlDescriptor>& descriptors = chosen->GetControlDescriptors();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i)
    {
        const RCPtr<LControlDescriptor>& descriptor = *descriptors.GetAt(i);
        if (descriptor && descriptor->GetControlName() == descriptorName)
            return descriptor;
    }
    return kNone;
}

HRESULT LControlFactory::SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptor)
{
    mApplicationDescriptor = descriptor;
    return 0;
}

uint32_t LControlFactory::GetSkinCount() const
{
    return mApplicationDescriptor ? mApplicationDescriptor->GetSkins().GetCount() : 0;
}

HRESULT LControlFactory::SetCurrentSkinIndex(int32_t index)
{
    mCurrentSkinIndex = index >= 0 && static_cast<uint32_t>(index) < GetSkinCount() ? index : -1;
    return 0;
}

int32_t LControlFactory::GetCurrentSkinIndex() const
{
    return mCurrentSkinIndex;
}

const RCPtr<LAppSkin>* LControlFactory::CurrentSkin() const
{
    if (mCurrentSkinIndex < 0 || static_cast<uint32_t>(mCurrentSkinIndex) >= GetSkinCount())
        return nullptr;
    return mApplicationDescriptor->GetSkins().GetAt(static_cast<uint32_t>(mCurrentSkinIndex));
}

RCPtr<LStringTable> LControlFactory::GetSkinStringTable()
{
    const RCPtr<LAppSkin>* current = CurrentSkin();
    return current && *current ? (*current)->GetStringTable() : nullptr;
}

HRESULT LControlFactory::GetSkinFont(StringW& family, float& size, int32_t& style) const
{
    const RCPtr<LAppSkin>* current = CurrentSkin();
    if (!current || !*current)
        return E_FAIL;
    const RCPtr<LFontDescriptor>& font = (*current)->GetFont();
    if (!font)
        return 1;
    HRESULT result = 1;
    if (!font->mFamily.IsEmpty())
    {
        family = font->mFamily;
        result = 0;
    }
    if (font->mSize >= 1)
    {
        size = font->mSize;
        result = 0;
    }
    if (font->mStyle != -1)
    {
        style = font->mStyle;
        result = 0;
    }
    return result;
}
}
