/*
 * Turns the hub's stream layout into the set of wave filters the device shows. RebuildWaveFilters
 * first switches the present filters off, sparing S/PDIF outputs while the group they follow
 * exists; then PlanWaveFilters issues one request for each stereo pair and one more for a
 * direction of over two channels. CreateOrUpdateWaveFilter answers each by reviving a matching
 * idle factory or making a new one. Factories are switched off rather than deleted, so they can be
 * found again by identity, and walks over them hold the KS device.
 */
#include "Streaming/WaveFilter/WaveFilterLayout.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/WaveFilter/WaveFilterFactory.h"
#include "Streaming/WaveFilter/WavePin.h"

namespace
{
constexpr WCHAR kMaker[] = u"Varneth";
constexpr ULONG kKindLine = 0x6C696E65;     // "line"
constexpr ULONG kKindSpdif = 0x73706466;    // "spdf"
constexpr ULONG kKindSpdifOut = 0x7370646F; // "spdo"
constexpr ULONG kDefaultRate = 44100;

struct PinNameCategory
{
    GUID Category;
    PCWSTR Name;
};

// The rows differ only in these two parts, and some first parts repeat with a different second
// one, so both are needed to tell rows apart.
constexpr GUID CategoryGuid(ULONG data1, USHORT data2)
{
    return {data1, data2, 0x4684, {0x80, 0x8A, 0x6E, 0x48, 0x1F, 0x5F, 0xA0, 0x41}};
}

// clang-format off
const PinNameCategory kPinNames[] = {
    {CategoryGuid(0x6E7982E0, 0x055C), u"Multichannel"},
    {CategoryGuid(0x6E7982E1, 0x055C), u"Line 1/2"},
    {CategoryGuid(0x6E7982E2, 0x055C), u"Line 3/4"},
    {CategoryGuid(0x6E7982E3, 0x055C), u"Line 5/6"},
    {CategoryGuid(0x6E7982E4, 0x055C), u"Line 7/8"},
    {CategoryGuid(0x6E7982EC, 0x055C), u"Line 9/10"},
    {CategoryGuid(0x6E7982ED, 0x055C), u"Line 11/12"},
    {CategoryGuid(0x6E7982EE, 0x055C), u"Line 13/14"},
    {CategoryGuid(0x6E7982EF, 0x055C), u"Line 15/16"},
    {CategoryGuid(0x6E7982F0, 0x055C), u"Line 01/02"},
    {CategoryGuid(0x6E7982F1, 0x055C), u"Line 03/04"},
    {CategoryGuid(0x6E7982F2, 0x055C), u"Line 05/06"},
    {CategoryGuid(0x6E7982F3, 0x055C), u"Line 07/08"},
    {CategoryGuid(0x6E7982F4, 0x055C), u"Line 09/10"},
    {CategoryGuid(0x6E7982E5, 0x055C), u"ADAT"},
    {CategoryGuid(0x6E7982E6, 0x055C), u"S/PDIF"},
    {CategoryGuid(0x6E7982E7, 0x055C), u"Monitor"},
    {CategoryGuid(0x6E7982E8, 0x055C), u"ADAT (1)"},
    {CategoryGuid(0x6E7982E9, 0x055C), u"ADAT (2)"},
    {CategoryGuid(0x6E7982EA, 0x055C), u"ADAT (3)"},
    {CategoryGuid(0x6E7982EB, 0x055C), u"ADAT (4)"},
    {CategoryGuid(0x6E7982EB, 0x155C), u"Output"},
    {CategoryGuid(0x6E7982EB, 0x255C), u"Input"},
    {CategoryGuid(0x6E7982E0, 0x2550), u"Reamp Out 1/2"},
    {CategoryGuid(0x6E7982E1, 0x2550), u"Main Out 1/2"},
    {CategoryGuid(0x6E7982E2, 0x2550), u"Guitar In"},
    {CategoryGuid(0x6E7982E3, 0x2550), u"Mic In"},
    {CategoryGuid(0x6E7982E4, 0x2550), u"Rig In"},
    {CategoryGuid(0x6E7982E5, 0x2550), u"Line In"},
};
// clang-format on
constexpr ULONG kMultichannelRow = 0;
// Row numbers of kPinNames, so inserting a row there shifts what these constants mean.
constexpr ULONG kLineRows[] = {1, 2, 3, 4, 5, 6, 7, 8};  // Line 1/2 .. Line 15/16
constexpr ULONG kPaddedLineRows[] = {9, 10, 11, 12, 13}; // Line 01/02 .. Line 09/10
constexpr ULONG kSpdifRow = 15;

const GUID* LineCategory(ULONG pair, bool padded)
{
    if (pair < 5)
        return &kPinNames[padded ? kPaddedLineRows[pair] : kLineRows[pair]].Category;
    return &kPinNames[kLineRows[pair < 7 ? pair : 7]].Category;
}

bool IsSpdifKind(ULONG kind)
{
    return kind == kKindSpdif || kind == kKindSpdifOut;
}

// The connector kind of channels 1 to count - 1 of a multichannel filter (the first channel
// does not count): line, S/PDIF, or mixed once both were seen.
LONG MultichannelKind(const ULONG* kinds, ULONG count, bool* anySpdif)
{
    LONG kind = kConnectorNone;
    *anySpdif = false;
    for (ULONG c = 1; c < count; ++c)
    {
        if (IsSpdifKind(kinds[c]))
        {
            *anySpdif = true;
            // Mixed is final, since neither branch lets it go back: line, line, S/PDIF, S/PDIF
            // gives line at channel 1 and mixed from channel 2 on.
            kind = kind == kConnectorNone || kind == kConnectorSpdif ? kConnectorSpdif : kConnectorMixed;
        }
        else if (kinds[c] == kKindLine)
        {
            kind = kind == kConnectorNone || kind == kConnectorLine ? kConnectorLine : kConnectorMixed;
        }
    }
    return kind;
}

// Kinds holds one entry per channel and may be null; every pair then counts as line and the
// multichannel filter gets kConnectorNone.
struct Direction
{
    bool Capture;
    ULONG Channels; // of the layout
    const ULONG* Kinds;
    ULONG DeviceChannels; // the device's total, which chooses zero-padded category names
};

using TakeRequest = void (*)(const WaveFilterRequest& request, PVOID context);

// Each request is a local copy of the base, valid only during the take call, while its Category
// points into the static table and may be kept.
void RequestDirection(TakeRequest take, PVOID context, const WaveFilterRequest& base, const Direction& direction,
                      PCWSTR product, bool defaultPair)
{
    ULONG linePairs = 0;
    for (ULONG c = 0; c < direction.Channels; c += 2)
    {
        WaveFilterRequest request = base;
        const bool spdif = direction.Kinds && IsSpdifKind(direction.Kinds[c]);
        request.FirstChannel = c;
        request.ChannelCount = 2;
        request.ConnectorKind = spdif ? kConnectorSpdif : kConnectorLine;
        request.IsSpdif = !direction.Capture && spdif;
        request.IsCapture = direction.Capture;
        request.Category =
            spdif ? &kPinNames[kSpdifRow].Category : LineCategory(linePairs, direction.DeviceChannels > 10);
        request.IsDefault = !spdif && linePairs == 0 && defaultPair;
        if (!spdif)
            ++linePairs;
        FormatWaveFilterName(request.Name, product, direction.Capture, /*multichannel*/ false, c);
        take(request, context);
    }
    if (direction.Channels > 2)
    {
        WaveFilterRequest request = base;
        bool anySpdif;
        request.FirstChannel = 0;
        request.ChannelCount = direction.Channels;
        request.ConnectorKind =
            direction.Kinds ? MultichannelKind(direction.Kinds, direction.Channels, &anySpdif) : kConnectorNone;
        // anySpdif is set only when there are kinds, so Kinds must be tested first.
        request.IsSpdif = !direction.Capture && direction.Kinds && anySpdif;
        request.IsCapture = direction.Capture;
        request.IsDefault = !direction.Capture;
        request.Category = &kPinNames[kMultichannelRow].Category;
        FormatWaveFilterName(request.Name, product, direction.Capture, /*multichannel*/ true, 0);
        take(request, context);
    }
}

struct OffsetUpdate
{
    ULONG Offset;
};

// In both pin layouts with an S/PDIF stream, that stream is pin 1, so other pins are left alone.
void TellFirstChannel(PVOID pin, PVOID context)
{
    auto* object = static_cast<WavePin*>(pin);
    if (object->Pin()->Id == 1)
        object->SetFirstChannel(static_cast<OffsetUpdate*>(context)->Offset);
}
}

