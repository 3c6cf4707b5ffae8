// The device records the service keeps: the choice of instance at an arrival and a removal,
// their write order's results, detaching, the settings backup, and the path's ids.
#include "Tesswatch/Common/InstanceRecords.h"

#include "tests/Tesswatch/Common/RecordAccess.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestRoot.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace RecordAccess;

// Starts with the backslash that separates it from the topology part, so PedalPath and the
// hand-made paths can append it directly.
const std::u16string kGuid = u"\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
const std::u16string kTopology = u"#{dda54a40-1e4c-11d1-a050-405705c10000}";

// Builds a device path for one serial number. The vendor part is fixed, so cases differ by serial
// or by product id.
std::u16string PedalPath(const std::u16string& serial, uint32_t productId = Tesslink::kProductProductId)
{
    const char16_t digits[] = u"0123456789abcdef";
    std::u16string text = u"\\\\?\\usb#vid_1a2b&pid_";
    // Takes the product id four bits at a time from the top, which keeps leading zeros: 0x0777
    // gives 0, 7, 7, 7 and so "pid_0777".
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(productId >> shift) & 0xF];
    return text + u"#" + serial + kTopology + kGuid;
}

// Changes only the ASCII letters a to z. Digits, braces and separators stay, so the result differs
// from the stored path in case alone.
std::u16string Upper(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// Captures debug output for the length of each case, so that messages can be compared as whole
// strings. The machine root is a member: it exists before SetUp runs and outlives TearDown.
class InstanceRecordsTest : public testing::Test
{
protected:
    void SetUp() override { Platform::CaptureDebugOutput(true); }
    void TearDown() override { Platform::CaptureDebugOutput(false); }

    // The records are the case's own.
    TestSupport::CaseMachineRoot root;
};

TEST_F(InstanceRecordsTest, FirstArrivalCreatesProductAndInstanceOne)
{
    InstanceRecords::Arrival arrival = InstanceRecords::RecordArrival(VX::StringW(PedalPath(u"sn1").c_str()));

    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    // The id is "DeviceID" (8 characters), the product key (32 hex digits) and the instance name
    // (32 more), 72 in all. The product therefore starts at 8, the instance at 40, and the
    // instance's last two digits at 70.
    std::u16string expectedId = u"DeviceID" +
                                std::u16string(VX::StringW(VX::BytesToHex32(&product).GetString()).GetString()) +
                                u"00000000000000000000000000000001";
    EXPECT_EQ(std::u16string(arrival.IdString.GetString()), expectedId);
    EXPECT_EQ(expectedId.substr(8, 8), u"01020304");
    // Offset 32 is where the last eight digits of the product key begin, since the key fills
    // positions 8 to 39.
    EXPECT_EQ(expectedId.substr(32, 8), u"DECAFBAD");
    EXPECT_EQ(expectedId.size(), 72u);
    // "\Instances" is ten characters long; cutting them off leaves the product's own key, which
    // holds the hardware name.
    auto name = Read(InstancesPath().Mid(0, InstancesPath().GetLength() - 10), u"HardwareName");
    ASSERT_TRUE(name);
    EXPECT_STREQ(name->GetStringPtr(), "Tolvar X");
    std::optional<Record> record = ReadRecord(1);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->lastPath, PedalPath(u"sn1"));
    EXPECT_TRUE(record->attached);
    // An arrival only marks the device attached; the flag for initialized starts out false.
    EXPECT_FALSE(record->initialized);
    auto attachTime = Read(InstancePath(1), u"LastAttachTime");
    ASSERT_TRUE(attachTime);
    // Between 2020 and 2200 in 100 ns units since 1601.
    EXPECT_GT(attachTime->GetInt64(), 132223104000000000);
    EXPECT_LT(attachTime->GetInt64(), 189000000000000000);
}

// One row of the arrival table: the records in `before` are written, `path` arrives, and each
// record in `after` is compared. Instances that are not listed in `after` are not looked at.
struct ArrivalCase
{
    const char* name;
    std::vector<std::pair<uint8_t, Record>> before;
    std::u16string path;
    std::optional<uint8_t> chosen; // nothing: no instance taken
    std::vector<std::pair<uint8_t, Record>> after;
    std::string debugOutput;
};

class ArrivalTableTest : public InstanceRecordsTest, public testing::WithParamInterface<ArrivalCase>
{};

