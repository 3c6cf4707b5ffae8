#pragma once
// One wave filter factory: the KS filter factory made for a WaveFilterRequest, with the filter
// descriptor built for the request's kind (categories, nodes, connections, streaming and
// bridge pins with their data ranges). It lives in its KS factory's bag; the layout switches
// its device interfaces on and off and reuses it for a later request of the same identity.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Ks/Ks.h"
#include "Streaming/WaveFilter/WaveFilterRequest.h"

// What each pin of a wave filter is.
enum class WavePinRole : ULONG
{
    RenderStream,
    SpdifStream, // a render pin for S/PDIF output
    CaptureStream,
    RenderBridge, // the render connector
    CaptureBridge,
};

class WaveFilterFactory
{
public:
    static constexpr ULONG kTag = PoolTag("AFCx");
    static constexpr ULONG kMaxPins = 5;
    // The reference GUID of every wave filter descriptor.
    static constexpr GUID kReference = {0x456DC893, 0x44B5, 0x4220, {0x9C, 0x43, 0x87, 0x69, 0x7C, 0x5A, 0x09, 0x7C}};

    explicit WaveFilterFactory(const WaveFilterRequest& request);
    virtual ~WaveFilterFactory() = default;
    WaveFilterFactory(const WaveFilterFactory&) = delete;
    WaveFilterFactory& operator=(const WaveFilterFactory&) = delete;

    // Makes the factory object and its KS filter factory on the device, writes its interface
    // key and sets its device interfaces to the request's enable flag. E_FAIL for a request
    // without channels and for any failure (nothing is left then). PASSIVE_LEVEL, under the
    // device mutex.
    static HRESULT Create(PDEVICE_OBJECT functionalDevice, const WaveFilterRequest& request,
                          WaveFilterFactory** made = nullptr);
    // The wave factory of a KS factory; null for any other factory.
    static WaveFilterFactory* FromFactory(PKSFILTERFACTORY factory);
    static WaveFilterFactory* FromFilter(PKSFILTER filter)
    {
        return FromFactory(KsFilterGetParentFilterFactory(filter));
    }

    PKSFILTERFACTORY Factory() const { return mFactory; }
    const WaveFilterRequest& Request() const { return mRequest; }
    ULONG Kind() const { return mKind; }
    // Switches the factory's device interfaces.
    NTSTATUS SetState(bool enabled);
    // Whether they are on: the device's stop switches them off too.
    bool IsEnabled() const { return KsFilterFactoryGetDeviceClassesState(mFactory) != FALSE; }
    // Same name, connector kind, default, capture and S/PDIF flags and category.
    bool HasIdentityOf(const WaveFilterRequest& request) const;
    // Takes the request's first channel, channel count and rates, into every data range too.
    void Reuse(const WaveFilterRequest& request);
    ULONG ChannelOffset() const { return mChannelOffset; }
    void SetChannelOffset(ULONG offset) { mChannelOffset = offset; }

    WavePinRole RoleOf(ULONG pinId) const { return mRoles[pinId]; }
    // The first data range of a streaming pin; null for a bridge pin or an unknown id.
    const KSDATARANGE_AUDIO* FirstRange(ULONG pinId) const;

    // The reference string of a filter name: a-z made upper case, no-break spaces made "_",
    // everything but A-Z, 0-9 and "_" dropped, at most 32 characters.
    static void ReferenceString(PCWSTR name, WCHAR (&reference)[33]);

private:
    void BuildDescriptor();
    void SetRanges(KSDATARANGE_AUDIO* ranges, PKSDATARANGE* pointers, ULONG count, const GUID* const* subFormats,
                   ULONG minimumBits, ULONG maximumBits);
    void UpdateRanges();

    PKSFILTERFACTORY mFactory = nullptr;
    WaveFilterRequest mRequest;
    ULONG mKind;
    ULONG mChannelOffset = 0;
    KSFILTER_DESCRIPTOR mDescriptor = {};
    KSPIN_DESCRIPTOR_EX mPins[kMaxPins] = {};
    WavePinRole mRoles[kMaxPins] = {};
    KSDATARANGE_AUDIO mCaptureRanges[2] = {};
    KSDATARANGE_AUDIO mRenderRanges[2] = {};
    KSDATARANGE_AUDIO mSpdifRanges[4] = {};
    PKSDATARANGE mCaptureList[2] = {};
    PKSDATARANGE mRenderList[2] = {};
    PKSDATARANGE mSpdifList[4] = {};
};

// The filter's subformats of S/PDIF output.
constexpr GUID KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL = {
    0x00000092, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID KSDATAFORMAT_SUBTYPE_IEC61937_WMA_PRO = {
    0x00000164, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
