// Keys of the focus control through a root window over a scripted native window: a control's
// own hot keys from its string table, OnKeyDown, Tab moving the focus, keys passed to the
// siblings and to the hot keys of the window and the application, and menu commands (also those
// of a context menu) forwarded to the receiver of their shortcut.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/ScriptedWindow.h"
#include "tests/support/Gui/TestApplication.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using namespace ControlTest;
using VX::KeyCode;
using VX::LControl;
using Log = std::vector<std::string>;

// A control that writes down the key stages the base calls and the simulated clicks its hot keys
// send it.
class KeyControl : public ProbeControl
{
public:
    KeyControl(const RCPtr<LControl>& parent, const VX::StringW& name) : ProbeControl(parent, name) {}
    HRESULT Initialize() override
    {
        HRESULT result = ProbeControl::Initialize();
        mHandlers->RegisterGlobalHandler(static_cast<Handler>(&KeyControl::SimulateClick), 0, u"NID_SIMULATE_CLICK");
        mHandlers->RegisterGlobalHandler(static_cast<Handler>(&KeyControl::SimulateClick), 0, u"NID_PLAY");
        return result;
    }
    int32_t OnKeyDown(const RCPtr<VX::LKeyParam>&) override
    {
        log.push_back(Narrow(mName) + " key down");
        return 1;
    }
    void OnKeyUp(const RCPtr<VX::LKeyParam>& key) override
    {
        log.push_back(Narrow(mName) + " key up");
        LControl::OnKeyUp(key);
    }
    void MoveFocus(const RCPtr<VX::LKeyParam>& key) override
    {
        log.push_back(Narrow(mName) + " move focus");
        LControl::MoveFocus(key);
    }
    int32_t SimulateClick(const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>& notification,
                          int32_t)
    {
        auto offer = RCPtr<VX::LSiblingKeyParam>::Downcast(notification->GetParameter());
        log.push_back(Narrow(mName) + " " + Narrow(notification->GetName()) + " of " +
                      (offer ? Narrow(KeyCode::ToString(offer->key)) : std::string("no key")));
        return 1;
    }
    void SetWantsTab(bool wants) { mWantsTab = wants; }
};

// Writes down the names of the notifications it hears, after its own name.
class NameListener : public VX::LNotificationClient
{
public:
    NameListener(const std::string& name, Log& heard) : name(name), heard(heard) {}
    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>&,
                             const RCPtr<VX::LNotification>& notification) override
    {
        heard.push_back(name + " " + Narrow(notification->GetName()));
    }
    const std::string name;
    Log& heard;
};

KeyCode Key(const char16_t* text)
{
    return KeyCode::FromString(text);
}

class KeyInput : public testing::Test
{
protected:
    void SetUp() override
    {
        services.active = true;
        window = new VX::LRootWindow(nullptr, &services);
        window->SetDistributor(window);
        panel = Make(nullptr, u"panel", {0, 0, 200, 100});
        window->SetRootControl(panel);
        Place(panel, {0, 0, 200, 100});
        button = Make(panel, u"button", {10, 10, 50, 20}, {{u"LHK.NID_SIMULATE_CLICK", u"VKEY_RETURN"}});
        player = Make(panel, u"player", {70, 10, 50, 20}, {{u"LHK.NID_PLAY", u"VKEY_F5"}});
        plain = Make(panel, u"plain", {130, 10, 50, 20});
        window->GetHotKeys()->hotKeyMap.AddBinding(Key(u"Ctrl+VKEY_S"), u"NID_WINDOW_SAVE");
        app->GetHotKeyManager()->hotKeyMap.AddBinding(Key(u"Ctrl+VKEY_S"), u"NID_APP_SAVE");
        app->GetHotKeyManager()->hotKeyMap.AddBinding(Key(u"VKEY_F6"), u"NID_APP_ONLY");
        for (const WCHAR* name : {u"NID_WINDOW_SAVE", u"NID_APP_SAVE", u"NID_APP_ONLY", u"NID_SAVE"})
        {
            window->RegisterClient(windowListener, name, 0);
            VX::GetApplicationNotificationCenter()->RegisterClient(appListener, name, 0);
        }
    }
    void TearDown() override
    {
        window->UnregisterClientAll(windowListener);
        VX::GetApplicationNotificationCenter()->UnregisterClientAll(appListener);
        window->ReleaseInternalReferences();
    }

