// The device monitor running through the real dispatcher in the test's process, beside a
// device host in stepped mode: arrivals and removals reach the records while it runs, the
// candidate lists decide what else it watches and scans, and console sessions come and go
// through the session file.
#include "Platform/Core/MachineRoot.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Service/WtsApi32.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesswatch/Common/Tesswatch.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/Tesswatch/Common/RecordAccess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Ks/DeviceHostProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Control = std::pair<DWORD, DWORD>;

// The service, with every control request it is handed kept for the test.
class WatchedTesswatch : public Tesswatch
{
public:
    DWORD HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) override
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mControls.emplace_back(control, eventType);
        }
        return Tesswatch::HandlerEx(control, eventType, eventData, context);
    }
    bool Saw(Control control)
    {
        std::lock_guard<std::mutex> guard(mLock);
        return std::find(mControls.begin(), mControls.end(), control) != mControls.end();
    }

private:
    std::mutex mLock;
    std::vector<Control> mControls;
};

std::u16string LastPath(uint8_t number)
{
    std::optional<RecordAccess::Record> record = RecordAccess::ReadRecord(number);
    return record ? record->lastPath : u"(no record)";
}

bool Attached(uint8_t number)
{
    std::optional<RecordAccess::Record> record = RecordAccess::ReadRecord(number);
    return record && record->attached;
}

void WriteCandidate(const char16_t* list, const char16_t* name, const char* infPath)
{
    VX::StringW path(Tesslink::kDriverKeyPath);
    path += u"\\";
    path += list;
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, path, 0);
    VX::Variant value;
    value.SetString(infPath);
    ASSERT_EQ(key.SetValue(VX::StringW(name), value), S_OK);
}

std::vector<std::string> Narrow(const std::vector<VX::StringW>& texts)
{
    std::vector<std::string> narrow;
    for (const VX::StringW& text : texts)
        narrow.push_back(text.ToNarrow().GetString());
    return narrow;
}

class TesswatchRunning : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(host.FirstLine(), "ready"); }
    void TearDown() override
    {
        if (run.joinable())
            Stop();
    }

    void Start()
    {
        run = std::thread([this] { service.Run(); });
        SERVICE_STATUS status{};
        ASSERT_TRUE(TestSupport::Eventually([&] {
            return Platform::SendServiceControl(u"Tolvar X Tesswatch", SERVICE_CONTROL_INTERROGATE, 0, nullptr, 0,
                                                &status) == ERROR_SUCCESS &&
                   status.dwCurrentState == SERVICE_RUNNING;
        }));
        // What the start found is read by this thread from here on.
        service.WaitForDeviceQueue();
    }
    void Stop()
    {
        SERVICE_STATUS status{};
        EXPECT_EQ(Platform::SendServiceControl(u"Tolvar X Tesswatch", SERVICE_CONTROL_STOP, 0, nullptr, 0, &status),
                  ERROR_SUCCESS);
        run.join();
    }
    std::u16string Plug(const std::string& serial)
    {
        std::string instance = host.Plug("1a2b 00c4 " + serial);
        EXPECT_FALSE(instance.empty()) << serial;
        instances.push_back(instance);
        return TestSupport::ControlInterfacePath(instance);
    }
    void Unplug(size_t index) { EXPECT_EQ(host.Ask("unplug " + instances[index]).substr(0, 2), "ok"); }

    TestSupport::DeviceHostProcess host{TOLVAR_DEVHOST, {"--stepped"}};
    std::vector<std::string> instances;
    WatchedTesswatch service;
    std::thread run;
};

