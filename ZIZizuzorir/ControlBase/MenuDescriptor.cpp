#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"

#include "Platform/Text/NumberText.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/System/DebugStream.h"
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

// Pass 2: the items of the lists. Each group's sub-menu is built once and copied for its other
// uses, and the whole menu stops growing at SkinLimits::kMaxMenuItems, so that groups using
// groups many times over (a few entries can describe millions of items) build a bounded menu.
class MenuBuilder
{
public:
    explicit MenuBuilder(const GroupMap& groups) : mGroups(groups) {}

    // The items of one list into `target`. A sub-menu whose group is being built further up
    // (a group inside itself), nested deeper than SkinLimits::kMaxNesting or past the item
    // bound is left out.
    void Build(const EntryList& list, LMenuDescriptor& target)
    {
        for (const MenuEntry& entry : list)
        {
            int32_t bar = entry.text.Find(StringW(u"|"));
            StringW label = bar < 0 ? entry.text : entry.text.Mid(0, bar);
            StringW help = bar < 0 ? StringW() : entry.text.Mid(bar + 1);
            RCPtr<LMenuItemDescriptor> item;
            if (entry.commandId.Right(1) == u".")
                item = SubMenu(entry.commandId.Mid(0, entry.commandId.GetLength() - 1), label);
            else if (Take(1))
                item = new LMenuItemDescriptor(entry.commandId == u"-" ? StringW() : label,
                                               entry.commandId == u"-" ? StringW() : entry.commandId, true, false,
                                               /*separator*/ entry.commandId == u"-");
            if (!item)
                continue;
            if (!item->separator)
                item->helpText = help;
            target.InsertItem(target.GetItemCount(), item);
        }
    }

    bool Truncated() const { return mTruncated; }

private:
    // A group's sub-menu as first built, and the items it holds at every level.
    struct Built
    {
        RCPtr<LMenuItemDescriptor> item;
        uint32_t items;
    };

    RCPtr<LMenuItemDescriptor> SubMenu(const StringW& group, const StringW& label)
    {
        auto found = mGroups.find(group);
        if (found == mGroups.end())
            return nullptr;
        if (mBuilding.count(group) > 0 || mBuilding.size() >= SkinLimits::kMaxNesting)
        {
            // What the groups further up build depends on where they are used: not kept.
            mVaries.insert(mBuilding.begin(), mBuilding.end());
            return nullptr;
        }
        if (auto built = mBuilt.find(group); built != mBuilt.end())
        {
            if (!Take(1 + built->second.items))
                return nullptr;
            RCPtr<LMenuItemDescriptor> copy(new LMenuItemDescriptor(label, StringW(), true, false, false));
            for (uint32_t i = 0; i < built->second.item->GetItemCount(); ++i)
                copy->InsertItem(copy->GetItemCount(), built->second.item->GetItem(i)->CloneItem());
            return copy;
        }
        if (!Take(1))
            return nullptr;
        RCPtr<LMenuItemDescriptor> item(new LMenuItemDescriptor(label, StringW(), true, false, false));
        const uint32_t before = mItems;
        mBuilding.insert(group);
        Build(found->second, *item);
        mBuilding.erase(group);
        if (mVaries.erase(group) == 0)
            mBuilt.emplace(group, Built{item, mItems - before});
        return item;
    }

    // Room for `count` more items: taken, or false (and the menu marked cut short).
    bool Take(uint64_t count)
    {
        if (mItems + count > SkinLimits::kMaxMenuItems)
        {
            mTruncated = true;
            return false;
        }
        mItems += static_cast<uint32_t>(count);
        return true;
    }

    const GroupMap& mGroups;
    std::set<StringW> mBuilding;
    std::set<StringW> mVaries;
    std::map<StringW, Built> mBuilt;
    uint32_t mItems = 0;
    bool mTruncated = false;
};
}

RCPtr<LMenuDescriptor> LMenuDescriptor::CreateFromStrings(const StringPairs& pairs)
{
    EntryList topLevel;
    GroupMap groups;
    CollectEntries(pairs, topLevel, groups);
    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
    MenuBuilder builder(groups);
    builder.Build(topLevel, *menu);
    if (builder.Truncated())
        DebugOutput::Stream() << "menu: more than " << SkinLimits::kMaxMenuItems
                              << " items described; the rest left out" << std::endl;
    return menu;
}
}
