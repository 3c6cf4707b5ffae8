/*
 * Keeps the state of one device from Add until its object bag is freed, and owns the hardware
 * model, the stream hub and the MIDI port hub. Plug and Play calls move it through SetState, which
 * remembers one earlier state for the paths that go back. Start runs the hardware before it offers
 * any filters, and Remove waits on the remove lock for deferred work. Changes in hardware and
 * streams reach programs as events. Wave filter rebuilds run at PASSIVE_LEVEL: mRebuildPending
 * marks one that is queued, mRebuildOwed one that waits for the device to be started again.
 */
#include "Streaming/Device/DeviceContext.h"

#include "Streaming/Device/DeferredCall.h"
#include "Streaming/Device/DeviceParts.h"
#include "Streaming/Device/EventSets.h"
#include "Streaming/Common/RegistryPath.h"

namespace
{
// Hosts from this version on show pin-name categories.
constexpr ULONG kPinNamesVersion = 0x06000000;
// Versions worth telling apart, newest first.
constexpr ULONG kKnownVersions[] = {0x06020000, 0x06010000, 0x06000100, 0x06000000, 0x05020000, 0x05010000};
constexpr ULONG kOldestVersion = 0x05000000;
}

// Being noexcept, a failed allocation makes the new expression yield null without running the
// constructor, which Add tests for. The tag has to be kContextTag, because operator delete frees
// with that one.
void* DeviceContext::operator new(size_t size, POOL_FLAGS flags, ULONG tag) noexcept
{
    return ExAllocatePool2(flags, size, tag);
}

void DeviceContext::operator delete(void* block) noexcept
{
    ExFreePoolWithTag(block, kContextTag);
}

DeviceContext::DeviceContext(PKSDEVICE device)
    : Device(device), mRemoveLock{}, mPreviousState(NotStarted), mState(NotStarted), mOpenEvent{}, mOpenCount(0),
      mRebuildPending(0), mRebuildOwed(0), mControlFilters(nullptr), mStreamingFilters(nullptr), mMidiObjects(nullptr),
      mOsVersion(kOsVersionUnknown), mHardware(nullptr), mStreams(nullptr), mMidiPorts(nullptr), mPendingPowerWork(0)
{
    KeInitializeSpinLock(&mFiltersLock);
    KeInitializeSpinLock(&mMidiLock);
    KeInitializeSpinLock(&mControlLock);
    KeInitializeMutex(&mPowerMutex, 0);
}

DeviceContext::~DeviceContext()
{
    // The hubs were created on top of the hardware object, so they go before it.
    delete mStreams;
    delete mMidiPorts;
    delete mHardware;
    FreeList(&mControlFilters);
    FreeList(&mStreamingFilters);
    FreeList(&mMidiObjects);
}

void DeviceContext::FreeFromBag(PVOID context)
{
    delete static_cast<DeviceContext*>(context);
}

NTSTATUS DeviceContext::Add(PKSDEVICE device)
{
    auto* context = new (POOL_FLAG_NON_PAGED, kContextTag) DeviceContext(device);
    if (!context)
        return STATUS_INSUFFICIENT_RESOURCES;
    // The bag is changed under the device mutex. Once the item is in, the bag owns the context and
    // frees it through FreeFromBag; only when the add fails is it deleted here, before Initialize
    // has created any parts.
    KsAcquireDevice(device);
    NTSTATUS status = KsAddItemToObjectBag(device->Bag, context, FreeFromBag);
    KsReleaseDevice(device);
    if (!NT_SUCCESS(status))
    {
        delete context;
        return status;
    }
    // Set before Initialize, which hands &Device to the hardware: FromHolder finds the context
    // through that holder.
    device->Context = context;
    context->Initialize();
    return status;
}

