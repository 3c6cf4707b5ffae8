#pragma once
// PellamASIO: the ASIO driver object. One object drives up to four devices of the product
// and shows their channels to the host as one list: settings and queries go to each device's
// control filter (and input monitoring to the device control server through the client
// library); audio moves through buffers the kernel driver reads and writes in place, and a
// streaming thread hands the host each half as the driver signals it complete.
#include "ASIO/Common/ControlFilterPort.h"
#include "ASIO/Common/DeviceSlot.h"
#include "ASIO/Common/HostCalls.h"
#include "Platform/Com/Asio.h"
#include "Platform/Com/ComServer.h"
#include "Platform/Core/Threads.h"
#include "ZIZizuzorir/System/Mutex.h"

#include <atomic>
#include <functional>
#include <memory>

class PellamASIO : public IASIO, public CUnknown
{
public:
    static constexpr int kDeviceSlots = 4;
    static constexpr int kMaxChannels = 80; // per direction, over all devices

    // What the object reaches devices through: the kernel's control filters and the client
    // library in the driver; stand-ins in tests.
    struct Services
    {
        IControlFilterPort* port;
        std::function<std::unique_ptr<VX::TesslinkInterface>(const std::string& libraryPath)> bind;
    };
    static Services KernelServices();

    // The class table's creation function: null (and E_OUTOFMEMORY) when no object could be
    // made.
    static CUnknown* Create(IUnknown* outer, HRESULT* result);

    PellamASIO(IUnknown* outer, const Services& services);
    ~PellamASIO() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return GetOwner()->AddRef(); }
    ULONG Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    ASIOBool init(void* sysHandle) override;
    void getDriverName(char* name) override;
    int32_t getDriverVersion() override;
    void getErrorMessage(char* string) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) override;
    ASIOError getLatencies(int32_t* inputLatency, int32_t* outputLatency) override;
    ASIOError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getSampleRate(ASIOSampleRate* sampleRate) override;
    ASIOError setSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getClockSources(ASIOClockSource* clocks, int32_t* numSources) override;
    ASIOError setClockSource(int32_t reference) override;
    ASIOError getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(int32_t selector, void* opt) override;
    ASIOError outputReady() override;

