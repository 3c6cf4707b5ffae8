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
    // A look over the base without overrides; null without a base.
    static RCPtr<LLookDescriptor> Create(const RCPtr<LLookDescriptorBase>& base);

    // A new look over the same base, with this look's overrides unless `basesOnly`; null
    // without a base.
    RCPtr<LLookDescriptor> Clone(bool basesOnly) const;
    // Replaces the three overrides. 0.
    HRESULT SetParts(const RCPtr<LDockedPart>& clientPart, const RCPtr<LNonClientList>& nonClientList,
                     const RCPtr<LLookTextDescriptor>& textDescriptor);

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
