#pragma once
// The byte-rate credit of one MIDI output port: how many bytes the port has sent beyond what
// its rate allows so far. The output pump pays one millisecond back each tick and skips the
// port while more than a few bytes are owed, so a port never runs ahead of its device's rate.
#include "Platform/Base/WinDef.h"

struct MidiPortCredit
{
    static constexpr LONG kMaxOwedBytes = 12;
    static constexpr LONG kRemainderUnits = 10000000; // a byte in units of 10^-7

    ULONG WholePerMs;     // bytes the rate allows per millisecond
    ULONG RemainderPerMs; // and the fraction of a byte beyond, in 10^-7
    LONG Credit;          // bytes owed
    LONG CreditRemainder; // and the fraction beyond, in 10^-7

    // A port that takes `bytesPerSecond` (0: no limit), nothing owed.
    static MidiPortCredit ForRate(ULONG bytesPerSecond)
    {
        ULONGLONG scaled = static_cast<ULONGLONG>(bytesPerSecond) * 10000;
        return {static_cast<ULONG>(scaled / kRemainderUnits), static_cast<ULONG>(scaled % kRemainderUnits), 0, 0};
    }

    bool IsLimited() const { return WholePerMs || RemainderPerMs; }
    bool MustWait() const { return Credit > kMaxOwedBytes; }
    void Charge(ULONG bytes) { Credit += static_cast<LONG>(bytes); }
    void Clear()
    {
        Credit = 0;
        CreditRemainder = 0;
    }

    // One millisecond of the rate paid back; nothing is ever owed below zero.
    void PayBackMillisecond()
    {
        Credit -= static_cast<LONG>(WholePerMs);
        CreditRemainder -= static_cast<LONG>(RemainderPerMs);
        if (CreditRemainder < 0)
        {
            CreditRemainder += kRemainderUnits;
            --Credit;
        }
        if (Credit < 0)
            Clear();
    }
};
