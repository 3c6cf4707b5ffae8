// The string tables of a skin description: collected by owner from the application's skins
// and their controls, and handed to the sub-controls of a skin read from the XML storage.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinTreeWalk.h"

#include <set>

namespace VX
{
// emplace keeps the first table stored under a key. This control's own table goes in before those
// below it, so a later control of the same class and name does not replace it.
void LControlDescriptor::CollectStringTables(SkinStringTables& tables) const
{
    if (mStringTable)
        tables.emplace(SkinKey{GetSkinClassName(), GetControlName()}, mStringTable);
    ForEachSubControl(*this, [&](const LControlDescriptor&, const LControlDescriptor& control, uint32_t) {
        if (control.mStringTable)
            tables.emplace(SkinKey{control.GetSkinClassName(), control.GetControlName()}, control.mStringTable);
    });
}

SkinStringTables LApplicationDescriptor::GetStringTables() const
{
    SkinStringTables tables;
    for (uint32_t i = 0; i < mSkins.GetCount(); ++i)
    {
        const LAppSkin* skin = mSkins.GetAt(i)->Get();
        if (!skin || !skin->GetStringTable())
            continue;
        // The empty owner marks a skin's own table and sorts it before tables with a named owner.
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
    // The set drops ids that several tables share and puts the rest in order.
    std::set<StringW> sorted;
    // The tables need no null test, since only non-null ones are collected.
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
    // The look-up key is the parent's control name and the child's, not the class name that
    // CollectStringTables uses.
    ForEachSubControl(descriptor, [&](const LControlDescriptor& parent, LControlDescriptor& child, uint32_t) {
        auto found = tables.find({parent.GetControlName(), child.GetControlName()});
        // A child without an entry keeps the table it has. A child in a shared list is visited
        // once per use, so the last parent with an entry decides its table.
        if (found != tables.end() && found->second)
            child.mStringTable = CopyStringTable(*found->second, languageId);
    });
}
}
