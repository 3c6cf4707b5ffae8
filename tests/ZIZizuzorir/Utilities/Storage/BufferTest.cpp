/*
 * Checks how growable buffers choose their capacity, what happens to the content when the length
 * changes, and what is left after an allocation fails. The plain buffers take step, slack and
 * allocator as template arguments; the counted ones come as handles from Create and differ in
 * growth policy. Several tests write a short marker, change the length and compare the bytes,
 * because capacity and content can go wrong separately.
 */
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace
{
using WordBuffer = VX::BufferT<4, 0, 8, char, VX::GetSystemAllocator>;
using QueueBuffer = VX::BufferT<1024, 1024, 8, void*, VX::GetSystemAllocator>;

// Capacity is the length rounded up to the step, and spare room is kept while it does not exceed
// the slack. With 1024 for both, length 3000 gives 3072; at 2100 the spare is 972, so the block
// stays; at 2000 it is 1072, so the block is trimmed to 2048.
TEST(Buffer, GrowsAndShrinksByGranularityAndSlack)
{
    struct Step
    {
        bool allocate; // Allocate instead of SetLength
        uint32_t length;
        uint32_t capacity;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // A generic lambda, since the two buffers are different template types. It also checks that a
    // capacity of 0 goes with a null data pointer.
    auto run = [](auto& buffer, const Case& c) {
        for (const Step& step : c.steps)
        {
            uint32_t result = step.allocate ? buffer.Allocate(step.length) : buffer.SetLength(step.length);
            EXPECT_EQ(result, step.length) << c.name;
            EXPECT_EQ(buffer.GetLength(), step.length) << c.name;
            EXPECT_EQ(buffer.GetCapacity(), step.capacity) << c.name << " at length " << step.length;
            EXPECT_EQ(buffer.GetData() == nullptr, step.capacity == 0) << c.name;
        }
    };
    {
        WordBuffer buffer;
        run(buffer,
            {"G4 S0", {{false, 5, 8}, {false, 6, 8}, {false, 3, 4}, {false, 0, 0}, {true, 9, 12}, {true, 0, 0}}});
    }
    {
        QueueBuffer buffer;
        run(buffer, {"G1024 S1024", {{false, 3000, 3072}, {false, 2100, 3072}, {false, 2000, 2048}}});
    }
}

// SetLength carries the bytes over to a new capacity; Allocate keeps them only when the rounded
// capacity is unchanged.
TEST(Buffer, AllocateKeepsTheBlockOnlyWhenTheCapacityStaysTheSame)
{
    WordBuffer buffer;
    buffer.SetLength(8);
    std::memcpy(buffer.GetData(), "abcdefgh", 8);
    buffer.Allocate(7); // still 8 bytes of capacity: same block, same bytes
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abcdefg", 7), 0);
    EXPECT_EQ(buffer.GetCapacity(), 8u);

    buffer.SetLength(8);
    buffer.SetLength(12); // content kept while growing
    EXPECT_EQ(std::memcmp(buffer.GetData(), "abcdefgh", 8), 0);
}

// The second argument asks for capacity beyond the length and is honoured while the excess fits
// the slack: 100 - 10 = 90 is within 128, but 200 - 10 = 190 is not and falls back to the length.
// With no slack even one extra byte is dropped.
TEST(Buffer, ConstructionReservesOnlyWithinTheSlack)
{
    VX::BufferT<1, 128, 8, char, VX::GetSystemAllocator> kept(10, 100, /*zeroFill*/ true);
    EXPECT_EQ(kept.GetLength(), 10u);
    EXPECT_EQ(kept.GetCapacity(), 100u);
    EXPECT_EQ(std::memcmp(kept.GetData(), "\0\0\0\0\0\0\0\0\0\0", 10), 0);

    VX::BufferT<1, 128, 8, char, VX::GetSystemAllocator> trimmed(10, 200, /*zeroFill*/ false);
    EXPECT_EQ(trimmed.GetCapacity(), 10u);

    VX::BufferT<1, 0, 8, char, VX::GetSystemAllocator> exact(10, 11, /*zeroFill*/ false);
    EXPECT_EQ(exact.GetCapacity(), 10u);

    VX::BufferT<1, 0, 8, char, VX::GetSystemAllocator> empty(0, 0, /*zeroFill*/ true);
    EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(Buffer, FillsStayWithinTheLength)
{
    WordBuffer buffer;
    buffer.SetLength(6);
    buffer.FillBytes(0xAA, 0, -1);
    // A count of -1 means up to the end. Offset 6 equals the length and is a valid empty fill; 7
    // is past it. For shorts the offset is in bytes but the count in shorts: 3 from offset 2 need
    // 6 bytes where 4 remain, so nothing is written. From offset 1 five bytes remain, which hold
    // two shorts, and the odd last byte keeps its 0xAA.
    struct Case
    {
        bool shorts;
        uint32_t offset;
        int32_t count;
        HRESULT result;
        const char* after;
    } cases[] = {
        {false, 6, -1, S_OK, "\xAA\xAA\xAA\xAA\xAA\xAA"},
        {false, 7, -1, E_INVALIDARG, "\xAA\xAA\xAA\xAA\xAA\xAA"},
        {false, 4, 3, E_INVALIDARG, "\xAA\xAA\xAA\xAA\xAA\xAA"},
        {false, 4, 2, S_OK, "\xAA\xAA\xAA\xAA\x01\x01"},
        {false, 1, -1, S_OK, "\xAA\x01\x01\x01\x01\x01"},
        {true, 1, -1, S_OK, "\xAA\x34\x12\x34\x12\xAA"},
        {true, 2, 3, E_INVALIDARG, "\xAA\xAA\xAA\xAA\xAA\xAA"},
        {true, 0, 3, S_OK, "\x34\x12\x34\x12\x34\x12"},
    };
    for (const Case& c : cases)
    {
        buffer.FillBytes(0xAA, 0, -1);
        HRESULT result =
            c.shorts ? buffer.FillShorts(0x1234, c.offset, c.count) : buffer.FillBytes(0x01, c.offset, c.count);
        EXPECT_EQ(result, c.result) << c.offset << " " << c.count;
        EXPECT_EQ(std::memcmp(buffer.GetData(), c.after, 6), 0) << c.offset << " " << c.count;
    }
}

// A heap that fails on request.
struct FailingHeap final : VX::IAllocator
{
    // Free ignores this flag, so a block taken before the failure can still be given back.
    bool failing = false;
    void* Alloc(size_t bytes) override { return failing ? nullptr : std::malloc(bytes); }
    void* Calloc(size_t count, size_t size) override { return failing ? nullptr : std::calloc(count, size); }
    void* Realloc(void* block, size_t bytes) override { return failing ? nullptr : std::realloc(block, bytes); }
    void Free(void* block) override { std::free(block); }
};
// One global heap, because the buffer takes its allocator as a template argument, a function with
// no room for per-buffer state.
FailingHeap failingHeap;
VX::IAllocator* GetFailingHeap()
{
    return &failingHeap;
}

TEST(Buffer, AFailingHeapRaisesBadAllocAndKeepsTheContent)
{
    VX::BufferT<4, 0, 8, char, GetFailingHeap> buffer;
    buffer.SetLength(4);
    std::memcpy(buffer.GetData(), "keep", 4);
    failingHeap.failing = true;
    EXPECT_THROW(buffer.SetLength(64), std::bad_alloc);
    EXPECT_EQ(buffer.GetLength(), 4u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "keep", 4), 0);
    // Unlike SetLength, a failed Allocate leaves the buffer empty, so the old content is gone
    // after this line.
    EXPECT_THROW(buffer.Allocate(64), std::bad_alloc);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetLength(), 0u);
    // The extra parentheses keep the commas of the template arguments from splitting the macro's.
    EXPECT_THROW((VX::BufferT<4, 0, 8, char, GetFailingHeap>(8, 0, /*zeroFill*/ true)), std::bad_alloc);
    // The heap is shared, so the flag goes back before the test ends.
    failingHeap.failing = false;
}

// Near 4 GiB the rounded capacity no longer fits 32 bits: the request fails as an allocation
// failure does, and no length is recorded over a block that does not hold it.
TEST(Buffer, ALengthWhoseCapacityWouldNotFitFailsAsAnAllocationFailure)
{
    // 4294967195 rounded up to a multiple of 1024 is 4294967296, one more than 32 bits can hold;
    // wrapped, it would read as 0.
    constexpr uint32_t kHuge = 0xFFFFFFFFu - 100;
    QueueBuffer buffer;
    buffer.SetLength(16);
    std::memcpy(buffer.GetData(), "keep", 4);
    EXPECT_THROW(buffer.SetLength(kHuge), std::bad_alloc);
    EXPECT_EQ(buffer.GetLength(), 16u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), "keep", 4), 0);
    EXPECT_THROW(buffer.Allocate(kHuge), std::bad_alloc);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_THROW(QueueBuffer(kHuge, 0, /*zeroFill*/ false), std::bad_alloc);
    EXPECT_THROW(QueueBuffer(0, kHuge, /*zeroFill*/ false), std::bad_alloc);
}

