#pragma once
// LEngineInterface: the parameter engine of the device instance the server serves, as the
// connection manager and the client connections reach it. It owns the module tree's root;
// the device side (the server's store: the parameter cache and the device communication in
// one object) is handed to Initialize. Every change the tree commits goes to the change
// receiver, once the engine has started.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "Tesshub/ServerApp/ConnectedDevice.h"

#include <atomic>

class LEngineInterface : public LConnectedDevice
{
public:
    // `receiver` (the connection manager) is not held and must outlive the engine.
    explicit LEngineInterface(IDeviceNotificationReceiver* receiver);
    // Switches the device side off before the tree goes.
    ~LEngineInterface() override;

    // Builds the tree and starts it on the device side (`cache` and `communication` are
    // normally the same object, the store): defaults in the cache, saved values loaded, the
    // device opened. Changes made while starting are not reported. Hold the engine in a
    // counted handle before calling: reports hand out handles to it. A non-negative result
    // marks the engine started.
    int32_t Initialize(const VX::RCPtr<LParamCache>& cache, const VX::RCPtr<LDeviceCommunicationBase>& communication);
    bool IsInitialized() const { return mInitialized.load(std::memory_order_acquire); }
    VX::RCPtr<VX::LRootModule> GetRootModule() const { return mRoot; }

    int32_t PublishParamValues(int32_t firstId, int32_t count) override;
    int32_t GetParamValue(const VX::ParamDescriptor& descriptor, VX::Variant& value) override;
    int32_t SetParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value) override;
    int32_t ClaimActiveClient(int64_t clientId) override;
    bool IsDeviceAttached() override;
    bool IsMeterParam(int32_t id) override;
    int32_t GetMeterInterval() override;
    int32_t SetMeterInterval(int32_t interval) override;
    int32_t GetDeviceIdentifier(VX::Variant& identifier) override;
    int32_t GetUserDefinedName(VX::StringW& name) override;

private:
    // The root's engine callback: `userData` is the engine.
    static int32_t OnRootModuleValues(void* userData, const VX::Array<VX::ParamValue>* changes,
                                      int32_t notificationType);

    IDeviceNotificationReceiver* const mReceiver;
    std::atomic<bool> mInitialized{false};
    VX::RCPtr<LDeviceCommunicationBase> mDeviceSide;
    VX::RCPtr<VX::LRootModule> mRoot;
};