private:
    struct ChannelRef
    {
        int slot = 0;
        uint32_t channel = 0; // within its device
    };

    // Keeps the library loaded (DllCanUnloadNow counts it as an object) while a thread of
    // the driver's may still run its code after the object went.
    struct LibraryInUse : CBaseObject
    {};

    // One run of the streaming thread, from the start that made it to the stop that joins it:
    // the events the kernel driver signals, the thread, and what the thread reads, fixed for
    // its run.
    struct Stream
    {
        ~Stream();
        PellamASIO* object = nullptr;
        HANDLE halfEvents[2] = {};
        HANDLE ready = nullptr; // set by the thread once it waits for the halves
        HANDLE thread = nullptr;
        DWORD threadId = 0;
        ASIOCallbacks* callbacks = nullptr;
        int32_t frames = 0;
        double rate = 0; // at the start, for the trace's account of when a half is due
        bool timeInfo = false;
        // Set on the thread itself when the host let the object go from one of its callbacks:
        // the thread then ends without touching the object, and frees this.
        std::atomic<bool> orphaned{false};
        LibraryInUse inUse;
    };

    // What the notification thread shares with the object, which a host may let go from
    // inside the reset request the thread sends it.
    struct Notifications
    {
        ~Notifications();
        PellamASIO* object = nullptr;
        // One per slot: the kernel driver signals a slot's when its device stops or goes.
        HANDLE events[kDeviceSlots] = {};
        std::atomic<bool> stop{false}; // the object is going: the thread ends
        std::shared_ptr<HostCalls> host;
        LibraryInUse inUse;
    };

    // Devices (found through the client library, opened by their control filter path).
    int OpenDevices();
    void CloseDevices();
    void MatchClientDevices();
    bool ReadLastPath(const ZVDK_DeviceInfo& info, std::string& path);
    void AddChannels(int slot) VX_REQUIRES(mLock);
    DeviceSlot& Current() { return mSlots[mCurrent]; }
    void EndNotificationThread();
    static DWORD NotificationThread(LPVOID notifications);
    // The device of `slot` stopped or went. The one that streams: the host is asked to reset,
    // the stream stopped and the devices closed; another: its slot alone is closed, and the host
    // streams on. False when the host let the object go meanwhile (nothing of it may be touched).
    bool DeviceWent(int slot);
    void RegisterNotifications(int slot) VX_REQUIRES(mLock);
    static void OnDeviceParamValues(void* context, const VX::Variant* device, const VX::Variant* paramValues);
    bool Reconnect(const VX::Variant& device);
    void SetInputMonitorEnabled(bool enabled) VX_REQUIRES(mLock);
    void SetInputMonitorActive(bool active) VX_REQUIRES(mLock);
    void SendToMatched(int32_t id, const VX::Variant& value);
    ASIOError SetInputMonitor(const ASIOInputMonitor* monitor);
    // Asks the host, through the record the caller holds, to reset: false when the host let
    // the object go from inside the request.
    static bool RequestHostReset(const std::shared_ptr<HostCalls>& host);
    ASIOError CanSampleRateLocked(ASIOSampleRate sampleRate) VX_REQUIRES(mLock);

    // Streaming.
    // The host's buffers for the infos (none left behind when it fails).
    ASIOError AllocateBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                              ASIOCallbacks* callbacks);
    // Each present device's maps of the buffers; on a refusal every map and buffer goes.
    bool MapBuffers() VX_REQUIRES(mLock);
    void ReleaseBuffers() VX_REQUIRES(mLock);
    void UnmapAndReleaseBuffers() VX_REQUIRES(mLock);
    // Halts the transport and withdraws the events from the kernel driver, then (outside the
    // object's lock, so that the host's callbacks may call in) ends the streaming thread:
    // false when the current device has no handle.
    bool StopStream() VX_REQUIRES(mStreamControl);
    // The rate the device runs at now, for the stream about to start: another program (the
    // panel, another host) may have changed it while this object streamed nothing, and the
    // host's time information says the rate it streams at.
    void TakeDeviceRate();
    ASIOError DisposeBuffers() VX_REQUIRES(mStreamControl);
    static void EndStream(std::unique_ptr<Stream> stream);
    static DWORD StreamingThread(LPVOID stream);
    // The calls that make or end the stream wait for the streaming thread: from one of the
    // host's callbacks on it they would wait for themselves.
    bool OnStreamingThread() const { return mStreamThreadId == GetCurrentThreadId(); }
    void StreamingLoop(Stream& stream);
    // `run`: the transport's run (mRuns) as the thread woke for the half.
    void DeliverBufferSwitch(const Stream& stream, int half, uint32_t run);
    // The device's count of frames since the stream ran, at the end of the half handed over
    // now; false when it could not be read.
    bool ReadDevicePosition(uint64_t* position);
    void SignalBufferDone(int half);

    // Who owns each field: a lock (VX_GUARDED_BY), or as its comment says. "Made" fields are
    // written only while the object is made and read-only after.
    const Services mServices; // made
    int mMatched = 0;         // made: the slots matched, with their paths and identifiers
    int mCurrent = 0;         // made: the slot whose transport streams

    // The object's lock: the devices' state, the channel tables, the settings' caches and the
    // host's buffers. The host's callbacks are never called with it held, nor is a thread
    // waited for.
    VX::Mutex mLock;
    // The stream's life: start, stop, createBuffers, disposeBuffers and the release, one at a
    // time. Taken before the object's lock; the streaming thread never takes it.
    VX::Mutex mStreamControl;
    // The time information and position handed to the host; innermost.
    VX::Mutex mTimeLock;

    // Each slot's present flag, channel counts and connection: mLock (path and identifier:
    // made); its handle is its own, for requests from any thread.
    DeviceSlot mSlots[kDeviceSlots];
    std::atomic<int32_t> mTotalInputs{0};  // written under mLock; read by any thread
    std::atomic<int32_t> mTotalOutputs{0}; // written under mLock; read by any thread
    ChannelRef mInputMap[kMaxChannels] VX_GUARDED_BY(mLock);
    ChannelRef mOutputMap[kMaxChannels] VX_GUARDED_BY(mLock);
    uint32_t mPreferredBufferSize VX_GUARDED_BY(mLock) = 0;
    bool mOpened = false;                  // made
    std::atomic<bool> mInitialized{false}; // set by init, cleared by CloseDevices; any thread
    char mErrorMessage[128] = {};          // the host's init and getErrorMessage, on its thread

    double mSampleRate VX_GUARDED_BY(mLock) = 0;
    ClockSourceListData mClockSources VX_GUARDED_BY(mLock){};
    int32_t mCurrentClock VX_GUARDED_BY(mLock) = 0;
    bool mMonitorEnabled VX_GUARDED_BY(mLock) = false;
    bool mMonitorActive VX_GUARDED_BY(mLock) = false;

    const std::shared_ptr<HostCalls> mHostCalls = std::make_shared<HostCalls>(); // made
    std::shared_ptr<Notifications> mNotifications;                               // made; the thread holds it too
    HANDLE mNotifyThread = nullptr;                                              // made; joined by the release
    DWORD mNotifyThreadId = 0;                                                   // made

    std::atomic<ASIOCallbacks*> mCallbacks{nullptr}; // written under mLock; read by any thread
    int32_t mBufferSize VX_GUARDED_BY(mLock) = 0;
    int32_t mActiveInputs VX_GUARDED_BY(mLock) = 0;
    int32_t mActiveOutputs VX_GUARDED_BY(mLock) = 0;
    int32_t mInputSelection[kMaxChannels] VX_GUARDED_BY(mLock);
    int32_t mOutputSelection[kMaxChannels] VX_GUARDED_BY(mLock);
    int32_t* mInputBuffers[kMaxChannels] VX_GUARDED_BY(mLock) = {};
    int32_t* mOutputBuffers[kMaxChannels] VX_GUARDED_BY(mLock) = {};
    bool mTimeInfoMode VX_GUARDED_BY(mLock) = false;
    bool mTimeCodeRead VX_GUARDED_BY(mLock) = false;
    // The running stream; the streaming thread reads only its own Stream.
    std::unique_ptr<Stream> mStream VX_GUARDED_BY(mStreamControl);
    std::atomic<bool> mStarted{false};         // host's threads write; the streaming thread reads
    std::atomic<bool> mStopStreaming{false};   // stop writes; the streaming thread reads
    std::atomic<DWORD> mStreamThreadId{0};     // the streaming thread writes; the stream's calls read
    std::atomic<int> mHostHalf{0};             // the streaming thread writes; outputReady reads
    std::atomic<bool> mOutputReadyMode{false}; // outputReady writes; the streaming thread reads
    std::atomic<uint32_t> mLastStatus{0};      // start resets; whoever signals a half done

    // The transport's runs: a rate change halts it and runs it again, which starts the kernel
    // driver's halves afresh (both released, the next one in turn the host's). A half the
    // streaming thread took up before that is the host's all the same, but given back into the
    // new run it would count as the new run's first: the driver and the host would stay a half
    // apart for good. Halting, running and giving a half back are one at a time under mRunLock.
    VX::Mutex mRunLock;
    std::atomic<uint32_t> mRuns{0};        // written under mRunLock
    std::atomic<uint32_t> mHostHalfRun{0}; // the streaming thread writes: the run of mHostHalf
    ASIOTime mTime VX_GUARDED_BY(mTimeLock){};
    ASIOTimeStamp mSystemTime VX_GUARDED_BY(mTimeLock){};
    uint64_t mSamplePosition VX_GUARDED_BY(mTimeLock) = 0;
    // What the device's count is off the host's: set afresh at the first half after a start
    // or a rate change (both run the device's count from 0), and after a count that could not
    // be read, so that the host's goes on.
    int64_t mPositionBase VX_GUARDED_BY(mTimeLock) = 0;
    bool mRebase VX_GUARDED_BY(mTimeLock) = true;
    ASIOTime mDelivered{}; // the streaming thread's: the copy the host is handed
};
