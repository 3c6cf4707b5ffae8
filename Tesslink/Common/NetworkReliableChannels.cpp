// The reliable channels of a connection whose slot 0 is a datagram socket (channels 0 and 1):
// what arrives is taken in sequence or refused, what is sent stays queued until acknowledged,
// and the service pass keeps both sides moving.
#include "Platform/Core/TimeApi.h"
#include "Tesslink/Common/NetworkCallbacker.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{
struct ControlValue
{
    uint32_t channel;
    int32_t value;
};

// The (channel, sequence) pair of an acknowledgement or resend request; false for a short
// payload or a channel that does not exist, which are dropped.
bool ReadControl(const LNetworkConnectionSendBuffer& frame, ControlValue& control)
{
    if (frame.GetLength() < LNetworkConnection::ControlPayload)
        return false;
    std::memcpy(&control, frame.GetData(), sizeof control);
    return control.channel < LNetworkConnection::ChannelCount;
}
}

bool LNetworkConnection::Admit(const LNetworkConnectionSendBuffer& frame)
{
    const MessageHeader& header = frame.Header();
    uint32_t channel = header.channel;
    if (channel == AcknowledgeChannel || channel == ResendChannel)
    {
        ControlValue control{};
        if (!ReadControl(frame, control))
            return false;
        mLastReceivedSequence[channel].exchange(header.sequence);
        (channel == AcknowledgeChannel ? mLastAckReceived : mNackReceived)[control.channel].exchange(control.value);
        mServiceEvent->Set();
        return false;
    }
    if (!IsReliable(channel))
    {
        mLastReceivedSequence[channel].exchange(header.sequence);
        return true;
    }
    // The service pass is woken only once what it acts on is recorded: woken earlier, it could
    // run before the record and leave the acknowledgement to its next periodic pass.
    // Sequences compare as serial numbers, so that a channel goes on past the wrap.
    int32_t last = mLastReceivedSequence[channel];
    int32_t ahead = SequenceDistance(last, header.sequence);
    if (ahead <= 0)
    {
        // A repeat: the peer sends again what this side took, so it may not have heard that.
        mAckAgain[channel].exchange(true);
        mServiceEvent->Set();
        return false;
    }
    // The frame covers its own sequence and the `mergedCount` before it.
    if (static_cast<uint32_t>(ahead - 1) > header.mergedCount)
    {
        // A frame is missing: ask for it once, and take nothing until it came.
        int32_t next = SequenceAfter(last);
        if (mNackToSend[channel] != next)
            mNackToSend[channel].exchange(next);
        mServiceEvent->Set();
        return false;
    }
    mLastReceivedSequence[channel].exchange(header.sequence);
    mServiceEvent->Set();
    return true;
}

void LNetworkConnection::Abandon(uint32_t channel)
{
    if (IsReliable(channel))
        End(NETWORK_RECEIVE_FAILED);
}

