/*
 * Classifies a MIDI stream byte by byte, keeping only the position in the stream and not the data.
 * Next moves between three conditions: inside a SysEx (mInSysEx), inside a short message (mStatus,
 * with mReceived bytes so far) or between messages, where mRunningStatus may supply a left-out
 * status. The Resume functions rebuild such a condition so that parsing can go on from it.
 */
#include "Streaming/Midi/MidiTokenizer.h"

#include "Streaming/Midi/MidiTables.h"

MidiTokenizer MidiTokenizer::ResumeInSysEx()
{
    MidiTokenizer tokens;
    tokens.mInSysEx = true;
    return tokens;
}

// `received` counts the status byte too: after 0x90 0x3C it is 2, and the next data byte gets
// position 2.
MidiTokenizer MidiTokenizer::ResumeInMessage(UCHAR runningStatus, UCHAR status, UCHAR received)
{
    MidiTokenizer tokens = ResumeBetweenMessages(runningStatus);
    tokens.mStatus = status;
    tokens.mReceived = received;
    return tokens;
}

MidiTokenizer MidiTokenizer::ResumeBetweenMessages(UCHAR runningStatus)
{
    MidiTokenizer tokens;
    tokens.mRunningStatus = runningStatus;
    return tokens;
}

MidiToken MidiTokenizer::Next(UCHAR value)
{
    MidiToken token = {MidiTokenKind::Stray, MidiCut::None, 0, 0, 0, false};
    // Answered before any state is touched, so a 0xF8 between the data bytes of a note leaves the
    // note intact.
    if (IsMidiRealTime(value))
    {
        token.Kind = MidiTokenKind::RealTime;
        return token;
    }
    if (!IsMidiStatus(value))
    {
        if (mInSysEx)
        {
            token.Kind = MidiTokenKind::SysExData;
            return token;
        }
        if (!mStatus && mRunningStatus)
        {
            // Running status: the data byte begins a message of the last channel status.
            mStatus = mRunningStatus;
            // The omitted status counts as received. After 0x90 0x3C 0x40, a lone 0x3E starts a
            // new 0x90 message at position 1.
            mReceived = 1;
            token.Kind = MidiTokenKind::MessageStart;
        }
        else if (mStatus)
        {
            token.Kind = MidiTokenKind::MessageData;
        }
        else
        {
            return token; // stray
        }
        token.Status = mStatus;
        token.Length = static_cast<UCHAR>(MessageLength(mStatus));
        token.Position = mReceived++;
        token.Complete = mReceived == token.Length;
        // mRunningStatus stays, so further data bytes can begin the next message.
        if (token.Complete)
            mStatus = mReceived = 0;
        return token;
    }

    if (mInSysEx)
    {
        mInSysEx = false;
        if (value == 0xF7)
        {
            token.Kind = MidiTokenKind::SysExEnd;
            return token;
        }
        // The token reports the cut and still goes on to describe the new status, so one byte can
        // both end a SysEx and start a message.
        token.Cut = MidiCut::SysEx;
    }
    else if (mStatus)
    {
        token.Cut = MidiCut::Message;
    }
    mStatus = mReceived = 0;
    // System statuses clear the running status; data bytes after them are strays until a new
    // status comes.
    mRunningStatus = IsMidiChannelStatus(value) ? value : 0;
    if (value == 0xF0)
    {
        mInSysEx = true;
        token.Kind = MidiTokenKind::SysExStart;
        return token;
    }
    const ULONG length = MessageLength(value);
    // Only 0xF4 and 0xF5 get here; they have already ended whatever was in progress.
    if (length == 0)
    {
        token.Kind = MidiTokenKind::Undefined;
        return token;
    }
    token.Kind = MidiTokenKind::MessageStart;
    token.Status = value;
    token.Length = static_cast<UCHAR>(length);
    token.Position = 0;
    token.Complete = length == 1;
    if (!token.Complete)
    {
        mStatus = value;
        mReceived = 1;
    }
    return token;
}
