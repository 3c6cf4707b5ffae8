#pragma once
// The control filter's private property and event sets as they cross between a program (the
// device control server, the ASIO driver) and the driver: set GUIDs, property and event ids,
// and the payload layouts. Requests are IOCTL_KS_PROPERTY with a KSPROPERTY (24 bytes; an
// indexed item adds a u32 index and a u32 0: IndexedProperty) and the payload as the request's
// data; all integers are little-endian. Handle- and pointer-sized fields are 64 bits wide in
// this build, so the layouts that carry them are larger than the 32-bit ones; every other
// field is byte-exact. Both sides include this header, and the asserts below pin every layout.
#include "Platform/Base/KsCommon.h"

// ---- Sets and ids

// Device values: rates, buffer size, clock, versions, meters, the routing matrix. Event 0 of
// this set: a device value may have changed.
namespace DevicePropertySet
{
constexpr GUID Guid = {0x55A8C0F3, 0x67A0, 0x4AF8, {0x9C, 0x0D, 0xEC, 0x86, 0xAE, 0x3F, 0x67, 0x89}};
enum Id : ULONG
{
    DeviceInfo = 0,            // GET DeviceInfoData
    VersionInfo = 1,           // GET VersionInfoData
    ClientFlag = 2,            // SET u32, ignored
    SampleRate = 4,            // GET/SET u32 Hz
    BufferSize = 5,            // GET/SET u32 frames
    NotifyEventRegister = 7,   // SET EventRegistrationData
    NotifyEventUnregister = 8, // SET u32, ignored
    StreamingActive = 9,       // GET u32 bool
    ClockStatus = 10,          // GET u32 ClockStatusValue
    DeviceOption = 11,         // SET DeviceOptionData
    ClockSourceSelect = 12,    // GET/SET ClockSourceSelectData
    ClockSourceItem = 13,      // GET indexed, ClockSourceItemData
    SampleRateInfo = 14,       // GET SampleRateInfoData
    SampleRateItem = 15,       // GET indexed, SampleRateItemData
    DeviceSetting = 16,        // SET u32
    StatusFlag = 17,           // GET u32 bool
    UsbStatusFlag = 18,        // GET u32 bool: the device runs at high speed
    DeviceStatusBlock = 19,    // GET DeviceStatusBlockData
    StatusWord = 20,           // GET u32
    DeviceDataBlock = 21,      // GET/SET DeviceDataBlockData
    InputPeakMeters = 22,      // GET PeakMetersData
    OutputPeakMeters = 23,     // GET PeakMetersData
    EngineSwitch = 24,         // GET/SET u32 bool
};
constexpr ULONG ChangedEvent = 0;
}

// The ASIO driver's streaming: buffer maps, half events, run, halt, positions.
namespace StreamingPropertySet
{
constexpr GUID Guid = {0xEC564D60, 0x879D, 0x44B9, {0x8A, 0xFF, 0x9B, 0x96, 0x56, 0xA8, 0x0B, 0x36}};
enum Id : ULONG
{
    ClockSourceList = 0,    // GET/SET ClockSourceListData
    StreamRunning = 1,      // GET u32 bool
    StreamReserved = 2,     // GET/SET u32, always refused
    InputBufferMap = 3,     // SET BufferMapData
    OutputBufferMap = 4,    // SET BufferMapData
    StreamStart = 5,        // SET StreamStartData
    StreamStop = 6,         // SET u32, ignored
    InputBufferUnmap = 7,   // SET u32, ignored
    OutputBufferUnmap = 8,  // SET u32, ignored
    OutputReady = 9,        // SET u32, ignored
    StreamRun = 10,         // SET u32, ignored
    StreamHalt = 11,        // SET u32, ignored
    StreamStatus = 12,      // GET u32 StreamStatusFlags, read and cleared
    StatusWait = 13,        // GET StatusWaitDataSize bytes; stays pending until released
    StatusWaitRelease = 14, // SET u32, ignored
    SamplePosition = 15,    // GET SamplePositionData
    InputChannelInfo = 16,  // GET indexed, ChannelInfoData
    OutputChannelInfo = 17, // GET indexed, ChannelInfoData
    SampleRateCheck = 18,   // SET u32 Hz
    Latencies = 19,         // GET LatenciesData
    BufferSizeLimits = 20,  // GET BufferSizeLimitsData
};
}

