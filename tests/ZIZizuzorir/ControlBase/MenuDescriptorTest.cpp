// Menu descriptors: menus built from string-table pairs (paths, groups, help texts, separators
// and the entries left out), item information, deep copies, and a tree freed as a whole.
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using VX::LMenuDescriptor;
using VX::LMenuItemDescriptor;
using VX::RCPtr;
using VX::StringW;

// The narrow string is a temporary, so its characters are copied into the result before it goes
// away.
std::string Narrow(const StringW& text)
{
    return std::string(text.ToNarrow().GetString());
}

// The menu as text: one item per entry, "label=command" (with "|help" when there is one),
// "---" for a separator, and a sub-menu between braces.
std::string Describe(const LMenuDescriptor& menu)
{
    std::string text;
    for (uint32_t i = 0; i < menu.GetItemCount(); ++i)
    {
        RCPtr<LMenuItemDescriptor> item = menu.GetItem(i);
        if (!text.empty())
            text += ", ";
        if (item->separator)
        {
            text += "---";
            continue;
        }
        text += Narrow(item->label) + "=" + Narrow(item->commandId);
        if (!item->helpText.IsEmpty())
            text += "|" + Narrow(item->helpText);
        // An item is itself a menu, so the same function describes its sub-menu. An entry such as
        // "Edit= {...}" shows that the item opening a sub-menu has an empty command id.
        if (item->HasItems())
            text += " {" + Describe(*item) + "}";
    }
    return text;
}

RCPtr<LMenuDescriptor> FromStrings(const std::vector<std::pair<const char16_t*, const char16_t*>>& pairs)
{
    LMenuDescriptor::StringPairs list;
    for (const auto& [id, text] : pairs)
        list.Add({StringW(id), StringW(text)});
    return LMenuDescriptor::CreateFromStrings(list);
}

// An id reads as group, index and command, with the group left out at the top level. A dash as
// command makes a separator, and a name followed by a dot opens the group of that name, so
// "2.Edit." shows the entries whose ids start with "Edit.".
TEST(MenuDescriptorTest, StringPairsBuildItemsSubMenusAndSeparatorsLeavingOutWhatDoesNotFit)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char16_t*, const char16_t*>> pairs;
        std::string menu;
    };
    // Each group is read from index 0 upwards and ends at the first index that is absent: 0 and 2
    // give one item, and a list starting at 1 gives none. For a repeated index the first pair
    // wins. The order of the pairs does not matter, because entries are found by group and index.
    const std::vector<Case> cases = {
        {"items, a help text, a separator and a sub-menu",
         {{u"0.CMD_OPEN", u"Open|Opens a file"},
          {u"1.-", u""},
          {u"2.Edit.", u"Edit"},
          {u"Edit.0.CMD_COPY", u"Copy"},
          {u"Edit.1.CMD_PASTE", u"Paste"}},
         "Open=CMD_OPEN|Opens a file, ---, Edit= {Copy=CMD_COPY, Paste=CMD_PASTE}"},
        {"an index that does not follow", {{u"0.CMD_A", u"A"}, {u"2.CMD_B", u"B"}}, "A=CMD_A"},
        {"a list that does not start at 0", {{u"1.CMD_A", u"A"}}, ""},
        {"a repeated index", {{u"0.CMD_A", u"A"}, {u"0.CMD_B", u"B"}}, "A=CMD_A"},
        {"an id without a dot", {{u"CMD_A", u"A"}}, ""},
        {"an id with an empty first part", {{u".CMD_A", u"A"}}, ""},
        {"a sub-menu without its group", {{u"0.Sub.", u"Sub"}}, ""},
        {"an empty help text", {{u"0.CMD_SAVE", u"Save|"}}, "Save=CMD_SAVE"},
        {"a group entry without command id", {{u"0.G.", u"G"}, {u"G.0", u"Plain"}}, "G= {Plain=}"},
        {"ids that end in their index", {{u"0.CMD_A", u"A"}, {u"1.", u"One"}, {u"1..", u"Dots"}}, "A=CMD_A"},
        {"parts after the command id", {{u"0.CMD_A.extra", u"A"}}, "A=CMD_A"},
        {"groups in any order of the pairs",
         {{u"Sub.0.CMD_B", u"B"}, {u"0.Sub.", u"Sub"}, {u"Sub.1.Deeper.", u"Deeper"}, {u"Deeper.0.CMD_C", u"C"}},
         "Sub= {B=CMD_B, Deeper= {C=CMD_C}}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RCPtr<LMenuDescriptor> menu = FromStrings(c.pairs);
        // Pairs that yield no item still produce a menu, an empty one, and not null.
        ASSERT_TRUE(menu);
        EXPECT_EQ(Describe(*menu), c.menu);
    }
}

