/*
 * Implements the parts that a device context asks for, as objects that log what they are told and
 * answer with what the test has set. FakeParts creates them and hands each a pointer to itself;
 * they write to its log and read its fields at the time of the call, so a test can change an
 * answer after the device was added. It must outlive them, because their destructors log too. The
 * filter callbacks enter opened filters in the context's lists and take them out on close, which
 * gives the context real filters to notify.
 */
#include "tests/Streaming/Device/DeviceDoubles.h"

#include <string>

namespace
{
// Allocated from the pool with the doubles' tag, so that leaks show in the tag counts.
template <typename T>
struct PoolObject
{
    // Being noexcept, it makes a new expression check for null: when the pool has no memory, the
    // constructor is skipped and the creator returns nullptr.
    static void* operator new(size_t size) noexcept
    {
        return ExAllocatePool2(POOL_FLAG_NON_PAGED, size, FakeParts::kTag);
    }
    // The destructors are virtual, so deleting through an interface pointer still ends here, with
    // the same tag the block was allocated with.
    static void operator delete(void* block) noexcept { ExFreePoolWithTag(block, FakeParts::kTag); }
};

class FakeHardware final : public IAudioDevice, public PoolObject<FakeHardware>
{
public:
    explicit FakeHardware(FakeParts* parts) : mParts(parts) {}
    ~FakeHardware() override { mParts->Log.Add("hardware deleted"); }
    // A null listener is logged as "-", so detaching shows up as an entry of its own and cannot
    // pass for attaching.
    void SetListener(IDeviceEvents* listener) override { mParts->Log.Add(listener ? "hardware listener" : "-"); }
    // Records only whether resources came along, which tells a Plug and Play start from a return
    // to full power. The call is logged before the result is given, so a failing start leaves its
    // entry too.
    NTSTATUS Start(PCM_RESOURCE_LIST resources) override
    {
        mParts->Log.Add(resources ? "hardware Start" : "hardware Start without resources");
        return mParts->Hardware.StartResult;
    }
    NTSTATUS Run() override
    {
        mParts->Log.Add("hardware Run");
        return mParts->Hardware.RunResult;
    }
    // The reason is logged as a plain number, so Stop(5) becomes "hardware Stop 5" and tests can
    // tell one cause from another.
    void Stop(ULONG reason) override { mParts->Log.Add("hardware Stop " + std::to_string(reason)); }
    bool IsReady() override { return mParts->Hardware.Ready; }
    bool IsExternalClock() override { return mParts->Hardware.ExternalClock; }

private:
    FakeParts* mParts;
};

class FakeStreamHub final : public IStreamHub, public PoolObject<FakeStreamHub>
{
public:
    explicit FakeStreamHub(FakeParts* parts) : mParts(parts) {}
    ~FakeStreamHub() override { mParts->Log.Add("streams deleted"); }
    void SetEventSink(IStreamEvents* events) override { mParts->Log.Add(events ? "streams sink" : "-"); }
    // Rates points into the LayoutRates vector and is not a copy, so a layout is good only until a
    // test assigns new rates.
    void GetLayout(StreamLayout* layout) override
    {
        *layout = {};
        // A fixed id; tests that report a rate change for the current layout have to pass the same
        // 7.
        layout->LayoutId = 7;
        layout->RateCount = static_cast<ULONG>(mParts->LayoutRates.size());
        layout->Rates = mParts->LayoutRates.data();
    }
    // The index must be below the RateCount of the layout. With rates 44100, 48000 and 96000,
    // index 1 logs "streams SetRate 7 1" and returns 48000. The layout id is read but not changed.
    ULONG SetRate(ULONG* layoutId, ULONG index) override
    {
        mParts->Log.Add("streams SetRate " + std::to_string(*layoutId) + " " + std::to_string(index));
        return mParts->LayoutRates[index];
    }
    ULONG RunningCount() override { return mParts->RunningStreams; }

private:
    FakeParts* mParts;
};

// Has nothing to answer; it exists so that its deletion, and the place of that deletion in the
// order, can be seen.
class FakeMidiPortHub final : public IMidiPortHub, public PoolObject<FakeMidiPortHub>
{
public:
    explicit FakeMidiPortHub(FakeParts* parts) : mParts(parts) {}
    ~FakeMidiPortHub() override { mParts->Log.Add("midi ports deleted"); }

private:
    FakeParts* mParts;
};

// Goes from the filter to its KS device, whose Context field holds the device context. The same
// field gives the fixture its context pointer.
DeviceContext* ContextOfFilter(PKSFILTER filter)
{
    return static_cast<DeviceContext*>(KsFilterGetDevice(filter)->Context);
}

// Counts the filter as open before listing it. It cannot fail after that, so a successful open is
// matched by exactly one ControlClose.
NTSTATUS ControlCreate(PKSFILTER filter, PIRP)
{
    DeviceContext* context = ContextOfFilter(filter);
    context->OpenFilter();
    context->AddControlFilter(filter);
    return STATUS_SUCCESS;
}

// Undoes ControlCreate in reverse: the filter leaves the list before the count drops, so when the
// count reaches 0 and the open event is set, no closing filter is still listed.
NTSTATUS ControlClose(PKSFILTER filter, PIRP)
{
    DeviceContext* context = ContextOfFilter(filter);
    context->RemoveControlFilter(filter);
    context->CloseFilter();
    return STATUS_SUCCESS;
}

// Works like ControlCreate but uses the streaming list, which keeps wave filters apart from the
// control filters.
NTSTATUS WaveCreate(PKSFILTER filter, PIRP)
{
    DeviceContext* context = ContextOfFilter(filter);
    context->OpenFilter();
    context->AddStreamingFilter(filter);
    return STATUS_SUCCESS;
}

NTSTATUS WaveClose(PKSFILTER filter, PIRP)
{
    DeviceContext* context = ContextOfFilter(filter);
    context->RemoveStreamingFilter(filter);
    context->CloseFilter();
    return STATUS_SUCCESS;
}

constexpr GUID kControlReference = {0xBA5441A1, 0x713D, 0x47BD, {0x9A, 0xC1, 0x0D, 0xCE, 0xC9, 0xAF, 0x10, 0x00}};
constexpr GUID kWaveReference = {0x456DC893, 0x44B5, 0x4220, {0x9C, 0x43, 0x87, 0x69, 0x7C, 0x5A, 0x09, 0x7C}};
const KSFILTER_DISPATCH kControlDispatch = {ControlCreate, ControlClose, nullptr, nullptr};
const KSFILTER_DISPATCH kWaveDispatch = {WaveCreate, WaveClose, nullptr, nullptr};
// Only the control filter is created along with the device. Tests that need wave filters create
// factories from WaveFilterDouble themselves.
const KSFILTER_DESCRIPTOR* const kStaticFilters[] = {&ControlFilterDouble};
}

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be private to this source file.
const GUID TopologyCategory = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
// Its single category is what makes the device announce an interface, seen in the log as the
// arrival and removal of the topology GUID.
const KSFILTER_DESCRIPTOR ControlFilterDouble = {&kControlDispatch,
                                                 nullptr,
                                                 KSFILTER_DESCRIPTOR_VERSION,
                                                 0,
                                                 &kControlReference,
                                                 0,
                                                 0,
                                                 nullptr,
                                                 1,
                                                 &TopologyCategory,
                                                 0,
                                                 0,
                                                 nullptr,
                                                 0,
                                                 nullptr,
                                                 nullptr};
