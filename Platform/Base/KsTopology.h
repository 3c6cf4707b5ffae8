#pragma once
// What programs and drivers share about a filter's inner layout and what audio filters
// answer: the categories a filter registers under, the node types of its topology, the
// general and audio property sets. Well-known values of the platform's kernel streaming.
#include "Platform/Base/KsCommon.h"

// Categories of device interfaces.
constexpr GUID KSCATEGORY_CAPTURE = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID KSCATEGORY_RENDER = {0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID KSCATEGORY_TOPOLOGY = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};

// Node types: the converters inside a filter and the connectors its bridge pins stand for.
constexpr GUID KSNODETYPE_DAC = {0x507AE360, 0xC554, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
constexpr GUID KSNODETYPE_ADC = {0x4D837FE0, 0xC555, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
constexpr GUID KSNODETYPE_SPEAKER = {0xDFF21CE1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID KSNODETYPE_LINE_CONNECTOR = {
    0xDFF21FE3, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID KSNODETYPE_SPDIF_INTERFACE = {
    0xDFF21FE5, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// A connection inside a filter: KSFILTER_NODE as a node id is the filter itself, whose pins
// are then meant.
struct KSTOPOLOGY_CONNECTION
{
    ULONG FromNode;
    ULONG FromNodePin;
    ULONG ToNode;
    ULONG ToNodePin;
};
constexpr ULONG KSFILTER_NODE = 0xFFFFFFFF;

// KSPROPSETID_General: KSPROPERTY_GENERAL_COMPONENTID GET answers a KSCOMPONENTID.
constexpr GUID KSPROPSETID_General = {0x1464EDA5, 0x6A8F, 0x11D1, {0x9A, 0xA7, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr ULONG KSPROPERTY_GENERAL_COMPONENTID = 0;

// KSPROPSETID_Audio on a wave pin: KSPROPERTY_AUDIO_POSITION GET and SET a KSAUDIO_POSITION.
constexpr GUID KSPROPSETID_Audio = {0x45FFAAA0, 0x6E1B, 0x11D0, {0xBC, 0xF2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr ULONG KSPROPERTY_AUDIO_POSITION = 5;

// The class every kernel-streaming filter's interface names, so that programs reach it
// through the platform's proxy.
constexpr const char16_t* KsProxyClassId = u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}";