TEST_P(ArrivalTableTest, ChoosesAndWrites)
{
    const ArrivalCase& c = GetParam();
    // The earlier records are written straight to the registry, so a row can hold states such as a
    // gap in the numbers or a detached instance that is still initialized.
    for (const auto& [number, record] : c.before)
        Write(number, record);
    InstanceRecords::Arrival arrival = InstanceRecords::RecordArrival(VX::StringW(c.path.c_str()));
    // Compares only the last two hex digits, at 70 in the id and at 30 in the instance name:
    // instance 2 gives "02" on both sides.
    if (c.chosen)
        EXPECT_EQ(std::u16string(arrival.IdString.GetString()).substr(70), InstanceName(*c.chosen).substr(30));
    else
        EXPECT_TRUE(arrival.IdString.IsEmpty());
    for (const auto& [number, expected] : c.after)
    {
        std::optional<Record> record = ReadRecord(number);
        // The cast makes the message show a number; a uint8_t would be streamed as a character.
        ASSERT_TRUE(record) << static_cast<int>(number);
        EXPECT_EQ(record->lastPath, expected.lastPath) << static_cast<int>(number);
        EXPECT_EQ(record->attached, expected.attached) << static_cast<int>(number);
        EXPECT_EQ(record->initialized, expected.initialized) << static_cast<int>(number);
    }
    // The whole captured text is compared, so a row with an empty string also demands that nothing
    // was reported.
    EXPECT_EQ(Platform::TakeDebugOutput(), c.debugOutput);
}

std::vector<ArrivalCase> ArrivalCases()
{
    const std::u16string a = PedalPath(u"sn1"), b = PedalPath(u"sn2"), c = PedalPath(u"sn3");
    // Together the rows fix the order of choice. An instance with the same path wins, whatever its
    // letter case, and keeps the stored spelling. Otherwise a detached instance is taken over,
    // even one still initialized, which is reported. Otherwise the lowest missing number is used:
    // with only 2 present and attached, the new device gets 1. Whichever is chosen ends attached
    // and not initialized. A path that ends in "\global" instead of the interface id takes none.
    return {
        {"ReuseByPathInAnotherCase",
         {{1, {b, true, false}}, {2, {a, true, true}}},
         Upper(a),
         2,
         {{1, {b, true, false}}, {2, {a, true, false}}},
         ""},
        {"SecondWhileFirstAttached", {{1, {a, true, true}}}, b, 2, {{1, {a, true, true}}, {2, {b, true, false}}}, ""},
        {"TakesOverDetached", {{1, {a, false, false}}}, b, 1, {{1, {b, true, false}}}, ""},
        {"FreeInstanceStillInitialized",
         {{1, {a, false, true}}},
         b,
         1,
         {{1, {b, true, false}}},
         "Device Attach Error - Initialized is true!\n"},
        {"HandDeletedKeyBelowAttached",
         {{2, {a, true, false}}},
         b,
         1,
         {{1, {b, true, false}}, {2, {a, true, false}}},
         ""},
        {"NotAControlFilter", {}, u"\\\\?\\usb#vid_1a2b&pid_00c4#sn1" + kTopology + u"\\global", std::nullopt, {}, ""},
    };
}

INSTANTIATE_TEST_SUITE_P(Records, ArrivalTableTest, testing::ValuesIn(ArrivalCases()),
                         [](const testing::TestParamInfo<ArrivalCase>& info) { return std::string(info.param.name); });

TEST_F(InstanceRecordsTest, NoInstanceNumberLeftCreatesNothing)
{
    // The counter is an int because a uint8_t could never pass 255 and the loop would not end. The
    // paths repeat every ten numbers, but none is the arriving one, and every instance is
    // attached, so there is nothing to reuse or take over.
    for (int number = 1; number <= 255; ++number)
        Write(static_cast<uint8_t>(number),
              {PedalPath(u"n" + std::u16string(1, char16_t(u'0' + number % 10))), true, false});
    InstanceRecords::Arrival arrival = InstanceRecords::RecordArrival(VX::StringW(PedalPath(u"late").c_str()));
    EXPECT_TRUE(arrival.IdString.IsEmpty());
    EXPECT_EQ(std::u16string(arrival.Error.GetString()),
              u"OnDeviceArrival(): no free instance number for " + PedalPath(u"late"));
    VX::LRegistryKey instances(VX::LRegistryKey::LocalMachine, InstancesPath(), 0);
    VX::StringArrayT names;
    instances.GetSubKeyNames(names);
    // Still the 255 keys written above: the refused arrival left no additional key behind.
    EXPECT_EQ(names.GetCount(), 255u);
}

