#pragma once
// The MIDI filter of a started pedal, opened as a program opens it: pins connected with a
// music format, frames handed to them, and what the frames held when they came back.
#include "Platform/Base/KsSynth.h"
#include "tests/Platform/Ks/KsRequestSupport.h"
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace MidiPinTest
{
using Bytes = std::vector<UCHAR>;

constexpr GUID kMidiFilterReference = {0x456DC892, 0x44B5, 0x4220, {0x9C, 0x43, 0x87, 0x69, 0x7C, 0x5A, 0x09, 0x7C}};
enum PinId : ULONG
{
    RenderMidiPin = 0,
    RenderDirectMusicPin = 1,
    CapturePin = 4,
};

// A frame as it came back: its status, header and the bytes it held, with the kernel time.
struct Returned
{
    int Id;
    NTSTATUS Status;
    KSSTREAM_HEADER Header;
    Bytes Data;
    LONGLONG Time;
};

struct ReturnLog
{
    std::mutex Lock;
    std::vector<Returned> Frames;
};

class MidiFrame final : public KsFrame
{
public:
    MidiFrame(ReturnLog& log, int id, Bytes bytes, ULONG extent) : mLog(log), mId(id), mBuffer(std::move(bytes))
    {
        mBuffer.resize(extent);
        Header.Size = sizeof(KSSTREAM_HEADER);
        Header.FrameExtent = extent;
        Header.Data = mBuffer.data();
    }
    void Completed(NTSTATUS status) override
    {
        Bytes data(mBuffer.begin(), mBuffer.begin() + std::min<size_t>(Header.DataUsed, mBuffer.size()));
        std::lock_guard<std::mutex> guard(mLog.Lock);
        mLog.Frames.push_back({mId, status, Header, std::move(data), static_cast<LONGLONG>(KeQueryInterruptTime())});
    }

private:
    ReturnLog& mLog;
    int mId;
    Bytes mBuffer;
};

class MidiPins : public PedalDeviceTest
{
protected:
    void TearDown() override
    {
        for (PKSPIN pin : pins)
            KsClosePin(pin);
        pins.clear();
        if (file)
            KsCloseUserFile(file);
        file = nullptr;
        PedalDeviceTest::TearDown();
    }

    // Pulls the cable with the pins open: the device's removal closes them.
    void UnplugWithPinsOpen()
    {
        Unplug();
        pins.clear();
    }

    PKSFILTERFACTORY MidiFactory()
    {
        for (PKSFILTERFACTORY factory = KsDeviceGetFirstChildFilterFactory(device); factory;
             factory = KsFilterFactoryGetNextSiblingFilterFactory(factory))
            if (*factory->FilterDescriptor->ReferenceGuid == kMidiFilterReference)
                return factory;
        return nullptr;
    }

    void OpenFilter()
    {
        PKSFILTERFACTORY factory = MidiFactory();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(KsOpenUserFile(factory, &file), STATUS_SUCCESS);
        filter = KsUserFileFilter(file);
    }

    static KSDATAFORMAT MusicFormat(const GUID& subFormat)
    {
        return {sizeof(KSDATAFORMAT), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, subFormat, KSDATAFORMAT_SPECIFIER_NONE};
    }

    NTSTATUS OpenPin(ULONG pinId, const KSDATAFORMAT& format, PKSPIN* pin)
    {
        KSPIN_CONNECT connect{};
        connect.Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
        connect.Medium = {KSMEDIUMSETID_Standard, 0, 0};
        connect.PinId = pinId;
        Bytes connection(sizeof connect + sizeof format);
        std::memcpy(connection.data(), &connect, sizeof connect);
        std::memcpy(connection.data() + sizeof connect, &format, sizeof format);
        NTSTATUS status = KsOpenPin(filter, reinterpret_cast<KSPIN_CONNECT*>(connection.data()),
                                    static_cast<ULONG>(connection.size()), pin);
        if (NT_SUCCESS(status))
            pins.push_back(*pin);
        return status;
    }

    // A pin of `pinId` in RUN; the first running port opens MIDI, which takes the clock.
    PKSPIN RunningPin(ULONG pinId, const GUID& subFormat)
    {
        PKSPIN pin = nullptr;
        EXPECT_EQ(OpenPin(pinId, MusicFormat(subFormat), &pin), STATUS_SUCCESS);
        if (pin)
            RunWhileAdvancing([pin] { EXPECT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS); });
        return pin;
    }

    // Hands the pin a frame: for a render pin `bytes` are its data, a capture frame is empty.
    void Submit(PKSPIN pin, int id, Bytes bytes, ULONG extent, bool filled)
    {
        ULONG used = filled ? static_cast<ULONG>(bytes.size()) : 0;
        auto frame = std::make_shared<MidiFrame>(returned, id, std::move(bytes), extent);
        frame->Header.DataUsed = used;
        ASSERT_EQ(KsPinSubmitFrame(pin, frame), STATUS_PENDING);
    }
    void Render(PKSPIN pin, int id, const Bytes& bytes)
    {
        Submit(pin, id, bytes, static_cast<ULONG>(bytes.size()), /*filled*/ true);
    }
    void Capture(PKSPIN pin, int id, ULONG extent) { Submit(pin, id, {}, extent, /*filled*/ false); }

    std::vector<Returned> Returns()
    {
        std::lock_guard<std::mutex> guard(returned.Lock);
        return returned.Frames;
    }

    // A property of the filter; the answer's status and data.
    std::shared_ptr<KsTest::Answer> Property(const void* request, ULONG requestLength, ULONG dataLength)
    {
        std::vector<BYTE> data(dataLength);
        return KsTest::Submit(file, IOCTL_KS_PROPERTY, request, requestLength, data.data(), dataLength);
    }

    KsUserFile* file = nullptr;
    PKSFILTER filter = nullptr;
    std::vector<PKSPIN> pins;
    ReturnLog returned;
};

// A MIDI-format frame of one event.
inline Bytes MidiEvent(ULONG deltaMs, const Bytes& bytes)
{
    Bytes frame(sizeof(KSMUSICFORMAT));
    KSMUSICFORMAT head = {deltaMs, static_cast<ULONG>(bytes.size())};
    std::memcpy(frame.data(), &head, sizeof head);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return frame;
}

// A MIDI-format event appended to a frame, padded to 4 bytes as the format lays them out.
inline void AppendMidiEvent(Bytes& frame, ULONG deltaMs, const Bytes& bytes)
{
    frame.resize((frame.size() + 3) & ~size_t{3});
    Bytes event = MidiEvent(deltaMs, bytes);
    frame.insert(frame.end(), event.begin(), event.end());
}

// A DirectMusic event appended to a frame.
inline void AppendDirectMusic(Bytes& frame, ULONGLONG delta, const Bytes& bytes)
{
    DMUS_EVENTHEADER head = {static_cast<ULONG>(bytes.size()), 1, delta, 0};
    size_t at = frame.size();
    frame.resize(at + sizeof head);
    std::memcpy(frame.data() + at, &head, sizeof head);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    frame.resize((frame.size() + 7) & ~size_t{7});
}

inline Bytes SysEx(size_t length)
{
    Bytes bytes{0xF0};
    for (size_t i = 1; i + 1 < length; ++i)
        bytes.push_back(static_cast<UCHAR>((i * 5) & 0x7F));
    bytes.push_back(0xF7);
    return bytes;
}
}
