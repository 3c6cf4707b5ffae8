#pragma once
// Turns the device's raw MIDI byte stream (its vendor packets with 1 to 3 bytes of a plain
// MIDI stream) back into messages: running status, SysEx spread over packets, real-time
// bytes anywhere. Whole messages are delivered complete, SysEx in incomplete pieces.
#include "Platform/Kernel/Wdm.h"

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
    enum Mode : UCHAR
    {
        Idle,
        Collecting,
        SysEx,
    };

    void StartMessage(ULONGLONG time, UCHAR status, IMidiMessageSink& sink);
    void FlushSysEx(ULONGLONG time, IMidiMessageSink& sink);

    Mode mMode = Idle;
    UCHAR mRunningStatus = 0; // 0: none
    UCHAR mCollected[3] = {};
    ULONG mCollectedCount = 0;
    // SysEx bytes of the current packet not yet delivered, with room for an ending 0xF7.
    UCHAR mPending[4] = {};
    ULONG mPendingCount = 0;
};