void DeviceContext::Initialize()
{
    KeInitializeEvent(&mOpenEvent, NotificationEvent, FALSE);
    mState = NotStarted;
    mPreviousState = NotStarted;
    IoInitializeRemoveLock(&mRemoveLock, kRemoveLockTag, 0, 1000);
    IDeviceParts* parts = DeviceParts();
    mHardware = parts->CreateAudioDevice(&Device, RegistryPathBuffer());
    // Missing hardware does not fail Add. The hubs then stay null, and Start answers
    // STATUS_INSUFFICIENT_RESOURCES.
    if (mHardware)
    {
        mHardware->SetListener(this);
        mStreams = parts->CreateStreamHub(mHardware);
        if (mStreams)
            mStreams->SetEventSink(this);
        mMidiPorts = parts->CreateMidiPortHub(mHardware);
    }
    if (GetOsVersion() >= kPinNamesVersion)
        parts->RegisterPinNames();
}

DeviceContext* DeviceContext::FromHolder(PKSDEVICE* holder)
{
    return static_cast<DeviceContext*>((*holder)->Context);
}

DeviceState DeviceContext::State() const
{
    return static_cast<DeviceState>(__atomic_load_n(&mState, __ATOMIC_ACQUIRE));
}

DeviceState DeviceContext::PreviousStateValue() const
{
    return static_cast<DeviceState>(__atomic_load_n(&mPreviousState, __ATOMIC_ACQUIRE));
}

// The previous state is stored first, so whoever sees the new state also sees the one it replaced.
// Only one step is kept: QueryStop on a started device gives StopPending with Started behind it,
// and CancelStop goes back to Started, leaving StopPending behind it.
void DeviceContext::SetState(DeviceState state)
{
    __atomic_store_n(&mPreviousState, __atomic_load_n(&mState, __ATOMIC_ACQUIRE), __ATOMIC_RELEASE);
    __atomic_store_n(&mState, static_cast<LONG>(state), __ATOMIC_RELEASE);
}

bool DeviceContext::AcquireRemoveLock()
{
    return NT_SUCCESS(IoAcquireRemoveLockEx(&mRemoveLock, nullptr, __FILE__, __LINE__, sizeof mRemoveLock));
}

void DeviceContext::ReleaseRemoveLock()
{
    IoReleaseRemoveLockEx(&mRemoveLock, nullptr, sizeof mRemoveLock);
}

NTSTATUS DeviceContext::Start(PCM_RESOURCE_LIST translatedResources)
{
    SetState(Started);
    if (Device->Started)
        return STATUS_SUCCESS;
    NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
    if (mHardware)
    {
        status = mHardware->Start(translatedResources);
        if (NT_SUCCESS(status))
            status = mHardware->Run();
        if (NT_SUCCESS(status))
        {
            // Filters appear only once the hardware runs, since programs may open them as soon as
            // their interfaces are on. RunRebuild also settles any rebuild still owed from before
            // the start.
            RestoreStaticFilters();
            RunRebuild();
            DeviceParts()->CreateMidiFilters(this);
            return STATUS_SUCCESS;
        }
        mHardware->Stop(StopAfterFailedStart);
    }
    // A device that did not start must not look started to its timers and deferred work.
    SetState(static_cast<DeviceState>(PreviousStateValue()));
    return status;
}

NTSTATUS DeviceContext::QueryStop()
{
    SetState(StopPending);
    return STATUS_SUCCESS;
}

void DeviceContext::CancelStop()
{
    // A cancel that finds another state, for example because no query came before it, leaves that
    // state alone.
    if (State() == StopPending)
        SetState(PreviousStateValue());
    // A rebuild that came up while the stop was pending was only marked as owed; this is where it
    // is made up for.
    RunOwedRebuild();
}

void DeviceContext::StopHardwareAsRemoved()
{
    if (mHardware)
        mHardware->Stop(StopHardwareGone);
    SetState(SurpriseRemoved);
    SignalNotifyEvents();
}

