#pragma once
// The pieces of the output queues: a message made from bytes a render pin wrote, the
// segments through which a SysEx refers to the pin's buffers, and the per-port record
// that carries running status and an unfinished message from one write to the next.
#include "Platform/Kernel/Wdm.h"

class MidiOutPort;
struct MidiPortState;

// A stretch of one write's buffer that holds SysEx bytes. SysEx bytes are never copied out
// of the writer's buffer: the buffer stays with the queue until its segments are sent.
struct SysExSegment
{
    const UCHAR* writeId; // the write's buffer, which also names the write
    ULONG start;          // index of the first byte of this SysEx in the buffer
    ULONG read;           // index of the next byte to send
    ULONG end;            // index after the last byte of this SysEx in the buffer
    SysExSegment* next;
};

// States of an OutMessage other than the code index of a finished short message.
enum OutMessageState : UCHAR
{
    kOutWaitingFirstData = 145,
    kOutWaitingSecondData = 146,
    kOutSysEx = 148,
    kOutEmpty = 255,
};

struct OutMessage
{
    ULONGLONG time; // 100 ns units: when the message is due
    // kOut... while being built or for SysEx; the code index once a short message is whole.
    UCHAR state;
    // A short message's bytes; for SysEx, bytes taken from the segments and held back
    // until a whole packet can be sent.
    UCHAR bytes[3];
    UCHAR heldBytes;            // SysEx: how many of `bytes` are held back
    bool sysExClosed;           // SysEx: no more bytes will come (0xF7 seen, or cut short)
    bool sysExNeedsEnd;         // SysEx cut short by a status byte: an 0xF7 is sent after it
    SysExSegment* segments;     // SysEx: its bytes in the writers' buffers, in order
    ULONGLONG fedTime;          // SysEx: the time of the write that last gave it bytes
    MidiOutPort* port;          // the port the bytes came from (SysEx reports its writes there)
    MidiPortState* continuedBy; // the port record that holds this unfinished message
    OutMessage* previous;
    OutMessage* next;

    bool IsSysEx() const { return state == kOutSysEx; }
    bool IsCompleteShort() const { return state < kOutWaitingFirstData; }
    // Can go out: a whole short message, or a SysEx (sent as its bytes arrive).
    bool IsReady() const { return IsCompleteShort() || IsSysEx(); }
};

// What an output port carries between writes. Guarded by the lock of the port's queue.
struct MidiPortState
{
    UCHAR runningStatus;   // 0: none
    OutMessage* continued; // a message that the last write left unfinished
};
