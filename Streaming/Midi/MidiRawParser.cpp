#include "Streaming/Midi/MidiRawParser.h"

void MidiRawParser::FlushSysEx(ULONGLONG time, IMidiMessageSink& sink)
{
    if (mPendingCount > 0)
        sink.DeliverMessage(time, mPending, mPendingCount, /*complete*/ false);
    mPendingCount = 0;
}

void MidiRawParser::AddSysEx(ULONGLONG time, UCHAR value, IMidiMessageSink& sink)
{
    mPending[mPendingCount++] = value;
    if (mPendingCount == sizeof mPending)
        FlushSysEx(time, sink);
}

void MidiRawParser::Parse(ULONGLONG time, const UCHAR* bytes, ULONG count, IMidiMessageSink& sink)
{
    for (ULONG i = 0; i < count; ++i)
    {
        const UCHAR value = bytes[i];
        const MidiToken token = mTokens.Next(value);
        // A status byte ends the SysEx, as in MIDI: it is closed for the reader with an 0xF7 and
        // the status begins the next message instead of being swallowed. A cut short message is
        // lost, as in MIDI.
        if (token.Cut == MidiCut::SysEx)
        {
            AddSysEx(time, 0xF7, sink);
            FlushSysEx(time, sink);
        }
        switch (token.Kind)
        {
        case MidiTokenKind::RealTime:
            // Real-time bytes may fall anywhere; what came before them goes first.
            FlushSysEx(time, sink);
            sink.DeliverMessage(time, &value, 1, /*complete*/ true);
            break;
        case MidiTokenKind::MessageStart:
        case MidiTokenKind::MessageData:
            mCollected[0] = token.Status;
            mCollected[token.Position] = value;
            if (token.Complete)
                sink.DeliverMessage(time, mCollected, token.Length, /*complete*/ true);
            break;
        case MidiTokenKind::SysExStart:
        case MidiTokenKind::SysExData:
            AddSysEx(time, value, sink);
            break;
        case MidiTokenKind::SysExEnd:
            AddSysEx(time, value, sink);
            FlushSysEx(time, sink);
            break;
        case MidiTokenKind::Stray:
        case MidiTokenKind::Undefined:
            break;
        }
    }
    FlushSysEx(time, sink);
}