void DeviceContext::Stop()
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "DeviceContext::Stop");
    // SurpriseRemovalPending is still set here when SurpriseRemoval came above PASSIVE_LEVEL and
    // left the hardware to this call.
    if (State() != SurpriseRemovalPending)
    {
        if (mHardware)
            mHardware->Stop(StopNormal);
    }
    else
    {
        StopHardwareAsRemoved();
    }
    RemoveFilterFactories();
    SignalNotifyEvents();
    SetState(Stopped);
}

NTSTATUS DeviceContext::QueryRemove()
{
    SetState(RemovePending);
    return STATUS_SUCCESS;
}

void DeviceContext::CancelRemove()
{
    if (State() == RemovePending)
        SetState(Started);
    RunOwedRebuild();
}

NTSTATUS DeviceContext::Remove()
{
    SetState(Removed);
    // The lock is taken only because the release-and-wait call needs a holder to release. That
    // call makes later acquisitions fail and returns once the others, such as queued deferred
    // calls, have let go. The state is already Removed by then, so calls queued with
    // onlyWhenStarted skip their routine.
    NTSTATUS status = IoAcquireRemoveLockEx(&mRemoveLock, nullptr, __FILE__, __LINE__, sizeof mRemoveLock);
    if (NT_SUCCESS(status))
        IoReleaseRemoveLockAndWaitEx(&mRemoveLock, nullptr, sizeof mRemoveLock);
    return status;
}

NTSTATUS DeviceContext::QueryCapabilities(PDEVICE_CAPABILITIES capabilities)
{
    // Tells the system that the device may be unplugged without notice, so it does not warn the
    // user about it.
    capabilities->SurpriseRemovalOK = 1;
    return STATUS_SUCCESS;
}

void DeviceContext::SurpriseRemoval()
{
    SetState(SurpriseRemovalPending);
    // Stopping the hardware waits; above PASSIVE_LEVEL the following Stop does it.
    if (KeGetCurrentIrql() == PASSIVE_LEVEL)
        StopHardwareAsRemoved();
}

