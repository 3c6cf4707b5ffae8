// Every call a host can make of the driver, in every state a host can meet the object in, against
// a scripted device: each answers within a bound, with the interface's code for that state. The
// calls that make or end the stream wait for the streaming thread, so from the host's own buffer
// switch (on that thread) they are refused; every call may come from inside the reset request the
// driver sends when its device goes; a device that went is one, and one that came back again.
#include "Platform/Core/Events.h"
#include "tests/ASIO/Common/FakeDevices.h"
#include "tests/ASIO/Common/TestHost.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace
{
using namespace AsioTest;

constexpr int32_t kTableFrames = 64;
// Far beyond what any call takes, even on a machine at three times its processors' load.
constexpr auto kCallBound = std::chrono::seconds(20);

enum State
{
    BeforeInit,
    AfterInit,
    BuffersMade,
    Running,
    InBufferSwitch, // from inside the host's buffer switch, on the streaming thread
    InResetRequest, // from inside the reset request the notification thread sends as the device goes
    AfterUnplug,    // the device went (no buffers made)
    AfterReplug,    // ... and came back
    kStates
};
const char* const kStateNames[kStates] = {"before init",     "after init",          "with buffers made",
                                          "running",         "inside bufferSwitch", "inside the reset request",
                                          "after an unplug", "after a replug"};

// What a call answers: its code, or the value that shows what it did.
using Call = std::function<long(IASIO*)>;

struct Row
{
    const char* name;
    Call call;
    std::array<long, kStates> expected; // by State
};

ASIOBufferInfo gInfos[2] = {{ASIOTrue, 0, {}}, {ASIOFalse, 0, {}}};

long Create(IASIO* driver)
{
    gInfos[0] = {ASIOTrue, 0, {}};
    gInfos[1] = {ASIOFalse, 0, {}};
    return driver->createBuffers(gInfos, 2, kTableFrames, &TestHost::Instance().callbacks);
}

constexpr long OK = ASE_OK, HW = ASE_HWMalfunction, NP = ASE_NotPresent, IP = ASE_InvalidParameter,
               IM = ASE_InvalidMode, NC = ASE_NoClock, SU = ASE_SUCCESS;

const std::vector<Row>& Rows()
{
    // clang-format off
    static const std::vector<Row> rows = {
        //                                                 before init  init  buffers running switch reset unplug replug
        {"init", [](IASIO* d) { return long(d->init(nullptr)); },       {1,  1,  1,  1,  1,  1,  0,  1}},
        {"getChannels (inputs)", [](IASIO* d) { int32_t i = -1, o = -1; d->getChannels(&i, &o); return long(i); },
                                                                        {4,  4,  4,  4,  4,  4,  0,  4}},
        {"getLatencies", [](IASIO* d) { int32_t i, o; return long(d->getLatencies(&i, &o)); },
                                                                        {OK, OK, OK, OK, OK, OK, HW, OK}},
        {"getBufferSize", [](IASIO* d) { int32_t a, b, c, e; return long(d->getBufferSize(&a, &b, &c, &e)); },
                                                                        {OK, OK, OK, OK, OK, OK, HW, OK}},
        {"canSampleRate", [](IASIO* d) { return long(d->canSampleRate(48000)); },
                                                                        {OK, OK, OK, OK, OK, OK, NC, OK}},
        {"getSampleRate", [](IASIO* d) { ASIOSampleRate r; return long(d->getSampleRate(&r)); },
                                                                        {OK, OK, OK, OK, OK, OK, HW, OK}},
        {"setSampleRate", [](IASIO* d) { return long(d->setSampleRate(96000)); },
                                                                        {OK, OK, OK, OK, OK, OK, NC, OK}},
        {"getClockSources", [](IASIO* d) { ASIOClockSource c[2]; int32_t n = 2; return long(d->getClockSources(c, &n)); },
                                                                        {OK, OK, OK, OK, OK, OK, OK, OK}},
        {"setClockSource", [](IASIO* d) { return long(d->setClockSource(0)); },
                                                                        {OK, OK, OK, OK, OK, OK, OK, OK}},
        {"getSamplePosition", [](IASIO* d) { ASIOSamples p; ASIOTimeStamp t; return long(d->getSamplePosition(&p, &t)); },
                                                                        {OK, OK, OK, OK, OK, OK, OK, OK}},
        {"getChannelInfo", [](IASIO* d) { ASIOChannelInfo i{0, ASIOTrue, 0, 0, 0, {}}; return long(d->getChannelInfo(&i)); },
                                                                        {OK, OK, OK, OK, OK, OK, IP, OK}},
        {"createBuffers", &Create,                                      {OK, OK, OK, OK, IM, OK, IP, OK}},
        {"disposeBuffers", [](IASIO* d) { return long(d->disposeBuffers()); },
                                                                        {OK, OK, OK, OK, IM, OK, OK, OK}},
        {"start", [](IASIO* d) { return long(d->start()); },            {NP, NP, OK, OK, IM, OK, HW, NP}},
        {"stop", [](IASIO* d) { return long(d->stop()); },              {OK, OK, OK, OK, OK, OK, HW, OK}},
        {"outputReady", [](IASIO* d) { return long(d->outputReady()); },{OK, OK, OK, OK, OK, OK, OK, OK}},
        {"future", [](IASIO* d) { return long(d->future(kAsioCanTimeInfo, nullptr)); },
                                                                        {SU, SU, SU, SU, SU, SU, SU, SU}},
        {"getDriverVersion", [](IASIO* d) { return long(d->getDriverVersion()); },
                                                                        {3502, 3502, 3502, 3502, 3502, 3502, 0, 3502}},
    };
    // clang-format on
    return rows;
}

// `work` on a thread of its own, which must end within the bound: a call that hangs ends the
// test process with the call named (it cannot be got back, and the process's end would wait
// for it).
long Bounded(const std::string& what, const std::function<long()>& work)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(kCallBound) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not return\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    return done.get();
}

