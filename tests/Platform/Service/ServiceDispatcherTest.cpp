// The dispatcher in the test's own process: a service main function of the test's, controls
// through the real control socket, stop by a real signal.
#include "Platform/Core/Events.h"
#include "Platform/Core/Waits.h"
#include "Platform/Service/WinSvc.h"
#include "Platform/Core/WinError.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// The one service name that the dispatcher table, the handler registration and every Send share;
// Main also expects it as its only argument.
const std::u16string kName = u"Dispatched";

// One call of the handler, copied so that a test can check it after the handler has returned.
struct Request
{
    DWORD Control;
    DWORD EventType;
    std::string Data;
};

// What the service of the test saw, and what it is told to do.
struct TestService
{
    std::mutex Lock;
    std::vector<Request> Requests;
    SERVICE_STATUS_HANDLE Handle = nullptr;
    // The mask allows stop and session change but not pause. Report changes the state alone, so
    // the mask stays the same while the service starts, and a refusal then comes from the state.
    SERVICE_STATUS Status{
        SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SESSIONCHANGE, 0, 0, 0, 0};
    // Both gates are manual-reset and start closed: once set they stay set, so TearDown may set
    // one that the test has already opened.
    HANDLE StartGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE StopGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    // From both threads, as a service reports: the handler's stop pending, the main function's
    // other states.
    void Report(DWORD state)
    {
        // Held across SetServiceStatus too, so that the two threads publish their states in the
        // order they write them.
        std::lock_guard<std::mutex> guard(Lock);
        Status.dwCurrentState = state;
        SetServiceStatus(Handle, &Status);
    }
    // Returns a copy, which the caller can walk while the handler may still add to the list.
    std::vector<Request> Seen()
    {
        std::lock_guard<std::mutex> guard(Lock);
        return Requests;
    }
};

// Main has no context parameter, so it finds the service of the current test here; Handler gets it
// as its context.
TestService* service;

DWORD Handler(DWORD control, DWORD eventType, LPVOID data, LPVOID context)
{
    auto self = static_cast<TestService*>(context);
    Request request{control, eventType, {}};
    // The handler is not told the data's length: control 129 must come with at least three bytes,
    // as "abc" does.
    if (data && control == 129)
        request.Data.assign(static_cast<const char*>(data), 3);
    {
        // The block ends before Report takes the same mutex, which is not recursive; holding it
        // longer would deadlock on a stop.
        std::lock_guard<std::mutex> guard(self->Lock);
        self->Requests.push_back(request);
    }
    if (control == SERVICE_CONTROL_STOP)
        self->Report(SERVICE_STOP_PENDING); // the test lets the service end
    return NO_ERROR;
}

void Main(DWORD count, LPWSTR* arguments)
{
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(arguments[0]), kName);
    // Stored before the first Report, which passes the handle on to SetServiceStatus.
    service->Handle = RegisterServiceCtrlHandlerExW(kName.c_str(), Handler, service);
    ASSERT_NE(service->Handle, nullptr);
    service->Report(SERVICE_START_PENDING);
    // Keeps the service in start pending until a test opens the gate, so that state can be checked
    // without a race.
    WaitForSingleObject(service->StartGate, INFINITE);
    service->Report(SERVICE_RUNNING);
    WaitForSingleObject(service->StopGate, INFINITE);
    service->Report(SERVICE_STOPPED);
}

// Sends event type 5 with every control. The data goes without its terminating null, so "abc" is
// three bytes.
DWORD Send(DWORD control, SERVICE_STATUS* status = nullptr, const char* data = nullptr)
{
    SERVICE_STATUS ignored;
    return Platform::SendServiceControl(kName, control, 5, data, data ? static_cast<DWORD>(std::strlen(data)) : 0,
                                        status ? status : &ignored);
}

class ServiceDispatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the thread exists, because Main reads it on the other side.
        service = &own;
        dispatcher = std::thread([this] {
            SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kName.c_str()), Main}, {nullptr, nullptr}};
            dispatched = StartServiceCtrlDispatcherW(table);
        });
        // Up once the service reports that it starts.
        ASSERT_TRUE(TestSupport::Eventually([] {
            SERVICE_STATUS status{};
            return Send(SERVICE_CONTROL_INTERROGATE, &status) == ERROR_SUCCESS &&
                   status.dwCurrentState == SERVICE_START_PENDING;
        }));
    }
    void TearDown() override
    {
        // Opens both gates however far the test got; otherwise Main would wait forever and the
        // join would never return.
        SetEvent(own.StartGate);
        SetEvent(own.StopGate);
        // A test may have joined already, and joining a second time would throw.
        if (dispatcher.joinable())
            dispatcher.join();
        EXPECT_TRUE(dispatched);
        EXPECT_EQ(Send(SERVICE_CONTROL_INTERROGATE), ERROR_SERVICE_NOT_ACTIVE) << "the socket goes with the dispatcher";
        CloseHandle(own.StartGate);
        CloseHandle(own.StopGate);
    }

    TestService own;
    std::thread dispatcher;
    std::atomic<BOOL> dispatched{FALSE};
};

// Three requests reach the handler: the one interrogate answered as running, which ends the
// polling, then 129, then the first stop. Interrogates sent during the start are answered without
// it.
TEST_F(ServiceDispatcher, RequestsReachTheHandlerOnlyWhileTheServiceRunsAndAsItsMaskAllows)
{
    SERVICE_STATUS status{};
    EXPECT_EQ(Send(SERVICE_CONTROL_INTERROGATE, &status), ERROR_SUCCESS);
    EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(Send(129), ERROR_SERVICE_CANNOT_ACCEPT_CTRL) << "nothing reaches a starting service";
    SetEvent(own.StartGate);
    ASSERT_TRUE(TestSupport::Eventually([&] {
        return Send(SERVICE_CONTROL_INTERROGATE, &status) == ERROR_SUCCESS && status.dwCurrentState == SERVICE_RUNNING;
    }));
    EXPECT_EQ(Send(129, nullptr, "abc"), ERROR_SUCCESS);
    EXPECT_EQ(Send(SERVICE_CONTROL_PAUSE), ERROR_INVALID_SERVICE_CONTROL);
    // 0 and 256 lie just outside the range 1 to 255 and are refused as invalid, not as
    // unacceptable at the moment.
    EXPECT_EQ(Send(0), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(Send(256), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(Send(SERVICE_CONTROL_STOP, &status), ERROR_SUCCESS);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING) << "the answer carries the status after the request";
    EXPECT_EQ(Send(SERVICE_CONTROL_STOP), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    SetEvent(own.StopGate);
    // After the join nothing can add to the list, so the count below is final.
    dispatcher.join();

    auto seen = own.Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Control, SERVICE_CONTROL_INTERROGATE);
    EXPECT_EQ(seen[1].Control, 129u);
    EXPECT_EQ(seen[1].EventType, 5u);
    EXPECT_EQ(seen[1].Data, "abc");
    EXPECT_EQ(seen[2].Control, SERVICE_CONTROL_STOP);
}

// The held signal must neither reach the handler nor stop the dispatcher from answering. Once the
// service runs, it arrives as a single stop control.
TEST_F(ServiceDispatcher, AStopSignalWaitsWhileTheServiceStarts)
{
    ASSERT_EQ(raise(SIGTERM), 0);
    SERVICE_STATUS status{};
    EXPECT_EQ(Send(SERVICE_CONTROL_INTERROGATE, &status), ERROR_SUCCESS);
    EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING);
    EXPECT_TRUE(own.Seen().empty());
    SetEvent(own.StartGate);
    EXPECT_TRUE(TestSupport::Eventually([&] { return !own.Seen().empty(); }));
    auto seen = own.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Control, SERVICE_CONTROL_STOP);
}

// The fixture's dispatcher is still running, so the second call must fail at once instead of
// blocking.
TEST_F(ServiceDispatcher, OneDispatcherAtATime)
{
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kName.c_str()), Main}, {nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    EXPECT_EQ(RegisterServiceCtrlHandlerExW(u"Another", Handler, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}
}
