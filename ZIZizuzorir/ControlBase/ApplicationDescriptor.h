#pragma once
// VX::LApplicationDescriptor: the in-memory root of an application's skin: its name, its
// application skins, the languages its string tables offer and the current one. GUI thread
// only.
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/SkinStringTables.h"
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
    // A new descriptor with the source's name, languages and current language, holding the very
    // skin objects of the source in its own array: an editor works on the copy's skin list and
    // compares it with the source, while a change inside a skin shows through both. A null
    // source gives a null handle.
    static RCPtr<LApplicationDescriptor> Clone(const RCPtr<LApplicationDescriptor>& source);

    // The skin of that name and suffixes (names and suffixes ignoring case, the same number of
    // suffixes); of several the last. A null handle when none matches. The handle is the
    // skin's slot, read-only: the null one is shared.
    const RCPtr<LAppSkin>& FindSkin(const AppSkinName& name) const;
    // Offers the languages; when the current one is among them it becomes the language of
    // every skin's string table and of its controls' and their direct sub-controls' tables, 0.
    // E_FAIL when it is not: the list is replaced all the same, the language stays.
    HRESULT SetLocales(const Array<uint32_t>& languageIds, uint32_t currentLanguageId);

    // The skin whose full name (name and suffixes) is the text exactly; of several the last.
    // Null when none.
    RCPtr<LAppSkin> FindSkinByFullName(const StringW& fullName) const;
    // Walks a path of names: an application skin's full name (FindSkinByFullName),
    // a control of that skin, then a sub-control of each one before. Each descriptor found is
    // appended to `out`, which is cleared first. 0; E_INVALIDARG for fewer than two names;
    // E_FAIL at the first name not found.
    HRESULT ResolveControlPath(const StringArrayT& names, RCPtrArray<LControlDescriptor>& out) const;

    // Every string table of the application: each skin's own under (empty, the skin's name),
    // then those of its controls at every depth under (skin class, control name); of tables
    // under one key the first stays.
    SkinStringTables GetStringTables() const;
    // The ids of every table of GetStringTables, each once, ascending by code units.
    StringArrayT GetAllStringIDs() const;
    // The same name (exactly) and skin by skin: names and suffixes equal ignoring case, equal
    // fonts and string tables (or both without), the same control descriptors in the same
    // order.
    bool operator==(const LApplicationDescriptor& other) const;

    const StringW& GetName() const { return mName; }
    void SetName(const StringW& name) { mName = name; }
    const RCPtrArray<LAppSkin>& GetSkins() const { return mSkins; }
    // The skin list, for the skin editor to add and remove skins in place.
    RCPtrArray<LAppSkin>& GetSkins() { return mSkins; }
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

// Gives each sub-control of the descriptor, at every depth, a copy in the language of the table
// the map holds under (its parent's control name, its control name), when there is one.
void AssignSubControlStringTables(const LControlDescriptor& descriptor, int32_t languageId,
                                  const SkinStringTables& tables);
}