class HostCallTable : public ::testing::Test
{
protected:
    void SetUp() override { host.Reset(); }
    void TearDown() override
    {
        host.onSwitch = nullptr;
        host.onMessage = nullptr;
        if (driver)
        {
            Bounded("the release", [&] {
                driver.reset();
                return 0L;
            });
        }
        library.reset();
        port.reset();
        host.Reset();
    }

    void Make()
    {
        FakeDevice device;
        device.clocks.Count = 1;
        device.clocks.Entries[0] = {0, -1, -1, 1, "Internal"};
        port = std::make_unique<FakeFilterPort>();
        port->devices["dev1"] = device;
        library = std::make_unique<FakeLibrary>(std::vector<std::string>{"dev1"});
        driver = std::make_unique<Driver>(library->Services(port.get()));
        host.driver = driver->asio;
    }
    IASIO* Asio() { return driver->asio; }

    void Unplug()
    {
        SetEvent(port->notifyEvent); // the kernel driver signals it as the device goes
        ASSERT_TRUE(TestSupport::Eventually([&] { return port->OpenHandles() == 0; })) << "the device is closed";
    }
    void Replug()
    {
        VX::Variant connected;
        connected.SetBool(true);
        library->Deliver(1, -2, connected); // its server announces it again
        ASSERT_EQ(port->OpenHandles(), 1u) << "the device is opened again";
    }
    void Stream()
    {
        ASSERT_EQ(Create(Asio()), ASE_OK);
        ASSERT_EQ(Asio()->start(), ASE_OK);
    }

    // The object in `state`, then `call`: what it answered.
    long Answer(State state, const Row& row);

    TestHost& host = TestHost::Instance();
    std::unique_ptr<FakeFilterPort> port;
    std::unique_ptr<FakeLibrary> library;
    std::unique_ptr<Driver> driver;
};

long HostCallTable::Answer(State state, const Row& row)
{
    const std::string what = std::string(row.name) + " " + kStateNames[state];
    Make();
    if (state != BeforeInit)
    {
        EXPECT_EQ(Asio()->init(nullptr), ASIOTrue);
    }
    switch (state)
    {
    case BuffersMade:
        EXPECT_EQ(Create(Asio()), ASE_OK);
        break;
    case Running:
        Stream();
        break;
    case InBufferSwitch:
    case InResetRequest:
    {
        auto answer = std::make_shared<std::promise<long>>();
        auto asked = std::make_shared<std::atomic<bool>>(false);
        auto once = [this, answer, asked, &row] {
            if (!asked->exchange(true))
                answer->set_value(row.call(Asio()));
        };
        if (state == InBufferSwitch)
            host.onSwitch = [once](const Switch&) { once(); };
        else
            host.onMessage = [once](int32_t selector) {
                if (selector == kAsioResetRequest)
                    once();
            };
        Stream();
        SetEvent(state == InBufferSwitch ? port->halfEvents[1] : port->notifyEvent);
        std::future<long> result = answer->get_future();
        return Bounded(what, [&] {
            // The call's own bound is the test's; the callback that makes it comes first.
            return result.wait_for(kCallBound) == std::future_status::ready ? result.get() : -12345L;
        });
    }
    case AfterUnplug:
        Unplug();
        break;
    case AfterReplug:
        Unplug();
        Replug();
        break;
    default:
        break;
    }
    return Bounded(what, [&] { return row.call(Asio()); });
}

TEST_F(HostCallTable, EveryCallInEveryStateAnswersItsCodeInTime)
{
    for (const Row& row : Rows())
        for (int state = 0; state < kStates; ++state)
        {
            SCOPED_TRACE(std::string(row.name) + " " + kStateNames[state]);
            EXPECT_EQ(Answer(static_cast<State>(state), row), row.expected[static_cast<size_t>(state)]);
            TearDown();
            SetUp();
        }
}