    // A created control at the rectangle, focusable, with the strings as its string table.
    static RCPtr<KeyControl> Make(const RCPtr<LControl>& parent, const VX::StringW& name, VX::RectT<double> rect,
                                  const std::map<std::u16string, std::u16string>& strings = {})
    {
        RCPtr<KeyControl> control(new KeyControl(parent, name));
        Place(control, rect);
        if (!strings.empty())
        {
            VX::LStringTable::Entries entries;
            for (const auto& [id, text] : strings)
                entries[VX::StringW(id.c_str())] = {{}, {{VX::kLcidEnglish, VX::StringW(text.c_str())}}};
            RCPtr<VX::LControlDescriptor> descriptor(new VX::LControlDescriptor(u"Test.Key", name, u"", u"App"));
            descriptor->mStringTable = VX::LStringTable::Create(entries);
            control->InitStringTable(*descriptor);
        }
        control->Initialize();
        control->SetCreated();
        control->SetNotFocusable(false);
        return control;
    }

    // The window's key event for the focus control.
    RCPtr<VX::LKeyParam> Type(const char16_t* key)
    {
        RCPtr<VX::LKeyParam> event(new VX::LKeyParam(Key(key)));
        window->OnKey(event);
        return event;
    }
    // The stages logged by the controls, in the order of the controls.
    Log Stages()
    {
        Log stages;
        for (KeyControl* control : {panel.Get(), button.Get(), player.Get(), plain.Get()})
        {
            stages.insert(stages.end(), control->log.begin(), control->log.end());
            control->log.clear();
        }
        return stages;
    }
    // The hot-key notifications delivered since the last call: the window's, then the
    // application's.
    Log HotKeysFired()
    {
        window->OnIdle(false);
        app->ProcessIdle(false);
        Log fired;
        fired.swap(heard);
        return fired;
    }

    RCPtr<TestSupport::Gui::TestApplication> app{new TestSupport::Gui::TestApplication};
    TestSupport::Gui::ScriptedWindow services;
    RCPtr<VX::LRootWindow> window;
    RCPtr<KeyControl> panel, button, player, plain;
    Log heard;
    RCPtr<NameListener> windowListener{new NameListener("window", heard)};
    RCPtr<NameListener> appListener{new NameListener("application", heard)};
};

TEST_F(KeyInput, TheFocusedControlsOwnHotKeyTakesTheKeyBeforeAnyoneElse)
{
    button->SetFocus(true);
    Type(u"VKEY_RETURN");
    EXPECT_EQ(Stages(), (Log{"button NID_SIMULATE_CLICK of VKEY_RETURN"})) << "no OnKeyDown, no parent";
    EXPECT_TRUE(HotKeysFired().empty());

    RCPtr<VX::LKeyParam> other = Type(u"VKEY_F7");
    EXPECT_EQ(Stages(), (Log{"panel key up", "button key down"}));
    ASSERT_EQ(other->visited.GetCount(), 1u);
    EXPECT_EQ(*other->visited.GetAt(0), button);
}

TEST_F(KeyInput, AKeyTheFocusedControlLeavesReachesTheHotKeyOfASibling)
{
    plain->SetFocus(true);
    Type(u"VKEY_F5");
    EXPECT_EQ(Stages(), (Log{"panel key up", "player NID_PLAY of VKEY_F5", "plain key down"}));
    EXPECT_TRUE(HotKeysFired().empty()) << "a sibling took it";
}

