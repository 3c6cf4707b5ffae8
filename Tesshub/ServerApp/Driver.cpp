/*
 * Exchanges values with the device's kernel filter through KS property requests and reports what
 * changed to the receiver. Two event threads wait on kernel events: one event starts a poll that
 * reads the device, compares with the caches and reports, the other is passed on as a single
 * report. Until EnableNotifications is called, events are only remembered. Client reads and writes
 * go straight to the filter by way of the parameter table and update some of the same caches. The
 * driver's lock orders events and polls; the cache lock is held just for short copies, not across
 * a request or a report.
 */
#include "Tesshub/ServerApp/Driver.h"

#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/Core/Handles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Dev = DevicePropertySet;
namespace Str = StreamingPropertySet;

namespace
{
constexpr uint32_t kVersionTextLimit = 64;
constexpr uint32_t kDeviceRequestBlockSize = 68;
// Initial content of the word caches, so the first poll finds a change and reports, unless the
// device's own value is this very word.
constexpr uint32_t kUnknownWord = 0xFFFFFFFF;

struct DeviceRequestBlock
{
    KSPROPERTY Property;
    uint32_t Selector;
    uint8_t Block[kDeviceRequestBlockSize];
};
// The filter is given this size with the request: 24 bytes of KSPROPERTY, 4 of selector and 68 of
// block make 96, with no padding.
static_assert(sizeof(DeviceRequestBlock) == 96);

const GUID& SetGuid(DevicePropertySetId set)
{
    switch (set)
    {
    case DevicePropertySetId::Streaming:
        return Str::Guid;
    case DevicePropertySetId::DeviceRequest:
        return DeviceRequestPropertySet::Guid;
    default:
        return Dev::Guid;
    }
}

// Works by pointer distance, so `row` must be a reference into the table itself; a copy of a row
// would give a meaningless index.
size_t RowIndex(const DeviceParamRow& row)
{
    return static_cast<size_t>(&row - DeviceParamRows().data());
}

// The lookup is not checked, so this is for ids known to be in the table. Ids that come from
// callers go through FindDriverParam and a null test instead.
const DeviceParamRow& Row(int32_t driverParam)
{
    return *FindDriverParam(driverParam);
}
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

// The filter is opened for exclusive, synchronous use. A failed open is not raised here: the
// requests on the handle fail, and the store's ProbeDevice sees that as a device that does not
// answer and tries again.
LDriver::LDriver(const VX::StringW& path, IDriverNotificationReceiver* receiver)
    : mReceiver(receiver), mPath(path),
      mFilter(CreateFileW(mPath.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)),
      mWords(DeviceParamRows().size(), kUnknownWord), mBlocks(DeviceParamRows().size())
{
    // Sized once, so that the copies in Read and Write, which are exactly minimumSize bytes long,
    // fit their cache.
    for (const DeviceParamRow& row : DeviceParamRows())
        if (row.encoding == DeviceValueEncoding::Block)
            mBlocks[RowIndex(row)].resize(row.minimumSize);
    mDeviceEvent = LKernelEvent::Register(mFilter.Get(), Dev::Guid);
    mRequestEvent = LKernelEvent::Register(mFilter.Get(), DeviceRequestPropertySet::Guid);
    VX::RCPtr<VX::LEvent> deviceGate(mDeviceEvent.Get());
    VX::RCPtr<VX::LEvent> requestGate(mRequestEvent.Get());
    // Each thread is gated by the kernel event it serves. It may run before the store has reported
    // the device as connected, which is why OnKernelEvent can defer its work.
    mDeviceThread = VX::LEventGatedThreader::Create(deviceGate, new EventWorker(this, mDeviceEvent.Get()), nullptr,
                                                    THREAD_PRIORITY_NORMAL);
    mRequestThread = VX::LEventGatedThreader::Create(requestGate, new EventWorker(this, mRequestEvent.Get()), nullptr,
                                                     THREAD_PRIORITY_NORMAL);
}

LDriver::~LDriver()
{
    StopEvents();
    // Disabled while the filter is still open; it closes with its owner after them.
    mDeviceEvent = nullptr;
    mRequestEvent = nullptr;
}

HRESULT LDriver::ReleaseInternalReferences()
{
    StopEvents();
    return LRefCountedObject::ReleaseInternalReferences();
}

// The events are unregistered first so that no new one fires while the threads stop. May run
// twice, from ReleaseInternalReferences and from the destructor. The caller must hold neither the
// driver's lock nor the receiver's report lock, since an event run in progress needs both to
// finish.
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

// Stores the value and tells whether it differed, in one step under the lock, so two threads
// cannot both take the same change for new. The comparison is bytewise, so T must be plain data,
// and padding counts.
template <class T>
bool LDriver::Exchange(T& cache, const T& value)
{
    VX::CAutoLock guard(&mCacheLock);
    bool changed = std::memcmp(&cache, &value, sizeof(T)) != 0;
    cache = value;
    return changed;
}

// The reference is handed out without the lock; it stays valid because the vector got its full
// size in the constructor. The content is to be touched under the cache lock, as Exchange does.
uint32_t& LDriver::WordCache(const DeviceParamRow& row)
{
    return mWords[RowIndex(row)];
}

std::vector<uint8_t>& LDriver::BlockCache(const DeviceParamRow& row)
{
    return mBlocks[RowIndex(row)];
}

// Returns the number of bytes the filter gave back, or 0xFFFFFFFF on failure. Zero cannot mean
// failure, because a set may well return no bytes.
DWORD LDriver::Request(const void* property, uint32_t propertySize, void* data, uint32_t dataSize)
{
    DWORD returned = 0;
    // KS properties take the descriptor in the input buffer and the value in the output buffer for
    // both directions, so data to be set also travels in the latter.
    if (!DeviceIoControl(mFilter.Get(), IOCTL_KS_PROPERTY, const_cast<void*>(property), propertySize, data, dataSize,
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

// For properties that hold a list: the descriptor is followed by the index of the wanted item,
// counted from 0.
bool LDriver::GetItem(const GUID& set, ULONG id, ULONG index, void* data, uint32_t size)
{
    IndexedProperty property{{set, id, KSPROPERTY_TYPE_GET}, index, 0};
    return Request(&property, sizeof property, data, size) != 0xFFFFFFFF;
}

bool LDriver::GetProperty(const DeviceParamRow& row, void* data, uint32_t size)
{
    return GetProperty(SetGuid(row.propertySet), row.property, data, size);
}

bool LDriver::SetProperty(const DeviceParamRow& row, const void* data, uint32_t size)
{
    return SetProperty(SetGuid(row.propertySet), row.property, data, size);
}

int32_t LDriver::Report(int32_t id, const void* data, uint32_t size)
{
    return mReceiver ? mReceiver->OnDriverNotification(id, data, size) : S_OK;
}

// Runs on an event thread. It keeps the driver's lock while Poll takes it again on the same
// thread, so that lock must be re-entrant.
uint32_t LDriver::OnKernelEvent(LKernelEvent* fired)
{
    VX::CAutoLock guard(&mLock);
    {
        VX::CAutoLock cache(&mCacheLock);
        // While notifications are off, the event is kept as a flag. Several events of one kind
        // become one, which is enough because a poll reads the current state anyway.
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

// The driver's lock is held from the switch to the end of the catch-up, so an event thread cannot
// slip a report in between. The flags are taken and cleared under the cache lock, but acted on
// after it is released.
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

// S_OK means changed and reported, S_FALSE unchanged, E_FAIL not readable; a failed read leaves
// the cache as it was.
int32_t LDriver::PollWord(int32_t id)
{
    const DeviceParamRow& row = Row(id);
    uint32_t value = 0;
    if (!GetProperty(row, &value, sizeof value))
        return E_FAIL;
    if (!Exchange(WordCache(row), value))
        return S_FALSE;
    Report(id, &value, sizeof value);
    return S_OK;
}

// The reads and their reports run inside the receiver's exclusion. Otherwise a client's write
// could land between a read and its report, and the older value would be reported after the newer
// one. The driver's lock is taken first, so nobody may call this while holding the receiver's
// locks.
int32_t LDriver::Poll()
{
    if (!mReceiver)
        return S_OK;
    VX::CAutoLock guard(&mLock);
    int32_t result = S_OK;
    mReceiver->ReadExclusively([&] { result = PollAll(); });
    return result;
}

// A value that cannot be read is passed over and the rest is still polled; the result is that of
// the last read, the status flag.
int32_t LDriver::PollAll()
{
    BufferSizeLimitsData limits{};
    if (GetProperty(Row(DriverBufferSizeLimits), &limits, sizeof limits))
    {
        bool changed;
        {
            // The preferred size is kept but does not count as a change.
            VX::CAutoLock cache(&mCacheLock);
            changed = limits.Minimum != mBufferSizeLimits.Minimum || limits.Maximum != mBufferSizeLimits.Maximum ||
                      limits.Granularity != mBufferSizeLimits.Granularity;
            mBufferSizeLimits = limits;
        }
        // Three words, 12 bytes, go up; the preferred size is left out, in the same layout that
        // Read gives.
        uint32_t reported[3] = {limits.Minimum, limits.Maximum, limits.Granularity};
        if (changed)
            Report(DriverBufferSizeLimits, reported, sizeof reported);
    }
    PollWord(DriverBufferSize);
    PollClockSources();
    PollSampleRates();

    const DeviceParamRow& rateRow = Row(DriverSampleRate);
    uint32_t rate = 0;
    if (GetProperty(rateRow, &rate, sizeof rate) && Exchange(WordCache(rateRow), rate))
    {
        // The device counts in whole hertz as a u32, but the receiver gets a double: 48000 goes up
        // as 48000.0. The cache holds the u32.
        double hz = rate;
        Report(DriverSampleRate, &hz, sizeof hz);
    }
    PollWord(DriverStreamingActive);
    PollWord(DriverClockStatus);
    return PollWord(DriverStatusFlag);
}

// The list is reported on each poll that can read the selection, changed or not, and after a
// failed item with the items read so far. The index follows only after a change.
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
        // Items carry the id of the list they belong to; a different id means that the items
        // gathered so far and this one are from different lists.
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
            // The loop's increment wraps this from 0xFFFFFFFF to 0, so reading starts again at the
            // first item.
            i = static_cast<uint32_t>(-1);
            continue;
        }
        items.push_back(item);
    }
    Report(DriverClockSourceList, items.data(), static_cast<uint32_t>(items.size() * sizeof(ClockSourceItemData)));
    // The whole structure was compared, so a new Count or ListId reports the index too, even when
    // Selected is the same.
    if (selectionChanged)
    {
        uint32_t selected = select.Selected;
        Report(DriverClockSourceIndex, &selected, sizeof selected);
    }
    return result;
}

// Fills the list with two leading numbers, the current and the sole index, and then the rates in
// hertz. `info` is replaced when the layout changes during the read, so the caller ends up with
// the info the list was last started from.
bool LDriver::ReadSampleRateList(SampleRateInfoData& info, std::vector<double>& list)
{
    // SoleIndex goes through int32_t first, so that 0xFFFFFFFF becomes -1.0 and not 4294967295.0.
    list = {static_cast<double>(info.CurrentIndex), static_cast<double>(static_cast<int32_t>(info.SoleIndex))};
    for (uint32_t i = 0; i < info.RateCount; ++i)
    {
        SampleRateItemData item{};
        if (!GetItem(Dev::Guid, Dev::SampleRateItem, i, &item, sizeof item))
            return false;
        if (item.LayoutId != info.LayoutId)
        {
            // Another layout came in meanwhile: start over from its info.
            if (!GetProperty(Dev::Guid, Dev::SampleRateInfo, &info, sizeof info))
                return true;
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
    // Unchanged info, LayoutId included, is taken to mean an unchanged list, which saves one
    // request per rate.
    if (!Exchange(mSampleRateInfo, info))
        return S_FALSE;
    std::vector<double> list;
    bool complete = ReadSampleRateList(info, list);
    // Stored again because the read may have moved on to a newer layout; the next poll has to
    // compare with that one.
    Exchange(mSampleRateInfo, info);
    Report(DriverSampleRateList, list.data(), static_cast<uint32_t>(list.size() * sizeof(double)));
    return complete ? S_OK : E_FAIL;
}

// Only reports; neither the device nor the caches are touched. The store calls it just before it
// lets go of the driver.
void LDriver::PostZeroStatus()
{
    if (!mReceiver)
        return;
    uint32_t zero = 0;
    Report(DriverClockStatus, &zero, sizeof zero);
    Report(DriverStatusFlag, &zero, sizeof zero);
    Report(DriverStreamingActive, &zero, sizeof zero);
}

// `size` is the room in `out` on entry and the bytes copied on return. The reply is fetched whole
// into a local buffer and then cut, so a small `out` is not overrun.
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

int32_t LDriver::SendDeviceRequest(int32_t id, const void* data, uint32_t size)
{
    if (size > DeviceRequestDataSize)
        return E_FAIL;
    DeviceRequestBlock property{
        {DeviceRequestPropertySet::Guid, DeviceRequestPropertySet::DeviceRequest, KSPROPERTY_TYPE_SET},
        static_cast<uint32_t>(id),
        {}};
    // A shorter value is padded with zeros, since the filter is always sent the full block. The
    // size test keeps memcpy away from a null pointer when there is no data.
    uint8_t block[DeviceRequestDataSize] = {};
    if (size)
        std::memcpy(block, data, size);
    return Request(&property, sizeof property, block, sizeof block) == 0xFFFFFFFF ? E_FAIL : S_OK;
}

// Ids outside the table are sent on as device requests, with the id as selector. Callers may hold
// the module tree's root lock, which a poll takes after the driver's lock, so neither this nor
// SetDeviceParam may take the driver's lock.
int32_t LDriver::GetDeviceParam(int32_t id, const void*, uint32_t, void* out, uint32_t& size)
{
    const DeviceParamRow* row = FindDriverParam(id);
    if (!row || row->encoding == DeviceValueEncoding::DeviceRequest)
        return QueryDeviceRequest(id, out, size);
    // This test is what the unchecked copies in Read rely on: a row's minimumSize must cover the
    // value its encoding gives.
    if (size < row->minimumSize)
        return E_NOTIMPL;
    return Read(*row, static_cast<uint8_t*>(out), size) ? S_OK : E_FAIL;
}

int32_t LDriver::SetDeviceParam(int32_t id, const void*, uint32_t, const void* data, uint32_t size)
{
    // A row that is not settable goes out as a device request too. Rows with the DeviceRequest
    // encoding must therefore not be marked settable, or they would end in Write, which refuses
    // them.
    const DeviceParamRow* row = FindDriverParam(id);
    if (!row || !row->settable)
        return SendDeviceRequest(id, data, size);
    return Write(*row, data, size) ? S_OK : E_FAIL;
}

bool LDriver::Read(const DeviceParamRow& row, uint8_t* out, uint32_t& size)
{
    // Copies without looking at the room in `out`; each use depends on a size test made before it.
    auto give = [&](const void* value, uint32_t bytes) {
        std::memcpy(out, value, bytes);
        size = bytes;
        return true;
    };
    switch (row.encoding)
    {
    case DeviceValueEncoding::Word:
    case DeviceValueEncoding::Flag:
    case DeviceValueEncoding::Rate:
    {
        uint32_t word = 0;
        if (!GetProperty(row, &word, sizeof word))
            return false;
        double hz = word;
        return row.encoding == DeviceValueEncoding::Rate ? give(&hz, sizeof hz) : give(&word, sizeof word);
    }
    case DeviceValueEncoding::RateList:
    {
        SampleRateInfoData info{};
        if (!GetProperty(Dev::Guid, Dev::SampleRateInfo, &info, sizeof info))
            return false;
        std::vector<double> list;
        // Two leading numbers and at least one rate are needed, hence three. Four rates make 6
        // doubles or 48 bytes; the store's 512-byte buffer has room for 62 rates.
        if (!ReadSampleRateList(info, list) || list.size() < 3 || list.size() * sizeof(double) > size)
            return false;
        return give(list.data(), static_cast<uint32_t>(list.size() * sizeof(double)));
    }
    case DeviceValueEncoding::BufferSizeLimits:
    {
        BufferSizeLimitsData limits{};
        if (!GetProperty(row, &limits, sizeof limits))
            return false;
        uint32_t given[3] = {limits.Minimum, limits.Maximum, limits.Granularity};
        return give(given, sizeof given);
    }
    // The clock-source reads do not poll (and report) first: their callers hold the module
    // tree's root lock, which an event thread's report takes after the store's report lock.
    case DeviceValueEncoding::ClockSourceIndex:
    case DeviceValueEncoding::ClockSourceList:
    {
        ClockSourceSelectData select{};
        if (!GetProperty(Dev::Guid, Dev::ClockSourceSelect, &select, sizeof select))
            return false;
        if (row.encoding == DeviceValueEncoding::ClockSourceIndex)
            return give(&select.Selected, sizeof select.Selected);
        // The whole list has to fit, as a cut list is not given. With a Count of 0 the read
        // succeeds with a size of 0.
        if (select.Count * sizeof(ClockSourceItemData) > size)
            return false;
        auto* items = reinterpret_cast<ClockSourceItemData*>(out);
        for (uint32_t i = 0; i < select.Count; ++i)
        {
            if (!GetItem(Dev::Guid, Dev::ClockSourceItem, i, &items[i], sizeof items[i]))
                return false;
        }
        size = select.Count * sizeof(ClockSourceItemData);
        return true;
    }
    case DeviceValueEncoding::DeviceVersionText:
    case DeviceValueEncoding::FirmwareVersionText:
    {
        VersionInfoData version{};
        if (!GetProperty(row, &version, sizeof version))
            return false;
        // Tested first because the terminator is written at size - 1, which would wrap for 0.
        if (size == 0)
            return false;
        // Four ten-digit numbers with three dots take 43 characters, so the limit itself cuts no
        // version; a smaller caller's buffer may.
        size = std::min(size, kVersionTextLimit);
        char* text = reinterpret_cast<char*>(out);
        const auto* words =
            row.encoding == DeviceValueEncoding::DeviceVersionText ? version.DriverVersion : version.DeviceVersion;
        if (row.encoding == DeviceValueEncoding::DeviceVersionText)
            snprintf(text, size, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(words[0]),
                     static_cast<unsigned long>(words[1]), static_cast<unsigned long>(words[2]),
                     static_cast<unsigned long>(words[3]));
        else
            snprintf(text, size, "%lu.%lu.%lu", static_cast<unsigned long>(words[0]),
                     static_cast<unsigned long>(words[1]), static_cast<unsigned long>(words[2]));
        text[size - 1] = '\0';
        // The text and its terminator: what lies after them in the caller's buffer is not the
        // device's (the store reads every parameter into one buffer).
        size = static_cast<uint32_t>(std::strlen(text)) + 1;
        return true;
    }
    case DeviceValueEncoding::Block:
    {
        // Read straight into the caller's buffer, which GetDeviceParam has found large enough, and
        // copied to the cache only after the request succeeded.
        if (!GetProperty(row, out, row.minimumSize))
            return false;
        VX::CAutoLock cache(&mCacheLock);
        std::memcpy(BlockCache(row).data(), out, row.minimumSize);
        size = row.minimumSize;
        return true;
    }
    default:
        return false;
    }
}

// Each case demands the exact size, sends the value, and updates the cache only once the device
// has taken it. The next poll then finds the value already known and does not report a client's
// own write back as a change.
bool LDriver::Write(const DeviceParamRow& row, const void* data, uint32_t size)
{
    switch (row.encoding)
    {
    case DeviceValueEncoding::Rate:
    {
        double hz = 0;
        if (size != sizeof hz)
            return false;
        std::memcpy(&hz, data, sizeof hz);
        // Only a rate a u32 holds exactly is sent: NaN, infinities, negatives and fractions of a
        // hertz are refused, never cut to a rate nobody asked for.
        if (!(hz >= 0.0 && hz < 4294967296.0) || hz != std::floor(hz))
            return false;
        // The range test had to come first, since converting a double outside the u32 range is
        // undefined. 44100.0 passes, 44100.5 does not.
        uint32_t rate = static_cast<uint32_t>(hz);
        if (!SetProperty(row, &rate, sizeof rate))
            return false;
        Exchange(WordCache(row), rate);
        return true;
    }
    case DeviceValueEncoding::Word:
    {
        uint32_t value = 0;
        if (size != sizeof value)
            return false;
        std::memcpy(&value, data, sizeof value);
        if (!SetProperty(row, &value, sizeof value))
            return false;
        Exchange(WordCache(row), value);
        return true;
    }
    case DeviceValueEncoding::ClockSourceIndex:
    {
        uint32_t index = 0;
        if (size != sizeof index)
            return false;
        std::memcpy(&index, data, sizeof index);
        ClockSourceSelectData select{};
        // A source the device does not have is refused, so that the client learns the real one.
        if (!GetProperty(row, &select, sizeof select) || index >= select.Count)
            return false;
        // Only the selection is altered in the structure just read, so Count and ListId go back as
        // the device gave them. With a Count of 3, the indexes 0 to 2 get this far.
        select.Selected = index;
        if (!SetProperty(row, &select, sizeof select))
            return false;
        Exchange(mClockSourceSelect, select);
        return true;
    }
    case DeviceValueEncoding::Block:
    {
        // An exact match is required because the cached block has this size and is overwritten as
        // a whole.
        if (size != row.minimumSize || !SetProperty(row, data, size))
            return false;
        VX::CAutoLock cache(&mCacheLock);
        std::memcpy(BlockCache(row).data(), data, size);
        return true;
    }
    // The encodings without a case, Flag and the lists among them, can be read but not written.
    default:
        return false;
    }
}
