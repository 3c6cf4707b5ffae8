/*
 * Reaches a device over the network through one shared connection object. The get and set methods
 * build a message in Transmit, which sends it alone or waits for the reply; Exchange checks and
 * unpacks that reply. In the other direction the connection calls OnMessageReceived, which works
 * out which notifications of a payload are still undelivered and passes them to DeliverMessage.
 * Connect must store the client id before values can flow, because they reach the callback only
 * after a claim carrying that id. A failed exchange or probe ends in Disconnect, which also gives
 * back the references the registrations hold.
 */
#include "Tesslink/Common/DeviceNetwork.h"

#include "Platform/Core/TimeApi.h"
#include "Platform/Core/WinError.h"
#include "Tesslink/Common/PipeProtocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kClientIdParam = -3;
constexpr int32_t kActiveClientParam = -4;
constexpr int32_t kConnectionStateParam = -2;
// 8 bytes of client id followed by 4 bytes of result, as DeliverMessage reads them.
constexpr uint32_t kClaimBlobBytes = 12;

// Shared by the probes of all network devices, so the choice of probe in Probe depends on their
// total and not on one device's count.
std::atomic<uint32_t> sProbeCount{0};

// Probes, probe replies and identity requests carry no content: the channel alone says what is
// meant.
VX::RCPtr<VX::LIBuffer> EmptyMessage()
{
    return VX::LMessageBuffer::Create(0, false);
}

// Whether a record's address and port name a device: the socket layer would take address 0
// for this machine's own and port 0 for its default port, where another device may listen.
bool NamesADevice(uint32_t address, uint16_t port)
{
    return address != 0 && port != 0;
}

// A stream connect to the address and port, given up after 2 s.
bool ProbeReachable(uint32_t address, uint16_t port)
{
    if (!NamesADevice(address, port))
        return false;
    // A socket of its own, so success shows only that something accepts streams there, not that
    // the device's connection still works.
    VX::RCPtr<LNetworkSocket> socket;
    LNetworkSocket::Create(socket, LNetworkSocket::Stream);
    return socket && socket->Connect(address, port, false, LNetworkConnection::ConnectTimeoutMicroseconds) == 0;
}

uint32_t Later(uint32_t a, uint32_t b)
{
    // The signed difference keeps the order right when the millisecond timer wraps: for a = 5 and
    // b = 0xFFFFFFFE it is 7, so a is later. This holds while the two times are less than 2^31 ms,
    // about 24 days, apart.
    return static_cast<int32_t>(a - b) > 0 ? a : b;
}
}

LDeviceNetwork::LDeviceNetwork(const VX::DeviceIdentifier& record)
    : LDeviceBase(record), mMessageBuffer(new LNetworkConnectionSendBuffer(MessageBufferBytes)),
      mRequestEvent(new VX::LEvent())
{
    // The base keeps the names for its server to give; a remote device's come with its record.
    LDeviceBase::SetDeviceInfo(record);
    VX::CAutoLock guard(&mNotificationLock);
    // A placeholder: Connect sets the real starting point when it creates a connection.
    mLastSequence.fill(-1);
}

LDeviceNetwork::~LDeviceNetwork()
{
    // Does nothing if the connection has already been taken out.
    Disconnect();
}

void LDeviceNetwork::RemoveRegistrations(const VX::RCPtr<LNetworkConnection>& connection)
{
    // Mirrors the loop in Connect: each registration that was really added took one internal
    // reference, and only one that is really removed gives it back, so the count stays balanced.
    for (int32_t channel : {NotificationChannel, ProbeChannel})
        if (connection->RemoveCallback(this, channel) == S_OK)
            DropInternalReference();
}

HRESULT LDeviceNetwork::ReleaseInternalReferences()
{
    // Must come first: the registrations hold internal references of their own, which only
    // removing them gives back.
    Disconnect();
    return LDeviceBase::ReleaseInternalReferences();
}

