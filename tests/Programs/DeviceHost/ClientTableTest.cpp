// Every request the device host serves to programs, on every filter and pin of the pedal, from a
// program that speaks the protocol as no library would: lengths at their edges, pins opened with
// formats from a table of every way a format can contradict itself, states in every order, stream
// headers that lie, properties and events of every set, resets, and the program's answers to the
// host's questions given wrongly, late or never. Every request gets an answer (or is held, as a
// frame is), and after each table the host still holds no more than its caps and a fresh program
// of root's streams.
#include "Platform/Base/KsCommon.h"
#include "Platform/Base/KsSynth.h"
#include "Platform/Core/Events.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Ks/KsUserConnection.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/Programs/DeviceHost/ClientSupport.h"
#include "tests/support/Ks/KsPins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace ClientSupport;
using namespace Platform::DeviceIo;
using TestSupport::HostFootprint;
namespace Dev = DevicePropertySet;

constexpr uint32_t kCodes[] = {IOCTL_KS_PROPERTY,
                               IOCTL_KS_ENABLE_EVENT,
                               IOCTL_KS_DISABLE_EVENT,
                               IOCTL_KS_WRITE_STREAM,
                               IOCTL_KS_READ_STREAM,
                               IOCTL_KS_RESET_STATE,
                               kOpenPinControl,
                               0,
                               0xFFFFFFFF};
constexpr uint32_t kLengths[] = {0, 1, 4, 7, 8, 16, 23, 24, 31, 32, 55, 56, 57, 71, 72, 135, 136, 154, 4095, 4096};

enum class Kind
{
    Control,
    StereoOut,
    StereoIn,
    Midi,
    Render,
    Capture,
    MidiRender,
    MidiCapture,
};

class ClientTable : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pedal.Instance.empty());
        baseline = pedal.Footprint();
        memory = static_cast<BYTE*>(VirtualAlloc(nullptr, kMemoryBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(memory, nullptr);
        const std::string control = pedal.Path(PedalFilter::Control);
        ASSERT_EQ(rateClient.Open(std::u16string(control.begin(), control.end())), ERROR_SUCCESS);
        ASSERT_EQ(rateClient.Get(Dev::Guid, Dev::SampleRate, &rate), ERROR_SUCCESS);
    }
    void TearDown() override { VirtualFree(memory, 0, MEM_RELEASE); }

    // A fresh handle of `kind` (a pin's through a filter handle of its own, kept in `filters`).
    RawInterfaceConnection Open(Kind kind)
    {
        const KSDATAFORMAT_WAVEFORMATEX wave = TestSupport::PcmFormat(rate);
        const KSDATAFORMAT midi = TestSupport::MidiFormat();
        switch (kind)
        {
        case Kind::Control:
            return RawInterfaceConnection(pedal.Path(PedalFilter::Control));
        case Kind::StereoOut:
            return RawInterfaceConnection(pedal.Path(PedalFilter::StereoOut));
        case Kind::StereoIn:
            return RawInterfaceConnection(pedal.Path(PedalFilter::StereoIn));
        case Kind::Midi:
            return RawInterfaceConnection(pedal.Path(PedalFilter::Midi));
        case Kind::Render:
            filters.emplace_back(pedal.Path(PedalFilter::StereoOut));
            return TestSupport::OpenRawPin(filters.back(), 0, &wave, sizeof wave);
        case Kind::Capture:
            filters.emplace_back(pedal.Path(PedalFilter::StereoIn));
            return TestSupport::OpenRawPin(filters.back(), 1, &wave, sizeof wave);
        case Kind::MidiRender:
            filters.emplace_back(pedal.Path(PedalFilter::Midi));
            return TestSupport::OpenRawPin(filters.back(), 0, &midi, sizeof midi);
        case Kind::MidiCapture:
            filters.emplace_back(pedal.Path(PedalFilter::Midi));
            return TestSupport::OpenRawPin(filters.back(), 4, &midi, sizeof midi);
        }
        return RawInterfaceConnection(-1);
    }

    // A request whose answer may wait for the device (a capture pin's run): the device's clock
    // moves until it comes. -1 when none came within 5 s of device time.
    int32_t CallInDeviceTime(RawInterfaceConnection& connection, uint32_t code, const void* input, uint32_t inputLength,
                             void* output, uint32_t outputLength)
    {
        const uint32_t sequence = connection.Send(code, input, inputLength, output, outputLength);
        RawInterfaceConnection::Message message;
        for (int step = 0; step < 5000; ++step)
        {
            while (connection.Receive(&message, 1))
            {
                if (message.Descriptor >= 0)
                    close(message.Descriptor);
                if (message.Kind == kResolveEvent || message.Kind == kResolveMemory)
                    connection.Answer(message);
                else if (message.Kind == kReply && message.Sequence == sequence &&
                         message.Bytes.size() >= sizeof(ReplyMessage))
                {
                    ReplyMessage reply;
                    std::memcpy(&reply, message.Bytes.data(), sizeof reply);
                    return reply.Status;
                }
            }
            if (connection.Ended() || pedal.Host.Step(kMillisecond) < 0)
                return -1;
        }
        return -1;
    }

    int32_t SetState(RawInterfaceConnection& pin, KSSTATE state)
    {
        KSPROPERTY property = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
        return CallInDeviceTime(pin, IOCTL_KS_PROPERTY, &property, sizeof property, &state, sizeof state);
    }

    // What a table may leave behind: the host still runs, holds no more than a member may make it
    // hold at most, and a fresh program of root's streams.
    void ExpectHealthy(const std::string& when)
    {
        filters.clear();
        const HostFootprint now = pedal.Footprint();
        ASSERT_GT(now.Threads, 0u) << "the host is gone " << when;
        EXPECT_LE(now.Descriptors, baseline.Descriptors + kMostConnectionsPerAccount + 16) << when;
        EXPECT_LE(now.Threads, baseline.Threads + kMostConnectionsPerAccount + 8) << when;
        EXPECT_LE(now.Mappings, baseline.Mappings + 4 * kMostConnectionsPerAccount + 256) << when;
        EXPECT_LE(now.ResidentKb, baseline.ResidentKb + 128 * 1024) << when;
        pedal.ExpectRootServed(when);
    }

    static constexpr size_t kMemoryBytes = 64 * 1024;
    PedalHost pedal{"CT1"};
    TestSupport::KsFilterClient rateClient;
    ULONG rate = 0;
    HostFootprint baseline;
    BYTE* memory = nullptr;
    std::vector<RawInterfaceConnection> filters;
};

