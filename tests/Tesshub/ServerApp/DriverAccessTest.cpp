// The server's driver access and its device instance against the real driver in
// tolvar-devhost with a simulated pedal: driver parameters read and written through the
// control filter, change reports from its events, and the store opening, probing and
// releasing the device as the instance's Attached value changes.
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"
#include "Tesshub/ServerApp/Driver.h"
#include "Tesshub/ServerApp/ServerProcess.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WinError.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using VX::RCPtr;
using VX::Variant;
namespace Dev = DevicePropertySet;

struct Report
{
    int32_t id;
    std::vector<uint8_t> bytes;
};

// What came up from the device side, in order; waits are bounded for a loaded machine.
class Recorder
{
public:
    void Add(int32_t id, const void* data, uint32_t size)
    {
        std::lock_guard<std::mutex> guard(mLock);
        const auto* bytes = static_cast<const uint8_t*>(data);
        mReports.push_back({id, bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>()});
        mChanged.notify_all();
    }
    // The first report of `id` from `from` on (an index into all reports), waiting for it.
    bool WaitFor(int32_t id, Report& found, size_t from = 0)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::seconds(30), [&] {
            for (size_t i = from; i < mReports.size(); ++i)
                if (mReports[i].id == id)
                {
                    found = mReports[i];
                    return true;
                }
            return false;
        });
    }
    std::vector<Report> All()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mReports;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mReports.size();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Report> mReports;
};

class DriverRecorder : public IDriverNotificationReceiver, public Recorder
{
public:
    int32_t OnDriverNotification(int32_t id, const void* data, uint32_t size) override
    {
        Add(id, data, size);
        return 0;
    }
};

class TreeRecorder : public DeviceCommunicationReceiver, public Recorder
{
public:
    void ReceiveParamValues(const VX::ParamValues& values) override
    {
        Variant value, index;
        int32_t id = -1;
        for (uint32_t i = 0; values.GetAt(i, value, id, index) == 0; ++i)
        {
            uint32_t size = 0;
            const void* data = value.GetData(size);
            Add(id, data, size);
        }
    }
    int32_t ConvertStoredParamValues(const VX::Array<VX::ParamValue>&, int32_t, VX::Array<VX::ParamValue>&) override
    {
        return E_FAIL;
    }
};

template <class T>
T As(const Report& report)
{
    T value{};
    EXPECT_EQ(report.bytes.size(), sizeof value);
    std::memcpy(&value, report.bytes.data(), std::min(sizeof value, report.bytes.size()));
    return value;
}

// A read into a buffer below the parameter's minimum is refused before any request; one of
// the minimum goes to the filter (here one that could not be opened, so it fails).
TEST(DriverParameters, ReadsIntoTooSmallABufferAreRefusedFirst)
{
    RCPtr<LDriver> driver(new LDriver(VX::StringW(u"\\\\?\\no-such-device"), nullptr));
    ASSERT_FALSE(driver->IsOpen());
    const std::pair<int32_t, uint32_t> minimums[] = {
        {DriverSampleRate, 8},         {DriverLatencies, 8},           {DriverBufferSize, 4},
        {DriverBufferSizeLimits, 12},  {DriverClockSourceIndex, 4},    {DriverClockStatus, 4},
        {DriverStreamingActive, 4},    {DriverDeviceSetting, 4},       {DriverStatusFlag, 4},
        {DriverUsbStatusFlag, 4},      {DriverDeviceDataBlock, 32784}, {DriverInputPeakMeters, 256},
        {DriverOutputPeakMeters, 256},
    };
    std::vector<uint8_t> buffer(32784);
    for (const auto& [id, minimum] : minimums)
    {
        uint32_t size = minimum - 1;
        EXPECT_EQ(driver->GetDeviceParam(id, nullptr, 0, buffer.data(), size), E_NOTIMPL) << id;
        size = minimum;
        EXPECT_EQ(driver->GetDeviceParam(id, nullptr, 0, buffer.data(), size), E_FAIL) << id;
    }
    for (int32_t id : {DriverSampleRateList, DriverClockSourceList, DriverDeviceRequestEvent})
    {
        uint32_t size = 0;
        EXPECT_EQ(driver->GetDeviceParam(id, nullptr, 0, buffer.data(), size), E_FAIL) << id << ": no minimum";
    }
}

class DeviceHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        instance = host.Plug("1a2b 00c4 CF1");
        ASSERT_FALSE(instance.empty());
        std::u16string interfacePath = TestSupport::ControlInterfacePath(instance);
        path = VX::StringW(interfacePath.c_str());
        ASSERT_EQ(other.Open(interfacePath), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        other.Close();
        EXPECT_EQ(host.Terminate(), 0);
    }

    // A rate of the current layout other than the current one.
    uint32_t OtherRate()
    {
        SampleRateInfoData info{};
        EXPECT_EQ(other.Get(Dev::Guid, Dev::SampleRateInfo, &info), ERROR_SUCCESS);
        SampleRateItemData item{};
        ULONG index = info.CurrentIndex == 0 ? info.RateCount - 1 : 0;
        EXPECT_EQ(other.GetIndexed(Dev::Guid, Dev::SampleRateItem, index, &item, sizeof item), ERROR_SUCCESS);
        return item.Rate;
    }

    // First: the device host and the registry keys start from an empty machine every case.
    TestSupport::CaseMachineRoot root;
    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    std::string instance;
    VX::StringW path;
    TestSupport::KsFilterClient other; // another program on the same device
};

using DriverAccess = DeviceHostTest;

TEST_F(DriverAccess, ReadsPropertiesAsDriverParameters)
{
    RCPtr<LDriver> driver(new LDriver(path, nullptr));
    ASSERT_TRUE(driver->IsOpen());
    ULONG rate = 0;
    ASSERT_EQ(other.Get(Dev::Guid, Dev::SampleRate, &rate), ERROR_SUCCESS);

    uint8_t buffer[512] = {};
    uint32_t size = 4;
    EXPECT_EQ(driver->GetDeviceParam(DriverSampleRate, nullptr, 0, buffer, size), E_NOTIMPL);
    size = 8;
    ASSERT_EQ(driver->GetDeviceParam(DriverSampleRate, nullptr, 0, buffer, size), S_OK);
    double hz = 0;
    std::memcpy(&hz, buffer, sizeof hz);
    EXPECT_EQ(hz, static_cast<double>(rate));

    // The version texts are their own bytes and their terminator, whatever a read before them
    // left in the buffer (the rate list here, longer than either text).
    for (const auto& [id, text] :
         {std::pair<int32_t, std::string>{DriverDeviceVersionText, "7.0.0.3502"}, {DriverFirmwareVersionText, "2.1.3"}})
    {
        size = sizeof buffer;
        ASSERT_EQ(driver->GetDeviceParam(DriverSampleRateList, nullptr, 0, buffer, size), S_OK);
        size = sizeof buffer;
        ASSERT_EQ(driver->GetDeviceParam(id, nullptr, 0, buffer, size), S_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), text + '\0') << id;
    }

    size = sizeof buffer;
    EXPECT_EQ(driver->GetDeviceParam(DriverDeviceDataBlock, nullptr, 0, buffer, size), E_NOTIMPL)
        << "the block does not fit a 512-byte buffer";

    size = sizeof buffer;
    ASSERT_EQ(driver->GetDeviceParam(DriverSampleRateList, nullptr, 0, buffer, size), S_OK);
    ASSERT_GE(size, 3 * sizeof(double));
    double first[2];
    std::memcpy(first, buffer, sizeof first);
    EXPECT_EQ(first[1], -1.0) << "no sole rate";

    size = sizeof buffer;
    ASSERT_EQ(driver->GetDeviceParam(DriverClockSourceList, nullptr, 0, buffer, size), S_OK);
    EXPECT_EQ(size, 16u) << "the internal clock only";

    ULONG clockStatus = 0;
    ASSERT_EQ(other.Get(Dev::Guid, Dev::ClockStatus, &clockStatus), ERROR_SUCCESS);
    size = sizeof buffer;
    ASSERT_EQ(driver->GetDeviceParam(DriverClockStatus, nullptr, 0, buffer, size), S_OK);
    uint32_t status = ~0u;
    std::memcpy(&status, buffer, sizeof status);
    EXPECT_EQ(status, clockStatus);

    size = sizeof buffer;
    EXPECT_EQ(driver->GetDeviceParam(DriverDeviceSetting, nullptr, 0, buffer, size), E_FAIL) << "set only";
    size = sizeof buffer;
    EXPECT_EQ(driver->GetDeviceParam(DriverDeviceRequestEvent, nullptr, 0, buffer, size), E_FAIL)
        << "the filter takes no request with this selector";
}

// The device unplugged took the driver's events with it: letting go of them is no failure, and
// nothing is told (it was, at each replug).
TEST_F(DriverAccess, LetsGoOfItsEventsAfterAnUnplugWithoutAFailureTold)
{
    RCPtr<LDriver> driver(new LDriver(path, nullptr));
    ASSERT_TRUE(driver->IsOpen());
    other.Close();
    ASSERT_EQ(host.Ask("unplug " + instance), "ok");
    Platform::CaptureDebugOutput(true);
    driver->ReleaseInternalReferences();
    driver = nullptr;
    std::string told = Platform::TakeDebugOutput();
    Platform::CaptureDebugOutput(false);
    EXPECT_EQ(told.find("Unregister"), std::string::npos) << told;
}

