#pragma once
// A filter double with pins for the kernel-streaming tests: a render pin that takes in every
// byte it is given, a capture pin that clones its frames and fills them when told, and a bridge
// pin. It records what the library asks of it and can be told to refuse.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Ks/Ks.h"

#include <string>
#include <vector>

enum TestPinId : ULONG
{
    TestRenderPin = 0,  // data in; processed when frames arrive, in RUN only; one instance
    TestCapturePin = 1, // data out; processed only when asked; two instances
    TestBridgePin = 2,
};

// The render pin's range: PCM with a wave body, up to 2 channels, 44100 to 96000 Hz.
// Its intersect handler answers a KSDATAFORMAT_WAVEFORMATEX at the range's highest rate with
// the caller's channel count, and no match for a caller asking more than 2 channels.
extern const KSDATARANGE_AUDIO TestRenderRange;
// The capture pin's range: any music format (major MUSIC, sub and specifier wildcards).
extern const KSDATARANGE TestCaptureRange;

extern const KSFILTER_DESCRIPTOR TestPinFilterDescriptor;

// The render pin's own property set, for programs that cannot see the log: item 0 (GET) answers
// TestRenderedData.
constexpr GUID TestRenderedSetId = {0x7E57F117, 0x0003, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
struct TestRenderedData
{
    ULONG Count; // bytes the render pin took
    ULONG Sum;   // their sum
};

struct TestPinLog
{
    // "create 0", "format 0", "close 1", "state 1 0>1", ... in the order the library called.
    std::vector<std::string> Calls;
    std::vector<BYTE> Rendered; // bytes the render pin took, in order
    int ProcessCalls = 0;
    KIRQL ProcessIrql = PASSIVE_LEVEL;
    // Refusals: the next SetDataFormat, and every step into this state (-1: none).
    bool RefuseFormat = false;
    int RefuseState = -1;
    // The render pin takes at most this many bytes per attempt (0: all), then answers pending.
    ULONG RenderChunk = 0;
};
TestPinLog& TestPins();
void TestPinsReset();

// The capture pin's work: fills the oldest clone with `length` bytes of `value`, marks it
// with `status`, and deletes it. False when the pin holds no clone.
bool TestCaptureFillOldest(PKSPIN pin, BYTE value, ULONG length, NTSTATUS status = STATUS_SUCCESS);