// Tries the forms from longest to shortest and stops at the first that fits. Only the last,
// without the maker, may end up cut off. Channels are shown from 1: a first channel of 2 prints
// 3-4.
void FormatWaveFilterName(WCHAR (&name)[kWaveFilterNameCharacters], PCWSTR product, bool capture, bool multichannel,
                          ULONG firstChannel)
{
    const ULONG first = firstChannel + 1;
    const ULONG second = firstChannel + 2;
    NTSTATUS status;
    if (multichannel)
    {
        const PCWSTR forms[] = {capture ? u"%s %s Multichannel In" : u"%s %s Multichannel Out",
                                capture ? u"%s %s Multi In" : u"%s %s Multi Out"};
        for (PCWSTR form : forms)
            if ((status = RtlStringCchPrintfW(name, kWaveFilterNameCharacters, form, kMaker, product)) !=
                STATUS_BUFFER_OVERFLOW)
                return;
        RtlStringCchPrintfW(name, kWaveFilterNameCharacters, capture ? u"%s Multi In" : u"%s Multi Out", product);
        return;
    }
    const PCWSTR forms[] = {capture ? u"%s %s Stereo In %d-%d" : u"%s %s Stereo Out %d-%d",
                            capture ? u"%s %s In %d-%d" : u"%s %s Out %d-%d"};
    for (PCWSTR form : forms)
        if ((status = RtlStringCchPrintfW(name, kWaveFilterNameCharacters, form, kMaker, product, first, second)) !=
            STATUS_BUFFER_OVERFLOW)
            return;
    RtlStringCchPrintfW(name, kWaveFilterNameCharacters, capture ? u"%s In %d-%d" : u"%s Out %d-%d", product, first,
                        second);
}

