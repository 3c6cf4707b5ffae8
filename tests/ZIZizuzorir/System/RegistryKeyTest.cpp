/*
 * Drives LRegistryKey through storing, reading, listing, deleting, copying and watching, and
 * checks the outcome both through the class and through raw registry calls, as another program
 * would see it. Reads and writes open a closed key for their own duration, whereas an explicit
 * Open lasts until Close. The cases run as a 32-bit program, whose Software keys lie under
 * WOW6432Node, except for one that declares itself 64-bit in a separate process.
 */
#include "ZIZizuzorir/System/RegistryKey.h"

#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using VX::LRegistryKey;
using VX::RCPtr;
using VX::StringW;

// The object comes back unopened and no registry key is created for it; a nonzero otherView
// directs it to the view that is not the program's own.
RCPtr<LRegistryKey> MachineKey(const char16_t* path, uint32_t otherView = 0)
{
    return RCPtr<LRegistryKey>(new LRegistryKey(LRegistryKey::LocalMachine, path, otherView));
}

// The raw registry value, as another program sees it.
bool RawValue(const char16_t* path, const char16_t* name, DWORD* type, std::string* data, REGSAM view = 0)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // Without a buffer the query yields only the type and the size in bytes, so that data can be
    // resized before the second query fills it.
    bool found = RegQueryValueExW(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
    data->resize(size);
    found = found &&
            RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

// With view 0 the path is resolved in the program's own view, so a 32-bit program finds what is
// stored under WOW6432Node; KEY_WOW64_64KEY takes the path literally.
bool KeyExists(const char16_t* path, REGSAM view = 0)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Keeps the order of the listing, so comparing the result checks the order as well as the names.
std::vector<std::u16string> Names(const VX::StringArrayT& names)
{
    std::vector<std::u16string> list;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        list.emplace_back(names.GetAt(i)->GetString());
    return list;
}

TEST(RegistryKey, TextIsStoredAsTextAndEverythingElseAsOneRecord)
{
    auto key = MachineKey(u"Software\\Kestrin\\Values");
    VX::Variant text, number;
    text.SetString("abc");
    number.SetInt32(0x01020304);
    ASSERT_EQ(key->SetValue(u"Text", text), S_OK);
    ASSERT_EQ(key->SetValue(u"Number", number), S_OK);

    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(RawValue(u"Software\\Kestrin\\Values", u"Text", &type, &data));
    EXPECT_EQ(type, REG_SZ);
    // Three letters and the terminator at two bytes each make 8; the explicit length keeps
    // std::string from ending at the first zero byte.
    EXPECT_EQ(data, std::string("a\0b\0c\0\0\0", 8)) << "UTF-16 with its terminator";
    ASSERT_TRUE(RawValue(u"Software\\Kestrin\\Values", u"Number", &type, &data));
    EXPECT_EQ(type, REG_BINARY);
    // Four little-endian 32-bit fields, the length counting itself: 4 + 4 + 4 + 4 = 16. The value
    // 0x01020304 is therefore stored as 04 03 02 01.
    EXPECT_EQ(data, std::string("\x10\0\0\0\x01\0\0\0\x06\0\0\0\x04\x03\x02\x01", 16))
        << "record length 16, format 1, type 6, the value";

    // Every kind of value reads back equal, text included ("é" goes through UTF-16 and back).
    VX::Variant values[8];
    values[0].SetString("Gitarre \xC3\xA9");
    values[1].SetBool(true);
    values[2].SetUInt8(200);
    values[3].SetInt64(-5000000000);
    values[4].SetDouble(44100.5);
    values[5].SetBytes("\0\1\2", 3);
    // Takes in elements 0 and 1, a text and a bool, so nested values of different types are
    // covered too.
    values[6].SetArray(&values[0], 2);
    // Element 7 was never set, so the loop also stores and reads back a default-constructed
    // Variant.
    for (int i = 0; i < 8; ++i)
    {
        StringW name = StringW::FromInt(i);
        ASSERT_EQ(key->SetValue(name, values[i]), S_OK) << i;
        VX::VariantEx read;
        // 77 is in none of the elements, so a GetValue that reports success without filling in its
        // result fails the comparison.
        read.SetInt32(77);
        ASSERT_EQ(key->GetValue(name, read), S_OK) << i;
        EXPECT_TRUE(read == values[i]) << i << ": " << read.ToString().ToNarrow().GetString();
    }
}

TEST(RegistryKey, ValuesThatHoldNoRecordAreNotReportedAsRead)
{
    auto key = MachineKey(u"Software\\Kestrin\\Foreign");
    // The raw open below works only on an existing key, so Open(false) has to leave one behind.
    ASSERT_EQ(key->Open(false), S_OK);
    // Written by someone else: a DWORD, and a binary value too short for a record.
    DWORD dword = 7;
    BYTE bytes[3] = {1, 2, 3};
    HKEY raw;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kestrin\\Foreign", 0, KEY_SET_VALUE, &raw), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(raw, u"Dword", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4), ERROR_SUCCESS);
    // The number record in the case above has 12 bytes before its value; 3 bytes do not even hold
    // the length field.
    ASSERT_EQ(RegSetValueExW(raw, u"Short", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);
    RegCloseKey(raw);

    for (const char16_t* name : {u"Dword", u"Short", u"Missing"})
    {
        VX::Variant value;
        value.SetInt32(77);
        EXPECT_EQ(key->GetValue(name, value), E_FAIL) << StringW(name).ToNarrow().GetString();
        EXPECT_EQ(value.GetType(), VX::VariantType::Int32) << "the value stays as it was";
        EXPECT_EQ(value.GetInt32(), 77);
    }
    EXPECT_EQ(key->Close(), S_OK);
}

TEST(RegistryKey, ReadingCreatesNothingAndWritingCreatesTheWholePath)
{
    auto key = MachineKey(u"Software\\Kestrin\\Deep\\Down\\Here");
    VX::Variant value;
    EXPECT_EQ(key->GetValue(u"Rate", value), E_FAIL);
    VX::StringArrayT names;
    EXPECT_EQ(key->GetValueNames(names), E_FAIL);
    EXPECT_FALSE(key->GetSubKey(u"Any"));
    // Looks at an upper part of the path, not the last one, so even a half-created path would
    // show.
    EXPECT_FALSE(KeyExists(u"Software\\Kestrin\\Deep"));

    value.SetDouble(48000);
    ASSERT_EQ(key->SetValue(u"Rate", value), S_OK);
    EXPECT_TRUE(KeyExists(u"Software\\Kestrin\\Deep\\Down\\Here"));
    // S_OK and not S_FALSE: SetValue closed the key again after opening it for the write.
    EXPECT_EQ(key->Open(true), S_OK);
    EXPECT_EQ(key->Open(true), S_FALSE) << "already open";
    EXPECT_EQ(key->GetValue(u"Rate", value), S_OK);
    EXPECT_EQ(key->Open(true), S_FALSE) << "an operation leaves an open key open";
    EXPECT_EQ(key->Close(), S_OK);
    EXPECT_EQ(key->Close(), S_FALSE);
}

TEST(RegistryKey, SubKeysAndNames)
{
    auto instances = MachineKey(u"Software\\Kestrin\\Instances");
    VX::Variant one;
    one.SetInt32(1);
    for (const char16_t* name : {u"Beta", u"alpha"})
        ASSERT_EQ(instances->SubKey(name)->SetValue(u"Index", one), S_OK);
    ASSERT_EQ(instances->SetValue(u"Zulu", one), S_OK);
    ASSERT_EQ(instances->SetValue(u"Alpha", one), S_OK);

    VX::StringArrayT names;
    ASSERT_EQ(instances->GetSubKeyNames(names), S_OK);
    // Sorted without regard to case, although Beta was made first; by character code, B (0x42)
    // would come before a (0x61).
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{u"alpha", u"Beta"}));
    ASSERT_EQ(instances->GetValueNames(names), S_OK);
    // Values are listed in the order they were written, not sorted, and they replace the sub-key
    // names left in the array.
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{u"Zulu", u"Alpha"}));

    EXPECT_TRUE(instances->GetSubKey(u"Beta"));
    // The registry itself ignores letter case, so simply opening the path would find Beta here.
    EXPECT_FALSE(instances->GetSubKey(u"beta")) << "the name is compared with its letter case";
    RCPtr<LRegistryKey> beta = instances->GetSubKey(u"Beta");
    EXPECT_EQ(StringW(beta->GetPath()), StringW(u"Software\\Kestrin\\Instances\\Beta"));
    EXPECT_EQ(beta->GetName(), StringW(u"Beta"));
    EXPECT_EQ(beta->GetRootId(), LRegistryKey::LocalMachine);

    VX::RCPtrArray<LRegistryKey> keys;
    ASSERT_EQ(instances->GetSubKeys(keys), S_OK);
    ASSERT_EQ(keys.GetCount(), 2u);
    // The keys come in the order of the sorted names, alpha and then Beta.
    EXPECT_EQ((*keys.GetAt(1))->GetName(), StringW(u"Beta"));
    auto fresh = MachineKey(u"Software\\Kestrin\\Fresh");
    // The array still holds two keys from the call above, so the count of 0 also shows that it is
    // emptied first.
    ASSERT_EQ(fresh->GetSubKeys(keys), S_OK);
    EXPECT_EQ(keys.GetCount(), 0u);
    EXPECT_TRUE(KeyExists(u"Software\\Kestrin\\Fresh")) << "listing sub-keys creates the key";

    auto root = RCPtr<LRegistryKey>(new LRegistryKey(LRegistryKey::LocalMachine, u"", 0));
    // This case does not create System; the registry must already hold it.
    ASSERT_TRUE(root->GetSubKey(u"System"));
    EXPECT_EQ(StringW(root->GetSubKey(u"System")->GetPath()), StringW(u"System")) << "no leading separator";
    EXPECT_FALSE(RCPtr<LRegistryKey>(new LRegistryKey(9, u"System", 0))->GetSubKey(u"Any")) << "no such root";
}

