/*
 * Holds an application's skins with its languages, finds a skin by name, switches the language and
 * compares two descriptions. A language change is pushed down from here: SetLocales passes it to
 * the controls of each skin and to the skin's own string table. Equality also works downwards,
 * from the name and the number of skins to the fonts, texts and controls of each pair.
 */
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"

namespace VX
{
LApplicationDescriptor::LApplicationDescriptor(const StringW& name, const RCPtrArray<LAppSkin>& skins)
    : mName(name), mSkins(skins)
{
    // A new description thus offers one language before SetLocales is called.
    mLocales.Add(kDefaultLanguage);
}

LApplicationDescriptor::~LApplicationDescriptor() = default;

HRESULT LApplicationDescriptor::Create(RCPtr<LApplicationDescriptor>& out, const StringW& name,
                                       const RCPtrArray<LAppSkin>& skins)
{
    out = new LApplicationDescriptor(name, skins);
    return 0;
}

RCPtr<LApplicationDescriptor> LApplicationDescriptor::Clone(const RCPtr<LApplicationDescriptor>& source)
{
    if (!source)
        return nullptr;
    // The skin array is copied but the skins are shared, so an edit inside a skin shows in both
    // descriptions, while adding or removing one does not. The constructor's default language is
    // then overwritten by the source's list.
    RCPtr<LApplicationDescriptor> copy = new LApplicationDescriptor(source->mName, source->mSkins);
    copy->mLocales = source->mLocales;
    copy->mLanguage = source->mLanguage;
    return copy;
}

const RCPtr<LAppSkin>& LApplicationDescriptor::FindSkin(const AppSkinName& name) const
{
    // The result is a reference, so a failed search needs a null pointer that outlives the call.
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
    // The current language must be one of those offered; an empty list therefore fails. The
    // language and the tables are then left as they were, though the list has already been
    // replaced.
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
        // The skin's table is separate from those of its controls, so it needs its own switch.
        if (skin->GetStringTable())
            skin->GetStringTable()->locale = language;
    }
    return 0;
}

namespace
{
// Both without, or both with equal values.
bool SameFonts(const RCPtr<LFontDescriptor>& a, const RCPtr<LFontDescriptor>& b)
{
    return !a ? !b : *a == b.Get();
}

bool SameStringTables(const RCPtr<LStringTable>& a, const RCPtr<LStringTable>& b)
{
    // The current language does not count: tables with the same entries are equal even when one is
    // set to 9 and the other to 7.
    return !a ? !b : b && a->entries.size() == b->entries.size() && LStringTable::EntriesEqual(a->entries, b->entries);
}

bool SameSkins(const LAppSkin* a, const LAppSkin* b)
{
    // Two null skins are equal; a null and a real one are not.
    if (!a || !b)
        return a == b;
    if (!a->GetName().MatchesIgnoringCase(b->GetName()) || !SameFonts(a->GetFont(), b->GetFont()) ||
        !SameStringTables(a->GetStringTable(), b->GetStringTable()))
        return false;
    const RCPtrArray<LControlDescriptor>& controls = a->GetControlDescriptors();
    const RCPtrArray<LControlDescriptor>& others = b->GetControlDescriptors();
    if (controls.GetCount() != others.GetCount())
        return false;
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
        if (*controls.GetAt(i) != *others.GetAt(i))
            return false;
    return true;
}
}

// Skins are compared by position, so the same skins in another order differ. The offered languages
// and the current one are not compared.
bool LApplicationDescriptor::operator==(const LApplicationDescriptor& other) const
{
    if (!(mName == other.mName) || mSkins.GetCount() != other.mSkins.GetCount())
        return false;
    for (uint32_t i = 0; i < mSkins.GetCount(); ++i)
        if (!SameSkins(mSkins.GetAt(i)->Get(), other.mSkins.GetAt(i)->Get()))
            return false;
    return true;
}
}
