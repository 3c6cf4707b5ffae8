#include "tests/support/Net/DevicePeer.h"

#include "Tesslink/Common/PipeProtocol.h"

#include <algorithm>
#include <cstring>

namespace TestSupport
{
namespace
{
constexpr int32_t kClientIdParam = -3;
constexpr int32_t kActiveClientParam = -4;

VX::RCPtr<VX::LIBuffer> Bytes(const void* data, uint32_t length)
{
    VX::RCPtr<VX::LIBuffer> buffer = VX::LMessageBuffer::Create(length, false);
    if (length)
        std::memcpy(buffer->GetData(), data, length);
    return buffer;
}

void ParamItem(VX::ParamValues& values, int32_t id, const VX::Variant& index, const VX::Variant& value)
{
    VX::ParamDescriptor descriptor;
    descriptor.id = id;
    descriptor.index = index;
    values.SetParamValue(descriptor, value);
}
}

class DevicePeer::Handler : public LNetworkConnectionCallbackInterface
{
public:
    explicit Handler(DevicePeer* peer) : mPeer(peer) {}
    void OnMessageReceived(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                           int32_t channel, int32_t sequence, int32_t count) override
    {
        mPeer->OnMessage(connection, payload, channel, sequence, count);
    }
    void OnError(const VX::RCPtr<LNetworkConnection>&, NetworkError) override {}

private:
    DevicePeer* mPeer;
};

VX::RCPtr<VX::LIBuffer> ValueNotification(int32_t id, const VX::Variant& value)
{
    VX::ParamValues values;
    ParamItem(values, id, VX::Variant(), value);
    VX::RCPtr<VX::LIBuffer> message;
    BuildSetMessage(ValuesCommand, values, message);
    return message;
}

DevicePeer::DevicePeer(int64_t clientId, bool claim, uint32_t address, uint16_t port)
    : mFramed(new FramedPeer(false, address, port)), mAddress(address), mPort(mFramed->Port()),
      mHandler(new Handler(this))
{
    VX::DeviceIdentifier identifier;
    identifier.SetInstanceLocation(0x0A0B0C0D0E0Full);
    mIdentifier = identifier;
    VX::Variant id;
    id.SetInt64(clientId);
    mTable[kClientIdParam] = id;
    VX::Variant active;
    active.SetBool(claim);
    mTable[kActiveClientParam] = active;
    mAcceptThread = std::thread([this] { AcceptLoop(); });
}

DevicePeer::~DevicePeer()
{
    GoSilent();
    std::vector<VX::RCPtr<LNetworkConnection>> connections;
    {
        std::lock_guard<std::mutex> guard(mLock);
        connections.swap(mConnections);
    }
    for (auto& connection : connections)
    {
        for (int32_t channel = 1; channel <= 4; ++channel)
            connection->RemoveCallback(mHandler, channel);
        connection->ReleaseInternalReferences();
    }
}

VX::DeviceIdentifier DevicePeer::Record() const
{
    VX::DeviceIdentifier record(mIdentifier);
    record.SetName(VX::StringW(mName.c_str()));
    record.SetNetworkAddress(mAddress);
    record.SetNetworkPort(mPort);
    return record;
}

void DevicePeer::SetAnswer(Answer answer)
{
    std::lock_guard<std::mutex> guard(mLock);
    mAnswer = answer;
}

void DevicePeer::SetValue(int32_t id, int32_t value)
{
    std::lock_guard<std::mutex> guard(mLock);
    mTable[id] = VX::Variant(value);
}

int32_t DevicePeer::Value(int32_t id)
{
    std::lock_guard<std::mutex> guard(mLock);
    return mTable[id].GetInt32();
}

void DevicePeer::SetIdentity(const VX::Variant& identifier, const char* name)
{
    std::lock_guard<std::mutex> guard(mLock);
    mIdentifier = identifier;
    mName = name;
}

void DevicePeer::AcceptLoop()
{
    for (;;)
    {
        VX::RCPtr<LNetworkConnection> connection = mFramed->AcceptAny();
        std::lock_guard<std::mutex> guard(mLock);
        if (mStopping)
            return;
        if (!connection)
        {
            ++mBareConnects;
            continue;
        }
        // The first registration starts the receive threads, and a message that comes before
        // its channel's registration is lost: the channel a client opens with goes first (the
        // identity query on a stream connection, a Get on a pair). Its answer waits for the
        // peer's lock, held here until every channel is registered.
        int32_t first = connection->GetType() == LNetworkConnection::DatagramAndStream ? 1 : 3;
        connection->AddCallback(mHandler, first);
        for (int32_t channel = 1; channel <= 4; ++channel)
            if (channel != first)
                connection->AddCallback(mHandler, channel);
        mConnections.push_back(connection);
    }
}

void DevicePeer::StopListening()
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mStopping)
            return;
        mStopping = true;
    }
    // The accept loop blocks in Accept: a bare connect, closed at once, wakes it to see the stop.
    {
        VX::RCPtr<LNetworkSocket> waker(new LNetworkSocket(LNetworkSocket::Stream));
        waker->Connect(mAddress, mPort, true, 0);
    }
    mAcceptThread.join();
    mFramed.reset();
}