// The step is 4096: 4097 takes two steps and 9000 takes three. Going back to 4096 leaves exactly
// 4096 spare, which is kept, while 100 would leave 8092 and trims to one step.
TEST(CountedBuffer, MessageBuffersGrowAndShrinkInWholeSteps)
{
    VX::RCPtr<VX::LIBuffer> message = VX::LMessageBuffer::Create(4096, /*zeroFill*/ true);
    EXPECT_EQ(message->GetCapacity(), 4096u);
    std::memcpy(message->GetData(), "head", 4);
    message->SetLength(4097);
    EXPECT_EQ(message->GetCapacity(), 8192u);
    EXPECT_EQ(std::memcmp(message->GetData(), "head", 4), 0);
    message->SetLength(4096); // one step below, not more: kept
    EXPECT_EQ(message->GetCapacity(), 8192u);
    message->SetLength(100);
    EXPECT_EQ(message->GetCapacity(), 4096u);
    EXPECT_EQ(std::memcmp(message->GetData(), "head", 4), 0);
    message->Allocate(9000);
    EXPECT_EQ(message->GetCapacity(), 12288u);
}

// Text storage outgrown at least doubles and keeps a block while it is half used (or within
// the slack), so that a string grown by many appends is copied a logarithmic number of times.
TEST(CountedBuffer, TextBuffersGrowGeometricallyAndKeepWhatIsHalfUsed)
{
    struct Step
    {
        uint32_t length;
        uint32_t capacity;
    };
    // Each step starts from the block the previous one left, so the order matters. At 49 the spare
    // is 51 and stays; at 499 of 1000 it is 501 and goes.
    const Step steps[] = {
        {11, 20},                  // outgrown: twice the block
        {21, 40},                  // again
        {100, 100},                // more than twice: the length
        {50, 100},                 // half used: kept
        {49, 100},                 // under half, but within the slack: kept
        {1000, 1000}, {600, 1000}, // kept
        {499, 499},                // under half and more than the slack spare: trimmed
        {0, 0},
    };
    VX::RCPtr<VX::LIBuffer> text = VX::LTextBuffer::Create(10, /*zeroFill*/ true);
    std::memcpy(text->GetData(), "head", 4);
    EXPECT_EQ(text->GetCapacity(), 10u);
    for (const Step& step : steps)
    {
        text->SetLength(step.length);
        EXPECT_EQ(text->GetLength(), step.length);
        EXPECT_EQ(text->GetCapacity(), step.capacity) << "at length " << step.length;
        if (step.length >= 4)
        {
            EXPECT_EQ(std::memcmp(text->GetData(), "head", 4), 0) << "at length " << step.length;
        }
    }
}

