// The driver object against scripted devices: which devices it takes, how it joins their
// channels, and the host's queries and settings.
#include "ASIO/Common/DriverIdentity.h"
#include "Platform/Core/Events.h"
#include "tests/ASIO/Common/FakeDevices.h"
#include "tests/ASIO/Common/TestHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace
{
using namespace AsioTest;

// Runs the real driver object against scripted devices and checks both what it answers the host
// and what it asked of the devices. A test fills the port with devices, names their paths through
// the library and only then makes the driver, because several tests query it without ever calling
// init. Calls go in through the host's interface; the port and the library record the requests and
// sends that come out, and the shared TestHost collects the notices. Device loss is played by
// setting an event the port exposes, and a return by a delivery from the library. The loss is
// handled on another thread, so those tests poll for its effect.
void SetDriverText(const char16_t* name, const char* text)
{
    TestSupport::SetInstallationValue(name, text);
}

// A driver made in a test body is a local, so it goes before the library and port it was given. A
// test that holds one across a change of library would break that order.
class AsioDevices : public ::testing::Test
{
protected:
    // TestHost is one object for the whole process. The tests compare absolute counts of its
    // messages and rate changes, so anything left by an earlier test would fail them.
    void SetUp() override { TestHost::Instance().Reset(); }
    // The position in the list decides the device number, counted from 1: in {"dev1", "dev2"} a
    // delivery to number 2 reaches dev2.
    void Use(std::vector<std::string> paths) { library = std::make_unique<FakeLibrary>(std::move(paths)); }
    // Needs Use first, since the library pointer is empty until then.
    std::unique_ptr<Driver> Make() { return std::make_unique<Driver>(library->Services(&port)); }

    FakeFilterPort port;
    std::unique_ptr<FakeLibrary> library;
};

// Queries still answer without hardware, with zero channels, version 0 and a placeholder clock
// source, while whatever needs a device returns an error.
TEST_F(AsioDevices, WithoutADeviceTheObjectExistsButReportsNoHardware)
{
    Use({});
    auto driver = Make();
    EXPECT_EQ((*driver)->init(nullptr), ASIOFalse);
    char message[128];
    (*driver)->getErrorMessage(message);
    EXPECT_STREQ(message, "No hardware was found.");
    // Starting at -1 shows that the zeros below were written by the call and not merely left over.
    int32_t inputs = -1, outputs = -1;
    EXPECT_EQ((*driver)->getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ((*driver)->getDriverVersion(), 0);
    // A value no call here would produce: it is still 5 afterwards, so a failed query leaves the
    // host's variables untouched.
    int32_t latency = 5;
    EXPECT_EQ((*driver)->getLatencies(&latency, &latency), ASE_HWMalfunction);
    EXPECT_EQ(latency, 5);
    EXPECT_EQ((*driver)->canSampleRate(48000), ASE_NoClock);
    ASIOClockSource clocks[2];
    int32_t count = 2;
    EXPECT_EQ((*driver)->getClockSources(clocks, &count), ASE_OK);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(clocks[0].name, "See Control Panel");
    EXPECT_EQ(clocks[0].associatedChannel, -1);
    EXPECT_EQ((*driver)->setClockSource(0), ASE_NotPresent) << "no list was ever read";
    EXPECT_EQ((*driver)->start(), ASE_HWMalfunction);
}

// The driver's binding never hands the loader a name to search for, nor an empty path (which
// would open the host program itself).
TEST(AsioClientLibrary, OnlyAnAbsolutePathIsLoaded)
{
    // Takes the binding from KernelServices instead of the fake library, so the path check under
    // test is the driver's own.
    PellamASIO::Services kernel = PellamASIO::KernelServices();
    for (const char* path : {"", "libTesslink.so", "lib/libTesslink.so"})
        EXPECT_FALSE(kernel.bind(path)->IsLoaded()) << path;
}

// Every device with a path is taken (each follows the host's rate), but only the current one's
// transport runs the stream: the host is offered that device's channels, never one that would
// carry nothing.
TEST_F(AsioDevices, TakesDevicesWithAPathAndOffersTheChannelsOfTheOneThatStreams)
{
    port.devices["dev2"] = FakeDevice{};
    // Two inputs and three outputs, unlike the default four and two, so joined devices would show
    // up as 6 and 5 channels instead of 4 and 2.
    port.devices["dev3"] = FakeDevice{2, 3};
    Use({"", "dev2", "dev3"}); // the first has no LastPath: the second takes slot 0
    auto driver = Make();
    ASSERT_EQ((*driver)->init(nullptr), ASIOTrue);
    int32_t inputs = 0, outputs = 0;
    (*driver)->getChannels(&inputs, &outputs);
    EXPECT_EQ(inputs, 4);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ((*driver)->getDriverVersion(), 3502);

    struct Case
    {
        bool input;
        int32_t channel;
        ASIOError result;
        const char* name;
        int32_t group;
    };
    // Channels count from 0 and names from 1, so input 3 is "In 4". Input 4 and output 2 would be
    // the first channels of dev3 if the two devices were joined, and must be refused.
    for (const Case& c : std::vector<Case>{{true, 0, ASE_OK, "In 1", 0},
                                           {true, 3, ASE_OK, "In 4", 1},
                                           {false, 1, ASE_OK, "Out 2", 0},
                                           {true, 4, ASE_InvalidParameter, "", 0}, // the second device's
                                           {false, 2, ASE_InvalidParameter, "", 0},
                                           {false, -1, ASE_InvalidParameter, "", 0}})
    {
        ASIOChannelInfo info{};
        info.channel = c.channel;
        info.isInput = c.input;
        EXPECT_EQ((*driver)->getChannelInfo(&info), c.result) << c.channel;
        // The name and group in a refused row are only fillers, so they are not compared.
        if (c.result != ASE_OK)
            continue;
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.channelGroup, c.group);
        EXPECT_EQ(info.type, ASIOSTInt32LSB);
        // No buffers have been created yet, so no channel can be active.
        EXPECT_EQ(info.isActive, ASIOFalse);
    }
    // At open: each stream stopped, both monitoring parameters forced off on every device.
    EXPECT_EQ(port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::StreamStop).size(), 2u);
    auto active = library->Sends(-241), enabled = library->Sends(-240);
    // One send for each of the two opened devices; the entry without a path gets none.
    ASSERT_EQ(active.size(), 2u);
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_FALSE(active[0].value.GetBool());
    EXPECT_FALSE(enabled[1].value.GetBool());
    // A rate goes to every device.
    EXPECT_EQ((*driver)->setSampleRate(96000), ASE_OK);
    // dev3 carries no stream, yet it must follow: index 2 of the fake's rate list is 96000.
    EXPECT_EQ(port.devices["dev3"].rateIndex, 2u);
}

