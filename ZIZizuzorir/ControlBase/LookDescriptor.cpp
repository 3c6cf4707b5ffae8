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

StringW LLookDescriptor::ToString() const
{
    return mBase ? mBase->ToString() : StringW();
}
}
