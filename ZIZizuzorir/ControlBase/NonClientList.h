#pragma once
// VX::LNonClientList: the frame a look draws around a control's client area, a set of docked
// parts kept sorted (the order they are drawn in). Lists are interned in one process-wide
// registry sorted by value: the same docked parts and name give one object. Named lists carry
// their skin name, anonymous ones "*" followed by their key text. One shared empty list, with
// the empty name and no parts, lives outside the registry for the whole process. GUI thread
// only.
#include "ZIZizuzorir/ControlBase/DockedPart.h"
#include "ZIZizuzorir/Utilities/Storage/ConstRCPtrArray.h"

namespace VX
{
class LNonClientList : public virtual LRefCountedObject
{
public:
    // Holds each docked part that is not null, sorted (equal ones in the order given).
    LNonClientList(const StringW& name, const IArray<RCPtr<LDockedPart>>& dockedParts);

    // The shared empty list.
    static const RCPtr<LNonClientList>& GetEmpty();
    // The registered list of these docked parts, else a new anonymous one. Never null.
    static RCPtr<LNonClientList> FindOrCreate(const IArray<RCPtr<LDockedPart>>& dockedParts);
    // The list registered under the name when it has these parts; an anonymous one of these
    // parts, which takes the name; else a new one under the name. The empty name with no parts
    // gives the shared empty list. Null for a name beginning with "*", the empty name with
    // parts, and a name registered with other parts.
    static RCPtr<LNonClientList> RegisterNamed(const StringW& name, const IArray<RCPtr<LDockedPart>>& dockedParts);
    // The first registered list of exactly that name; else, when asked to, what the skin
    // storage gives for it.
    static RCPtr<LNonClientList> FindByName(const StringW& name, bool askStorage);
    // The names of the registry (without anonymous ones unless asked) and of the skin storage,
    // each once, sorted by code units; the count.
    static int32_t GetNames(StringArrayT& names, bool includeAnonymous);
    // E_INVALIDARG for a new name that is empty, anonymous or in use (also in the storage);
    // E_FAIL when no registered list has the old name; else S_OK.
    static HRESULT Rename(const StringW& oldName, const StringW& newName);
    // Puts each list's docked parts, then the registry, back in order after a visual part
    // descriptor's name changed.
    static void SortRegistry();

    // As many docked parts, the same object at every index; false for null.
    bool HasSameParts(const LNonClientList* other) const;
    // HasSameParts and the names equal ignoring case.
    bool IsSame(const LNonClientList* other) const;
    // The registry order: fewer parts first, then part by part, then the names ignoring case.
    bool IsLess(const LNonClientList* other) const;

    // The docked parts' key texts, sorted by code units, joined without separator.
    StringW ToString() const override;
    // Takes the list out of the registry: S_OK when nobody but the caller holds it then.
    HRESULT ReleaseInternalReferences() override;

    const StringW& GetName() const { return mName; }
    const ConstRCPtrArray<LDockedPart>& GetDockedParts() const { return mDockedParts; }

private:
    friend class SkinRegistry<LNonClientList>;

    ~LNonClientList() override;
    bool IsNotAfter(const LNonClientList& candidate) const { return IsSame(&candidate) || IsLess(&candidate); }
    bool IsEquivalent(const LNonClientList& other) const { return HasSameParts(&other); }

    StringW mName;
    ConstRCPtrArray<LDockedPart> mDockedParts;
};
}
