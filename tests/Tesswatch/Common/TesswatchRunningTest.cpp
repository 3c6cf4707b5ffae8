// The device monitor running through the real dispatcher in the test's process, beside a
// device host in stepped mode: arrivals and removals reach the records while it runs, the
// candidate lists decide what else it watches and scans, and console sessions come and go
// through the session file.
#include "Platform/Service/EventLog.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Service/WtsApi32.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesswatch/Common/Tesswatch.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/Tesswatch/Common/ConsoleSessionFile.h"
#include "tests/Tesswatch/Common/RecordAccess.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Ks/DeviceHostProcess.h"

#include <gtest/gtest.h>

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
    // Called on the dispatcher's side while the test's thread asks Saw(), hence the lock. The
    // request is noted before it is passed on, so Saw() returning true means only that it has
    // arrived; a test that needs its effects must also wait for the device queue or poll for them.
    DWORD HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) override
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mControls.emplace_back(control, eventType);
        }
        // Runs after the inner scope has released the lock, so Saw() is not held up for as long as
        // the service handles the request.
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
    // The placeholder keeps a missing record distinct from one whose path is empty.
    return record ? record->lastPath : u"(no record)";
}

bool Attached(uint8_t number)
{
    std::optional<RecordAccess::Record> record = RecordAccess::ReadRecord(number);
    // False for a missing record as well as a detached one, so a test that cares about the
    // difference has to read the record itself.
    return record && record->attached;
}

// Adds one value under the given list's key: the value's name is the device id to match and its
// data is the INF path. The service reads the lists when it starts, so tests write them before
// Start().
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
    // The host's first line says that it is up; requests to it and the service's own device scan
    // come after that.
    void SetUp() override { ASSERT_EQ(host.FirstLine(), "ready"); }
    void TearDown() override
    {
        // Also covers a test that an assertion ended early: destroying a thread that is still
        // joinable terminates the whole process. After a test's own Stop(), or with no Start() at
        // all, there is nothing to join.
        if (run.joinable())
            Stop();
    }

    void Start()
    {
        // Run() does not return until the service stops, so it gets a thread of its own and the
        // test goes on beside it.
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
        // Waits for Run() to return, so that what a test reads after Stop() is the final state of
        // the records and no longer a moment of the shutdown.
        run.join();
    }
    // Returns the interface path that the pedal's record should hold. The instance name is kept in
    // order of plugging, so Unplug(0) takes away the first pedal.
    std::u16string Plug(const std::string& serial)
    {
        std::string instance = host.Plug("1a2b 00c4 " + serial);
        EXPECT_FALSE(instance.empty()) << serial;
        instances.push_back(instance);
        return TestSupport::ControlInterfacePath(instance);
    }
    void Unplug(size_t index) { EXPECT_EQ(host.Ask("unplug " + instances[index]).substr(0, 2), "ok"); }

    // The host is declared first and therefore destroyed last, after the service that watches its
    // devices.
    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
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
    // The arrival travels through the service's own threads, so the record is polled. Asking for
    // the path as well ties the record to this pedal.
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1) && LastPath(1) == first; }));
    EXPECT_TRUE(service.Saw({SERVICE_CONTROL_DEVICEEVENT, 0x8000}));

    // A second pedal while the first is attached gets instance 2.
    std::u16string second = Plug("W2");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(2) && LastPath(2) == second; }));

    Unplug(0);
    ASSERT_TRUE(TestSupport::Eventually([&] { return !Attached(1); }));
    EXPECT_TRUE(service.Saw({SERVICE_CONTROL_DEVICEEVENT, 0x8004}));
    EXPECT_TRUE(Attached(2));
    // Detaching clears only the attached state; the last path stays, though the instance is free
    // for the next pedal.
    EXPECT_EQ(LastPath(1), first);

    // A third pedal while the first is detached takes over its instance.
    std::u16string third = Plug("W3");
    // W1 left record 1 detached while W2 still holds record 2, so the lowest detached instance is
    // reused: W3 becomes number 1 and no record 3 is made.
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1) && LastPath(1) == third; }));
    EXPECT_FALSE(RecordAccess::ReadRecord(3)) << "no third instance";

    Stop();
    // The stop itself detaches the records, since W2 and W3 are both still plugged in.
    EXPECT_FALSE(Attached(1));
    EXPECT_FALSE(Attached(2));
}