// Each device reports its own number as input latency, so the latency the driver returns tells
// which device it treats as current.
TEST_F(AsioDevices, TheCurrentDeviceIsTheFirstWhenItOpensElseTheLastOpened)
{
    for (bool firstOpens : {false, true})
    {
        // A port for each pass keeps the devices and handles of the first pass out of the second.
        // It is declared before the driver, so it also outlives it.
        FakeFilterPort fresh;
        for (int i = 1; i <= 3; ++i)
        {
            FakeDevice device;
            device.latencies = {static_cast<uint32_t>(i), 0};
            // False only for dev1 in the first pass. There dev2 and dev3 open and the answer is 3,
            // not 2; in the second pass all three open and it is 1.
            device.opens = i != 1 || firstOpens;
            fresh.devices["dev" + std::to_string(i)] = device;
        }
        Use({"dev1", "dev2", "dev3"});
        Driver driver(library->Services(&fresh));
        int32_t input = 0, output = 0;
        EXPECT_EQ(driver->getLatencies(&input, &output), ASE_OK);
        EXPECT_EQ(input, firstOpens ? 1 : 3);
    }
}

TEST_F(AsioDevices, ChannelsBeyondWhatTheBuffersCarryAreLeftOut)
{
    port.devices["dev1"] = FakeDevice{30, 2};
    Use({"dev1"});
    auto driver = Make();
    int32_t inputs = 0, outputs = 0;
    (*driver)->getChannels(&inputs, &outputs);
    // The 30 inputs are cut to 20, while the 2 outputs lie under the limit and stay as they are.
    EXPECT_EQ(inputs, 20);
    EXPECT_EQ(outputs, 2);
}

