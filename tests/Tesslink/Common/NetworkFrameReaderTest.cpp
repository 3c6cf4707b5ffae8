// The frame reader on its own, fed read by read: what it asks of the source and which buffers
// it hands out.
#include "Tesslink/Common/NetworkFrameReader.h"
#include "tests/Tesslink/Common/FrameStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

using namespace TestSupport;

namespace
{
// Hands out one queued chunk per read (as much of it as fits), then nothing.
class ChunkSource final : public NetworkFrameReader::Source
{
public:
    int32_t Receive(void* into, int32_t capacity, int32_t& received) override
    {
        ++reads;
        received = 0;
        if (chunks.empty())
            return 0;
        auto& chunk = chunks.front();
        size_t count = std::min(chunk.size(), static_cast<size_t>(capacity));
        std::memcpy(into, chunk.data(), count);
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(count));
        if (chunk.empty())
            chunks.pop_front();
        received = static_cast<int32_t>(count);
        return 0;
    }
    std::deque<std::vector<uint8_t>> chunks;
    int reads = 0;
};

std::vector<uint8_t> Bytes(const VX::RCPtr<LNetworkConnectionSendBuffer>& message)
{
    const auto* data = static_cast<const uint8_t*>(message->GetData());
    return std::vector<uint8_t>(data, data + message->GetLength());
}

// The sequences of the messages a reader under `cap` hands out of `stream`, arriving in reads
// of `piece` bytes.
std::vector<int32_t> SequencesReadInPieces(const std::vector<uint8_t>& stream, size_t piece, uint32_t cap)
{
    NetworkFrameReader reader(2, cap);
    ChunkSource source;
    for (size_t at = 0; at < stream.size(); at += piece)
        source.chunks.emplace_back(stream.begin() + static_cast<ptrdiff_t>(at),
                                   stream.begin() + static_cast<ptrdiff_t>(std::min(stream.size(), at + piece)));
    std::vector<int32_t> sequences;
    for (size_t read = 0; read < stream.size() + 4 && (!source.chunks.empty() || !reader.NeedsInput()); ++read)
    {
        VX::RCPtr<LNetworkConnectionSendBuffer> message;
        EXPECT_EQ(reader.Advance(source, message), 0);
        if (message)
            sequences.push_back(message->Header().sequence);
    }
    return sequences;
}
}

TEST(NetworkFrameReaderTest, TheSecondFrameOfAReadComesWithoutWaiting)
{
    NetworkFrameReader reader(1, LNetworkConnection::DefaultFrameCap);
    ChunkSource source;
    auto both = Frame(10, 1).Bytes();
    auto second = Frame(20, 2).Bytes();
    both.insert(both.end(), second.begin(), second.end());
    source.chunks.push_back(both);

    EXPECT_TRUE(reader.NeedsInput());
    VX::RCPtr<LNetworkConnectionSendBuffer> first, next;
    ASSERT_EQ(reader.Advance(source, first), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(Bytes(first), Pattern(10, 1));
    EXPECT_FALSE(reader.NeedsInput()) << "the surplus holds a whole frame";
    ASSERT_EQ(reader.Advance(source, next), 0);
    ASSERT_TRUE(next);
    EXPECT_EQ(Bytes(next), Pattern(20, 2));
    EXPECT_NE(first.Get(), next.Get());
    EXPECT_EQ(reader.PoolSize(), 2u) << "the first message still held its buffer";
}

TEST(NetworkFrameReaderTest, BuffersComeBackOnceNoMessageHoldsThem)
{
    NetworkFrameReader reader(2, LNetworkConnection::DefaultFrameCap);
    ChunkSource source;
    std::vector<LNetworkConnectionSendBuffer*> used;
    for (int32_t sequence = 0; sequence < 5; ++sequence)
    {
        source.chunks.push_back(Frame(100, sequence).Bytes());
        VX::RCPtr<LNetworkConnectionSendBuffer> message;
        ASSERT_EQ(reader.Advance(source, message), 0);
        ASSERT_TRUE(message);
        used.push_back(message.Get());
    }
    for (auto* buffer : used)
        EXPECT_EQ(buffer, used[0]);
    EXPECT_EQ(reader.PoolSize(), 2u);
}

TEST(NetworkFrameReaderTest, ALargePayloadGrowsItsBufferAndArrivesWhole)
{
    NetworkFrameReader reader(1, LNetworkConnection::DefaultFrameCap);
    ChunkSource source;
    auto bytes = Frame(30000, 3).Bytes();
    for (size_t at = 0; at < bytes.size(); at += 4000)
        source.chunks.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                                   bytes.begin() + static_cast<ptrdiff_t>(std::min(bytes.size(), at + 4000)));
    VX::RCPtr<LNetworkConnectionSendBuffer> message;
    for (int i = 0; i < 20 && !message; ++i)
        ASSERT_EQ(reader.Advance(source, message), 0);
    ASSERT_TRUE(message);
    EXPECT_EQ(Bytes(message), Pattern(30000, 3));
    EXPECT_EQ(message->Header().sequence, 3);
}

