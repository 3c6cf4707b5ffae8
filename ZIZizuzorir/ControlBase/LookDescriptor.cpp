#include "ZIZizuzorir/ControlBase/LookDescriptor.h"

namespace VX
{
RCPtr<LLookDescriptor> LLookDescriptor::Create(const RCPtr<LLookDescriptorBase>& base)
{
    if (!base)
        return nullptr;
    RCPtr<LLookDescriptor> look(new LLookDescriptor);
    look->mBase = base;
    return look;
}

RCPtr<LLookDescriptor> LLookDescriptor::Clone(bool basesOnly) const
{
    RCPtr<LLookDescriptor> copy = Create(mBase);
    if (copy && !basesOnly)
        copy->SetParts(mClientPart, mNonClientList, mTextDescriptor);
    return copy;
}

HRESULT LLookDescriptor::SetParts(const RCPtr<LDockedPart>& clientPart, const RCPtr<LNonClientList>& nonClientList,
                                  const RCPtr<LLookTextDescriptor>& textDescriptor)
{
    mClientPart = clientPart;
    mNonClientList = nonClientList;
    mTextDescriptor = textDescriptor;
    return 0;
}

StringW LLookDescriptor::ToString() const
{
    return mBase ? mBase->ToString() : StringW();
}
}
