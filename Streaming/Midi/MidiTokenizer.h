#pragma once
// The MIDI byte grammar, once for every reader of a MIDI byte stream: which message each byte
// belongs to. A status byte starts a message of the length MessageLength gives it; data bytes
// fill it, or start the next one under the running status a channel message leaves behind;
// 0xF0 opens a system-exclusive message that data bytes continue and 0xF7 closes; a real-time
// byte is a message of its own anywhere, also inside another message, which goes on after it.
// A status byte that arrives while a message is unfinished cuts that message short.
#include "Platform/Base/WinDef.h"

enum class MidiTokenKind : UCHAR
{
    RealTime,     // 0xF8 and above: a whole message of its own
    MessageStart, // the first byte of a short message: its status, or under running status its
                  // first data byte
    MessageData,  // a further data byte of the short message in progress
    SysExStart,   // 0xF0
    SysExData,    // a data byte inside a system-exclusive message
    SysExEnd,     // the 0xF7 that closes it
    Stray,        // a data byte without a message to belong to (no running status)
    Undefined,    // an undefined system status (0xF4, 0xF5): carries nothing
};

// The unfinished message a status byte cut short.
enum class MidiCut : UCHAR
{
    None,
    Message, // a short message, which is lost
    SysEx,   // a system-exclusive message, which ends there
};

struct MidiToken
{
    MidiTokenKind Kind;
    MidiCut Cut;
    // Short messages (MessageStart, MessageData): the message's status byte (the running status
    // for a message started by a data byte), its whole length (1 to 3), the byte's place in it
    // (0 the status, 1 and 2 the data bytes) and whether the byte completes it.
    UCHAR Status;
    UCHAR Length;
    UCHAR Position;
    bool Complete;
};

class MidiTokenizer
{
public:
    MidiTokenizer() = default;
    // A stream that goes on where an earlier part of it stopped: inside a system-exclusive
    // message (which left no running status), or under `runningStatus` (0: none) between
    // messages or inside a short message of `status` of which `received` bytes (1 or 2, the
    // status included) came already.
    static MidiTokenizer ResumeInSysEx();
    static MidiTokenizer ResumeInMessage(UCHAR runningStatus, UCHAR status, UCHAR received);
    static MidiTokenizer ResumeBetweenMessages(UCHAR runningStatus);

    MidiToken Next(UCHAR value);

    UCHAR RunningStatus() const { return mRunningStatus; }
    bool InSysEx() const { return mInSysEx; }

private:
    UCHAR mRunningStatus = 0;
    bool mInSysEx = false;
    UCHAR mStatus = 0;   // the short message in progress, 0 when none
    UCHAR mReceived = 0; // its bytes so far, the status included
};
