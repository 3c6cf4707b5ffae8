#pragma once
// VX::LLookDescriptor: one look of a skin: a registered look (its base) and three overrides of
// the base's client part, non-client list and text descriptor (null: the base's). Two shared
// objects override with "none": the empty non-client list (LNonClientList::GetEmpty) and the
// "no text" descriptor (LLookTextDescriptor::GetNoText). Not interned.
#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"

namespace VX
{
class LLookDescriptor : public LTaggableObject
{
public:
    // A look over the base without overrides; null without a base. While a look definition is
    // pending, the shared empty look instead.
    static RCPtr<LLookDescriptor> Create(const RCPtr<LLookDescriptorBase>& base);

    // The process-wide pending-look slot: the look a skin reader is defining, registered only
    // when its definition ends. While the slot holds a look no other look is made (Create and
    // Clone give the shared empty look), so a reader must empty the slot whatever way its
    // document ends.
    // A new look over the (unregistered) base, put into the slot in place of what it held.
    static RCPtr<LLookDescriptor> BeginPendingLook(const RCPtr<LLookDescriptorBase>& base);
    // Null when no definition is pending.
    static const RCPtr<LLookDescriptor>& GetPendingLook();
    // Registers the pending look's base at its sorted place in the look registry and empties
    // the slot: 0; E_FAIL, nothing registered, when the slot is empty.
    static HRESULT CommitPendingLook();
    // Empties the slot without registering anything.
    static void ClearPendingLook();
    // The look without a base that stands in for every look made while one is pending.
    static const RCPtr<LLookDescriptor>& GetEmptyLook();

    // A new look over the same base, with this look's overrides unless `basesOnly`; null
    // without a base.
    RCPtr<LLookDescriptor> Clone(bool basesOnly) const;
    // The client part, non-client list and text descriptor of the base; three nulls without a
    // base.
    void GetBaseParts(RCPtr<LDockedPart>& clientPart, RCPtr<LNonClientList>& nonClientList,
                      RCPtr<LLookTextDescriptor>& textDescriptor) const;
    // Replaces the three overrides. 0.
    HRESULT SetParts(const RCPtr<LDockedPart>& clientPart, const RCPtr<LNonClientList>& nonClientList,
                     const RCPtr<LLookTextDescriptor>& textDescriptor);

    // Whether any of the three overrides is set.
    bool HasOverrides() const { return mClientPart || mNonClientList || mTextDescriptor; }
    // What the look draws: each override in place of the base's part, the shared "none"
    // objects as none; null without either.
    RCPtr<LDockedPart> GetDrawnClientPart() const;
    RCPtr<LNonClientList> GetDrawnNonClientList() const;
    RCPtr<LLookTextDescriptor> GetDrawnTextDescriptor() const;
    // The registered look that draws as this one: the base without overrides or with overrides
    // that draw as it does; else the registered look of the drawn parts, or a new anonymous one
    // (null without a client part). The text there keeps no font of its own: a look's text is
    // drawn in its control's font.
    RCPtr<LLookDescriptorBase> GetDrawnBase() const;

    // The base's key text.
    StringW ToString() const override;

    RCPtr<LLookDescriptorBase> mBase;
    RCPtr<LDockedPart> mClientPart;
    RCPtr<LNonClientList> mNonClientList;
    RCPtr<LLookTextDescriptor> mTextDescriptor;

private:
    LLookDescriptor() = default;
    ~LLookDescriptor() override = default;
};
}