TEST_F(AsioDevices, ReadsTheRateAgainWhenTheListChangesBetweenItsTwoReadsButNotForEver)
{
    port.devices["dev1"] = FakeDevice{};
    Use({"dev1"});
    auto driver = Make();
    int changes = 1;
    // Fires while the driver asks for the list entry: it changes the list's token and moves the
    // rate to index 2, so what the driver read before no longer matches.
    port.onRequest = [&](const std::string& path, const PropertyRequest& request) {
        if (request.id == DevicePropertySet::SampleRateItem && *request.set == DevicePropertySet::Guid && changes)
        {
            --changes;
            port.devices[path].rateToken++;
            port.devices[path].rateIndex = 2;
        }
    };
    ASIOSampleRate rate = 0;
    EXPECT_EQ((*driver)->getSampleRate(&rate), ASE_OK);
    // 96000 is the rate after the change; the 48000 of the first attempt would be stale.
    EXPECT_EQ(rate, 96000.0);
    // The hook holds this counter by reference, so it is armed again. A driver that retried
    // through all 1000 changes would succeed in the end; the error shows that it gives up sooner.
    changes = 1000;
    EXPECT_EQ((*driver)->getSampleRate(&rate), ASE_NoClock);
}

TEST_F(AsioDevices, ASampleRateChangeIsReportedOnlyWhenEveryDeviceTookIt)
{
    port.devices["dev1"] = FakeDevice{};
    port.devices["dev2"] = FakeDevice{};
    Use({"dev1", "dev2"});
    auto driver = Make();
    TestHost& host = TestHost::Instance();
    ASIOBufferInfo none{};
    // No channels are needed here: the call is made to hand the driver the host's callbacks,
    // through which the rate notices arrive.
    ASSERT_EQ((*driver)->createBuffers(&none, 0, 256, &host.callbacks), ASE_OK);

    EXPECT_EQ((*driver)->setSampleRate(96000), ASE_OK);
    EXPECT_EQ(host.RateChanges(), std::vector<double>{96000});
    EXPECT_EQ((*driver)->setSampleRate(22050), ASE_NoClock) << "not in the list";

    // The second device refuses the rate itself after the check passed.
    port.devices["dev2"].rates.push_back(32000);
    // Both lists must hold 32000, or the driver would refuse the rate in its check and never reach
    // the step that fails halfway.
    port.devices["dev1"].rates.push_back(32000);
    // Takes 32000 off dev2's list at the moment the rate is being set, by which time dev1 has
    // already accepted it.
    port.onRequest = [&](const std::string& path, const PropertyRequest& request) {
        if (path == "dev2" && request.id == DevicePropertySet::SampleRate && *request.set == DevicePropertySet::Guid)
            port.devices[path].rates.pop_back();
    };
    EXPECT_EQ((*driver)->setSampleRate(32000), ASE_NoClock);
    EXPECT_EQ(host.RateChanges(), std::vector<double>{96000}) << "no notice of a refused rate";
    const FakeDevice& first = port.devices["dev1"];
    EXPECT_EQ(first.rates[first.rateIndex], 96000u) << "the device that took it went back: both run at one rate";
    // Buffers exist but start was never called, so changing the rate must not set a device
    // running.
    EXPECT_EQ(port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::StreamRun).size(), 0u) << "not streaming";
}