TEST_F(KeyInput, TabMovesTheFocusThroughTheParentUnlessTheControlWantsTab)
{
    const struct
    {
        const char16_t* key;
        bool wantsTab;
        const char* holder;
        Log stages;
    } cases[] = {
        {u"VKEY_TAB", false, "plain", {"panel move focus", "player key down"}},
        {u"Shift+VKEY_TAB", false, "button", {"panel move focus", "player key down"}},
        {u"VKEY_TAB", true, "player", {"player key down"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.key) + (c.wantsTab ? " wanted" : ""));
        player->SetWantsTab(c.wantsTab);
        player->SetFocus(true);
        Stages();
        Type(c.key);
        EXPECT_EQ(Stages(), c.stages);
        EXPECT_EQ(Narrow(window->GetFocusControl()->GetName()), c.holder);
    }
}

TEST_F(KeyInput, AtTheTopAKeyTriesTheWindowsHotKeysBeforeTheApplications)
{
    const struct
    {
        const char16_t* key;
        bool fromChild;
        Log fired;
    } cases[] = {
        {u"Ctrl+VKEY_S", false, {"window NID_WINDOW_SAVE"}},
        {u"VKEY_F6", false, {"application NID_APP_ONLY"}},
        {u"Ctrl+VKEY_S", true, {"window NID_WINDOW_SAVE"}},
        {u"VKEY_F6", true, {"application NID_APP_ONLY"}},
        {u"VKEY_F8", true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.key) + (c.fromChild ? " from a child" : " at the top"));
        if (c.fromChild)
            plain->SetFocus(true);
        else
        {
            // A top control alone holds the focus.
            for (KeyControl* child : {button.Get(), player.Get(), plain.Get()})
                child->SetNotFocusable(true);
            panel->SetFocus(true);
        }
        Type(c.key);
        EXPECT_EQ(HotKeysFired(), c.fired);
        for (KeyControl* child : {button.Get(), player.Get(), plain.Get()})
            child->SetNotFocusable(false);
    }
}

TEST_F(KeyInput, TabOnTheTopControlGoesToTheNextWindow)
{
    TestSupport::Gui::ScriptedWindow otherServices;
    RCPtr<VX::LRootWindow> other(new VX::LRootWindow(nullptr, &otherServices));
    app->AddRootWindow(window);
    app->AddRootWindow(other);
    for (KeyControl* child : {button.Get(), player.Get(), plain.Get()})
        child->SetNotFocusable(true);
    panel->SetFocus(true);
    Stages();
    Type(u"VKEY_TAB");
    EXPECT_EQ(Stages(), (Log{"panel key down"}));
    EXPECT_EQ(otherServices.focusRequests, 1);
    app->RemoveRootWindow(other.Get());
    app->RemoveRootWindow(window.Get());
    other->ReleaseInternalReferences();
}

TEST_F(KeyInput, ADisabledAncestorIgnoresTheKeyEntirely)
{
    window->GetHotKeys()->hotKeyMap.AddBinding(Key(u"VKEY_F9"), u"NID_SAVE");
    button->SetFocus(true);
    panel->SetEnabled(false);
    Stages();
    for (const char16_t* key : {u"VKEY_RETURN", u"VKEY_F9", u"VKEY_TAB"})
    {
        RCPtr<VX::LKeyParam> event(new VX::LKeyParam(Key(key)));
        EXPECT_EQ(button->KeyDown(event), S_FALSE);
        EXPECT_EQ(event->visited.GetCount(), 0u);
    }
    EXPECT_TRUE(Stages().empty());
    EXPECT_TRUE(HotKeysFired().empty());
    EXPECT_EQ(button->KeyDown(nullptr), S_FALSE);
}

