// Panels of the fixture skin: Tab and Shift+Tab within and out of a nested panel, wrapping in
// the root panel, Ctrl+Tab, children that cannot take the focus, and keys relayed to and
// passed up from the children.
#include "tests/ZIZizuzorir/Controls/ControlFixture.h"

#include "ZIZizuzorir/ControlBase/ControlRecords.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

namespace
{
using namespace ControlTests;
using ControlTest::Narrow;

constexpr uint32_t kTab = 0x20090000, kShift = 0x02000000, kCtrl = 0x01000000;

// A Tab (with the modifier bits) that `from` did not use.
RCPtr<LKeyParam> TabFrom(const RCPtr<LControl>& from, uint32_t modifiers = 0)
{
    KeyCode key;
    key.code = kTab | modifiers;
    RCPtr<LKeyParam> param(new LKeyParam(key));
    param->visited.Add(from);
    return param;
}

std::vector<std::string> Route(const LKeyParam& key)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < key.visited.GetCount(); ++i)
        names.push_back(Narrow((*key.visited.GetAt(i))->GetName()));
    return names;
}

class PanelTest : public ControlFixture
{
protected:
    // The name of the control holding the focus; empty when none.
    std::string Focused()
    {
        RCPtrArray<LControl> all;
        top->GetDescendants(all);
        for (uint32_t i = 0; i < all.GetCount(); ++i)
            if ((*all.GetAt(i))->HasFocus())
                return Narrow((*all.GetAt(i))->GetName());
        return "";
    }
    // Moves the focus to the control and sends it a Tab it does not use.
    std::string TabAt(const char* path, uint32_t modifiers = 0)
    {
        RCPtr<LControl> from = Find(path);
        from->SetFocus(true);
        EXPECT_TRUE(from->HasFocus()) << path;
        from->GetParent()->MoveFocus(TabFrom(from, modifiers));
        return Focused();
    }
};

TEST_F(PanelTest, TabMovesOnInTabOrderOutOfANestedPanelAndWrapsInTheRootPanel)
{
    const struct
    {
        const char* from;
        uint32_t modifiers;
        const char* to;
    } cases[] = {
        {"toggle", 0, "repeat"},
        {"radioBlank", 0, "innerA"}, // into the nested panel, its first child
        {"inner/innerA", 0, "innerB"},
        {"inner/innerB", 0, "last"},            // out of it: the next control after the panel
        {"last", 0, "toggle"},                  // the root panel wraps; labels are skipped
        {"inner/innerA", kShift, "radioBlank"}, // backwards out of it: the previous control
        {"last", kShift, "innerB"},             // backwards into it: its last child
        {"toggle", kShift, "last"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TabAt(c.from, c.modifiers), c.to) << c.from << (c.modifiers ? " with Shift" : "");
}

TEST_F(PanelTest, CtrlTabIsNeverUsedInsideAPanelAndClimbsToTheRoot)
{
    RCPtr<LControl> innerA = Find("inner/innerA");
    innerA->SetFocus(true);
    RCPtr<LKeyParam> key = TabFrom(innerA, kCtrl);
    innerA->GetParent()->MoveFocus(key);
    EXPECT_EQ(Route(*key), (std::vector<std::string>{"innerA", "inner", "mainControl"}));
    EXPECT_EQ(Focused(), "innerA");
}

TEST_F(PanelTest, APanelWhoseChildrenCannotTakeTheFocusPassesTheTabOn)
{
    // A Tab from a child that has gone: each child is tried once, then the parent's turn.
    RCPtr<LControl> inner = Find("inner");
    Find("inner/innerA")->SetVisible(false);
    Find("inner/innerB")->SetEnabled(false);
    RCPtr<LKeyParam> key = TabFrom(Find("inner/innerA"));
    Find("toggle")->SetFocus(true);
    inner->MoveFocus(key);
    EXPECT_EQ(Route(*key), (std::vector<std::string>{"innerA", "inner"}));
    EXPECT_EQ(Focused(), "last");
}

// Listens for a panel's sibling keys and uses the ones it is told to.
class SiblingKeyUser : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        auto* param = dynamic_cast<LSiblingKeyParam*>(notification->GetParameter().Get());
        if (!param)
            return;
        heard.push_back(param->key.code);
        if (param->key.code == usedKey)
            param->passOn = 0;
    }
    uint32_t usedKey = 0;
    std::vector<uint32_t> heard;
};

TEST_F(PanelTest, AKeyASiblingLeftUnusedReachesTheChildrenOfANestedPanel)
{
    RCPtr<SiblingKeyUser> user(new SiblingKeyUser);
    user->usedKey = 0x20410000; // A
    user->Register(Find("inner"), u"NID_SIBLING_KEY", 0);
    RCPtr<LControl> toggle = Find("toggle");
    for (uint32_t code : {0x20410000u, 0x20420000u})
    {
        KeyCode key;
        key.code = code;
        RCPtr<LKeyParam> param(new LKeyParam(key));
        param->visited.Add(toggle);
        EXPECT_EQ(top->PostSiblingKey(param), code == user->usedKey ? S_OK : S_FALSE);
    }
    EXPECT_EQ(user->heard, (std::vector<uint32_t>{0x20410000u, 0x20420000u}));
    user->UnregisterAll();
}

TEST_F(PanelTest, AKeyNobodyUsesClimbsThePanelsWithItsRoute)
{
    RCPtr<LPanel> inner = Get<LPanel>("inner");
    EXPECT_EQ(inner->OnKeyDown(TabFrom(top)), 1) << "a panel uses no key itself";
    KeyCode key;
    key.code = 0x20430000; // C
    RCPtr<LKeyParam> param(new LKeyParam(key));
    param->visited.Add(Find("inner/innerA"));
    inner->OnKeyUp(param);
    EXPECT_EQ(Route(*param), (std::vector<std::string>{"innerA", "inner"}));
}
}