void DevicePeer::GoSilent()
{
    StopListening();
    std::lock_guard<std::mutex> guard(mLock);
    for (auto& connection : mConnections)
        connection->Close();
}

void DevicePeer::Notify(const std::vector<VX::RCPtr<VX::LIBuffer>>& chain)
{
    std::vector<uint8_t> bytes;
    for (const auto& message : chain)
    {
        auto* data = static_cast<const uint8_t*>(message->GetData());
        bytes.insert(bytes.end(), data, data + message->GetLength());
    }
    VX::RCPtr<LNetworkConnection> connection;
    {
        std::lock_guard<std::mutex> guard(mLock);
        connection = mConnections.empty() ? nullptr : mConnections.back();
    }
    if (connection)
        connection->Send(Bytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
}

void DevicePeer::ProbeClient()
{
    VX::RCPtr<LNetworkConnection> connection;
    {
        std::lock_guard<std::mutex> guard(mLock);
        connection = mConnections.empty() ? nullptr : mConnections.back();
    }
    if (connection)
        connection->Send(VX::LMessageBuffer::Create(0, false), 2);
}

void DevicePeer::OnMessage(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                           int32_t channel, int32_t sequence, int32_t count)
{
    uint32_t length = payload ? payload->GetLength() : 0;
    if (channel == 2 || channel == 3 || channel == 4)
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (length != 0)
        {
            ++mMalformed;
            return;
        }
        if (channel == 4)
        {
            ++mProbeAnswers;
            return;
        }
        if (channel == 2)
        {
            ++mKeepAlives;
            connection->Send(VX::LMessageBuffer::Create(0, false), 4);
            return;
        }
        if (mAnswer == Answer::Silent)
            return;
        VX::Variant items[2] = {mIdentifier, VX::Variant()};
        items[1].SetString(mName.c_str());
        VX::Variant answer;
        answer.SetArray(items, mAnswer == Answer::Short ? 1 : 2);
        VX::RCPtr<VX::LIBuffer> reply;
        answer.Serialize(reply, 0);
        connection->Send(reply, 3);
        return;
    }
    // Channel 1 as a device server takes it: the frame's newest message first, then the older
    // ones the reliable channel merged behind it. Every message must parse to exactly its own
    // length, and there must be as many as the frame says.
    std::vector<uint32_t> offsets;
    uint32_t offset = 0;
    while (offset < length)
    {
        VX::Variant value;
        HRESULT parsed = ParseMessage(payload, offset, nullptr, &value, nullptr);
        if (parsed < 0)
            break;
        offsets.push_back(offset);
        offset += static_cast<uint32_t>(parsed);
    }
    size_t expected = count > 0 ? static_cast<size_t>(count) + 1 : 1;
    int32_t last = -1;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (offset != length || offsets.size() != expected)
        {
            ++mMalformed;
            return;
        }
        auto known = mLastRequestSequence.find(connection.Get());
        if (known != mLastRequestSequence.end())
            last = known->second;
        mLastRequestSequence[connection.Get()] = sequence;
    }
    // Merged messages the peer already took are repeats; the ones behind a gap are taken,
    // oldest first, before the newest.
    int64_t missed = sequence > last + 1 ? int64_t{sequence} - last - 1 : 0;
    size_t replay = static_cast<size_t>(std::min<int64_t>(missed, static_cast<int64_t>(offsets.size()) - 1));
    for (size_t at = replay; at > 0; --at)
        TakeRequest(connection, payload, offsets[at]);
    TakeRequest(connection, payload, 0);
}