// Every request code on every kind of handle, with every input and output length at the edges
// of what the host and the driver judge: each is answered (a frame may be held), and the host
// goes on. The inputs start as the handle's own requests would, so that they reach past the
// first checks; a pin's opening is cut short at every length.
TEST_F(ClientTable, EveryRequestOnEveryHandleWithLengthsAtTheEdgesIsAnswered)
{
    const Kind kinds[] = {Kind::Control, Kind::StereoOut, Kind::StereoIn,   Kind::Midi,
                          Kind::Render,  Kind::Capture,   Kind::MidiRender, Kind::MidiCapture};
    std::vector<uint8_t> input(kMaxInput + 1);
    std::vector<uint8_t> output(kMaxOutput);
    for (Kind kind : kinds)
    {
        SCOPED_TRACE(static_cast<int>(kind));
        RawInterfaceConnection handle = Open(kind);
        ASSERT_TRUE(handle.Opened());
        for (uint32_t code : kCodes)
        {
            // A property, event or pin's opening that the handle knows, then zeros.
            std::fill(input.begin(), input.end(), 0);
            const bool filter =
                kind == Kind::Control || kind == Kind::StereoOut || kind == Kind::StereoIn || kind == Kind::Midi;
            if (code == kOpenPinControl)
            {
                const KSDATAFORMAT_WAVEFORMATEX format = TestSupport::PcmFormat(rate);
                const std::vector<unsigned char> block =
                    TestSupport::PinConnectBlock(kind == Kind::StereoIn ? 1 : 0, &format, sizeof format);
                std::memcpy(input.data(), block.data(), block.size());
            }
            else if (code == IOCTL_KS_ENABLE_EVENT || code == IOCTL_KS_DISABLE_EVENT)
            {
                KSEVENT event = {Dev::Guid, Dev::ChangedEvent, KSEVENT_TYPE_ENABLE};
                std::memcpy(input.data(), &event, sizeof event);
            }
            else
            {
                KSPROPERTY property = {
                    filter ? (kind == Kind::Control ? Dev::Guid : KSPROPSETID_Pin) : KSPROPSETID_Connection,
                    filter && kind == Kind::Control ? ULONG{Dev::SampleRate} : 0, KSPROPERTY_TYPE_GET};
                std::memcpy(input.data(), &property, sizeof property);
            }
            for (uint32_t inputLength : kLengths)
                for (uint32_t outputLength : {0u, 1u, 4u, 8u, 24u, 55u, 56u, 57u, 4096u, kMaxOutput})
                {
                    // A frame's header points into this program's memory.
                    KSSTREAM_HEADER header = TestSupport::FrameHeader(memory, 64);
                    std::memcpy(output.data(), &header, sizeof header);
                    const int32_t status =
                        QueuePending(handle, code, input.data(), inputLength, output.data(), outputLength);
                    ASSERT_NE(status, -1) << "code " << code << " input " << inputLength << " output " << outputLength;
                    if (code == kOpenPinControl && filter && inputLength < sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT))
                    {
                        EXPECT_EQ(status, STATUS_INVALID_BUFFER_SIZE) << "a pin's opening of " << inputLength;
                    }
                }
        }
        // Past the largest input: refused, the handle goes on.
        KSPROPERTY property = {KSPROPSETID_Pin, 0, KSPROPERTY_TYPE_GET};
        std::memcpy(input.data(), &property, sizeof property);
        EXPECT_EQ(QueuePending(handle, IOCTL_KS_PROPERTY, input.data(), kMaxInput + 1, nullptr, 0),
                  STATUS_INVALID_PARAMETER);
        filters.clear();
    }
    ExpectHealthy("after every request at every length");
}

