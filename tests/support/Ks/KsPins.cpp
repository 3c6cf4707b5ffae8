/*
 * Lays out the contiguous blocks that kernel streaming expects when a client asks a pin for a
 * format or opens it. In both cases a fixed header is followed directly by its payload, and the
 * sizes written or passed along tell the receiver where it ends.
 */
#include "tests/support/Ks/KsPins.h"

#include "Platform/Core/WinError.h"
#include "Platform/DeviceIo/DeviceIoControl.h"

#include <cstring>
#include <vector>

namespace TestSupport
{
bool IntersectWaveFormat(HANDLE filter, ULONG pinId, ULONG channels, ULONG minimumBits, ULONG minimumRate,
                         ULONG maximumRate, KSDATAFORMAT_WAVEFORMATEXTENSIBLE* format, DWORD* returned)
{
    struct
    {
        KSP_PIN Pin;
        KSMULTIPLE_ITEM Items;
        KSDATARANGE_AUDIO Range;
    } intersection = {};
    intersection.Pin = {{KSPROPSETID_Pin, KSPROPERTY_PIN_DATAINTERSECTION, KSPROPERTY_TYPE_GET}, pinId, 0};
    // The size counts this header as well as the single range after it.
    intersection.Items = {sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE_AUDIO), 1};
    intersection.Range.DataRange = {
        sizeof(KSDATARANGE_AUDIO),          0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
        KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    intersection.Range.MaximumChannels = channels;
    intersection.Range.MinimumBitsPerSample = minimumBits;
    intersection.Range.MaximumBitsPerSample = 32;
    intersection.Range.MinimumSampleFrequency = minimumRate;
    intersection.Range.MaximumSampleFrequency = maximumRate;
    *returned = 0;
    return DeviceIoControl(filter, IOCTL_KS_PROPERTY, &intersection, sizeof intersection, format, sizeof *format,
                           returned, nullptr);
}

std::vector<unsigned char> PinConnectBlock(ULONG pinId, const void* format, size_t formatSize)
{
    // With a `formatSize` of 0 the block is just the connection header.
    std::vector<unsigned char> block(sizeof(KSPIN_CONNECT) + formatSize);
    KSPIN_CONNECT connect = {};
    connect.Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    connect.Medium = {KSMEDIUMSETID_Standard, 0, 0};
    connect.PinId = pinId;
    std::memcpy(block.data(), &connect, sizeof connect);
    // memcpy must not be given a null pointer even for zero bytes, so a missing format skips the
    // copy.
    if (formatSize)
        std::memcpy(block.data() + sizeof connect, format, formatSize);
    return block;
}

HANDLE CreateStreamingPin(HANDLE filter, ULONG pinId, const KSDATAFORMAT* format, ULONG formatSize, ACCESS_MASK access)
{
    std::vector<unsigned char> block = PinConnectBlock(pinId, format, formatSize);
    HANDLE pin = nullptr;
    // Success is judged by the returned code, not by what the call left in `pin`; the caller has
    // to close the handle it gets.
    return KsCreatePin(filter, reinterpret_cast<const KSPIN_CONNECT*>(block.data()), access, &pin) == ERROR_SUCCESS
               ? pin
               : nullptr;
}
}
