/*
 * Negotiates the audio formats of the wave pins at three moments: when a range is intersected,
 * when a format is proposed and when a pin is opened or changed. Both directions share one
 * intersection and one format check, and thin handlers pass in what differs. Rates come from the
 * engine through ReadEngineRate, which pairs a layout with the rate index belonging to it; a busy
 * device narrows what is offered or accepted. FormatCopyBytes finds the wave format behind either
 * specifier and bounds it, so the open check here and the pin's own copy rest on the same length
 * rules.
 */
#include "Streaming/WaveFilter/WaveFormats.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/WaveFilter/FilterInstance.h"
#include "Streaming/WaveFilter/WaveFilterFactory.h"
#include "Streaming/WaveFilter/WavePin.h"

#include <cstring>

namespace
{
// Besides plain PCM, these two tags are the ones FormatCopyBytes accepts with a bare WAVEFORMATEX.
constexpr USHORT kTagDolbyDigital = 0x0092;
constexpr USHORT kTagWmaPro = 0x0164;
// That is 64 + 8 + 40 bytes.
constexpr ULONG kDsoundResultBytes = 112; // KSDATAFORMAT, flags and control, WAVEFORMATEXTENSIBLE
constexpr ULONG kSpecifierNoneBytes = sizeof(KSDATAFORMAT);

// What a DSOUND format carries after its KSDATAFORMAT.
struct DsoundBufferHead
{
    ULONG Flags;
    ULONG Control;
};

// A missing device and a device without hardware both come back as null, so callers need a single
// test.
AudioDeviceBase* HardwareOf(DeviceContext* device)
{
    return device ? static_cast<AudioDeviceBase*>(device->Hardware()) : nullptr;
}

bool IsSpdifSubFormat(const GUID& subFormat)
{
    return subFormat == KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL ||
           subFormat == KSDATAFORMAT_SUBTYPE_IEC61937_WMA_PRO;
}

// Holds only for the WAVEFORMATEX specifier, where the wave format directly follows the header; a
// DSOUND format has the buffer description in between. Nothing is checked here, so the caller must
// know the length before reading through the result.
const WAVEFORMATEX* WaveOf(const KSDATAFORMAT* format)
{
    return reinterpret_cast<const WAVEFORMATEX*>(format + 1);
}

// The needed size is stored before the buffer is looked at, and a zero-length buffer is answered
// before the ranges are compared. A size query can therefore succeed in giving a size although the
// later call with a real buffer ends in STATUS_NO_MATCH.
NTSTATUS Intersect(PVOID context, PKSDATARANGE callerRange, PKSDATARANGE descriptorRange, ULONG size, PVOID data,
                   ULONG* dataSize)
{
    // Without a specifier there is no wave format to work out, so the caller's own header is the
    // answer.
    if (callerRange->Specifier == KSDATAFORMAT_SPECIFIER_NONE)
    {
        *dataSize = kSpecifierNoneBytes;
        if (size == 0)
            return STATUS_BUFFER_OVERFLOW;
        if (size < kSpecifierNoneBytes)
            return STATUS_BUFFER_TOO_SMALL;
        std::memcpy(data, callerRange, kSpecifierNoneBytes);
        return STATUS_SUCCESS;
    }
    if (callerRange->MajorFormat != KSDATAFORMAT_TYPE_AUDIO || callerRange->SubFormat != KSDATAFORMAT_SUBTYPE_PCM)
        return STATUS_INVALID_PARAMETER;
    const bool dsound = callerRange->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND;
    const ULONG needed = dsound ? kDsoundResultBytes : kExtensibleFormatBytes;
    *dataSize = needed;
    if (size == 0)
        return STATUS_BUFFER_OVERFLOW;
    if (size < needed)
        return STATUS_BUFFER_TOO_SMALL;
    // A caller's audio range without its audio limits gives nothing to intersect with.
    if (callerRange->FormatSize < sizeof(KSDATARANGE_AUDIO))
        return STATUS_NO_MATCH;
    // The cast relies on the FormatSize test just above; rates, channels and bits lie beyond the
    // plain KSDATARANGE.
    const auto& caller = *reinterpret_cast<const KSDATARANGE_AUDIO*>(callerRange);
    const auto& own = *reinterpret_cast<const KSDATARANGE_AUDIO*>(descriptorRange);

    DeviceContext* device = DeviceOfFilter(static_cast<PKSFILTER>(context));
    AudioDeviceBase* hardware = HardwareOf(device);
    if (!hardware)
        return STATUS_NO_MATCH;
    // Ranges that only touch still overlap: a caller ending at 44100 matches a pin starting at
    // 44100.
    if (caller.MaximumSampleFrequency < own.MinimumSampleFrequency ||
        own.MaximumSampleFrequency < caller.MinimumSampleFrequency)
        return STATUS_NO_MATCH;
    ULONG rate;
    // A busy device keeps its rate, so the caller must take that rate or gets no match.
    if (device->IsBusy())
    {
        rate = hardware->GetDeviceRate();
        if (rate < caller.MinimumSampleFrequency || rate > caller.MaximumSampleFrequency)
            return STATUS_NO_MATCH;
    }
    else
    {
        StreamLayout layout;
        if (!ReadEngineRate(device, &layout, &rate))
            return STATUS_NO_MATCH;
        ULONG low = caller.MinimumSampleFrequency > own.MinimumSampleFrequency ? caller.MinimumSampleFrequency
                                                                               : own.MinimumSampleFrequency;
        ULONG high = caller.MaximumSampleFrequency < own.MaximumSampleFrequency ? caller.MaximumSampleFrequency
                                                                                : own.MaximumSampleFrequency;
        // An idle device may change rate, so the engine's rate is moved to the nearest end of the
        // overlap. With the engine at 48000, a caller's 8000 to 44100 and a pin's 44100 to 192000,
        // low and high are both 44100 and so is the result. The clamped value can fall between the
        // hardware's rates, hence the support test after it.
        rate = rate < low ? low : rate > high ? high : rate;
        if (!hardware->IsRateSupported(rate))
            return STATUS_NO_MATCH;
    }

    // A common maximum of exactly 2 gives stereo with front speakers; otherwise the pin's full
    // channel count is offered with no speaker assignment. For a pin of 8 channels, a caller's
    // limit of 2 gives 2 and a limit of 8 gives 8 with mask 0.
    ULONG channels = caller.MaximumChannels < own.MaximumChannels ? caller.MaximumChannels : own.MaximumChannels;
    ULONG mask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    if (channels != 2)
    {
        channels = own.MaximumChannels;
        mask = 0;
    }
    const ULONG bits =
        caller.MaximumBitsPerSample < own.MaximumBitsPerSample ? caller.MaximumBitsPerSample : own.MaximumBitsPerSample;
    // More than 16 bits travel as 24 valid bits in a 32-bit container, never as packed 3-byte
    // samples, which CheckPinFormat refuses.
    const USHORT container = bits > 16 ? 32 : 16;
    const USHORT valid = bits > 16 ? 24 : 16;
    // The container, not the valid bits, must fit both ranges. A caller with a maximum of 24 bits
    // is led to a 32-bit container and gets no match.
    if (container < caller.MinimumBitsPerSample || container > caller.MaximumBitsPerSample ||
        container < own.MinimumBitsPerSample || container > own.MaximumBitsPerSample)
        return STATUS_NO_MATCH;

    auto* bytes = static_cast<BYTE*>(data);
    // Clearing the whole result also leaves the DSOUND flags and control at zero; they are not
    // written again below.
    std::memset(bytes, 0, needed);
    auto* head = reinterpret_cast<KSDATAFORMAT*>(bytes);
    *head = {needed, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, callerRange->Specifier};
    auto* wave =
        reinterpret_cast<WAVEFORMATEXTENSIBLE*>(bytes + sizeof(KSDATAFORMAT) + (dsound ? sizeof(DsoundBufferHead) : 0));
    // Eight channels in 32-bit containers make 4 * 8 = 32 bytes a block, or 1536000 bytes a second
    // at 48000.
    const auto blockAlign = static_cast<USHORT>(container / 8 * channels);
    wave->Format = {
        WAVE_FORMAT_EXTENSIBLE, static_cast<USHORT>(channels), rate, blockAlign * rate, blockAlign, container, 22};
    wave->Samples.wValidBitsPerSample = valid;
    wave->dwChannelMask = mask;
    wave->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return STATUS_SUCCESS;
}

// The checks both SetDataFormat variants make; `capture` chooses what each accepts.
NTSTATUS CheckPinFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, const KSDATARANGE* dataRange, bool capture)
{
    // A format is judged only while the device is started, its hardware is ready and no rebuild
    // waits, because the rate and busy answers used below come from that device.
    DeviceContext* device = DeviceOfFilter(KsPinGetParentFilter(pin));
    AudioDeviceBase* hardware = HardwareOf(device);
    if (!hardware || !device->IsHardwareReady() || !device->IsStarted() || device->IsRebuildPending())
        return STATUS_INSUFFICIENT_RESOURCES;
    if (hardware->GetSpareFlag())
        return STATUS_NO_MATCH;

    const KSDATAFORMAT* format = pin->ConnectionFormat;
    if (!format || format->FormatSize < kWaveFormatBytes || dataRange->FormatSize < sizeof(KSDATARANGE_AUDIO))
        return STATUS_NO_MATCH;
    const bool pcm = format->SubFormat == KSDATAFORMAT_SUBTYPE_PCM;
    const bool spdif = IsSpdifSubFormat(format->SubFormat);
    const bool waveSpecifier = format->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    const bool dsoundSpecifier = format->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND;
    // Capture takes PCM with the WAVEFORMATEX specifier alone. Render also takes the DSOUND
    // specifier, and S/PDIF subformats while the device is not busy.
    bool accepted = pcm && waveSpecifier;
    if (!capture)
        accepted =
            accepted || (pcm && dsoundSpecifier) || (spdif && (waveSpecifier || dsoundSpecifier) && !device->IsBusy());
    if (!accepted)
        return STATUS_NO_MATCH;
    // A nonzero result proves that the format is long enough for the fields read below and that
    // its tag is a known one.
    const WAVEFORMATEX* wave;
    if (FormatCopyBytes(format, &wave) == 0)
        return STATUS_NO_MATCH;

    const auto& range = *reinterpret_cast<const KSDATARANGE_AUDIO*>(dataRange);
    if (wave->wBitsPerSample < range.MinimumBitsPerSample || wave->wBitsPerSample > range.MaximumBitsPerSample ||
        wave->nSamplesPerSec < range.MinimumSampleFrequency || wave->nSamplesPerSec > range.MaximumSampleFrequency)
        return STATUS_NO_MATCH;
    // With no channels, a block size of 0 would satisfy the block comparison below.
    if (wave->nChannels == 0)
        return STATUS_NO_MATCH;
    if (pcm)
    {
        // The pin counts a frame's sample frames by the block and hands the engine samples of
        // the container's size: a block other than the channels' containers would make the
        // engine read (or write) past what a frame holds.
        const ULONG bytesPerSample = (wave->wBitsPerSample + 7u) / 8u;
        // 16-bit stereo needs a block of 2 * 2 = 4. The remainder test turns away 3-byte samples:
        // 24 bits, and 20 bits too, since (20 + 7) / 8 is 3.
        if (wave->nBlockAlign != bytesPerSample * wave->nChannels || bytesPerSample % 3 == 0)
            return STATUS_NO_MATCH;
        // A pin runs either its full channel count or stereo, nothing in between.
        if (wave->nChannels != range.MaximumChannels && wave->nChannels != 2)
            return STATUS_NO_MATCH;
        if (capture && wave->wBitsPerSample < 16)
            return STATUS_NO_MATCH;
    }
    else if (wave->nBlockAlign != 4 || wave->wBitsPerSample != 16 || wave->nChannels != 2)
    {
        // S/PDIF data is carried as 16-bit stereo, so its block is fixed at 4 bytes.
        return STATUS_NO_MATCH;
    }
    if (!hardware->IsRateSupported(wave->nSamplesPerSec))
        return STATUS_NO_MATCH;

    // No old format means the pin is just being opened; CreatePin takes the copy of the format
    // later.
    if (!oldFormat)
        return STATUS_SUCCESS;
    // On an open pin the format may change only in the stop state, as the streaming code relies on
    // the copy that RenewFormat replaces.
    WavePin* object = WavePin::FromPin(pin);
    if (!object || object->State() != KSSTATE_STOP)
        return STATUS_INVALID_DEVICE_STATE;
    return object->RenewFormat();
}
}

