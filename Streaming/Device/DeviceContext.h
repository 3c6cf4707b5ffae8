#pragma once
// The one object per USB device to which everything else of the driver is attached: it owns
// the hardware model, the stream hub and the MIDI port hub, keeps the device's Plug and Play
// and power state and its remove lock, lists the open control, wave and MIDI filters, and
// relays the hardware's notifications to them as kernel-streaming events.
#include "Platform/Ks/Ks.h"
#include "Streaming/Device/DeviceEvents.h"
#include "Streaming/Device/DeviceState.h"
#include "Streaming/Usb/RemoveLockOwner.h"

class IAudioDevice;
class IStreamHub;
class IMidiPortHub;

// A filter or MIDI object in one of the context's lists (non-paged, pushed at the head).
struct DeviceListNode
{
    DeviceListNode* Next;
    PVOID Object;
};

class DeviceContext final : public IDeviceEvents, public IStreamEvents, public IRemoveLockOwner
{
public:
    // Pool tags of the context's own allocations.
    static constexpr ULONG kContextTag = 0x78436144;    // "DaCx"
    static constexpr ULONG kListTag = 0x734C6144;       // "DaLs"
    static constexpr ULONG kWorkTag = 0x6544614D;       // "MaDe"
    static constexpr ULONG kRemoveLockTag = 0x4D414445; // "EDAM" in memory order
    static constexpr ULONG kOsVersionUnknown = 0xFFFFFFFF;

    // Device dispatch (PASSIVE_LEVEL, one at a time per device, from the kernel-streaming
    // library; SurpriseRemoval and SetPower may also come at DISPATCH_LEVEL).
    // Add creates the context, puts it in the device's bag and stores it as device->Context.
    static NTSTATUS Add(PKSDEVICE device);
    NTSTATUS Start(PCM_RESOURCE_LIST translatedResources);
    NTSTATUS QueryStop();
    void CancelStop();
    void Stop();
    NTSTATUS QueryRemove();
    void CancelRemove();
    // Waits until every other holder of the remove lock has released it; once only.
    NTSTATUS Remove();
    NTSTATUS QueryCapabilities(PDEVICE_CAPABILITIES capabilities);
    void SurpriseRemoval();
    void SetPower(DEVICE_POWER_STATE to, DEVICE_POWER_STATE from);

    // The context of the device whose holder (the address of a context's Device field) this is.
    static DeviceContext* FromHolder(PKSDEVICE* holder);
    PKSDEVICE* Holder() { return &Device; }
    PDEVICE_OBJECT FunctionalDevice() const { return Device->FunctionalDeviceObject; }

    DeviceState State() const;
    DeviceState PreviousStateValue() const;
    bool IsStarted() const { return State() == Started; }

    // Every deferred operation of the driver holds the remove lock while it runs.
    bool AcquireRemoveLock() override;
    void ReleaseRemoveLock() override;

    // Raises `eventId` of `eventSet` on every open control filter. Callable at DISPATCH_LEVEL.
    void RaiseEvent(const GUID& eventSet, ULONG eventId);
    // Raises the format-change event on every open wave filter not made by the factory of
    // `filter` (on all when null); from above PASSIVE_LEVEL through a work item.
    void NotifyFormatChange(PKSFILTER filter);
    void NotifyFormatChangeToAll();
    void NotifyFormatChangeFromPin(bool expectedRunning, PKSFILTER pinParentFilter);

    // Filter create and close of every filter of the device.
    void OpenFilter();
    void CloseFilter();
    PKEVENT OpenEvent() { return &mOpenEvent; }
    LONG OpenCount() const;

    // FALSE when the list node cannot be allocated.
    bool AddControlFilter(PKSFILTER filter);
    void RemoveControlFilter(PKSFILTER filter);
    // Calls `visit` for every open control filter under the list's spin lock: it must not
    // block, allocate or raise events.
    void ForEachControlFilter(void (*visit)(PKSFILTER filter, PVOID context), PVOID context);
    bool AddStreamingFilter(PKSFILTER filter);
    void RemoveStreamingFilter(PKSFILTER filter);
    bool AddMidiObject(PVOID object);
    void RemoveMidiObject(PVOID object);

    bool IsHardwareReady();
    bool IsBusy();
    bool IsMidiObjectBusy(ULONG value);
    bool IsRebuildPending() const;
    ULONG GetOsVersion();

    IAudioDevice* Hardware() { return mHardware; }
    IStreamHub* Streams() { return mStreams; }
    IMidiPortHub* MidiPorts() { return mMidiPorts; }

    // IDeviceEvents and IStreamEvents.
    void NotifyClockChanged(PVOID clockSelection, ULONG clockStatus, ULONG sampleRate) override;
    void RebuildWaveFilters() override;
    void NotifyDeviceChanged() override;
    void NotifyDeviceRequestEvent() override;
    void NotifyDeviceChangedAgain() override;
    void OnStreamStateChanged(ULONG state) override;
    void OnStreamRateChanged(ULONG previous, ULONG current) override;

    static void* operator new(size_t size, POOL_FLAGS flags, ULONG tag) noexcept;
    static void operator delete(void* block) noexcept;

private:
    explicit DeviceContext(PKSDEVICE device);
    ~DeviceContext();
    static void FreeFromBag(PVOID context);
    void Initialize();
    void SetState(DeviceState state);
    void StopHardwareAsRemoved();
    void SignalNotifyEvents();
    void RemoveFilterFactories();
    void RestoreStaticFilters();
    void RunRebuild();
    // The rebuild a deferred call could not run while the device was not started.
    void RunOwedRebuild();
    void RaiseFormatChange(PKSFILTERFACTORY exceptFactory);
    void RunPowerTransition(bool powerUp);
    static void DeferredRebuild(DeviceContext* context, PVOID arguments);
    static void DeferredFormatChange(DeviceContext* context, PVOID arguments);
    static void DeferredPowerTransition(DeviceContext* context, PVOID arguments);

    bool AddToList(DeviceListNode** head, PKSPIN_LOCK lock, PVOID object);
    void RemoveFromList(DeviceListNode** head, PKSPIN_LOCK lock, PVOID object);
    static void FreeList(DeviceListNode** head);

    PKSDEVICE Device;
    IO_REMOVE_LOCK mRemoveLock;
    LONG mPreviousState;
    LONG mState;
    KEVENT mOpenEvent; // signalled when mOpenCount drops to 0 or below
    LONG mOpenCount;
    LONG mRebuildPending;
    LONG mRebuildOwed;                 // a rebuild was skipped while the device was not started
    DeviceListNode* mControlFilters;   // guarded by mControlLock
    DeviceListNode* mStreamingFilters; // guarded by mFiltersLock
    DeviceListNode* mMidiObjects;      // guarded by mMidiLock
    ULONG mOsVersion;
    IAudioDevice* mHardware;
    IStreamHub* mStreams;
    IMidiPortHub* mMidiPorts;
    KSPIN_LOCK mFiltersLock;
    KSPIN_LOCK mMidiLock;
    KSPIN_LOCK mControlLock;
    LONG mPendingPowerWork;
    KMUTEX mPowerMutex;
};
