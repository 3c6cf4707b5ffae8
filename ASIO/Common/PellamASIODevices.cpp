// Finding, opening, closing and reopening the devices; the notification thread; the client
// library's callback; input monitoring through the device control server.
#include "ASIO/Common/PellamASIO.h"

#include "ASIO/Common/DriverKeyValues.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/Events.h"
#include "Platform/Core/Threads.h"
#include "Platform/Core/Waits.h"
#include "Tesslink/Common/HexText.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <algorithm>
#include <cmath>

namespace
{
// Device parameters the device control server keeps for the ASIO driver.
constexpr int32_t kConnectionStateParam = -2;
constexpr int32_t kInputMonitorParam = -240;
constexpr int32_t kInputMonitorActiveParam = -241;
constexpr int32_t kInputMonitorLevelsParam = -242;

// The block InputMonitorLevelsParam carries.
struct InputMonitorLevels
{
    double left;      // dB
    double right;     // dB
    uint32_t channel; // the input within its device
    uint32_t reserved;
};
static_assert(sizeof(InputMonitorLevels) == 24);

constexpr double kSilenceDb = -200.0;

bool IsTrue(const VX::Variant& value)
{
    uint32_t type = value.GetType();
    if (type >= VX::VariantType::Bool && type <= VX::VariantType::UInt64)
        return value.GetDouble() != 0;
    if (type == VX::VariantType::String)
        return value.GetSize() > 1;
    return type != VX::VariantType::Empty && value.GetSize() > 0;
}

double Decibels(double factor)
{
    double db = 20.0 * std::log10(factor);
    return std::isnan(db) || db < kSilenceDb ? kSilenceDb : db;
}

}

void PellamASIO::MatchClientDevices()
{
    mMatched = 0;
    VX::Variant list;
    VX::TesslinkInterface* binding = mSlots[0].Binding();
    if (!binding || binding->FindDevices(nullptr, 0, &list) != 0 || list.GetType() != VX::VariantType::List)
        return;
    for (uint32_t i = 0; i < list.GetArraySize() && mMatched < kDeviceSlots; ++i)
    {
        VX::Variant device;
        if (list.GetArrayElement(i, device) != 0)
            continue;
        ZVDK_DeviceInfo info{};
        binding->GetDeviceInfo(&device, &info, 0);
        std::string path;
        if (!ReadLastPath(info, path))
            continue;
        DeviceSlot& slot = mSlots[mMatched++];
        slot.identifier = device;
        slot.path = path;
    }
}

bool PellamASIO::ReadLastPath(const ZVDK_DeviceInfo& info, std::string& path)
{
    VX::StringW instanceKey(VX::BytesToHex32(&info.ProductKey).GetString());
    instanceKey += u"\\Instances\\";
    instanceKey += VX::StringW(VX::BytesToHex32(&info.InstanceKey).GetString());
    return ReadDriverKeyText(instanceKey.GetString(), u"LastPath", 260, path);
}

void PellamASIO::AddChannels(int index)
{
    DeviceSlot& slot = mSlots[index];
    int32_t inputs = mTotalInputs, outputs = mTotalOutputs;
    for (uint32_t c = 0; c < slot.inputs && inputs < kMaxChannels; ++c)
        mInputMap[inputs++] = {index, c};
    for (uint32_t c = 0; c < slot.outputs && outputs < kMaxChannels; ++c)
        mOutputMap[outputs++] = {index, c};
    if (inputs - mTotalInputs < static_cast<int32_t>(slot.inputs) ||
        outputs - mTotalOutputs < static_cast<int32_t>(slot.outputs))
        OutputDebugStringA("Tessasio: more channels than the driver's tables hold; the rest are left out\n");
    mTotalInputs = inputs;
    mTotalOutputs = outputs;
}

