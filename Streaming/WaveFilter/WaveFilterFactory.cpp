/*
 * Builds the KS descriptor of one wave filter from a request and registers it as a filter factory.
 * The constructor copies the request and lets BuildDescriptor fill the pins from the kKinds row of
 * its kind; Create then makes the KS factory, writes its interface values, sets its state and
 * hands the object to the factory's bag. Pins and ranges are members that the descriptor points
 * to, so the object has to live as long as its factory. Reuse later changes the ranges in place.
 */
#include "Streaming/WaveFilter/WaveFilterFactory.h"

#include "Streaming/Common/PoolObject.h"
#include "Streaming/Device/ComponentId.h"
#include "Streaming/WaveFilter/FactoryInterfaceKey.h"
#include "Streaming/WaveFilter/SimpleAllocatorFraming.h"
#include "Streaming/WaveFilter/WaveFilter.h"
#include "Streaming/WaveFilter/WaveFormats.h"
#include "Streaming/WaveFilter/WavePin.h"

namespace
{
constexpr ULONG KSCREATE_ITEM_FREEONSTOP = 0x00000008;

// The system's names of audio functions, for bridge pins before the hosts named them by category.
constexpr GUID kCaptureLineName = {0x185FEDF9, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
constexpr GUID kRenderName = {0x185FEDF7, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};

// One row of kKinds, picked by mKind, so the row order and the results of WaveFilterKind must stay
// in step. The counts are written by hand beside their arrays, and the connections name filter
// pins by their position in Roles, so moving a pin means renumbering its connections.
struct KindLayout
{
    ULONG CategoryCount;
    const GUID* Categories;
    ULONG NodeCount;
    const KSNODE_DESCRIPTOR* Nodes;
    ULONG ConnectionCount;
    const KSTOPOLOGY_CONNECTION* Connections;
    ULONG PinCount;
    WavePinRole Roles[WaveFilterFactory::kMaxPins];
};

// As a node number in a connection it stands for the filter itself, and the number beside it is
// then a filter pin. For real nodes, pin 1 is the input and pin 0 the output.
constexpr ULONG F = KSFILTER_NODE;
const GUID kBoth[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE, KSCATEGORY_RENDER};
const GUID kCapture[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE};
const GUID kRender[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER};
const KSNODE_DESCRIPTOR kDacAdc[] = {{nullptr, &KSNODETYPE_DAC, nullptr}, {nullptr, &KSNODETYPE_ADC, nullptr}};
const KSNODE_DESCRIPTOR kAdc[] = {{nullptr, &KSNODETYPE_ADC, nullptr}};
const KSNODE_DESCRIPTOR kDac[] = {{nullptr, &KSNODETYPE_DAC, nullptr}};
const KSNODE_DESCRIPTOR kDacSpdifAdc[] = {{nullptr, &KSNODETYPE_DAC, nullptr},
                                          {nullptr, &KSNODETYPE_SPDIF_INTERFACE, nullptr},
                                          {nullptr, &KSNODETYPE_ADC, nullptr}};
const KSNODE_DESCRIPTOR kDacSpdif[] = {{nullptr, &KSNODETYPE_DAC, nullptr},
                                       {nullptr, &KSNODETYPE_SPDIF_INTERFACE, nullptr}};
// Filter pin 0 (render stream) feeds the DAC, node 0, which leaves by pin 2 (render bridge); pin 3
// (capture bridge) feeds the ADC, node 1, which leaves by pin 1 (capture stream).
const KSTOPOLOGY_CONNECTION kConnections0[] = {{F, 0, 0, 1}, {0, 0, F, 2}, {F, 3, 1, 1}, {1, 0, F, 1}};
const KSTOPOLOGY_CONNECTION kConnections1[] = {{F, 1, 0, 1}, {0, 0, F, 0}};
const KSTOPOLOGY_CONNECTION kConnections2[] = {{F, 0, 0, 1}, {0, 0, F, 1}};
// Both playback streams end at the one render bridge, pin 3: pin 0 through the DAC and pin 1
// through the S/PDIF node. Capture runs from pin 4 through node 2 to pin 2.
const KSTOPOLOGY_CONNECTION kConnections3[] = {{F, 0, 0, 1}, {0, 0, F, 3}, {F, 1, 1, 1},
                                               {1, 0, F, 3}, {F, 4, 2, 1}, {2, 0, F, 2}};
const KSTOPOLOGY_CONNECTION kConnections5[] = {{F, 0, 0, 1}, {0, 0, F, 2}, {F, 1, 1, 1}, {1, 0, F, 2}};

using R = WavePinRole;
// clang-format off
const KindLayout kKinds[] = {
    {3, kBoth, 2, kDacAdc, 4, kConnections0, 4, {R::RenderStream, R::CaptureStream, R::RenderBridge, R::CaptureBridge}},
    {2, kCapture, 1, kAdc, 2, kConnections1, 2, {R::CaptureBridge, R::CaptureStream}},
    {2, kRender, 1, kDac, 2, kConnections2, 2, {R::RenderStream, R::RenderBridge}},
    {3, kBoth, 3, kDacSpdifAdc, 6, kConnections3, 5, {R::RenderStream, R::SpdifStream, R::CaptureStream, R::RenderBridge, R::CaptureBridge}},
    {2, kCapture, 1, kAdc, 2, kConnections1, 2, {R::CaptureBridge, R::CaptureStream}},
    {2, kRender, 2, kDacSpdif, 4, kConnections5, 3, {R::RenderStream, R::SpdifStream, R::RenderBridge}},
};
// clang-format on

const KSIDENTIFIER kStreamingInterfaces[] = {{KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0},
                                             {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_LOOPED_STREAMING, 0}};
const KSIDENTIFIER kStandardMedium[] = {{KSMEDIUMSETID_Standard, 0, 0}};

KSDATARANGE kBridgeRange = {sizeof(KSDATARANGE),        0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                            KSDATAFORMAT_SPECIFIER_NONE};
const PKSDATARANGE kBridgeRanges[] = {&kBridgeRange};

// SetRanges gives even entries the WAVEFORMATEX specifier and odd ones DSOUND, so each subformat
// is listed twice in a row.
const GUID* const kPcm[] = {&KSDATAFORMAT_SUBTYPE_PCM, &KSDATAFORMAT_SUBTYPE_PCM};
const GUID* const kSpdif[] = {&KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL,
                              &KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL, &KSDATAFORMAT_SUBTYPE_IEC61937_WMA_PRO,
                              &KSDATAFORMAT_SUBTYPE_IEC61937_WMA_PRO};

void FreeFactory(PVOID factory)
{
    PoolDelete(static_cast<WaveFilterFactory*>(factory), WaveFilterFactory::kTag);
}
}

WaveFilterFactory::WaveFilterFactory(const WaveFilterRequest& request)
    : mRequest(request), mKind(WaveFilterKind(request))
{
    mChannelOffset = request.FirstChannel;
    BuildDescriptor();
}

// Fills the parts of a range that stay fixed and links each range into the list a pin descriptor
// uses; channels and rates are left to UpdateRanges. With kSpdif and a count of 4, ranges 0 and 1
// share the first subformat and 2 and 3 the second.
void WaveFilterFactory::SetRanges(KSDATARANGE_AUDIO* ranges, PKSDATARANGE* pointers, ULONG count,
                                  const GUID* const* subFormats, ULONG minimumBits, ULONG maximumBits)
{
    for (ULONG i = 0; i < count; ++i)
    {
        KSDATARANGE_AUDIO& range = ranges[i];
        range.DataRange = {sizeof(KSDATARANGE_AUDIO),
                           0,
                           0,
                           0,
                           KSDATAFORMAT_TYPE_AUDIO,
                           *subFormats[i],
                           i % 2 ? KSDATAFORMAT_SPECIFIER_DSOUND : KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
        range.MinimumBitsPerSample = minimumBits;
        range.MaximumBitsPerSample = maximumBits;
        pointers[i] = &range.DataRange;
    }
}

// Writes into the ranges where they lie, so the lists and pin descriptors that already point to
// them show the new values without a rebuild.
void WaveFilterFactory::UpdateRanges()
{
    for (KSDATARANGE_AUDIO* group : {mCaptureRanges, mRenderRanges})
        for (ULONG i = 0; i < 2; ++i)
        {
            group[i].MaximumChannels = mRequest.ChannelCount;
            group[i].MinimumSampleFrequency = mRequest.LowestRate;
            group[i].MaximumSampleFrequency = mRequest.HighestRate;
        }
    for (KSDATARANGE_AUDIO& range : mSpdifRanges)
    {
        range.MaximumChannels = mRequest.ChannelCount;
        range.MinimumSampleFrequency = mRequest.LowestRate;
        range.MaximumSampleFrequency = mRequest.HighestRate;
    }
}

void WaveFilterFactory::BuildDescriptor()
{
    SetRanges(mCaptureRanges, mCaptureList, 2, kPcm, 16, 32);
    SetRanges(mRenderRanges, mRenderList, 2, kPcm, 16, 32);
    SetRanges(mSpdifRanges, mSpdifList, 4, kSpdif, 16, 16);
    UpdateRanges();

    const KindLayout& layout = kKinds[mKind];
    const bool vista = mRequest.OsVersion >= kVistaVersion;
    for (ULONG i = 0; i < layout.PinCount; ++i)
    {
        KSPIN_DESCRIPTOR_EX& pin = mPins[i];
        KSPIN_DESCRIPTOR& info = pin.PinDescriptor;
        mRoles[i] = layout.Roles[i];
        info.MediumsCount = 1;
        info.Mediums = kStandardMedium;
        switch (layout.Roles[i])
        {
        case WavePinRole::RenderStream:
        case WavePinRole::SpdifStream:
        case WavePinRole::CaptureStream:
        {
            const bool capture = layout.Roles[i] == WavePinRole::CaptureStream;
            const bool spdif = layout.Roles[i] == WavePinRole::SpdifStream;
            pin.Dispatch = capture ? &CapturePinDispatch : &RenderPinDispatch;
            pin.AutomationTable = &WavePinAutomation;
            info.InterfacesCount = 2;
            info.Interfaces = kStreamingInterfaces;
            info.DataRangesCount = spdif ? 4 : 2;
            info.DataRanges = capture ? mCaptureList : spdif ? mSpdifList : mRenderList;
            // Seen from the filter: captured data leaves it and playback data enters it. Both are
            // communication sinks, since the client opens the pin and sends it the requests.
            info.DataFlow = capture ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN;
            info.Communication = KSPIN_COMMUNICATION_SINK;
            info.Category = &KSCATEGORY_AUDIO;
            // The process callback may run at DISPATCH_LEVEL, and only in the run state. On a
            // capture pin, arriving frames do not start processing by themselves, so something
            // else has to trigger it.
            pin.Flags = KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING | KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY |
                        (capture ? KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING : 0);
            // One open instance per stream pin. Bridge pins keep the zero that mPins was
            // initialised with, so they describe a connector and cannot be opened.
            pin.InstancesPossible = 1;
            pin.AllocatorFraming = &SimpleAllocatorFraming;
            pin.IntersectHandler = capture ? CaptureIntersect : RenderIntersect;
            break;
        }
        case WavePinRole::CaptureBridge:
            info.InterfacesCount = 1;
            info.Interfaces = kStreamingInterfaces;
            info.DataRangesCount = 1;
            info.DataRanges = kBridgeRanges;
            info.DataFlow = KSPIN_DATAFLOW_IN;
            info.Communication = KSPIN_COMMUNICATION_NONE;
            // No bridge of these kinds stands for an S/PDIF input.
            info.Category = &KSNODETYPE_LINE_CONNECTOR;
            // From kVistaVersion on, the name is the request's category. The pointer is stored,
            // not the GUID, so the category must outlive the factory.
            info.Name = vista                                       ? mRequest.Category
                        : mRequest.ConnectorKind == kConnectorSpdif ? &KSNODETYPE_SPDIF_INTERFACE
                                                                    : &kCaptureLineName;
            break;
        case WavePinRole::RenderBridge:
        {
            info.InterfacesCount = 1;
            info.Interfaces = kStreamingInterfaces;
            info.DataRangesCount = 1;
            info.DataRanges = kBridgeRanges;
            info.DataFlow = KSPIN_DATAFLOW_OUT;
            info.Communication = KSPIN_COMMUNICATION_NONE;
            const bool spdif = mRequest.ConnectorKind == kConnectorSpdif ||
                               (mRequest.ConnectorKind == kConnectorMixed && mRequest.IsSpdif);
            // The default flag is tested before S/PDIF: a default filter of mixed channels is a
            // speaker, a non-default S/PDIF pair an S/PDIF interface. Before kVistaVersion both
            // are speakers.
            info.Category = !vista || mRequest.IsDefault ? &KSNODETYPE_SPEAKER
                            : spdif                      ? &KSNODETYPE_SPDIF_INTERFACE
                                                         : &KSNODETYPE_LINE_CONNECTOR;
            info.Name = vista ? mRequest.Category : &kRenderName;
            break;
        }
        }
    }

    mDescriptor = {&WaveFilterDispatch,
                   &WaveFilterAutomation,
                   KSFILTER_DESCRIPTOR_VERSION,
                   0,
                   &kReference,
                   layout.PinCount,
                   sizeof(KSPIN_DESCRIPTOR_EX),
                   mPins,
                   layout.CategoryCount,
                   layout.Categories,
                   layout.NodeCount,
                   sizeof(KSNODE_DESCRIPTOR),
                   layout.Nodes,
                   layout.ConnectionCount,
                   layout.Connections,
                   &TolvarComponentId};
}

// Only kept characters count towards the 32, and the array has one more place for the terminator.
// "Line In 1-2" becomes "LINEIN12": the spaces and the hyphen go.
void WaveFilterFactory::ReferenceString(PCWSTR name, WCHAR (&reference)[33])
{
    ULONG length = 0;
    for (PCWSTR c = name; *c && length < 32; ++c)
    {
        WCHAR character = *c;
        if (character >= u'a' && character <= u'z')
            character = static_cast<WCHAR>(character - u'a' + u'A');
        else if (character == 0x00A0)
            character = u'_';
        if ((character >= u'A' && character <= u'Z') || (character >= u'0' && character <= u'9') || character == u'_')
            reference[length++] = character;
    }
    reference[length] = 0;
}

HRESULT WaveFilterFactory::Create(PDEVICE_OBJECT functionalDevice, const WaveFilterRequest& request,
                                  WaveFilterFactory** made)
{
    if (made)
        *made = nullptr;
    if (request.ChannelCount == 0)
        return E_FAIL;
    auto* object = PoolNew<WaveFilterFactory>(kTag, request);
    if (!object)
        return E_FAIL;
    WCHAR reference[33];
    ReferenceString(request.Name, reference);
    PKSFILTERFACTORY factory = nullptr;
    NTSTATUS status = KsCreateFilterFactory(functionalDevice, &object->mDescriptor, reference, nullptr,
                                            KSCREATE_ITEM_FREEONSTOP, nullptr, nullptr, &factory);
    if (!NT_SUCCESS(status))
    {
        FreeFactory(object);
        return E_FAIL;
    }
    // SetState below works on mFactory, so it must be set before that call.
    object->mFactory = factory;
    status = WriteFactoryInterfaceValues(factory, request.Name);
    if (NT_SUCCESS(status))
        status = object->SetState(request.Enable != 0);
    // Last of the steps that can fail: once the bag holds the object, deleting the KS factory
    // frees it, and the cleanup below would free it a second time.
    if (NT_SUCCESS(status))
        status = KsAddItemToObjectBag(factory->Bag, object, FreeFactory);
    if (!NT_SUCCESS(status))
    {
        // The KS factory goes first, because its descriptor lies inside the object freed next.
        KsDeleteFilterFactory(factory);
        FreeFactory(object);
        return E_FAIL;
    }
    factory->Context = object;
    if (made)
        *made = object;
    return S_OK;
}

// Other filter factories may keep something else in Context, so the cast is made only after the
// descriptor's reference GUID matches kReference by value.
WaveFilterFactory* WaveFilterFactory::FromFactory(PKSFILTERFACTORY factory)
{
    if (!factory || !factory->FilterDescriptor || !factory->FilterDescriptor->ReferenceGuid ||
        *factory->FilterDescriptor->ReferenceGuid != kReference)
        return nullptr;
    return static_cast<WaveFilterFactory*>(factory->Context);
}

// Only the device interfaces change; the KS factory and filters already opened from it remain,
// which is why a disabled factory can still have open pins.
NTSTATUS WaveFilterFactory::SetState(bool enabled)
{
    return KsFilterFactorySetDeviceClassesState(mFactory, enabled ? TRUE : FALSE);
}

// Channel numbers and rates are left out, since those are what Reuse takes over. Categories are
// compared by pointer first and then by GUID value; two null categories match, a single null does
// not.
bool WaveFilterFactory::HasIdentityOf(const WaveFilterRequest& request) const
{
    for (ULONG i = 0; i < kWaveFilterNameCharacters; ++i)
    {
        if (mRequest.Name[i] != request.Name[i])
            return false;
        if (!request.Name[i])
            break;
    }
    return mRequest.ConnectorKind == request.ConnectorKind && mRequest.IsDefault == request.IsDefault &&
           mRequest.IsCapture == request.IsCapture && mRequest.IsSpdif == request.IsSpdif &&
           (mRequest.Category == request.Category ||
            (mRequest.Category && request.Category && *mRequest.Category == *request.Category));
}

// Meant for a factory that is switched off and has no open pin, as CreateOrUpdateWaveFilter
// checks, because the ranges change under whoever reads them.
void WaveFilterFactory::Reuse(const WaveFilterRequest& request)
{
    mRequest.FirstChannel = request.FirstChannel;
    mRequest.ChannelCount = request.ChannelCount;
    mRequest.LowestRate = request.LowestRate;
    mRequest.HighestRate = request.HighestRate;
    UpdateRanges();
}

// One range can stand for its group: the entries share bits, channels and rates and differ only in
// subformat or specifier.
const KSDATARANGE_AUDIO* WaveFilterFactory::FirstRange(ULONG pinId) const
{
    if (pinId >= mDescriptor.PinDescriptorsCount)
        return nullptr;
    switch (mRoles[pinId])
    {
    case WavePinRole::CaptureStream:
        return &mCaptureRanges[0];
    case WavePinRole::RenderStream:
        return &mRenderRanges[0];
    case WavePinRole::SpdifStream:
        return &mSpdifRanges[0];
    default:
        return nullptr;
    }
}