// Pins opened, and their format changed in STOP, with PCM formats from a table that crosses
// every field with the values that contradict the others: only formats whose sizes agree are
// taken, and each one taken streams a frame without the host reading or writing past it.
TEST_F(ClientTable, PinFormatsThatContradictThemselvesAreRefusedAndTheTakenOnesStream)
{
    const USHORT tags[] = {WAVE_FORMAT_PCM, WAVE_FORMAT_EXTENSIBLE};
    const USHORT channelCounts[] = {0, 1, 2, 8};
    const ULONG rates[] = {0, rate, 0xFFFFFFFF};
    const USHORT bitCounts[] = {8, 16, 24, 32, 0xFFFF};
    KSPROPERTY change = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_DATAFORMAT, KSPROPERTY_TYPE_SET};
    for (Kind kind : {Kind::Render, Kind::Capture})
    {
        SCOPED_TRACE(kind == Kind::Render ? "render" : "capture");
        const std::string path = pedal.Path(kind == Kind::Render ? PedalFilter::StereoOut : PedalFilter::StereoIn);
        RawInterfaceConnection filter(path);
        RawInterfaceConnection held = Open(kind); // for the format changes, in STOP
        ASSERT_TRUE(held.Opened());
        const uint32_t pinId = kind == Kind::Render ? 0 : 1;
        int taken = 0;
        for (USHORT tag : tags)
            for (USHORT channels : channelCounts)
                for (ULONG formatRate : rates)
                    for (USHORT bits : bitCounts)
                    {
                        const ULONG right = channels * ((bits + 7u) / 8u);
                        for (ULONG block : {ULONG{0}, right, right / 2, right + 1, ULONG{0xFFFF}})
                        {
                            KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = {};
                            format.DataFormat = {tag == WAVE_FORMAT_PCM ? kWaveFormatBytes : kExtensibleFormatBytes,
                                                 0,
                                                 0,
                                                 0,
                                                 KSDATAFORMAT_TYPE_AUDIO,
                                                 KSDATAFORMAT_SUBTYPE_PCM,
                                                 KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
                            format.WaveFormatExt.Format = {tag,
                                                           channels,
                                                           formatRate,
                                                           formatRate * static_cast<USHORT>(block),
                                                           static_cast<USHORT>(block),
                                                           bits,
                                                           static_cast<USHORT>(tag == WAVE_FORMAT_PCM ? 0 : 22)};
                            format.WaveFormatExt.Samples.wValidBitsPerSample = bits;
                            format.WaveFormatExt.dwChannelMask = channels == 2 ? 3 : 0;
                            format.WaveFormatExt.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
                            const ULONG size = format.DataFormat.FormatSize;
                            SCOPED_TRACE(testing::Message()
                                         << "tag " << tag << ", " << channels << " channels at " << formatRate
                                         << " Hz, " << bits << " bits, block " << block);
                            auto answer = held.Call(IOCTL_KS_PROPERTY, &change, sizeof change, &format, size);
                            ASSERT_TRUE(answer.Came);
                            int32_t status;
                            RawInterfaceConnection pin = TestSupport::OpenRawPin(filter, pinId, &format, size, &status);
                            EXPECT_EQ(status == STATUS_SUCCESS, answer.Status == STATUS_SUCCESS)
                                << "a pin's opening and a change judge a format alike";
                            if (!pin.Opened())
                                continue;
                            ++taken;
                            EXPECT_EQ(block, right) << "a format whose block is not its samples was taken";
                            // It streams: a frame of whole blocks, and one with a part of a block.
                            KSSTREAM_HEADER frames[2] = {TestSupport::FrameHeader(memory, 64 * block),
                                                         TestSupport::FrameHeader(memory, 64 * block + 1)};
                            EXPECT_EQ(SetState(pin, KSSTATE_PAUSE), STATUS_SUCCESS);
                            for (KSSTREAM_HEADER& frame : frames)
                                EXPECT_EQ(QueueFrame(pin, kind == Kind::Render, &frame), STATUS_PENDING);
                            EXPECT_EQ(SetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
                            for (int step = 0; step < 20; ++step)
                                ASSERT_GE(pedal.Host.Step(kMillisecond), 0);
                            EXPECT_EQ(SetState(pin, KSSTATE_STOP), STATUS_SUCCESS);
                            // The next rows' pins on a filter handle of their own: this one's pin
                            // may still be closing.
                            filter = RawInterfaceConnection(path);
                        }
                    }
        EXPECT_GT(taken, 0) << "no format was taken";
    }
    ExpectHealthy("after the formats");
}

// Every pin kind through every order of two states (the four and two that are none) and back to
// STOP, with frames queued, lying stream headers on the way and resets of every kind between.
TEST_F(ClientTable, StatesInEveryOrderWithLyingFramesAndResetsLeaveNothingBehind)
{
    const ULONG states[] = {KSSTATE_STOP, KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN, 4, 0xFFFFFFFF};
    for (Kind kind : {Kind::Render, Kind::Capture, Kind::MidiRender, Kind::MidiCapture})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        const bool write = kind == Kind::Render || kind == Kind::MidiRender;
        for (ULONG first : states)
            for (ULONG second : states)
                for (ULONG third : {ULONG{KSSTATE_STOP}})
                {
                    RawInterfaceConnection pin = Open(kind);
                    ASSERT_TRUE(pin.Opened());
                    for (ULONG state : {first, second, third})
                    {
                        SetState(pin, static_cast<KSSTATE>(state));
                        KSSTREAM_HEADER header = TestSupport::FrameHeader(memory + state % 8 * 512, 256);
                        EXPECT_NE(QueueFrame(pin, write, &header), -1) << "a frame in state " << state;
                    }
                    KSRESET reset = static_cast<KSRESET>(second % 3);
                    EXPECT_NE(QueuePending(pin, IOCTL_KS_RESET_STATE, &reset, sizeof reset, nullptr, 0), -1);
                    filters.clear();
                }
        // Stream headers that lie, on a running pin: sizes, extents past the memory, addresses
        // that are no memory of the program's, or none.
        RawInterfaceConnection pin = Open(kind);
        ASSERT_EQ(SetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
        int unmapped = 0;
        for (ULONG size : {0u, 55u, 56u, 100u})
            for (ULONG extent : {0u, 1u, 3u, 4u, 4095u, 4096u, 4097u, 0xFFFFFFFFu})
            {
                ASSERT_GE(pedal.Host.Step(kMillisecond), 0);
                for (ULONG used : {0u, extent, extent + 1})
                    for (BYTE* data :
                         {static_cast<BYTE*>(nullptr), memory + kMemoryBytes - 1, reinterpret_cast<BYTE*>(&unmapped)})
                    {
                        KSSTREAM_HEADER header = TestSupport::FrameHeader(data, extent);
                        header.Size = size;
                        header.DataUsed = used;
                        EXPECT_NE(QueueFrame(pin, write, &header), -1)
                            << "size " << size << " extent " << extent << " used " << used;
                    }
            }
        for (int step = 0; step < 50; ++step)
            ASSERT_GE(pedal.Host.Step(kMillisecond), 0);
        filters.clear();
    }
    ExpectHealthy("after the states, frames and resets");
}

// Every property set the host's filters and pins know (and one none knows), ids 0 to 25 and
// the largest, GET, SET, basic support and the topology flag, with outputs at the edges; then
// events of every set enabled and disabled with short and odd event data.
TEST_F(ClientTable, PropertiesAndEventsOfEverySetWithSizesAtTheEdgesAreAnswered)
{
    const GUID sets[] = {KSPROPSETID_Pin,
                         KSPROPSETID_Connection,
                         KSPROPSETID_General,
                         KSPROPSETID_Audio,
                         KSPROPSETID_Synth,
                         KSPROPSETID_SynthClock,
                         Dev::Guid,
                         StreamingPropertySet::Guid,
                         DeviceRequestPropertySet::Guid,
                         AuxStreamingPropertySet::Guid,
                         GUID{1, 2, 3, {4}}};
    const ULONG flags[] = {KSPROPERTY_TYPE_GET, KSPROPERTY_TYPE_SET, KSPROPERTY_TYPE_TOPOLOGY};
    std::vector<uint8_t> data(4096);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (Kind kind : {Kind::Control, Kind::StereoOut, Kind::StereoIn, Kind::Midi, Kind::Render, Kind::Capture,
                      Kind::MidiRender, Kind::MidiCapture})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        RawInterfaceConnection handle = Open(kind);
        ASSERT_TRUE(handle.Opened());
        for (const GUID& set : sets)
            for (ULONG id = 0; id <= 26; ++id)
                for (ULONG flag : flags)
                    for (uint32_t size : {0u, 4u, 4096u})
                    {
                        // A property and an index (for the indexed items), then the data.
                        struct
                        {
                            KSPROPERTY Property;
                            ULONG Index;
                        } property = {{set, id == 26 ? 0xFFFFFFFF : id, flag}, 0};
                        std::fill(data.begin(), data.end(), 0);
                        ASSERT_NE(
                            QueuePending(handle, IOCTL_KS_PROPERTY, &property, sizeof property, data.data(), size), -1)
                            << "set " << set.Data1 << " id " << id << " flags " << flag;
                    }
        for (const GUID& set : sets)
            for (ULONG id : {0u, 1u, 2u, 0xFFFFFFFFu})
                for (ULONG flag : {KSEVENT_TYPE_ENABLE, 0u, 2u})
                    for (uint32_t size : {0u, 8u, 16u, 24u, 32u})
                    {
                        KSEVENT asked = {set, id, flag};
                        KSEVENTDATA named = {KSEVENTF_EVENT_HANDLE, 0, {event, {0, 0}}};
                        EXPECT_NE(QueuePending(handle, IOCTL_KS_ENABLE_EVENT, &asked, sizeof asked, &named, size), -1);
                        EXPECT_NE(QueuePending(handle, IOCTL_KS_DISABLE_EVENT, &named, size, nullptr, 0), -1);
                    }
    }
    CloseHandle(event);
    // What zeros set on the device is set back, as a program of root's would.
    ASSERT_EQ(rateClient.Set(Dev::Guid, Dev::EngineSwitch, ULONG{1}), ERROR_SUCCESS);
    ASSERT_EQ(rateClient.Set(Dev::Guid, Dev::SampleRate, rate), ERROR_SUCCESS);
    ExpectHealthy("after the properties and events");
}