TEST(MenuDescriptorTest, AGroupInsideItselfIsLeftOutInsteadOfRecursing)
{
    // The entry that leads back to the group being built is dropped, and its neighbour stays.
    EXPECT_EQ(Describe(*FromStrings({{u"0.Loop.", u"Loop"}, {u"Loop.0.CMD_A", u"A"}, {u"Loop.1.Loop.", u"Again"}})),
              "Loop= {A=CMD_A}");
    // The way back can also lead through another group: A opens B, and B opens A again. The
    // dropped entry is index 0 of B, yet index 1 is still read, so leaving out an entry does not
    // end the group as an absent index does.
    EXPECT_EQ(Describe(*FromStrings({{u"0.A.", u"A"}, {u"A.0.B.", u"B"}, {u"B.0.A.", u"Back"}, {u"B.1.CMD_X", u"X"}})),
              "A= {B= {X=CMD_X}}");
}

// The number of items at every level of the menu.
uint32_t CountItems(const LMenuDescriptor& menu)
{
    // The menu passed in is not counted itself, just the items below it.
    uint32_t count = menu.GetItemCount();
    for (uint32_t i = 0; i < menu.GetItemCount(); ++i)
        count += CountItems(*menu.GetItem(i));
    return count;
}

TEST(MenuDescriptorTest, AGroupUsedManyTimesIsCopiedAndTheMenuStaysBounded)
{
    // A group used by two entries: each use gets a sub-menu of its own, equal to the other.
    RCPtr<LMenuDescriptor> twice = FromStrings({{u"0.G.", u"First|Help"},
                                                {u"1.G.", u"Second"},
                                                {u"G.0.CMD_A", u"A"},
                                                {u"G.1.-", u""},
                                                {u"G.2.H.", u"H"},
                                                {u"H.0.CMD_B", u"B"}});
    EXPECT_EQ(Describe(*twice), "First=|Help {A=CMD_A, ---, H= {B=CMD_B}}, Second= {A=CMD_A, ---, H= {B=CMD_B}}");
    // Both entries name the same group, but sharing one set of items would not work: an item has a
    // single parent. The copies must be different objects, each pointing to its own sub-menu.
    EXPECT_NE(twice->GetItem(0)->GetItem(0), twice->GetItem(1)->GetItem(0));
    EXPECT_EQ(twice->GetItem(1)->GetItem(0)->GetParent(), static_cast<LMenuDescriptor*>(twice->GetItem(1).Get()));

    // 38 entries: groups G0 .. G18 each using the next twice describe 2^20 - 2 items; the menu
    // keeps the first 10000.
    LMenuDescriptor::StringPairs pairs;
    pairs.Add({StringW(u"0.G0."), StringW(u"Top")});
    for (int level = 0; level < 18; ++level)
    {
        // Level 0 yields "G0.0.G1." and "G0.1.G1.", so the number of sub-menus doubles with each
        // level while the list grows by two pairs.
        const std::string next = "G" + std::to_string(level + 1) + ".";
        for (int use = 0; use < 2; ++use)
        {
            std::string id = "G" + std::to_string(level) + "." + std::to_string(use) + "." + next;
            // The ids are plain ASCII, so widening them character by character is exact.
            pairs.Add({StringW(std::u16string(id.begin(), id.end()).c_str()), StringW(u"Sub")});
        }
    }
    // The last group has one leaf and opens nothing further, which ends the chain. With the first
    // pair and 18 × 2 in the loop this makes 38.
    pairs.Add({StringW(u"G18.0.CMD_LEAF"), StringW(u"Leaf")});
    ASSERT_EQ(38u, pairs.GetCount());
    RCPtr<LMenuDescriptor> bomb = LMenuDescriptor::CreateFromStrings(pairs);
    ASSERT_TRUE(bomb);
    EXPECT_LE(CountItems(*bomb), 10000u);
    // The lower bound matters as well: reaching the limit must cut the menu short, not throw it
    // away.
    EXPECT_GT(CountItems(*bomb), 5000u);
}

