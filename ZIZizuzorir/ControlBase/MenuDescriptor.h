#pragma once
// Menus described apart from the controls that show them: a tree of LMenuDescriptor objects
// whose items are LMenuItemDescriptor objects. An item is itself a menu, its own items being its
// sub-menu. Context menus, popup and main menus and the text box's edit menu are built from
// such trees, item by item or from string-table entries whose ids carry the structure as dotted
// paths.
//
// A menu's items point back at it; that link counts as an internal reference of the menu, so a
// tree goes when its last outside handle does: the release cuts the links (Clear).
//
// GUI thread only; nothing here locks.
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/Pair.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LMenuItemDescriptor;

// The state of one item as the item's owner sees and may change it before the menu shows.
struct MenuItemState
{
    bool enabled = false;
    bool checked = false;
    StringW label;

    bool operator==(const MenuItemState& other) const
    {
        return enabled == other.enabled && checked == other.checked && label == other.label;
    }
};

class LMenuDescriptor : public LTaggableObject
{
public:
    // {id, text} pairs as string tables list them.
    using StringPairs = Array<Pair<StringW, StringW>>;

    LMenuDescriptor() = default;
    ~LMenuDescriptor() override;

    // The array's insert result; on success the item's parent becomes this menu.
    int32_t InsertItem(uint32_t index, const RCPtr<LMenuItemDescriptor>& item);
    // A new item (no separator) inserted as InsertItem does.
    int32_t InsertNewItem(uint32_t index, const StringW& label, const StringW& commandId, bool enabled, bool checked);
    uint32_t GetItemCount() const { return mItems.GetCount(); }
    // Null past the end.
    RCPtr<LMenuItemDescriptor> GetItem(uint32_t index) const;
    bool HasItems() const { return mItems.GetCount() > 0; }
    // 0 with the item's enabled and check flags and label; E_INVALIDARG past the end, `state`
    // then {false, false, empty}.
    HRESULT GetItemInfo(uint32_t index, MenuItemState& state) const;

    // The menu or item holding this one; null for a root.
    LMenuDescriptor* GetParent() const { return mParent.Get(); }
    // Moves the internal reference from the old parent to the new one.
    void SetParent(const RCPtr<LMenuDescriptor>& parent);
    // Removes every item, last first, each cut from this menu before it goes, then this menu's
    // own parent link. 0.
    HRESULT Clear();
    // A deep copy: every item and sub-item copied, each copy's parent its copied menu.
    RCPtr<LMenuDescriptor> Clone() const;

    // The menu that string-table pairs describe. An id is split at "."; its first part is the
    // item's index in its list (numbered from 0, in order, without gaps) or a group name
    // followed by that index; the part after the index is the command id, "-" makes a
    // separator, and an id ending with "." names the group that makes the item's sub-menu. A
    // text "label|help" gives the item a help text. Entries that do not fit are left out, as is
    // a sub-menu whose group is missing or already being built (a group inside itself). A
    // group's sub-menu is built once and copied for its other uses; sub-menus deeper than
    // SkinLimits::kMaxNesting and items past SkinLimits::kMaxMenuItems are left out (and
    // logged). Never null: an empty menu when nothing fits.
    static RCPtr<LMenuDescriptor> CreateFromStrings(const StringPairs& pairs);

    HRESULT ReleaseInternalReferences() override;

protected:
    RCPtrArray<LMenuItemDescriptor> mItems;
    RCPtr<LMenuDescriptor> mParent;
};

class LMenuItemDescriptor : public LMenuDescriptor
{
public:
    LMenuItemDescriptor(const StringW& label, const StringW& commandId, bool enabled, bool checked, bool separator);

    // The item's own fields and, recursively, its sub-items (new objects at every level).
    RCPtr<LMenuItemDescriptor> CloneItem() const;
    // The label.
    StringW ToString() const override { return label; }

    StringW label;
    // Shown at the right of the row; a popup menu fills an empty one from the key bindings.
    StringW shortcutText;
    // Shown in the status bar while the pointer is over the item.
    StringW helpText;
    // The name of the notification the item stands for ("NID_EDIT_COPY_REQ").
    StringW commandId;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
};
}
