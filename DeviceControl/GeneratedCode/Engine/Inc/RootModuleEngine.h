#pragma once
// LRootModuleEngine: the control panel's one entry to a device's parameters. It creates and
// owns the device communication, the parameter cache and the root module, connects the first
// device it finds, keeps the connection state, posts what changes to the "application"
// notification center, and takes the screens' writes.
//
// Posted (so delivered on the thread that drains that center, whatever thread caused them):
//   "NID_PARAM_MODULE_STATE_CHANGE"      one or two changed values: one each, payload
//                                        VX::LPair<ParamDescriptor, Variant>; three or more:
//                                        one, payload VX::LWrapper<ParamValues>
//   "NID_DEVICE_CONNECTION_STATE_CHANGE" VX::LHolder<DeviceConnectionState>, the new state
//   "NID_REMOTE_DEVICE_LIST_CHANGE"      VX::LHolder<unsigned int>, the number of devices
// Received: "NID_PARAM_MODULE_CHANGE_REQ" with a VX::LPair<ParamDescriptor, Variant>: a write.
//
// Threads: the owner's (the GUI thread: every call, Initialize included), the worker, which
// runs only while a remote device is connected, being connected or reconnected, a local
// device's server is to be reached again (it died, or did not answer the first connection),
// or the remote search is on (a local device's state is recomputed on connect, disconnect and
// failed writes, and when the library reports the connection's state), the follow-up thread
// (deferred requests and those state rechecks), and the transport's worker (the root's
// reports).
// Lock order: the engine's lock, then the transport's and the notification queue's; the
// root's lock is never held when the engine takes its own.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/Notification/NotificationClient.h"
#include "ZIZizuzorir/Notification/NotificationHandler.h"
#include "ZIZizuzorir/ObjectBase/CountedPair.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/EventGatedThreader.h"
#include "ZIZizuzorir/System/RetriggerableThreader.h"
#include "ZIZizuzorir/System/ThreadWorker.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace VX
{
// The text of a parameter notification's payload: the id as an unsigned decimal number.
StringW ParamDescriptorToString(const ParamDescriptor& descriptor);
using ParamChangePair = LPair<ParamDescriptor, Variant, ParamDescriptorToString>;
}

class LRootModuleEngine : public VX::LNotificationClient, public VX::LThreadWorker
{
public:
    enum DeviceConnectionState : int32_t
    {
        Disconnected = 0,
        Connecting = 1,   // a remote device's connection failed; the worker retries it
        Reconnecting = 2, // a remote device's connection was lost; the worker reconnects it
        Connected = 3,    // the transport reports the device connected
    };

    static constexpr int32_t kDefaultRequestIntervalMs = 67;
    static constexpr DWORD kWorkerPassMs = 1500;
    // The pauses between attempts to connect a local device whose server died: doubled after
    // each failed attempt, up to the last.
    static constexpr DWORD kFirstReconnectPauseMs = 250;
    static constexpr DWORD kLastReconnectPauseMs = 4000;

    LRootModuleEngine();
    // Lets go of the root, the cache and the transport; the threads have stopped before.
    ~LRootModuleEngine() override;

    // The last outside reference going (registrations with the centers left or not) first
    // deactivates the root (the transport stops delivering) and stops the worker and the
    // follow-up thread, before any part of the engine is destroyed.
    LONG Release() override;

    void ReceiveNotification(const VX::RCPtr<VX::LNotificationDistributor>& sender,
                             const VX::RCPtr<VX::LNotification>& notification) override;
    HRESULT UnregisterNotification(const VX::RCPtr<VX::LNotificationDistributor>& sender,
                                   VX::NotificationID id) override;

    // On the owner's thread, once: registers for "NID_PARAM_MODULE_CHANGE_REQ" (raises the
    // failed result when it cannot), binds the client library, builds the tree from
    // `firstId`, posts every parameter's value and connects the first device found (a local
    // one whose server does not answer is connected by the worker once it does). 0.
    virtual int32_t Initialize(int32_t firstId);
    virtual void OnShutdown();
    virtual bool IsAvailable();

