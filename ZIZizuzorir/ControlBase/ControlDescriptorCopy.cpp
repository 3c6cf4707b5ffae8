/*
 * Starts from LControlDescriptor::Clone and replaces each part the clone still shares with the
 * source by a copy of its own; parts the source lacks stay null. Nested controls are copied
 * recursively on request.
 */
#include "ZIZizuzorir/ControlBase/ControlDescriptorCopy.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

namespace VX
{
RCPtr<LControlDescriptor> CopyControlDescriptor(const LControlDescriptor& source, NestedControls nested)
{
    RCPtr<LControlDescriptor> copy = source.Clone(StringW());
    if (source.mLayout)
        copy->mLayout = source.mLayout->Clone();
    if (source.mCreateParams)
        copy->mCreateParams = LCreateParamTable::Create(source.mCreateParams->GetParams());
    if (source.mStringTable)
        copy->mStringTable = source.mStringTable->Clone();
    if (source.mFont)
        copy->mFont = source.mFont->Clone();
    // The skin descriptor's clone shares the nested controls with the source's: each nested
    // control is copied as its parent is.
    const RCPtr<LSkinDescriptor>& skin = copy->GetSkinDescriptor();
    if (nested == NestedControls::Copied && skin && skin->GetSubControls())
    {
        const ControlDescriptorList& controls = *skin->GetSubControls();
        // Filled completely before it replaces the clone's list, so the source's list is only
        // read.
        RCPtr<ControlDescriptorList> copies = ControlDescriptorList::Create(0, controls.GetCount());
        for (uint32_t i = 0; i < controls.GetCount(); ++i)
        {
            const LControlDescriptor* control = controls.GetAt(i)->Get();
            // The recursive call uses the default, Copied, so every depth is copied. A null entry
            // stays null, which keeps the positions equal to the source's.
            copies->Add(control ? CopyControlDescriptor(*control) : nullptr);
        }
        skin->SetSubControlList(copies);
    }
    return copy;
}
}