NTSTATUS CaptureIntersect(PVOID context, PIRP, KSP_PIN*, PKSDATARANGE callerRange, PKSDATARANGE descriptorRange,
                          ULONG dataBufferSize, PVOID data, ULONG* dataSize)
{
    // The direction needs no flag here, because the pin's own descriptor range already carries its
    // limits.
    return Intersect(context, callerRange, descriptorRange, dataBufferSize, data, dataSize);
}

NTSTATUS RenderIntersect(PVOID context, PIRP, KSP_PIN*, PKSDATARANGE callerRange, PKSDATARANGE descriptorRange,
                         ULONG dataBufferSize, PVOID data, ULONG* dataSize)
{
    return Intersect(context, callerRange, descriptorRange, dataBufferSize, data, dataSize);
}

NTSTATUS CaptureSetDataFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, KSMULTIPLE_ITEM*, const KSDATARANGE* dataRange,
                              const KSATTRIBUTE_LIST*)
{
    return CheckPinFormat(pin, oldFormat, dataRange, /*capture*/ true);
}

NTSTATUS RenderSetDataFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, KSMULTIPLE_ITEM*, const KSDATARANGE* dataRange,
                             const KSATTRIBUTE_LIST*)
{
    return CheckPinFormat(pin, oldFormat, dataRange, /*capture*/ false);
}