int32_t LDeviceNetwork::Disconnect()
{
    VX::RCPtr<LNetworkConnection> connection;
    {
        // Connect can get here with this lock already held by its own thread, through IsConnected
        // or a failed request, so the lock has to be one that a thread can take again.
        VX::CAutoLock guard(&mConnectLock);
        // The exchange lets just one of several callers have the connection; the others see null
        // and return 0, so the registrations are removed once.
        connection = mNetworkConnection.Exchange(nullptr);
        if (!connection)
            return 0;
        // Closed under the lock, so that a Connect on another thread cannot open a new connection
        // before the old one is closed.
        connection->Close();
    }
    // Removing a registration waits for its callback in progress, which may itself be
    // disconnecting or releasing this device: no lock of the device is held meanwhile, and a
    // callback's own registration is let go without waiting for itself.
    RemoveRegistrations(connection);
    return 0;
}

uint32_t LDeviceNetwork::GetTimeSinceActivity() const
{
    // Attempts count as activity as well as replies, so a silent device is not probed again on
    // every call. The unsigned subtraction stays right across a timer wrap.
    return timeGetTime() - Later(mLastReplyTime.load(), mLastAttemptTime.load());
}

bool LDeviceNetwork::IsConnected(bool check, uint32_t maximumAgeMs)
{
    VX::RCPtr<LNetworkConnection> connection = mNetworkConnection.Load();
    if (!connection)
        return false;
    // With an age of 500, a message 200 ms ago is proof enough and nothing is sent. Without check,
    // holding a connection object suffices.
    if (!check || GetTimeSinceActivity() <= maximumAgeMs)
        return true;
    // Stamped before the probe, so callers that ask meanwhile with a large enough age return at
    // once instead of probing too.
    mLastAttemptTime.store(timeGetTime());
    if (!connection->IsConnected() || !Probe(connection))
    {
        // A question with an effect: a failed probe takes the connection down, which may wait for
        // a callback in progress.
        Disconnect();
        return false;
    }
    mLastReplyTime.store(timeGetTime());
    return true;
}

bool LDeviceNetwork::Probe(const VX::RCPtr<LNetworkConnection>& connection)
{
    // Every KeepAliveEvery-th probe makes a round trip on the connection itself; the rest only
    // test whether the address accepts a stream.
    if (++sProbeCount % KeepAliveEvery == 0)
    {
        VX::RCPtr<VX::LIBuffer> reply;
        return connection->SendAndWaitForReply(EmptyMessage(), ProbeChannel, &reply, ProbeReplyChannel, ReplyTimeoutMs,
                                               mRequestEvent) == 0;
    }
    uint32_t address = GetNetworkAddress();
    auto port = static_cast<uint16_t>(GetNetworkPort());
    // A second try keeps one failed attempt from ending the connection; an unreachable device can
    // thus hold the caller for about 4 s.
    return ProbeReachable(address, port) || ProbeReachable(address, port);
}

int32_t LDeviceNetwork::Connect(ZVDK_ParamCallback callback, void* context)
{
    VX::CAutoLock guard(&mConnectLock);
    if (!callback)
        return ConnectFailed;
    // Age 0 accepts practically no earlier activity as proof. When the answer is false no
    // connection is left: there was none, or IsConnected has just ended it.
    if (IsConnected(true, 0))
        return AlreadyConnected;
    if (!mNetworkConnection.Load())
    {
        if (!NamesADevice(GetNetworkAddress(), static_cast<uint16_t>(GetNetworkPort())))
            return ConnectFailed;
        mNetworkConnection.Store(LNetworkConnection::Create(
            GetNetworkAddress(), static_cast<uint16_t>(GetNetworkPort()), LNetworkConnection::DatagramAndStream));
        // A new connection numbers its notifications afresh: a gap is measured from its start.
        VX::CAutoLock notifications(&mNotificationLock);
        // One before the first number, so the first notification is at distance 1 and shows no
        // gap. If the third arrives first, the distance is 3 and two count as missed.
        mLastSequence.fill(SequenceBefore(LNetworkConnection::GetFirstSequence()));
    }
    VX::RCPtr<LNetworkConnection> connection = mNetworkConnection.Load();
    if (!connection)
        return ConnectFailed;
    // Stored before the registrations are added, since a notification may arrive as soon as the
    // first one exists.
    mParamCallback.store(callback);
    mParamCallbackContext.store(context);
    // A registration holds the device: it counts as an internal reference, which the last
    // release of the device's users takes back by disconnecting.
    for (int32_t channel : {NotificationChannel, ProbeChannel})
        if (connection->AddCallback(this, channel) == S_OK)
            AddInternalReference();

    VX::ParamDescriptor descriptor;
    VX::Variant answer;
    descriptor.id = kClientIdParam;
    if (GetParamValue(&descriptor, &answer) < 0)
        return ConnectFailed;
    // DeliverMessage drops claims for any other id, so this is stored before the active client is
    // asked for.
    mClientId.store(answer.GetInt64());
    descriptor.id = kActiveClientParam;
    if (GetParamValue(&descriptor, &answer) < 0)
        return ConnectFailed;
    mVerified.store(true);
    // The connection stays up in both cases; the second result says only that the active-client
    // answer was not true.
    return IsTrueAnswer(answer) ? ZVDK_OK : ZVDK_NOT_ANNOUNCED;
}