namespace
{
// A factory with a pin still open keeps its ranges: they describe what that pin streams.
bool HasOpenPins(PKSFILTERFACTORY factory)
{
    for (PKSFILTER filter = KsFilterFactoryGetFirstChildFilter(factory); filter;
         filter = KsFilterGetNextSiblingFilter(filter))
        if (FilterInstance* instance = FilterInstance::FromFilter(filter); instance && instance->OpenPins())
            return true;
    return false;
}
}

HRESULT CreateOrUpdateWaveFilter(DeviceContext* device, const WaveFilterRequest& request)
{
    PKSDEVICE ks = *device->Holder();
    KsAcquireDevice(ks);
    for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(ks); factory;
         factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
    {
        WaveFilterFactory* wave = WaveFilterFactory::FromFactory(factory);
        if (wave && !wave->IsEnabled() && wave->HasIdentityOf(request) && !HasOpenPins(factory))
        {
            // A match can still differ in channels and rates, which are no part of the identity.
            // Reuse brings them up to date before the interfaces go on, so clients find the new
            // ranges from the start.
            wave->Reuse(request);
            NTSTATUS status = wave->SetState(true);
            KsReleaseDevice(ks);
            return NT_SUCCESS(status) ? S_OK : E_FAIL;
        }
    }
    // No channels means nothing to make, reported as S_FALSE rather than the E_FAIL that Create
    // gives.
    HRESULT result = request.ChannelCount ? WaveFilterFactory::Create(device->FunctionalDevice(), request) : S_FALSE;
    KsReleaseDevice(ks);
    return result;
}

// Switches off interfaces only; the factories stay listed so that CreateOrUpdateWaveFilter can
// revive them.
void DisableWaveFilters(DeviceContext* device)
{
    PKSDEVICE ks = *device->Holder();
    KsAcquireDevice(ks);
    for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(ks); factory;
         factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
        if (WaveFilterFactory* wave = WaveFilterFactory::FromFactory(factory))
            wave->SetState(false);
    KsReleaseDevice(ks);
}

