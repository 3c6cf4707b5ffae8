#include "Tesslink/Common/NetworkFrameReader.h"

#include "Tesslink/Common/NetworkError.h"

#include <algorithm>
#include <new>

namespace
{
constexpr uint32_t kHeader = NetworkMessageHeader::Size;
constexpr uint32_t kTagSize = NetworkMessageHeader::Tag.size();
// The bytes of a header that tell whether it can start a frame: tag, sizes, version, flags.
constexpr uint32_t kCheckedHeader = 32;

// Whether an end of the tag is also a beginning of it, so that a second tag could begin inside
// the first.
constexpr bool TagOverlapsItself()
{
    const auto& tag = NetworkMessageHeader::Tag;
    for (uint32_t shift = 1; shift < kTagSize; ++shift)
    {
        bool same = true;
        for (uint32_t i = 0; shift + i < kTagSize && same; ++i)
            same = tag[shift + i] == tag[i];
        if (same)
            return true;
    }
    return false;
}
// Where a tag whose header fails the check stands, no other frame begins before its end.
static_assert(!TagOverlapsItself(), "the search goes on past a whole tag");
}

NetworkFrameReader::NetworkFrameReader(uint32_t poolSize, uint32_t frameCap, Admission* admission, uint32_t heldCap)
    : mFrameCap(frameCap), mAdmission(admission), mHeldCap(heldCap)
{
    mPool.reserve(poolSize);
    for (uint32_t i = 0; i < poolSize; ++i)
        mPool.emplace_back(new LNetworkConnectionSendBuffer(BufferPayload));
}

bool NetworkFrameReader::NeedsInput() const
{
    if (!mCurrent)
        return true;
    switch (mState)
    {
    case Searching:
        return mHeld - mStart < kTagSize;
    case Validating:
        return mHeld - mStart < kCheckedHeader;
    case FixedHeader:
        return mHeld < kHeader;
    case LongHeader:
        return mHeld < mCurrent->Header().headerSize;
    case Payload:
        return mExtra < PayloadLength();
    case Skipping:
        return mHeld == mStart;
    }
    return true;
}

int32_t NetworkFrameReader::Advance(Source& source, VX::RCPtr<LNetworkConnectionSendBuffer>& message)
{
    message = nullptr;
    try
    {
        if (mOverrun || (!mCurrent && !TakeBuffer()))
        {
            mOverrun = true;
            return NETWORK_OBJECT_OUT_OF_MEMORY;
        }
        return Step(source, message);
    }
    catch (const std::bad_alloc&)
    {
        // A frame the heap cannot hold: nothing further on this stream can be trusted to line up.
        mCurrent = nullptr;
        for (auto& reassembly : mReassemblies)
            reassembly = nullptr;
        return NETWORK_RECEIVE_FAILED;
    }
}

void NetworkFrameReader::DropPartialFrame()
{
    mCurrent = nullptr;
    mHeld = 0;
    mStart = 0;
    mExtra = 0;
    mSkip = 0;
    mState = Searching;
}