int PellamASIO::OpenDevices()
{
    VX::CAutoLock hold(&mLock);
    for (DeviceSlot& slot : mSlots)
        slot.present = false;
    MatchClientDevices();

    bool found = false;
    for (int i = 0; i < mMatched; ++i)
    {
        DeviceSlot& slot = mSlots[i];
        bool withoutChannels = false;
        if (slot.Open())
        {
            slot.ReadDeviceInfo();
            if (slot.inputs + slot.outputs > 0)
            {
                slot.present = true;
                found = true;
                mCurrent = mSlots[0].present ? 0 : i;
            }
            else
            {
                slot.Close();
                withoutChannels = true;
            }
        }
        if (!withoutChannels && slot.Binding())
        {
            int32_t result = slot.Binding()->ConnectDevice(&slot.identifier, &PellamASIO::OnDeviceParamValues, this);
            slot.connected = result == ZVDK_OK || result == ZVDK_NOT_ANNOUNCED;
        }
    }
    if (!found)
        return 0;

    ASIOSampleRate rate = 0;
    getSampleRate(&rate);
    mSampleRate = rate;
    for (DeviceSlot& slot : mSlots)
    {
        if (!slot.present)
            continue;
        if (!(rate >= 0 && rate < 4294967296.0) ||
            !slot.Set(DevicePropertySet::Guid, DevicePropertySet::SampleRate, static_cast<uint32_t>(rate)))
        {
            slot.present = false;
            return 0;
        }
    }

    mPreferredBufferSize = 0;
    for (DeviceSlot& slot : mSlots)
    {
        uint32_t size = 0;
        if (slot.present && slot.Get(DevicePropertySet::Guid, DevicePropertySet::BufferSize, size))
            mPreferredBufferSize = std::max(mPreferredBufferSize, size);
    }

    mTotalInputs = mTotalOutputs = 0;
    for (DeviceSlot& slot : mSlots)
        if (slot.present)
            slot.Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStop, uint32_t(1));
    // Only the current device's transport runs the stream (another device's clock is its
    // own): the host is offered the channels that stream, those of the current device.
    AddChannels(mCurrent);

    ASIOClockSource clocks[5];
    int32_t count = 5;
    getClockSources(clocks, &count);
    mMonitorEnabled = mMonitorActive = true;
    SetInputMonitorActive(false);
    SetInputMonitorEnabled(false);
    return 1;
}

void PellamASIO::CloseDevices()
{
    VX::CAutoLock hold(&mLock);
    for (int i = 0; i < mMatched; ++i)
        mSlots[i].Set(DevicePropertySet::Guid, DevicePropertySet::NotifyEventUnregister, uint32_t(1));
    for (DeviceSlot& slot : mSlots)
    {
        slot.present = false;
        slot.Close();
    }
    mTotalInputs = mTotalOutputs = 0;
    mInitialized = false;
}

PellamASIO::Notifications::~Notifications()
{
    for (HANDLE event : events)
        if (event)
            CloseHandle(event);
}

void PellamASIO::RegisterNotifications(int slot)
{
    EventRegistrationData registration{mNotifications ? mNotifications->events[slot] : nullptr};
    if (registration.Event)
        mSlots[slot].Set(DevicePropertySet::Guid, DevicePropertySet::NotifyEventRegister, registration);
}

void PellamASIO::EndNotificationThread()
{
    if (!mNotifyThread)
        return;
    mNotifications->stop = true;
    SetEvent(mNotifications->events[0]);
    // Released from inside the thread's own request to the host: it ends once the host's
    // answer returns, on what it shares with the object.
    if (mNotifyThreadId != GetCurrentThreadId())
        WaitForSingleObject(mNotifyThread, INFINITE);
    CloseHandle(mNotifyThread);
    mNotifyThread = nullptr;
}

// The kernel driver signals a slot's event whenever its device stops or goes: when it is the
// device that streams, a host that streams is asked to reset and the devices are closed. A
// device reopened when it came back signals it again when it goes again.
DWORD PellamASIO::NotificationThread(LPVOID parameter)
{
    std::unique_ptr<std::shared_ptr<Notifications>> held(static_cast<std::shared_ptr<Notifications>*>(parameter));
    const std::shared_ptr<Notifications> notifications = *held;
    for (;;)
    {
        const DWORD waited = WaitForMultipleObjects(kDeviceSlots, notifications->events, FALSE, INFINITE);
        if (notifications->stop || waited >= WAIT_OBJECT_0 + kDeviceSlots ||
            !notifications->object->DeviceWent(static_cast<int>(waited - WAIT_OBJECT_0)))
            break;
    }
    return 0;
}

bool PellamASIO::DeviceWent(int slot)
{
    if (slot != mCurrent)
    {
        // Its channels are not offered, and the stream runs on the current device's clock.
        VX::CAutoLock hold(&mLock);
        mSlots[slot].Set(DevicePropertySet::Guid, DevicePropertySet::NotifyEventUnregister, uint32_t(1));
        mSlots[slot].present = false;
        mSlots[slot].Close();
        return true;
    }
    // Held here: the object may go from inside the request.
    const std::shared_ptr<HostCalls> host = mHostCalls;
    if (mInitialized && !RequestHostReset(host))
        return false;
    if (mStarted)
        stop();
    CloseDevices();
    return true;
}