TEST(RegistryKey, NamesBeyondTheBasicPlaneAreListed)
{
    // Four characters, five UTF-16 units: the listing's buffers are sized by the units.
    const char16_t* name = u"Amp\U0001F3B8";
    auto pedals = MachineKey(u"Software\\Kestrin\\Pedals");
    VX::Variant one;
    one.SetInt32(1);
    // One name serves for a sub-key and for a value, because the two are listed by separate calls.
    ASSERT_EQ(pedals->SubKey(name)->SetValue(u"Index", one), S_OK);
    ASSERT_EQ(pedals->SetValue(name, one), S_OK);

    VX::StringArrayT names;
    ASSERT_EQ(pedals->GetSubKeyNames(names), S_OK);
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{name}));
    ASSERT_EQ(pedals->GetValueNames(names), S_OK);
    EXPECT_EQ(Names(names), (std::vector<std::u16string>{name}));
}

TEST(RegistryKey, DeletingATreeStopsAtWhatCannotBeDeleted)
{
    auto driver = MachineKey(u"Software\\Kestrin\\Driver");
    VX::Variant value;
    value.SetBool(true);
    // Writing the unnamed value creates each missing key along the path, so Product and the levels
    // between need no step of their own.
    for (const char16_t* path :
         {u"Product\\Instances\\A\\Attached", u"Product\\Instances\\B", u"Product\\Locked\\Deep"})
        ASSERT_EQ(driver->SubKey(path)->SetValue(u"", value), S_OK);

    // The path given here names WOW6432Node because that is where this 32-bit program's keys are
    // stored.
    ASSERT_EQ(Platform::RegSetKeyProtection(HKEY_LOCAL_MACHINE,
                                            u"Software\\WOW6432Node\\Kestrin\\Driver\\Product\\Locked", TRUE),
              ERROR_SUCCESS);
    // A failed delete is not rolled back: the checks below find part of the tree gone, so a caller
    // must not take E_FAIL to mean that nothing changed.
    EXPECT_EQ(driver->DeleteSubKey(u"Product"), E_FAIL);
    EXPECT_FALSE(KeyExists(u"Software\\Kestrin\\Driver\\Product\\Instances")) << "deleted before the locked key";
    EXPECT_FALSE(KeyExists(u"Software\\Kestrin\\Driver\\Product\\Locked\\Deep")) << "children go first";
    EXPECT_TRUE(KeyExists(u"Software\\Kestrin\\Driver\\Product\\Locked"));
    // Product stays because it still has Locked below it.
    EXPECT_TRUE(KeyExists(u"Software\\Kestrin\\Driver\\Product"));

    ASSERT_EQ(Platform::RegSetKeyProtection(HKEY_LOCAL_MACHINE,
                                            u"Software\\WOW6432Node\\Kestrin\\Driver\\Product\\Locked", FALSE),
              ERROR_SUCCESS);
    // Repeating the call finishes what the first one left, once the protection is off.
    EXPECT_EQ(driver->DeleteSubKey(u"Product"), S_OK);
    EXPECT_FALSE(KeyExists(u"Software\\Kestrin\\Driver\\Product"));
    EXPECT_EQ(driver->DeleteSubKey(u"Product"), E_FAIL) << "nothing left to delete";
}

