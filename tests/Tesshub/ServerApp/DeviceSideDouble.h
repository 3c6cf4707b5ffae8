#pragma once
// A stand-in for the server's store, the object that is both the module tree's parameter
// cache and its device communication: a scripted device answers reads of device parameters,
// takes or refuses writes, and reports values back to the root as the store does. Everything
// it is asked is recorded, in order, in an event log shared with the change recorder, so
// that tests can see what reached the device before what reached the clients.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "Tesshub/ServerApp/ConnectedDevice.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace TestSupport
{
using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const VX::Variant& value);
Bytes DoubleBytes(double value);
Bytes U32Bytes(std::initializer_list<uint32_t> words);

class EventLog
{
public:
    void Add(const std::string& event);
    std::vector<std::string> Events();

private:
    std::mutex mLock;
    std::vector<std::string> mEvents;
};

class DeviceSideDouble : public LParamCache, public LDeviceCommunicationInterfaceT<2>
{
public:
    struct Write
    {
        int32_t id;
        VX::Variant value;
    };

    explicit DeviceSideDouble(EventLog& log);

    // The device: open or not, what it answers for each device parameter (nothing: the read
    // fails), which parameters it refuses to take.
    std::atomic<bool> attached{true};
    std::map<int32_t, Bytes> deviceValues;
    std::set<int32_t> refused;
    // Values found saved when the engine starts: offset -> value.
    std::map<int32_t, VX::Variant> savedAtStart;
    // While set, a save fails with this result (as the store's does when its disk is full) and
    // keeps nothing.
    std::atomic<int32_t> saveFailure{S_OK};
    // Report the device open (-2 true) when the engine starts it.
    bool reportOpenOnStart = false;
    // Runs before each read of a device parameter, on the reading thread (set it before the
    // engine starts): to hold a read up, or to make it raise as a broken device side would.
    std::function<void(int32_t id)> beforeRead;
    // Runs once, on the next thread that asks whether the device is attached (the listener's
    // lifetime check does, with the connection manager's lock held): to hold that thread up.
    void OnceAskedAttached(std::function<void()> hook);

    std::vector<Write> Writes();
    std::map<int32_t, int> Reads();
    std::vector<std::pair<int32_t, VX::Variant>> Saves();

    // A value the driver reported, handed to the root as the store hands it: a byte
    // reference for device parameters.
    void Report(int32_t id, const Bytes& bytes);
    void Report(int32_t id, const VX::Variant& value);

    bool IsDeviceAttached() override;
    void OnConnectionChanged() override;
    // The cache's own (by key) stay in view beside the device side's (by descriptor).
    using LParamCache::GetParamValue;
    using LParamCache::SetParamValue;
    int32_t GetParamValue(const VX::ParamDescriptor& descriptor, VX::Variant& value) override;
    int32_t SetParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value) override;
    void LoadParamValues(int32_t formatVersion) override;
    int32_t SaveParamValue(int32_t offset, const VX::Variant& value) override;

private:
    EventLog& mLog;
    std::mutex mLock;
    std::vector<Write> mWrites;
    std::map<int32_t, int> mReads;
    std::vector<std::pair<int32_t, VX::Variant>> mSaves;
    std::function<void()> mAskedAttached;
};

// The connection manager's part: every change list the engine hands on.
class ChangeRecorder : public IDeviceNotificationReceiver
{
public:
    explicit ChangeRecorder(EventLog& log) : mLog(log) {}

    void OnParamValuesChanged(LConnectedDevice& device, const VX::Array<VX::ParamValue>& changes,
                              int32_t notificationType) override;

    std::vector<std::vector<VX::ParamValue>> Lists();
    void Clear();

private:
    EventLog& mLog;
    std::mutex mLock;
    std::vector<std::vector<VX::ParamValue>> mLists;
};
}