// The devices run whole hertz: a rate between two is not the one below it, which the driver
// would run while keeping the asked one for the host's time information and its notice.
TEST_F(AsioDevices, ARateThatIsNotAWholeNumberOfHertzIsRefusedAndChangesNothing)
{
    port.devices["dev1"] = FakeDevice{};
    Use({"dev1"});
    auto driver = Make();
    TestHost& host = TestHost::Instance();
    ASIOBufferInfo none{};
    ASSERT_EQ((*driver)->createBuffers(&none, 0, 256, &host.callbacks), ASE_OK);
    // Opening may set the rate too, so the later count is compared with this one and not with
    // zero.
    const size_t setsAtOpen = port.Sent(DevicePropertySet::Guid, DevicePropertySet::SampleRate).size();
    // Cutting off the fraction would turn 48000.5 into 48000, and rounding would do the same to
    // 47999.999. Doubles near 96000 lie about 1.5e-11 apart, so 96000.000000001 really is a
    // different value, which a comparison in float would miss.
    for (ASIOSampleRate rate : {48000.5, 47999.999, 96000.000000001, 44100.25})
    {
        EXPECT_EQ((*driver)->canSampleRate(rate), ASE_NoClock) << rate;
        EXPECT_EQ((*driver)->setSampleRate(rate), ASE_NoClock) << rate;
    }
    EXPECT_EQ(port.Sent(DevicePropertySet::Guid, DevicePropertySet::SampleRate).size(), setsAtOpen)
        << "no device was set";
    EXPECT_TRUE(host.RateChanges().empty()) << "no notice of a refused rate";
    ASIOSampleRate rate = 0;
    EXPECT_EQ((*driver)->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ((*driver)->setSampleRate(96000.0), ASE_OK) << "a whole rate is taken";
}

TEST_F(AsioDevices, ClockSourcesAreCopiedAsFarAsTheHostHasRoomAndTheListHolds)
{
    FakeDevice device;
    // Three sources against room for two, so the count returned and the number of entries written
    // have to differ.
    device.clocks.Count = 3;
    for (int i = 0; i < 3; ++i)
    {
        device.clocks.Entries[i] = {i, 0, 0, i == 1, {}};
        std::snprintf(device.clocks.Entries[i].Name, 32, "Clock %d", i);
    }
    port.devices["dev1"] = device;
    Use({"dev1"});
    auto driver = Make();

    // Zeroed, so that an entry the driver did not write still has an empty name.
    ASIOClockSource clocks[12] = {};
    // Goes in as the room the host has and comes back as the number of sources there are: 2 in, 3
    // out.
    int32_t count = 2;
    EXPECT_EQ((*driver)->getClockSources(clocks, &count), ASE_OK);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(clocks[1].name, "Clock 1");
    EXPECT_EQ(clocks[1].isCurrentSource, ASIOTrue);
    EXPECT_STREQ(clocks[2].name, "") << "beyond the host's room";

    // Source 2 did not fit in the host's array but is still valid, because the choice is checked
    // against the device's list and not against what was copied.
    EXPECT_EQ((*driver)->setClockSource(2), ASE_OK);
    auto sent = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::ClockSourceList);
    ASSERT_FALSE(sent.empty());
    int32_t chosen = 0;
    // The chosen index is the second 32-bit word of the request's data.
    std::memcpy(&chosen, sent.back().data.data() + 4, 4);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ((*driver)->setClockSource(3), ASE_NotPresent);

    // A device that claims more sources than the list holds.
    port.devices["dev1"].clocks.Count = 200;
    count = 12;
    EXPECT_EQ((*driver)->getClockSources(clocks, &count), ASE_OK);
    // The first query returned 3 with room for 2, so the count is not cut to the host's room. The
    // 12 here is the limit of the list itself, against the 200 claimed.
    EXPECT_EQ(count, 12);
}