int32_t LDeviceNetwork::SendMessage(const VX::RCPtr<VX::LIBuffer>& message)
{
    VX::RCPtr<LNetworkConnection> connection = mNetworkConnection.Load();
    if (!connection)
        return ZVDK_NOT_CONNECTED;
    mLastAttemptTime.store(timeGetTime());
    // Success means handed to the connection: no reply is awaited, so only the attempt time moves
    // and not the reply time.
    return connection->Send(message, RequestChannel) == 0 ? 0 : ExchangeFailed;
}

int32_t LDeviceNetwork::SendRequest(const VX::RCPtr<VX::LIBuffer>& message, VX::RCPtr<VX::LIBuffer>* reply)
{
    // Having no connection is kept apart from a failed exchange, because Transmit disconnects only
    // for the latter.
    VX::RCPtr<LNetworkConnection> connection = mNetworkConnection.Load();
    if (!connection)
        return ZVDK_NOT_CONNECTED;
    mLastAttemptTime.store(timeGetTime());
    if (connection->SendAndWaitForReply(message, RequestChannel, reply, RequestChannel, ReplyTimeoutMs,
                                        mRequestEvent) != 0)
        return ExchangeFailed;
    mLastReplyTime.store(timeGetTime());
    return 0;
}

int32_t LDeviceNetwork::Transmit(uint32_t kind, int32_t code, const VX::Variant& payload,
                                 VX::RCPtr<VX::LIBuffer>* reply)
{
    int32_t result;
    {
        // Held from building the message until it is sent or answered: the buffer and the request
        // event are shared, so a second request would overwrite the first.
        VX::CAutoEventLock guard(&mSendLock);
        VX::RCPtr<VX::LIBuffer> message(mMessageBuffer);
        // Nothing has been sent at this point, so the connection is kept.
        if (BuildPipeMessage(kind, code, payload, message) < 0)
            return E_FAIL;
        result = reply ? SendRequest(message, reply) : SendMessage(message);
    }
    // Disconnecting takes the connect lock, which a connecting thread holds while it waits for
    // the send lock: never take it with the send lock held.
    if (result == ExchangeFailed)
        Disconnect();
    return result;
}

int32_t LDeviceNetwork::Request(int32_t code, const VX::Variant* payload)
{
    return Transmit(PipeMessageRequest, code, payload ? *payload : VX::Variant(), nullptr);
}

int32_t LDeviceNetwork::SetParamValue(const VX::ParamDescriptor* descriptor, const VX::Variant* value)
{
    if (!descriptor)
        return E_INVALIDARG;
    VX::ParamValues values;
    // Sent as a list of one entry, under the same command as the value notifications. A result of
    // 0 means sent, not that the device accepted the value.
    values.SetParamValue(*descriptor, value ? *value : VX::Variant());
    return Transmit(PipeMessageSet, ValuesCommand, values, nullptr);
}

