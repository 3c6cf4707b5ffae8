/*
 * Keeps two queues of whole USB-MIDI packets: those from the host, held until TakeReceived empties
 * them, and those for the host, filled by Inject or the echo and drained by Send.
 */
#include "Simulator/PedalMidi.h"

#include <algorithm>
#include <utility>

void PedalMidi::Receive(const UCHAR* data, ULONG length)
{
    size_t whole = length - length % kPacketBytes;
    mReceived.insert(mReceived.end(), data, data + whole);
    // Drops the oldest bytes, so an uncollected queue stays bounded.
    if (mReceived.size() > kKeptBytes)
        mReceived.erase(mReceived.begin(), mReceived.begin() + static_cast<long>(mReceived.size() - kKeptBytes));
    if (mEcho)
        Inject(data, static_cast<ULONG>(whole));
}

void PedalMidi::Inject(const UCHAR* packets, ULONG length)
{
    mToHost.insert(mToHost.end(), packets, packets + (length - length % kPacketBytes));
}

ULONG PedalMidi::Send(UCHAR* data, ULONG capacity)
{
    // Rounded down so that no packet is split between two transfers.
    size_t count = std::min<size_t>(mToHost.size(), capacity - capacity % kPacketBytes);
    std::copy(mToHost.begin(), mToHost.begin() + static_cast<long>(count), data);
    mToHost.erase(mToHost.begin(), mToHost.begin() + static_cast<long>(count));
    return static_cast<ULONG>(count);
}

std::vector<UCHAR> PedalMidi::TakeReceived()
{
    return std::exchange(mReceived, {});
}