TEST_F(TesswatchRunning, CandidatesAndConsoleSessionsDecideWhatElseIsWatchedAndScanned)
{
    WriteCandidate(u"TessmendCandidates", u"USB\\VID_1A2B&PID_00C4", "/opt/drivers/tolvar.inf");
    // An entry without a device id must be passed over; each list read back below has exactly one
    // entry.
    WriteCandidate(u"TessmendCandidates", u"", "/skipped.inf");
    WriteCandidate(u"DriverNotBoundCandidates", u"USB\\VID_1A2B&PID_00C4", "C:\\Drivers\\Tolvar.inf");
    // Plugged before the service runs, so only the scan at start can find it, not a notification.
    Plug("S1");
    TestSupport::SetConsoleSession(nullptr);

    Start();
    // The two lists are normalised differently. Both become lower case, but the replacer ids also
    // swap the backslash for '#', the form used in interface paths such as usb#vid_1a2b&pid_00c4,
    // while the not-bound ids keep it. The INF paths stay as written.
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
    TestSupport::SetConsoleSession("2");
    ASSERT_TRUE(TestSupport::Eventually([&] {
        return service.Saw({SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGON});
    }));
    // Having seen the logon does not mean that its scan is over; draining the queue makes the
    // count below complete.
    service.WaitForDeviceQueue();
    // How many audio interfaces one pedal offers is the host's affair, so the number is measured
    // instead of fixed. The second pedal is of the same kind and must add as many again: if the
    // scan found 3, the total becomes 6.
    int scanned = service.AudioInterfaceArrivals();
    EXPECT_GT(scanned, 0);
    DWORD session = 0;
    EXPECT_TRUE(service.HasActiveConsoleSession(&session));
    EXPECT_EQ(session, 2u);

    // A pedal plugged now reaches both staged triggers through its notifications.
    Plug("S2");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(2); }));
    // One from the scan at start and one from this notification.
    EXPECT_TRUE(TestSupport::Eventually([&] { return service.UsbDeviceArrivals() == 2; }));
    EXPECT_TRUE(TestSupport::Eventually([&] { return service.AudioInterfaceArrivals() == 2 * scanned; }));

    // The session ends.
    TestSupport::SetConsoleSession(nullptr);
    ASSERT_TRUE(TestSupport::Eventually([&] {
        return service.Saw({SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGOFF});
    }));
    EXPECT_FALSE(service.HasActiveConsoleSession());
}

// A device event's record, as the dispatcher hands it over.
std::vector<uint8_t> DeviceEvent(const std::string& report, DWORD* eventType)
{
    // Turns a textual report into the bytes and event type that a device event carries. The vector
    // owns those bytes, so it must outlive the handler's work on them.
    std::vector<uint8_t> record;
    EXPECT_TRUE(Platform::ReadDeviceReport(report, eventType, &record)) << report;
    return record;
}

size_t LoggedErrors(const std::string& text)
{
    std::ifstream file(Platform::EventLogFile());
    size_t count = 0;
    for (std::string line; std::getline(file, line);)
        if (line.find("\terror\t" + text) != std::string::npos)
            ++count;
    return count;
}

