#include "ZIZizuzorir/ControlBase/AppSkin.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

namespace VX
{
AppSkinName::AppSkinName(const StringW& name, const StringArrayT& suffixes) : mName(name), mSuffixes(suffixes) {}

StringW AppSkinName::GetFullName() const
{
    StringW text(mName);
    for (uint32_t i = 0; i < mSuffixes.GetCount(); ++i)
    {
        text += StringW(i == 0 ? u"--" : u"_");
        text += *mSuffixes.GetAt(i);
    }
    return text;
}

bool AppSkinName::MatchesIgnoringCase(const AppSkinName& other) const
{
    uint32_t count = mSuffixes.GetCount();
    if (count != other.mSuffixes.GetCount() || mName.Compare(other.mName, false) != 0)
        return false;
    for (uint32_t i = count; i-- > 0;)
        if (mSuffixes.GetAt(i)->Compare(*other.mSuffixes.GetAt(i), false) != 0)
            return false;
    return true;
}

LAppSkin::LAppSkin(const AppSkinName& name, const RCPtr<LFontDescriptor>& font, const RCPtr<LStringTable>& stringTable,
                   const RCPtrArray<LControlDescriptor>& controlDescriptors)
    : mName(name), mFont(font), mStringTable(stringTable), mControlDescriptors(controlDescriptors)
{
}

LAppSkin::~LAppSkin() = default;

HRESULT LAppSkin::Create(RCPtr<LAppSkin>& out, const AppSkinName& name, const RCPtr<LFontDescriptor>& font,
                         const RCPtr<LStringTable>& stringTable,
                         const RCPtrArray<LControlDescriptor>& controlDescriptors)
{
    out = new LAppSkin(name, font, stringTable, controlDescriptors);
    for (uint32_t i = 0; i < out->mControlDescriptors.GetCount(); ++i)
        out->mControlDescriptors.GetAt(i)->Get()->AttachToSkin(*out);
    return 0;
}

StringW LAppSkin::ToString() const
{
    return mName.mName;
}
}
