#pragma once
// LDeviceNetwork: a device on another machine, reached over a framed network connection that
// carries the pipe messages of a local device's server: requests and replies on channel 1,
// notifications on channel 0 (a chain of messages, newest first, the older ones merged behind
// by the reliable channel's resend), keep-alive probes on channels 2 and 4 and the identity
// query on channel 3.
//
// Every outgoing request is built in place in one frame buffer of the device, mMessageBuffer,
// and handed to the connection from there; mSendLock (held across the reply wait of a Get,
// never across a callback) keeps concurrent callers from building into it at once. The
// reply and attempt times are atomics that any thread may write: a stale value only moves the
// next probe. No lock of the device is held while the parameter callback runs or while a
// disconnection waits for a callback in progress, so a callback may disconnect or release its
// own device.
#include "Tesslink/Common/DeviceBase.h"
#include "Tesslink/Common/NetworkConnection.h"
#include "ZIZizuzorir/ObjectBase/AtomicRCPtr.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/System/Mutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class LDeviceNetwork : public LDeviceBase, public LNetworkConnectionCallbackInterface
{
public:
    static constexpr uint32_t ReplyTimeoutMs = 2500;
    // Every this many probes of the process is a keep-alive exchange instead of a connect.
    static constexpr uint32_t KeepAliveEvery = 150;
    static constexpr int32_t RequestChannel = 1;
    static constexpr int32_t NotificationChannel = 0;
    static constexpr int32_t ProbeChannel = 2;
    static constexpr int32_t IdentityChannel = 3;
    static constexpr int32_t ProbeReplyChannel = 4;
    // Connect's results beyond 0 and 1.
    static constexpr int32_t AlreadyConnected = -5;
    static constexpr int32_t ConnectFailed = -6;
    static constexpr int32_t ExchangeFailed = -1;
    // The payload the message buffer holds at first; it grows for a larger message.
    static constexpr uint32_t MessageBufferBytes = 2048;

    // The record names the device, its address and its port, and brings its names.
    explicit LDeviceNetwork(const VX::DeviceIdentifier& record);
    ~LDeviceNetwork() override;

    // Disconnects: the connection's registrations hold the device.
    HRESULT ReleaseInternalReferences() override;

    bool IsConnected(bool check, uint32_t maximumAgeMs) override;
    int32_t Connect(ZVDK_ParamCallback callback, void* context) override;
    int32_t Disconnect() override;
    int32_t Request(int32_t code, const VX::Variant* payload) override;
    int32_t GetParamRanges(const VX::Variant* ranges, VX::Variant* paramValues) override;
    int32_t GetParamValues(const VX::Variant* descriptors, VX::Variant* paramValues) override;
    int32_t GetParamValue(const VX::ParamDescriptor* descriptor, VX::Variant* value) override;
    int32_t SetParamValue(const VX::ParamDescriptor* descriptor, const VX::Variant* value) override;
    void SetDeviceInfo(const VX::DeviceIdentifier& record) override;
    // Same identifier, or same address and port (a record of a device whose location is 1,
    // the placeholder, then takes the other record).
    bool IsSameDevice(const VX::DeviceIdentifier& record) const override;
    bool IsLocal() const override { return false; }
    bool IsVerified() const override { return mVerified.load(); }

    // Asks the device who it is: 1 when it confirmed a record already verified and equal, 0
    // when it confirmed it for the first time or its record changed (then taken), E_FAIL when
    // it could not be asked or named another device.
    HRESULT RefreshDeviceInfo(VX::DeviceIdentifier& record);
    // Milliseconds since the last reply or attempt.
    uint32_t GetTimeSinceActivity() const;

    void OnMessageReceived(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                           int32_t channel, int32_t sequence, int32_t count) override;
    void OnError(const VX::RCPtr<LNetworkConnection>& connection, NetworkError code) override;

private:
    // Hands the built message to the connection on channel 1 (and waits for the reply on
    // channel 1): 0; -3 without a connection; -1 on a failure.
    int32_t SendMessage(const VX::RCPtr<VX::LIBuffer>& message) VX_REQUIRES(mSendLock);
    int32_t SendRequest(const VX::RCPtr<VX::LIBuffer>& message, VX::RCPtr<VX::LIBuffer>* reply) VX_REQUIRES(mSendLock);
    // Builds a pipe message and sends it, with a reply wait when `reply` is given; a failed
    // send disconnects.
    int32_t Transmit(uint32_t kind, int32_t code, const VX::Variant& payload, VX::RCPtr<VX::LIBuffer>* reply);
    // A Get on channel 1 with its reply parsed into `values`: the reply's length field, or as
    // the reply rules say.
    int32_t Exchange(int32_t code, const VX::Variant& payload, VX::Variant& values);
    bool Probe(const VX::RCPtr<LNetworkConnection>& connection);
    void RemoveRegistrations(const VX::RCPtr<LNetworkConnection>& connection);
    void DeliverMessage(const VX::RCPtr<VX::LIBuffer>& payload, uint32_t offset);
    // The offsets of a notification's messages to deliver, the oldest first: the first
    // message, and the older ones merged behind it that fill a gap in the sequence.
    std::vector<uint32_t> ChainToDeliver(const VX::RCPtr<VX::LIBuffer>& payload, int32_t sequence, int32_t count)
        VX_REQUIRES(mNotificationLock);

    const VX::RCPtr<LNetworkConnectionSendBuffer> mMessageBuffer VX_GUARDED_BY(mSendLock);
    std::atomic<ZVDK_ParamCallback> mParamCallback{nullptr};
    std::atomic<void*> mParamCallbackContext{nullptr};
    VX::AtomicRCPtr<LNetworkConnection> mNetworkConnection;
    const VX::RCPtr<VX::LEvent> mRequestEvent;
    std::atomic<int64_t> mClientId{-1};
    std::atomic<bool> mActive{false};
    VX::Mutex mConnectLock;
    VX::Mutex mNotificationLock;
    VX::EventLock mSendLock;
    std::atomic<uint32_t> mLastReplyTime{0};
    std::atomic<uint32_t> mLastAttemptTime{0};
    mutable VX::EventLock mInfoLock;
    std::atomic<bool> mVerified{false};
    std::array<int32_t, LNetworkConnection::ChannelCount> mLastSequence VX_GUARDED_BY(mNotificationLock);
};
