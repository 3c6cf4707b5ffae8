// The string tables of a skin description: collected by owner from the application's skins
// and their controls, and handed to the sub-controls of a skin read from the XML storage.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <set>

namespace VX
{
void LControlDescriptor::CollectStringTables(SkinStringTables& tables) const
{
    if (mStringTable)
        tables.emplace(SkinKey{GetSkinClassName(), GetControlName()}, mStringTable);
    const ControlDescriptorList* subControls = SubControls();
    for (uint32_t i = 0; subControls && i < subControls->GetCount(); ++i)
        if (const LControlDescriptor* child = subControls->GetAt(i)->Get())
            child->CollectStringTables(tables);
}

SkinStringTables LApplicationDescriptor::GetStringTables() const
{
    SkinStringTables tables;
    for (uint32_t i = 0; i < mSkins.GetCount(); ++i)
    {
        const LAppSkin* skin = mSkins.GetAt(i)->Get();
        if (!skin || !skin->GetStringTable())
            continue;
        tables.emplace(SkinKey{StringW(), skin->GetName().mName}, skin->GetStringTable());
        const RCPtrArray<LControlDescriptor>& controls = skin->GetControlDescriptors();
        for (uint32_t c = 0; c < controls.GetCount(); ++c)
            if (const LControlDescriptor* control = controls.GetAt(c)->Get())
                control->CollectStringTables(tables);
    }
    return tables;
}

StringArrayT LApplicationDescriptor::GetAllStringIDs() const
{
    std::set<StringW> sorted;
    for (const auto& [key, table] : GetStringTables())
        for (const auto& [id, entry] : table->entries)
            sorted.insert(id);
    StringArrayT ids;
    for (const StringW& id : sorted)
        ids.AddString(id);
    return ids;
}

void AssignSubControlStringTables(const LControlDescriptor& descriptor, int32_t languageId,
                                  const SkinStringTables& tables)
{
    const RCPtr<LSkinDescriptor>& skin = descriptor.GetSkinDescriptor();
    if (!skin || !skin->GetSubControls())
        return;
    const StringW parentName = descriptor.GetControlName();
    const ControlDescriptorList& subControls = *skin->GetSubControls();
    for (uint32_t i = 0; i < subControls.GetCount(); ++i)
    {
        LControlDescriptor* child = subControls.GetAt(i)->Get();
        if (!child)
            continue;
        auto found = tables.find({parentName, child->GetControlName()});
        if (found != tables.end() && found->second)
            child->mStringTable = CopyStringTable(*found->second, languageId);
        AssignSubControlStringTables(*child, languageId, tables);
    }
}
}