TEST_F(AsioDevices, InputMonitorLevelsAreFiniteAndGoToTheChosenInputs)
{
    port.devices["dev1"] = FakeDevice{2, 2};
    port.devices["dev2"] = FakeDevice{2, 2};
    Use({"dev1", "dev2"});
    auto driver = Make();
    struct Case
    {
        ASIOInputMonitor monitor;
        double left, right;
    };
    // Gain 0x20000000 is unity, 0 dB, and pan runs from 0 (left) to 0x7FFFFFFF (right). Silence is
    // sent as -200, since the logarithm of zero is not finite. In the last row the gain is
    // doubled, +6.02 dB, and the middle pan takes 3.01 dB from each side, which leaves 3.0103.
    for (const Case& c : std::vector<Case>{{{0, 0, 0x20000000, 1, 0}, 0.0, -200.0},
                                           {{0, 0, 0x20000000, 1, 0x7FFFFFFF}, -200.0, 0.0},
                                           {{0, 0, 0x20000000, 0, 0}, -200.0, -200.0},
                                           {{0, 0, 0x20000000, 1, -5}, 0.0, -200.0},   // pan below the range
                                           {{0, 0, 0, 1, 0x40000000}, -200.0, -200.0}, // no gain
                                           {{0, 0, 0x40000000, 1, 0x3FFFFFFF}, 3.0103, 3.0103}})
    {
        // Sends accumulate over the driver's life, so each row counts from here and expects
        // exactly one more.
        size_t before = library->Sends(-242).size();
        EXPECT_EQ((*driver)->future(kAsioSetInputMonitor, const_cast<ASIOInputMonitor*>(&c.monitor)), ASE_SUCCESS);
        auto sends = library->Sends(-242);
        ASSERT_EQ(sends.size(), before + 1);
        const VX::Variant& value = sends.back().value;
        ASSERT_EQ(value.GetType(), VX::VariantType::Bytes) << "an owned block";
        uint32_t size = 0;
        const auto* levels = static_cast<const double*>(value.GetData(size));
        // Two doubles fill the first 16 bytes, the 32-bit channel number follows at byte 16, and
        // the block is rounded up to a multiple of eight.
        ASSERT_EQ(size, 24u);
        // The tolerance is needed: 3.0103 is itself rounded, and 0x3FFFFFFF lies half a step below
        // the exact middle of the pan range.
        EXPECT_NEAR(levels[0], c.left, 1e-3);
        EXPECT_NEAR(levels[1], c.right, 1e-3);
    }
    // Both parameters were forced off when the device opened, so a true value here comes from the
    // monitor calls.
    EXPECT_TRUE(library->Sends(-240).back().value.GetBool());
    EXPECT_TRUE(library->Sends(-241).back().value.GetBool());

    // -1 is every input offered: the streaming device hears of its own inputs by their numbers.
    size_t before = library->Sends(-242).size();
    ASIOInputMonitor all{-1, 0, 0x20000000, 1, 0};
    EXPECT_EQ((*driver)->future(kAsioSetInputMonitor, &all), ASE_SUCCESS);
    auto sends = library->Sends(-242);
    ASSERT_EQ(sends.size(), before + 2);
    std::vector<std::pair<int, uint32_t>> targets;
    for (size_t i = before; i < sends.size(); ++i)
    {
        uint32_t size = 0;
        const auto* bytes = static_cast<const uint8_t*>(sends[i].value.GetData(size));
        uint32_t channel = 0;
        std::memcpy(&channel, bytes + 16, 4);
        targets.push_back({sends[i].deviceNumber, channel});
    }
    // Both sends go to device 1, for its inputs 0 and 1. dev2 also has two inputs but does not
    // stream, so it hears nothing.
    EXPECT_EQ(targets, (std::vector<std::pair<int, uint32_t>>{{1, 0}, {1, 1}}));

    // Input 2 would be dev2's first if the devices were joined, and -2 lies just below the -1 that
    // means every input.
    for (int32_t input : {2, -2, 1000})
    {
        ASIOInputMonitor bad{input, 0, 0x20000000, 1, 0};
        EXPECT_EQ((*driver)->future(kAsioSetInputMonitor, &bad), ASE_InvalidParameter) << input;
    }
    EXPECT_EQ((*driver)->future(kAsioCanInputMonitor, nullptr), ASE_SUCCESS);
    EXPECT_EQ((*driver)->future(kAsioTransport, nullptr), ASE_NotPresent);
    // The library outlives the driver here, so the sends made during release can still be read.
    driver.reset();
    EXPECT_FALSE(library->Sends(-241).back().value.GetBool()) << "released with monitoring off";
    EXPECT_EQ(library->Connections(), 0) << "the library no longer calls the released object";
}