TEST_F(KeyInput, TheSiblingKeyHandlerIgnoresAnyOtherPayload)
{
    RCPtr<VX::LKeyParam> notAnOffer(new VX::LKeyParam(Key(u"VKEY_RETURN")));
    EXPECT_EQ(button->OnSiblingKey(nullptr, VX::LNotification::Create(u"NID_SIBLING_KEY", notAnOffer), 0), 1);
    EXPECT_EQ(button->OnSiblingKey(nullptr, VX::LNotification::Create(u"NID_SIBLING_KEY", nullptr), 0), 1);
    EXPECT_EQ(button->OnSiblingKey(nullptr, nullptr, 0), 1);
    EXPECT_TRUE(Stages().empty());

    RCPtr<VX::LSiblingKeyParam> offer = VX::LSiblingKeyParam::Create(Key(u"VKEY_RETURN"), plain);
    EXPECT_EQ(button->OnSiblingKey(nullptr, VX::LNotification::Create(u"NID_SIBLING_KEY", offer), 0), 1);
    EXPECT_EQ(offer->passOn, 0);
    EXPECT_EQ(Stages(), (Log{"button NID_SIMULATE_CLICK of VKEY_RETURN"}));
}

TEST_F(KeyInput, AMenuCommandGoesWhereItsShortcutWouldSendIt)
{
    window->GetHotKeys()->hotKeyMap.AddBinding(Key(u"Ctrl+VKEY_W"), u"NID_SAVE");
    const struct
    {
        const char16_t* command;
        Log fired;
    } cases[] = {
        {u"NID_SAVE", {"window NID_SAVE"}},
        {u"NID_APP_ONLY", {"application NID_APP_ONLY"}}, // the window does not bind it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.command));
        EXPECT_EQ(plain->ForwardShortcutCommand(nullptr, VX::LNotification::Create(c.command, plain), 0), 1);
        EXPECT_EQ(HotKeysFired(), c.fired);
    }
    EXPECT_EQ(plain->ForwardShortcutCommand(nullptr, nullptr, 0), 1);
}
}

namespace
{
RCPtr<VX::LMenuDescriptor> Menu(const std::vector<std::pair<const char16_t*, const char16_t*>>& pairs)
{
    VX::LMenuDescriptor::StringPairs list;
    for (const auto& [id, text] : pairs)
        list.Add({VX::StringW(id), VX::StringW(text)});
    return VX::LMenuDescriptor::CreateFromStrings(list);
}

TEST_F(KeyInput, AContextMenuCommandThatAHotKeyBindsGoesWhereTheKeyWouldGoUntilTheMenuIsReplaced)
{
    auto deliver = [this](const char16_t* command) {
        plain->ReceiveNotification(nullptr, VX::LNotification::Create(command, nullptr));
        return HotKeysFired();
    };
    EXPECT_EQ(plain->SetContextMenu(Menu({{u"0.NID_WINDOW_SAVE", u"Save"},
                                          {u"1.Sub.", u"More"},
                                          {u"2.NID_UNBOUND", u"Other"},
                                          {u"Sub.0.NID_APP_ONLY", u"Deep"}})),
              S_OK);
    EXPECT_EQ(deliver(u"NID_WINDOW_SAVE"), Log{"window NID_WINDOW_SAVE"});
    EXPECT_EQ(deliver(u"NID_APP_ONLY"), Log{"application NID_APP_ONLY"});
    VX::LNotificationHandler<LControl>::Entry entry;
    EXPECT_FALSE(plain->GetHandlers()->FindHandler(nullptr, VX::InternNotificationID(u"NID_UNBOUND"), entry));

    EXPECT_EQ(plain->SetContextMenu(Menu({{u"0.NID_APP_ONLY", u"Only"}})), S_OK);
    EXPECT_TRUE(deliver(u"NID_WINDOW_SAVE").empty());
    EXPECT_EQ(deliver(u"NID_APP_ONLY"), Log{"application NID_APP_ONLY"});
    EXPECT_EQ(plain->SetContextMenu(nullptr), S_OK);
    EXPECT_TRUE(deliver(u"NID_APP_ONLY").empty());
    EXPECT_EQ(plain->RegisterMenuHotKeys(nullptr, true), E_INVALIDARG);
}
}
