/*
 * Connects the built-in parameter handling to a real device through the client library. Calls go
 * straight to the library on the caller's thread, with a copy of the current device identifier.
 * Reported values come back the other way: the library's callback copies them into a queue and
 * sets an event, and a worker thread drains the queue into the receiver. Initialize has to come
 * first, since without the binding operations fail or fall back to the base class. Deactivating
 * waits for a running drain, which lets the receiver be detached afterwards.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"

#include "Platform/Core/Waits.h"
#include "ZIZizuzorir/System/Thread.h"

using VX::Array;
using VX::ParamDescriptor;
using VX::RCPtr;
using VX::Variant;

namespace
{
using Transport = LDeviceCommunicationInterfaceT<1>;

// The library's devices list as values, one per item.
void ListItems(const Variant& list, Array<Variant>& devices)
{
    // Anything other than a list, such as an empty value, counts as no devices, so the old
    // contents of the array are cleared.
    uint32_t count = list.GetType() == VX::VariantType::List ? list.GetArraySize() : 0;
    devices.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        list.GetArrayElement(i, *devices.GetAt(i));
}

const GUID* KeysOf(const Array<GUID>& keys)
{
    // An empty key list is passed as null together with a count of 0.
    return keys.GetCount() ? keys.GetData() : nullptr;
}

constexpr DWORD kRemoteSearchPollMs = 250;
}

// The worker drains the queue each time the wake event is signalled. It points back at the
// transport without holding it: the transport stops the worker's thread before it goes.
class Transport::Worker : public VX::LThreadWorker
{
public:
    explicit Worker(Transport* transport) : mTransport(transport) {}
    DWORD Run(const RCPtr<VX::LRefCountedObject>&) override
    {
        mTransport->Drain();
        return 0;
    }

private:
    Transport* const mTransport;
};

Transport::LDeviceCommunicationInterfaceT() : mWakeEvent(new VX::LEvent)
{
    // The worker gets this object while it is still being constructed, but the queue and locks are
    // already initialised when the body runs.
    mThreader = VX::LEventGatedThreader::Create(mWakeEvent, RCPtr<VX::LThreadWorker>(new Worker(this)), nullptr,
                                                THREAD_PRIORITY_NORMAL);
}

Transport::~LDeviceCommunicationInterfaceT()
{
    // The order matters. Deliveries end first, then the connection whose callback carries this
    // object's address, while the binding still exists to end it. The worker stops last, before
    // the queue and locks it uses are destroyed.
    SetActive(false);
    if (mInterface)
    {
        Variant device = CurrentDevice();
        mInterface->DisconnectDevice(&device);
        mInterface.reset();
    }
    if (mThreader)
        mThreader->Stop();
    mThreader = nullptr;
}

std::unique_ptr<VX::TesslinkInterface> Transport::CreateInterface()
{
    return std::make_unique<VX::TesslinkInterface>(VX::TesslinkInterface::GetProgramLibraryPath());
}

int32_t Transport::Initialize()
{
    // A second call keeps the existing binding and its connection. S_OK says that the binding
    // exists, not that the library was loaded: without it, the binding's own calls answer -1.
    if (mInterface)
        return S_FALSE;
    mInterface = CreateInterface();
    return mInterface ? S_OK : E_FAIL;
}

void Transport::SetActive(bool active)
{
    // The flag must change before the wait. A drain already running then drops its remaining
    // batches, and a later one returns at once, so the worker delivers nothing after this call
    // until the transport is active again.
    LDeviceCommunicationBase::SetActive(active);
    if (!active)
        VX::CAutoEventLock wait(&mDrainLock);
}

void Transport::OnDeviceParamValues(void* context, const Variant*, const Variant* values)
{
    auto* transport = static_cast<Transport*>(context);
    if (!transport || !values)
        return;
    // The worker reads the values after this callback has returned, so it gets a copy of its own.
    // The entry is queued before the event is set, so the woken worker finds it.
    VX::ParamValues copy;
    copy.Assign(*values);
    transport->mQueue.Enqueue(RCPtr<ReceivedValues>(new ReceivedValues(copy)));
    transport->mWakeEvent->Set();
}

void Transport::Drain()
{
    VX::CAutoEventLock drain(&mDrainLock);
    // Leaves the queue untouched: its entries wait for a later wake-up that finds the transport
    // active.
    if (!IsActive())
        return;
    while (mQueue.GetCount() > 0)
    {
        RCPtr<ReceivedValues> values = mQueue.Dequeue();
        // Read again for each batch, so a changed receiver takes effect at the next one. A batch
        // taken out while there is no receiver, or after deactivation, is dropped.
        DeviceCommunicationReceiver* receiver = GetReceiver();
        if (IsActive() && receiver)
            receiver->ReceiveParamValues(*values);
    }
}

Variant Transport::CurrentDevice()
{
    // Returning a copy keeps the lock short: no library call runs under it, and a ConnectDevice on
    // another thread cannot change the identifier in the middle of a call.
    VX::CAutoLock lock(&mDeviceLock);
    return mDeviceIdentifier;
}

int32_t Transport::FindDevices(const Array<GUID>& productKeys, Array<Variant>& devices)
{
    devices.SetCount(0);
    if (!mInterface)
        return -1;
    Variant list;
    // Any negative result becomes E_FAIL here, while FindRemoteDevices hands on the library's own
    // code.
    if (mInterface->FindDevices(KeysOf(productKeys), productKeys.GetCount(), &list) < 0)
        return E_FAIL;
    ListItems(list, devices);
    return S_OK;
}

int32_t Transport::FindRemoteDevices(const Array<GUID>& productKeys, Array<Variant>& devices)
{
    if (!mInterface)
        return -1;
    Variant list;
    int32_t result =
        mInterface->FindRemoteDevices(KeysOf(productKeys), productKeys.GetCount(), &list, 1, 0, 1, 1, 0, 0);
    if (result < 0)
        return result;
    ListItems(list, devices);
    return result;
}

int32_t Transport::WaitForRemoteDevices(const Array<GUID>& productKeys, Array<Variant>& devices, int32_t timeoutMs,
                                        const int32_t (&arguments)[5])
{
    if (!mInterface)
        return -1;
    // The caller's list is the baseline: the wait ends as soon as a search gives a different one,
    // whether a device appeared or went away.
    const Array<Variant> before = devices;
    for (int32_t elapsed = 0;; elapsed += kRemoteSearchPollMs)
    {
        Variant list;
        if (mInterface->FindRemoteDevices(KeysOf(productKeys), productKeys.GetCount(), &list, 0, arguments[0],
                                          arguments[1], arguments[2], arguments[3], arguments[4]) < 0)
            return E_FAIL;
        ListItems(list, devices);
        if (!(devices == before))
            return S_OK;
        // Only the sleeps are counted, not the time the searches take. A timeout of 600 searches
        // at 0, 250, 500 and 750 and then gives S_FALSE; a timeout of 0 searches once.
        if (elapsed >= timeoutMs)
            return S_FALSE;
        Sleep(kRemoteSearchPollMs);
    }
}

int32_t Transport::ConnectDevice(const Variant& device)
{
    if (!mInterface)
        return -1;
    {
        VX::CAutoLock lock(&mDeviceLock);
        // Stored before connecting, so that calls made while values already arrive name the new
        // device. It stays stored even if the connection fails.
        mDeviceIdentifier = device;
    }
    return mInterface->ConnectDevice(&device, &OnDeviceParamValues, this);
}

int32_t Transport::RequestParamRanges(const VX::ParamRanges& ranges)
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    return mInterface->RequestParamRanges(&device, &ranges);
}

int32_t Transport::RequestParamValues(const VX::ParamDescriptors& descriptors)
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    return mInterface->RequestParamValues(&device, &descriptors);
}

int32_t Transport::RequestParamValuesFor(const ParamDescriptor& descriptor)
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    return mInterface->RequestParamValuesFor(&device, &descriptor);
}

int32_t Transport::GetParamRanges(const VX::ParamRanges& ranges, VX::ParamValues& values)
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    return mInterface->GetParamRanges(&device, &ranges, &values);
}

int32_t Transport::GetParamValues(const VX::ParamDescriptors& descriptors, VX::ParamValues& values)
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    return mInterface->GetParamValues(&device, &descriptors, &values);
}

int32_t Transport::SetParamValues(const VX::ParamValues& values)
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    return mInterface->SetParamValues(&device, &values);
}

bool Transport::IsDeviceConnected(int32_t flags, int32_t timeoutMs)
{
    if (!mInterface)
        return false;
    Variant device = CurrentDevice();
    return mInterface->IsDeviceConnected(&device, flags, timeoutMs);
}

int32_t Transport::GetDeviceIdentifier(Variant& identifier)
{
    if (!mInterface)
        return -1;
    identifier = CurrentDevice();
    // The identifier is filled in even when the answer is -3, which says that the device is not
    // connected now.
    return IsDeviceConnected(1, 500) ? S_OK : -3;
}

int32_t Transport::DisconnectDevice()
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    return mInterface->DisconnectDevice(&device);
}

int32_t Transport::GetDeviceInfo(const Variant& device, ZVDK_DeviceInfo* info)
{
    return mInterface ? mInterface->GetDeviceInfo(&device, info, 0) : -1;
}

int32_t Transport::GetUserDefinedName(Variant& name)
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    ParamDescriptor descriptor;
    descriptor.id = UserDefinedNameParam;
    // Asks the library directly. Going through the base's GetParamValue would lead back to this
    // method for the same id.
    return mInterface->GetParamValue(&device, &descriptor, &name);
}

int32_t Transport::SetUserDefinedName(const Variant& name)
{
    if (!mInterface)
        return -1;
    Variant device = CurrentDevice();
    ParamDescriptor descriptor;
    descriptor.id = UserDefinedNameParam;
    return mInterface->SetParamValue(&device, &descriptor, &name);
}

int32_t Transport::GetParamValue(const ParamDescriptor& descriptor, Variant& value)
{
    // Before Initialize the base still answers the connection state and the fixed names;
    // afterwards every id is read through the library.
    if (!mInterface)
        return LDeviceCommunicationBase::GetParamValue(descriptor, value);
    Variant device = CurrentDevice();
    return mInterface->GetParamValue(&device, &descriptor, &value);
}

int32_t Transport::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // The active-client claim is settled in this process by the base and never sent to the
    // library, even when the binding exists.
    if (descriptor.id == ActiveClientParam || !mInterface)
        return LDeviceCommunicationBase::SetParamValue(descriptor, value);
    Variant device = CurrentDevice();
    return mInterface->SetParamValue(&device, &descriptor, &value);
}
