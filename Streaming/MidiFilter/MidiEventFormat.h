#pragma once
// The two frame formats of the MIDI pins: the MIDI format (a KSMUSICFORMAT head with a time
// delta in milliseconds, then the bytes) and the DirectMusic format (DMUS_EVENTHEADERs, each
// event padded to 8 bytes). Pure: capture events are written into a frame's bytes, render
// events read out of them without ever reading past what the frame holds.
#include "Platform/Base/KsSynth.h"

enum MidiFormatKind : ULONG
{
    MidiFormatMidi = 0,
    MidiFormatDirectMusic = 1,
};

// The most event bytes one event of `kind` can carry in a frame of `capacity` bytes.
ULONG MidiEventRoom(MidiFormatKind kind, ULONG capacity);

// Writes one captured event at the start of `frame` (`capacity` bytes): the head, then the
// `count` bytes already at their place behind it (MidiEventBytes) or copied from `bytes` when
// not null. `structured` marks a piece of system-exclusive data. Times are 100 ns; an event
// stamped before the stream started counts as at its start. Answers the bytes the frame now
// holds, 0 when the event does not fit.
ULONG WriteMidiEvent(MidiFormatKind kind, UCHAR* frame, ULONG capacity, ULONGLONG eventTime, ULONGLONG startTime,
                     const UCHAR* bytes, ULONG count, bool structured);
// Where an event's bytes go in a frame of `kind`.
inline UCHAR* MidiEventBytes(MidiFormatKind kind, UCHAR* frame)
{
    return frame + (kind == MidiFormatMidi ? sizeof(KSMUSICFORMAT) : sizeof(DMUS_EVENTHEADER));
}

// One event of a render frame, due at Time (100 ns).
struct MidiRenderEvent
{
    ULONGLONG Time;
    const UCHAR* Bytes;
    ULONG Count; // 0: nothing to send
};

// MIDI format: the event at the start of `remaining` bytes of a frame, due its TimeDeltaMs
// after `previousTime` (the frame's time for its first event, the time of the event before it
// for the others). *consumed is how far the frame moves on: the event padded to 4 bytes, as the
// format lays its events out, or everything left when a head does not fit or its byte count
// runs past the frame's end (such an event has no bytes).
MidiRenderEvent ReadMidiFormatEvent(const UCHAR* at, ULONG remaining, ULONGLONG previousTime, ULONG* consumed);
// DirectMusic: the event at the start of `remaining` bytes; *consumed is how far the frame
// moves on (the padded event, or everything left when a header does not fit). An event whose
// byte count runs past the frame's end is sent without bytes.
MidiRenderEvent ReadDirectMusicEvent(const UCHAR* at, ULONG remaining, ULONGLONG baseTime, ULONG* consumed);