// Does nothing unless both the hardware and the stream hub are there. Old filters go off before
// planning, since CreateOrUpdateWaveFilter revives only factories that are off.
void RebuildWaveFilters(DeviceContext* device)
{
    auto* hardware = static_cast<AudioDeviceBase*>(device->Hardware());
    IStreamHub* streams = device->Streams();
    if (!hardware || !streams)
        return;
    StreamLayout layout;
    streams->GetLayout(&layout);

    const ULONG waveGroup = layout.OutputReserved2; // the group an S/PDIF output filter follows
    if (waveGroup >= layout.OutputGroupCount)
    {
        DisableWaveFilters(device);
    }
    else
    {
        // Channels of the groups before the wave group: with groups of 2, 8 and 2 channels and the
        // wave group at 2, the offset is 10.
        ULONG offset = 0;
        for (ULONG g = 0; g < waveGroup; ++g)
            offset += layout.OutputGroups[g].ChannelCount;
        PKSDEVICE ks = *device->Holder();
        KsAcquireDevice(ks);
        for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(ks); factory;
             factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
        {
            WaveFilterFactory* wave = WaveFilterFactory::FromFactory(factory);
            if (!wave)
                continue;
            const WaveFilterRequest& request = wave->Request();
            // S/PDIF outputs stay switched on; if their offset moved, their open pins are told the
            // new first channel below.
            if (request.ConnectorKind != kConnectorSpdif || request.IsCapture)
            {
                wave->SetState(false);
                continue;
            }
            if (wave->ChannelOffset() == offset)
                continue;
            wave->SetChannelOffset(offset);
            OffsetUpdate update = {offset};
            for (PKSFILTER filter = KsFilterFactoryGetFirstChildFilter(factory); filter;
                 filter = KsFilterGetNextSiblingFilter(filter))
                if (FilterInstance* instance = FilterInstance::FromFilter(filter))
                    instance->ForEachPin(/*capture*/ false, TellFirstChannel, &update);
        }
        // Released before planning, because CreateOrUpdateWaveFilter acquires the device for each
        // request.
        KsReleaseDevice(ks);
    }

    WaveFilterPlan plan;
    plan.OsVersion = device->GetOsVersion();
    hardware->GetCountsA(&plan.OutputTotal, &plan.InputTotal);
    ULONG rateCount;
    const ULONG* rates;
    hardware->GetSupportedRates(&rateCount, &rates);
    // Takes the ends of the list, so the rates must be sorted upwards; an empty list gives 44100
    // for both.
    plan.LowestRate = rateCount ? rates[0] : kDefaultRate;
    plan.HighestRate = rateCount ? rates[rateCount - 1] : kDefaultRate;
    plan.Product = hardware->GetProductNameW();
    // The result of each request is dropped, so one filter that fails does not keep the others
    // from being made. The lambda captures nothing, as TakeRequest is a plain function pointer;
    // the device travels as context.
    PlanWaveFilters(
        layout, plan,
        [](const WaveFilterRequest& request, PVOID context) {
            CreateOrUpdateWaveFilter(static_cast<DeviceContext*>(context), request);
        },
        device);
}

// Touches no device: it only computes requests and passes them to take, output first and then
// input.
void PlanWaveFilters(const StreamLayout& layout, const WaveFilterPlan& plan, TakeRequest take, PVOID context)
{
    WaveFilterRequest base = {};
    base.OsVersion = plan.OsVersion;
    base.LowestRate = plan.LowestRate;
    base.HighestRate = plan.HighestRate;
    base.Enable = 1;
    // A lone output pair can be the default only if the device has no more than two outputs
    // either. With more than two playback channels the multichannel filter is the default instead;
    // 2 playback channels on an 8-output device give no default.
    RequestDirection(take, context, base, {false, layout.PlaybackChannels, layout.OutputKinds, plan.OutputTotal},
                     plan.Product, layout.PlaybackChannels <= 2 && plan.OutputTotal <= 2);
    RequestDirection(take, context, base, {true, layout.CaptureChannels, layout.InputKinds, plan.InputTotal},
                     plan.Product, /*defaultPair*/ false);
}

void RegisterPinNames()
{
    for (const PinNameCategory& row : kPinNames)
    {
        const GUID& g = row.Category;
        WCHAR path[64];
        // The text takes 55 characters, 17 for the key and 38 for the GUID with its braces, so 64
        // leaves room for the terminator.
        RtlStringCchPrintfW(path, 64, u"\\MediaCategories\\{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                            g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                            g.Data4[6], g.Data4[7]);
        ULONG characters = 0;
        while (row.Name[characters])
            ++characters;
        // REG_SZ data includes the terminator: "ADAT" is 5 characters, 10 bytes. The status is
        // ignored, so a failed write does not stop the remaining rows.
        RtlWriteRegistryValue(RTL_REGISTRY_CONTROL, path, u"Name", REG_SZ, const_cast<PWSTR>(row.Name),
                              (characters + 1) * sizeof(WCHAR));
        ULONG display = 0;
        RtlWriteRegistryValue(RTL_REGISTRY_CONTROL, path, u"Display", REG_BINARY, &display, sizeof display);
    }
}