// The program answers the host's questions about its memory and events wrongly: another
// question's number, too short, twice, with descriptors of the wrong kind or too small, or
// offsets past its memory. Each request fails or is held as the answer allows, and the host
// goes on; an answer that never comes fails its request once the question's time is up,
// however much else the program sends meanwhile.
TEST_F(ClientTable, WrongLateAndMissingAnswersFailOnlyTheirRequests)
{
    RawInterfaceConnection pin = Open(Kind::Render);
    ASSERT_TRUE(pin.Opened());
    ASSERT_EQ(SetState(pin, KSSTATE_PAUSE), STATUS_SUCCESS);
    auto memfdOf = [](size_t size, bool seal) {
        int fd = memfd_create("answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (ftruncate(fd, static_cast<off_t>(size)) != 0)
            return -1;
        if (seal)
            fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK);
        return fd;
    };
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
    struct Answer
    {
        const char* What;
        int Descriptor;
        uint32_t Found;
        uint64_t Offset;
        int SequenceShift;
        size_t Length;
        bool Twice;
    };
    const Answer answers[] = {
        {"unsealed memory", memfdOf(4096, false), 1, 0, 0, sizeof(ResolvedMessage), false},
        {"too little memory", memfdOf(16, true), 1, 0, 0, sizeof(ResolvedMessage), false},
        {"an offset past it", memfdOf(4096, true), 1, 4090, 0, sizeof(ResolvedMessage), false},
        {"the largest offset", memfdOf(4096, true), 1, ~0ull, 0, sizeof(ResolvedMessage), false},
        {"a pipe", pipes[0], 1, 0, 0, sizeof(ResolvedMessage), false},
        {"a socket", sockets[0], 1, 0, 0, sizeof(ResolvedMessage), false},
        {"an eventfd", eventfd(0, EFD_CLOEXEC), 1, 0, 0, sizeof(ResolvedMessage), false},
        {"found without a descriptor", -1, 1, 0, 0, sizeof(ResolvedMessage), false},
        {"another question's number", memfdOf(4096, true), 1, 0, 1, sizeof(ResolvedMessage), false},
        {"too short", memfdOf(4096, true), 1, 0, 0, sizeof(MessageHeader), false},
        {"twice", memfdOf(4096, true), 1, 0, 0, sizeof(ResolvedMessage), true},
    };
    for (const Answer& wrong : answers)
    {
        SCOPED_TRACE(wrong.What);
        KSSTREAM_HEADER header = TestSupport::FrameHeader(memory, 64);
        const uint32_t sequence = pin.Send(IOCTL_KS_WRITE_STREAM, nullptr, 0, &header, sizeof header);
        RawInterfaceConnection::Message question;
        ASSERT_TRUE(pin.Receive(&question, 30000));
        ASSERT_EQ(question.Kind, kResolveMemory);
        ResolvedMessage answer{{kResolved, question.Sequence + wrong.SequenceShift}, wrong.Found, 1, wrong.Offset};
        for (int times = wrong.Twice ? 2 : 1; times > 0; --times)
            pin.SendBytes(&answer, wrong.Length, wrong.Descriptor);
        // The request fails or is held (a whole answer, twice: the second is dropped); a
        // question left without its answer fails its request once its time is up.
        const uint32_t after = pin.Send(0, nullptr, 0, nullptr, 0);
        bool answeredAfter = false;
        RawInterfaceConnection::Message message;
        unsigned seconds = 0;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !answeredAfter && std::chrono::steady_clock::now() < until;)
        {
            while (!answeredAfter && pin.Receive(&message, 20))
            {
                if (message.Descriptor >= 0)
                    close(message.Descriptor);
                answeredAfter = message.Kind == kReply && message.Sequence == after;
                if (message.Kind == kReply && message.Sequence == sequence && message.Bytes.size() >= 24)
                {
                    ReplyMessage reply;
                    std::memcpy(&reply, message.Bytes.data(), sizeof reply);
                    EXPECT_NE(reply.Status, STATUS_SUCCESS);
                }
            }
            if (!answeredAfter && seconds++ < kAnswerLimitMs / 1000 + 2)
            {
                ASSERT_GE(pedal.Host.Step(1000 * kMillisecond), 0);
            }
        }
        EXPECT_TRUE(answeredAfter) << "the handle went on";
        if (wrong.Descriptor >= 0)
            close(wrong.Descriptor);
    }
    close(pipes[1]);
    close(sockets[1]);

    // A question never answered while the program keeps sending: the limit is the question's,
    // on the device's clock.
    RawInterfaceConnection control = Open(Kind::Control);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    KSEVENT enable = {Dev::Guid, Dev::ChangedEvent, KSEVENT_TYPE_ENABLE};
    KSEVENTDATA named = {KSEVENTF_EVENT_HANDLE, 0, {event, {0, 0}}};
    const uint32_t enabling = control.Send(IOCTL_KS_ENABLE_EVENT, &enable, sizeof enable, &named, sizeof named);
    RawInterfaceConnection::Message question;
    ASSERT_TRUE(control.Receive(&question, 30000));
    ASSERT_EQ(question.Kind, kResolveEvent);
    KSPROPERTY get = {Dev::Guid, Dev::SampleRate, KSPROPERTY_TYPE_GET};
    ULONG value;
    const long long secondsBefore = kAnswerLimitMs / 1000 - 1;
    for (long long second = 0; second < secondsBefore; ++second)
    {
        control.Send(IOCTL_KS_PROPERTY, &get, sizeof get, &value, sizeof value);
        ASSERT_GE(pedal.Host.Step(1000 * kMillisecond), 0);
    }
    RawInterfaceConnection::Message message;
    EXPECT_FALSE(control.Receive(&message, 200)) << "answered before its time was up";
    ASSERT_GE(pedal.Host.Step(2000 * kMillisecond), 0);
    // Well before the time a real clock would give the program since its last request.
    ASSERT_TRUE(control.Receive(&message, kAnswerLimitMs * 4 / 5))
        << "the question outlived its time as other requests came";
    EXPECT_EQ(message.Kind, kReply);
    EXPECT_EQ(message.Sequence, enabling);
    EXPECT_EQ(control.Drain(10000, static_cast<size_t>(secondsBefore)),
              std::vector<int32_t>(static_cast<size_t>(secondsBefore), STATUS_SUCCESS))
        << "what came meanwhile is answered after it";
    CloseHandle(event);
    ExpectHealthy("after the wrong answers");
}