TEST_F(InstanceRecordsTest, RemovalMarksTheMatchingInstanceDetached)
{
    Write(1, {PedalPath(u"sn1"), true, true});
    Write(2, {PedalPath(u"sn2"), true, true});
    // The path arrives in upper case while the record holds lower case, so the match has to ignore
    // case here as it does at an arrival.
    InstanceRecords::RecordRemoval(VX::StringW(Upper(PedalPath(u"sn2")).c_str()));
    EXPECT_TRUE(ReadRecord(1)->attached);
    EXPECT_FALSE(ReadRecord(2)->attached);
    EXPECT_FALSE(ReadRecord(2)->initialized);
    EXPECT_TRUE(Read(InstancePath(2), u"LastDetachTime"));
    // Write sets no times, so a detach time can only come from RecordRemoval, and the neighbour
    // must not have one.
    EXPECT_FALSE(Read(InstancePath(1), u"LastDetachTime"));
    EXPECT_EQ(Platform::TakeDebugOutput(), "");

    // A removal that matches no record is reported as debug output and leaves the attached
    // instance alone.
    InstanceRecords::RecordRemoval(VX::StringW(PedalPath(u"nobody").c_str()));
    EXPECT_EQ(Platform::TakeDebugOutput(), "Device Removal Error - DevicePath not Found!!\n");
    EXPECT_TRUE(ReadRecord(1)->attached);
}

TEST_F(InstanceRecordsTest, DetachAllTouchesOnlyTheOwnProduct)
{
    Write(1, {PedalPath(u"sn1"), true, true});
    // The same instance number under another product id, so only the product part of the key tells
    // the two records apart.
    Write(1, {PedalPath(u"sn1", 0x0777), true, true}, 0x0777);
    InstanceRecords::DetachAllInstances();
    EXPECT_FALSE(ReadRecord(1)->attached);
    EXPECT_FALSE(ReadRecord(1)->initialized);
    EXPECT_TRUE(ReadRecord(1, 0x0777)->attached);
    EXPECT_TRUE(ReadRecord(1, 0x0777)->initialized);
}