int32_t LDeviceNetwork::Exchange(int32_t code, const VX::Variant& payload, VX::Variant& values)
{
    VX::RCPtr<VX::LIBuffer> reply;
    int32_t result = Transmit(PipeMessageGet, code, payload, &reply);
    if (result != 0)
    {
        values.Clear();
        return result;
    }
    // A missing reply counts as size 0 and fails the same check as one too short for a header.
    uint32_t size = reply ? reply->GetLength() : 0;
    if (size < kPipeMessageHeaderSize)
    {
        values.Clear();
        return ExchangeFailed;
    }
    PipeMessageHeader header;
    std::memcpy(&header, reply->GetData(), sizeof(header));
    // The header may claim less than what arrived, never more, so the record read below stays
    // inside the reply.
    if (header.length > size || header.kind != PipeMessageSet)
    {
        values.Clear();
        return ExchangeFailed;
    }
    // Without a record nothing was answered; the caller's value stays.
    if (header.length < kPipeMessageHeaderSize + 4)
        return E_FAIL;
    HRESULT read = values.Deserialize(static_cast<const uint8_t*>(reply->GetData()) + kPipeMessageHeaderSize,
                                      header.length - kPipeMessageHeaderSize);
    // Success is the whole message's length, a positive number and not 0, so callers must test for
    // a negative result.
    return read < 0 ? read : static_cast<int32_t>(header.length);
}

int32_t LDeviceNetwork::GetParamRanges(const VX::Variant* ranges, VX::Variant* paramValues)
{
    if (!paramValues)
        return E_INVALIDARG;
    return Exchange(RangesCommand, ranges ? *ranges : VX::Variant(), *paramValues);
}

int32_t LDeviceNetwork::GetParamValues(const VX::Variant* descriptors, VX::Variant* paramValues)
{
    if (!paramValues)
        return E_INVALIDARG;
    return Exchange(DescriptorsCommand, descriptors ? *descriptors : VX::Variant(), *paramValues);
}

int32_t LDeviceNetwork::GetParamValue(const VX::ParamDescriptor* descriptor, VX::Variant* value)
{
    if (!descriptor || !value)
        return E_INVALIDARG;
    VX::ParamValues values;
    // The parameter id itself travels as the command and the index as the payload, unlike the list
    // requests, which use fixed commands.
    int32_t result = Exchange(descriptor->id, descriptor->index, values);
    // Cleared before the result is looked at, so a failure never leaves an old value with the
    // caller.
    value->Clear();
    if (result == ZVDK_NOT_CONNECTED)
        return result;
    // Failures other than a missing connection, parse errors included, become ExchangeFailed here.
    if (result < 0 || values.GetArraySize() != 1)
        return ExchangeFailed;
    VX::Variant item;
    // An item is a list of three with the value first; for any other shape the caller's value
    // stays empty.
    if (values.GetArrayElement(0, item) == 0 && item.GetArraySize() == 3)
        item.GetArrayElement(0, *value);
    return result;
}

void LDeviceNetwork::SetDeviceInfo(const VX::DeviceIdentifier& record)
{
    VX::CAutoEventLock guard(&mInfoLock);
    LDeviceBase::SetDeviceInfo(record);
}

bool LDeviceNetwork::IsSameDevice(const VX::DeviceIdentifier& record) const
{
    // Held for the comparison and the possible update together, which is why the update below
    // calls the base method and not SetDeviceInfo, which takes this lock itself.
    VX::CAutoEventLock guard(&mInfoLock);
    VX::DeviceIdentifier own = GetIdentifier();
    // Compares the identifier lists alone. A different list still matches when address and port
    // are equal.
    if (static_cast<const VX::Variant&>(own) == static_cast<const VX::Variant&>(record))
        return true;
    if (own.GetNetworkAddress() != record.GetNetworkAddress() || own.GetNetworkPort() != record.GetNetworkPort())
        return false;
    // A device known only by its address takes the record that names it.
    if (own.GetInstanceLocation() == 1)
        const_cast<LDeviceNetwork*>(this)->LDeviceBase::SetDeviceInfo(record);
    return true;
}

