#pragma once
// What a filter descriptor points to besides its pins: the nodes of its topology and the
// allocator framing its pins ask for. The library keeps and reports them; it does not use
// the framing itself.
#include "Platform/Base/KsTopology.h"
#include "Platform/Ks/KsAutomation.h"

struct KSNODE_DESCRIPTOR
{
    const KSAUTOMATION_TABLE* AutomationTable;
    const GUID* Type; // a KSNODETYPE_*
    const GUID* Name; // null: named by its type
};

// Memory and frames a pin's allocator should provide.
constexpr GUID KSMEMORY_TYPE_KERNEL_NONPAGED = {
    0x4A6D5FC4, 0x7895, 0x11D1, {0xB0, 0x69, 0x00, 0xA0, 0xC9, 0x06, 0x28, 0x02}};
constexpr ULONG KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY = 0x00000001;
constexpr ULONG KSALLOCATOR_REQUIREMENTF_INPLACE_MODIFIER = 0x00000002;
constexpr ULONG KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY = 0x80000000;
constexpr ULONG FILE_BYTE_ALIGNMENT = 0;

struct KS_FRAMING_RANGE
{
    ULONG MinFrameSize;
    ULONG MaxFrameSize;
    ULONG Stepping;
};

struct KS_FRAMING_RANGE_WEIGHTED
{
    KS_FRAMING_RANGE Range;
    ULONG InPlaceWeight;
    ULONG NotInPlaceWeight;
};

struct KS_COMPRESSION
{
    ULONG RatioNumerator;
    ULONG RatioDenominator;
    ULONG RatioConstantMargin;
};

struct KS_FRAMING_ITEM
{
    GUID MemoryType;
    GUID BusType;
    ULONG MemoryFlags;
    ULONG BusFlags;
    ULONG Flags; // KSALLOCATOR_REQUIREMENTF_*
    ULONG Frames;
    ULONG FileAlignment;
    ULONG MemoryTypeWeight;
    KS_FRAMING_RANGE PhysicalRange;
    KS_FRAMING_RANGE_WEIGHTED FramingRange;
};

struct KSALLOCATOR_FRAMING_EX
{
    ULONG CountItems;
    ULONG PinFlags;
    KS_COMPRESSION OutputCompression;
    ULONG PinWeight;
    KS_FRAMING_ITEM FramingItem[1];
};