// With two pedals the host streams the channels of one: the other going, and coming back, closes
// and reopens its own slot and leaves the host's stream alone; the one that streams going asks
// the host to reset.
TEST_F(AsioDevices, OnlyTheDeviceThatStreamsGoingAsksTheHostToReset)
{
    port.devices["dev1"] = FakeDevice{};
    port.devices["dev2"] = FakeDevice{};
    Use({"dev1", "dev2"});
    auto driver = Make();
    TestHost& host = TestHost::Instance();
    ASSERT_EQ((*driver)->init(nullptr), ASIOTrue);
    ASIOBufferInfo none{};
    ASSERT_EQ((*driver)->createBuffers(&none, 0, 256, &host.callbacks), ASE_OK);
    // Counts over all messages since SetUp, so each expected number is a running total.
    const auto resets = [&] {
        size_t count = 0;
        for (const Message& m : host.Messages())
            count += m.selector == kAsioResetRequest;
        return count;
    };

    ASSERT_NE(port.NotifyEventOf("dev2"), nullptr);
    SetEvent(port.NotifyEventOf("dev2"));
    // Another thread handles the event, so the close has to be waited for. The delivery below
    // reopens the device before it returns and can be checked directly.
    EXPECT_TRUE(TestSupport::Eventually([&] { return !port.IsOpen("dev2"); }));
    EXPECT_TRUE(port.IsOpen("dev1"));
    int32_t inputs = -1, outputs = -1;
    (*driver)->getChannels(&inputs, &outputs);
    EXPECT_EQ(inputs, 4);
    // A second init while one device is gone must still succeed, because the streaming device is
    // present.
    EXPECT_EQ((*driver)->init(nullptr), ASIOTrue);
    VX::Variant connected;
    connected.SetBool(true);
    library->Deliver(2, -2, connected);
    EXPECT_TRUE(port.IsOpen("dev2"));
    EXPECT_EQ(resets(), 0u) << "the stream of the other device was left alone";

    SetEvent(port.NotifyEventOf("dev1"));
    // dev2 was open again by now, so reaching zero handles means that losing the streaming device
    // closes the other one as well.
    EXPECT_TRUE(TestSupport::Eventually([&] { return port.OpenHandles() == 0; }));
    EXPECT_EQ(resets(), 1u);
}

TEST_F(AsioDevices, AGoneDeviceIsClosedAndReopenedWhenItsServerAnnouncesItAgain)
{
    port.devices["dev1"] = FakeDevice{};
    Use({"dev1"});
    auto driver = Make();
    TestHost& host = TestHost::Instance();
    ASSERT_EQ((*driver)->init(nullptr), ASIOTrue);
    ASIOBufferInfo none{};
    ASSERT_EQ((*driver)->createBuffers(&none, 0, 256, &host.callbacks), ASE_OK);

    VX::Variant connected;
    connected.SetBool(true);
    // Number 1 is dev1, which is still open: a repeated announcement must not open a second
    // handle.
    library->Deliver(1, -2, connected);
    EXPECT_EQ(port.OpenHandles(), 1u) << "a present device is left as it is";

    // The kernel driver signals the registered event when the device goes.
    ASSERT_NE(port.notifyEvent, nullptr);
    SetEvent(port.notifyEvent);
    EXPECT_TRUE(TestSupport::Eventually([&] { return port.OpenHandles() == 0; }));
    int32_t inputs = -1, outputs = -1;
    (*driver)->getChannels(&inputs, &outputs);
    EXPECT_EQ(inputs, 0);
    size_t resets = 0;
    for (const Message& m : host.Messages())
        resets += m.selector == kAsioResetRequest;
    EXPECT_EQ(resets, 1u);

    library->Deliver(1, -2, connected);
    EXPECT_EQ(port.OpenHandles(), 1u);
    (*driver)->getChannels(&inputs, &outputs);
    EXPECT_EQ(inputs, 4);
    resets = 0;
    for (const Message& m : host.Messages())
        resets += m.selector == kAsioResetRequest;
    // The return asks for a reset too, on top of the one for the loss: the host saw the channels
    // drop to 0 and must now learn of the 4 again.
    EXPECT_EQ(resets, 2u);
}

