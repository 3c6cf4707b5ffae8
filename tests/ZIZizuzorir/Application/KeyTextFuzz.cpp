// libFuzzer entry point for the key texts of hot-key entries, which come from skin files: the
// input is one text as UTF-16 units (little-endian byte pairs). Reading it must give a key
// whose text form reads back to the same code where the text form can say it, and the key
// must bind through a string table exactly when it is a key.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"
#include "tests/support/FuzzRequire.h"

#include <vector>

using TestSupport::Require;

namespace
{
using VX::KeyCode;

// The code the text form of `key` reads back as, when that form names the key fully: every
// character, and every named virtual key without Cmd ("Cmd+" is written but not read). Names
// that hold "SHIFT" come back with Shift.
bool ExpectedReadBack(const KeyCode& key, uint32_t& code)
{
    if (key.IsNoKey())
        return false;
    uint8_t virtualKey = key.VirtualKey();
    if (virtualKey == 0)
    {
        code = key.code;
        return (key.code & KeyCode::kPressed) == 0;
    }
    if ((key.code & KeyCode::kCmdBit) != 0 || KeyCode::ToString(KeyCode(virtualKey, 0u)).IsEmpty())
        return false;
    code = key.code | (virtualKey == 16 || virtualKey == 160 || virtualKey == 161 ? KeyCode::kShiftBit : 0);
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<WCHAR> units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<WCHAR>(data[i] | (data[i + 1] << 8)));
    units.push_back(0);
    VX::StringW text(units.data());

    KeyCode key = KeyCode::FromString(text);
    Require(key.modifierSides == 0 && !key.wasDown);
    Require((key.code & 0x40000000) == 0);
    KeyCode::ToDisplayText(key);
    uint32_t readBack = 0;
    if (ExpectedReadBack(key, readBack))
        Require(KeyCode::FromString(KeyCode::ToString(key)).code == readBack);
    Require(KeyCode::Matches(key, key));

    VX::LStringTable::Entry entry;
    entry.texts[VX::kLcidEnglish] = text;
    VX::RCPtr<VX::LStringTable> table = VX::LStringTable::Create({{u"GHK.NID_FUZZ_KEY", entry}});
    VX::RCPtr<VX::LGlobalHotKeyManager> manager(new VX::LGlobalHotKeyManager(nullptr));
    Require(manager->hotKeyMap.LoadFromStringTable(table, u"GHK") == 0);
    Require(manager->hotKeyMap.Contains(u"NID_FUZZ_KEY") == !key.IsNoKey());
    Require(manager->HandleKey(key) == (key.IsNoKey() ? 1 : 0));
    return 0;
}