// Two channels sending split messages at once (the two reliable channels share a socket): each
// channel's fragments are put together on their own.
TEST(NetworkFrameReaderTest, InterleavedFragmentsOfTwoChannelsArriveApart)
{
    NetworkFrameReader reader(4, LNetworkConnection::DefaultFrameCap);
    ChunkSource source;
    auto fragment = [](uint32_t channel, int32_t sequence, uint32_t index) {
        RawFrame frame = Frame(100 + channel, sequence);
        frame.channel = channel;
        frame.fragmentCount = 2;
        frame.fragmentIndex = index;
        return frame.Bytes();
    };
    for (auto bytes : {fragment(0, 4, 0), fragment(1, 7, 0), fragment(0, 5, 1), fragment(1, 8, 1)})
        source.chunks.push_back(bytes);
    std::vector<VX::RCPtr<LNetworkConnectionSendBuffer>> messages;
    for (int i = 0; i < 4; ++i)
    {
        VX::RCPtr<LNetworkConnectionSendBuffer> message;
        ASSERT_EQ(reader.Advance(source, message), 0);
        if (message)
            messages.push_back(message);
    }
    ASSERT_EQ(messages.size(), 2u);
    auto joined = [](size_t length, int32_t first, int32_t second) {
        auto bytes = Pattern(length, static_cast<uint32_t>(first));
        auto more = Pattern(length, static_cast<uint32_t>(second));
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    };
    EXPECT_EQ(messages[0]->Header().channel, 0u);
    EXPECT_EQ(Bytes(messages[0]), joined(100, 4, 5));
    EXPECT_EQ(messages[1]->Header().channel, 1u);
    EXPECT_EQ(Bytes(messages[1]), joined(101, 7, 8));
}

