/*
 * Converts between raw MIDI bytes and the two frame layouts, one event per call. Capture asks for
 * the room, puts the bytes behind the head and then has the head written; render walks a frame by
 * adding each call's consumed count to its position. Heads are copied in and out with memcpy, so
 * an event may start at any address.
 */
#include "Streaming/MidiFilter/MidiEventFormat.h"

#include <cstring>

namespace
{
constexpr ULONG kDirectMusicAlignment = 8;
constexpr ULONG kMidiFormatAlignment = 4;
constexpr ULONGLONG k100nsPerMs = 10000;

ULONG PaddedEventSize(ULONG count)
{
    ULONG size = sizeof(DMUS_EVENTHEADER) + count;
    return (size + kDirectMusicAlignment - 1) & ~(kDirectMusicAlignment - 1);
}
}

ULONG MidiEventRoom(MidiFormatKind kind, ULONG capacity)
{
    if (kind == MidiFormatMidi)
        return capacity > sizeof(KSMUSICFORMAT) ? capacity - sizeof(KSMUSICFORMAT) : 0;
    // Rounded down first so that the padded event still fits. A capacity of 30 gives 24, less the
    // 20-byte header 4 bytes of room; without rounding, a 10-byte event would pass and be padded
    // to 32.
    ULONG whole = capacity & ~(kDirectMusicAlignment - 1);
    return whole > sizeof(DMUS_EVENTHEADER) ? whole - sizeof(DMUS_EVENTHEADER) : 0;
}

ULONG WriteMidiEvent(MidiFormatKind kind, UCHAR* frame, ULONG capacity, ULONGLONG eventTime, ULONGLONG startTime,
                     const UCHAR* bytes, ULONG count, bool structured)
{
    if (count == 0 || count > MidiEventRoom(kind, capacity))
        return 0;
    UCHAR* body = MidiEventBytes(kind, frame);
    if (bytes)
        std::memmove(body, bytes, count);
    if (kind == MidiFormatMidi)
    {
        // Whole milliseconds, rounded down: 25000 units after the start become 2.
        ULONGLONG delta = eventTime > startTime ? (eventTime - startTime) / k100nsPerMs : 0;
        KSMUSICFORMAT head = {static_cast<ULONG>(delta), count};
        std::memcpy(frame, &head, sizeof head);
        return sizeof head + count;
    }
    DMUS_EVENTHEADER head = {count, 0, 0, structured ? DMUS_EVENT_STRUCTURED : 0u};
    std::memcpy(frame, &head, sizeof head);
    ULONG size = PaddedEventSize(count);
    // Clears the padding, so no old frame contents go out with the event. A 3-byte event takes 23
    // bytes and is padded to 24, one zero byte.
    std::memset(body + count, 0, size - sizeof head - count);
    return size;
}

MidiRenderEvent ReadMidiFormatEvent(const UCHAR* at, ULONG remaining, ULONGLONG previousTime, ULONG* consumed)
{
    MidiRenderEvent event = {previousTime, nullptr, 0};
    *consumed = remaining;
    if (remaining < sizeof(KSMUSICFORMAT))
        return event;
    KSMUSICFORMAT head;
    std::memcpy(&head, at, sizeof head);
    event.Time = previousTime + static_cast<ULONGLONG>(head.TimeDeltaMs) * k100nsPerMs;
    // Compared by subtraction, since adding the head to a huge byte count could wrap. The event
    // keeps its time but has no bytes.
    if (head.ByteCount > remaining - sizeof head)
        return event;
    event.Bytes = at + sizeof head;
    event.Count = head.ByteCount;
    ULONG size = (sizeof head + head.ByteCount + kMidiFormatAlignment - 1) & ~(kMidiFormatAlignment - 1);
    *consumed = size < remaining ? size : remaining;
    return event;
}

MidiRenderEvent ReadDirectMusicEvent(const UCHAR* at, ULONG remaining, ULONGLONG baseTime, ULONG* consumed)
{
    MidiRenderEvent event = {baseTime, nullptr, 0};
    if (remaining < sizeof(DMUS_EVENTHEADER))
    {
        *consumed = remaining;
        return event;
    }
    DMUS_EVENTHEADER head;
    std::memcpy(&head, at, sizeof head);
    event.Time = baseTime + head.rtDelta;
    ULONG room = remaining - sizeof head;
    if (head.cbEvent <= room)
    {
        event.Bytes = at + sizeof head;
        event.Count = head.cbEvent;
    }
    // With a bad byte count the next header cannot be found, so the rest of the frame is skipped.
    // Padding is computed only for a checked count, which keeps the sum from wrapping.
    ULONG size = head.cbEvent <= room ? PaddedEventSize(head.cbEvent) : remaining;
    *consumed = size < remaining ? size : remaining;
    return event;
}