void DevicePeer::TakeRequest(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                             uint32_t offset)
{
    int32_t code = 0;
    uint32_t kind = 0;
    VX::Variant value;
    ParseMessage(payload, offset, &code, &value, &kind);
    if (kind == PipeMessageGet)
        return AnswerGet(connection, code, value);
    std::lock_guard<std::mutex> guard(mLock);
    if (kind == PipeMessageRequest)
    {
        ++mRequests;
        return;
    }
    VX::ParamValues values;
    static_cast<VX::Variant&>(values) = value;
    VX::Variant item;
    VX::Variant index;
    int32_t id = -1;
    if (code != ValuesCommand || values.GetArraySize() != 1 || values.GetAt(0, item, id, index) != 0)
    {
        ++mMalformed;
        return;
    }
    mTable[id] = item;
}

void DevicePeer::AnswerGet(const VX::RCPtr<LNetworkConnection>& connection, int32_t code, const VX::Variant& payload)
{
    std::lock_guard<std::mutex> guard(mLock);
    VX::ParamValues values;
    if (code == RangesCommand || code == DescriptorsCommand)
    {
        std::vector<VX::ParamValue> all;
        for (const auto& [id, value] : mTable)
            if (id >= 0)
                all.push_back(VX::ParamValue{id, VX::Variant(), value});
        values.SetFromArray(all.data(), static_cast<uint32_t>(all.size()));
    }
    else if (code < 0 && code != kClientIdParam && code != kActiveClientParam)
    {
        ++mMalformed;
        return;
    }
    else
    {
        VX::ParamValue item{code, payload, mTable[code]};
        VX::ParamValue twice[2] = {item, item};
        values.SetFromArray(twice, mAnswer == Answer::TwoItems ? 2 : 1);
    }
    if (mAnswer == Answer::Silent)
        return;
    VX::RCPtr<VX::LIBuffer> reply;
    BuildPipeMessage(mAnswer == Answer::KindOne ? PipeMessageRequest : PipeMessageSet, ValuesCommand, values, reply);
    auto* header = static_cast<PipeMessageHeader*>(reply->GetData());
    switch (mAnswer)
    {
    case Answer::Short:
        reply->SetLength(8);
        break;
    case Answer::LongLength:
        header->length = reply->GetLength() + 1;
        break;
    case Answer::KindThree:
        header->kind = PipeMessageInvalid;
        break;
    case Answer::NoRecord:
        header->length = kPipeMessageHeaderSize;
        reply->SetLength(kPipeMessageHeaderSize);
        break;
    default:
        break;
    }
    connection->Send(reply, 1);
}

size_t DevicePeer::Counter(const size_t& counter)
{
    std::lock_guard<std::mutex> guard(mLock);
    return counter;
}
size_t DevicePeer::Malformed()
{
    return Counter(mMalformed);
}
size_t DevicePeer::Requests()
{
    return Counter(mRequests);
}
size_t DevicePeer::KeepAlives()
{
    return Counter(mKeepAlives);
}
size_t DevicePeer::ProbeAnswers()
{
    return Counter(mProbeAnswers);
}
size_t DevicePeer::BareConnects()
{
    return Counter(mBareConnects);
}
size_t DevicePeer::Connections()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mConnections.size();
}
uint32_t DevicePeer::UnacknowledgedReplies()
{
    std::lock_guard<std::mutex> guard(mLock);
    uint32_t pending = 0;
    for (auto& connection : mConnections)
        pending += connection->GetPendingCount(1);
    return pending;
}
}
