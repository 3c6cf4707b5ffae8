#pragma once
// A filter double for the kernel-streaming tests, in-process and in the device host's test
// driver: one property set with a value, an indexed item, a request that stays pending until
// released, event raising, buffer locking and event referencing, and one event set.
#include "Platform/Ks/Ks.h"

constexpr GUID TestPropertySetId = {0x7E57F117, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
enum TestPropertyId : ULONG
{
    TestValue = 0,        // GET/SET u32
    TestIndexed = 1,      // GET indexed (IndexedProperty): u32 index x 10
    TestWait = 2,         // GET u32: pending until TestRelease, then the released value
    TestRelease = 3,      // SET u32: completes the oldest TestWait with this value
    TestPendingCount = 4, // GET u32: TestWaits pending
    TestRaise = 5,        // SET u32: raises event 0 of the set on the filter
    TestFill = 6,         // SET TestFillData: locks the caller's buffer and fills it
    TestMapHalves = 7,    // SET BufferMapData: locks every buffer and marks each sample
    TestSignal = 8,       // SET StreamStartData: references both events, sets HalfZeroDone
};
// Event 0: raised by TestRaise. Event 1: its add handler refuses every enable.
constexpr ULONG TestRaisedEvent = 0;
constexpr ULONG TestRefusedEvent = 1;

struct TestFillData
{
    void* Buffer;
    uint32_t Length;
    uint32_t Pattern; // the byte written
};

// The marker TestMapHalves writes into every sample of a buffer.
constexpr uint32_t TestHalfMarker(uint32_t channel, uint32_t half)
{
    return 0x7E570000u | channel << 4 | half;
}

// Under the topology category, with the control filter's reference GUID.
extern const KSFILTER_DESCRIPTOR TestFilterDescriptor;
// Handler calls since the process started: none must run for a refused request.
LONG TestFilterHandlerCalls();