int32_t NetworkFrameReader::Step(Source& source, VX::RCPtr<LNetworkConnectionSendBuffer>& message)
{
    if (mState == Payload)
    {
        int32_t received = 0;
        int32_t result = source.Receive(static_cast<uint8_t*>(mCurrent->GetData()) + mExtra,
                                        static_cast<int32_t>(PayloadLength() - mExtra), received);
        if (result != 0)
            return result;
        mExtra += static_cast<uint32_t>(received);
    }
    else if (int32_t result = ReadRaw(source); result != 0)
    {
        return result;
    }

    for (;;)
    {
        uint8_t* raw = mCurrent->RawData();
        switch (mState)
        {
        case Searching:
            if (mHeld - mStart < kTagSize)
                return 0;
            if (!FindTag())
                return 0;
            mState = Validating;
            break;
        case Validating:
            if (mHeld - mStart < kCheckedHeader)
                return 0;
            mLookedAt += kCheckedHeader - kTagSize;
            switch (CheckHeader(raw + mStart))
            {
            case HeaderCheck::Damaged:
                mStart += kTagSize; // no frame starts here, nor anywhere inside its tag
                mState = Searching;
                continue;
            case HeaderCheck::OverCap:
                StartSkipping();
                continue;
            case HeaderCheck::Valid:
                break;
            }
            // The frame's bytes move to the front of the buffer, once.
            MoveToFront(mStart);
            mState = FixedHeader;
            break;
        case FixedHeader:
            if (mHeld < kHeader)
                return 0;
            if (mCurrent->Header().headerSize > kHeader)
            {
                mState = LongHeader;
                break;
            }
            mExtra = mHeld - kHeader;
            mHeld = kHeader;
            mState = Payload;
            break;
        case LongHeader:
        {
            uint32_t headerSize = mCurrent->Header().headerSize;
            if (mHeld < headerSize)
                return 0;
            // The extension is skipped: the payload moves down to sit right after the fixed part.
            mExtra = mHeld - headerSize;
            std::memmove(raw + kHeader, raw + headerSize, mExtra);
            mLookedAt += mExtra;
            mHeld = kHeader;
            mState = Payload;
            break;
        }
        case Skipping:
        {
            auto let = static_cast<uint32_t>(std::min<uint64_t>(mSkip, mHeld - mStart));
            mLookedAt += let;
            mStart += let;
            mSkip -= let;
            if (mSkip > 0)
            {
                mHeld = mStart = 0; // the buffer is free for the next bytes
                return 0;
            }
            mState = Searching; // what is held beyond the frame may begin the next
            break;
        }
        case Payload:
        {
            uint32_t length = PayloadLength();
            if (mCurrent->GetCapacity() < length)
                mCurrent->SetLength(length);
            if (mExtra < length)
                return 0;
            Complete(message);
            if (message || !mCurrent)
                return 0;
            break;
        }
        }
    }
}

bool NetworkFrameReader::FindTag()
{
    // One scan of the bytes not yet searched, each place looked at once, and nothing moved: the
    // bytes before the tag are dropped by moving the start past them; when no whole tag is held,
    // only a tail that may still begin one is kept.
    uint8_t* raw = mCurrent->RawData();
    const uint8_t* from = raw + mStart;
    const uint8_t* end = raw + mHeld;
    const uint8_t* found = std::search(from, end, NetworkMessageHeader::Tag.begin(), NetworkMessageHeader::Tag.end());
    bool whole = found != end;
    if (!whole)
    {
        found = end - std::min<uint32_t>(mHeld - mStart, kTagSize - 1);
        while (found != end && (*found != NetworkMessageHeader::Tag[0] ||
                                std::memcmp(found, NetworkMessageHeader::Tag.data(), end - found) != 0))
            ++found;
    }
    mLookedAt += static_cast<uint64_t>((whole ? found + kTagSize : end) - from);
    mStart = static_cast<uint32_t>(found - raw);
    return whole;
}

void NetworkFrameReader::MoveToFront(uint32_t from)
{
    if (from == 0)
        return;
    uint8_t* raw = mCurrent->RawData();
    std::memmove(raw, raw + from, mHeld - from);
    mLookedAt += mHeld - from;
    mHeld -= from;
    mStart -= from;
}

int32_t NetworkFrameReader::ReadRaw(Source& source)
{
    // The bytes still searched move down once the dropped ones fill half the buffer: fewer than
    // a header's check remain then, so that each byte moves at most once this way.
    if (mStart >= RawArea / 2)
        MoveToFront(mStart);
    int32_t received = 0;
    int32_t result = source.Receive(mCurrent->RawData() + mHeld, static_cast<int32_t>(RawArea - mHeld), received);
    if (result == 0)
        mHeld += static_cast<uint32_t>(received);
    return result;
}

NetworkFrameReader::HeaderCheck NetworkFrameReader::CheckHeader(const uint8_t* start) const
{
    NetworkMessageHeader header{};
    std::memcpy(&header, start, kCheckedHeader);
    if (header.version != NetworkMessageHeader::CurrentVersion || header.headerSize < kHeader ||
        header.headerSize > MaximumHeaderSize || header.totalSize < header.headerSize)
        return HeaderCheck::Damaged;
    if (header.headerSize > kHeader && header.headerFlags == 0)
        return HeaderCheck::Damaged;
    return header.totalSize - header.headerSize <= mFrameCap ? HeaderCheck::Valid : HeaderCheck::OverCap;
}