bool PellamASIO::RequestHostReset(const std::shared_ptr<HostCalls>& host)
{
    host->Message(kAsioResetRequest, 0);
    return !host->Released();
}

void PellamASIO::OnDeviceParamValues(void* context, const VX::Variant* device, const VX::Variant* paramValues)
{
    if (!context || !device || !paramValues)
        return;
    auto* self = static_cast<PellamASIO*>(context);
    // The library hands over its notifications as plain lists: read them through a copy
    // rather than pretend the object is of the derived class.
    VX::ParamValues values;
    static_cast<VX::Variant&>(values) = *paramValues;
    for (uint32_t i = 0; i < values.GetArraySize(); ++i)
    {
        VX::Variant value, index;
        int32_t id = -1;
        if (values.GetAt(i, value, id, index) == 0 && id == kConnectionStateParam && IsTrue(value) &&
            !self->Reconnect(*device))
            return;
    }
}

// A device whose server announces it connected again is reopened in its slot, where it tells
// the notification thread when it goes again; when it is the device that streams, the host is
// asked to reset, which makes it build its channel lists anew. False when the host let the
// object go from inside that request.
bool PellamASIO::Reconnect(const VX::Variant& device)
{
    bool reopened = false;
    bool current = false;
    {
        VX::CAutoLock hold(&mLock);
        for (int i = 0; i < mMatched && !reopened; ++i)
        {
            DeviceSlot& slot = mSlots[i];
            if (slot.present || !(slot.identifier == device))
                continue;
            reopened = true;
            current = i == mCurrent;
            if (slot.Open())
            {
                slot.present = true;
                slot.ReadDeviceInfo();
                RegisterNotifications(i);
                if (i == mCurrent)
                    AddChannels(i);
            }
        }
    }
    // Held here: the object may go from inside the request.
    const std::shared_ptr<HostCalls> host = mHostCalls;
    return !current || RequestHostReset(host);
}

void PellamASIO::SendToMatched(int32_t id, const VX::Variant& value)
{
    VX::ParamDescriptor descriptor{id, VX::Variant()};
    for (int i = 0; i < mMatched; ++i)
        if (mSlots[i].Binding())
            mSlots[i].Binding()->SetParamValue(&mSlots[i].identifier, &descriptor, &value);
}

void PellamASIO::SetInputMonitorEnabled(bool enabled)
{
    if (enabled == mMonitorEnabled)
        return;
    VX::Variant value;
    value.SetBool(enabled);
    SendToMatched(kInputMonitorParam, value);
    mMonitorEnabled = enabled;
}

void PellamASIO::SetInputMonitorActive(bool active)
{
    VX::Variant value;
    value.SetBool(active);
    SendToMatched(kInputMonitorActiveParam, value);
    mMonitorActive = active;
}

ASIOError PellamASIO::SetInputMonitor(const ASIOInputMonitor* monitor)
{
    if (!monitor)
        return ASE_InvalidParameter;
    VX::CAutoLock hold(&mLock);
    int32_t inputs = mTotalInputs;
    // -1 is every input.
    if (monitor->input != -1 && (monitor->input < 0 || monitor->input >= inputs))
        return ASE_InvalidParameter;
    SetInputMonitorEnabled(true);
    if (!mMonitorActive)
        SetInputMonitorActive(true);

    InputMonitorLevels levels{kSilenceDb, kSilenceDb, 0, 0};
    if (monitor->state == 1)
    {
        double gain = monitor->gain * std::ldexp(1.0, -29);
        int32_t pan = std::max(monitor->pan, 0);
        double angle = pan / 2147483647.0 * (M_PI / 2);
        levels.left = Decibels(gain * std::cos(angle));
        levels.right = Decibels(gain * std::sin(angle));
    }
    VX::ParamDescriptor descriptor{kInputMonitorLevelsParam, VX::Variant()};
    int32_t first = monitor->input == -1 ? 0 : monitor->input;
    int32_t last = monitor->input == -1 ? inputs : monitor->input + 1;
    for (int32_t input = first; input < last; ++input)
    {
        DeviceSlot& slot = mSlots[mInputMap[input].slot];
        levels.channel = mInputMap[input].channel;
        VX::Variant value;
        value.SetBytes(&levels, sizeof levels);
        if (slot.Binding())
            slot.Binding()->SetParamValue(&slot.identifier, &descriptor, &value);
    }
    return ASE_SUCCESS;
}