// Has no category, so creating a factory from it announces no interface.
const KSFILTER_DESCRIPTOR WaveFilterDouble = {&kWaveDispatch,
                                              nullptr,
                                              KSFILTER_DESCRIPTOR_VERSION,
                                              0,
                                              &kWaveReference,
                                              0,
                                              0,
                                              nullptr,
                                              0,
                                              nullptr,
                                              0,
                                              0,
                                              nullptr,
                                              0,
                                              nullptr,
                                              nullptr};

// Must equal the number of entries in kStaticFilters, since the array carries no end mark.
ULONG FakeParts::StaticFilterCount()
{
    return 1;
}

const KSFILTER_DESCRIPTOR* const* FakeParts::StaticFilters()
{
    return kStaticFilters;
}

// Keeps the arguments for tests to compare; the path is copied into a string, so it stays valid
// after the caller's buffer is gone. Returns null when the test wants no hardware or when the pool
// is exhausted.
IAudioDevice* FakeParts::CreateAudioDevice(PKSDEVICE* holder, PCWSTR registryPath)
{
    SeenHolder = holder;
    SeenRegistryPath = registryPath;
    return CreateHardware ? new FakeHardware(this) : nullptr;
}

IStreamHub* FakeParts::CreateStreamHub(IAudioDevice*)
{
    return new FakeStreamHub(this);
}

IMidiPortHub* FakeParts::CreateMidiPortHub(IAudioDevice*)
{
    return new FakeMidiPortHub(this);
}

// Logs before it waits, so a test can see that a blocked rebuild has begun. The wait has no
// timeout: a test that sets the gate must also signal it.
void FakeParts::RebuildWaveFilters(DeviceContext* context)
{
    Log.Add(std::string("rebuild") + (context->IsRebuildPending() ? " pending" : ""));
    if (RebuildGate)
        KeWaitForSingleObject(RebuildGate, Executive, KernelMode, FALSE, nullptr);
}

void FakeParts::CreateMidiFilters(DeviceContext*)
{
    Log.Add("midi filters");
}

void FakeParts::RegisterPinNames()
{
    Log.Add("pin names");
}

// Gives one answer for whichever filter is asked about.
bool FakeParts::IsControlFilterStreaming(PKSFILTER)
{
    return ControlStreaming;
}

// Fixed at false, like the MIDI answer below, so neither can make a device count as busy in these
// tests.
bool FakeParts::IsWaveFilterRunning(PKSFILTER)
{
    return false;
}

bool FakeParts::IsMidiObjectBusy(PVOID, ULONG)
{
    return false;
}

// The entry does not say which filter was signalled, so tests can tell only how many signals there
// were and when.
void FakeParts::SignalNotifyEvent(PKSFILTER)
{
    Log.Add("notify event");
}