TEST_F(DriverAccess, RefusesDataThatDoesNotFitTheParameter)
{
    RCPtr<LDriver> driver(new LDriver(path, nullptr));
    const double badRates[] = {std::nan(""), -1.0, std::numeric_limits<double>::infinity(), 4294967296.0, 1e300};
    for (double rate : badRates)
    {
        EXPECT_EQ(driver->SetDeviceParam(DriverSampleRate, nullptr, 0, &rate, sizeof rate), E_FAIL) << rate;
    }
    uint8_t bytes[200] = {};
    struct
    {
        int32_t id;
        uint32_t size;
    } const wrongLengths[] = {{DriverSampleRate, 4},        {DriverBufferSize, 2},
                              {DriverBufferSize, 8},        {DriverClockSourceIndex, 3},
                              {DriverDeviceDataBlock, 512}, {DriverDeviceRequestEvent, 129}};
    for (const auto& item : wrongLengths)
    {
        EXPECT_EQ(driver->SetDeviceParam(item.id, nullptr, 0, bytes, item.size), E_FAIL) << item.id << " " << item.size;
    }
    ULONG size = 0;
    ASSERT_EQ(other.Get(Dev::Guid, Dev::BufferSize, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 512u) << "nothing reached the device";

    uint32_t index = 5;
    EXPECT_EQ(driver->SetDeviceParam(DriverClockSourceIndex, nullptr, 0, &index, sizeof index), E_FAIL)
        << "no such source: refused";
}

TEST_F(DriverAccess, ReportsWhatChangedOnTheDeviceEventOnceNotificationsAreOn)
{
    DriverRecorder recorder;
    RCPtr<LDriver> driver(new LDriver(path, &recorder));

    // An event while notifications are off is only remembered.
    ASSERT_EQ(other.Set(Dev::Guid, Dev::BufferSize, ULONG{256}), ERROR_SUCCESS);
    driver->EnableNotifications();
    Report report;
    ASSERT_TRUE(recorder.WaitFor(DriverBufferSize, report));
    EXPECT_EQ(As<uint32_t>(report), 256u);
    // The first poll reports even zeros: the caches start out unknown.
    for (int32_t id : {DriverSampleRate, DriverStreamingActive, DriverClockStatus, DriverStatusFlag,
                       DriverSampleRateList, DriverClockSourceList, DriverClockSourceIndex})
    {
        EXPECT_TRUE(recorder.WaitFor(id, report)) << id;
    }

    // Our own set is cached. The driver may raise its event while the set is still under way
    // (the wave filters are rebuilt for the new rate), and a poll then may report the new rate;
    // once the set has returned, no later event reports the rate again.
    size_t before = recorder.Count();
    double hz = OtherRate();
    ASSERT_EQ(driver->SetDeviceParam(DriverSampleRate, nullptr, 0, &hz, sizeof hz), S_OK);
    for (ULONG size : {128u, 64u})
    {
        ASSERT_EQ(other.Set(Dev::Guid, Dev::BufferSize, size), ERROR_SUCCESS);
        ASSERT_TRUE(recorder.WaitFor(DriverBufferSize, report, before));
        EXPECT_EQ(As<uint32_t>(report), size);
        std::vector<Report> all = recorder.All();
        for (size_t i = before; i < all.size(); ++i)
        {
            if (all[i].id != DriverSampleRate)
                continue;
            EXPECT_EQ(size, 128u) << "the set already cached the rate";
            EXPECT_EQ(As<double>(all[i]), hz);
        }
        before = all.size();
    }
}

class DeviceInstance : public DeviceHostTest
{
protected:
    void SetUp() override
    {
        DeviceHostTest::SetUp();
        Variant lastPath;
        lastPath.SetString(path.ToNarrow().GetString());
        ASSERT_EQ(key.SetValue(VX::StringW(u"LastPath"), lastPath), S_OK);
    }
    void SetAttached(bool attached)
    {
        Variant value;
        value.SetBool(attached);
        ASSERT_EQ(attachedKey.SetValue(VX::StringW(), value), S_OK);
    }
    RCPtr<LDeviceInstancePersistentStore> Start()
    {
        RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
        store->SetReceiver(&tree);
        store->LoadParamValues(1);
        store->SetActive(true);
        store->OnConnectionChanged();
        return store;
    }
    bool Initialized()
    {
        Variant value;
        return key.GetValue(VX::StringW(u"Initialized"), value) == S_OK && value.GetBool();
    }
    // The connection states reported from `from` on.
    std::vector<bool> States(size_t from = 0)
    {
        std::vector<bool> states;
        std::vector<Report> all = tree.All();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].id == ConnectionStateParam)
                states.push_back(As<uint8_t>(all[i]) != 0);
        return states;
    }

    VX::DeviceIdentifier identifier =
        IdentifierFromIdString(u"DeviceID0102030405060708090A0B0C0D0E0F10a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
    VX::StringW keyPath = LDeviceInstancePersistentStore::InstanceKeyPath(identifier);
    VX::LRegistryKey key{VX::LRegistryKey::LocalMachine, keyPath, 0};
    VX::LRegistryKey attachedKey{VX::LRegistryKey::LocalMachine, keyPath + VX::StringW(u"\\Attached"), 0};
    TreeRecorder tree;
};

