#pragma once
// What the wave filter layout asks of one wave filter: its name, the channels of its group,
// their connector kind, its direction and flags, the name category of its bridge pin and the
// rates its formats offer. A factory keeps a copy; a later request with the same identity
// (name, kind, flags, category) reuses the factory.
#include "Platform/Base/WinDef.h"

// Connector kinds of a channel group.
constexpr LONG kConnectorLine = 0;
constexpr LONG kConnectorSpdif = 1;
constexpr LONG kConnectorMixed = 3;
constexpr LONG kConnectorNone = -1;

constexpr ULONG kWaveFilterNameCharacters = 32; // 31 and the terminator

struct WaveFilterRequest
{
    ULONG OsVersion;
    WCHAR Name[kWaveFilterNameCharacters];
    ULONG FirstChannel;
    ULONG ChannelCount; // the data ranges' maximum channels
    LONG ConnectorKind;
    UCHAR IsDefault;
    UCHAR IsCapture; // 1: device to host
    UCHAR IsSpdif;
    UCHAR Zero;
    const GUID* Category; // names the bridge pin
    ULONG LowestRate;
    ULONG HighestRate;
    ULONG Enable;
};

// The topology a request's filter gets: 1 and 4 capture, 2 render, 5 render with an S/PDIF
// pin; 0 and 3 (both directions) are built but asked for by no request.
inline ULONG WaveFilterKind(const WaveFilterRequest& request)
{
    switch (request.ConnectorKind)
    {
    case kConnectorLine:
    case kConnectorMixed:
        return request.IsCapture ? 1 : 2;
    case kConnectorSpdif:
        return request.IsCapture ? 4 : 5;
    default:
        return 1;
    }
}

// Hosts from this version on name bridge pins by the request's category.
constexpr ULONG kVistaVersion = 0x06000000;
// Hosts from this version on accept any rate the device supports in a proposed format.
constexpr ULONG kWindows8Version = 0x06020000;
