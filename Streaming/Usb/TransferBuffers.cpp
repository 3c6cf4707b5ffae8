// The isochronous transfer buffers of the audio streams. They are allocated when a streaming
// setting is selected, never while streaming, and a stream that goes away with its setting
// leaves them in a cache from which the same endpoint of the same setting takes them again.
#include "Streaming/Usb/UsbTransport.h"

namespace
{
constexpr ULONG kDataTag = PoolTag("Data");

void FreeBufferSet(PUCHAR* buffers)
{
    for (ULONG i = 0; i < kStreamTransferBuffers; ++i)
    {
        if (buffers[i])
            ExFreePoolWithTag(buffers[i], kDataTag);
        buffers[i] = nullptr;
    }
}
}

bool UsbTransport::TakeBuffers(StreamRecord* stream)
{
    bool sameInterfaceCached = false;
    for (CachedBuffers& entry : mBufferCache)
    {
        if (!entry.Buffers[0] || entry.InterfaceNumber != stream->InterfaceNumber)
            continue;
        if (entry.AlternateSetting == stream->AlternateSetting &&
            entry.EndpointAddress == stream->Pipe.EndpointAddress && entry.TransferBytes == stream->TransferBytes)
        {
            RtlCopyMemory(stream->Buffers, entry.Buffers, sizeof stream->Buffers);
            RtlZeroMemory(&entry, sizeof entry);
            return true;
        }
        sameInterfaceCached = sameInterfaceCached || entry.AlternateSetting != stream->AlternateSetting;
    }
    // Buffers of another setting of the interface will not fit the new one's packets.
    if (sameInterfaceCached)
        for (CachedBuffers& entry : mBufferCache)
            if (entry.Buffers[0] && entry.InterfaceNumber == stream->InterfaceNumber)
            {
                FreeBufferSet(entry.Buffers);
                RtlZeroMemory(&entry, sizeof entry);
            }
    SIZE_T bytes = static_cast<SIZE_T>(mBufferSizeFactor) * stream->TransferBytes;
    for (ULONG i = 0; i < kStreamTransferBuffers; ++i)
    {
        stream->Buffers[i] = static_cast<PUCHAR>(ExAllocatePool2(POOL_FLAG_NON_PAGED, bytes, kDataTag));
        if (!stream->Buffers[i])
        {
            FreeBufferSet(stream->Buffers);
            return false;
        }
    }
    return true;
}

void UsbTransport::ReleaseBuffers(StreamRecord* stream)
{
    if (!stream->Buffers[0])
        return;
    if (!stream->Info.IsFeedback)
        for (CachedBuffers& entry : mBufferCache)
            if (!entry.Buffers[0])
            {
                entry.InterfaceNumber = stream->InterfaceNumber;
                entry.AlternateSetting = stream->AlternateSetting;
                entry.EndpointAddress = stream->Pipe.EndpointAddress;
                entry.Playback = stream->Info.IsPlayback ? 1 : 0;
                entry.TransferBytes = stream->TransferBytes;
                RtlCopyMemory(entry.Buffers, stream->Buffers, sizeof entry.Buffers);
                RtlZeroMemory(stream->Buffers, sizeof stream->Buffers);
                return;
            }
    FreeBufferSet(stream->Buffers); // the cache is full
}

void UsbTransport::EmptyBufferCache()
{
    for (CachedBuffers& entry : mBufferCache)
    {
        FreeBufferSet(entry.Buffers);
        RtlZeroMemory(&entry, sizeof entry);
    }
}
