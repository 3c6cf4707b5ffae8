#pragma once
// What MIDI programs and a MIDI filter share: the synthesizer node's property sets, the synth
// clock, the structures they carry, and the event header of the DirectMusic format. Laid out
// as a native 64-bit build has them, since they cross the process boundary.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Base/KsTopology.h"

constexpr GUID KSNODETYPE_SYNTHESIZER = {0xDFF220F3, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Node properties of a synthesizer: input a KSNODEPROPERTY (KsCommon.h).
constexpr GUID KSPROPSETID_Synth = {0xFEDFAE25, 0xE46E, 0x11D1, {0xAA, 0xCE, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
enum KSPROPERTY_SYNTH : ULONG
{
    KSPROPERTY_SYNTH_VERSION = 0,
    KSPROPERTY_SYNTH_CAPS = 1,           // GET SYNTH_CAPS
    KSPROPERTY_SYNTH_PORTPARAMETERS = 2, // GET: input KSNODEPROPERTY + SYNTH_PORTPARAMS, output SYNTH_PORTPARAMS
    KSPROPERTY_SYNTH_CHANNELGROUPS = 3,  // GET/SET ULONG
    KSPROPERTY_SYNTH_VOICEPRIORITY = 4,
    KSPROPERTY_SYNTH_LATENCYCLOCK = 5, // GET ULONGLONG, 100 ns
    KSPROPERTY_SYNTH_RUNNINGSTATS = 6,
};

// A filter property: the master clock's time (100 ns).
constexpr GUID KSPROPSETID_SynthClock = {0xFEDFAE26, 0xE46E, 0x11D1, {0xAA, 0xCE, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
constexpr ULONG KSPROPERTY_SYNTHCLOCK_MASTERCLOCK = 0;

constexpr ULONG SYNTH_PC_EXTERNAL = 0x00000002;

struct SYNTH_CAPS
{
    GUID Guid;
    ULONG Flags;
    ULONG MemorySize;
    ULONG MaxChannelGroups;
    ULONG MaxVoices;
    ULONG MaxAudioChannels;
    ULONG EffectFlags;
    WCHAR Description[128];
};
static_assert(sizeof(SYNTH_CAPS) == 296 && offsetof(SYNTH_CAPS, Description) == 40);

constexpr ULONG SYNTH_PORTPARAMS_CHANNELGROUPS = 0x00000002;

struct SYNTH_PORTPARAMS
{
    ULONG ValidParams; // SYNTH_PORTPARAMS_*: which of the others hold a value
    ULONG Voices;
    ULONG ChannelGroups;
    ULONG AudioChannels;
    ULONG SampleRate;
    ULONG EffectsFlags;
    ULONG Share;
};
static_assert(sizeof(SYNTH_PORTPARAMS) == 28 && offsetof(SYNTH_PORTPARAMS, ChannelGroups) == 8);

// One event of a DirectMusic frame: cbEvent bytes follow the 20-byte header, and the next
// event starts at the next multiple of 8 bytes from this one.
#pragma pack(push, 4)
struct DMUS_EVENTHEADER
{
    ULONG cbEvent;
    ULONG dwChannelGroup;
    ULONGLONG rtDelta; // 100 ns after the frame's presentation time
    ULONG dwFlags;     // DMUS_EVENT_*
};
#pragma pack(pop)
static_assert(sizeof(DMUS_EVENTHEADER) == 20 && offsetof(DMUS_EVENTHEADER, rtDelta) == 8 &&
              offsetof(DMUS_EVENTHEADER, dwFlags) == 16);

// The event's bytes are not one complete short message (system-exclusive data).
constexpr ULONG DMUS_EVENT_STRUCTURED = 0x00000001;
