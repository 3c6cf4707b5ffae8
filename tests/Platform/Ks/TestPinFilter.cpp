/*
 * Implements a filter double with render, capture and bridge pins, driven by the library through
 * two dispatch tables that share every handler except the processing one. Handlers record their
 * calls in pinLog and read from it the refusals and chunk size a test has set. Render data is
 * copied into the log as frames arrive. Capture frames are cloned by ProcessCapture and stay
 * outstanding until TestCaptureFillOldest fills and deletes the clones, or Reset drops them.
 * logLock guards the handlers' use of the log, streamLock the cloning and filling.
 */
#include "tests/Platform/Ks/TestPinFilter.h"

#include <cstring>
#include <mutex>

namespace
{
constexpr GUID kCapture = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID kReference = {0x7E57F117, 0x0002, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

std::mutex logLock; // the log is written from processing threads too
// The capture pin's stream lock: cloning a frame and moving the leading edge past it is one
// step for whoever finishes clones.
std::mutex streamLock;
TestPinLog pinLog;

// Takes logLock itself, and std::mutex is not recursive, so a handler must call this before it
// locks the log, never while holding it.
void Note(const std::string& call)
{
    std::lock_guard<std::mutex> guard(logLock);
    pinLog.Calls.push_back(call);
}

NTSTATUS Create(PKSPIN pin, PIRP)
{
    Note("create " + std::to_string(pin->Id));
    return STATUS_SUCCESS;
}

NTSTATUS Close(PKSPIN pin, PIRP)
{
    Note("close " + std::to_string(pin->Id));
    return STATUS_SUCCESS;
}

NTSTATUS SetDataFormat(PKSPIN pin, PKSDATAFORMAT old, KSMULTIPLE_ITEM*, const KSDATARANGE*, const KSATTRIBUTE_LIST*)
{
    // `old` is null for a pin's first format and set for a later change, so pin 0 logs "format 0"
    // and then "change 0". The call is logged even when it is about to be refused.
    Note(std::string(old ? "change " : "format ") + std::to_string(pin->Id));
    std::lock_guard<std::mutex> guard(logLock);
    bool refuse = pinLog.RefuseFormat;
    // Cleared whatever its value, so one refusal covers one call and a retry succeeds.
    pinLog.RefuseFormat = false;
    return refuse ? STATUS_NO_MATCH : STATUS_SUCCESS;
}

NTSTATUS SetDeviceState(PKSPIN pin, KSSTATE to, KSSTATE from)
{
    Note("state " + std::to_string(pin->Id) + " " + std::to_string(from) + ">" + std::to_string(to));
    std::lock_guard<std::mutex> guard(logLock);
    // Unlike the format refusal this one stays in force until the test changes it. The comparison
    // is made as int so that -1 matches no state. The log line puts the old state first: pause to
    // run on pin 0 is "state 0 2>3".
    return static_cast<int>(to) == pinLog.RefuseState ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
}

NTSTATUS ProcessRender(PKSPIN pin)
{
    ULONG chunk;
    {
        std::lock_guard<std::mutex> guard(logLock);
        ++pinLog.ProcessCalls;
        pinLog.ProcessIrql = KeGetCurrentIrql();
        // Copied once under the lock, so the whole attempt works with one chunk size even if a
        // test changes it meanwhile.
        chunk = pinLog.RenderChunk;
    }
    // The loop ends when no frame is left at the leading edge. With a chunk of 0 it takes each
    // frame whole and drains the queue in one attempt.
    while (PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(pin, KSSTREAM_POINTER_STATE_LOCKED))
    {
        ULONG take = edge->OffsetIn.Remaining;
        // For a 250-byte frame and a chunk of 100, three attempts take 100, 100 and 50 bytes.
        if (chunk && take > chunk)
            take = chunk;
        {
            std::lock_guard<std::mutex> guard(logLock);
            pinLog.Rendered.insert(pinLog.Rendered.end(), edge->OffsetIn.Data, edge->OffsetIn.Data + take);
        }
        // Using up the last byte of a frame moves the edge to the next one; after a partial take,
        // the rest of the frame is what the next attempt finds.
        KsStreamPointerAdvanceOffsets(edge, take, 0, FALSE);
        if (chunk)
            return STATUS_PENDING; // one part per attempt, as a sink that takes data when it can
    }
    return STATUS_SUCCESS;
}

// Clones every frame at the leading edge and moves on, as a capture pin that fills them later.
NTSTATUS ProcessCapture(PKSPIN pin)
{
    {
        std::lock_guard<std::mutex> guard(logLock);
        ++pinLog.ProcessCalls;
        pinLog.ProcessIrql = KeGetCurrentIrql();
    }
    std::lock_guard<std::mutex> guard(streamLock);
    while (PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(pin, KSSTREAM_POINTER_STATE_LOCKED))
    {
        PKSSTREAM_POINTER clone;
        // The clone keeps its frame from completing after the edge has moved on. It has no cancel
        // callback, and the size asks for a ULONG of extra memory, reached through clone->Context.
        if (!NT_SUCCESS(KsStreamPointerClone(edge, nullptr, sizeof(ULONG), &clone)))
            return STATUS_INSUFFICIENT_RESOURCES;
        *static_cast<ULONG*>(clone->Context) = 0xC10E;
        // Advancing by all that remains steps over the frame without writing to it. Any status but
        // STATUS_SUCCESS, such as when no further frame is queued, ends the loop.
        if (KsStreamPointerAdvanceOffsets(edge, 0, edge->OffsetOut.Remaining, FALSE) != STATUS_SUCCESS)
            break;
    }
    return STATUS_SUCCESS;
}

void Reset(PKSPIN pin)
{
    Note("reset " + std::to_string(pin->Id));
    // Deleting the first clone makes the next one first, so this runs until none is left. The
    // render pin makes no clones and falls straight through.
    while (PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(pin))
        KsStreamPointerDelete(clone);
}

NTSTATUS IntersectRender(PVOID, PIRP, KSP_PIN*, PKSDATARANGE callerRange, PKSDATARANGE descriptorRange,
                         ULONG bufferSize, PVOID data, ULONG* dataSize)
{
    auto* caller = reinterpret_cast<KSDATARANGE_AUDIO*>(callerRange);
    auto* own = reinterpret_cast<KSDATARANGE_AUDIO*>(descriptorRange);
    // The size is tested first because MaximumChannels lies beyond a plain KSDATARANGE and can
    // only be read when the caller sent the longer form.
    if (callerRange->FormatSize < sizeof(KSDATARANGE_AUDIO) || caller->MaximumChannels > own->MaximumChannels)
        return STATUS_NO_MATCH;
    *dataSize = kWaveFormatBytes;
    // A zero-length buffer is a size query: the needed size is already in *dataSize, and
    // STATUS_BUFFER_OVERFLOW tells the library that it is an answer. A buffer that is merely too
    // short is an error.
    if (bufferSize == 0)
        return STATUS_BUFFER_OVERFLOW;
    if (bufferSize < *dataSize)
        return STATUS_BUFFER_TOO_SMALL;
    KSDATAFORMAT_WAVEFORMATEX format{};
    // Takes the type, subtype and specifier GUIDs from the range. FormatSize has to be replaced
    // afterwards, as it still holds the size of the range structure.
    format.DataFormat = own->DataRange;
    format.DataFormat.FormatSize = kWaveFormatBytes;
    WAVEFORMATEX& wave = format.WaveFormatEx;
    wave = {WAVE_FORMAT_PCM,
            static_cast<USHORT>(caller->MaximumChannels),
            own->MaximumSampleFrequency,
            0,
            static_cast<USHORT>(caller->MaximumChannels * 2),
            16,
            0};
    // 16-bit samples make a block 2 bytes per channel: 2 channels at 96000 Hz give 4-byte blocks
    // and 384000 bytes per second.
    wave.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
    std::memcpy(data, &format, kWaveFormatBytes);
    return STATUS_SUCCESS;
}

NTSTATUS GetRendered(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    // The property belongs to a pin, so a request that arrives without one is refused.
    if (!KsGetPinFromIrp(irp))
        return STATUS_INVALID_PARAMETER;
    TestRenderedData rendered{};
    // Held over both the count and the sum so that they describe the same bytes. Sum is a ULONG
    // and wraps past 32 bits.
    std::lock_guard<std::mutex> guard(logLock);
    rendered.Count = static_cast<ULONG>(pinLog.Rendered.size());
    for (BYTE b : pinLog.Rendered)
        rendered.Sum += b;
    std::memcpy(data, &rendered, sizeof rendered);
    return STATUS_SUCCESS;
}

const KSPROPERTY_ITEM kRenderedItems[] = {
    {0, GetRendered, sizeof(KSPROPERTY), sizeof(TestRenderedData)},
};
const KSPROPERTY_SET kRenderedSets[] = {{&TestRenderedSetId, 1, kRenderedItems}};
// Attached to the render entry of kPins only; the capture and bridge pins have no automation
// table.
const KSAUTOMATION_TABLE kRenderAutomation = {1, sizeof(KSPROPERTY_ITEM), kRenderedSets};

// Both tables use the same handlers, which tell the pins apart by pin->Id, the index into kPins.
// Reordering kPins therefore means changing TestPinId as well.
const KSPIN_DISPATCH kRenderDispatch = {Create,         Close,   ProcessRender, Reset,   SetDataFormat,
                                        SetDeviceState, nullptr, nullptr,       nullptr, nullptr};
const KSPIN_DISPATCH kCaptureDispatch = {Create,         Close,   ProcessCapture, Reset,   SetDataFormat,
                                         SetDeviceState, nullptr, nullptr,        nullptr, nullptr};

const KSIDENTIFIER kStreaming = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
const KSIDENTIFIER kStandardMedium = {KSMEDIUMSETID_Standard, 0, 0};
// The table holds pointers to the common KSDATARANGE header, and FormatSize says how much follows;
// IntersectRender casts back to the audio form. The const_cast is there because the library's
// pointer type is not const.
const PKSDATARANGE kRenderRanges[] = {const_cast<PKSDATARANGE>(&TestRenderRange.DataRange)};
const PKSDATARANGE kCaptureRanges[] = {const_cast<PKSDATARANGE>(&TestCaptureRange)};
const KSDATARANGE kBridgeRange = {
    sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG, KSDATAFORMAT_SPECIFIER_NONE};
const PKSDATARANGE kBridgeRanges[] = {const_cast<PKSDATARANGE>(&kBridgeRange)};

// clang-format off
const KSPIN_DESCRIPTOR_EX kPins[] = {
    {&kRenderDispatch, &kRenderAutomation, {1, &kStreaming, 1, &kStandardMedium, 1, kRenderRanges, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, &KSCATEGORY_AUDIO, nullptr, 0, nullptr}, KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING | KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY, 1, 0, nullptr, IntersectRender},
    {&kCaptureDispatch, nullptr, {1, &kStreaming, 1, &kStandardMedium, 1, kCaptureRanges, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_SINK, &KSCATEGORY_AUDIO, nullptr, 0, nullptr}, KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING | KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING | KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY, 2, 0, nullptr, nullptr},
    {nullptr, nullptr, {1, &kStreaming, 1, &kStandardMedium, 1, kBridgeRanges, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, nullptr, nullptr, 0, nullptr}, 0, 0, 0, nullptr, nullptr},
};
// clang-format on
}

// IntersectRender uses these numbers directly: 2 is the channel limit and 96000 the rate it
// answers. The bit depths, 16 to 32, are not consulted, as the answer is fixed at 16.
const KSDATARANGE_AUDIO TestRenderRange = {{sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO,
                                            KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
                                           2,
                                           16,
                                           32,
                                           44100,
                                           96000};
const KSDATARANGE TestCaptureRange = {sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, GUID{}, GUID{}};

// No filter dispatch or automation, so all behaviour lives in the pins. The 3 must equal the
// number of entries in kPins, and the size beside it is the step from one entry to the next.
const KSFILTER_DESCRIPTOR TestPinFilterDescriptor = {nullptr,
                                                     nullptr,
                                                     KSFILTER_DESCRIPTOR_VERSION,
                                                     0,
                                                     &kReference,
                                                     3,
                                                     sizeof(KSPIN_DESCRIPTOR_EX),
                                                     kPins,
                                                     1,
                                                     &kCapture,
                                                     0,
                                                     0,
                                                     nullptr,
                                                     0,
                                                     nullptr,
                                                     nullptr};

// Gives out the log object itself, not a copy. The reference stays good after TestPinsReset, which
// assigns into the same object.
TestPinLog& TestPins()
{
    return pinLog;
}

void TestPinsReset()
{
    std::lock_guard<std::mutex> guard(logLock);
    // Besides the recorded calls and bytes this clears the pending refusals and the chunk size, so
    // set those after the reset.
    pinLog = TestPinLog{};
}

// Handles one frame per call, and `length` must fit in that frame's buffer.
bool TestCaptureFillOldest(PKSPIN pin, BYTE value, ULONG length, NTSTATUS status)
{
    std::lock_guard<std::mutex> guard(streamLock);
    PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(pin);
    if (!clone)
        return false;
    std::memset(clone->StreamHeader->Data, value, length);
    clone->StreamHeader->DataUsed = length;
    // The status has to be set while the clone still exists. Deleting the clone lets go of the
    // frame, so the data and DataUsed must be in place before it too.
    if (status != STATUS_SUCCESS)
        KsStreamPointerSetStatusCode(clone, status);
    KsStreamPointerDelete(clone);
    return true;
}
