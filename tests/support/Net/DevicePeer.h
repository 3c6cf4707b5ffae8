#pragma once
// A device at the other end of a network connection, in process: it accepts type-2
// connections as a device server would, answers channel 1 Get, Request and Set messages from a
// small parameter table with the pipe-message codec, answers channel 2 on channel 4 and
// channel 3 with its identifier and name, and sends channel 0 notifications. It checks every
// message it receives and counts the malformed ones.
#include "Tesslink/Common/DeviceIdentifier.h"
#include "Tesslink/Common/NetworkConnection.h"
#include "tests/support/Net/FramedPeer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport
{
class DevicePeer
{
public:
    // How channel 1 Gets and channel 3 identity queries are answered.
    enum class Answer
    {
        Normal,
        TwoItems,   // every answer lists its item twice
        KindOne,    // the reply is a Request message
        Short,      // eight bytes; the identity without its name
        LongLength, // the length field one beyond the reply
        KindThree,  // the kind field 3
        NoRecord,   // the header alone
        Silent,     // no reply
    };

    // It answers -3 with the client id and -4 with the claim, and listens on the address and
    // port (0: one that is free).
    DevicePeer(int64_t clientId, bool claim, uint32_t address = FramedPeer::Loopback, uint16_t port = 0);
    ~DevicePeer();
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    // The record a client reaches this peer with: identifier, name, address and port.
    VX::DeviceIdentifier Record() const;
    void SetAnswer(Answer answer);
    void SetValue(int32_t id, int32_t value);
    int32_t Value(int32_t id);
    void SetIdentity(const VX::Variant& identifier, const char* name);

    // Sends a chain of pipe messages (newest first) as one channel 0 notification.
    void Notify(const std::vector<VX::RCPtr<VX::LIBuffer>>& chain);
    // Probes the client on channel 2; its answers on channel 4 are counted.
    void ProbeClient();
    // Closes the connection's sockets and the listener: nothing answers any more.
    void GoSilent();

    size_t Malformed();
    size_t Requests();
    size_t KeepAlives();
    size_t ProbeAnswers();
    // Stream connections that were closed without a greeting (reachability probes).
    size_t BareConnects();
    size_t Connections();
    // Channel 1 replies the client has not acknowledged yet: the next reply would carry them
    // merged behind it.
    uint32_t UnacknowledgedReplies();

    // The handler registered on the peer's channels.
    class Handler;

private:
    void AcceptLoop();
    void OnMessage(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                   int32_t channel, int32_t sequence, int32_t count);
    void TakeRequest(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                     uint32_t offset);
    void AnswerGet(const VX::RCPtr<LNetworkConnection>& connection, int32_t code, const VX::Variant& payload);
    void StopListening();
    // One of the counters below, read under the lock.
    size_t Counter(const size_t& counter);

    std::unique_ptr<FramedPeer> mFramed;
    const uint32_t mAddress;
    uint16_t mPort;
    std::mutex mLock;
    bool mStopping = false;
    Answer mAnswer = Answer::Normal;
    std::map<int32_t, VX::Variant> mTable;
    VX::Variant mIdentifier;
    std::string mName = "Peer pedal";
    std::vector<VX::RCPtr<LNetworkConnection>> mConnections;
    // The sequence of the last channel 1 frame taken, per connection.
    std::map<const LNetworkConnection*, int32_t> mLastRequestSequence;
    VX::RCPtr<Handler> mHandler;
    size_t mMalformed = 0;
    size_t mRequests = 0;
    size_t mKeepAlives = 0;
    size_t mProbeAnswers = 0;
    size_t mBareConnects = 0;
    std::thread mAcceptThread;
};

// One pipe message with a ParamValues payload of one item: a notification of the value.
VX::RCPtr<VX::LIBuffer> ValueNotification(int32_t id, const VX::Variant& value);
}
