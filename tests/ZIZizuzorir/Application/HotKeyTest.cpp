/*
 * Checks how keys are bound to notification names and how a key event is turned into its
 * notification. The map tests fill a HotKeyMap, by hand with AddBinding or from string table
 * entries under one prefix, then look it up both ways: name to keys and key to name. A key belongs
 * to one name while a name may have several keys, so the binding made first wins on either route.
 * The manager test binds through hotKeyMap before it feeds events to HandleKey, which answers 0
 * for a key it took and 1 for one it did not; a recording receiver shows what was delivered.
 */
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"

#include "tests/ZIZizuzorir/Notification/NotificationTestSupport.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"

#include <gtest/gtest.h>

namespace
{
using namespace NotificationTest;
using VX::HotKeyMap;
using VX::KeyCode;
using VX::LStringTable;
namespace Flags = VX::KeyModifierFlags;

// Sets the English text alone. The load picks the text of one language, English in these tests, so
// an entry with only another language's text has nothing to bind.
LStringTable::Entry English(const char16_t* text)
{
    LStringTable::Entry entry;
    entry.texts[VX::kLcidEnglish] = text;
    return entry;
}

// Keeps the order of GetKeyCodes, in which keys stand as they were bound, and gives an empty list
// for a name without keys.
std::vector<std::string> KeyTexts(const HotKeyMap& map, const char16_t* name)
{
    std::vector<std::string> texts;
    for (const KeyCode& key : map.GetKeyCodes(name))
        texts.push_back(Narrow(KeyCode::ToString(key)));
    return texts;
}

TEST(HotKeyMap, LoadsTheEntriesOfAPrefixFromAStringTable)
{
    LStringTable::Entry germanOnly;
    germanOnly.texts[VX::kLcidGerman] = u"Strg+VKEY_G";
    // An id counts only if the whole prefix is followed by a dot, so GHKX and xGHK are passed over
    // for GHK. The bound name is what follows the last dot: GHK.Menu.File.NID_OPEN binds NID_OPEN.
    // Skipped entries do not make the load fail.
    RCPtr<LStringTable> table = LStringTable::Create({
        {u"GHK.NID_APP_EXIT_REQ", English(u"Alt+VKEY_F4")},
        {u"GHK.NID_DUPLICATE", English(u"alt+vkey_f4")}, // a later id: the key is bound already
        {u"GHK.Menu.File.NID_OPEN", English(u"Ctrl+VKEY_O")},
        {u"GHK.NID_REDO", English(u"Ctrl+VKEY_Y")},
        {u"GHKX.NID_SKIPPED_A", English(u"VKEY_F1")},
        {u"xGHK.NID_SKIPPED_B", English(u"VKEY_F2")},
        {u"GHK.NID_EMPTY", English(u"")},        // no key: nothing bound
        {u"GHK.NID_NOT_ENGLISH", germanOnly},    // no text in this language: nothing bound
        {u"GHK.", English(u"VKEY_F3")},          // no name
        {u"LHK.NID_LOCAL", English(u"VKEY_F5")}, // another prefix
    });
    HotKeyMap map;
    EXPECT_EQ(map.AddBinding(KeyCode::FromString(u"Ctrl+VKEY_Y"), u"NID_UNDO"), S_OK); // earlier bindings win
    EXPECT_EQ(map.LoadFromStringTable(table, u"GHK"), S_OK);

    EXPECT_EQ(KeyTexts(map, u"NID_APP_EXIT_REQ"), (std::vector<std::string>{"Alt+VKEY_F4"}));
    EXPECT_EQ(KeyTexts(map, u"NID_OPEN"), (std::vector<std::string>{"Ctrl+VKEY_O"}));
    EXPECT_EQ(KeyTexts(map, u"NID_UNDO"), (std::vector<std::string>{"Ctrl+VKEY_Y"}));
    // NID_REDO is among these because Ctrl+VKEY_Y went to NID_UNDO before the load.
    for (const char16_t* unbound : {u"NID_DUPLICATE", u"NID_REDO", u"NID_SKIPPED_A", u"NID_SKIPPED_B", u"NID_EMPTY",
                                    u"NID_NOT_ENGLISH", u"NID_LOCAL", u"Menu.File.NID_OPEN", u""})
    {
        EXPECT_FALSE(map.Contains(unbound)) << Narrow(unbound);
        EXPECT_TRUE(KeyTexts(map, unbound).empty()) << Narrow(unbound);
    }
    // Asked by key, since the entry for VKEY_F3 has no name to look up. An unbound key gives an
    // empty name.
    EXPECT_EQ(Narrow(map.FindNotification(KeyCode::FromString(u"VKEY_F3"))), "");
    EXPECT_EQ(Narrow(map.FindNotification(KeyCode::FromString(u"VKEY_F5"))), "");

    // Loading again adds nothing: every key is bound already.
    EXPECT_EQ(map.LoadFromStringTable(table, u"GHK"), S_OK);
    EXPECT_EQ(map.GetKeyCodes(u"NID_APP_EXIT_REQ").GetCount(), 1u);
    EXPECT_EQ(map.LoadFromStringTable(nullptr, u"GHK"), E_INVALIDARG);
}

TEST(HotKeyMap, BindsEachKeyOnce)
{
    HotKeyMap map;
    KeyCode ctrlZ = KeyCode::FromString(u"Ctrl+VKEY_Z");
    EXPECT_EQ(map.AddBinding(ctrlZ, u"NID_UNDO"), S_OK);
    // A bound key is refused whatever the name, even the name it already has, and the first
    // binding stays.
    EXPECT_EQ(map.AddBinding(ctrlZ, u"NID_OTHER"), E_INVALIDARG);
    EXPECT_EQ(map.AddBinding(ctrlZ, u"NID_UNDO"), E_INVALIDARG);
    EXPECT_EQ(map.AddBinding(KeyCode::FromString(u"Alt+VKEY_BACK"), u"NID_UNDO"), S_OK);
    EXPECT_EQ(map.AddBinding(KeyCode::FromString(u"VKEY_F9"), u""), E_INVALIDARG);
    EXPECT_EQ(map.AddBinding(KeyCode::FromString(u"VKEY_F9"), nullptr), E_INVALIDARG);
    EXPECT_EQ(map.AddBinding(KeyCode::FromString(u"a"), u"NID_A"), S_OK);
    // A character with Ctrl or Shift matches the bound one, so it is bound already.
    EXPECT_EQ(map.AddBinding(KeyCode(u'a', Flags::kCtrl), u"NID_CTRL_A"), E_INVALIDARG);
    // Alt does count for a character, so this is a different key from the plain a.
    EXPECT_EQ(map.AddBinding(KeyCode(u'a', Flags::kAlt), u"NID_ALT_A"), S_OK);

    EXPECT_EQ(KeyTexts(map, u"NID_UNDO"), (std::vector<std::string>{"Ctrl+VKEY_Z", "Alt+VKEY_BACK"}));
    EXPECT_TRUE(map.Contains(u"NID_UNDO"));
    EXPECT_FALSE(map.Contains(u"NID_OTHER"));
    EXPECT_FALSE(map.Contains(u"NID_CTRL_A"));
    // The previous state is not compared, so an auto-repeat finds the binding. The release after
    // it has another code and finds nothing.
    EXPECT_EQ(Narrow(map.FindNotification(KeyCode(uint8_t{'Z'}, true, true, Flags::kCtrl))), "NID_UNDO");
    EXPECT_EQ(Narrow(map.FindNotification(KeyCode(uint8_t{'Z'}, false, true, Flags::kCtrl))), "");
    EXPECT_EQ(Narrow(map.FindNotification(KeyCode(u'a', Flags::kShift))), "NID_A");
    // The name found is the interned one.
    EXPECT_EQ(map.FindNotification(KeyCode(u'a', 0u)), VX::InternNotificationID(u"NID_A"));
}

TEST(GlobalHotKeyManager, HandsABoundKeyToItsReceiverAsTheBoundNotification)
{
    DeliveryLog log;
    auto receiver = MakeRecorder(log, "receiver");
    RCPtr<VX::LKeyParam> received;
    bool fromNobody = false;
    receiver->onReceive = [&](const RCPtr<VX::LNotificationDistributor>& sender,
                              const RCPtr<VX::LNotification>& notification) {
        fromNobody = !sender;
        received = RCPtr<VX::LKeyParam>::Downcast(RCPtr<VX::LRefCountedObject>(notification->GetParameter()));
    };
    RCPtr<VX::LGlobalHotKeyManager> manager(new VX::LGlobalHotKeyManager(receiver));
    ASSERT_EQ(manager->hotKeyMap.AddBinding(KeyCode::FromString(u"Ctrl+VKEY_S"), u"NID_SAVE"), S_OK);

    // The bound code is a press with Ctrl: the first event lacks Ctrl and the second is a release,
    // so neither is taken.
    EXPECT_EQ(manager->HandleKey(KeyCode(uint8_t{'S'}, true, false, 0u)), 1); // S without Ctrl
    EXPECT_EQ(manager->HandleKey(KeyCode(uint8_t{'S'}, false, true, Flags::kCtrl | Flags::kLeftCtrl)), 1);
    EXPECT_TRUE(log.Take().empty());

    // Right Ctrl and the previous state play no part in the match, but the receiver must still get
    // them in the key.
    KeyCode repeat(uint8_t{'S'}, true, true, Flags::kCtrl | Flags::kRightCtrl);
    EXPECT_EQ(manager->HandleKey(repeat), 0);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"receiver:NID_SAVE"}));
    EXPECT_TRUE(fromNobody);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->key, repeat); // code, sides and previous state
    EXPECT_TRUE(received->stayInside);
    EXPECT_EQ(received->visited.GetCount(), 0u);
    EXPECT_EQ(Narrow(received->ToString()), "Ctrl+VKEY_S");

    // Without a receiver a bound key is still taken.
    RCPtr<VX::LGlobalHotKeyManager> silent(new VX::LGlobalHotKeyManager(nullptr));
    ASSERT_EQ(silent->hotKeyMap.AddBinding(KeyCode::FromString(u"Ctrl+VKEY_S"), u"NID_SAVE"), S_OK);
    EXPECT_EQ(silent->HandleKey(repeat), 0);
    receiver->UnregisterAll();
}
}