// Class-specific USB control requests to the device's interface.
namespace DeviceRequestPropertySet
{
constexpr GUID Guid = {0x3961234E, 0xB801, 0x4B28, {0x8F, 0xAA, 0x5B, 0xB5, 0xDC, 0x0E, 0xF6, 0x10}};
enum Id : ULONG
{
    DeviceRequest = 0, // GET/SET: property DeviceRequestProperty, data DeviceRequestDataSize bytes
};
// Event 0 of this set: the device model has a request result.
constexpr ULONG RequestEvent = 0;
}

// Raw access to the device's MIDI ports.
namespace AuxStreamingPropertySet
{
constexpr GUID Guid = {0xA0634132, 0x2F7F, 0x4FDA, {0x93, 0xBA, 0xEA, 0x6D, 0x7D, 0x1B, 0xDD, 0x0D}};
enum Id : ULONG
{
    MidiOutPortCount = 0,          // GET u32
    MidiInPortCount = 1,           // GET u32
    MidiNotifyEventRegister = 2,   // SET EventRegistrationData
    MidiNotifyEventUnregister = 3, // SET u32, ignored
    MidiOutPortOpen = 4,           // SET u32 client port
    MidiInPortOpen = 5,            // SET u32 client port
    MidiOutPortClose = 6,          // SET u32 client port
    MidiInPortClose = 7,           // SET u32 client port
    MidiPortsCloseAll = 8,         // SET u32, ignored
    MidiOutPortsOpenMask = 9,      // GET u32, bit k: port k open
    MidiInPortsOpenMask = 10,      // GET u32
    MidiInPortsPendingMask = 11,   // GET u32, bit k: port k has an event waiting
    MidiRead = 12,                 // GET: property MidiReadProperty, data MidiReadData
    MidiWrite = 13,                // SET MidiWriteData
    MidiOutPortInfo = 14,          // GET indexed, MidiPortInfoData
    MidiInPortInfo = 15,           // GET indexed, MidiPortInfoData
};
// Event 0 of this set can be enabled and is never raised.
constexpr ULONG UnusedEvent = 0;
}

// The three events are enabled with a KSEVENTDATA naming a Win32 event (KSEVENTF_EVENT_HANDLE);
// their event data is a bare KSEVENTDATA.
constexpr ULONG PrivateEventDataSize = sizeof(KSEVENTDATA);

// ---- Requests

// An indexed GET: the item index follows the KSPROPERTY.
struct IndexedProperty
{
    KSPROPERTY Property;
    uint32_t Index;
    uint32_t Reserved; // 0
};
static_assert(sizeof(IndexedProperty) == 32 && offsetof(IndexedProperty, Index) == 24 &&
              offsetof(IndexedProperty, Reserved) == 28);

// DeviceRequestPropertySet::DeviceRequest: the request block travels in the property.
constexpr uint32_t DeviceRequestSelector = 4096;
constexpr uint32_t DeviceRequestDataSize = 128;
struct DeviceRequestProperty
{
    KSPROPERTY Property;
    uint32_t Selector; // DeviceRequestSelector
    uint8_t Request;   // USB request code
    uint8_t Unused1;
    uint16_t Value; // USB wValue
    uint16_t Index; // USB wIndex
    uint16_t Unused2;
    uint32_t TransferLength; // bytes; at most DeviceRequestDataSize
    uint8_t Unused3[56];
};
static_assert(sizeof(DeviceRequestProperty) == 96);
static_assert(offsetof(DeviceRequestProperty, Selector) == 24 && offsetof(DeviceRequestProperty, Request) == 28 &&
              offsetof(DeviceRequestProperty, Unused1) == 29 && offsetof(DeviceRequestProperty, Value) == 30 &&
              offsetof(DeviceRequestProperty, Index) == 32 && offsetof(DeviceRequestProperty, Unused2) == 34 &&
              offsetof(DeviceRequestProperty, TransferLength) == 36 && offsetof(DeviceRequestProperty, Unused3) == 40);

