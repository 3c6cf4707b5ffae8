#pragma once
// The driver's central per-device object, as the property handlers, filters, pins and the
// device context see it: the product's description (names, identity, layouts, rates, clock
// sources, latencies), the layouts and rates applied to the audio engine, and the clock
// watched while an external one is selected. This base gives the generic behaviour; the
// product's own class (AudioDevice) owns the USB control layer and answers what is specific.
#include "Streaming/Control/UsbControl.h"
#include "Streaming/Device/DeviceParts.h"
#include "Streaming/Device/WorkItemTimer.h"

// What GetClockSelection fills.
struct ClockSelection
{
    ULONG Reserved; // 0
    ULONG Count;    // clock sources
    ULONG Selected; // the selected one
};

// What GetClockSourceInfo fills.
struct ClockSourceInfo
{
    ULONG One;         // 1
    ULONG Reserved[3]; // 0
    ULONG Selected;    // 1 when this source is the selected one
    WCHAR Name[32];
};

// The routing matrix as the DeviceDataBlock property carries it: a range of rows and columns
// of a 64 x 64 array of gains (unity 2^32), cell (r, c) at Cells[r][c].
struct DeviceMatrixRecord
{
    ULONG FirstRow;
    ULONG RowCount;
    ULONG FirstColumn;
    ULONG ColumnCount;
    Gain Cells[64][64];
};
static_assert(sizeof(DeviceMatrixRecord) == 32784);

// Clock status values.
constexpr ULONG kClockNotValid = 0;
constexpr ULONG kClockAtEngineRate = 1;
constexpr ULONG kClockAtOtherRate = 2;

class AudioDeviceBase : public IAudioDevice, public IMidiDevice, public IUsbControlOwner
{
public:
    static constexpr ULONG kClockPollMs = 750;

    // Zero-filled non-paged memory; a new-expression gives null when it runs out.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // `holder`: the device context's KSDEVICE field; `registryPath`: the device's key.
    AudioDeviceBase(KSDEVICE** holder, PCWSTR registryPath);
    ~AudioDeviceBase() override;

    // IAudioDevice. Start, Run and Stop at PASSIVE_LEVEL.
    void SetListener(IDeviceEvents* listener) override { mListener = listener; }
    // Opens the USB control layer and picks the clock: the internal one on a first start, the one
    // selected at the stop before on a start after a power-down or a rebalance; once (later calls
    // answer 0 until a stop).
    NTSTATUS Start(PCM_RESOURCE_LIST resources) override;
    // Success once started.
    NTSTATUS Run() override;
    void Stop(ULONG reason) override;
    bool IsReady() override { return IsStarted(); }
    bool IsExternalClock() override;

    // IUsbControlOwner, the parts every device shares.
    ULONG SelectedClockIndex() override;

    // The product and its layouts.
    NTSTATUS LoadSafetyValue();
    bool IsStarted() const { return __atomic_load_n(&mStarted, __ATOMIC_ACQUIRE) != 0; }
    void GetCountsA(ULONG* first, ULONG* second);
    void GetMidiPortCounts(ULONG* outputs, ULONG* inputs) override;
    void GetLayout(StreamLayout* layout);
    HRESULT GetMidiLayout(MidiLayout* layout);
    HRESULT SetupLayout(ULONG index, StreamLayout* layout);
    HRESULT SetupMidiLayout(ULONG index, MidiLayout* layout) override;
    ULONGLONG GetInterruptTime();
    // The device's hardware id; a device model without one answers an empty id and
    // STATUS_NOT_SUPPORTED.
    NTSTATUS GetHardwareId(PWSTR buffer, ULONG characters) override;
    ULONG GetVendorId();
    ULONG GetProductId();
    PCWSTR GetProductNameW();
    const char* GetProductNameA();
    ULONG ReturnZero1() { return 0; }
    ULONG ReturnZero2() { return 0; }
    // Frames from the device to a client and back at `rate` with a client buffer of
    // `bufferFrames`.
    NTSTATUS GetLatencies(ULONG rate, ULONG bufferFrames, ULONG* inputLatency, ULONG* outputLatency);
    ULONG GetSafetyValue();
    void SetSafetyValue(ULONG value);

    // Clock sources.
    void GetClockSelection(ClockSelection* selection);
    // {u32 list id 0, u32 0, u32 index, u32 type} of clock source `index`.
    NTSTATUS GetClockSourceItem(ULONG index, UCHAR item[16]);
    virtual LONG GetClockSourceInfo(ClockSourceInfo* info);
    // The clock sources to choose from; one (the internal clock) unless the device says more.
    virtual ULONG ClockSourceCount() { return 1; }
    // The kind of clock source `index` as its list names it: 0 the device's own clock, else
    // four characters with the first in the high byte ("spdf" an S/PDIF input); false when
    // the device has no source `index`.
    virtual bool ClockSourceType(ULONG index, ULONG* type)
    {
        *type = 0;
        return index == 0;
    }
    virtual NTSTATUS SelectClockSource(LONG source);
    // The clock status now (one poll at a time; a concurrent call answers the stored status).
    ULONG PollClock();
    // The status the clock's watch saw last (every 750 ms while an external clock is
    // selected); the internal clock is always valid.
    ULONG GetClockStatus() { return IsExternalClock() ? ClockStatus() : kClockAtEngineRate; }
    ULONG GetDeviceRate();