// Records on a store that cannot take them (read-only, damaged, its disk full): an arrival is not
// recorded and gets no id (so no server is started for it), a removal and the detaching of every
// instance are reported too, each with the store's cause and file; the store's file is left as
// it was, and so, where it was whole, is the record already in it.
TEST_F(InstanceRecordsTest, RecordsTheStoreCannotTakeAreReportedAndTheRestIsLeftAsItWas)
{
    const std::u16string kept = PedalPath(u"kept");
    auto contents = [](const std::string& store) {
        std::ifstream file(store, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    // Make puts the fault in place and returns an object that holds it. The shared_ptr<void> lets
    // rows return different types and still destroys each correctly. The damaged row returns an
    // empty pointer, because its change to the file is not undone.
    const struct
    {
        const char* Fault;
        std::function<std::shared_ptr<void>(const std::string& store)> Make;
        const char* Cause;
        bool Whole; // the store stays readable
    } rows[] = {
        {"a read-only store",
         [](const std::string&) {
             return std::make_shared<TestSupport::ReadOnlyFiles>(TestSupport::MachineStoreFiles());
         },
         "access to the registry store STORE is denied", true},
        {"a full disk",
         [](const std::string&) {
             EXPECT_TRUE(ReadRecord(1)) << "opened before the disk fills";
             return std::make_shared<TestSupport::FullDisk>();
         },
         "the registry store STORE is full", true},
        {"a damaged store",
         [](const std::string& store) {
             // The temporary stream is closed at the end of this statement, so the bytes are in
             // the file before its contents are read for comparison.
             std::ofstream(store, std::ios::binary | std::ios::trunc) << std::string(8192, '?');
             return std::shared_ptr<void>();
         },
         "the registry store STORE is damaged", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Fault);
        // Each in a machine of its own, its record written by another process, so that the
        // store is first opened here.
        TestSupport::CaseMachineRoot machine;
        const std::string store = machine.Path() + "/registry.db";
        const std::u16string instance(InstancePath(1).GetString());
        TestSupport::StoreElsewhere({{instance, "LastPath", "sz", VX::StringW(kept.c_str()).ToNarrow().GetString()},
                                     {instance + u"\\Attached", "", "bool", "true"}});
        std::string cause = row.Cause;
        // Puts the real file name in place of the five letters STORE. The search is
        // case-sensitive, so the word "store" before it is not touched.
        cause.replace(cause.find("STORE"), 5, store);
        InstanceRecords::Arrival arrival;
        VX::StringW removal, detaching;
        std::string before;
        {
            // Held only for this block: the three calls run under the fault, and the checks below
            // read the record after it is released.
            std::shared_ptr<void> fault = row.Make(store);
            // Read after the fault is made, since the damaged row rewrites the file itself; what
            // must stay unchanged is the file as the calls find it.
            before = contents(store);
            arrival = InstanceRecords::RecordArrival(VX::StringW(PedalPath(u"new").c_str()));
            removal = InstanceRecords::RecordRemoval(VX::StringW(kept.c_str()));
            detaching = InstanceRecords::DetachAllInstances();
        }
        EXPECT_TRUE(arrival.IdString.IsEmpty());
        for (const VX::StringW& said : {arrival.Error, removal, detaching})
            EXPECT_NE(std::string(said.ToNarrow().GetString()).find(cause), std::string::npos)
                << said.ToNarrow().GetString();
        EXPECT_EQ(Platform::TakeDebugOutput(), "");
        // Compared inside EXPECT_TRUE, so a failure does not print the two binary files.
        EXPECT_TRUE(contents(store) == before);
        if (!row.Whole)
            continue;
        std::optional<Record> record = ReadRecord(1);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->lastPath, kept);
        EXPECT_TRUE(record->attached);
        // The refused arrival must not leave a half-made second instance.
        EXPECT_FALSE(ReadRecord(2));
    }
}

TEST_F(InstanceRecordsTest, PathWithoutIdsRecordsProductZero)
{
    std::u16string path = u"\\\\?\\root#media#0000" + kTopology + kGuid;
    InstanceRecords::Arrival arrival = InstanceRecords::RecordArrival(VX::StringW(path.c_str()));
    // With no vendor or product id in the path, the sixteen digits between the fixed first and
    // last eight of the product key are zeros, and the arrival still gets an id.
    EXPECT_EQ(std::u16string(arrival.IdString.GetString()).substr(8, 32), u"010203040000000000000000DECAFBAD");
}

TEST_F(InstanceRecordsTest, SettingsBackupIsRestoredThenRemovedButKeptWhenACopyFails)
{
    // With no backup present the result is 1 (S_FALSE), which is neither a failure nor the S_OK of
    // a completed restore.
    EXPECT_EQ(InstanceRecords::RestoreSettingsBackup(), 1);

    const VX::StringW drivers(u"Software\\Kestrin\\Audio\\Drivers");
    VX::StringW backupInstance = drivers + VX::StringW(u"\\SettingsBackup_{ba5441a1-713d-47bd-9ac1-0dcec9af1000}");
    // Skips the drivers path and 39 more characters, a backslash and a braced GUID of 38. What
    // remains, from the product key down to instance 3, is appended to the backup key, so the
    // backup mirrors the live layout.
    backupInstance += InstancePath(3).Mid(drivers.GetLength() + 39);
    {
        VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, backupInstance, 0);
        VX::Variant name;
        name.SetString("Rehearsal");
        ASSERT_EQ(key.SetValue(VX::StringW(u"UserDefinedName"), name), S_OK);
    }
    // A value that cannot be read back cannot be copied: the backup stays for the next start.
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, backupInstance.GetString(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &raw, nullptr),
              ERROR_SUCCESS);
    const BYTE unreadable[] = {0xFF, 0xFF, 0xFF};
    ASSERT_EQ(RegSetValueExW(raw, u"Damaged", 0, REG_BINARY, unreadable, sizeof unreadable), ERROR_SUCCESS);
    EXPECT_EQ(InstanceRecords::RestoreSettingsBackup(), E_FAIL);
    VX::LRegistryKey driversKey(VX::LRegistryKey::LocalMachine, drivers, 0);
    EXPECT_TRUE(driversKey.GetSubKey(VX::StringW(u"SettingsBackup_{ba5441a1-713d-47bd-9ac1-0dcec9af1000}")));
    // Without the unreadable value the same backup can be copied in full, so the next call
    // succeeds.
    ASSERT_EQ(RegDeleteValueW(raw, u"Damaged"), ERROR_SUCCESS);
    RegCloseKey(raw);

    EXPECT_EQ(InstanceRecords::RestoreSettingsBackup(), S_OK);
    auto restored = Read(InstancePath(3), u"UserDefinedName");
    ASSERT_TRUE(restored);
    EXPECT_STREQ(restored->GetStringPtr(), "Rehearsal");
    EXPECT_FALSE(driversKey.GetSubKey(VX::StringW(u"SettingsBackup_{ba5441a1-713d-47bd-9ac1-0dcec9af1000}")));
}
}