TEST(RegistryKey, CopyingATree)
{
    auto source = MachineKey(u"Software\\Kestrin\\Source");
    VX::Variant name, rate;
    name.SetString("Tolvar X");
    rate.SetDouble(96000);
    ASSERT_EQ(source->SetValue(u"UserDefinedName", name), S_OK);
    ASSERT_EQ(source->SubKey(u"Instance\\Settings")->SetValue(u"Rate", rate), S_OK);

    ASSERT_EQ(source->CopyTo(LRegistryKey::LocalMachine, u"Software\\Kestrin\\Copy", 0), S_OK);
    auto copy = MachineKey(u"Software\\Kestrin\\Copy");
    VX::VariantEx read;
    ASSERT_EQ(copy->GetValue(u"UserDefinedName", read), S_OK);
    EXPECT_TRUE(read == name);
    ASSERT_EQ(MachineKey(u"Software\\Kestrin\\Copy\\Instance\\Settings")->GetValue(u"Rate", read), S_OK);
    EXPECT_TRUE(read == rate);

    // A value that cannot be read makes the copy incomplete; the rest is still copied.
    HKEY raw;
    // Written by a raw call, since SetValue stores a number as a binary record and not as a
    // REG_DWORD.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kestrin\\Source", 0, KEY_SET_VALUE, &raw), ERROR_SUCCESS);
    DWORD dword = 1;
    ASSERT_EQ(RegSetValueExW(raw, u"Foreign", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4), ERROR_SUCCESS);
    RegCloseKey(raw);
    EXPECT_EQ(source->CopyTo(LRegistryKey::LocalMachine, u"Software\\Kestrin\\Second", 0), E_FAIL);
    // What was copied stays in place despite the E_FAIL.
    ASSERT_EQ(MachineKey(u"Software\\Kestrin\\Second")->GetValue(u"UserDefinedName", read), S_OK);
    // A null destination is refused with a result code.
    EXPECT_EQ(source->CopyTo(nullptr), E_FAIL);
}