    // A screen's write, while Connected only (else E_FAIL, nothing stored): the root's
    // result; a failed write recomputes the connection state at once.
    virtual int32_t SetParamValues(const VX::ParamDescriptor& descriptor, const VX::Variant& value);
    virtual int32_t GetParamValues(const VX::ParamDescriptor& descriptor, VX::Variant& value);
    // Posts the current values of the listed parameters: 0.
    virtual int32_t PostParamValues(const VX::ParamDescriptors& descriptors);
    // Fills `values` from `start` (a negative start empties it first and means 0) with the
    // range's ids and current values: 0.
    virtual int32_t GetParamValueRange(const VX::ParamRange& range, VX::Array<VX::ParamValue>& values, int32_t start);
    // Adds the descriptor to the requested set and, while Connected, asks the device for the
    // whole set at most once per request interval: 0 sent, 1 deferred (or not connected), or
    // the transport's negative result. A deferred request goes out when the interval ends.
    virtual int32_t RequestParamValue(const VX::ParamDescriptor& descriptor);
    virtual void SetRequestInterval(int32_t milliseconds);
    virtual int32_t GetRequestInterval();
    virtual int32_t FindDevices(VX::Array<VX::Variant>& devices);
    virtual int32_t GetRemoteDevices(VX::Array<VX::Variant>& devices);
    // The device list the screens ask for when the connection cannot be read: the devices a
    // search of this machine finds, 0; its negative result when the search fails (no
    // installation: the device server cannot be reached), whatever a remote search finds.
    virtual int32_t GetDeviceList(VX::Array<VX::Variant>& devices);
    // The root's connection result; a remote device that fails with `retry` is retried by
    // the worker (Connecting).
    virtual int32_t ConnectDevice(const VX::Variant& device, bool retry);
    virtual int32_t DisconnectDevice();
    virtual void GetCurrentDevice(VX::Variant& device);
    virtual DeviceConnectionState GetConnectionState();
    virtual int32_t GetDeviceInfo(const VX::Variant& device, ZVDK_DeviceInfo* info);
    virtual int32_t SetRemoteSearch(bool on);
    virtual void SetAutoReconnect(bool on);
    virtual bool IsLocalParam(int32_t id);
    virtual bool IsCachedParam(int32_t id);
    virtual int32_t PostAllParamValues();
    virtual VX::RCPtr<LParamCache> CreateParamCache();
    virtual VX::RCPtr<VX::LRootModule> CreateRootModule(bool offline);
    virtual VX::RCPtr<LDeviceCommunicationBase> CreateDeviceCommunication();
    virtual void PostParamModuleStateChange(const VX::Array<VX::ParamValue>* values);
    virtual bool IsRemoteDevice(const VX::Variant& device);
    virtual bool IsCurrentDeviceRemote();
    // Recomputes the connection state and posts it when it changed.
    virtual void PostDeviceConnectionStateChange();
    // 0 started, 1 running already, E_FAIL when a stopping run would not end.
    virtual int32_t StartWorker();
    virtual void StopWorkerIfIdle();
    // True once no run is in progress (waits up to 10 s for one to end).
    virtual bool StopWorkerAndWait();
    // The worker: reconnects a local device whose server died, reconnects remote devices and
    // searches for them.
    DWORD Run(const VX::RCPtr<VX::LRefCountedObject>& parameter) override;

    int32_t GetFirstParamID() const;
    VX::RCPtr<VX::LRootModule> GetRootModule() const { return mRoot; }
    VX::RCPtr<LDeviceCommunicationBase> GetDeviceCommunication() const { return mCommunication; }

    // The root's engine callback: posts the changes (a connection state among them has the
    // state recomputed); 0.
    static int32_t RootModuleCallback(void* engine, const VX::Array<VX::ParamValue>* values, int32_t reason);
    int32_t OnParamModuleChangeRequest(const VX::RCPtr<VX::LNotificationDistributor>& sender,
                                       const VX::RCPtr<VX::LNotification>& notification, int32_t extra);

    // Stops the worker, OnShutdown, withdraws every registration.
    HRESULT ReleaseInternalReferences() override;

private:
    class Job;

