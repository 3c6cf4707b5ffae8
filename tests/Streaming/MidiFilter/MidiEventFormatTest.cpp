// The two frame formats of the MIDI pins: captured events written with their time delta or
// DirectMusic header, and render frames read without going past what they hold.
#include "Streaming/MidiFilter/MidiEventFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<UCHAR>;
// Event and start times count 100 ns units, so 10000 of them make the one millisecond in which the
// MIDI header counts its delta.
constexpr ULONGLONG kMs = 10000;

// The count is passed apart from the bytes so that a test can write a header that claims more than
// the frame holds. No padding is added; a caller that appends another event must align it first.
Bytes MidiFrame(ULONG deltaMs, ULONG count, const Bytes& bytes)
{
    Bytes frame(sizeof(KSMUSICFORMAT));
    KSMUSICFORMAT head = {deltaMs, count};
    std::memcpy(frame.data(), &head, sizeof head);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return frame;
}

// As with MidiFrame, the count may differ from the bytes appended. The frame must already end on a
// multiple of 8, which the last line restores for the next call.
void AppendDirectMusic(Bytes& frame, ULONGLONG delta, ULONG count, const Bytes& bytes)
{
    DMUS_EVENTHEADER head = {count, 1, delta, 0};
    size_t at = frame.size();
    frame.resize(at + sizeof head);
    std::memcpy(frame.data() + at, &head, sizeof head);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    // Rounds up to the next multiple of 8: a 20-byte header and 3 bytes make 23, padded to 24.
    frame.resize((frame.size() + 7) & ~size_t{7});
}

TEST(MidiEventFormat, CapturedMidiEventCarriesItsMillisecondsSinceTheStart)
{
    // The delta is cut to whole milliseconds: one unit short of 250 ms gives 2499999 / 10000 =
    // 249. An event stamped before the start must give 0, where a plain unsigned subtraction would
    // wrap to a huge delta.
    struct Case
    {
        ULONGLONG event, start;
        ULONG deltaMs;
    } cases[] = {
        {1000 + 250 * kMs, 1000, 250}, {1000 + 250 * kMs - 1, 1000, 249}, {500, 1000, 0} /* before the start */};
    for (const Case& c : cases)
    {
        UCHAR frame[16] = {};
        const UCHAR note[3] = {0x90, 0x3C, 0x40};
        // 8 bytes of header and 3 of data: the result leaves out the padding a following event
        // would need.
        ASSERT_EQ(WriteMidiEvent(MidiFormatMidi, frame, sizeof frame, c.event, c.start, note, 3, /*structured*/ false),
                  11u);
        KSMUSICFORMAT head;
        std::memcpy(&head, frame, sizeof head);
        EXPECT_EQ(head.TimeDeltaMs, c.deltaMs);
        EXPECT_EQ(head.ByteCount, 3u);
        EXPECT_EQ(Bytes(frame + 8, frame + 11), Bytes(note, note + 3));
    }
}

