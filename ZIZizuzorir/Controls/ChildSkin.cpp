#include "ZIZizuzorir/Controls/ChildSkin.h"

#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"

namespace VX
{
RCPtr<LSkinDescriptor> MakeChildSkin(const StringW& className, const StringW& controlName, const StringW& skinName)
{
    if (!skinName.IsEmpty())
        return LSkinDescriptor::FindAndClone(className, skinName);
    RCPtr<LSkinDescriptor> skin =
        LSkinDescriptor::Create(className + StringW(u":") + controlName, className, StringW(), StringW(), StringW());
    RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, 1);
    StringArrayT names;
    // The names come sorted, the storage's among them: a look it lists but has not given yet is
    // asked of it.
    LLookDescriptorBase::GetNames(names, /*includeAnonymous*/ false);
    LeaveOutSkinEditorRecords(names);
    if (names.GetCount() > 0)
        if (RCPtr<LLookDescriptorBase> base = LLookDescriptorBase::FindByName(*names.GetAt(0), /*askStorage*/ true))
            looks->Add(LLookDescriptor::Create(base));
    skin->SetLookDescriptors(looks);
    return skin;
}
}
