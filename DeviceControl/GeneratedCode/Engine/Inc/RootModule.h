#pragma once
// VX::LRootModule: the top of the engine's module tree and the point where the tree meets the
// device. It owns the device module, keeps every module value in the parameter cache, hands
// clients' writes to the owning modules, takes device values in as the device
// communication's receiver, and reports every committed change through the engine callback.
//
// The root lock is held for the whole of SetParamValue, GetParamValue and ReceiveParamValues,
// including the module calls, the cache, the device communication and the engine callback
// made inside them. Lock order: root lock, then the cache's or the device side's locks. It is
// a critical section, so a claim can come back into ReceiveParamValues on the same thread.
//
// What differs between the program kinds the engine is built for lives in one file per kind:
// which module handles a device parameter id, and where a write that climbed the tree ends.
#include "DeviceControl/GeneratedCode/Engine/Inc/Device.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

namespace VX
{
// Receives the changes the root commits: `changes` is valid for the call only. Runs on the
// thread that made the change, with the root lock held.
using EngineCallback = int32_t (*)(void* userData, const Array<ParamValue>* changes, int32_t notificationType);

// The kind of a reported change; the root reports ordinary changes only.
enum ParamValueNotificationType : int32_t
{
    ParamValueNotificationOrdinary = 0,
};

class LRootModule : public IRootModule, public DeviceCommunicationReceiver
{
public:
    // A root with its device module and the device's children, first ids 0; in cached mode
    // from the start when asked (a program that could not reach any device side).
    static RCPtr<LRootModule> Create(bool cachedMode = false);
    // Switches the device communication off (DeactivateCommunication) and disconnects it.
    ~LRootModule() override;

    // Starts the tree: places the modules from `firstId`, fills the cache with every
    // parameter's default (not saved), becomes the device communication's receiver, lets
    // the cache load its saved values, switches the communication on and tells it so (a
    // device side opens its device there). 0; E_INVALIDARG without cache or communication.
    int32_t Initialize(EngineCallback callback, void* userData, const RCPtr<LParamCache>& cache,
                       const RCPtr<LDeviceCommunicationBase>& communication, int32_t firstId);
    // Connects the communication to `device`; a failure switches the root to cached mode and
    // is returned. On success asks for the tree's ranges and the user-defined name.
    int32_t ConnectDevice(const Variant& device);
    // The root's teardown: switches the device communication off and stops being its
    // receiver, once a delivery in progress has ended; none reaches the root after it. 0.
    int32_t DeactivateCommunication();
    RCPtr<LParamCache> GetParamCache() const { return mParamCache; }
    RCPtr<LDeviceCommunicationBase> GetDeviceCommunication() const { return mDeviceCommunication; }
    // The engine callback with the root's user data; 0 without a callback.
    int32_t CallEngineCallback(const Array<ParamValue>* changes, int32_t notificationType);
    // No parameter of this tree is metered, kept apart from the device's values or left out
    // of the cache.
    bool IsMeterParam(int32_t) const { return false; }
    bool IsLocalParam(int32_t) const { return false; }
    bool IsCachedParam(int32_t) const { return false; }
    // How often metered values would be refreshed (ms); stored for the engine's users only.
    int32_t GetMeterInterval() const { return mMeterInterval.load(std::memory_order_relaxed); }
    void SetMeterInterval(int32_t interval) { mMeterInterval.store(interval, std::memory_order_relaxed); }

    // Reports one change through the engine callback (with the root lock held by the caller,
    // or on the starting thread); the callback's result, 0 without one.
    int32_t SendParamValue(const ParamDescriptor& descriptor, const Variant& value, int32_t notificationType) override;
    // The module that handles a device parameter id (build-specific).
    LParameterizedModule* GetModuleForParam(const ParamDescriptor& descriptor) override;
    // Under the root lock: -4 claims the device for the value's int64 client id through the
    // device communication (0 accepted, 1 refused); everything else as IRootModule.
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value) override;
    // Under the root lock: negative ids are the device communication's (built-in and device
    // parameters); everything else as IRootModule. `value` is empty unless found.
    int32_t GetParamValue(const ParamDescriptor& descriptor, Variant& value) override;
    RCPtr<IDevice> GetDevice() const override { return mDevice; }

    // Where a value that climbed the tree ends (build-specific).
    int32_t SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    void GetParamValueChild(Variant& value, const ParamDescriptor& descriptor) override;
    // Commits a value of the tree's 12: when it is not empty and differs from the cached one,
    // it is saved, cached and reported. 0 whether or not it changed; -1 outside the tree; a
    // value the cache refuses or cannot save is neither kept nor reported, and the cache's
    // result is returned.
    int32_t RequestParamValue(const ParamDescriptor& descriptor, const Variant& value) override;
    void GetCachedParamValue(Variant& value, const ParamDescriptor& descriptor) override;

    // Under the root lock, item by item: a module's parameter goes to its module as a device
    // value; anything else (built-in ids, ids outside the tree) is reported unchanged and not
    // cached. -2 reading true first has every module send its values to the device again.
    void ReceiveParamValues(const ParamValues& values) override;
    // Under the root lock, which every client's read and write of the device holds too.
    void ReceiveExclusively(const std::function<void()>& readAndReport) override;
    // Saved values of another format are dropped: E_FAIL.
    int32_t ConvertStoredParamValues(const Array<ParamValue>& stored, int32_t storedVersion,
                                     Array<ParamValue>& converted) override;

private:
    LRootModule();
    // The cache key of a tree id: {offset from the first id, index}; false outside the tree.
    bool CacheKey(const ParamDescriptor& descriptor, ParamCacheKey& key) const;
    // RequestParamValue, the value saved by the cache only with `save`.
    int32_t CommitParamValue(const ParamDescriptor& descriptor, const Variant& value, bool save);

    Mutex mLock;
    RCPtr<LDevice> mDevice;
    EngineCallback mEngineCallback = nullptr;
    void* mEngineUserData = nullptr;
    RCPtr<LDeviceCommunicationBase> mDeviceCommunication;
    RCPtr<LParamCache> mParamCache;
    Array<ParamValue> mPending VX_GUARDED_BY(mLock); // the one change being reported
    std::atomic<int32_t> mMeterInterval{50};
};
}
