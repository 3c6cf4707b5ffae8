// What a control makes of its string table's "CONTEXT_MENU" entries, its tool tip made from the
// skin's "toolTip" (one at a time, nothing without text or description), a context menu
// without the skin's "contextMenu", and the base's answer on menu item states.
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include "ZIZizuzorir/Controls/ToolTip.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace
{
using namespace SkinnedTests;

std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// The menu as "label=command" items, sub-menus between braces.
std::string MenuText(const LMenuDescriptor& menu)
{
    std::string text;
    // An empty menu gives an empty string, which is how a test tells one menu without items from
    // no menu at all.
    for (uint32_t i = 0; i < menu.GetItemCount(); ++i)
    {
        RCPtr<LMenuItemDescriptor> item = menu.GetItem(i);
        text += (text.empty() ? "" : ", ") + Narrow(item->label) + "=" + Narrow(item->commandId);
        // An item with a sub-menu is itself a menu, so the same function writes it. A label "More"
        // with no command and one entry comes out as "More= {A=NID_A}".
        if (item->HasItems())
            text += " {" + MenuText(*item) + "}";
    }
    return text;
}

// A tool tip that writes down its activations.
class ProbeToolTip : public LToolTip
{
public:
    using LToolTip::LToolTip;
    // Writes to the log and does not call the base, so the base's activation plays no part in
    // these tests.
    HRESULT Activate() override
    {
        log.push_back("activate " + Narrow(GetText()));
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        log.push_back("deactivate " + Narrow(GetText()));
        // The removal is deferred, so after Deactivate the tool tip can still be among its
        // parent's children. The tool tip test relies on that gap when it asks for a new one.
        return GetParent()->RemoveChildDeferred(RCPtr<LControl>(this));
    }
    static std::vector<std::string> log;
};
// Static, because the tool tips are made by the factory and the test has no pointer to them. SetUp
// clears it, or entries from an earlier test would remain.
std::vector<std::string> ProbeToolTip::log;

RCPtr<LControl> CreateProbeToolTip(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<ProbeToolTip>(parent, descriptor);
}

class ControlMenusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ProbeToolTip::log.clear();
        // Makes the factory build a ProbeToolTip for a descriptor of class "Test.ToolTip", the
        // class the tool tip test gives its "toolTip".
        app->factory->RegisterControlCreateFunction(u"Test.ToolTip", CreateProbeToolTip);
    }
    // A control made from a descriptor with those strings, in a skin that holds `others` too.
    RCPtr<LControl> Make(const std::map<std::u16string, std::u16string>& strings,
                         std::vector<RCPtr<LControlDescriptor>> others = {})
    {
        RCPtr<LControlDescriptor> descriptor = Describe(u"control", {0, 0, 100, 50});
        // With no strings the descriptor gets no string table at all, which is a different case
        // from a table without menu entries.
        if (!strings.empty())
            SetStrings(descriptor, strings);
        others.insert(others.begin(), descriptor);
        // The skin has to be in use before the control looks for "toolTip" or "contextMenu" in it.
        app->UseSkins(Application({{u"Main", others}}));
        return LControl::Create<StepControl>(nullptr, descriptor);
    }
    std::vector<std::string> BuiltMenus(const RCPtr<LControl>& control)
    {
        RCPtrArray<LMenuDescriptor> menus;
        // The base answers S_FALSE whether or not it added menus, so only the array tells what was
        // built.
        EXPECT_EQ(control->BuildMenuDescriptor(menus), S_FALSE);
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < menus.GetCount(); ++i)
            texts.push_back(MenuText(**menus.GetAt(i)));
        return texts;
    }

    std::optional<SkinnedApplication> app{std::in_place};
};