// AuxStreamingPropertySet::MidiRead: where the event's bytes go travels in the property.
struct MidiReadProperty
{
    KSPROPERTY Property;
    uint32_t Port; // client input port
    uint32_t Unused1;
    void* Buffer;          // the caller's buffer, locked for writing (VirtualAlloc memory)
    uint32_t BufferLength; // bytes
    uint32_t Unused2;
};
static_assert(sizeof(MidiReadProperty) == 48);
static_assert(offsetof(MidiReadProperty, Port) == 24 && offsetof(MidiReadProperty, Unused1) == 28 &&
              offsetof(MidiReadProperty, Buffer) == 32 && offsetof(MidiReadProperty, BufferLength) == 40 &&
              offsetof(MidiReadProperty, Unused2) == 44);

// ---- Payloads of DevicePropertySet

struct DeviceInfoData
{
    uint32_t InputChannels;   // offered to capture clients
    uint32_t OutputChannels;  // offered to playback sources
    uint32_t ProductId;       // USB product id
    uint32_t AlwaysOne;       // 1
    uint32_t AlwaysZero;      // 0
    char ProductName[32];     // 8-bit text, NUL-terminated
    uint32_t InputKinds[36];  // four-character kind code per input channel ('line' as one u32)
    uint32_t OutputKinds[36]; // per output channel
    uint32_t Reserved;        // 0
};
static_assert(sizeof(DeviceInfoData) == 344);
static_assert(offsetof(DeviceInfoData, OutputChannels) == 4 && offsetof(DeviceInfoData, ProductId) == 8 &&
              offsetof(DeviceInfoData, AlwaysOne) == 12 && offsetof(DeviceInfoData, AlwaysZero) == 16);
static_assert(offsetof(DeviceInfoData, ProductName) == 20 && offsetof(DeviceInfoData, InputKinds) == 52 &&
              offsetof(DeviceInfoData, OutputKinds) == 196 && offsetof(DeviceInfoData, Reserved) == 340);

struct VersionInfoData
{
    uint32_t DriverVersion[4]; // 7, 0, 0, 3502
    uint32_t Reserved;         // 0
    uint32_t DeviceVersion[4]; // from the device's bcdDevice: major, minor, sub, 0
};
static_assert(sizeof(VersionInfoData) == 36 && offsetof(VersionInfoData, Reserved) == 16 &&
              offsetof(VersionInfoData, DeviceVersion) == 20);

// NotifyEventRegister and MidiNotifyEventRegister.
struct EventRegistrationData
{
    HANDLE Event; // a Win32 event of the caller
};
static_assert(sizeof(EventRegistrationData) == 8);

enum ClockStatusValue : uint32_t
{
    ClockStatusNoValidClock = 0,
    ClockStatusValid = 1,     // internal clock, or a valid external clock at the current rate
    ClockStatusOtherRate = 2, // a valid external clock at another rate
};

struct DeviceOptionData
{
    uint16_t Enable; // non-zero: true
    uint16_t Value;
};
static_assert(sizeof(DeviceOptionData) == 4 && offsetof(DeviceOptionData, Value) == 2);

struct ClockSourceSelectData
{
    uint32_t ListId;
    uint32_t Count;
    uint32_t Selected; // index; 0 = internal
};
static_assert(sizeof(ClockSourceSelectData) == 12 && offsetof(ClockSourceSelectData, Count) == 4 &&
              offsetof(ClockSourceSelectData, Selected) == 8);