// Questions out to a program on a filter handle and on a pin handle when the pedal goes: its
// removal (and the host's control socket, which asked for it) waits for neither answer, even
// while the program keeps sending.
TEST_F(ClientTable, AnUnplugWaitsForNoQuestionsAnswer)
{
    RawInterfaceConnection control = Open(Kind::Control);
    RawInterfaceConnection pin = Open(Kind::Render);
    ASSERT_TRUE(pin.Opened());
    ASSERT_EQ(SetState(pin, KSSTATE_PAUSE), STATUS_SUCCESS);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    KSEVENT enable = {Dev::Guid, Dev::ChangedEvent, KSEVENT_TYPE_ENABLE};
    KSEVENTDATA named = {KSEVENTF_EVENT_HANDLE, 0, {event, {0, 0}}};
    control.Send(IOCTL_KS_ENABLE_EVENT, &enable, sizeof enable, &named, sizeof named);
    KSSTREAM_HEADER header = TestSupport::FrameHeader(memory, 64);
    pin.Send(IOCTL_KS_WRITE_STREAM, nullptr, 0, &header, sizeof header);
    RawInterfaceConnection::Message question;
    ASSERT_TRUE(control.Receive(&question, 30000));
    ASSERT_EQ(question.Kind, kResolveEvent);
    ASSERT_TRUE(pin.Receive(&question, 30000));
    ASSERT_EQ(question.Kind, kResolveMemory);

    auto unplugged = std::async(std::launch::async, [&] { return pedal.Host.Ask("unplug " + pedal.Instance); });
    // Meanwhile the program keeps the host reading with answers to no question.
    const ResolvedMessage stray{{kResolved, question.Sequence + 1000}, 0, 0, 0};
    bool done = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !done && std::chrono::steady_clock::now() < until;)
    {
        control.SendBytes(&stray, sizeof stray);
        pin.SendBytes(&stray, sizeof stray);
        done = unplugged.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready;
    }
    EXPECT_TRUE(done) << "the unplug waited for the program's answers";
    // Hanging up ends the questions, so that a held unplug ends too.
    control = RawInterfaceConnection(-1);
    pin = RawInterfaceConnection(-1);
    EXPECT_EQ(unplugged.get(), "ok");
    CloseHandle(event);
}
}
