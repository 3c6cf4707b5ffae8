#pragma once
// LDeviceLocal: a device on this machine, reached through its server's two named pipes: the
// request pipe, on which requests are written and Get answers read, and the notification pipe,
// which a reader thread of the device reads, calling the caller's callback.
//
// Locks, in the order they may be taken:
//   connection lock  Connect, Disconnect and the destructor, one at a time; the reader never
//                    takes it, so a callback may disconnect its own device.
//   request lock     one request and its answer at a time (recursive).
//   state lock       the pipes' handles, the callback and its context; held only to copy them.
// No lock is held while the callback runs. Disconnect first cancels what waits on the pipes,
// so a stalled server never holds it up: a Get in progress fails at once and the reader's
// read ends. It then waits for the reader, a callback in progress included: once it returns,
// no callback of that connection runs again. A callback that disconnects its own device
// cannot wait for itself: its reader delivers nothing more and is joined later (by the next
// disconnection on another thread, ReleaseAll, or the library's unload), so that no reader
// still runs in the library when it goes.
//
// When the notification pipe ends without a disconnection (the server died, or sent what the
// reader does not accept), the callback is told that the connection dropped: [0, -2, empty].
#include "Platform/Core/Handles.h"
#include "Tesslink/Common/DeviceBase.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"

#include <atomic>
#include <memory>
#include <thread>

namespace VX
{
class LRegistryKey;
}

class LDeviceLocal : public LDeviceBase
{
public:
    // Built-in parameters the library itself uses.
    static constexpr int32_t kConnectionStateParam = -2;
    static constexpr int32_t kClientIdParam = -3;
    static constexpr int32_t kActiveClientParam = -4;
    static constexpr int32_t kUserDefinedNameParam = -8;
    static constexpr int32_t kManufacturerNameParam = -9;
    static constexpr int32_t kProductNameParam = -10;

    // Attempts to open a pipe that does not exist (yet), 50 ms apart; a busy pipe is waited
    // for up to kBusyWaitMs and not counted.
    static constexpr int kOpenAttempts = 100;
    static constexpr DWORD kOpenRetryMs = 50;
    static constexpr DWORD kBusyWaitMs = 20000;
    // Tries while a server started for the connection runs without its pipes: half a minute.
    static constexpr int kStartingServerAttempts = 600;

    // From the identifier list alone (an invalid one gives the cleared identifier).
    explicit LDeviceLocal(const VX::Variant& identifier);
    ~LDeviceLocal() override;

    // Both pipes are open and the reader still runs: false once the server has gone or a
    // notification was refused, so that a new Connect can clean up and start again.
    bool IsConnected(bool check, uint32_t intervalMs) override;
    int32_t Connect(ZVDK_ParamCallback callback, void* context) override;
    int32_t Disconnect() override;
    int32_t Request(int32_t code, const VX::Variant* payload) override;
    int32_t GetParamRanges(const VX::Variant* ranges, VX::Variant* paramValues) override;
    int32_t GetParamValues(const VX::Variant* descriptors, VX::Variant* paramValues) override;
    int32_t GetParamValue(const VX::ParamDescriptor* descriptor, VX::Variant* value) override;
    int32_t SetParamValue(const VX::ParamDescriptor* descriptor, const VX::Variant* value) override;

    // Copies the instance's records (Attached, UserDefinedName, LastAttachTime,
    // LastDetachTime) into the device; unreadable ones give not attached and times 0, and
    // leave the name as it was.
    void ReadRegistryState(const VX::RCPtr<VX::LRegistryKey>& instanceKey);

    // The server's id for this connection (-1 before the first connection).
    int64_t GetClientId() const { return mClientId.load(); }

    // Joins the readers whose callbacks ended their own connection (all but the caller's own):
    // no reader of this library runs after it, unless the caller is one.
    static void JoinRetiredReaders();

    // The reader holds the device while it runs, as an internal reference: when the last
    // holder from outside lets go, the connection is ended here, so the reader stops and the
    // device goes.
    HRESULT ReleaseInternalReferences() override;

private:
    // Opens both pipes, starting the server once when the request pipe does not exist: 0 or
    // E_FAIL. Needs the connection lock.
    HRESULT OpenPipes();
    // Stops what runs on the connection: the Gets and the pipe opening in progress fail, the
    // reader delivers nothing more and its read ends. Any thread, any lock but the state lock.
    void Interrupt();
    // Ends the connection: stops the reader and closes both pipes. Needs the connection lock.
    void CloseConnection();
    void StopReader();

    // Writes `message` on the request pipe in pieces: 0 or E_FAIL. Needs the request lock.
    HRESULT WriteMessage(const VX::RCPtr<VX::LIBuffer>& message);
    // A Get written on the request pipe: 0, or E_FAIL when it could not be. Needs the request
    // lock.
    HRESULT SendGet(int32_t code, const VX::Variant& payload);
    // The answer to the Get just sent: its record in `answer` and the answer's length, or a
    // failure (E_FAIL for no answer or an answer that is not of kind Set, or the parse
    // error). Needs the request lock.
    int32_t ReadAnswer(VX::Variant& answer);
    int32_t GetList(int32_t code, const VX::Variant* payload, VX::Variant* paramValues);

    // One run of the reader: the disconnection that ends it sets `stop`, after which it calls
    // back no more; `ended` once it has left its loop (the connection is then not connected).
    struct ReaderRun
    {
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false};
    };

    void ReadNotifications(ReaderRun& run);
    // One accepted notification record: the claim announcement or values for the callback.
    void HandleNotification(ReaderRun& run, const VX::Variant& record);
    void Deliver(ReaderRun& run, const VX::Variant& paramValues);

    VX::Mutex mConnectionLock;
    VX::Mutex mRequestLock;
    mutable VX::Mutex mStateLock;
    ZVDK_ParamCallback mCallback VX_GUARDED_BY(mStateLock) = nullptr;
    void* mContext VX_GUARDED_BY(mStateLock) = nullptr;
    HANDLE mRequestPipe VX_GUARDED_BY(mStateLock);
    HANDLE mNotificationPipe VX_GUARDED_BY(mStateLock);
    VX::RCPtr<VX::LIBuffer> mMessage; // the request buffer, reused; under the request lock

    std::atomic<bool> mStopRequested{false}; // ends the Gets and the pipe opening in progress
    std::atomic<int64_t> mClientId{-1};
    // Set by the notification that announces this connection; only then do values reach the
    // callback. It stays set for the life of the object.
    std::atomic<bool> mActive{false};
    std::thread mReader;                                             // under the connection lock
    std::shared_ptr<ReaderRun> mReaderRun VX_GUARDED_BY(mStateLock); // null: none started
};
