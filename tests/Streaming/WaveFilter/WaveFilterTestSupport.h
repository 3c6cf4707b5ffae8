#pragma once
// The driver with a started pedal, as the device test support gives it, and what a Windows
// audio client does with its wave filters in this process: find a wave filter, open it and a
// streaming pin with a format, move the pin's state and hand it frames.
#include "Platform/Base/KsAudioFormats.h"
#include "Streaming/WaveFilter/WaveFilterFactory.h"
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"

#include <atomic>
#include <vector>

// A frame of this process's memory, as a program hands one to a pin.
class TestFrame final : public KsFrame
{
public:
    TestFrame(ULONG bytes, bool render) : Data(bytes)
    {
        Header.Size = sizeof Header;
        Header.FrameExtent = bytes;
        Header.DataUsed = render ? bytes : 0;
        Header.Data = Data.data();
    }
    void Completed(NTSTATUS status) override
    {
        Status = status;
        Done.store(true);
    }

    std::vector<BYTE> Data;
    NTSTATUS Status = STATUS_PENDING;
    std::atomic<bool> Done{false};
};

struct PinConnection
{
    KSPIN_CONNECT Connect;
    KSDATAFORMAT_WAVEFORMATEX Format;
};

inline PinConnection WaveConnection(ULONG pinId, ULONG rate, USHORT bits, USHORT channels = 2)
{
    PinConnection connection{};
    connection.Connect.Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    connection.Connect.Medium = {KSMEDIUMSETID_Standard, 0, 0};
    connection.Connect.PinId = pinId;
    connection.Format.DataFormat = {kWaveFormatBytes,
                                    0,
                                    0,
                                    0,
                                    KSDATAFORMAT_TYPE_AUDIO,
                                    KSDATAFORMAT_SUBTYPE_PCM,
                                    KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    const auto align = static_cast<USHORT>(bits / 8 * channels);
    connection.Format.WaveFormatEx = {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
    return connection;
}

class WaveFilterTest : public PedalDeviceTest
{
protected:
    // The enabled wave factory of one direction (the stereo pair's, for this device).
    WaveFilterFactory* WaveFactory(bool capture)
    {
        WaveFilterFactory* found = nullptr;
        KsAcquireDevice(device);
        for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(device); factory && !found;
             factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
        {
            WaveFilterFactory* wave = WaveFilterFactory::FromFactory(factory);
            if (wave && wave->IsEnabled() && (wave->Request().IsCapture != 0) == capture)
                found = wave;
        }
        KsReleaseDevice(device);
        return found;
    }

    std::vector<WaveFilterFactory*> WaveFactories()
    {
        std::vector<WaveFilterFactory*> all;
        KsAcquireDevice(device);
        for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(device); factory;
             factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
            if (WaveFilterFactory* wave = WaveFilterFactory::FromFactory(factory))
                all.push_back(wave);
        KsReleaseDevice(device);
        return all;
    }

    // Sets the device's rate while nothing streams.
    void SetRate(ULONG rate)
    {
        StreamLayout layout;
        audio->GetLayout(&layout);
        ULONG index;
        ASSERT_TRUE(FindRate(layout, rate, &index));
        ULONG layoutId = layout.LayoutId;
        ASSERT_EQ(hub->SetRate(&layoutId, index), rate);
        KernelRunUntilIdle();
    }

    // Opens the filter of the direction's factory and its streaming pin with the format.
    NTSTATUS OpenPin(bool capture, ULONG rate, USHORT bits, PKSFILTER* filter, PKSPIN* pin)
    {
        WaveFilterFactory* factory = WaveFactory(capture);
        if (!factory)
            return STATUS_NOT_FOUND;
        NTSTATUS status = KsOpenFilter(factory->Factory(), filter);
        if (!NT_SUCCESS(status))
            return status;
        const ULONG pinId = capture ? 1 : 0; // the streaming pin of a capture and a render pair
        PinConnection connection = WaveConnection(pinId, rate, bits);
        return KsOpenPin(*filter, &connection.Connect, sizeof connection, pin);
    }

    std::shared_ptr<TestFrame> Submit(PKSPIN pin, ULONG bytes, bool render, const BYTE* data = nullptr)
    {
        auto frame = std::make_shared<TestFrame>(bytes, render);
        if (data)
            std::copy(data, data + bytes, frame->Data.begin());
        EXPECT_EQ(KsPinSubmitFrame(pin, frame), STATUS_PENDING);
        return frame;
    }

    NTSTATUS Position(PKSPIN pin, KSAUDIO_POSITION* position, ULONG flags)
    {
        KSPROPERTY property = {KSPROPSETID_Audio, KSPROPERTY_AUDIO_POSITION, flags};
        ULONG_PTR returned = 0;
        return KsPinProperty(pin, &property, sizeof property, position, sizeof *position, &returned);
    }
};
