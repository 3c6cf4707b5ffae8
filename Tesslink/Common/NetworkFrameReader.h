#pragma once
// The receiving half of the framed protocol, apart from any socket: it searches a byte stream
// for frames, checks their headers, skips header extensions, reassembles fragments and hands
// out whole messages in frame buffers taken from a pool that only grows. Each message holds
// its buffer; the buffer is used again once nobody holds the message.
//
// A receive thread drives it: while NeedsInput is true it waits for the socket, then calls
// Advance, which reads without blocking through the source. One thread at a time.
//
// Outside input sets every size here, so each is bounded: a header longer than
// MaximumHeaderSize is treated like a damaged one, and the search goes on past its tag. A frame
// whose payload is longer than the frame cap is skipped whole, its bytes read and let go
// without being looked at: a payload is never searched for frames. A split message is put
// together only from its fragments in order, each once; a gap, a repeat, a change of count or
// a length past the frame cap drops it, and the owner hears of it.
#include "Tesslink/Common/NetworkConnectionSendBuffer.h"

#include <array>
#include <vector>

class NetworkFrameReader
{
public:
    static constexpr uint32_t BufferPayload = 8140; // 8192 bytes with the header
    static constexpr uint32_t RawArea = BufferPayload + NetworkMessageHeader::Size;
    static constexpr uint32_t MaximumHeaderSize = 1024;
    static constexpr uint32_t ChannelCount = 7;

    // The bytes of one connection: a non-blocking read of at most `capacity` bytes, 0 with the
    // count (0 when nothing waits) or a NetworkError code.
    class Source
    {
    public:
        virtual int32_t Receive(void* into, int32_t capacity, int32_t& received) = 0;

    protected:
        ~Source() = default;
    };

    // What the reader's owner decides about each whole frame on channels 0 to 6, before its
    // fragments are put together: false drops it. Called on the reader's thread, with the
    // frame's length set to its payload.
    class Admission
    {
    public:
        virtual bool Admit(const LNetworkConnectionSendBuffer& frame) = 0;
        // A split message on the channel, some of whose fragments were admitted, will never be
        // whole: it was dropped.
        virtual void Abandon(uint32_t channel) = 0;

    protected:
        ~Admission() = default;
    };

    // The bytes of buffers that messages handed out may hold at once, unless a reader is
    // given another bound.
    static constexpr uint32_t DefaultHeldCap = 16u << 20;

    // Without an admission every frame is taken. Messages handed out hold their buffers until
    // their users let go; when they hold `heldCap` bytes and a new buffer is needed, the reader
    // fails rather than grow without bound.
    NetworkFrameReader(uint32_t poolSize, uint32_t frameCap, Admission* admission = nullptr,
                       uint32_t heldCap = DefaultHeldCap);

    // True when the bytes held cannot move the search on: wait for the source first.
    bool NeedsInput() const;
    // Reads once and moves the search on as far as the bytes allow. 0 with `message` set to a
    // whole message (or left empty when none is complete yet), or the source's error code;
    // NETWORK_RECEIVE_FAILED when a buffer cannot be had, NETWORK_OBJECT_OUT_OF_MEMORY when the
    // messages handed out hold the bytes the reader may give.
    int32_t Advance(Source& source, VX::RCPtr<LNetworkConnectionSendBuffer>& message);
    // Forgets the bytes held of a frame that is not whole: the search starts afresh with the
    // next bytes read. A datagram socket's reader calls it before each new datagram, since a
    // frame never spans two.
    void DropPartialFrame();

    uint32_t PoolSize() const { return static_cast<uint32_t>(mPool.size()); }
    // How much work the search has done: one for each byte it scanned for the tag or checked of
    // a header, and one for each byte it moved or copied within its buffers. Each byte received
    // costs a few at most, whatever the stream holds.
    uint64_t BytesLookedAt() const { return mLookedAt; }

private:
    enum State : uint32_t
    {
        Searching = 0,
        Validating = 16,
        FixedHeader = 32,
        LongHeader = 52,
        Payload = 53,
        Skipping = 54, // the rest of a frame over the cap
    };
    enum class HeaderCheck
    {
        Valid,
        Damaged,
        OverCap,
    };

    int32_t Step(Source& source, VX::RCPtr<LNetworkConnectionSendBuffer>& message);
    int32_t ReadRaw(Source& source);
    // Moves the search's start to the first tag among the bytes held: true when a whole one is
    // held.
    bool FindTag();
    // Moves the bytes held from `from` on to the front of the buffer.
    void MoveToFront(uint32_t from);
    // Whether the header checked at `start` (its first 32 bytes) can begin a frame that is taken.
    HeaderCheck CheckHeader(const uint8_t* start) const;
    // Lets go of the frame over the cap that begins at the search's start.
    void StartSkipping();
    // Drops the channel's split message in progress, telling the owner.
    void DropReassembly(uint32_t channel);
    // False when no pooled buffer is free and the held ones may not grow in number.
    bool TakeBuffer();
    void Complete(VX::RCPtr<LNetworkConnectionSendBuffer>& message);
    // A whole frame becomes a message, goes into a reassembly or is dropped.
    void Accept(VX::RCPtr<LNetworkConnectionSendBuffer> frame, VX::RCPtr<LNetworkConnectionSendBuffer>& message);
    uint32_t PayloadLength() const;

    const uint32_t mFrameCap;
    Admission* const mAdmission;
    const uint32_t mHeldCap;
    std::vector<VX::RCPtr<LNetworkConnectionSendBuffer>> mPool;
    VX::RCPtr<LNetworkConnectionSendBuffer> mCurrent;
    std::array<VX::RCPtr<LNetworkConnectionSendBuffer>, ChannelCount> mReassemblies; // per channel
    uint32_t mHeld = 0;  // bytes of the current frame (and beyond, before the header is whole)
    uint32_t mStart = 0; // while searching, the bytes held before this are dropped
    uint32_t mExtra = 0; // bytes held beyond the header
    uint64_t mSkip = 0;  // bytes of a frame over the cap still to let go of
    uint64_t mLookedAt = 0;
    State mState = Searching;
    bool mOverrun = false; // bytes were lost for want of a buffer: nothing further lines up
};