    // Once the engine is going: every thread that calls into it ends. Safe to call again.
    void StopThreads();
    void Post(const WCHAR* name, const VX::RCPtr<VX::LRefCountedObject>& payload);
    void PostConnectionState(DeviceConnectionState state);
    // The connection state from the transport and the pending devices; posted when it changed.
    void RecomputeConnectionState() VX_REQUIRES(mMutex);
    // The connection value that cannot be read (empty), as the library reports it without a
    // server: the screens say the device server is out of reach.
    void PostUnreadableConnection();
    void PostRemoteDeviceCount(uint32_t count);
    // A local device whose first connection failed (its server did not answer) is connected
    // by the worker as one whose server was lost, until it answers.
    void KeepConnecting(const VX::Variant& device);
    // One attempt to connect the local device whose server was lost: the library's connection
    // starts the server again, as it does whenever the server's pipe is missing. The pause
    // before the next attempt; 0 when none is due (connected, or no device lost).
    DWORD ReconnectLostDevice();
    bool IsWorkerRunning();
    // Waits up to `milliseconds` on the worker's wake-up: true when asked to stop.
    bool WorkerSleep(DWORD milliseconds);
    // Sends the requested set when a deferred request waits and the interval has ended; the
    // milliseconds still to wait otherwise (0: nothing waits).
    DWORD FlushRequests();
    // Recomputes the connection state on the follow-up thread: the root reports the state the
    // library delivered with its own lock held, under which the engine's may not be taken.
    void RecheckConnectionStateLater();
    // Each time the follow-up gate opens: a state recheck asked for, then deferred requests.
    DWORD RunFollowUps(const VX::RCPtr<VX::LRefCountedObject>& parameter);
    int32_t SendRequests() VX_REQUIRES(mRequestLock);

    VX::RCPtr<VX::LNotificationHandler<LRootModuleEngine>> mHandler;
    VX::RCPtr<VX::LNotificationCenter> mCenter;
    std::atomic<bool> mInitialized{false};
    std::atomic<bool> mBindFailed{false};
    std::atomic<bool> mStopWorker{true};
    std::atomic<bool> mConnectPending{false};
    std::atomic<bool> mAutoReconnect{false};
    std::atomic<bool> mRemoteSearch{false};
    bool mRemoteSearchTried = false; // owner's thread
    int32_t mRemoteSearchResult = 0; // owner's thread
    std::atomic<bool> mConnecting{false};
    std::atomic<DeviceConnectionState> mConnectionState{Disconnected}; // written under mMutex

    VX::Mutex mMutex;
    // Held by each connection and disconnection the engine's user asks for, and tried by the
    // worker's reconnection: the two never reach the library at once, and a reconnection that
    // finds a call in progress leaves the device to it.
    std::recursive_mutex mConnectCalls;
    VX::Array<VX::Variant> mRemoteDevices VX_GUARDED_BY(mMutex);
    VX::Variant mCurrentDevice VX_GUARDED_BY(mMutex);
    VX::Variant mPendingDevice VX_GUARDED_BY(mMutex);
    VX::Variant mLostDevice VX_GUARDED_BY(mMutex); // a local device whose server died or never answered
    DWORD mReconnectPause VX_GUARDED_BY(mMutex) = kFirstReconnectPauseMs;
    std::atomic<bool> mDeviceLost{false}; // mLostDevice is set: the worker keeps running

    VX::Mutex mRequestLock;
    VX::Array<VX::ParamDescriptor> mRequestedParams VX_GUARDED_BY(mRequestLock);
    bool mRequestDeferred VX_GUARDED_BY(mRequestLock) = false;
    bool mRequestSent VX_GUARDED_BY(mRequestLock) = false; // the first request is never held back
    DWORD mLastRequestTime VX_GUARDED_BY(mRequestLock) = 0;
    std::atomic<int32_t> mRequestInterval{kDefaultRequestIntervalMs};

    VX::Event mWorkerWake{true}; // ends a worker's sleep early when it is asked to stop
    VX::Event mShutdown{false};  // set once, when the engine goes
    VX::RCPtr<VX::LEvent> mWorkerDone;
    std::unique_ptr<VX::RetriggerableThreader> mWorkerThreader;
    std::atomic<bool> mStateRecheck{false};
    VX::RCPtr<VX::LEvent> mFollowUpGate;
    VX::RCPtr<VX::LEventGatedThreader> mFollowUpThreader;

    VX::RCPtr<LDeviceCommunicationBase> mCommunication;
    VX::RCPtr<LParamCache> mCache;
    VX::RCPtr<VX::LRootModule> mRoot;
};