TEST(CountedBuffer, SubBufferCopiesWhatFitsAndZeroFillsTheRest)
{
    VX::RCPtr<VX::LIBuffer> source = VX::LExactBuffer::Create(6, 0, /*zeroFill*/ false);
    std::memcpy(source->GetData(), "abcdef", 6);
    // An offset at or past the end is no error. From offset 4 only "ef" is left, so the other two
    // of the four bytes are zero.
    struct Case
    {
        uint32_t length;
        uint32_t offset;
        const char* bytes;
    } cases[] = {
        {3, 1, "bcd"},
        {4, 4, "ef\0\0"},
        {2, 6, "\0\0"},
        {2, 9, "\0\0"},
    };
    for (const Case& c : cases)
    {
        VX::RCPtr<VX::LIBuffer> sub;
        source->CreateSubBuffer(sub, c.length, c.offset);
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->GetLength(), c.length);
        EXPECT_EQ(std::memcmp(sub->GetData(), c.bytes, c.length), 0) << c.offset;
    }
}

TEST(CountedBuffer, UnshareableBufferIsCopiedForAnotherHolder)
{
    // Five bytes: the word and its terminating zero, which EXPECT_STREQ relies on.
    VX::RCPtr<VX::LIBuffer> writer = VX::LTextBuffer::Create(5, 0, /*zeroFill*/ false);
    std::memcpy(writer->GetData(), "take", 5);
    writer->SetUnshareable(true);
    // Taking a second handle to an unshareable buffer makes a copy instead of sharing, so the
    // overwrite that follows reaches only the writer.
    VX::ConstRCPtr<VX::LIBuffer> reader = writer;
    std::memcpy(writer->GetData(), "redo", 5);
    ASSERT_NE(reader.Get(), writer.Get());
    EXPECT_EQ(reader->GetLength(), 5u);
    EXPECT_STREQ(static_cast<const char*>(reader->GetData()), "take");
    EXPECT_STREQ(static_cast<const char*>(writer->GetData()), "redo");
}
}
