#pragma once
// What the transport keeps per configured endpoint: the bus's pipe, what the descriptors say
// of the endpoint, and the transfers that run on it.
#include "Platform/Kernel/Wdm.h"
#include "Platform/Usb/Usbdi.h"

class UsbTransport;
struct StreamRecord;
struct IsochTransfer;

constexpr ULONG kStreamTransferBuffers = 15; // transfer buffers and in-flight slots per stream

// An endpoint as its interface's descriptors describe it.
struct EndpointInfo
{
    UCHAR TerminalLink; // AS_GENERAL bTerminalLink
    UCHAR Delay;        // UAC1 AS_GENERAL bDelay
    USHORT FormatTag;   // UAC1 AS_GENERAL wFormatTag
    ULONG Channels;
    ULONG BytesPerSample; // UAC2 bSubslotSize, UAC1 bSubframeSize
    ULONG BitResolution;
    ULONG RateCount; // UAC1 bSamFreqType (0: continuous)
    ULONG Rates[8];  // Hz; lower and upper bound for a continuous range
    ULONG IsCapture; // endpoint address bit 7
    ULONG IsPlayback;
    ULONG IsMidi;
    ULONG IsAudioData;
    ULONG IsHid;
    ULONG IsFeedback;         // an explicit feedback endpoint of an audio streaming interface
    ULONG PacketsPerMs;       // isochronous packets per millisecond of an audio-data stream
    UCHAR EndpointAttributes; // class-specific endpoint bmAttributes (bit 0: frequency control)
    UCHAR JackStrings[32];    // iJack of the MIDI jacks behind the endpoint
};

// A transfer of its own: request, URB and data buffer (tags "TrOb", "Urb ", "Data"). A
// transfer that a caller may wait for is held by two references, the waiter's and the
// completion's, so that neither frees what the other still reads.
struct TransferObject
{
    PIRP Irp;
    PURB Urb;
    PUCHAR Data;
    ULONG DataBytes;
    StreamRecord* Stream;
    UsbTransport* Transport;
    KEVENT Done; // set by the completion
    LONG References;
};

// Non-paged, tag "Pipe".
struct StreamRecord
{
    USBD_PIPE_INFORMATION Pipe; // as the bus returned it
    ULONG InterfaceNumber;
    UCHAR AlternateSetting;
    ULONG ChannelOffset; // first channel of this stream within its direction
    EndpointInfo Info;
    ULONG TransferBytes;                    // MaximumPacketSize x packets per millisecond
    PUCHAR Buffers[kStreamTransferBuffers]; // BufferSizeFactor x TransferBytes each, tag "Data"
    LONG Outstanding;                       // transfers in flight (interlocked)
    KEVENT Done;                            // notification: set while nothing is in flight
    TransferObject* InFlight[kStreamTransferBuffers];
    // The isochronous streams.
    UCHAR IsLeader;                               // its completions drive the schedule and the pace
    LONG Completions[kStreamTransferBuffers];     // transfers completed per slot since the start
    LONG Submitting[kStreamTransferBuffers];      // submissions under way per slot
    IsochTransfer* Slots[kStreamTransferBuffers]; // the transfer of each slot in flight (a stop cancels them)
};
