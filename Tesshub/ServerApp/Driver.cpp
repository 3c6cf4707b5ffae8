#include "Tesshub/ServerApp/Driver.h"

#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/Core/Handles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Dev = DevicePropertySet;
namespace Str = StreamingPropertySet;

namespace
{
constexpr uint32_t kVersionTextLimit = 64;
constexpr uint32_t kDeviceRequestBlockSize = 68;

struct DeviceRequestBlock
{
    KSPROPERTY Property;
    uint32_t Selector;
    uint8_t Block[kDeviceRequestBlockSize];
};
static_assert(sizeof(DeviceRequestBlock) == 96);
}

// The body of one event thread; the driver outlives its threads (it stops them first).
class LDriver::EventWorker : public VX::LThreadWorker
{
public:
    EventWorker(LDriver* driver, LKernelEvent* event) : mDriver(driver), mEvent(event) {}
    DWORD Run(const VX::RCPtr<VX::LRefCountedObject>&) override { return mDriver->OnKernelEvent(mEvent); }

private:
    LDriver* const mDriver;
    LKernelEvent* const mEvent;
};

LDriver::LDriver(const VX::StringW& path, IDriverNotificationReceiver* receiver) : mReceiver(receiver), mPath(path)
{
    mFilter = CreateFileW(mPath.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    mDeviceEvent = LKernelEvent::Register(mFilter, Dev::Guid);
    mRequestEvent = LKernelEvent::Register(mFilter, DeviceRequestPropertySet::Guid);
    VX::RCPtr<VX::LEvent> deviceGate(mDeviceEvent.Get());
    VX::RCPtr<VX::LEvent> requestGate(mRequestEvent.Get());
    mDeviceThread = VX::LEventGatedThreader::Create(deviceGate, new EventWorker(this, mDeviceEvent.Get()), nullptr,
                                                    THREAD_PRIORITY_NORMAL);
    mRequestThread = VX::LEventGatedThreader::Create(requestGate, new EventWorker(this, mRequestEvent.Get()), nullptr,
                                                     THREAD_PRIORITY_NORMAL);
}

LDriver::~LDriver()
{
    StopEvents();
    mDeviceEvent = nullptr;
    mRequestEvent = nullptr;
    if (mFilter != INVALID_HANDLE_VALUE)
        CloseHandle(mFilter);
}

HRESULT LDriver::ReleaseInternalReferences()
{
    StopEvents();
    return LRefCountedObject::ReleaseInternalReferences();
}

void LDriver::StopEvents()
{
    if (mDeviceEvent)
        mDeviceEvent->Unregister();
    if (mRequestEvent)
        mRequestEvent->Unregister();
    if (mDeviceThread)
        mDeviceThread->Stop();
    if (mRequestThread)
        mRequestThread->Stop();
}

template <class T>
bool LDriver::Exchange(T& cache, const T& value)
{
    VX::CAutoLock guard(&mCacheLock);
    bool changed = std::memcmp(&cache, &value, sizeof(T)) != 0;
    cache = value;
    return changed;
}

DWORD LDriver::Request(const void* property, uint32_t propertySize, void* data, uint32_t dataSize)
{
    DWORD returned = 0;
    if (!DeviceIoControl(mFilter, IOCTL_KS_PROPERTY, const_cast<void*>(property), propertySize, data, dataSize,
                         &returned, nullptr))
        return 0xFFFFFFFF;
    return returned;
}

bool LDriver::GetProperty(const GUID& set, ULONG id, void* data, uint32_t size)
{
    KSPROPERTY property{set, id, KSPROPERTY_TYPE_GET};
    return Request(&property, sizeof property, data, size) != 0xFFFFFFFF;
}

bool LDriver::SetProperty(const GUID& set, ULONG id, const void* data, uint32_t size)
{
    KSPROPERTY property{set, id, KSPROPERTY_TYPE_SET};
    return Request(&property, sizeof property, const_cast<void*>(data), size) != 0xFFFFFFFF;
}

bool LDriver::GetItem(const GUID& set, ULONG id, ULONG index, void* data, uint32_t size)
{
    IndexedProperty property{{set, id, KSPROPERTY_TYPE_GET}, index, 0};
    return Request(&property, sizeof property, data, size) != 0xFFFFFFFF;
}

int32_t LDriver::Report(int32_t id, const void* data, uint32_t size)
{
    return mReceiver ? mReceiver->OnDriverNotification(id, data, size) : S_OK;
}

uint32_t LDriver::OnKernelEvent(LKernelEvent* fired)
{
    VX::CAutoLock guard(&mLock);
    {
        VX::CAutoLock cache(&mCacheLock);
        if (!mNotificationsEnabled)
        {
            (fired == mDeviceEvent.Get() ? mPollPending : mRequestEventPending) = true;
            return 0;
        }
    }
    if (fired == mDeviceEvent.Get())
        return static_cast<uint32_t>(Poll());
    Report(DriverDeviceRequestEvent, nullptr, 0);
    return 0;
}

void LDriver::EnableNotifications()
{
    VX::CAutoLock guard(&mLock);
    bool poll, requestEvent;
    {
        VX::CAutoLock cache(&mCacheLock);
        mNotificationsEnabled = true;
        poll = std::exchange(mPollPending, false);
        requestEvent = std::exchange(mRequestEventPending, false);
    }
    if (poll)
        Poll();
    if (requestEvent)
        Report(DriverDeviceRequestEvent, nullptr, 0);
}

int32_t LDriver::PollU32(ULONG property, int32_t id, uint32_t& cache)
{
    uint32_t value = 0;
    if (!GetProperty(Dev::Guid, property, &value, sizeof value))
        return E_FAIL;
    if (!Exchange(cache, value))
        return S_FALSE;
    Report(id, &value, sizeof value);
    return S_OK;
}

int32_t LDriver::Poll()
{
    if (!mReceiver)
        return S_OK;
    VX::CAutoLock guard(&mLock);
    BufferSizeLimitsData limits{};
    if (GetProperty(Str::Guid, Str::BufferSizeLimits, &limits, sizeof limits))
    {
        bool changed;
        {
            // The preferred size is kept but does not count as a change.
            VX::CAutoLock cache(&mCacheLock);
            changed = limits.Minimum != mBufferSizeLimits.Minimum || limits.Maximum != mBufferSizeLimits.Maximum ||
                      limits.Granularity != mBufferSizeLimits.Granularity;
            mBufferSizeLimits = limits;
        }
        uint32_t reported[3] = {limits.Minimum, limits.Maximum, limits.Granularity};
        if (changed)
            Report(DriverBufferSizeLimits, reported, sizeof reported);
    }
    PollU32(Dev::BufferSize, DriverBufferSize, mBufferSize);
    PollClockSources();
    PollSampleRates();

    uint32_t rate = 0;
    if (GetProperty(Dev::Guid, Dev::SampleRate, &rate, sizeof rate) && Exchange(mSampleRate, rate))
    {
        double hz = rate;
        Report(DriverSampleRate, &hz, sizeof hz);
    }
    PollU32(Dev::StreamingActive, DriverStreamingActive, mStreamingActive);
    PollU32(Dev::ClockStatus, DriverClockStatus, mClockStatus);
    return PollU32(Dev::StatusFlag, DriverStatusFlag, mStatusFlag);
}

int32_t LDriver::PollClockSources()
{
    ClockSourceSelectData select{};
    if (!GetProperty(Dev::Guid, Dev::ClockSourceSelect, &select, sizeof select))
        return E_FAIL;
    bool selectionChanged = Exchange(mClockSourceSelect, select);
    int32_t result = S_OK;
    std::vector<ClockSourceItemData> items;
    for (uint32_t i = 0; i < select.Count; ++i)
    {
        ClockSourceItemData item{};
        if (!GetItem(Dev::Guid, Dev::ClockSourceItem, i, &item, sizeof item))
        {
            result = E_FAIL;
            break;
        }
        Exchange(mClockSourceItem, item);
        if (item.ListId != select.ListId)
        {
            // The list changed while it was read: start over with the new selection.
            if (!GetProperty(Dev::Guid, Dev::ClockSourceSelect, &select, sizeof select))
            {
                result = E_FAIL;
                break;
            }
            Exchange(mClockSourceSelect, select);
            items.clear();
            i = static_cast<uint32_t>(-1);
            continue;
        }
        items.push_back(item);
    }
    Report(DriverClockSourceList, items.data(), static_cast<uint32_t>(items.size() * sizeof(ClockSourceItemData)));
    if (selectionChanged)
    {
        uint32_t selected = select.Selected;
        Report(DriverClockSourceIndex, &selected, sizeof selected);
    }
    return result;
}

bool LDriver::ReadSampleRateList(std::vector<double>& list)
{
    SampleRateInfoData info;
    {
        VX::CAutoLock cache(&mCacheLock);
        info = mSampleRateInfo;
    }
    list = {static_cast<double>(info.CurrentIndex), static_cast<double>(static_cast<int32_t>(info.SoleIndex))};
    for (uint32_t i = 0; i < info.RateCount; ++i)
    {
        SampleRateItemData item{};
        if (!GetItem(Dev::Guid, Dev::SampleRateItem, i, &item, sizeof item))
            return false;
        Exchange(mSampleRateItem, item);
        if (item.LayoutId != info.LayoutId)
        {
            // Another layout came in meanwhile: start over from its info.
            if (!GetProperty(Dev::Guid, Dev::SampleRateInfo, &info, sizeof info))
                return true;
            Exchange(mSampleRateInfo, info);
            list = {static_cast<double>(info.CurrentIndex), static_cast<double>(static_cast<int32_t>(info.SoleIndex))};
            i = static_cast<uint32_t>(-1);
            continue;
        }
        list.push_back(static_cast<double>(item.Rate));
    }
    return true;
}

int32_t LDriver::PollSampleRates()
{
    SampleRateInfoData info{};
    if (!GetProperty(Dev::Guid, Dev::SampleRateInfo, &info, sizeof info))
        return E_FAIL;
    if (!Exchange(mSampleRateInfo, info))
        return S_FALSE;
    std::vector<double> list;
    bool complete = ReadSampleRateList(list);
    Report(DriverSampleRateList, list.data(), static_cast<uint32_t>(list.size() * sizeof(double)));
    return complete ? S_OK : E_FAIL;
}

void LDriver::PostZeroStatus()
{
    if (!mReceiver)
        return;
    uint32_t zero = 0;
    Report(DriverClockStatus, &zero, sizeof zero);
    Report(DriverStatusFlag, &zero, sizeof zero);
    Report(DriverStreamingActive, &zero, sizeof zero);
}

int32_t LDriver::QueryDeviceRequest(int32_t id, void* out, uint32_t& size)
{
    DeviceRequestBlock property{
        {DeviceRequestPropertySet::Guid, DeviceRequestPropertySet::DeviceRequest, KSPROPERTY_TYPE_GET},
        static_cast<uint32_t>(id),
        {}};
    uint8_t reply[DeviceRequestDataSize] = {};
    if (Request(&property, sizeof property, reply, sizeof reply) == 0xFFFFFFFF)
        return E_FAIL;
    size = std::min<uint32_t>(size, sizeof reply);
    std::memcpy(out, reply, size);
    return S_OK;
}

namespace
{
// The buffer size below which a read is refused before any request; 0 for none.
uint32_t MinimumSize(int32_t id)
{
    switch (id)
    {
    case DriverSampleRate:
    case DriverLatencies:
        return 8;
    case DriverBufferSizeLimits:
        return 12;
    case DriverBufferSize:
    case DriverClockSourceIndex:
    case DriverClockStatus:
    case DriverStreamingActive:
    case DriverDeviceSetting:
    case DriverStatusFlag:
    case DriverUsbStatusFlag:
        return 4;
    case DriverDeviceDataBlock:
        return sizeof(DeviceDataBlockData);
    case DriverInputPeakMeters:
    case DriverOutputPeakMeters:
        return sizeof(PeakMetersData);
    case DriverDeviceVersionText:
    case DriverFirmwareVersionText:
        return 1; // room for the terminating zero at least
    default:
        return 0;
    }
}
}

int32_t LDriver::GetDeviceParam(int32_t id, const void*, uint32_t, void* out, uint32_t& size)
{
    if (size < MinimumSize(id))
        return E_NOTIMPL;
    // Reads a fixed-size property into its cache and the caller's buffer.
    auto readInto = [&](const GUID& set, ULONG property, auto& cache) {
        std::remove_reference_t<decltype(cache)> value{};
        if (!GetProperty(set, property, &value, sizeof value))
            return false;
        Exchange(cache, value);
        std::memcpy(out, &value, sizeof value);
        size = sizeof value;
        return true;
    };
    switch (id)
    {
    case DriverSampleRate:
    {
        uint32_t rate = 0;
        if (!GetProperty(Dev::Guid, Dev::SampleRate, &rate, sizeof rate))
            return E_FAIL;
        Exchange(mSampleRate, rate);
        double hz = rate;
        std::memcpy(out, &hz, sizeof hz);
        size = sizeof hz;
        return S_OK;
    }
    case DriverSampleRateList:
    {
        SampleRateInfoData info{};
        if (!GetProperty(Dev::Guid, Dev::SampleRateInfo, &info, sizeof info))
            return E_FAIL;
        Exchange(mSampleRateInfo, info);
        std::vector<double> list;
        if (!ReadSampleRateList(list) || list.size() < 3 || list.size() * sizeof(double) > size)
            return E_FAIL;
        size = static_cast<uint32_t>(list.size() * sizeof(double));
        std::memcpy(out, list.data(), size);
        return S_OK;
    }
    case DriverLatencies:
        return readInto(Str::Guid, Str::Latencies, mLatencies) ? S_OK : E_FAIL;
    case DriverBufferSize:
        return readInto(Dev::Guid, Dev::BufferSize, mBufferSize) ? S_OK : E_FAIL;
    case DriverBufferSizeLimits:
    {
        BufferSizeLimitsData limits{};
        if (!GetProperty(Str::Guid, Str::BufferSizeLimits, &limits, sizeof limits))
            return E_FAIL;
        Exchange(mBufferSizeLimits, limits);
        uint32_t given[3] = {limits.Minimum, limits.Maximum, limits.Granularity};
        std::memcpy(out, given, sizeof given);
        size = sizeof given;
        return S_OK;
    }
    // The clock-source reads do not poll (and report) first: their callers hold the module
    // tree's root lock, which an event thread's report takes after the store's report lock.
    case DriverClockSourceIndex:
    {
        ClockSourceSelectData select{};
        if (!GetProperty(Dev::Guid, Dev::ClockSourceSelect, &select, sizeof select))
            return E_FAIL;
        Exchange(mClockSourceSelect, select);
        std::memcpy(out, &select.Selected, sizeof select.Selected);
        size = sizeof select.Selected;
        return S_OK;
    }
    case DriverClockSourceList:
    {
        ClockSourceSelectData select{};
        if (!GetProperty(Dev::Guid, Dev::ClockSourceSelect, &select, sizeof select))
            return E_FAIL;
        Exchange(mClockSourceSelect, select);
        if (select.Count * sizeof(ClockSourceItemData) > size)
            return E_FAIL;
        auto* items = static_cast<ClockSourceItemData*>(out);
        for (uint32_t i = 0; i < select.Count; ++i)
        {
            if (!GetItem(Dev::Guid, Dev::ClockSourceItem, i, &items[i], sizeof items[i]))
                return E_FAIL;
            Exchange(mClockSourceItem, items[i]);
        }
        size = select.Count * sizeof(ClockSourceItemData);
        return S_OK;
    }
    case DriverDeviceVersionText:
    case DriverFirmwareVersionText:
    {
        VersionInfoData version{};
        if (!GetProperty(Dev::Guid, Dev::VersionInfo, &version, sizeof version))
            return E_FAIL;
        Exchange(mVersionInfo, version);
        size = std::min(size, kVersionTextLimit);
        char* text = static_cast<char*>(out);
        if (id == DriverDeviceVersionText)
            snprintf(text, size, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(version.DriverVersion[0]),
                     static_cast<unsigned long>(version.DriverVersion[1]),
                     static_cast<unsigned long>(version.DriverVersion[2]),
                     static_cast<unsigned long>(version.DriverVersion[3]));
        else
            snprintf(text, size, "%lu.%lu.%lu", static_cast<unsigned long>(version.DeviceVersion[0]),
                     static_cast<unsigned long>(version.DeviceVersion[1]),
                     static_cast<unsigned long>(version.DeviceVersion[2]));
        text[size - 1] = '\0';
        return S_OK;
    }
    case DriverClockStatus:
        return readInto(Dev::Guid, Dev::ClockStatus, mClockStatus) ? S_OK : E_FAIL;
    case DriverStreamingActive:
        return readInto(Dev::Guid, Dev::StreamingActive, mStreamingActive) ? S_OK : E_FAIL;
    case DriverDeviceSetting:
        return readInto(Dev::Guid, Dev::DeviceSetting, mDeviceSetting) ? S_OK : E_FAIL;
    case DriverStatusFlag:
        return readInto(Dev::Guid, Dev::StatusFlag, mStatusFlag) ? S_OK : E_FAIL;
    case DriverUsbStatusFlag:
        return readInto(Dev::Guid, Dev::UsbStatusFlag, mUsbStatusFlag) ? S_OK : E_FAIL;
    case DriverDeviceDataBlock:
    {
        if (!GetProperty(Dev::Guid, Dev::DeviceDataBlock, out, sizeof(DeviceDataBlockData)))
            return E_FAIL;
        VX::CAutoLock cache(&mCacheLock);
        std::memcpy(mDeviceDataBlock.data(), out, mDeviceDataBlock.size());
        size = sizeof(DeviceDataBlockData);
        return S_OK;
    }
    case DriverInputPeakMeters:
        return readInto(Dev::Guid, Dev::InputPeakMeters, mInputPeakMeters) ? S_OK : E_FAIL;
    case DriverOutputPeakMeters:
        return readInto(Dev::Guid, Dev::OutputPeakMeters, mOutputPeakMeters) ? S_OK : E_FAIL;
    default:
        return QueryDeviceRequest(id, out, size);
    }
}

int32_t LDriver::SetDeviceParam(int32_t id, const void*, uint32_t, const void* data, uint32_t size)
{
    switch (id)
    {
    case DriverSampleRate:
    {
        double hz = 0;
        if (size != sizeof hz)
            return E_FAIL;
        std::memcpy(&hz, data, sizeof hz);
        // Only a rate a u32 can hold converts; NaN, infinities and negatives are refused.
        if (!(hz >= 0.0 && hz < 4294967296.0))
            return E_FAIL;
        uint32_t rate = static_cast<uint32_t>(hz);
        if (!SetProperty(Dev::Guid, Dev::SampleRate, &rate, sizeof rate))
            return E_FAIL;
        Exchange(mSampleRate, rate);
        return S_OK;
    }
    case DriverBufferSize:
    case DriverDeviceSetting:
    {
        uint32_t value = 0;
        if (size != sizeof value)
            return E_FAIL;
        std::memcpy(&value, data, sizeof value);
        bool bufferSize = id == DriverBufferSize;
        if (!SetProperty(Dev::Guid, bufferSize ? Dev::BufferSize : Dev::DeviceSetting, &value, sizeof value))
            return E_FAIL;
        Exchange(bufferSize ? mBufferSize : mDeviceSetting, value);
        return S_OK;
    }
    case DriverClockSourceIndex:
    {
        uint32_t index = 0;
        if (size != sizeof index)
            return E_FAIL;
        std::memcpy(&index, data, sizeof index);
        ClockSourceSelectData select{};
        if (!GetProperty(Dev::Guid, Dev::ClockSourceSelect, &select, sizeof select))
            return E_FAIL;
        if (index >= select.Count)
            return E_FAIL; // no such source: refused, so that the client learns the real one
        select.Selected = index;
        if (!SetProperty(Dev::Guid, Dev::ClockSourceSelect, &select, sizeof select))
            return E_FAIL;
        Exchange(mClockSourceSelect, select);
        return S_OK;
    }
    case DriverDeviceDataBlock:
    {
        if (size != sizeof(DeviceDataBlockData) ||
            !SetProperty(Dev::Guid, Dev::DeviceDataBlock, data, sizeof(DeviceDataBlockData)))
            return E_FAIL;
        VX::CAutoLock cache(&mCacheLock);
        std::memcpy(mDeviceDataBlock.data(), data, size);
        return S_OK;
    }
    default:
    {
        if (size > DeviceRequestDataSize)
            return E_FAIL;
        DeviceRequestBlock property{
            {DeviceRequestPropertySet::Guid, DeviceRequestPropertySet::DeviceRequest, KSPROPERTY_TYPE_SET},
            static_cast<uint32_t>(id),
            {}};
        uint8_t block[DeviceRequestDataSize] = {};
        if (size)
            std::memcpy(block, data, size);
        return Request(&property, sizeof property, block, sizeof block) == 0xFFFFFFFF ? E_FAIL : S_OK;
    }
    }
}