HRESULT LDeviceNetwork::RefreshDeviceInfo(VX::DeviceIdentifier& record)
{
    VX::DeviceIdentifier own;
    {
        // Only the copy is made under the lock, since the exchange below may wait for the whole
        // reply timeout.
        VX::CAutoEventLock guard(&mInfoLock);
        own = GetIdentifier();
    }
    record = own;
    VX::RCPtr<LNetworkConnection> connection = mNetworkConnection.Load();
    // An unconnected device is asked over a temporary connection that is never stored, so it gets
    // no registrations and needs no Disconnect.
    if (!connection && NamesADevice(own.GetNetworkAddress(), static_cast<uint16_t>(own.GetNetworkPort())))
        connection = LNetworkConnection::Create(own.GetNetworkAddress(), static_cast<uint16_t>(own.GetNetworkPort()),
                                                LNetworkConnection::StreamOnSlot1);
    if (!connection)
        return E_FAIL;
    VX::RCPtr<VX::LIBuffer> reply;
    int32_t exchanged = connection->SendAndWaitForReply(EmptyMessage(), IdentityChannel, &reply, IdentityChannel,
                                                        ReplyTimeoutMs, mRequestEvent);
    // Ends this method's hold as soon as the reply is in; a connected device keeps its connection
    // through its own member.
    connection = nullptr;
    if (exchanged != 0 || !reply)
        return E_FAIL;
    VX::Variant answer;
    if (answer.Deserialize(reply->GetData(), reply->GetLength()) < 0 || answer.GetArraySize() != 2)
        return E_FAIL;
    VX::Variant identifier;
    VX::Variant name;
    answer.GetArrayElement(0, identifier);
    answer.GetArrayElement(1, name);
    // Replaces the identifier list only; the other fields of the record stay as copied from the
    // held one.
    static_cast<VX::Variant&>(record) = identifier;
    record.SetName(name.GetStringPtr() ? VX::StringW(name.GetStringPtr()) : VX::StringW());
    // Something else may now answer at this address. Its identity is refused and the caller gets
    // the held record back.
    if (static_cast<const VX::Variant&>(record) != static_cast<const VX::Variant&>(own))
    {
        record = own;
        return E_FAIL;
    }
    // An unchanged record gives 0 the first time the device is verified and 1 after that; a
    // successful Connect counts as verification too.
    bool wasVerified = mVerified.exchange(true);
    bool same = record.GetName() == own.GetName() && record.GetNetworkAddress() == own.GetNetworkAddress() &&
                record.GetNetworkPort() == own.GetNetworkPort() &&
                record.GetManufacturerName() == own.GetManufacturerName() &&
                record.GetProductName() == own.GetProductName();
    if (same)
        return wasVerified ? 1 : 0;
    SetDeviceInfo(record);
    return 0;
}

void LDeviceNetwork::OnMessageReceived(const VX::RCPtr<LNetworkConnection>& connection,
                                       const VX::RCPtr<VX::LIBuffer>& payload, int32_t channel, int32_t sequence,
                                       int32_t count)
{
    // Any incoming message proves the peer alive, which spares IsConnected a probe.
    mLastReplyTime.store(timeGetTime());
    if (channel == ProbeChannel)
    {
        // The peer's counterpart to the round trip in Probe, which waits for its answer on this
        // same reply channel.
        connection->Send(EmptyMessage(), ProbeReplyChannel);
        return;
    }
    if (channel != NotificationChannel || !payload || payload->GetLength() == 0)
        return;
    // Offsets into the payload, not copies; the payload must outlive the loop below.
    std::vector<uint32_t> messages;
    {
        VX::CAutoLock guard(&mNotificationLock);
        messages = ChainToDeliver(payload, sequence, count);
    }
    // No lock of the device is held while the callback runs: it may disconnect or release
    // the device. Calls for the channel come one at a time, on the registration's thread.
    for (uint32_t offset : messages)
        DeliverMessage(payload, offset);
}

