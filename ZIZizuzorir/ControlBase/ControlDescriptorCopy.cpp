#include "ZIZizuzorir/ControlBase/ControlDescriptorCopy.h"

#include "ZIZizuzorir/Application/StringTable.h"

namespace VX
{
RCPtr<LControlDescriptor> CopyControlDescriptor(const LControlDescriptor& source)
{
    RCPtr<LControlDescriptor> copy = source.Clone(StringW());
    if (source.mLayout)
        copy->mLayout = source.mLayout->Clone();
    if (source.mCreateParams)
        copy->mCreateParams = LCreateParamTable::Create(source.mCreateParams->GetParams());
    if (source.mStringTable)
    {
        copy->mStringTable = LStringTable::Create(source.mStringTable->entries);
        copy->mStringTable->locale = source.mStringTable->locale;
    }
    if (source.mFont)
        copy->mFont = source.mFont->Clone();
    return copy;
}
}