TEST(MidiEventFormat, CapturedDirectMusicEventIsPaddedAndMarksSysEx)
{
    UCHAR frame[64];
    // The fill value lets the test tell padding that was cleared from bytes that were not touched.
    std::memset(frame, 0xEE, sizeof frame);
    const UCHAR sysEx[5] = {0xF0, 0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(WriteMidiEvent(MidiFormatDirectMusic, frame, sizeof frame, 77, 0, sysEx, 5, /*structured*/ true), 32u)
        << "20 + 5 -> 32";
    DMUS_EVENTHEADER head;
    std::memcpy(&head, frame, sizeof head);
    EXPECT_EQ(head.cbEvent, 5u);
    EXPECT_EQ(head.dwChannelGroup, 0u);
    EXPECT_EQ(head.rtDelta, 0u);
    EXPECT_EQ(head.dwFlags, DMUS_EVENT_STRUCTURED);
    EXPECT_EQ(Bytes(frame + 25, frame + 32), Bytes(7, 0)) << "padding is cleared";
    EXPECT_EQ(frame[32], 0xEE) << "nothing written past the event";

    // 20 + 2 = 22 is padded to 24. These are two data bytes out of the middle of the dump, and the
    // cleared flag goes with the structured argument.
    ASSERT_EQ(WriteMidiEvent(MidiFormatDirectMusic, frame, sizeof frame, 77, 0, sysEx + 1, 2, /*structured*/ false),
              24u);
    std::memcpy(&head, frame, sizeof head);
    EXPECT_EQ(head.dwFlags, 0u) << "a complete short message";
}

TEST(MidiEventFormat, EventThatDoesNotFitIsNotWritten)
{
    UCHAR frame[32] = {};
    const UCHAR bytes[16] = {0xF0};
    // Room is what remains for data: 10 - 8 = 2. For DirectMusic the 31 bytes first shrink to 24,
    // the last multiple of 8, and 24 - 20 leaves 4.
    EXPECT_EQ(MidiEventRoom(MidiFormatMidi, 10), 2u);
    EXPECT_EQ(MidiEventRoom(MidiFormatDirectMusic, 31), 4u) << "the padded event must fit too";
    EXPECT_EQ(WriteMidiEvent(MidiFormatMidi, frame, 10, 0, 0, bytes, 3, /*structured*/ false), 0u);
    // Unpadded, the event would take 25 bytes and fit in 31; its padded size of 32 does not.
    EXPECT_EQ(WriteMidiEvent(MidiFormatDirectMusic, frame, 31, 0, 0, bytes, 5, /*structured*/ true), 0u);
    EXPECT_EQ(WriteMidiEvent(MidiFormatMidi, frame, sizeof frame, 0, 0, bytes, 0, /*structured*/ false), 0u)
        << "no bytes, no event";
}

TEST(MidiEventFormat, RenderMidiFrameIsWalkedEventByEventEachDeltaAfterTheOneBefore)
{
    // The first event takes 8 + 3 bytes and one of padding, the second 8 + 2 without padding, so
    // the frame ends at 22, off a 4-byte boundary.
    Bytes frame = MidiFrame(5, 3, {0x90, 0x3C, 0x40});
    frame.push_back(0); // padding to 4 bytes
    Bytes second = MidiFrame(9, 2, {0xC0, 0x05});
    frame.insert(frame.end(), second.begin(), second.end());
    ULONG at = 0, consumed = 0;
    ULONGLONG time = 1000;
    std::vector<std::pair<ULONGLONG, ULONG>> seen;
    while (at < frame.size())
    {
        MidiRenderEvent event =
            ReadMidiFormatEvent(frame.data() + at, static_cast<ULONG>(frame.size()) - at, time, &consumed);
        // Without progress the loop would never end, so a zero step has to stop the test.
        ASSERT_GT(consumed, 0u);
        if (seen.empty())
        {
            // The event points into the frame instead of holding a copy, so the frame must outlive
            // it.
            EXPECT_EQ(event.Bytes, frame.data() + 8);
        }
        seen.emplace_back(event.Time, event.Count);
        // Each delta counts from the event before: 5 ms after 1000, then 9 ms more, which makes
        // 14.
        time = event.Time;
        at += consumed;
    }
    EXPECT_EQ(at, frame.size()) << "the last event's padding may be left out";
    EXPECT_EQ(seen, (std::vector<std::pair<ULONGLONG, ULONG>>{{1000 + 5 * kMs, 3}, {1000 + 14 * kMs, 2}}));
}

TEST(MidiEventFormat, RenderMidiFrameIsNeverReadPastItsEnd)
{
    Bytes overrun = MidiFrame(0, 4, {0x90, 0x3C, 0x40}); // says 4, holds 3
    ULONG consumed = 0;
    // Consuming the whole remainder on bad input is what lets a walking loop end, even when
    // nothing is left.
    for (ULONG size : {static_cast<ULONG>(overrun.size()), 7u /* shorter than its head */, 0u})
    {
        EXPECT_EQ(ReadMidiFormatEvent(overrun.data(), size, 0, &consumed).Count, 0u) << size;
        EXPECT_EQ(consumed, size) << "what cannot be an event is passed over";
    }
}

TEST(MidiEventFormat, RenderDirectMusicFrameIsWalkedEventByEvent)
{
    Bytes frame;
    AppendDirectMusic(frame, 3 * kMs, 3, {0x90, 0x3C, 0x40});
    AppendDirectMusic(frame, 7 * kMs, 2, {0xC0, 0x05});
    frame.resize(frame.size() + 12); // a tail too short for a header
    ULONG at = 0, consumed = 0;
    std::vector<std::pair<ULONGLONG, ULONG>> seen;
    while (at < frame.size())
    {
        // The base stays 100 for every event, unlike in the MIDI format: the second event is due
        // at 100 + 7 ms, not at 3 + 7.
        MidiRenderEvent event =
            ReadDirectMusicEvent(frame.data() + at, static_cast<ULONG>(frame.size()) - at, 100, &consumed);
        ASSERT_GT(consumed, 0u);
        seen.emplace_back(event.Time, event.Count);
        at += consumed;
    }
    EXPECT_EQ(at, frame.size());
    EXPECT_EQ(seen, (std::vector<std::pair<ULONGLONG, ULONG>>{{100 + 3 * kMs, 3}, {100 + 7 * kMs, 2}, {100, 0}}));

    Bytes overrun;
    AppendDirectMusic(overrun, 0, 3, {0x90, 0x3C, 0x40});
    // Overwrites the valid header with one that claims 200 bytes in a frame of 24.
    DMUS_EVENTHEADER head = {200, 1, 0, 0};
    std::memcpy(overrun.data(), &head, sizeof head);
    MidiRenderEvent event = ReadDirectMusicEvent(overrun.data(), static_cast<ULONG>(overrun.size()), 0, &consumed);
    EXPECT_EQ(event.Count, 0u) << "a byte count past the frame's end sends nothing";
    EXPECT_EQ(consumed, overrun.size());
}
}
