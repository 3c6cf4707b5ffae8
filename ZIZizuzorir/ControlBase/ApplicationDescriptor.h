#pragma once
// VX::LApplicationDescriptor: the in-memory root of an application's skin: its name, its
// application skins, the languages its string tables offer and the current one. GUI thread
// only.
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

namespace VX
{
class LApplicationDescriptor : public virtual LRefCountedObject
{
public:
    // English: the current language and the only one offered.
    static constexpr uint32_t kDefaultLanguage = 9;

    // A new descriptor in `out` with the name and a copy of the skin array, offering English
    // only. 0.
    static HRESULT Create(RCPtr<LApplicationDescriptor>& out, const StringW& name, const RCPtrArray<LAppSkin>& skins);

    // The skin of that name and suffixes (names and suffixes ignoring case, the same number of
    // suffixes); of several the last. A null handle when none matches. The handle is the
    // skin's slot, read-only: the null one is shared.
    const RCPtr<LAppSkin>& FindSkin(const AppSkinName& name) const;
    // Offers the languages; when the current one is among them it becomes the language of
    // every skin's string table and of its controls' and their direct sub-controls' tables, 0.
    // E_FAIL when it is not: the list is replaced all the same, the language stays.
    HRESULT SetLocales(const Array<uint32_t>& languageIds, uint32_t currentLanguageId);

    const StringW& GetName() const { return mName; }
    const RCPtrArray<LAppSkin>& GetSkins() const { return mSkins; }
    const Array<uint32_t>& GetLocales() const { return mLocales; }
    uint32_t GetLanguage() const { return mLanguage; }

private:
    LApplicationDescriptor(const StringW& name, const RCPtrArray<LAppSkin>& skins);
    ~LApplicationDescriptor() override;

    StringW mName;
    RCPtrArray<LAppSkin> mSkins;
    Array<uint32_t> mLocales;
    uint32_t mLanguage = kDefaultLanguage;
};
}
