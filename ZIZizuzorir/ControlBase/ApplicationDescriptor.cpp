#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

namespace VX
{
LApplicationDescriptor::LApplicationDescriptor(const StringW& name, const RCPtrArray<LAppSkin>& skins)
    : mName(name), mSkins(skins)
{
    mLocales.Add(kDefaultLanguage);
}

LApplicationDescriptor::~LApplicationDescriptor() = default;

HRESULT LApplicationDescriptor::Create(RCPtr<LApplicationDescriptor>& out, const StringW& name,
                                       const RCPtrArray<LAppSkin>& skins)
{
    out = new LApplicationDescriptor(name, skins);
    return 0;
}

const RCPtr<LAppSkin>& LApplicationDescriptor::FindSkin(const AppSkinName& name) const
{
    static const RCPtr<LAppSkin> kNone;
    for (uint32_t i = mSkins.GetCount(); i-- > 0;)
    {
        const RCPtr<LAppSkin>& skin = *mSkins.GetAt(i);
        if (skin && skin->GetName().MatchesIgnoringCase(name))
            return skin;
    }
    return kNone;
}

HRESULT LApplicationDescriptor::SetLocales(const Array<uint32_t>& languageIds, uint32_t currentLanguageId)
{
    mLocales = languageIds;
    bool offered = false;
    for (uint32_t id : mLocales)
        offered = offered || id == currentLanguageId;
    if (!offered)
        return E_FAIL;
    mLanguage = currentLanguageId;
    auto language = static_cast<int32_t>(currentLanguageId);
    for (uint32_t i = 0; i < mSkins.GetCount(); ++i)
    {
        const LAppSkin* skin = mSkins.GetAt(i)->Get();
        if (!skin)
            continue;
        const RCPtrArray<LControlDescriptor>& controls = skin->GetControlDescriptors();
        for (uint32_t c = 0; c < controls.GetCount(); ++c)
            controls.GetAt(c)->Get()->SetStringTableLocale(language);
        if (skin->GetStringTable())
            skin->GetStringTable()->locale = language;
    }
    return 0;
}
}
