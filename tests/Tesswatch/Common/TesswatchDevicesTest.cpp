// The device monitor's start and stop on the records, and an arrival whose server is refused,
// in the test's process (no device host: the start's scan finds nothing).
#include "Platform/Service/EventLog.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "Tesswatch/Common/Tesswatch.h"
#include "tests/Tesswatch/Common/RecordAccess.h"
#include "tests/support/TestRoot.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
// Arrival and removal get this same path, which is how a removal finds the instance that the
// arrival took.
const VX::StringW kPedal(u"\\\\?\\usb#vid_1a2b&pid_00c4#sn1#{dda54a40-1e4c-11d1-a050-405705c10000}"
                         u"\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}");

// False for a missing record as well as for a detached one, so a test that needs the record to
// exist must read it separately.
bool Attached(uint8_t number)
{
    std::optional<RecordAccess::Record> record = RecordAccess::ReadRecord(number);
    return record && record->attached;
}

// Plants the flag without any arrival, like one left over from an earlier run.
void SetAttached(uint8_t number)
{
    RecordAccess::Write(number, {u"", true, false});
}

TEST(TesswatchDevices, StartMakesInstanceOneWhenThereIsNone)
{
    Tesswatch service;
    service.OnStart();
    // Checked apart from the flag, since Attached() alone would also be false if the start had
    // made no record.
    EXPECT_TRUE(RecordAccess::ReadRecord(1));
    EXPECT_FALSE(Attached(1));
    VX::LRegistryKey driverKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
    VX::VariantEx name;
    ASSERT_EQ(driverKey.GetValue(VX::StringW(u"DriverName"), name), S_OK);
    EXPECT_STREQ(name.GetStringPtr(), "Tolvar X");
}

TEST(TesswatchDevices, StartClearsStaleFlagsAndStopDetachesAll)
{
    // Both flags are set before the service exists, so only its start can have cleared them.
    SetAttached(1);
    SetAttached(2);
    Tesswatch service;
    service.OnStart();
    EXPECT_FALSE(Attached(1));
    EXPECT_FALSE(Attached(2));

    // Instance 1 is free again after the start and is taken by this device. No removal follows, so
    // the stop has to detach it.
    service.OnDeviceArrival(kPedal);
    EXPECT_TRUE(Attached(1));
    service.OnStop();
    EXPECT_FALSE(Attached(1));
}

TEST(TesswatchDevices, ArrivalWithAnUntrustedServerIsLoggedWithTheFile)
{
    Tesswatch service;
    service.OnDeviceArrival(kPedal);
    // The device stays recorded as attached although its server was refused: the record does not
    // depend on the launch.
    EXPECT_TRUE(Attached(1));
    std::ifstream file(Platform::EventLogFile());
    std::stringstream log;
    log << file.rdbuf();
    EXPECT_NE(log.str().find("LaunchApp(): signature verification failed for file "), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("/Tesshub"), std::string::npos) << log.str();

    service.OnDeviceRemoval(kPedal);
    EXPECT_FALSE(Attached(1));
}

TEST(TesswatchDevices, UserRequestsDetachAllOrAreBad)
{
    SetAttached(1);
    Tesswatch service;
    service.HandlerEx(128, 0, nullptr, nullptr);
    // Request 128 is carried out on the device queue, so the record may be read only after the
    // queue has finished.
    service.WaitForDeviceQueue();
    EXPECT_FALSE(Attached(1));

    service.HandlerEx(129, 0, nullptr, nullptr);
    service.HandlerEx(0, 0, nullptr, nullptr);
    std::ifstream file(Platform::EventLogFile());
    int bad = 0;
    // Matches the type field along with the text, so only entries logged as errors count: one for
    // 129 and one for 0, none for 128.
    for (std::string line; std::getline(file, line);)
        if (line.find("\terror\tBad service request") != std::string::npos)
            ++bad;
    EXPECT_EQ(bad, 2);
}

// On a damaged store the service says so, naming the store's file, from its start's first write
// on; a device it cannot record gets no server, and the stop's detaching is reported too.
TEST(TesswatchDevices, OnADamagedStoreEachRecordFailureSaysWhy)
{
    TestSupport::CaseMachineRoot root;
    // The reason that must follow directly after each message's own beginning, as the search below
    // joins the two.
    const std::string damaged = "the registry store " + root.Path() + "/registry.db is damaged";
    // The unnamed stream closes at the end of this statement, so the damaged file is complete
    // before the service opens the store.
    std::ofstream(root.Path() + "/registry.db", std::ios::binary) << std::string(8192, '?');
    {
        // Start, arrival and stop each meet the damaged store in turn; a failure in one must not
        // keep the next from running and logging its own entry.
        Tesswatch service;
        service.OnStart();
        service.OnDeviceArrival(kPedal);
        service.OnStop();
    }
    std::ifstream file(Platform::EventLogFile());
    std::stringstream log;
    log << file.rdbuf();
    for (const char* what :
         {"\terror\tOnStart(): cannot write DriverName: ", "\terror\tOnDeviceArrival(): cannot record the device: ",
          "\terror\tDetachAllInstances(): cannot mark every instance detached: "})
        EXPECT_NE(log.str().find(what + damaged), std::string::npos) << what << "\n" << log.str();
    EXPECT_EQ(log.str().find("LaunchApp"), std::string::npos) << "no server for an unrecorded device";
}
}
