#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"

#include "Platform/Text/NumberText.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace VX
{
LMenuDescriptor::~LMenuDescriptor()
{
    SetParent(nullptr);
}

int32_t LMenuDescriptor::InsertItem(uint32_t index, const RCPtr<LMenuItemDescriptor>& item)
{
    int32_t result = mItems.InsertAt(index, item);
    if (result >= 0 && item)
        item->SetParent(RCPtr<LMenuDescriptor>(this));
    return result;
}

int32_t LMenuDescriptor::InsertNewItem(uint32_t index, const StringW& label, const StringW& commandId, bool enabled,
                                       bool checked)
{
    return InsertItem(index, RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(label, commandId, enabled, checked,
                                                                                /*separator*/ false)));
}

RCPtr<LMenuItemDescriptor> LMenuDescriptor::GetItem(uint32_t index) const
{
    return index < mItems.GetCount() ? *mItems.GetAt(index) : nullptr;
}

HRESULT LMenuDescriptor::GetItemInfo(uint32_t index, MenuItemState& state) const
{
    RCPtr<LMenuItemDescriptor> item = GetItem(index);
    if (!item)
    {
        state = MenuItemState();
        return E_INVALIDARG;
    }
    state.enabled = item->enabled;
    state.checked = item->checked;
    state.label = item->label;
    return S_OK;
}

void LMenuDescriptor::SetParent(const RCPtr<LMenuDescriptor>& parent)
{
    if (parent == mParent)
        return;
    if (parent)
        parent->AddInternalReference();
    RCPtr<LMenuDescriptor> old = mParent;
    mParent = parent;
    // The old parent's count of internal references falls before its handle goes, so that the
    // release sees the references that are really left.
    if (old)
        old->DropInternalReference();
}

HRESULT LMenuDescriptor::Clear()
{
    while (mItems.GetCount() > 0)
    {
        RCPtr<LMenuItemDescriptor> item = *mItems.GetAt(mItems.GetCount() - 1);
        if (item)
            item->SetParent(nullptr);
        mItems.RemoveLast(item);
    }
    SetParent(nullptr);
    return S_OK;
}

RCPtr<LMenuDescriptor> LMenuDescriptor::Clone() const
{
    RCPtr<LMenuDescriptor> copy(new LMenuDescriptor);
    for (uint32_t i = 0; i < mItems.GetCount(); ++i)
        if (const RCPtr<LMenuItemDescriptor>& item = *mItems.GetAt(i))
            copy->InsertItem(copy->GetItemCount(), item->CloneItem());
    return copy;
}

HRESULT LMenuDescriptor::ReleaseInternalReferences()
{
    Clear();
    return S_OK;
}

LMenuItemDescriptor::LMenuItemDescriptor(const StringW& label, const StringW& commandId, bool enabled, bool checked,
                                         bool separator)
    : label(label), commandId(commandId), enabled(enabled), checked(checked), separator(separator)
{
}

RCPtr<LMenuItemDescriptor> LMenuItemDescriptor::CloneItem() const
{
    RCPtr<LMenuItemDescriptor> copy(new LMenuItemDescriptor(label, commandId, enabled, checked, separator));
    copy->shortcutText = shortcutText;
    copy->helpText = helpText;
    for (uint32_t i = 0; i < mItems.GetCount(); ++i)
        if (const RCPtr<LMenuItemDescriptor>& item = *mItems.GetAt(i))
            copy->InsertItem(copy->GetItemCount(), item->CloneItem());
    return copy;
}

namespace
{
// One entry of a list being collected: the command id ("Group." for a sub-menu) and the text.
struct MenuEntry
{
    StringW commandId;
    StringW text;
};
using EntryList = std::vector<MenuEntry>;
using GroupMap = std::map<StringW, EntryList>;
using NumberedEntries = std::vector<std::pair<int32_t, MenuEntry>>;

// The entries numbered 0, 1, 2 ... in the order of their numbers, up to the first number missing.
// Pairs come ordered by their text, which puts "10." between "1." and "2.", so they are ordered
// by number first; of two with one number the first given counts.
EntryList InNumberOrder(NumberedEntries numbered)
{
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EntryList list;
    for (const auto& [index, entry] : numbered)
        if (index >= 0 && static_cast<size_t>(index) == list.size())
            list.push_back(entry);
    return list;
}

// Pass 1: the top-level entries and those of each group, each list kept only while its entries
// are numbered 0, 1, 2 ... without a gap.
void CollectEntries(const LMenuDescriptor::StringPairs& pairs, EntryList& topLevel, GroupMap& groups)
{
    NumberedEntries numberedTop;
    std::map<StringW, NumberedEntries> numberedGroups;
    for (const Pair<StringW, StringW>& pair : pairs)
    {
        StringArrayT parts = pair.first.Split(u".");
        if (parts.GetCount() < 2)
            continue;
        const StringW& first = *parts.GetAt(0);
        StringW group;
        int32_t index = -1;
        uint32_t commandPart = 1;
        if (!first.IsEmpty())
        {
            if (std::iswdigit(static_cast<wint_t>(first.GetString()[0])))
                index = _wtoi(first.GetString());
            else
            {
                group = first;
                index = _wtoi(parts.GetAt(1)->GetString());
                commandPart = 2;
            }
        }
        MenuEntry entry{commandPart < parts.GetCount() ? *parts.GetAt(commandPart) : StringW(), pair.second};
        if (commandPart < parts.GetCount() && pair.first.Right(1) == u".")
            entry.commandId += StringW(u".");
        (group.IsEmpty() ? numberedTop : numberedGroups[group]).emplace_back(index, entry);
    }
    topLevel = InNumberOrder(std::move(numberedTop));
    for (auto& [group, numbered] : numberedGroups)
        groups[group] = InNumberOrder(std::move(numbered));
}

// Pass 2: the items of one list into `target`; `building` holds the groups whose sub-menus are
// being built further up, so that a group inside itself is left out instead of recursing on.
void BuildMenuFromEntries(const EntryList& list, const GroupMap& groups, LMenuDescriptor& target,
                          std::set<StringW>& building)
{
    for (const MenuEntry& entry : list)
    {
        int32_t bar = entry.text.Find(StringW(u"|"));
        StringW label = bar < 0 ? entry.text : entry.text.Mid(0, bar);
        StringW help = bar < 0 ? StringW() : entry.text.Mid(bar + 1);
        RCPtr<LMenuItemDescriptor> item;
        if (entry.commandId.Right(1) == u".")
        {
            StringW group = entry.commandId.Mid(0, entry.commandId.GetLength() - 1);
            auto found = groups.find(group);
            if (found == groups.end() || building.count(group) > 0)
                continue;
            item = new LMenuItemDescriptor(label, StringW(), true, false, false);
            building.insert(group);
            BuildMenuFromEntries(found->second, groups, *item, building);
            building.erase(group);
        }
        else if (entry.commandId == u"-")
        {
            target.InsertItem(target.GetItemCount(),
                              RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(StringW(), StringW(), true, false,
                                                                                 /*separator*/ true)));
            continue;
        }
        else
            item = new LMenuItemDescriptor(label, entry.commandId, true, false, false);
        item->helpText = help;
        target.InsertItem(target.GetItemCount(), item);
    }
}
}

RCPtr<LMenuDescriptor> LMenuDescriptor::CreateFromStrings(const StringPairs& pairs)
{
    EntryList topLevel;
    GroupMap groups;
    CollectEntries(pairs, topLevel, groups);
    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
    std::set<StringW> building;
    BuildMenuFromEntries(topLevel, groups, *menu, building);
    return menu;
}
}