TEST(MenuDescriptorTest, ItemInfoAndInsertedItemsKeepTheirParent)
{
    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
    // Both items go in at index 0, so the second call pushes the first item to index 1. Index 5 is
    // beyond the end and gives a failure code, and the count stays at 2.
    EXPECT_EQ(menu->InsertNewItem(0, u"Second", u"CMD_2", false, true), 0);
    EXPECT_EQ(menu->InsertNewItem(0, u"First", u"CMD_1", true, false), 0);
    EXPECT_LT(menu->InsertNewItem(5, u"Far", u"CMD_3", true, false), 0);
    ASSERT_EQ(menu->GetItemCount(), 2u);
    EXPECT_EQ(menu->GetItem(1)->GetParent(), menu.Get());

    VX::MenuItemState state;
    EXPECT_EQ(menu->GetItemInfo(1, state), S_OK);
    // The two flags come back in the order in which InsertNewItem took them, false and then true
    // for this item.
    EXPECT_EQ(state, (VX::MenuItemState{false, true, u"Second"}));
    // Index 2 equals the count and is thus one past the last item. The state still held the
    // previous answer, and the failed call must reset it to its defaults.
    EXPECT_EQ(menu->GetItemInfo(2, state), E_INVALIDARG);
    EXPECT_EQ(state, VX::MenuItemState());
}

TEST(MenuDescriptorTest, ACloneCopiesEveryLevelIntoNewObjects)
{
    RCPtr<LMenuDescriptor> source = FromStrings({{u"0.Sub.", u"Sub|help"}, {u"Sub.0.CMD_A", u"A"}});
    RCPtr<LMenuItemDescriptor> sub = source->GetItem(0);
    // String pairs cannot set the shortcut text or the check mark, and Describe does not show
    // them, so they are set by hand here and compared one by one below.
    sub->GetItem(0)->shortcutText = u"Ctrl+A";
    sub->GetItem(0)->checked = true;

    RCPtr<LMenuDescriptor> copy = source->Clone();
    RCPtr<LMenuItemDescriptor> copiedSub = copy->GetItem(0);
    RCPtr<LMenuItemDescriptor> copiedLeaf = copiedSub->GetItem(0);
    EXPECT_NE(copiedSub, sub);
    EXPECT_NE(copiedLeaf, sub->GetItem(0));
    EXPECT_EQ(copiedSub->GetParent(), copy.Get());
    EXPECT_EQ(copiedLeaf->GetParent(), copiedSub.Get());
    EXPECT_EQ(Describe(*copy), Describe(*source));
    EXPECT_EQ(Narrow(copiedLeaf->shortcutText), "Ctrl+A");
    EXPECT_TRUE(copiedLeaf->checked);

    // Changing a label and adding an item in the copy would show up in the source if the two
    // shared an object at either level.
    copiedLeaf->label = u"Changed";
    copiedSub->InsertNewItem(1, u"B", u"CMD_B", true, false);
    EXPECT_EQ(Describe(*source), "Sub=|help {A=CMD_A}");
}

// An item that counts the live instances of its class.
class CountedItem : public LMenuItemDescriptor
{
public:
    explicit CountedItem(const char16_t* label) : LMenuItemDescriptor(label, u"", true, false, false) { ++live; }
    // Also runs when the last handle is one to the base class, since the base destructor is
    // virtual.
    ~CountedItem() override { --live; }
    static int live;
};
// The count is shared by the whole program and not reset, so the checks for exact numbers rely on
// no other counted item being alive.
int CountedItem::live = 0;

TEST(MenuDescriptorTest, ATreeGoesWithItsLastOutsideHandleAlthoughItemsPointBack)
{
    {
        RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
        // The local handle and the menu both hold this item. At the end of the block both locals
        // go, which leaves nothing outside the tree holding on to it.
        RCPtr<LMenuItemDescriptor> sub(new CountedItem(u"Sub"));
        menu->InsertItem(0, sub);
        sub->InsertItem(0, RCPtr<LMenuItemDescriptor>(new CountedItem(u"Leaf")));
        menu->InsertItem(1, RCPtr<LMenuItemDescriptor>(new CountedItem(u"Other")));
        EXPECT_EQ(CountedItem::live, 3);
    }
    // Items point back to their parents. If those pointers counted as references, parent and child
    // would keep each other alive and the count would stay above 0.
    EXPECT_EQ(CountedItem::live, 0);

    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
    menu->InsertItem(0, RCPtr<LMenuItemDescriptor>(new CountedItem(u"Kept")));
    RCPtr<LMenuItemDescriptor> kept = menu->GetItem(0);
    EXPECT_EQ(menu->Clear(), S_OK);
    EXPECT_EQ(menu->GetItemCount(), 0u);
    // An item held from outside outlives its menu. Clear has to reset its parent pointer, which
    // would otherwise dangle once the menu is released in the next step.
    EXPECT_EQ(kept->GetParent(), nullptr);
    menu = nullptr;
    EXPECT_EQ(CountedItem::live, 1);
}
}
