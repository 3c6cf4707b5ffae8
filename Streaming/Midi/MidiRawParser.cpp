#include "Streaming/Midi/MidiRawParser.h"

#include "Streaming/Midi/MidiTables.h"

void MidiRawParser::FlushSysEx(ULONGLONG time, IMidiMessageSink& sink)
{
    if (mPendingCount > 0)
        sink.DeliverMessage(time, mPending, mPendingCount, /*complete*/ false);
    mPendingCount = 0;
}

void MidiRawParser::StartMessage(ULONGLONG time, UCHAR status, IMidiMessageSink& sink)
{
    if (status >= 0xF0)
        mRunningStatus = 0;
    else
        mRunningStatus = status;
    if (status == 0xF0)
    {
        mMode = SysEx;
        mPending[0] = status;
        mPendingCount = 1;
        return;
    }
    ULONG length = MessageLength(status);
    if (length == 1)
    {
        sink.DeliverMessage(time, &status, 1, /*complete*/ true);
        mMode = Idle;
    }
    else if (length == 0)
    {
        mMode = Idle;
    }
    else
    {
        mCollected[0] = status;
        mCollectedCount = 1;
        mMode = Collecting;
    }
}

void MidiRawParser::Parse(ULONGLONG time, const UCHAR* bytes, ULONG count, IMidiMessageSink& sink)
{
    for (ULONG i = 0; i < count; ++i)
    {
        const UCHAR value = bytes[i];
        if (IsMidiRealTime(value))
        {
            // Real-time bytes may fall anywhere; what came before them goes first.
            FlushSysEx(time, sink);
            sink.DeliverMessage(time, &value, 1, /*complete*/ true);
            continue;
        }
        switch (mMode)
        {
        case Collecting:
            if (!IsMidiStatus(value))
            {
                mCollected[mCollectedCount++] = value;
                if (mCollectedCount == MessageLength(mCollected[0]))
                {
                    sink.DeliverMessage(time, mCollected, mCollectedCount, /*complete*/ true);
                    mMode = Idle;
                }
                continue;
            }
            // A status byte cuts the unfinished message short: it is lost, as in MIDI,
            // and the new one starts.
            StartMessage(time, value, sink);
            continue;
        case SysEx:
            if (!IsMidiStatus(value) || value == 0xF7)
            {
                mPending[mPendingCount++] = value;
                if (value == 0xF7)
                {
                    FlushSysEx(time, sink);
                    mMode = Idle;
                }
                else if (mPendingCount == sizeof(mPending) - 1)
                {
                    FlushSysEx(time, sink);
                }
                continue;
            }
            // Any other status ends the SysEx, as in MIDI: close it for the reader with an
            // 0xF7 and let the status begin the next message instead of swallowing it.
            mPending[mPendingCount++] = 0xF7;
            FlushSysEx(time, sink);
            mMode = Idle;
            StartMessage(time, value, sink);
            continue;
        case Idle:
            if (IsMidiStatus(value))
            {
                StartMessage(time, value, sink);
            }
            else if (mRunningStatus)
            {
                mCollected[0] = mRunningStatus;
                mCollected[1] = value;
                mCollectedCount = 2;
                mMode = Collecting;
                if (MessageLength(mRunningStatus) == 2)
                {
                    sink.DeliverMessage(time, mCollected, 2, /*complete*/ true);
                    mMode = Idle;
                }
            }
            continue;
        }
    }
    FlushSysEx(time, sink);
}
