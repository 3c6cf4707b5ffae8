#pragma once
// LDriver: the server's handle on one opened control filter of the driver. It reads and writes
// the filter's private properties addressed by driver parameter ids (-1024 to -1007: the
// device parameter table says which property each one is and how it is encoded), and watches
// the filter's two events: a DevicePropertySet event re-reads the
// properties that can change and reports each changed one to the receiver; a
// DeviceRequestPropertySet event reports -1010. One thread per event.
//
// The caches hold what the receiver was last told of each property: what a poll reported and
// what a write set. A read for a caller (GetDeviceParam) leaves them alone, so that a change it
// sees first is still reported by the poll that follows.
//
// Locks: Poll and the request-event report hold the driver lock while they call the receiver,
// so a receiver's own lock comes after the driver lock. A poll reads and reports inside the
// receiver's ReadExclusively, which the store runs under the module tree's root lock: so no
// client's write reaches the device between a poll's read and the tree taking it, and an
// older read never lands after a newer write. Get/SetDeviceParam take no lock and report
// nothing: their callers hold the root lock, which comes after the receiver's.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceParamTable.h"
#include "Tesshub/ServerApp/KernelEvent.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "ZIZizuzorir/System/EventGatedThreader.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/OwnedHandle.h"
#include "ZIZizuzorir/System/ThreadWorker.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <functional>
#include <vector>

class IDriverNotificationReceiver
{
public:
    // A driver parameter's new value (`data` may be null for events without one).
    virtual int32_t OnDriverNotification(int32_t driverParamId, const void* data, uint32_t size) = 0;
    // Runs a poll's reads and reports so that what it reports is taken in the order of its
    // reads, before any write that comes after them; as it is by default.
    virtual void ReadExclusively(const std::function<void()>& readAndReport) { readAndReport(); }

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

    bool IsOpen() const { return static_cast<bool>(mFilter); }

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

    // Re-reads what can change and reports what did, inside the receiver's ReadExclusively: 1
    // the last read was unchanged, 0 it reported a change, E_FAIL it failed; 0 without a
    // receiver.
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
    bool GetProperty(const DeviceParamRow& row, void* data, uint32_t size);
    bool SetProperty(const DeviceParamRow& row, const void* data, uint32_t size);
    // A row's property read as the driver parameter gives it: into `out` of `size` bytes,
    // `size` then the bytes given. False when the request fails.
    bool Read(const DeviceParamRow& row, uint8_t* out, uint32_t& size);
    // A row's property written from the driver parameter's data; false when the data does not
    // fit the parameter or the request fails.
    bool Write(const DeviceParamRow& row, const void* data, uint32_t size);
    // Reports the word of driver parameter `id` when the u32 read differs from its cache.
    int32_t PollWord(int32_t id);
    // Stores `value` into `cache`: whether it differed.
    template <class T>
    bool Exchange(T& cache, const T& value);
    // The cache of a word or rate row, and of a block row.
    uint32_t& WordCache(const DeviceParamRow& row);
    std::vector<uint8_t>& BlockCache(const DeviceParamRow& row);
    int32_t PollAll();
    int32_t PollClockSources();
    int32_t PollSampleRates();
    // The rate list of `info`'s layout: current index, sole index, then each rate, as doubles;
    // `info` becomes the layout's that was read when another came in meanwhile.
    bool ReadSampleRateList(SampleRateInfoData& info, std::vector<double>& list);
    int32_t QueryDeviceRequest(int32_t id, void* out, uint32_t& size);
    int32_t SendDeviceRequest(int32_t id, const void* data, uint32_t size);
    int32_t Report(int32_t id, const void* data, uint32_t size);
    void StopEvents();

    IDriverNotificationReceiver* const mReceiver;
    const VX::StringW mPath;
    VX::OwnedHandle mFilter;
    VX::RCPtr<LKernelEvent> mDeviceEvent;
    VX::RCPtr<VX::LEventGatedThreader> mDeviceThread;
    VX::RCPtr<LKernelEvent> mRequestEvent;
    VX::RCPtr<VX::LEventGatedThreader> mRequestThread;
    VX::Mutex mLock;
    // Innermost: guards the caches and flags below, never held while calling out, since
    // Get/SetDeviceParam run on client threads beside the event threads' polls.
    VX::Mutex mCacheLock;

    // The last value of each property that a poll reported or a write set. The caches go to
    // Exchange by reference, which takes mCacheLock itself (the analysis cannot follow a
    // guarded field into a reference parameter). Words (and the rate in Hz) start unknown, so
    // that the first poll reports them; one word and one block per row of the device
    // parameter table.
    std::vector<uint32_t> mWords;
    std::vector<std::vector<uint8_t>> mBlocks;
    BufferSizeLimitsData mBufferSizeLimits{};
    ClockSourceSelectData mClockSourceSelect{};
    ClockSourceItemData mClockSourceItem{};
    SampleRateInfoData mSampleRateInfo{};

    bool mNotificationsEnabled VX_GUARDED_BY(mCacheLock) = false;
    bool mPollPending VX_GUARDED_BY(mCacheLock) = false;
    bool mRequestEventPending VX_GUARDED_BY(mCacheLock) = false;
};