TEST_F(DeviceInstance, OpensTheAttachedDeviceAndFollowsTheAttachedValue)
{
    SetAttached(true);
    RCPtr<LDeviceInstancePersistentStore> store = Start();
    Report report;
    ASSERT_TRUE(tree.WaitFor(ConnectionStateParam, report));
    EXPECT_TRUE(store->IsDeviceAttached());
    EXPECT_TRUE(Initialized());
    EXPECT_EQ(States(), std::vector<bool>{true});

    // Device values through the store: the rate as a double.
    Variant rate;
    ASSERT_EQ(store->GetParamValue(VX::ParamDescriptor{-251, Variant()}, rate), S_OK);
    ASSERT_EQ(rate.GetSize(), 8u);

    size_t before = tree.Count();
    SetAttached(false);
    ASSERT_TRUE(tree.WaitFor(ConnectionStateParam, report, before));
    EXPECT_FALSE(store->IsDeviceAttached());
    std::vector<Report> all = tree.All();
    std::vector<int32_t> zeroed;
    for (size_t i = before; i < all.size() && all[i].id != ConnectionStateParam; ++i)
        zeroed.push_back(all[i].id);
    EXPECT_EQ(zeroed, (std::vector<int32_t>{-247, -252, -253})) << "clock status, status flag, streaming active";
    EXPECT_EQ(States(before), std::vector<bool>{false});
    EXPECT_EQ(store->GetParamValue(VX::ParamDescriptor{-251, Variant()}, rate), E_FAIL);

    before = tree.Count();
    SetAttached(true);
    ASSERT_TRUE(tree.WaitFor(ConnectionStateParam, report, before));
    EXPECT_EQ(States(before), std::vector<bool>{true});
    EXPECT_TRUE(store->IsDeviceAttached());
}

TEST_F(DeviceInstance, SavedValuesPassThroughToTheDevice)
{
    SetAttached(true);
    RCPtr<LDeviceInstancePersistentStore> store = Start();
    Report report;
    ASSERT_TRUE(tree.WaitFor(ConnectionStateParam, report));
    Variant frames;
    frames.SetUInt32(128);
    ASSERT_EQ(store->SetParamValue(VX::ParamDescriptor{-246, Variant()}, frames), S_OK);
    ULONG size = 0;
    ASSERT_EQ(other.Get(Dev::Guid, Dev::BufferSize, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 128u);
}

TEST_F(DeviceInstance, ADeviceThatNeverAnswersIsNotKeptOpen)
{
    Variant lastPath;
    lastPath.SetString("\\\\?\\no-such-device");
    ASSERT_EQ(key.SetValue(VX::StringW(u"LastPath"), lastPath), S_OK);
    SetAttached(true);
    RCPtr<LDeviceInstancePersistentStore> store = Start(); // probes about 5 s on the wait clock
    EXPECT_FALSE(store->IsDeviceAttached());
    EXPECT_FALSE(Initialized());
    EXPECT_EQ(States(), std::vector<bool>{false});
}

// Device events keep the driver's threads polling (driver lock, then the store's report lock)
// while the store reopens the driver on every Attached change: the two must not wait for each
// other.
TEST_F(DeviceInstance, DeviceEventsDuringReopeningDoNotDeadlock)
{
    SetAttached(true);
    RCPtr<LDeviceInstancePersistentStore> store = Start();
    Report report;
    ASSERT_TRUE(tree.WaitFor(ConnectionStateParam, report));

    std::atomic<bool> stop{false};
    std::thread events([&] {
        for (ULONG frames = 128; !stop.load(); frames = frames == 128 ? 256 : 128)
            other.Set(Dev::Guid, Dev::BufferSize, frames);
    });
    // A round that fails ends the rounds, not the case: the event thread must be joined.
    for (int round = 0; round < 20; ++round)
    {
        size_t before = tree.Count();
        SetAttached(round % 2 != 0);
        bool reported = tree.WaitFor(ConnectionStateParam, report, before);
        EXPECT_TRUE(reported) << "round " << round;
        if (!reported)
            break;
    }
    stop = true;
    events.join();
    store = nullptr;
}
}