// Frames found among garbage however the reads cut the bytes, a tag split across two reads
// included.
// However garbage is made (noise with the tag's beginnings, or whole tags back to back, each a
// frame start whose header check fails) and however it is read, the search looks at each place
// once and moves each byte a bounded number of times: never the whole buffer for each tag.
TEST(NetworkFrameReaderTest, EachByteReceivedIsLookedAtABoundedNumberOfTimes)
{
    const size_t total = 1 << 20;
    std::vector<uint8_t> frames = Frame(100, 1).Bytes();
    for (int i = 0; i < 3; ++i)
    {
        auto frame = Frame(NetworkFrameReader::BufferPayload / (i + 1), i).Bytes();
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    const struct
    {
        const char* What;
        std::vector<uint8_t> Bytes;
    } streams[] = {{"noise", Garbage(65537)}, {"tags", Tags(4097)}, {"frames", frames}};
    for (const auto& stream : streams)
        for (size_t piece : {size_t{1}, size_t{31}, size_t{NetworkFrameReader::RawArea}})
        {
            SCOPED_TRACE(std::string(stream.What) + ", read " + std::to_string(piece) + " at a time");
            NetworkFrameReader reader(4, LNetworkConnection::DefaultFrameCap);
            RepeatingSource source(stream.Bytes, total, piece);
            while (!source.Empty() || !reader.NeedsInput())
            {
                VX::RCPtr<LNetworkConnectionSendBuffer> message;
                ASSERT_EQ(reader.Advance(source, message), 0);
            }
            EXPECT_LE(reader.BytesLookedAt(), 3 * total);
        }
}

TEST(NetworkFrameReaderTest, FramesAreFoundInGarbageWhateverTheReads)
{
    std::vector<uint8_t> stream = Garbage(300);
    auto first = Frame(40, 1).Bytes();
    auto second = Frame(0, 2).Bytes();
    auto tail = Garbage(33);
    stream.insert(stream.end(), first.begin(), first.end());
    stream.insert(stream.end(), tail.begin(), tail.end());
    // A tag's beginning right before the real one.
    stream.insert(stream.end(), NetworkMessageHeader::Tag.begin(), NetworkMessageHeader::Tag.begin() + 9);
    stream.insert(stream.end(), second.begin(), second.end());
    for (size_t piece : {1, 5, 15, 16, 17, 64, 8192})
    {
        SCOPED_TRACE(piece);
        EXPECT_EQ(SequencesReadInPieces(stream, piece, LNetworkConnection::DefaultFrameCap),
                  (std::vector<int32_t>{1, 2}));
    }
}

// A frame whose payload is over the cap is let go of whole, however it is read: a frame's image
// inside its payload (where a writer's message may well hold one) is never taken for a frame,
// and the frame after it comes as written.
TEST(NetworkFrameReaderTest, AFrameOverTheCapIsSkippedWholeAndNothingInsideItIsRead)
{
    constexpr uint32_t cap = 3000;
    RawFrame over = Frame(cap + 1, 7);
    for (size_t at : {size_t{0}, size_t{1000}, size_t{cap + 1 - 60}})
    {
        auto image = Frame(8, 66).Bytes();
        std::copy(image.begin(), image.end(), over.payload.begin() + static_cast<ptrdiff_t>(at));
    }
    std::vector<uint8_t> stream = Frame(10, 1).Bytes();
    for (const auto& frame : {over.Bytes(), Frame(20, 2).Bytes()})
        stream.insert(stream.end(), frame.begin(), frame.end());
    for (size_t piece : {1, 7, 52, 64, 8192})
    {
        SCOPED_TRACE(piece);
        EXPECT_EQ(SequencesReadInPieces(stream, piece, cap), (std::vector<int32_t>{1, 2}));
    }
}

// Every split message dropped on its way in is told to the reader's owner, on its channel: a
// reliable channel must not go on as if it had been taken.
TEST(NetworkFrameReaderTest, ADroppedSplitMessageIsToldToTheOwner)
{
    struct Abandoned final : NetworkFrameReader::Admission
    {
        bool Admit(const LNetworkConnectionSendBuffer&) override { return true; }
        void Abandon(uint32_t channel) override { channels.push_back(channel); }
        std::vector<uint32_t> channels;
    };
    auto fragment = [](size_t length, uint32_t index, uint32_t count) {
        RawFrame frame = Frame(length, static_cast<int32_t>(index));
        frame.channel = 1;
        frame.fragmentIndex = index;
        frame.fragmentCount = count;
        return frame.Bytes();
    };
    auto whole = fragment(100, 0, 1);
    const struct
    {
        const char* what;
        std::vector<std::vector<uint8_t>> frames;
        size_t abandoned;
        size_t delivered;
    } cases[] = {
        {"whole", {fragment(1000, 0, 2), fragment(1000, 1, 2)}, 0, 1},
        {"past the cap", {fragment(1000, 0, 3), fragment(1000, 1, 3), fragment(1001, 2, 3)}, 1, 0},
        {"no start", {fragment(100, 1, 2)}, 1, 0},
        {"a gap", {fragment(100, 0, 3), fragment(100, 2, 3)}, 1, 0},
        {"another count", {fragment(100, 0, 3), fragment(100, 1, 2)}, 1, 0},
        {"a new start", {fragment(100, 0, 2), fragment(100, 0, 2), fragment(100, 1, 2)}, 1, 1},
        {"a whole message", {fragment(100, 0, 2), whole}, 1, 1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        Abandoned owner;
        NetworkFrameReader reader(4, 3000, &owner);
        ChunkSource source;
        for (const auto& frame : test.frames)
            source.chunks.push_back(frame);
        size_t delivered = 0;
        for (size_t i = 0; i < test.frames.size(); ++i)
        {
            VX::RCPtr<LNetworkConnectionSendBuffer> message;
            ASSERT_EQ(reader.Advance(source, message), 0);
            delivered += message ? 1 : 0;
        }
        EXPECT_EQ(owner.channels, std::vector<uint32_t>(test.abandoned, 1u));
        EXPECT_EQ(delivered, test.delivered);
    }
}