TEST_F(ControlMenusTest, TheStringTableGivesOneMenuOrOneMenuPerGroupInNameOrder)
{
    using Menus = std::vector<std::string>;
    // The entries start at 1, so the search for item 0 ends at once. One menu is still added, but
    // it is empty.
    EXPECT_EQ(BuiltMenus(Make({{u"CONTEXT_MENU.1.New", u"New"}, {u"CONTEXT_MENU.2.Open", u"Open"}})), Menus{""})
        << "items are numbered from 0";
    EXPECT_EQ(BuiltMenus(Make({{u"CONTEXT_MENU.0.New", u"New"}, {u"CONTEXT_MENU.1.Open", u"Open"}})),
              Menus{"New=New, Open=Open"});
    // "EDIT" comes before "FILE" by name. The last part of each id becomes the item's command,
    // here NID_COPY and NID_NEW.
    EXPECT_EQ(BuiltMenus(Make({{u"CONTEXT_MENU_FILE.0.NID_NEW", u"New"}, {u"CONTEXT_MENU_EDIT.0.NID_COPY", u"Copy"}})),
              (Menus{"Copy=NID_COPY", "New=NID_NEW"}));
    EXPECT_EQ(BuiltMenus(Make({{u"CONTEXT_MENU.0.NID_A", u"A"}, {u"CONTEXT_MENU_EDIT.0.NID_COPY", u"Copy"}})),
              Menus{"A=NID_A"})
        << "the first form alone counts";
    EXPECT_EQ(BuiltMenus(Make({{u"CONTEXT_MENU_F.0.NID_F", u"F"}, {u"CONTEXT_MENU_FILE.0.NID_NEW", u"New"}})),
              (Menus{"F=NID_F", "New=NID_NEW"}))
        << "a group whose name begins another's keeps to its own entries";
    // Without any "CONTEXT_MENU" id there is no menu, not even an empty one.
    EXPECT_EQ(BuiltMenus(Make({{u"OTHER", u"x"}})), Menus{});

    // The table orders its ids as text, "10" between "1" and "2"; a menu, and a sub-menu, of
    // twelve items keeps them all in the order of their numbers.
    std::map<std::u16string, std::u16string> twelve;
    std::string expected, expectedSub;
    for (int i = 0; i < 12; ++i)
    {
        std::string n = std::to_string(i);
        std::u16string n16(n.begin(), n.end());
        bool sub = i == 10;
        // Item 10 ends in "More" where the others have a command. The ids that start with
        // "CONTEXT_MENU.More." then supply the items of its sub-menu.
        twelve[u"CONTEXT_MENU." + n16 + (sub ? u".More." : u".NID_" + n16)] = u"I" + n16;
        twelve[u"CONTEXT_MENU.More." + n16 + u".NID_S" + n16] = u"S" + n16;
        // The text of the sub-menu is complete only after the loop, so "{}" holds its place until
        // then. Item 10 ends up as "I10= {S0=NID_S0, ...}", with no command.
        expected += (i ? ", I" : "I") + n + "=" + (sub ? "{}" : "NID_" + n);
        expectedSub += (i ? ", S" : "S") + n + "=NID_S" + n;
    }
    expected.replace(expected.find("{}"), 2, " {" + expectedSub + "}");
    EXPECT_EQ(BuiltMenus(Make(twelve)), Menus{expected});
    EXPECT_EQ(BuiltMenus(Make({})), Menus{}) << "no string table";
}

TEST_F(ControlMenusTest, AToolTipIsMadeFromTheSkinOneAtATimeAndOnlyWithText)
{
    RCPtr<LControlDescriptor> toolTip(new LControlDescriptor(u"Test.ToolTip", u"toolTip", u"", u"Main"));
    RCPtr<LControl> silent = Make({}, {toolTip});
    // Having no text is not an error: the call succeeds and adds no child.
    EXPECT_EQ(silent->CreateToolTip(true), S_OK);
    EXPECT_EQ(silent->GetChildren().GetCount(), 0u) << "no tool-tip text";

    RCPtr<LControl> control = Make({{u"TOOLTIP", u"Hint"}}, {toolTip});
    EXPECT_EQ(control->CreateToolTip(true), S_OK);
    EXPECT_EQ(control->CreateToolTip(false), S_OK);
    EXPECT_EQ(control->CreateToolTip(true), S_OK) << "while the first one waits for its removal";
    EXPECT_EQ(control->CreateToolTip(true), S_OK) << "while the second one shows";
    // The four calls give one entry each. The third is served although the first tool tip is still
    // waiting to be removed, and the fourth brings no "deactivate" before it. Only one child is
    // left at the end.
    EXPECT_EQ(ProbeToolTip::log,
              (std::vector<std::string>{"activate Hint", "deactivate Hint", "activate Hint", "activate Hint"}));
    EXPECT_EQ(control->GetChildren().GetCount(), 1u);
    EXPECT_TRUE(control->GetPart<ProbeToolTip>(u"toolTip"));

    RCPtr<LControl> withoutSkin = Make({{u"TOOLTIP", u"Hint"}});
    EXPECT_EQ(withoutSkin->CreateToolTip(true), S_OK);
    EXPECT_EQ(withoutSkin->ShowContextMenu(RCPtr<LMenuDescriptor>(new LMenuDescriptor)), S_OK);
    EXPECT_EQ(withoutSkin->GetChildren().GetCount(), 0u) << "no \"toolTip\" or \"contextMenu\" in the skin";

    // It has the right name but is an ordinary control, so the name alone does not make it usable
    // as a menu.
    RCPtr<LControlDescriptor> notAMenu = Describe(u"contextMenu", {0, 0, 10, 10});
    RCPtr<LControl> wrongType = Make({}, {notAMenu});
    EXPECT_EQ(wrongType->ShowContextMenu(RCPtr<LMenuDescriptor>(new LMenuDescriptor)), S_OK);
    EXPECT_EQ(wrongType->GetChildren().GetCount(), 0u) << "a \"contextMenu\" that is no popup menu";
}

TEST_F(ControlMenusTest, TheBaseLeavesAMenuItemsStateAsItIs)
{
    RCPtr<LControl> control = Make({});
    MenuItemState state{true, false, u"Copy"};
    // What the caller puts into the state beforehand survives the base's answer, so defaults can
    // be filled in before the call.
    EXPECT_EQ(control->GetMenuCommandState(nullptr, 0, u"NID_EDIT_COPY_REQ", state), S_FALSE);
    EXPECT_EQ(state, (MenuItemState{true, false, u"Copy"}));
}
}