TEST(RegistryKey, TheOtherViewFlag)
{
    VX::Variant value;
    value.SetInt32(1);
    // A 32-bit program: its own view is WOW6432Node, the other view the plain path.
    ASSERT_TRUE(LRegistryKey::IsWow64());
    ASSERT_EQ(MachineKey(u"Software\\Kestrin\\Own")->SetValue(u"V", value), S_OK);
    ASSERT_EQ(MachineKey(u"Software\\Kestrin\\Other", 1)->SetValue(u"V", value), S_OK);
    // Both checks name the 64-bit view, where the two places have different paths and can be told
    // apart.
    EXPECT_TRUE(KeyExists(u"Software\\WOW6432Node\\Kestrin\\Own", KEY_WOW64_64KEY));
    EXPECT_TRUE(KeyExists(u"Software\\Kestrin\\Other", KEY_WOW64_64KEY));
    EXPECT_FALSE(KeyExists(u"Software\\WOW6432Node\\Kestrin\\Other", KEY_WOW64_64KEY));
    // DeleteSubKey has to use the view of the key it is called on; in the program's own view there
    // would be no Other from this case to delete.
    EXPECT_EQ(MachineKey(u"Software\\Kestrin", 1)->DeleteSubKey(u"Other"), S_OK) << "deleted in the other view";
    EXPECT_FALSE(KeyExists(u"Software\\Kestrin\\Other", KEY_WOW64_64KEY));
}