bool ReadEngineRate(DeviceContext* device, StreamLayout* layout, ULONG* rate)
{
    AudioDeviceBase* hardware = HardwareOf(device);
    if (!hardware || !device->Streams())
        return false;
    // A layout change between the two reads is seen by their ids; a few tries settle it.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // The layout is overwritten on each attempt, so its content means nothing to the caller
        // after a false return.
        device->Streams()->GetLayout(layout);
        ULONG layoutId;
        ULONG index = hardware->GetCurrentRateIndex(&layoutId);
        if (layoutId != layout->LayoutId)
            continue;
        if (index >= layout->RateCount)
            return false;
        *rate = layout->Rates[index];
        return true;
    }
    return false;
}

NTSTATUS ProposeDataFormat(PIRP irp, PKSIDENTIFIER request, PVOID data)
{
    PKSFILTER filter = KsGetFilterFromIrp(irp);
    const ULONG pinId = reinterpret_cast<KSP_PIN*>(request)->PinId;
    const auto* format = static_cast<const KSDATAFORMAT*>(data);
    const ULONG length = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
    // Both the size the format claims and the size of the buffer must cover a wave format before
    // `wave` may be read.
    const bool hasBody = format->FormatSize >= kWaveFormatBytes && length >= kWaveFormatBytes;
    const WAVEFORMATEX* wave = WaveOf(format);
    DeviceContext* device = DeviceOfFilter(filter);
    WaveFilterFactory* factory = WaveFilterFactory::FromFilter(filter);

    if (format->MajorFormat == KSDATAFORMAT_TYPE_AUDIO && format->SubFormat == KSDATAFORMAT_SUBTYPE_PCM &&
        format->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
    {
        // A proposal of the header alone is answered by its type, subformat and specifier.
        if (!hasBody)
            return STATUS_SUCCESS;
        AudioDeviceBase* hardware = HardwareOf(device);
        if (!hardware || !factory)
            return STATUS_NO_MATCH;
        StreamLayout layout;
        ULONG current;
        if (!ReadEngineRate(device, &layout, &current))
            return STATUS_NO_MATCH;
        // With the engine at 48000, a proposal of 44100 fails on an older host but passes from
        // Windows 8 on if the hardware supports it.
        const bool rateOk = factory->Request().OsVersion >= kWindows8Version
                                ? hardware->IsRateSupported(wave->nSamplesPerSec)
                                : current == wave->nSamplesPerSec;
        // The byte rate must agree with block and rate: 4 bytes at 48000 must state 192000.
        if (!rateOk || (wave->wBitsPerSample != 16 && wave->wBitsPerSample != 32) ||
            wave->nAvgBytesPerSec != static_cast<ULONG>(wave->nBlockAlign) * wave->nSamplesPerSec)
            return STATUS_NO_MATCH;
        // The plain PCM tag has no channel mask, so it is accepted for stereo only; more channels
        // need the extensible tag.
        if (wave->wFormatTag == WAVE_FORMAT_PCM)
            return wave->cbSize == 0 && wave->nChannels == 2 ? STATUS_SUCCESS : STATUS_NO_MATCH;
        if (wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        {
            // The range may be missing for this pin; then only stereo passes.
            const KSDATARANGE_AUDIO* range = factory->FirstRange(pinId);
            return wave->cbSize == 22 && (wave->nChannels == 2 || (range && wave->nChannels == range->MaximumChannels))
                       ? STATUS_SUCCESS
                       : STATUS_NO_MATCH;
        }
        return STATUS_NO_MATCH;
    }
    if (IsSpdifSubFormat(format->SubFormat) && format->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
    {
        const KSPIN_DESCRIPTOR_EX* pins = filter->Descriptor->PinDescriptors;
        // Encoded data is taken only by pin 1 as an input to the filter, on a device that is not
        // busy. The count is tested before pins[1] is read.
        if (pinId != 1 || filter->Descriptor->PinDescriptorsCount < 2 ||
            pins[1].PinDescriptor.DataFlow != KSPIN_DATAFLOW_IN || !device || device->IsBusy())
            return STATUS_NO_MATCH;
        if (!hasBody)
            return STATUS_SUCCESS;
        return wave->wBitsPerSample == 16 && wave->nChannels == 2 &&
                       wave->nAvgBytesPerSec == static_cast<ULONG>(wave->nBlockAlign) * wave->nSamplesPerSec
                   ? STATUS_SUCCESS
                   : STATUS_NO_MATCH;
    }
    return STATUS_NO_MATCH;
}

ULONG FormatCopyBytes(const KSDATAFORMAT* format, const WAVEFORMATEX** wave)
{
    *wave = nullptr;
    if (!format)
        return 0;
    // The wave format starts at byte 64, or at 72 behind a DSOUND buffer description.
    const ULONG at =
        sizeof(KSDATAFORMAT) + (format->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND ? sizeof(DsoundBufferHead) : 0);
    // Must come before the switch, which already reads the tag.
    if (format->FormatSize < at + sizeof(WAVEFORMATEX))
        return 0;
    *wave = reinterpret_cast<const WAVEFORMATEX*>(reinterpret_cast<const BYTE*>(format) + at);
    switch ((*wave)->wFormatTag)
    {
    case WAVE_FORMAT_PCM:
    case kTagDolbyDigital:
    case kTagWmaPro:
        // Extra bytes announced by cbSize are not part of the copy.
        return sizeof(WAVEFORMATEX);
    case WAVE_FORMAT_EXTENSIBLE:
        // The extensible form needs 64 + 40 = 104 bytes in all, or 112 with DSOUND; a shorter one
        // is refused rather than copied in part.
        return format->FormatSize >= at + sizeof(WAVEFORMATEXTENSIBLE) ? sizeof(WAVEFORMATEXTENSIBLE) : 0;
    default:
        return 0;
    }
}