// Requests handed to the handler directly, as the dispatcher would (shutdown and power events
// never come through with the service's mask), each handled on the device queue.
TEST_F(TesswatchRunning, RequestsReachTheRecordsAndTriggersThroughTheHandler)
{
    // There is no Start() here, so plugging the pedal does not notify the service by itself: every
    // change below comes from a request made through handle.
    std::u16string pedal = Plug("H1");
    auto handle = [&](DWORD control, DWORD eventType, void* data = nullptr) {
        service.HandlerEx(control, eventType, data, nullptr);
        // Drains the device queue after each request, so the checks need no polling and the event
        // data may be freed once handle returns.
        service.WaitForDeviceQueue();
    };
    handle(SERVICE_CONTROL_POWEREVENT, 7);
    EXPECT_TRUE(Attached(1)) << "resumed: the present control filters arrive";
    EXPECT_EQ(LastPath(1), pedal);
    handle(SERVICE_CONTROL_POWEREVENT, 4);
    EXPECT_FALSE(Attached(1)) << "suspended: they are removed";
    // Marks a record attached for a path that no device has. A scan alone would only add present
    // pedals, so seeing this one detached shows that the critical resume cleared the records
    // first.
    RecordAccess::Write(2, {u"gone", true, true});
    handle(SERVICE_CONTROL_POWEREVENT, 6);
    EXPECT_FALSE(Attached(2)) << "a critical resume detaches all first";
    EXPECT_TRUE(Attached(1)) << "and then scans";
    handle(SERVICE_CONTROL_POWEREVENT, 5);
    EXPECT_TRUE(Attached(1)) << "other power events change nothing";
    // Leaves the pedal's record detached, the state from which the table below begins.
    handle(SERVICE_CONTROL_SHUTDOWN, 0);
    EXPECT_FALSE(Attached(1));

    const std::string path = "\\\\?\\" + instances[0] + "#{dda54a40-1e4c-11d1-a050-405705c10000}" +
                             "\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
    // The columns give the state after each row, not the change it makes, and the rows build on
    // one another. The third row raises the audio count to 1, the removal after it does not lower
    // it, and the USB row then raises the other count to 1. The last row names an interface class
    // that leaves everything as it was, although its path is the pedal's own.
    struct Case
    {
        std::string Report;
        bool ControlFilterAttached;
        int AudioArrivals;
        int UsbArrivals;
    } cases[] = {
        {"arrival {dda54a40-1e4c-11d1-a050-405705c10000} " + path, true, 0, 0},
        {"removal {dda54a40-1e4c-11d1-a050-405705c10000} " + path, false, 0, 0},
        {"arrival {6994ad04-93ef-11d0-a3cc-00a0c9223196} \\\\?\\usb#vid_1a2b&pid_00c4#h1#{6994ad04}", false, 1, 0},
        {"removal {6994ad04-93ef-11d0-a3cc-00a0c9223196} \\\\?\\usb#vid_1a2b&pid_00c4#h1#{6994ad04}", false, 1, 0},
        {"arrival {a5dcbf10-6530-11d2-901f-00c04fb951ed} \\\\?\\usb#vid_1a2b&pid_00c4#h1", false, 1, 1},
        {"arrival {65e8773d-8f56-11d0-a3b9-00a0c9223196} " + path, false, 1, 1},
    };
    for (const Case& c : cases)
    {
        DWORD eventType = 0;
        std::vector<uint8_t> record = DeviceEvent(c.Report, &eventType);
        handle(SERVICE_CONTROL_DEVICEEVENT, eventType, record.data());
        EXPECT_EQ(Attached(1), c.ControlFilterAttached) << c.Report;
        EXPECT_EQ(service.AudioInterfaceArrivals(), c.AudioArrivals) << c.Report;
        EXPECT_EQ(service.UsbDeviceArrivals(), c.UsbArrivals) << c.Report;
    }
    DWORD eventType = 0;
    std::vector<uint8_t> arrival = DeviceEvent("arrival {dda54a40-1e4c-11d1-a050-405705c10000} " + path, &eventType);
    // The same arrival that attached the record in the table's first row, now under another event
    // type; the next request has the right type but no data. The record was detached before both,
    // so it would show if either were acted on.
    handle(SERVICE_CONTROL_DEVICEEVENT, 0x8001, arrival.data());
    handle(SERVICE_CONTROL_DEVICEEVENT, DBT_DEVICEARRIVAL, nullptr);
    EXPECT_FALSE(Attached(1)) << "other event types and no record are ignored";

    // Session changes: a logon scans the audio interfaces, the other known types do nothing.
    handle(SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGON);
    // Takes off the one audio arrival counted in the table, which leaves what the logon's scan
    // found.
    int scanned = service.AudioInterfaceArrivals() - 1;
    EXPECT_GT(scanned, 0);
    // The known types run from 1 to 9; 5 is the logon itself and is left out because it would scan
    // again and raise the count.
    for (DWORD known : {1, 2, 3, 4, 6, 7, 8, 9})
        handle(SERVICE_CONTROL_SESSIONCHANGE, known);
    EXPECT_EQ(service.AudioInterfaceArrivals(), 1 + scanned);
    EXPECT_EQ(LoggedErrors("OnSessionChange: ERROR unrecognized session change event"), 0u);
    // 0 and 10 lie just outside the known range on either side, and each logs one error, hence
    // exactly two below.
    handle(SERVICE_CONTROL_SESSIONCHANGE, 0);
    handle(SERVICE_CONTROL_SESSIONCHANGE, 10);
    EXPECT_EQ(LoggedErrors("OnSessionChange: ERROR unrecognized session change event"), 2u);
    EXPECT_EQ(LoggedErrors("Bad service request"), 0u);
}

// The session file says 0 throughout and only the reported Windows version changes. Each version
// gets a service object of its own, created after the variable is set, so nothing the first one
// may have kept can affect the second.
TEST(TesswatchSessions, Session0IsNoConsoleSessionFromWindows6On)
{
    TestSupport::SetConsoleSession("0");
    {
        Tesswatch service;
        EXPECT_FALSE(service.HasActiveConsoleSession());
    }
    // 5.1 is below 6, where session 0 may be the console user's own session and therefore counts
    // as active.
    setenv("TOLVAR_WINDOWS_VERSION", "5.1", 1);
    {
        Tesswatch service;
        EXPECT_TRUE(service.HasActiveConsoleSession());
    }
    unsetenv("TOLVAR_WINDOWS_VERSION");
}
}
