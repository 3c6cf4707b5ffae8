/*
 * Reads of local parameter ids are answered from a scripted map and writes are only recorded,
 * while other ids go on to the base device interface. Values reported upwards go straight to the
 * receiver, with no lock of this object held. One mutex per object guards its recordings, and the
 * accessors return copies, so a test can inspect them while engine threads go on. Hooks and event
 * log entries run outside that mutex, so a hook that blocks does not stop the other calls.
 */
#include "tests/Tesshub/ServerApp/DeviceSideDouble.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

#include <cstring>

namespace TestSupport
{
using VX::ParamDescriptor;
using VX::Variant;

Bytes BytesOf(const Variant& value)
{
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(value.GetData(size));
    return data ? Bytes(data, data + size) : Bytes();
}

Bytes DoubleBytes(double value)
{
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Each word takes four bytes in host order: {1, 2} gives 01 00 00 00 02 00 00 00 on a
// little-endian machine.
Bytes U32Bytes(std::initializer_list<uint32_t> words)
{
    Bytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
}

void EventLog::Add(const std::string& event)
{
    std::lock_guard<std::mutex> lock(mLock);
    mEvents.push_back(event);
}

std::vector<std::string> EventLog::Events()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mEvents;
}

DeviceSideDouble::DeviceSideDouble(EventLog& log) : LParamCache(12), mLog(log) {}

std::vector<DeviceSideDouble::Write> DeviceSideDouble::Writes()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mWrites;
}

std::map<int32_t, int> DeviceSideDouble::Reads()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mReads;
}

std::vector<std::pair<int32_t, Variant>> DeviceSideDouble::Saves()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mSaves;
}

void DeviceSideDouble::Report(int32_t id, const Bytes& bytes)
{
    Variant value;
    value.SetBorrowedData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Report(id, value);
}

void DeviceSideDouble::Report(int32_t id, const Variant& value)
{
    // Without a receiver, or before the object is made active, the report is dropped, not queued.
    DeviceCommunicationReceiver* receiver = GetReceiver();
    if (!IsActive() || !receiver)
        return;
    ParamDescriptor descriptor;
    descriptor.id = id;
    VX::ParamValues values;
    values.SetParamValue(descriptor, value);
    receiver->ReceiveParamValues(values);
}

void DeviceSideDouble::OnceAskedAttached(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(mLock);
    mAskedAttached = std::move(hook);
}

bool DeviceSideDouble::IsDeviceAttached()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The hook is taken out under the lock, so two threads asking at once cannot both run it.
        // The explicit null is needed because a moved-from std::function has an unspecified state.
        hook = std::move(mAskedAttached);
        mAskedAttached = nullptr;
    }
    if (hook)
        hook();
    // Read after the hook has run, so a hook that changes `attached` decides this answer.
    return attached;
}

void DeviceSideDouble::OnConnectionChanged()
{
    if (!reportOpenOnStart)
        return;
    Variant open;
    open.SetBool(true);
    Report(ConnectionStateParam, open);
}

int32_t DeviceSideDouble::GetParamValue(const ParamDescriptor& descriptor, Variant& value)
{
    if (!IsLocalParamId(descriptor.id))
        return LDeviceCommunicationInterfaceT<2>::GetParamValue(descriptor, value);
    if (beforeRead)
        beforeRead(descriptor.id);
    Bytes bytes;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Counted before the outcome is known: two reads while detached both return E_FAIL, yet
        // Reads() shows 2. A read whose beforeRead hook throws is not counted.
        ++mReads[descriptor.id];
        auto found = deviceValues.find(descriptor.id);
        if (!attached || found == deviceValues.end())
            return E_FAIL;
        bytes = found->second;
    }
    value.SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return S_OK;
}

int32_t DeviceSideDouble::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    if (!IsLocalParamId(descriptor.id))
        return LDeviceCommunicationInterfaceT<2>::SetParamValue(descriptor, value);
    mLog.Add("device " + std::to_string(descriptor.id));
    std::lock_guard<std::mutex> lock(mLock);
    // Refused writes are recorded too. deviceValues stays as it was, so a later read still gives
    // the scripted value, not the written one.
    mWrites.push_back({descriptor.id, value});
    return attached && !refused.count(descriptor.id) ? S_OK : E_FAIL;
}

void DeviceSideDouble::LoadParamValues(int32_t)
{
    for (const auto& [offset, value] : savedAtStart)
    {
        ParamCacheKey key;
        key.offset = offset;
        LParamCache::SetParamValue(key, value, /*persist*/ false);
    }
}

int32_t DeviceSideDouble::SaveParamValue(int32_t offset, const Variant& value)
{
    // Loaded once, so the code tested is the code returned even if a test changes it meanwhile.
    if (int32_t failure = saveFailure.load())
        return failure;
    std::lock_guard<std::mutex> lock(mLock);
    mSaves.push_back({offset, value});
    return S_OK;
}

void ChangeRecorder::OnParamValuesChanged(LConnectedDevice&, const VX::Array<VX::ParamValue>& changes, int32_t)
{
    std::vector<VX::ParamValue> list;
    for (uint32_t i = 0; i < changes.GetCount(); ++i)
    {
        list.push_back(*changes.GetAt(i));
        mLog.Add("client " + std::to_string(list.back().id));
    }
    // The log entries come first, so whoever sees this list finds its "client" lines already
    // logged. Changes 3 and 7 in one call give two lines but one list.
    std::lock_guard<std::mutex> lock(mLock);
    mLists.push_back(list);
}

std::vector<std::vector<VX::ParamValue>> ChangeRecorder::Lists()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mLists;
}

void ChangeRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(mLock);
    mLists.clear();
}
}