// A Stop took the factories of the filters every device has (the control filter's) with the
// others, or only switched their interfaces off while a filter of the device was open: the
// Start that follows (a rebalance) brings them back, so that programs find the device again.
void DeviceContext::RestoreStaticFilters()
{
    IDeviceParts* parts = DeviceParts();
    for (ULONG i = 0; i < parts->StaticFilterCount(); ++i)
    {
        const KSFILTER_DESCRIPTOR* descriptor = parts->StaticFilters()[i];
        PKSFILTERFACTORY kept = nullptr;
        KsAcquireDevice(Device);
        // A factory is recognised by the address of its descriptor, so this works only while
        // factories are created from the very descriptors that StaticFilters lists. The walk holds
        // the device mutex because the list of factories may change.
        for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(Device); factory && !kept;
             factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
            if (factory->FilterDescriptor == descriptor)
                kept = factory;
        KsReleaseDevice(Device);
        if (kept)
            KsFilterFactorySetDeviceClassesState(kept, TRUE);
        else
            KsCreateFilterFactory(FunctionalDevice(), descriptor, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    }
}

void DeviceContext::RemoveFilterFactories()
{
    KsAcquireDevice(Device);
    PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(Device);
    while (factory)
    {
        // The next factory is fetched first, because the current one may be deleted below.
        PKSFILTERFACTORY next = KsFilterFactoryGetNextSiblingFilterFactory(factory);
        KsFilterFactorySetDeviceClassesState(factory, FALSE);
        // The count is for the whole device: one open filter keeps all factories, with just their
        // interfaces switched off, and RestoreStaticFilters later switches the static ones on
        // again.
        if (OpenCount() == 0)
            KsDeleteFilterFactory(factory);
        factory = next;
    }
    KsReleaseDevice(Device);
}

bool DeviceContext::IsHardwareReady()
{
    return mHardware && mHardware->IsReady();
}

bool DeviceContext::IsRebuildPending() const
{
    return __atomic_load_n(&mRebuildPending, __ATOMIC_ACQUIRE) != 0;
}

ULONG DeviceContext::GetOsVersion()
{
    if (mOsVersion == kOsVersionUnknown)
    {
        ULONG version = kOldestVersion;
        // The first match wins, so the list has to stay newest first. A host newer than every
        // entry reports 0x06020000, and one older than all of them reports 0x05000000. The result
        // is kept, so the search is not repeated.
        for (ULONG candidate : kKnownVersions)
            if (RtlIsNtDdiVersionAvailable(candidate))
            {
                version = candidate;
                break;
            }
        mOsVersion = version;
    }
    return mOsVersion;
}

// ---- notifications from the hardware model and the stream hub

void DeviceContext::NotifyClockChanged(PVOID, ULONG, ULONG)
{
    // The arguments are dropped: the event says only that something changed, and clients read the
    // new values themselves.
    RaiseEvent(DevicePropertySetId, 0);
}

void DeviceContext::NotifyDeviceChanged()
{
    RaiseEvent(DevicePropertySetId, 0);
}

void DeviceContext::NotifyDeviceRequestEvent()
{
    RaiseEvent(DeviceRequestPropertySetId, 0);
}

void DeviceContext::NotifyDeviceChangedAgain()
{
    RaiseEvent(DevicePropertySetId, 0);
}

void DeviceContext::OnStreamStateChanged(ULONG)
{
    RaiseEvent(DevicePropertySetId, 0);
}

// However the rate changed (a client's SET, a pin that runs, the external clock), every
// client reads it again.
void DeviceContext::OnStreamRateChanged(ULONG, ULONG)
{
    RaiseEvent(DevicePropertySetId, 0);
}

void DeviceContext::RebuildWaveFilters()
{
    if (KeGetCurrentIrql() == PASSIVE_LEVEL)
    {
        RunRebuild();
        return;
    }
    // Set before queueing, because the work item may run and clear the flag before
    // QueueDeferredCall returns; set afterwards, it could stay on with nothing left to clear it.
    __atomic_store_n(&mRebuildPending, 1, __ATOMIC_RELEASE);
    // The routine must run even on a device that is not started, since it is what turns the
    // pending rebuild into an owed one. If nothing was queued, the flag is taken back here.
    if (!QueueDeferredCall(this, kWorkTag, DeferredRebuild, nullptr, 0, /*onlyWhenStarted*/ false))
        __atomic_store_n(&mRebuildPending, 0, __ATOMIC_RELEASE);
}

// A device that is not started when the rebuild comes to run gets it once it is started
// again; meanwhile nothing is pending, so that formats and streams are not held up by it.
void DeviceContext::DeferredRebuild(DeviceContext* context, PVOID)
{
    if (context->IsStarted())
    {
        context->RunRebuild();
        return;
    }
    // Marked as owed before the pending flag falls, so that the rebuild is recorded in at least
    // one of the two at every moment.
    __atomic_store_n(&context->mRebuildOwed, 1, __ATOMIC_RELEASE);
    __atomic_store_n(&context->mRebuildPending, 0, __ATOMIC_RELEASE);
}

void DeviceContext::RunOwedRebuild()
{
    // The state is tested first, so a device that is not started keeps its mark. The exchange lets
    // just one of two simultaneous callers run the rebuild.
    if (IsStarted() && __atomic_exchange_n(&mRebuildOwed, 0, __ATOMIC_ACQ_REL))
        RunRebuild();
}

void DeviceContext::RunRebuild()
{
    // Cleared before the work, not after it, so that a rebuild marked as owed in the meantime is
    // not lost.
    __atomic_store_n(&mRebuildOwed, 0, __ATOMIC_RELEASE);
    DeviceParts()->RebuildWaveFilters(this);
    // Whoever the event wakes finds the filters settled.
    __atomic_store_n(&mRebuildPending, 0, __ATOMIC_RELEASE);
    RaiseEvent(DevicePropertySetId, 0);
}
