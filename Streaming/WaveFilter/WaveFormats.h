#pragma once
// The formats of the wave pins: the data intersection a program asks the filter for, the
// formats it proposes, the checks of a format a pin is opened or changed with, and the copy
// of the accepted format a pin keeps.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Ks/Ks.h"
#include "Streaming/Engine/StreamLayout.h"

class DeviceContext;

// Intersect handlers of the capture and render streaming pins (`context` is the filter).
NTSTATUS CaptureIntersect(PVOID context, PIRP irp, KSP_PIN* pin, PKSDATARANGE callerRange, PKSDATARANGE descriptorRange,
                          ULONG dataBufferSize, PVOID data, ULONG* dataSize);
NTSTATUS RenderIntersect(PVOID context, PIRP irp, KSP_PIN* pin, PKSDATARANGE callerRange, PKSDATARANGE descriptorRange,
                         ULONG dataBufferSize, PVOID data, ULONG* dataSize);

// KSPROPERTY_PIN_PROPOSEDATAFORMAT SET on a wave filter.
NTSTATUS ProposeDataFormat(PIRP irp, PKSIDENTIFIER request, PVOID data);

// SetDataFormat dispatch of the capture and render pins.
NTSTATUS CaptureSetDataFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, KSMULTIPLE_ITEM* oldAttributeList,
                              const KSDATARANGE* dataRange, const KSATTRIBUTE_LIST* attributeRange);
NTSTATUS RenderSetDataFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, KSMULTIPLE_ITEM* oldAttributeList,
                             const KSDATARANGE* dataRange, const KSATTRIBUTE_LIST* attributeRange);

// The layout in force and the engine's rate in it (Hz), read until both belong to the same
// layout. False without a device model or stream hub.
bool ReadEngineRate(DeviceContext* device, StreamLayout* layout, ULONG* rate);

// What of a pin's format the pin keeps a copy of: its wave format (behind the buffer
// description for the DSOUND specifier) in *wave, and the bytes to copy: 18 (WAVEFORMATEX)
// for PCM and the S/PDIF tags, 40 (WAVEFORMATEXTENSIBLE) for the extensible tag, 0 (no copy)
// for anything else or for a format too short to hold what its tag needs.
ULONG FormatCopyBytes(const KSDATAFORMAT* format, const WAVEFORMATEX** wave);
