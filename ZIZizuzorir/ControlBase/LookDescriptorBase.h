#pragma once
// VX::LLookDescriptorBase: one appearance of a control: a client part that fills the control
// (inside its offsets), an optional non-client list docked around it and an optional label
// text placement. Looks are interned in one process-wide registry sorted so that equivalent
// looks (the same parts) sit side by side, ordered by name: a look the skin names is
// registered under that name, one built only from parts is named "*" followed by its key
// text. GUI thread only.
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"

namespace VX
{
class LLookDescriptorBase : public virtual LRefCountedObject
{
public:
    // Holds the parts; does not register.
    LLookDescriptorBase(const StringW& name, const RCPtr<LDockedPart>& clientPart,
                        const RCPtr<LNonClientList>& nonClientList, const RCPtr<LLookTextDescriptor>& textDescriptor);

    // The first registered look of exactly that name; else, when asked to, what the skin
    // storage gives for it (maybe null).
    static RCPtr<LLookDescriptorBase> FindByName(const StringW& name, bool askStorage);
    // The registered look equivalent to these parts, else a new anonymous one; null without a
    // client part.
    static RCPtr<LLookDescriptorBase> FindOrCreate(const RCPtr<LDockedPart>& clientPart,
                                                   const RCPtr<LNonClientList>& nonClientList,
                                                   const RCPtr<LLookTextDescriptor>& textDescriptor);
    // The look registered under the name when it is equivalent; an anonymous equivalent one,
    // which takes the name; else a new one under the name. Null for the empty name, a name
    // beginning with "*", no client part, and a name taken by a look that is not equivalent.
    static RCPtr<LLookDescriptorBase> RegisterNamed(const StringW& name, const RCPtr<LDockedPart>& clientPart,
                                                    const RCPtr<LNonClientList>& nonClientList,
                                                    const RCPtr<LLookTextDescriptor>& textDescriptor);
    // Inserts the look at its sorted place as it is, without looking for an equivalent or a
    // name already registered: a skin reader's look whose definition has ended.
    static void InsertIntoRegistry(const RCPtr<LLookDescriptorBase>& look);
    // The names of the registry (without anonymous ones unless asked) and of the skin storage,
    // each once, sorted by code units; the count.
    static int32_t GetNames(StringArrayT& names, bool includeAnonymous);
    // E_INVALIDARG for a new name that is empty, anonymous or in use (also in the storage);
    // E_FAIL when no registered look has the old name; else S_OK.
    static HRESULT Rename(const StringW& oldName, const StringW& newName);
    // Puts the registry back in order after a name its looks sort by changed (a visual part
    // descriptor's or a non-client list's).
    static void SortRegistry();

    // Client parts (same values), non-client lists (same) and text descriptors (equal) pairwise
    // both null or alike; names do not count. False for null.
    bool IsEquivalent(const LLookDescriptorBase* other) const;
    // Whether the parts are this look's, the text's font left aside (a skin file keeps none: a
    // look's text is drawn in its control's font).
    bool DrawsAs(const RCPtr<LDockedPart>& clientPart, const RCPtr<LNonClientList>& nonClientList,
                 const RCPtr<LLookTextDescriptor>& textDescriptor) const;
    // The text without a font of its own; null for null.
    static RCPtr<LLookTextDescriptor> WithoutFont(const RCPtr<LLookTextDescriptor>& textDescriptor);
    // Client part, non-client list, text descriptor (none first in each), then the name.
    bool IsLess(const LLookDescriptorBase* other) const;
    // Equivalent with the same name (case-sensitive), or IsLess.
    bool IsLessOrSame(const LLookDescriptorBase* other) const;

    // The client part's key, then ":" and the non-client list's name when there is one, then ":"
    // and the text descriptor's key when there is one.
    StringW ToString() const override;
    // Takes the look out of the registry: S_OK when nobody but the caller holds it then.
    HRESULT ReleaseInternalReferences() override;

    const StringW& GetName() const { return mName; }
    const RCPtr<LDockedPart>& GetClientPart() const { return mClientPart; }
    const RCPtr<LNonClientList>& GetNonClientList() const { return mNonClientList; }
    const RCPtr<LLookTextDescriptor>& GetTextDescriptor() const { return mTextDescriptor; }

private:
    friend class SkinRegistry<LLookDescriptorBase>;

    ~LLookDescriptorBase() override;
    bool IsNotAfter(const LLookDescriptorBase& candidate) const { return IsLessOrSame(&candidate); }
    bool IsEquivalent(const LLookDescriptorBase& other) const { return IsEquivalent(&other); }

    StringW mName;
    RCPtr<LDockedPart> mClientPart;
    RCPtr<LNonClientList> mNonClientList;
    RCPtr<LLookTextDescriptor> mTextDescriptor;
};
}
