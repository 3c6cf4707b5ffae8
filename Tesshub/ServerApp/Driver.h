#pragma once
// LDriver: the server's handle on one opened control filter of the driver. It reads and writes
// the filter's private properties addressed by driver parameter ids (-1024 to -1007, see
// DriverParamId), and watches the filter's two events: a DevicePropertySet event re-reads the
// properties that can change and reports each changed one to the receiver; a
// DeviceRequestPropertySet event reports -1010. One thread per event.
//
// Locks: Poll and the request-event report hold the driver lock while they call the receiver,
// so a receiver's own lock comes after the driver lock. Get/SetDeviceParam take no lock and
// report nothing: their callers hold the module tree's root lock, which comes after the
// receiver's.
#include "Tesshub/ServerApp/KernelEvent.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "ZIZizuzorir/System/EventGatedThreader.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/ThreadWorker.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <vector>

enum DriverParamId : int32_t
{
    DriverSampleRate = -1024,
    DriverSampleRateList = -1023,
    DriverLatencies = -1022,
    DriverBufferSize = -1021,
    DriverBufferSizeLimits = -1020,
    DriverClockSourceIndex = -1019,
    DriverClockSourceList = -1018,
    DriverClockStatus = -1017,
    DriverDeviceVersionText = -1016,
    DriverFirmwareVersionText = -1015,
    DriverStreamingActive = -1014,
    DriverDeviceSetting = -1013,
    DriverStatusFlag = -1012,
    DriverUsbStatusFlag = -1011,
    DriverDeviceRequestEvent = -1010,
    DriverDeviceDataBlock = -1009,
    DriverInputPeakMeters = -1008,
    DriverOutputPeakMeters = -1007,
};

class IDriverNotificationReceiver
{
public:
    // A driver parameter's new value (`data` may be null for events without one).
    virtual int32_t OnDriverNotification(int32_t driverParamId, const void* data, uint32_t size) = 0;

protected:
    ~IDriverNotificationReceiver() = default;
};

class LDriver : public virtual VX::LRefCountedObject
{
public:
    // Opens the filter at `path` and enables its two events; a filter that cannot be opened
    // leaves an object whose every request fails. The receiver is not held and may be null.
    LDriver(const VX::StringW& path, IDriverNotificationReceiver* receiver);
    // Stops the event threads, disables the events and closes the filter.
    ~LDriver() override;
    LDriver(const LDriver&) = delete;
    LDriver& operator=(const LDriver&) = delete;

    bool IsOpen() const { return mFilter != INVALID_HANDLE_VALUE; }

    // What the event threads run for `fired`: a poll (the device event) or a -1010 report (the
    // request event), or only remembered while notifications are off. Poll's result, else 0.
    virtual uint32_t OnKernelEvent(LKernelEvent* fired);
    // Reads driver parameter `id` into `out`; `size` holds the buffer's size and comes back as
    // the bytes given. 0; E_NOTIMPL for a buffer below the parameter's minimum (nothing is
    // asked); E_FAIL when the request fails.
    virtual int32_t GetDeviceParam(int32_t id, const void* request, uint32_t requestSize, void* out, uint32_t& size);
    // Writes driver parameter `id`: 0, or E_FAIL when the data does not fit the parameter (a
    // clock source the device does not have among them) or the request fails.
    virtual int32_t SetDeviceParam(int32_t id, const void* request, uint32_t requestSize, const void* data,
                                   uint32_t size);
    // Reports clock status, status flag and streaming active as 0: the device went away.
    virtual void PostZeroStatus();

    // Re-reads what can change and reports what did: 1 the last read was unchanged, 0 it
    // reported a change, E_FAIL it failed; 0 without a receiver.
    int32_t Poll();
    // From now on events report at once; what came while they were off runs now. Call it
    // without holding the receiver's lock (the driver lock comes first).
    void EnableNotifications();
    // Disables both events and stops their threads (each waited for up to 60000 ms).
    HRESULT ReleaseInternalReferences() override;

private:
    class EventWorker;

    DWORD Request(const void* property, uint32_t propertySize, void* data, uint32_t dataSize);
    bool GetProperty(const GUID& set, ULONG id, void* data, uint32_t size);
    bool SetProperty(const GUID& set, ULONG id, const void* data, uint32_t size);
    bool GetItem(const GUID& set, ULONG id, ULONG index, void* data, uint32_t size);
    // Reports `id` when the u32 read differs from `cache`.
    int32_t PollU32(ULONG property, int32_t id, uint32_t& cache);
    // Stores `value` into `cache`: whether it differed.
    template <class T>
    bool Exchange(T& cache, const T& value);
    int32_t PollClockSources();
    int32_t PollSampleRates();
    // The rate list: current index, sole index, then each rate, as doubles.
    bool ReadSampleRateList(std::vector<double>& list);
    int32_t QueryDeviceRequest(int32_t id, void* out, uint32_t& size);
    int32_t Report(int32_t id, const void* data, uint32_t size);
    void StopEvents();

    IDriverNotificationReceiver* const mReceiver;
    const VX::StringW mPath;
    HANDLE mFilter = INVALID_HANDLE_VALUE;
    VX::RCPtr<LKernelEvent> mDeviceEvent;
    VX::RCPtr<VX::LEventGatedThreader> mDeviceThread;
    VX::RCPtr<LKernelEvent> mRequestEvent;
    VX::RCPtr<VX::LEventGatedThreader> mRequestThread;
    VX::Mutex mLock;
    // Innermost: guards the caches and flags below, never held while calling out, since
    // Get/SetDeviceParam run on client threads beside the event threads' polls.
    VX::Mutex mCacheLock;

    // The caches go to Exchange and PollU32 by reference, which take mCacheLock themselves
    // (the analysis cannot follow a guarded field into a reference parameter).
    uint32_t mSampleRate = 0xFFFFFFFF;
    uint32_t mBufferSize = 0xFFFFFFFF;
    uint32_t mClockStatus = 0xFFFFFFFF;
    uint32_t mStreamingActive = 0xFFFFFFFF;
    uint32_t mDeviceSetting = 0xFFFFFFFF;
    uint32_t mStatusFlag = 0xFFFFFFFF;
    uint32_t mUsbStatusFlag = 0xFFFFFFFF;
    LatenciesData mLatencies{};
    BufferSizeLimitsData mBufferSizeLimits{};
    ClockSourceSelectData mClockSourceSelect{};
    ClockSourceItemData mClockSourceItem{};
    SampleRateInfoData mSampleRateInfo{};
    SampleRateItemData mSampleRateItem{};
    VersionInfoData mVersionInfo{};
    std::vector<uint8_t> mDeviceDataBlock VX_GUARDED_BY(mCacheLock) = std::vector<uint8_t>(sizeof(DeviceDataBlockData));
    PeakMetersData mInputPeakMeters{};
    PeakMetersData mOutputPeakMeters{};

    bool mNotificationsEnabled VX_GUARDED_BY(mCacheLock) = false;
    bool mPollPending VX_GUARDED_BY(mCacheLock) = false;
    bool mRequestEventPending VX_GUARDED_BY(mCacheLock) = false;
};