void NetworkFrameReader::StartSkipping()
{
    // The frame's sizes were checked: it ends `totalSize` bytes after its start, and none of
    // its bytes is read as the start of another.
    NetworkMessageHeader header{};
    std::memcpy(&header, mCurrent->RawData() + mStart, kCheckedHeader);
    mSkip = header.totalSize;
    mState = Skipping;
}

void NetworkFrameReader::DropReassembly(uint32_t channel)
{
    mReassemblies[channel] = nullptr;
    if (mAdmission)
        mAdmission->Abandon(channel);
}

uint32_t NetworkFrameReader::PayloadLength() const
{
    const NetworkMessageHeader& header = mCurrent->Header();
    return header.totalSize - header.headerSize;
}

bool NetworkFrameReader::TakeBuffer()
{
    VX::RCPtr<LNetworkConnectionSendBuffer> buffer;
    uint64_t held = 0;
    for (const auto& pooled : mPool)
    {
        if (pooled->GetRefCount() == 1)
        {
            buffer = pooled;
            break;
        }
        held += pooled->GetCapacity();
    }
    if (!buffer)
    {
        // Every buffer is held by a message nobody has finished with: the peer sends faster
        // than this side takes its messages.
        if (held + BufferPayload > mHeldCap)
            return false;
        buffer = new LNetworkConnectionSendBuffer(BufferPayload);
        mPool.push_back(buffer);
    }
    buffer->Allocate(BufferPayload);
    mCurrent = std::move(buffer);
    mHeld = 0;
    mStart = 0;
    mExtra = 0;
    mState = Searching;
    return true;
}

void NetworkFrameReader::Complete(VX::RCPtr<LNetworkConnectionSendBuffer>& message)
{
    VX::RCPtr<LNetworkConnectionSendBuffer> frame = std::move(mCurrent);
    uint32_t length = frame->Header().totalSize - frame->Header().headerSize;
    uint32_t surplus = mExtra - length;
    mCurrent = nullptr;
    mHeld = 0;
    mStart = 0;
    mExtra = 0;
    mState = Searching;
    if (surplus > 0)
    {
        // The start of the next frame came with this one; without a buffer for it, the
        // stream cannot go on.
        if (TakeBuffer())
        {
            std::memcpy(mCurrent->RawData(), frame->RawData() + kHeader + length, surplus);
            mLookedAt += surplus;
            mHeld = surplus;
        }
        else
            mOverrun = true;
    }
    frame->SetLength(length);
    Accept(std::move(frame), message);
}

void NetworkFrameReader::Accept(VX::RCPtr<LNetworkConnectionSendBuffer> frame,
                                VX::RCPtr<LNetworkConnectionSendBuffer>& message)
{
    const NetworkMessageHeader& header = frame->Header();
    if (header.channel >= ChannelCount)
        return;
    if (mAdmission && !mAdmission->Admit(*frame))
        return;
    // Each channel puts its own split messages together: the two reliable channels share one
    // socket, and their fragments come interleaved.
    const uint32_t channel = header.channel;
    VX::RCPtr<LNetworkConnectionSendBuffer>& reassembly = mReassemblies[channel];
    if (header.fragmentCount <= 1)
    {
        if (reassembly)
            DropReassembly(channel); // a whole message ends a split one that never finished
        message = std::move(frame);
        return;
    }
    if (header.fragmentIndex == 0)
    {
        if (reassembly)
            DropReassembly(channel);
        reassembly = std::move(frame);
        return;
    }
    // Only the next fragment of the same split message continues it: one out of order, a
    // repeat or a gap leaves no whole message to make, and the split one is dropped.
    const bool continues = reassembly && header.fragmentCount == reassembly->Header().fragmentCount &&
                           header.fragmentIndex == reassembly->Header().fragmentIndex + 1;
    uint32_t held = continues ? reassembly->GetLength() : 0;
    uint32_t added = frame->GetLength();
    if (!continues || uint64_t{held} + added > mFrameCap)
    {
        DropReassembly(channel); // a later fragment whose start never came tells too
        return;
    }
    reassembly->SetLength(held + added);
    if (added)
        std::memcpy(static_cast<uint8_t*>(reassembly->GetData()) + held, frame->GetData(), added);
    reassembly->Header().sequence = header.sequence;
    reassembly->Header().fragmentIndex = header.fragmentIndex;
    if (header.fragmentIndex + 1 == header.fragmentCount)
        message = std::move(reassembly);
}