// A host that lets the object go from inside its buffer switch, or from inside the reset request
// the driver sends as its device goes: the release returns, and the driver's thread ends on its
// own, touching nothing of the object (AddressSanitizer would say), once the host's callback
// returns; the devices are closed and the library may be unloaded then.
TEST_F(HostCallTable, TheObjectMayBeLetGoFromInsideTheHostsCallbacks)
{
    const LONG objects = CBaseObject::ObjectsActive();
    for (State state : {InBufferSwitch, InResetRequest})
    {
        SCOPED_TRACE(kStateNames[state]);
        Make();
        ASSERT_EQ(Asio()->init(nullptr), ASIOTrue);
        auto released = std::make_shared<std::promise<void>>();
        auto asked = std::make_shared<std::atomic<bool>>(false);
        auto release = [this, released, asked] {
            if (asked->exchange(true))
                return;
            driver->Release();
            released->set_value();
        };
        if (state == InBufferSwitch)
            host.onSwitch = [release](const Switch&) { release(); };
        else
            host.onMessage = [release](int32_t selector) {
                if (selector == kAsioResetRequest)
                    release();
            };
        ASSERT_NO_FATAL_FAILURE(Stream());
        SetEvent(state == InBufferSwitch ? port->halfEvents[1] : port->notifyEvent);
        std::future<void> done = released->get_future();
        Bounded("the release from inside the callback",
                [&] { return done.wait_for(kCallBound) == std::future_status::ready ? 0L : -1L; });
        EXPECT_TRUE(TestSupport::Eventually([&] { return CBaseObject::ObjectsActive() == objects; }))
            << "the driver's thread ended";
        EXPECT_EQ(port->OpenHandles(), 0u);
        EXPECT_EQ(library->Connections(), 0);
        TearDown();
        SetUp();
    }
}

// Each time the device goes the host hears of it, also after it came back to the same object:
// the notification thread serves every one, and the device reopened tells it again.
TEST_F(HostCallTable, EveryUnplugOfTheDeviceIsToldNotOnlyTheFirst)
{
    Make();
    ASSERT_EQ(Asio()->init(nullptr), ASIOTrue);
    ASSERT_EQ(Create(Asio()), ASE_OK);
    auto resets = [&] {
        size_t count = 0;
        for (const Message& m : host.Messages())
            count += m.selector == kAsioResetRequest;
        return count;
    };
    for (size_t round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(Unplug());
        EXPECT_TRUE(TestSupport::Eventually([&] { return resets() == 2 * round + 1; })) << resets();
        EXPECT_EQ(Asio()->init(nullptr), ASIOFalse) << "no device";
        ASSERT_NO_FATAL_FAILURE(Replug());
        EXPECT_EQ(resets(), 2 * round + 2) << "the host builds its lists anew";
        EXPECT_EQ(Asio()->init(nullptr), ASIOTrue);
    }
}

// Once disposeBuffers has returned, none of the driver's own threads calls the host: the reset
// request of a device that goes after it is not sent, and one under way on the notification
// thread is waited for.
TEST_F(HostCallTable, NoCallbackReachesTheHostOnceItsBuffersAreDisposed)
{
    Make();
    ASSERT_EQ(Asio()->init(nullptr), ASIOTrue);
    ASSERT_EQ(Create(Asio()), ASE_OK);
    ASSERT_EQ(Asio()->disposeBuffers(), ASE_OK);
    size_t before = host.Messages().size();
    ASSERT_NO_FATAL_FAILURE(Unplug());
    EXPECT_EQ(host.Messages().size(), before) << "a reset request after the buffers went";

    ASSERT_NO_FATAL_FAILURE(Replug());
    ASSERT_EQ(Asio()->init(nullptr), ASIOTrue);
    ASSERT_EQ(Create(Asio()), ASE_OK);
    std::promise<void> entered, leave;
    std::shared_future<void> left = leave.get_future().share();
    std::atomic<bool> disposing{false}, disposed{false}, disposedFirst{false};
    host.onMessage = [&](int32_t selector) {
        if (selector != kAsioResetRequest)
            return;
        entered.set_value();
        left.wait();
        disposedFirst = disposed.load();
    };
    SetEvent(port->notifyEvent);
    entered.get_future().wait();
    auto disposal = std::async(std::launch::async, [&] {
        disposing = true;
        long result = Asio()->disposeBuffers();
        disposed = true;
        return result;
    });
    while (!disposing)
        std::this_thread::yield();
    leave.set_value();
    EXPECT_EQ(Bounded("disposeBuffers", [&] { return disposal.get(); }), ASE_OK);
    EXPECT_FALSE(disposedFirst) << "disposeBuffers returned while the host was still being asked";
}
}