std::vector<uint32_t> LDeviceNetwork::ChainToDeliver(const VX::RCPtr<VX::LIBuffer>& payload, int32_t sequence,
                                                     int32_t count)
{
    const void* data = payload->GetData();
    uint32_t size = payload->GetLength();
    uint32_t kind = 0;
    int32_t code = 0;
    uint32_t length = 0;
    // A refused payload leaves the last sequence as it was, so its number counts as missed when
    // the next one arrives.
    if (ParseMessageHeader(data, size, 0, kind, code, length) != 0 || length < kPipeMessageHeaderSize || length > size)
        return {};
    // The payload holds the newest message first and earlier ones behind it. With last = 10,
    // sequence = 13 and count = 5, two were missed and replay is 2; for lengths 40 and 30 the
    // older ones start at 40 and 70, and the result is 70, 40, 0.
    int32_t last = mLastSequence[NotificationChannel];
    int64_t replay = 0;
    // Sequences compare as serial numbers: they go on past the wrap.
    if (int32_t ahead = SequenceDistance(last, sequence); ahead > 1)
    {
        int64_t missed = ahead - 1;
        int64_t merged = count;
        if (merged < 0)
        {
            // Each fragment of a reassembled frame used a sequence number of its own.
            if (missed >= -merged)
                missed += merged;
            // Makes the minimum below 0, so a reassembled frame delivers its newest message alone.
            merged = 0;
        }
        replay = std::min(missed, merged);
    }
    // Every entry of the chain takes at least a header's bytes, so the payload bounds the
    // replay whatever the counts claim; a length field below a header (the chain's end among
    // them) ends the chain.
    replay = std::min<int64_t>(replay, size / kPipeMessageHeaderSize);
    std::vector<uint32_t> older;
    older.reserve(static_cast<size_t>(std::max<int64_t>(replay, 0)));
    uint32_t offset = length;
    while (static_cast<int64_t>(older.size()) < replay && offset < size)
    {
        if (ParseMessageHeader(data, size, offset, kind, code, length) != 0 || length < kPipeMessageHeaderSize)
            break;
        older.push_back(offset);
        offset += length;
    }
    // The oldest first, the newest last.
    std::reverse(older.begin(), older.end());
    older.push_back(0);
    mLastSequence[NotificationChannel] = sequence;
    return older;
}

void LDeviceNetwork::DeliverMessage(const VX::RCPtr<VX::LIBuffer>& payload, uint32_t offset)
{
    int32_t code = 0;
    uint32_t kind = 0;
    VX::ParamValues values;
    if (ParseMessage(payload, offset, &code, &values, &kind) < 0 || kind != PipeMessageSet || code != ValuesCommand)
        return;
    ZVDK_ParamCallback callback = mParamCallback.load();
    VX::Variant device = GetIdentifier();
    VX::Variant value;
    VX::Variant index;
    int32_t id = -1;
    // A single item with the active-client id is a claim and is handled here; it never reaches the
    // callback in this form.
    if (values.GetArraySize() == 1 && values.GetAt(0, value, id, index) == 0 && id == kActiveClientParam)
    {
        int64_t client = 0;
        bool granted = false;
        if (value.GetType() == VX::VariantType::List)
        {
            // In list form the client id comes first and the result second.
            VX::Variant item;
            value.GetArrayElement(0, item);
            client = item.GetInt64();
            value.GetArrayElement(1, item);
            granted = IsTrueAnswer(item);
        }
        else
        {
            // Peer data: a claim too short to hold a client id and a result is ignored.
            uint32_t blobSize = 0;
            const void* blob = value.GetBlob(blobSize);
            if (!blob || blobSize < kClaimBlobBytes)
                return;
            int32_t result = 0;
            // Copied bytewise because a blob promises no alignment.
            std::memcpy(&client, blob, 8);
            std::memcpy(&result, static_cast<const uint8_t*>(blob) + 8, 4);
            granted = result != 0;
        }
        // Claims by other clients are dropped without telling the callback.
        if (client != mClientId.load())
            return;
        // Set for a refused claim as well: the claim opens the way for values, and the notice
        // tells the callback the outcome as parameter -2 with value 1 or 0.
        mActive.store(true);
        VX::ParamDescriptor state;
        state.id = kConnectionStateParam;
        VX::ParamValues notice;
        notice.SetParamValue(state, VX::Variant(granted ? 1 : 0));
        if (callback)
            callback(mParamCallbackContext.load(), &device, &notice);
        return;
    }
    // Values that arrive before this client's claim are dropped.
    if (mActive.load() && callback)
        callback(mParamCallbackContext.load(), &device, &values);
}

void LDeviceNetwork::OnError(const VX::RCPtr<LNetworkConnection>& connection, NetworkError)
{
    VX::CAutoLock guard(&mNotificationLock);
    // Only closes: the connection and its registrations stay in place until a Disconnect, such as
    // the one IsConnected makes after a failed check. The connect lock is not taken, since a
    // connecting thread may hold it while waiting for a reply.
    connection->Close();
}
