#pragma once
// The pedal's USB-MIDI side: event packets from the host are kept for tests to read and, with
// the echo on, sent straight back; tests can also inject packets for the host. Not
// thread-safe: the pedal calls it under its lock.
#include "Platform/Base/WinDef.h"

#include <deque>
#include <vector>

class PedalMidi
{
public:
    void SetEcho(bool on) { mEcho = on; }
    bool Echo() const { return mEcho; }

    // Bytes of a bulk OUT transfer; a trailing part of a packet is dropped.
    void Receive(const UCHAR* data, ULONG length);
    // Queues whole 4-byte packets for the host.
    void Inject(const UCHAR* packets, ULONG length);
    // Moves queued packets into a bulk IN transfer of `capacity` bytes; answers the bytes.
    ULONG Send(UCHAR* data, ULONG capacity);
    bool HasOutput() const { return !mToHost.empty(); }
    // Packets received since the last call.
    std::vector<UCHAR> TakeReceived();

private:
    static constexpr size_t kPacketBytes = 4;
    static constexpr size_t kKeptBytes = 1 << 16; // older packets are dropped past this

    bool mEcho = false;
    std::deque<UCHAR> mToHost;
    std::vector<UCHAR> mReceived;
};