int32_t LNetworkConnection::SendReliable(LNetworkSocket& socket, const LNetworkConnectionSendBuffer& frame,
                                         uint32_t channel)
{
    uint32_t length = frame.GetLength();
    if (length == 0)
        return NETWORK_SEND_FAILED;
    uint32_t fragments = static_cast<uint32_t>((uint64_t{length} + ReliablePayload - 1) / ReliablePayload);
    uint32_t share = length / fragments;
    uint32_t firstShare = share + length % fragments;

    VX::CAutoEventLock guard(&mQueueLock);
    auto& queue = mUnackedQueues[channel];
    if (queue.size() + fragments > GetQueueCap())
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    // Every buffer the message needs is had before any fragment is queued, so that a message
    // goes into the queue whole or not at all. A pooled buffer keeps its block while it fits
    // (SetLength rather than Allocate), so that the steady state allocates nothing.
    try
    {
        queue.reserve(queue.size() + fragments);
        while (mFreeBuffers.size() < fragments)
            mFreeBuffers.emplace_back(new LNetworkConnectionSendBuffer(0));
        for (uint32_t index = 0; index < fragments; ++index)
            mFreeBuffers[mFreeBuffers.size() - 1 - index]->SetLength(index == 0 ? firstShare : share);
    }
    catch (const std::bad_alloc&)
    {
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    const auto* source = static_cast<const uint8_t*>(frame.GetData());
    for (uint32_t index = 0; index < fragments; ++index)
    {
        VX::RCPtr<LNetworkConnectionSendBuffer> fragment = std::move(mFreeBuffers.back());
        mFreeBuffers.pop_back();
        uint32_t fragmentLength = fragment->GetLength();
        MessageHeader& header = fragment->Header();
        std::memcpy(&header, &frame.Header(), offsetof(MessageHeader, fragmentIndex));
        header.fragmentIndex = index;
        header.fragmentCount = fragments;
        header.totalSize = header.headerSize + fragmentLength;
        header.sequence = mNextSendSequence[channel];
        std::memcpy(fragment->GetData(), source, fragmentLength);
        source += fragmentLength;
        queue.push_back(std::move(fragment));
        mNextSendSequence[channel].fetch_add(1);
    }
    uint32_t newest = std::max(std::min(static_cast<uint32_t>(queue.size()), mSendWindow[channel]), fragments);
    return SendQueued(socket, channel, newest);
}

int32_t LNetworkConnection::SendQueued(LNetworkSocket& socket, uint32_t channel, uint32_t top)
{
    auto& queue = mUnackedQueues[channel];
    // Index 0 is the newest message, as acknowledgements count back from the next sequence.
    auto at = [&](uint32_t index) -> LNetworkConnectionSendBuffer& { return *queue[queue.size() - 1 - index]; };
    int32_t result = 0;
    while (top > 0)
    {
        // A batch runs from the oldest message still to send towards newer ones while the
        // payloads fit one frame; a fragment or an empty message goes alone.
        uint32_t sum = 0;
        uint32_t container = top - 1;
        for (uint32_t index = top; index-- > 0;)
        {
            LNetworkConnectionSendBuffer& message = at(index);
            sum += message.GetLength();
            bool stop = sum > ReliablePayload || message.Header().fragmentCount > 1 || message.GetLength() == 0;
            if (stop)
            {
                container = index == top - 1 ? index : index + 1;
                break;
            }
            container = index;
        }
        LNetworkConnectionSendBuffer& frame = at(container);
        uint32_t own = frame.GetLength();
        try
        {
            uint32_t merged = 0;
            uint32_t length = own;
            for (uint32_t index = container + 1; index < top; ++index)
                length += at(index).GetLength();
            frame.SetLength(length);
            auto* into = static_cast<uint8_t*>(frame.GetData()) + own;
            for (uint32_t index = container + 1; index < top; ++index, ++merged)
            {
                const LNetworkConnectionSendBuffer& older = at(index);
                std::memcpy(into, older.GetData(), older.GetLength());
                into += older.GetLength();
            }
            MessageHeader& header = frame.Header();
            header.totalSize = header.headerSize + length;
            header.mergedCount = merged;
        }
        catch (const std::bad_alloc&)
        {
            return NETWORK_OBJECT_OUT_OF_MEMORY;
        }
        result = WriteFrame(socket, frame.RawData(), static_cast<int32_t>(frame.Header().totalSize), 0);
        frame.SetLength(own);
        if (result != 0)
            break;
        top = container;
    }
    return result;
}

void LNetworkConnection::Recycle(VX::RCPtr<LNetworkConnectionSendBuffer> buffer)
{
    try
    {
        mFreeBuffers.push_back(std::move(buffer));
    }
    catch (const std::bad_alloc&)
    {
        // No room in the pool's list: the buffer goes back to the heap instead.
    }
}

uint32_t LNetworkConnection::ReleaseThrough(uint32_t channel, int32_t sequence)
{
    auto& queue = mUnackedQueues[channel];
    auto count = static_cast<uint32_t>(queue.size());
    int32_t oldest = SequenceBefore(mNextSendSequence[channel], count);
    // How far the sequence lies past the oldest queued, as a serial number: outside the queue
    // (before its oldest, or never sent) it releases nothing.
    int32_t covered = SequenceDistance(oldest, sequence);
    if (count == 0 || covered < 0 || static_cast<uint32_t>(covered) >= count)
        return 0;
    auto released = static_cast<uint32_t>(covered) + 1;
    for (uint32_t i = 0; i < released; ++i)
        Recycle(std::move(queue[i]));
    queue.erase(queue.begin(), queue.begin() + released);
    return released;
}

VX::RCPtr<LNetworkSocket> LNetworkConnection::ControlSocket() const
{
    switch (mType)
    {
    case StreamOnSlot1:
    case DatagramAndStream:
        return mSockets[1].Load();
    case StreamOnSlot0:
        return mSockets[0].Load();
    default:
        return nullptr;
    }
}

int32_t LNetworkConnection::SendControl(uint32_t controlChannel, uint32_t channel, int32_t value)
{
    VX::RCPtr<LNetworkSocket> socket = ControlSocket();
    if (!socket)
        return 1;
    mControlBuffer->SetLength(ControlPayload);
    ControlValue control{channel, value};
    std::memcpy(mControlBuffer->GetData(), &control, sizeof control);
    MessageHeader& header = mControlBuffer->Header();
    header.channel = controlChannel;
    header.totalSize = MessageHeader::Size + ControlPayload;
    return WriteFrame(*socket, mControlBuffer->RawData(), static_cast<int32_t>(header.totalSize), 0);
}

HRESULT LNetworkConnection::Service()
{
    for (uint32_t channel = 0; channel < ChannelCount; ++channel)
    {
        if (!mReliable[channel])
            continue;
        int32_t failure = 0;
        int32_t whole = mLastWholeSequence[channel];
        bool again = mAckAgain[channel].exchange(false);
        if (SequenceDistance(mLastAckSent[channel], whole) > 0 || again)
        {
            int32_t result = SendControl(AcknowledgeChannel, channel, whole);
            if (result == 0)
                mLastAckSent[channel].exchange(whole);
            failure = result < 0 ? result : 0;
        }
        int32_t resendFrom = mNackToSend[channel];
        if (failure == 0 && resendFrom != mLastNackSent[channel])
        {
            int32_t result = SendControl(ResendChannel, channel, resendFrom);
            if (result == 0)
                mLastNackSent[channel].exchange(resendFrom);
            failure = result < 0 ? result : 0;
        }
        if (failure != 0)
        {
            // A control frame left half written has ended the connection and told everyone.
            if (ControlSocket())
                ReportError(static_cast<NetworkError>(failure));
            return E_FAIL;
        }

        uint32_t queued = 0;
        {
            VX::CAutoEventLock guard(&mQueueLock);
            queued = static_cast<uint32_t>(mUnackedQueues[channel].size());
        }
        uint32_t now = timeGetTime();
        uint32_t elapsed = now - mLastProgressTime[channel];
        uint32_t released = 0;
        {
            VX::CAutoEventLock guard(&mQueueLock);
            released = ReleaseThrough(channel, mLastAckReceived[channel]);
        }
        bool retransmit = false;
        if (released > 0 || queued == 0)
            mLastProgressTime[channel] = now;
        else if (elapsed > AcknowledgeTimeoutMs)
            retransmit = true;
        int32_t refused = mNackReceived[channel];
        if (refused != mNackHandled[channel])
        {
            mNackHandled[channel].exchange(refused);
            retransmit = true;
        }
        if (!retransmit)
            continue;
        VX::RCPtr<LNetworkSocket> socket = FrameSocket(channel);
        if (!socket)
            continue;
        socket->Lock();
        {
            VX::CAutoEventLock guard(&mQueueLock);
            SendQueued(*socket, channel, static_cast<uint32_t>(mUnackedQueues[channel].size()));
            // The next retransmission of a queue that stays stalled comes 50 ms later.
            mLastProgressTime[channel] = now - RetransmitBackoffMs;
        }
        socket->Unlock();
    }
    return S_OK;
}

void LNetworkConnection::ResetChannels()
{
    VX::CAutoEventLock guard(&mQueueLock);
    for (auto& queue : mUnackedQueues)
    {
        for (auto& buffer : queue)
            Recycle(std::move(buffer));
        queue.clear();
    }
    StartSequences(timeGetTime());
}

uint32_t LNetworkConnection::GetPendingCount(uint32_t channel)
{
    if (channel >= ChannelCount)
        return 0;
    VX::CAutoEventLock guard(&mQueueLock);
    return static_cast<uint32_t>(mUnackedQueues[channel].size());
}

int32_t LNetworkConnection::ReleaseAcknowledged(uint32_t channel, int32_t sequence)
{
    if (!IsReliable(channel))
        return E_INVALIDARG;
    VX::CAutoEventLock guard(&mQueueLock);
    return static_cast<int32_t>(ReleaseThrough(channel, sequence));
}