struct ClockSourceItemData
{
    uint32_t ListId;
    uint8_t Description[12];
};
static_assert(sizeof(ClockSourceItemData) == 16 && offsetof(ClockSourceItemData, Description) == 4);

constexpr uint32_t NoSoleRateIndex = 0xFFFFFFFF;
struct SampleRateInfoData
{
    uint32_t LayoutId;
    uint32_t RateCount;
    uint32_t CurrentIndex;
    uint32_t SoleIndex; // NoSoleRateIndex unless only one rate can be chosen now
};
static_assert(sizeof(SampleRateInfoData) == 16 && offsetof(SampleRateInfoData, RateCount) == 4 &&
              offsetof(SampleRateInfoData, CurrentIndex) == 8 && offsetof(SampleRateInfoData, SoleIndex) == 12);

struct SampleRateItemData
{
    uint32_t LayoutId; // compared with SampleRateInfoData's: start over when they differ
    uint32_t Index;
    uint32_t Rate; // Hz
};
static_assert(sizeof(SampleRateItemData) == 12 && offsetof(SampleRateItemData, Index) == 4 &&
              offsetof(SampleRateItemData, Rate) == 8);

struct DeviceStatusBlockData
{
    uint8_t Bytes[1024];
};
static_assert(sizeof(DeviceStatusBlockData) == 1024);

// A window of the routing matrix: rows FirstRow.., columns FirstColumn.. of a 64 x 64 block.
constexpr uint32_t DeviceDataBlockDimension = 64;
struct DeviceDataBlockData
{
    uint32_t FirstRow;
    uint32_t RowCount;
    uint32_t FirstColumn;
    uint32_t ColumnCount;
    int64_t Cells[DeviceDataBlockDimension][DeviceDataBlockDimension]; // gains, 32 fraction bits (unity 2^32)
};
static_assert(sizeof(DeviceDataBlockData) == 32784);
static_assert(offsetof(DeviceDataBlockData, RowCount) == 4 && offsetof(DeviceDataBlockData, FirstColumn) == 8 &&
              offsetof(DeviceDataBlockData, ColumnCount) == 12 && offsetof(DeviceDataBlockData, Cells) == 16 &&
              offsetof(DeviceDataBlockData, Cells[1][0]) == 16 + 64 * 8);

struct PeakMetersData
{
    uint32_t Peaks[64]; // largest magnitude since the last read, per channel
};
static_assert(sizeof(PeakMetersData) == 256);

// ---- Payloads of StreamingPropertySet

struct ClockSourceListEntry
{
    int32_t Index;
    int32_t AssociatedChannel;
    int32_t AssociatedGroup;
    int32_t IsCurrent;
    char Name[32];
};
struct ClockSourceListData
{
    uint32_t Count;
    ClockSourceListEntry Entries[12];
};
static_assert(sizeof(ClockSourceListEntry) == 48 && offsetof(ClockSourceListEntry, AssociatedChannel) == 4 &&
              offsetof(ClockSourceListEntry, AssociatedGroup) == 8 && offsetof(ClockSourceListEntry, IsCurrent) == 12 &&
              offsetof(ClockSourceListEntry, Name) == 16);
static_assert(sizeof(ClockSourceListData) == 580 && offsetof(ClockSourceListData, Entries) == 4);

// InputBufferMap and OutputBufferMap: one buffer per channel and half, 32-bit samples, frames
// contiguous; a null address leaves that half unmapped.
constexpr uint32_t MaxStreamingChannels = 20;
struct BufferMapData
{
    void* Buffers[MaxStreamingChannels][2]; // [channel][half], VirtualAlloc memory of the caller
    uint32_t BytesPerHalf;
    uint32_t Reserved;
};
static_assert(sizeof(BufferMapData) == 328);
static_assert(offsetof(BufferMapData, Buffers[0][1]) == 8 && offsetof(BufferMapData, Buffers[1][0]) == 16 &&
              offsetof(BufferMapData, BytesPerHalf) == 320 && offsetof(BufferMapData, Reserved) == 324);

