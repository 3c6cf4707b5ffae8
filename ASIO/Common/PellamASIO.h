#pragma once
// PellamASIO: the ASIO driver object. One object drives up to four devices of the product
// and shows their channels to the host as one list: settings and queries go to each device's
// control filter (and input monitoring to the device control server through the client
// library); audio moves through buffers the kernel driver reads and writes in place, and a
// streaming thread hands the host each half as the driver signals it complete.
#include "ASIO/Common/ControlFilterPort.h"
#include "ASIO/Common/DeviceSlot.h"
#include "Platform/Com/Asio.h"
#include "Platform/Com/ComServer.h"
#include "Platform/Core/CriticalSection.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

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
    // The object's lock for a scope (a critical section: the owner may take it again).
    class Hold
    {
    public:
        explicit Hold(CRITICAL_SECTION& lock) : mLock(lock) { EnterCriticalSection(&mLock); }
        ~Hold() { LeaveCriticalSection(&mLock); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CRITICAL_SECTION& mLock;
    };

    struct ChannelRef
    {
        int slot = 0;
        uint32_t channel = 0; // within its device
    };

    // Devices (found through the client library, opened by their control filter path).
    int OpenDevices();
    void CloseDevices();
    void MatchClientDevices();
    bool ReadLastPath(const ZVDK_DeviceInfo& info, std::string& path);
    void AddChannels(int slot);
    DeviceSlot& Current() { return mSlots[mCurrent]; }
    void EndNotificationThread();
    static DWORD NotificationThread(LPVOID self);
    static void OnDeviceParamValues(void* context, const VX::Variant* device, const VX::Variant* paramValues);
    void Reconnect(const VX::Variant& device);
    void SetInputMonitorEnabled(bool enabled);
    void SetInputMonitorActive(bool active);
    void SendToMatched(int32_t id, const VX::Variant& value);
    ASIOError SetInputMonitor(const ASIOInputMonitor* monitor);
    void RequestHostReset();

    // Streaming.
    void ReleaseBuffers();
    void UnmapAndReleaseBuffers();
    void EndStreamingThread();
    static DWORD StreamingThread(LPVOID self);
    void StreamingLoop();
    void DeliverBufferSwitch(int half);
    void SignalBufferDone(int half);

    Services mServices;
    CRITICAL_SECTION mLock;

    DeviceSlot mSlots[kDeviceSlots];
    int mMatched = 0;
    int mCurrent = 0;
    std::atomic<int32_t> mTotalInputs{0};
    std::atomic<int32_t> mTotalOutputs{0};
    ChannelRef mInputMap[kMaxChannels];
    ChannelRef mOutputMap[kMaxChannels];
    uint32_t mPreferredBufferSize = 0;
    bool mOpened = false;
    std::atomic<bool> mInitialized{false};
    char mErrorMessage[128] = {};

    double mSampleRate = 0;
    ClockSourceListData mClockSources{};
    int32_t mCurrentClock = 0;
    bool mMonitorEnabled = false;
    bool mMonitorActive = false;

    HANDLE mNotifyEvent = nullptr;
    HANDLE mNotifyThread = nullptr;
    std::atomic<bool> mNotifyStop{false};
    std::atomic<DWORD> mNotifyThreadId{0};

    std::atomic<ASIOCallbacks*> mCallbacks{nullptr};
    int32_t mBufferSize = 0;
    int32_t mActiveInputs = 0;
    int32_t mActiveOutputs = 0;
    int32_t mInputSelection[kMaxChannels];
    int32_t mOutputSelection[kMaxChannels];
    int32_t* mInputBuffers[kMaxChannels] = {};
    int32_t* mOutputBuffers[kMaxChannels] = {};
    HANDLE mHalfEvents[2] = {};
    HANDLE mStreamThread = nullptr;
    std::atomic<bool> mThreadStarted{false};
    std::atomic<bool> mStarted{false};
    std::atomic<bool> mStopStreaming{false};
    int mExpectedEvent = 1;
    std::atomic<int> mHostHalf{0};
    std::atomic<bool> mOutputReadyMode{false};
    std::atomic<uint32_t> mLastStatus{0};
    std::atomic<DWORD> mStreamThreadId{0};
    bool mTimeInfoMode = false;
    bool mTimeCodeRead = false;
    // The time information and position handed to the host, read by its threads.
    std::mutex mTimeLock;
    ASIOTime mTime{};
    ASIOTime mDelivered{}; // the copy the host gets, written by the streaming thread only
    ASIOTimeStamp mSystemTime{};
    uint64_t mSamplePosition = 0;
};
