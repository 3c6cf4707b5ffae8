// MIDI of the USB control layer: the output pump that every millisecond takes the events due
// from the MIDI engine's port queues to the bulk pipe (each port held to its byte rate), and
// the input that hands received packets to the MIDI engine. Both run together: MIDI is open
// or closed as a whole.
#include "Streaming/Control/UsbControl.h"

#include "Streaming/Common/TimeBase.h"
#include "Streaming/Midi/MidiTables.h"

namespace
{
constexpr ULONG kCreditTag = PoolTag("Trpt");
constexpr LONGLONG kPumpInterval = 10000; // 100 ns: 1 ms
constexpr LONG kMaxTransfersInFlight = 8;

ULONGLONG Now100ns()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
    return TicksTo100ns(static_cast<ULONGLONG>(frequency.QuadPart), static_cast<ULONGLONG>(counter.QuadPart));
}
}

bool UsbControl::IsMidiOpen()
{
    LONG state = ReadAcquire(&mMidiState);
    return state == MidiOpening || state == MidiOpen;
}

void UsbControl::SetMidiOutputLayout(const MidiLayout& layout)
{
    if (layout.layoutId == mMidiOutLayout.layoutId)
        return;
    mMidiOutLayout = layout;
    if (IsOpened())
        SetMidi(/*open*/ false, /*keepState*/ false);
    FreeCredits();
    if (!layout.outputPortCount)
        return;
    mNextPort = layout.outputPortCount - 1;
    mCredits = static_cast<MidiPortCredit*>(
        ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(MidiPortCredit) * layout.outputPortCount, kCreditTag));
    if (!mCredits)
        return; // the ports then go without a limit
    for (ULONG port = 0; port < layout.outputPortCount; ++port)
        mCredits[port] = MidiPortCredit::ForRate(layout.outputByteRates ? layout.outputByteRates[port] : 0);
}

void UsbControl::FreeCredits()
{
    if (mCredits)
        ExFreePoolWithTag(mCredits, kCreditTag);
    mCredits = nullptr;
}

void UsbControl::RequestMidi(ULONG)
{
    if (!IsMidiOpen())
        SetMidi(/*open*/ true, /*keepState*/ false);
}

void UsbControl::SetMidi(bool open, bool keepState)
{
    if (KeGetCurrentIrql() == PASSIVE_LEVEL)
    {
        LockControl();
        SetMidiLocked(open, keepState);
        UnlockControl();
        return;
    }
    if (open == IsMidiOpen())
        return;
    InterlockedExchange(&mMidiState, open ? MidiOpening : MidiClosing);
    Defer(RequestKind::Midi, 0, 0);
}

void UsbControl::SetMidiLocked(bool open, bool keepState)
{
    if (!open)
    {
        if (!IsMidiOpen())
            return;
        // A kept state lets Open start MIDI again.
        if (!keepState)
            InterlockedExchange(&mMidiState, MidiClosing);
        StopMidi();
        if (!keepState)
            InterlockedExchange(&mMidiState, MidiClosed);
        return;
    }
    if (IsMidiOpen())
        return;
    InterlockedExchange(&mMidiState, MidiOpening);
    InterlockedExchange(&mMidiState, NT_SUCCESS(StartMidi()) ? MidiOpen : MidiClosed);
}

NTSTATUS UsbControl::StartMidi()
{
    if (!IsOpened())
        return E_FAIL;
    ExSetTimerResolution(static_cast<ULONG>(kPumpInterval), TRUE);
    for (ULONG port = 0; mCredits && port < mMidiOutLayout.outputPortCount; ++port)
        mCredits[port].Clear();
    InterlockedExchange(&mPumpActive, 1);
    mPumpTimer.Start(kPumpInterval, /*relative*/ true, /*periodic*/ true);
    NTSTATUS status = mTransport.StartMidiInput(OnMidiIn, this);
    // MIDI stays closed, so nothing of it may stay running: the next open starts afresh.
    if (!NT_SUCCESS(status))
        StopMidi();
    return status;
}

void UsbControl::StopMidi()
{
    InterlockedExchange(&mPumpActive, 0);
    mPumpTimer.Stop();
    // A tick under way finishes before the pipes go.
    KeFlushQueuedDpcs();
    KeWaitForSingleObject(&mPumpIdle, Executive, KernelMode, FALSE, nullptr);
    ExSetTimerResolution(static_cast<ULONG>(kPumpInterval), FALSE);
    mTransport.StopMidiInput();
}

void UsbControl::PumpTick(PVOID context)
{
    auto* self = static_cast<UsbControl*>(context);
    KeClearEvent(&self->mPumpIdle);
    if (ReadAcquire(&self->mPumpActive))
        self->Pump();
    KeSetEvent(&self->mPumpIdle, IO_NO_INCREMENT, FALSE);
}

// One tick at DISPATCH_LEVEL: at most as many packets as transfers may be in flight, the ports
// served in turn from the one after the last served.
void UsbControl::Pump()
{
    LONG inFlight = mTransport.MidiOutInFlight();
    ULONG room = inFlight >= kMaxTransfersInFlight ? 0 : static_cast<ULONG>(kMaxTransfersInFlight - inFlight);
    ULONGLONG horizon = Now100ns() + mOutputLookAhead;
    ULONG ports = mMidiOutLayout.outputPortCount;
    ULONG queued = 0;
    LONG answer = 0;
    for (ULONG visit = 0; visit < ports; ++visit)
    {
        ULONG port = (mNextPort + 1 + visit) % ports;
        MidiPortCredit* credit = mCredits && mCredits[port].IsLimited() ? &mCredits[port] : nullptr;
        if (credit)
            credit->PayBackMillisecond();
        while (queued < room && !(credit && credit->MustWait()))
        {
            UsbMidiPacket packet = kNoMidiPacket;
            ULONGLONG wait = ~0ULL;
            answer = mMidi.NextOutPacket(port, horizon, &packet, &wait);
            if (answer < 0)
                break;
            mNextPort = port;
            UCHAR code = MidiPacketByte(packet, 0);
            if (code != kNoCin)
            {
                UCHAR event[4] = {code, MidiPacketByte(packet, 1), MidiPacketByte(packet, 2),
                                  MidiPacketByte(packet, 3)};
                mTransport.QueueMidiOut(event, port);
                ++queued;
                if (credit)
                    credit->Charge(PacketLength(code));
            }
            if (code == kNoCin || wait != 0)
                break;
        }
    }
    mTransport.FlushMidiOut();
    // No port runs any more: MIDI closes until one starts again.
    if (answer == -1)
        SetMidi(/*open*/ false, /*keepState*/ false);
}

void UsbControl::OnMidiIn(PVOID context, ULONG, const UCHAR* packets, ULONG length)
{
    auto* self = static_cast<UsbControl*>(context);
    ULONGLONG now = Now100ns();
    ULONGLONG time = now > self->mInputTimeOffset ? now - self->mInputTimeOffset : 0;
    for (ULONG i = 0; i + 4 <= length && ReadAcquire(&self->mMidiState) == MidiOpen; i += 4)
    {
        const UCHAR* bytes = packets + i;
        UsbMidiPacket packet = MakeMidiPacket(bytes[0] & 0x0F, bytes[1], bytes[2], bytes[3]);
        if (self->mMidi.OnMidiIn(time, bytes[0] >> 4, packet) < 0)
        {
            self->SetMidi(/*open*/ false, /*keepState*/ false); // nobody listens
            return;
        }
    }
}