TEST_F(TesswatchRunning, RecordsPedalsAsTheyComeAndGo)
{
    Start();
    EXPECT_TRUE(service.WatchesTopology());
    EXPECT_FALSE(service.WatchesAudio()) << "no replacer candidates";
    EXPECT_FALSE(service.WatchesUsbDevices()) << "no not-bound candidates";
    EXPECT_FALSE(Attached(1)) << "made by the start, detached";

    std::u16string first = Plug("W1");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1) && LastPath(1) == first; }));
    EXPECT_TRUE(service.Saw({SERVICE_CONTROL_DEVICEEVENT, 0x8000}));

    // A second pedal while the first is attached gets instance 2.
    std::u16string second = Plug("W2");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(2) && LastPath(2) == second; }));

    Unplug(0);
    ASSERT_TRUE(TestSupport::Eventually([&] { return !Attached(1); }));
    EXPECT_TRUE(service.Saw({SERVICE_CONTROL_DEVICEEVENT, 0x8004}));
    EXPECT_TRUE(Attached(2));
    EXPECT_EQ(LastPath(1), first);

    // A third pedal while the first is detached takes over its instance.
    std::u16string third = Plug("W3");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1) && LastPath(1) == third; }));
    EXPECT_FALSE(RecordAccess::ReadRecord(3)) << "no third instance";

    Stop();
    EXPECT_FALSE(Attached(1));
    EXPECT_FALSE(Attached(2));
}

TEST_F(TesswatchRunning, CandidatesAndConsoleSessionsDecideWhatElseIsWatchedAndScanned)
{
    WriteCandidate(u"TessmendCandidates", u"USB\\VID_1A2B&PID_00C4", "/opt/drivers/tolvar.inf");
    WriteCandidate(u"TessmendCandidates", u"", "/skipped.inf");
    WriteCandidate(u"DriverNotBoundCandidates", u"USB\\VID_1A2B&PID_00C4", "C:\\Drivers\\Tolvar.inf");
    Plug("S1");
    std::string sessionFile = Platform::RunFolder() + "/session";
    std::remove(sessionFile.c_str());

    Start();
    EXPECT_EQ(Narrow(service.ReplacerCandidates()), std::vector<std::string>{"usb#vid_1a2b&pid_00c4"});
    EXPECT_EQ(Narrow(service.ReplacerInfPaths()), std::vector<std::string>{"/opt/drivers/tolvar.inf"});
    EXPECT_EQ(Narrow(service.NotBoundCandidates()), std::vector<std::string>{"usb\\vid_1a2b&pid_00c4"});
    EXPECT_EQ(Narrow(service.NotBoundInfPaths()), std::vector<std::string>{"C:\\Drivers\\Tolvar.inf"});
    EXPECT_TRUE(service.WatchesAudio());
    EXPECT_TRUE(service.WatchesUsbDevices());
    EXPECT_TRUE(Attached(1)) << "the present pedal, scanned at start";
    EXPECT_EQ(service.UsbDeviceArrivals(), 1) << "the present pedal's USB device, scanned at start";
    EXPECT_EQ(service.AudioInterfaceArrivals(), 0) << "no console session: no audio scan";
    EXPECT_FALSE(service.HasActiveConsoleSession());

    // A logon: the audio interfaces present are scanned.
    std::ofstream(sessionFile) << "2\n";
    ASSERT_TRUE(TestSupport::Eventually([&] {
        return service.Saw({SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGON});
    }));
    service.WaitForDeviceQueue();
    int scanned = service.AudioInterfaceArrivals();
    EXPECT_GT(scanned, 0);
    DWORD session = 0;
    EXPECT_TRUE(service.HasActiveConsoleSession(&session));
    EXPECT_EQ(session, 2u);

    // A pedal plugged now reaches both staged triggers through its notifications.
    Plug("S2");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(2); }));
    EXPECT_TRUE(TestSupport::Eventually([&] { return service.UsbDeviceArrivals() == 2; }));
    EXPECT_TRUE(TestSupport::Eventually([&] { return service.AudioInterfaceArrivals() == 2 * scanned; }));

    // The session ends.
    std::remove(sessionFile.c_str());
    ASSERT_TRUE(TestSupport::Eventually([&] {
        return service.Saw({SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGOFF});
    }));
    EXPECT_FALSE(service.HasActiveConsoleSession());
}

TEST(TesswatchSessions, Session0IsNoConsoleSessionFromWindows6On)
{
    std::filesystem::create_directories(Platform::RunFolder());
    ASSERT_TRUE(std::ofstream(Platform::RunFolder() + "/session") << "0");
    {
        Tesswatch service;
        EXPECT_FALSE(service.HasActiveConsoleSession());
    }
    setenv("TOLVAR_WINDOWS_VERSION", "5.1", 1);
    {
        Tesswatch service;
        EXPECT_TRUE(service.HasActiveConsoleSession());
    }
    unsetenv("TOLVAR_WINDOWS_VERSION");
}
}