void CheckTheOtherViewOfASixtyFourBitProgram()
{
    // Has to come before the first registry call, since the bitness decides which view a path
    // means.
    Platform::DeclareProgramBits(64);
    VX::Variant value;
    value.SetInt32(1);
    ASSERT_FALSE(LRegistryKey::IsWow64());
    ASSERT_EQ(MachineKey(u"Software\\Kestrin\\Other", 1)->SetValue(u"V", value), S_OK);
    // The mirror image of the 32-bit case: the plain path is now the program's own view, and the
    // other one is WOW6432Node.
    EXPECT_TRUE(KeyExists(u"Software\\WOW6432Node\\Kestrin\\Other"));
    EXPECT_EQ(MachineKey(u"Software\\Kestrin", 1)->DeleteSubKey(u"Other"), S_OK);
    EXPECT_FALSE(KeyExists(u"Software\\WOW6432Node\\Kestrin\\Other"));
}

TEST(RegistryKey, TheOtherViewOfASixtyFourBitProgram)
{
    // In a process of its own: a program declares its bitness once, at its start, and the
    // other cases are of a 32-bit program.
    TestSupport::InProcessOfItsOwn(CheckTheOtherViewOfASixtyFourBitProgram);
}

TEST(RegistryKey, AWriteByAnotherProcessWakesTheWatcherWithin200ms)
{
    auto drivers = MachineKey(u"Software\\Kestrin\\Audio\\Drivers");
    auto other = MachineKey(u"Software\\Kestrin\\Other");
    VX::Variant attached;
    attached.SetBool(false);
    // The value exists as false beforehand, so the other process changes only its data and creates
    // no key; the watch has to report that kind of change as well.
    ASSERT_EQ(drivers->SubKey(u"Instance\\Attached")->SetValue(u"", attached), S_OK);
    // Nothing in this case has written to this key, so it is opened with false, as in the case
    // with foreign values; drivers exists by now and is opened with true.
    ASSERT_EQ(other->Open(false), S_OK);
    ASSERT_EQ(drivers->Open(true), S_OK);

    RCPtr<VX::LEvent> changed(new VX::LEvent), otherChanged(new VX::LEvent);
    EXPECT_EQ(drivers->WatchChanges(nullptr, /*watchSubtree*/ true), E_INVALIDARG);
    // The event is valid here; the call fails because a watch needs a key that was opened
    // explicitly.
    EXPECT_EQ(MachineKey(u"Software\\Kestrin")->WatchChanges(changed, /*watchSubtree*/ true), E_FAIL) << "not open";
    // Both watches are set before the writer starts, as a change made earlier would not be
    // reported. The value lies two levels below drivers, hence the subtree flag.
    ASSERT_EQ(drivers->WatchChanges(changed, /*watchSubtree*/ true), S_OK);
    ASSERT_EQ(other->WatchChanges(otherChanged, /*watchSubtree*/ true), S_OK);

    // The second process sets the value as the framework stores it, in the 32-bit view.
    auto writer = TestSupport::RunProgram(
        TestSupport::BuiltFile("tolvar-reg"),
        {"--view=32", "set", "HKLM\\Software\\Kestrin\\Audio\\Drivers\\Instance\\Attached", "", "bool", "true"});
    ASSERT_EQ(writer.ExitCode, 0) << writer.Errors;
    // The writer's exit code is already known, so the 200 ms count from after its end and leave
    // out its starting time.
    EXPECT_EQ(changed->Wait(200), WAIT_OBJECT_0) << "no notification within 200 ms of the write";
    // Asked only after the first event has arrived, so that a notification sent to both keys would
    // have had time to show.
    EXPECT_FALSE(otherChanged->IsSet()) << "a key that did not change";

    VX::Variant read;
    // Reads through a new key object, which shows that the record written by the other program is
    // understood here.
    ASSERT_EQ(MachineKey(u"Software\\Kestrin\\Audio\\Drivers\\Instance\\Attached")->GetValue(u"", read), S_OK);
    EXPECT_EQ(read.GetType(), VX::VariantType::Bool);
    EXPECT_TRUE(read.GetBool());
}
}
