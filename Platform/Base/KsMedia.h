#pragma once
// What user mode and the kernel-streaming library share about pins: data formats and ranges,
// the pin properties a program asks a filter, the connection a program opens a pin with, the
// streaming states and the headers of the frames that travel through a pin. Laid out as a
// native 64-bit build has them, since they cross the process boundary.
#include "Platform/Base/KsCommon.h"

// Property sets the library answers itself.
constexpr GUID KSPROPSETID_Pin = {0x8C134960, 0x51AD, 0x11CF, {0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00}};
constexpr GUID KSPROPSETID_Connection = {0x1D58C920, 0xAC9B, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

// KSPROPSETID_Pin: input a KSP_PIN naming the pin id.
enum KSPROPERTY_PIN : ULONG
{
    KSPROPERTY_PIN_CINSTANCES = 0,       // GET KSPIN_CINSTANCES
    KSPROPERTY_PIN_CTYPES = 1,           // GET ULONG (a KSPROPERTY is enough)
    KSPROPERTY_PIN_DATAFLOW = 2,         // GET KSPIN_DATAFLOW
    KSPROPERTY_PIN_DATARANGES = 3,       // GET KSMULTIPLE_ITEM and the ranges, each 8-byte aligned
    KSPROPERTY_PIN_DATAINTERSECTION = 4, // GET: input KSP_PIN, KSMULTIPLE_ITEM and ranges; output a format
    KSPROPERTY_PIN_COMMUNICATION = 7,    // GET KSPIN_COMMUNICATION
    KSPROPERTY_PIN_CATEGORY = 11,        // GET GUID
    KSPROPERTY_PIN_NAME = 12,            // GET wide text
    KSPROPERTY_PIN_PROPOSEDATAFORMAT = 14,
};

// KSPROPSETID_Connection, on a pin.
enum KSPROPERTY_CONNECTION : ULONG
{
    KSPROPERTY_CONNECTION_STATE = 0,      // GET/SET KSSTATE
    KSPROPERTY_CONNECTION_DATAFORMAT = 2, // GET/SET KSDATAFORMAT and its body
};

enum KSSTATE : ULONG
{
    KSSTATE_STOP = 0,
    KSSTATE_ACQUIRE = 1,
    KSSTATE_PAUSE = 2,
    KSSTATE_RUN = 3,
};

enum KSPIN_DATAFLOW : ULONG
{
    KSPIN_DATAFLOW_IN = 1,  // into the filter: render
    KSPIN_DATAFLOW_OUT = 2, // out of the filter: capture
};

enum KSPIN_COMMUNICATION : ULONG
{
    KSPIN_COMMUNICATION_NONE = 0,
    KSPIN_COMMUNICATION_SINK = 1,
    KSPIN_COMMUNICATION_SOURCE = 2,
    KSPIN_COMMUNICATION_BOTH = 3,
    KSPIN_COMMUNICATION_BRIDGE = 4,
};

// A property of one pin of a filter.
struct KSP_PIN
{
    KSPROPERTY Property;
    ULONG PinId;
    ULONG Reserved;
};
static_assert(sizeof(KSP_PIN) == 32 && offsetof(KSP_PIN, PinId) == 24);

// Heads a variable list: Size counts the whole list with this header.
struct KSMULTIPLE_ITEM
{
    ULONG Size;
    ULONG Count;
};
static_assert(sizeof(KSMULTIPLE_ITEM) == 8);

struct KSPIN_CINSTANCES
{
    ULONG PossibleCount;
    ULONG CurrentCount;
};

// The head of every data format and data range; a body of its kind follows it.
// GUID_NULL in a range's field is a wildcard that matches any format.
struct alignas(8) KSDATAFORMAT
{
    ULONG FormatSize; // with the body
    ULONG Flags;
    ULONG SampleSize;
    ULONG Reserved;
    GUID MajorFormat;
    GUID SubFormat;
    GUID Specifier;
};
using KSDATARANGE = KSDATAFORMAT;
using PKSDATAFORMAT = KSDATAFORMAT*;
using PKSDATARANGE = KSDATARANGE*;
static_assert(sizeof(KSDATAFORMAT) == 64 && offsetof(KSDATAFORMAT, MajorFormat) == 16 &&
              offsetof(KSDATAFORMAT, SubFormat) == 32 && offsetof(KSDATAFORMAT, Specifier) == 48);

// How a program connects to a pin: what follows it is the KSDATAFORMAT (and body) asked for.
struct KSPIN_CONNECT
{
    KSIDENTIFIER Interface;
    KSIDENTIFIER Medium;
    ULONG PinId;
    HANDLE PinToHandle; // null: the pin is connected to the program, not to another pin
    struct
    {
        ULONG PriorityClass;
        ULONG PrioritySubClass;
    } Priority;
};
static_assert(sizeof(KSPIN_CONNECT) == 72 && offsetof(KSPIN_CONNECT, PinId) == 48 &&
              offsetof(KSPIN_CONNECT, PinToHandle) == 56 && offsetof(KSPIN_CONNECT, Priority) == 64);

constexpr GUID KSINTERFACESETID_Standard = {
    0x1A8766A0, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr ULONG KSINTERFACE_STANDARD_STREAMING = 0;
constexpr ULONG KSINTERFACE_STANDARD_LOOPED_STREAMING = 1;
constexpr GUID KSMEDIUMSETID_Standard = {0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

struct KSTIME
{
    LONGLONG Time; // in units of Numerator / Denominator x 100 ns
    ULONG Numerator;
    ULONG Denominator;
};

// One frame of a stream: Data holds FrameExtent bytes, of which DataUsed are valid (written
// by the program for a pin whose data flows in, by the driver for one whose data flows out).
struct KSSTREAM_HEADER
{
    ULONG Size; // of this header
    ULONG TypeSpecificFlags;
    KSTIME PresentationTime;
    LONGLONG Duration;
    ULONG FrameExtent;
    ULONG DataUsed;
    PVOID Data;
    ULONG OptionsFlags;
    ULONG Reserved;
};
using PKSSTREAM_HEADER = KSSTREAM_HEADER*;
static_assert(sizeof(KSSTREAM_HEADER) == 56 && offsetof(KSSTREAM_HEADER, PresentationTime) == 8 &&
              offsetof(KSSTREAM_HEADER, Duration) == 24 && offsetof(KSSTREAM_HEADER, FrameExtent) == 32 &&
              offsetof(KSSTREAM_HEADER, DataUsed) == 36 && offsetof(KSSTREAM_HEADER, Data) == 40 &&
              offsetof(KSSTREAM_HEADER, OptionsFlags) == 48);

constexpr ULONG KSSTREAM_HEADER_OPTIONSF_TIMEVALID = 0x00000010;
constexpr ULONG KSSTREAM_HEADER_OPTIONSF_DURATIONVALID = 0x00000100;
