#pragma once
// LDeviceCommunicationInterfaceT<1>: the control panel's device communication over the client
// library, bound at run time (VX::TesslinkInterface). It forwards every request with the
// current device's identifier, answers the active-client claim itself (and, before the library
// is bound, the connection state and the names), and carries the values that the library
// delivers on its reader thread over to a worker thread of its own, which hands them to the
// receiver in arrival order.
//
// Threads: callers (the engine and the screens), the library's reader thread (only the
// callback, which copies, queues and wakes), and the worker (only the drain). No lock of the
// transport is held while the library is called.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/TesslinkInterface.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/System/EventGatedThreader.h"
#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrQueue.h"

#include <memory>

template <>
class LDeviceCommunicationInterfaceT<1> : public LDeviceCommunicationBase
{
public:
    using ReceivedValues = VX::LWrapper<VX::ParamValues, VX::LRefCountedObject>;

    // Starts the worker, waiting for values.
    LDeviceCommunicationInterfaceT();
    // Switches off (waiting for a drain in progress), disconnects the current device (which
    // ends the library's callbacks), lets go of the library, then stops the worker.
    ~LDeviceCommunicationInterfaceT() override;

    int32_t GetInterfaceType() override { return 1; }
    // Binds the client library: 0 bound now (also when the library did not load: every
    // request then answers -1), 1 bound already, E_FAIL when no binding could be made.
    int32_t Initialize() override;
    // Switched off, returns only after a drain in progress has ended; values still queued
    // then are dropped by it. Values that arrive while off stay queued for the next drain.
    void SetActive(bool active) override;

    int32_t FindDevices(const VX::Array<GUID>& productKeys, VX::Array<VX::Variant>& devices) override;
    int32_t WaitForRemoteDevices(const VX::Array<GUID>& productKeys, VX::Array<VX::Variant>& devices, int32_t timeoutMs,
                                 const int32_t (&searchArguments)[5]) override;
    int32_t FindRemoteDevices(const VX::Array<GUID>& productKeys, VX::Array<VX::Variant>& devices) override;
    // Keeps `device` as the current one (whatever the result), then connects it.
    int32_t ConnectDevice(const VX::Variant& device) override;
    int32_t RequestParamRanges(const VX::ParamRanges& ranges) override;
    int32_t RequestParamValues(const VX::ParamDescriptors& descriptors) override;
    int32_t RequestParamValuesFor(const VX::ParamDescriptor& descriptor) override;
    int32_t GetParamRanges(const VX::ParamRanges& ranges, VX::ParamValues& values) override;
    int32_t GetParamValues(const VX::ParamDescriptors& descriptors, VX::ParamValues& values) override;
    int32_t SetParamValues(const VX::ParamValues& values) override;
    bool IsDeviceConnected(int32_t flags, int32_t timeoutMs) override;
    // The current device; 0 while the library reports it connected, else -3.
    int32_t GetDeviceIdentifier(VX::Variant& identifier) override;
    // The current device stays the current one.
    int32_t DisconnectDevice() override;
    int32_t GetDeviceInfo(const VX::Variant& device, ZVDK_DeviceInfo* info) override;
    int32_t GetUserDefinedName(VX::Variant& name) override;
    int32_t SetUserDefinedName(const VX::Variant& name) override;
    // Once bound, every id goes to the library; before, the built-in ids are answered here.
    int32_t GetParamValue(const VX::ParamDescriptor& descriptor, VX::Variant& value) override;
    // -4 is always answered here; once bound, every other id goes to the library.
    int32_t SetParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value) override;

    // What the library calls on its reader thread: copies, queues, wakes the worker.
    static void OnDeviceParamValues(void* context, const VX::Variant* device, const VX::Variant* values);

    // Not part of the interface: for the binding's owner and tests.
    VX::TesslinkInterface* GetInterface() const { return mInterface.get(); }

protected:
    // Makes the binding; the transport's Initialize calls it once.
    virtual std::unique_ptr<VX::TesslinkInterface> CreateInterface();

private:
    class Worker;

    VX::Variant CurrentDevice();
    void Drain();

    std::unique_ptr<VX::TesslinkInterface> mInterface; // set once by Initialize, on the owner's thread
    VX::Mutex mDeviceLock;
    VX::Variant mDeviceIdentifier VX_GUARDED_BY(mDeviceLock);

    VX::Mutex mQueueLock;
    VX::RCPtrQueue<ReceivedValues, 256, VX::Mutex> mQueue{&mQueueLock, 0};
    VX::EventLock mDrainLock;
    VX::RCPtr<VX::LEvent> mWakeEvent;
    VX::RCPtr<VX::LEventGatedThreader> mThreader;
};