    // Rates.
    ULONG GetCurrentRateIndex(ULONG* layoutId);
    virtual bool IsRateSupported(ULONG rate);
    ULONG GetNearestRateIndex(ULONG rate, ULONG* layoutId);
    ULONG GetMinimumBufferFrames(ULONG rateIndex);
    ULONG GetValue256() { return 256; }
    void GetSupportedRates(ULONG* count, const ULONG** rates);
    void SetupSupportedRates();

    // Forwarded to the USB control layer.
    NTSTATUS GetFirmwareVersions(ULONG* major, ULONG* minor, ULONG* build, ULONG* zero);
    NTSTATUS DeviceRequestGet(const UCHAR* property, PVOID data, ULONG dataLength);
    NTSTATUS DeviceRequestSet(const UCHAR* property, PVOID data, ULONG dataLength);
    NTSTATUS Unsupported1() { return STATUS_UNSUCCESSFUL; }
    NTSTATUS Unsupported2() { return STATUS_UNSUCCESSFUL; }
    UCHAR GetSpareFlag() const { return mSpareFlag; }
    bool IsHighSpeed();
    HRESULT Unsupported3() { return E_FAIL; }
    HRESULT NotImplemented(PVOID* result)
    {
        *result = nullptr;
        return E_NOTIMPL;
    }
    NTSTATUS GetDeviceData(UCHAR data[1024]);

    // The engine's matrix, meters and run state.
    NTSTATUS GetMatrix(DeviceMatrixRecord* record);
    NTSTATUS SetMatrix(const DeviceMatrixRecord* record);
    NTSTATUS ReadInputMeters(ULONG values[64]);
    NTSTATUS ReadOutputMeters(ULONG values[64]);
    NTSTATUS IsEnabled(bool* enabled);
    NTSTATUS SetEnabled(bool enable);
    void Nothing() {}

    // Applying layouts. Any IRQL up to DISPATCH_LEVEL.
    LONG ApplyLayout(const StreamLayout& layout, ULONG rateIndex);
    HRESULT ApplyMidiLayout(const MidiLayout& layout);

    // The USB control layer (none in the base).
    virtual UsbControl* GetUsbDevice() { return nullptr; }
    virtual UsbControl* GetUsbDeviceAgain() { return nullptr; }
    void TimerTick();

protected:
    static constexpr LONG kProbingClock = -1;

    AudioEngine* Engine();
    // The nearest rate of the engine's layout (at or below the first: the first; at or above
    // the last: the last; between two: the closer, the lower on a tie). Answers its index.
    ULONG NearestRate(ULONG rate, ULONG* nearest, ULONG* layoutId);
    // Whether the rate is the one the engine runs at; whether the engine's layout lists it.
    bool IsEngineRate(ULONG rate);
    bool IsLayoutRate(ULONG rate);
    void NotifyClockChanged(ULONG status, ULONG rate);
    // Sets the engine's rate on the device; where the device does not take it, the engine
    // follows the rate the device says it runs at. The result of the rate write. PASSIVE_LEVEL.
    NTSTATUS SetEngineRateOnDevice(ULONG layoutId, ULONG index);
    // The status a poll or a pick of the clock stored last: written by either, read by every
    // stream's half.
    ULONG ClockStatus() const { return __atomic_load_n(&mClockStatus, __ATOMIC_ACQUIRE); }
    void StoreClockStatus(ULONG status) { __atomic_store_n(&mClockStatus, status, __ATOMIC_RELEASE); }
    static void ClockTimerTick(PVOID self);

    KSDEVICE** const mHolder;
    LONG mLayoutId = -1;
    LONG mPreviousLayoutId = -1;
    LONG mMidiLayoutId = -1;
    volatile UCHAR mStarted = 0;
    volatile LONG mClockSource = 0;     // 0: internal; kProbingClock while the start picks one
    volatile LONG mHeldClockSource = 0; // selected again by the next start (a power-up, a rebalance)
    UCHAR mSpareFlag = 0;
    volatile LONG mPollBusy = 0;
    ULONG mClockStatus = kClockNotValid; // ClockStatus, StoreClockStatus
    // What the last poll found; only the poll that holds mPollBusy reads and writes them.
    ULONG mLastNearestRate = 0;
    ULONG mLastDeviceRate = 0;
    bool mLastStreaming = false;
    volatile LONG mForgetNearestRate = 0; // set by a pick of the external clock, taken by the next poll
    KSPIN_LOCK mDeviceLock;
    WorkItemTimer mClockTimer;
    IDeviceEvents* mListener = nullptr;
    WCHAR mRegistryPath[256] = {};
    ULONG mRateCount = 0;
    ULONG mRates[4] = {};
    StreamLayout mLayout = {}; // the layout applied last
};
