#pragma once
// Turns the device's raw MIDI byte stream (its vendor packets with 1 to 3 bytes of a plain
// MIDI stream) back into messages: running status, SysEx spread over packets, real-time
// bytes anywhere. Whole messages are delivered complete, SysEx in incomplete pieces.
#include "Platform/Kernel/Wdm.h"
#include "Streaming/Midi/MidiTokenizer.h"

class IMidiMessageSink
{
public:
    virtual void DeliverMessage(ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete) = 0;

protected:
    ~IMidiMessageSink() = default;
};

class MidiRawParser
{
public:
    // Parses the bytes of one packet; SysEx bytes still pending at its end are delivered.
    // Not reentrant: one packet at a time per parser (each input port has its own).
    void Parse(ULONGLONG time, const UCHAR* bytes, ULONG count, IMidiMessageSink& sink);
    void Reset() { *this = MidiRawParser(); }

private:
    void AddSysEx(ULONGLONG time, UCHAR value, IMidiMessageSink& sink);
    void FlushSysEx(ULONGLONG time, IMidiMessageSink& sink);

    MidiTokenizer mTokens;
    UCHAR mCollected[3] = {}; // the short message in progress
    // SysEx bytes of the current packet not yet delivered.
    UCHAR mPending[3] = {};
    ULONG mPendingCount = 0;
};