struct StreamStartData
{
    HANDLE HalfOneDone;  // set when half 1 is complete
    HANDLE HalfZeroDone; // set when half 0 is complete
};
static_assert(sizeof(StreamStartData) == 16 && offsetof(StreamStartData, HalfZeroDone) == 8);

// StreamStatus bits, collected until read.
enum StreamStatusFlags : uint32_t
{
    StreamStatusPlaybackLate = 1,     // a playback period was not handed on
    StreamStatusCaptureOverrun = 2,   // a capture period did not fit
    StreamStatusDeviceCondition1 = 4, // device conditions the stream hub reports
    StreamStatusDeviceCondition2 = 8,
    StreamStatusBufferSizeChanged = 16,
    StreamStatusRestarted = 32, // the stream restarted with a new format
    StreamStatusClockOtherRate = 64,
    StreamStatusNoValidClock = 128,
};

constexpr uint32_t StatusWaitDataSize = 24;

struct SamplePositionData
{
    uint64_t Position; // frames since StreamRun
    uint64_t TimeNs;   // performance counter, nanoseconds
};
static_assert(sizeof(SamplePositionData) == 16 && offsetof(SamplePositionData, TimeNs) == 8);

struct ChannelInfoData
{
    WCHAR Name[64]; // at most 32 characters, NUL-terminated when shorter
    uint32_t Group;
};
static_assert(sizeof(ChannelInfoData) == 132 && offsetof(ChannelInfoData, Group) == 128);

struct LatenciesData
{
    uint32_t Input;  // frames
    uint32_t Output; // frames
};
static_assert(sizeof(LatenciesData) == 8 && offsetof(LatenciesData, Output) == 4);

struct BufferSizeLimitsData
{
    uint32_t Minimum; // frames
    uint32_t Maximum;
    uint32_t Preferred;
    uint32_t Granularity; // 0: powers of two
};
static_assert(sizeof(BufferSizeLimitsData) == 16 && offsetof(BufferSizeLimitsData, Maximum) == 4 &&
              offsetof(BufferSizeLimitsData, Preferred) == 8 && offsetof(BufferSizeLimitsData, Granularity) == 12);

// ---- Payloads of AuxStreamingPropertySet

enum MidiReadKind : uint32_t
{
    MidiReadSysExPiece = 0,
    MidiReadShortMessage = 1,
};
struct MidiReadData
{
    uint64_t TimeStamp; // the port's time base
    uint32_t ByteCount; // placed in the caller's buffer
    uint32_t Kind;      // MidiReadKind
};
static_assert(sizeof(MidiReadData) == 16 && offsetof(MidiReadData, ByteCount) == 8 &&
              offsetof(MidiReadData, Kind) == 12);

// The driver marks a buffer done by inverting its first byte.
struct MidiWriteData
{
    uint32_t Port; // client output port
    uint32_t Unused1;
    void* Buffer;          // MIDI bytes, VirtualAlloc memory of the caller
    uint32_t BufferLength; // bytes
    uint32_t Unused2;
};
static_assert(sizeof(MidiWriteData) == 24);
static_assert(offsetof(MidiWriteData, Unused1) == 4 && offsetof(MidiWriteData, Buffer) == 8 &&
              offsetof(MidiWriteData, BufferLength) == 16 && offsetof(MidiWriteData, Unused2) == 20);

struct MidiPortInfoData
{
    WCHAR Name[64]; // at most 32 characters, NUL-terminated when shorter
    int32_t PortId;
};
static_assert(sizeof(MidiPortInfoData) == 132 && offsetof(MidiPortInfoData, PortId) == 128);