// Closing a handle that a request still uses only marks it as gone; the handle itself is dropped
// when that request comes back.
TEST_F(AsioDevices, AHandleClosedUnderARequestInFlightGoesWhenThatRequestReturns)
{
    port.devices["dev1"] = FakeDevice{};
    Use({"dev1"});
    auto driver = Make();
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the request inside the port until the test lets go. A promise can be set only once, so
    // no second latency request may pass through this hook.
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        if (request.id == StreamingPropertySet::Latencies && *request.set == StreamingPropertySet::Guid)
        {
            entered.set_value();
            released.wait();
        }
    };
    auto pending = std::async(std::launch::async, [&] {
        int32_t input = 0, output = 0;
        (*driver)->getLatencies(&input, &output);
        return input;
    });
    // Without this wait the device could go before the request had taken the handle, and nothing
    // would be in flight.
    entered.get_future().wait();
    SetEvent(port.notifyEvent); // the device goes: the driver closes its devices
    // The close counts the channels out once every device has dropped its handle.
    EXPECT_TRUE(TestSupport::Eventually([&] {
        int32_t inputs = -1, outputs = -1;
        (*driver)->getChannels(&inputs, &outputs);
        return inputs == 0 && outputs == 0;
    }));
    EXPECT_EQ(port.OpenHandles(), 1u) << "the request still uses it";
    port.onRequest = nullptr;
    release.set_value();
    // The variable keeps its initial 0; a request that had succeeded would have returned the
    // fake's latency, 300.
    EXPECT_EQ(pending.get(), 0) << "the request that closes the handle fails";
    EXPECT_EQ(port.OpenHandles(), 0u);
    size_t before = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::Latencies).size();
    int32_t input = 0;
    EXPECT_EQ((*driver)->getLatencies(&input, &input), ASE_HWMalfunction);
    // The call after the close fails without any request reaching the port, so the old handle is
    // not used again.
    EXPECT_EQ(port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::Latencies).size(), before);
}

// A device that goes and comes back while a request on its old handle is still in flight: the
// reopen neither waits for that request nor loses the new handle to it.
TEST_F(AsioDevices, AReopenWhileARequestIsInFlightTakesANewHandleAtOnce)
{
    port.devices["dev1"] = FakeDevice{};
    Use({"dev1"});
    auto driver = Make();
    ASSERT_EQ((*driver)->init(nullptr), ASIOTrue);
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{true};
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        // Only the first latency request is held. The exchange returns true once, so the query at
        // the end of the test passes and the promise is not set twice.
        if (request.id == StreamingPropertySet::Latencies && *request.set == StreamingPropertySet::Guid &&
            held.exchange(false))
        {
            entered.set_value();
            released.wait();
        }
    };
    auto pending = std::async(std::launch::async, [&] {
        int32_t input = 0, output = 0;
        return (*driver)->getLatencies(&input, &output);
    });
    entered.get_future().wait();
    SetEvent(port.notifyEvent);
    ASSERT_TRUE(TestSupport::Eventually([&] {
        int32_t inputs = -1, outputs = -1;
        (*driver)->getChannels(&inputs, &outputs);
        return inputs == 0;
    }));

    // The server announces the device again.
    std::promise<void> reopened;
    // Runs on its own thread because a driver that waited for the held request would block here
    // for good; the test can then give up after 30 seconds.
    std::thread announcing([&] {
        VX::Variant connected;
        connected.SetBool(true);
        library->Deliver(1, -2, connected);
        reopened.set_value();
    });
    bool done = reopened.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(done) << "the reopen waited for the request in flight";
    // Let go only after the reopen was timed, since an earlier release would hide a reopen that
    // waits.
    release.set_value();
    if (!done)
        std::_Exit(1); // the driver is stuck under its lock: nothing more can be checked
    announcing.join();
    // The result of the old request does not matter. This waits until it has returned, so that its
    // handle has been dropped before the count below.
    pending.get();
    EXPECT_EQ(port.OpenHandles(), 1u) << "the old handle went with its request, the new one stays";
    int32_t inputs = 0, outputs = 0;
    (*driver)->getChannels(&inputs, &outputs);
    EXPECT_EQ(inputs, 4);
    int32_t input = 0, output = 0;
    EXPECT_EQ((*driver)->getLatencies(&input, &output), ASE_OK);
    // The fake's default latency, which shows that the query went through the new handle.
    EXPECT_EQ(input, 300);
}

