#pragma once
// The audio and music data formats that wave and MIDI pins speak with programs: wave format
// bodies, the audio and music data ranges, the format GUIDs, and what travels in their frames.
#include "Platform/Base/KsMedia.h"

constexpr GUID KSDATAFORMAT_TYPE_AUDIO = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID KSDATAFORMAT_SUBTYPE_ANALOG = {
    0x6DBA3190, 0x67BD, 0x11CF, {0xA0, 0xF7, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4}};
constexpr GUID KSDATAFORMAT_SPECIFIER_WAVEFORMATEX = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID KSDATAFORMAT_SPECIFIER_DSOUND = {
    0x518590A2, 0xA184, 0x11D0, {0x85, 0x22, 0x00, 0xC0, 0x4F, 0xD9, 0xBA, 0xF3}};
constexpr GUID KSDATAFORMAT_SPECIFIER_NONE = {
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID KSDATAFORMAT_TYPE_MUSIC = {0xE725D360, 0x62CC, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr GUID KSDATAFORMAT_SUBTYPE_MIDI = {
    0x1D262760, 0xE957, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr GUID KSDATAFORMAT_SUBTYPE_MIDI_BUS = {
    0x2CA15FA0, 0x6CFE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr GUID KSDATAFORMAT_SUBTYPE_DIRECTMUSIC = {
    0x1A82F8BC, 0x3F8B, 0x11D2, {0xB7, 0x74, 0x00, 0x60, 0x08, 0x33, 0x16, 0xC1}};
constexpr GUID KSCATEGORY_AUDIO = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

constexpr USHORT WAVE_FORMAT_PCM = 0x0001;
constexpr USHORT WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)
struct WAVEFORMATEX
{
    USHORT wFormatTag;
    USHORT nChannels;
    ULONG nSamplesPerSec;
    ULONG nAvgBytesPerSec; // nBlockAlign x nSamplesPerSec
    USHORT nBlockAlign;    // bytes of one frame of all channels
    USHORT wBitsPerSample;
    USHORT cbSize; // bytes of the extension that follows
};
struct WAVEFORMATEXTENSIBLE
{
    WAVEFORMATEX Format; // cbSize 22
    union
    {
        USHORT wValidBitsPerSample;
        USHORT wSamplesPerBlock;
    } Samples;
    ULONG dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18 && offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40 && offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) == 20 &&
              offsetof(WAVEFORMATEXTENSIBLE, SubFormat) == 24);

constexpr ULONG SPEAKER_FRONT_LEFT = 0x1;
constexpr ULONG SPEAKER_FRONT_RIGHT = 0x2;

// A format as a pin is connected with: the head and its wave body right behind it. Their
// sizes are rounded up to the head's alignment; what a format holds is head plus body (82 and
// 104 bytes), which is what FormatSize says.
struct KSDATAFORMAT_WAVEFORMATEX
{
    KSDATAFORMAT DataFormat;
    WAVEFORMATEX WaveFormatEx;
};
struct KSDATAFORMAT_WAVEFORMATEXTENSIBLE
{
    KSDATAFORMAT DataFormat;
    WAVEFORMATEXTENSIBLE WaveFormatExt;
};
static_assert(offsetof(KSDATAFORMAT_WAVEFORMATEX, WaveFormatEx) == 64 &&
              offsetof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE, WaveFormatExt) == 64);
constexpr ULONG kWaveFormatBytes = sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX);               // 82
constexpr ULONG kExtensibleFormatBytes = sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEXTENSIBLE); // 104

struct KSDATARANGE_AUDIO
{
    KSDATARANGE DataRange;
    ULONG MaximumChannels;
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
};
static_assert(sizeof(KSDATARANGE_AUDIO) == 88 && offsetof(KSDATARANGE_AUDIO, MaximumChannels) == 64 &&
              offsetof(KSDATARANGE_AUDIO, MaximumSampleFrequency) == 80);

constexpr GUID KSMUSIC_TECHNOLOGY_PORT = {0x86C92E60, 0x62E8, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

struct KSDATARANGE_MUSIC
{
    KSDATARANGE DataRange;
    GUID Technology;
    ULONG Channels;
    ULONG Notes;
    ULONG ChannelMask;
};
static_assert(sizeof(KSDATARANGE_MUSIC) == 96 && offsetof(KSDATARANGE_MUSIC, Technology) == 64 &&
              offsetof(KSDATARANGE_MUSIC, ChannelMask) == 88);

// Byte offsets of a wave pin's stream: played (or captured) so far, and written so far.
struct KSAUDIO_POSITION
{
    ULONGLONG PlayOffset;
    ULONGLONG WriteOffset;
};
static_assert(sizeof(KSAUDIO_POSITION) == 16);

// One MIDI event in a frame of the MIDI format: ByteCount bytes follow.
struct KSMUSICFORMAT
{
    ULONG TimeDeltaMs;
    ULONG ByteCount;
};
static_assert(sizeof(KSMUSICFORMAT) == 8);