TEST_F(AsioDevices, TheDriverNameComesFromTheRegistryOnceReadAndFitsItsField)
{
    // The name is read once per process: a process of its own.
    TestSupport::InProcessOfItsOwn([this] {
        Use({});
        auto driver = Make();
        // Not empty at the start, so the empty result below must have been written by the call.
        char name[32] = "x";
        (*driver)->getDriverName(name);
        EXPECT_STREQ(name, "") << "no DriverName";
        // A missing name is not remembered: the call above found none, and the next one still
        // picks up the value set here.
        SetDriverText(u"DriverName", "Tolvar X");
        (*driver)->getDriverName(name);
        EXPECT_STREQ(name, "Tolvar X ASIO");
        SetDriverText(u"DriverName", "Other");
        // A second object in the same process gets the first name as well, so the name is kept for
        // the process and not for each driver.
        Driver second(library->Services(&port));
        second->getDriverName(name);
        EXPECT_STREQ(name, "Tolvar X ASIO") << "read once per process";
    });
}

TEST_F(AsioDevices, ALongDriverNameIsCutAtACharacterBoundary)
{
    // The name is read once per process: a process of its own.
    TestSupport::InProcessOfItsOwn([this] {
        Use({});
        auto driver = Make();
        // 30 bytes, then a two-byte character that the 31 bytes would split.
        SetDriverText(u"DriverName", "Tolvar X Tolvar X Tolvar X abc\xC3\xA9");
        // Larger than the 32-byte field, so the filled bytes after it reveal a write past its end.
        char name[40];
        std::memset(name, 'z', sizeof name);
        (*driver)->getDriverName(name);
        EXPECT_STREQ(name, "Tolvar X Tolvar X Tolvar X abc");
        EXPECT_EQ(name[32], 'z') << "at most 32 bytes written";
    });
}

TEST_F(AsioDevices, TheControlPanelIsStartedFromTheInstallationsFolder)
{
    Use({});
    auto driver = Make();
    EXPECT_EQ((*driver)->controlPanel(), ASE_OK) << "nothing installed: nothing started";

    std::string folder = TestSupport::MachineRoot();
    std::string marker = folder + "/panel-started";
    {
        // The block closes the stream before the script is started; an open one could leave the
        // text unwritten or keep the system from running the file.
        std::ofstream script(folder + "/panel");
        script << "#!/bin/sh\necho started > '" << marker << "'\n";
    }
    // A file made by a stream has no execute permission, and the panel could not be started
    // without it.
    chmod((folder + "/panel").c_str(), 0755);
    SetDriverText(u"SoftwarePath", folder.c_str());
    SetDriverText(u"ControlPanelApp", "panel");
    EXPECT_EQ((*driver)->controlPanel(), ASE_OK);
    // controlPanel returns without waiting for the program, so the marker file may appear a little
    // later.
    EXPECT_TRUE(TestSupport::Eventually([&] { return std::ifstream(marker).good(); }));
}

TEST_F(AsioDevices, AnswersItsClassIdAsTheDriverInterfaceAndNothingUnrelated)
{
    Use({});
    auto driver = Make();
    IASIO* again = nullptr;
    // ASIO hosts ask for the driver by its class ID in place of an interface ID, so that ID has to
    // lead to the driver interface.
    EXPECT_EQ((*driver)->QueryInterface(CLSID_PellamASIO, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, driver->asio);
    // A successful query adds a reference, which has to be given back or the driver would outlive
    // the test.
    again->Release();
    // Starts as a non-null value to show that a refused query sets the host's pointer to null.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ((*driver)->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    IUnknown* unknown = nullptr;
    EXPECT_EQ((*driver)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
}
}
