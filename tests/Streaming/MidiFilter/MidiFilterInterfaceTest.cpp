// A program using the MIDI filter of the driver in tolvar-devhost as Windows MIDI does: the
// filter opened by its interface path, a capture and a render pin created through it, frames
// written and read from the program's own memory, with a pedal that echoes what it gets. The
// host runs on its stepped clock, which a thread of the test moves while the program's calls
// wait for their frames.
#include "Platform/Base/KsSynth.h"
#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/DeviceIo/KsPinHandles.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/WinError.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<UCHAR>;
constexpr long long kMs = 10000;
constexpr ULONG kFrameBytes = 64;

struct Connection
{
    KSPIN_CONNECT Connect;
    KSDATAFORMAT Format;
};

Connection MidiConnection(ULONG pinId)
{
    Connection connection{};
    connection.Connect.Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    connection.Connect.Medium = {KSMEDIUMSETID_Standard, 0, 0};
    connection.Connect.PinId = pinId;
    connection.Format = {sizeof(KSDATAFORMAT),       0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI,
                         KSDATAFORMAT_SPECIFIER_NONE};
    return connection;
}

class MidiFilterInterface : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        std::string instance = host.Plug("1a2b 00c4 MF1 midi-echo=on");
        ASSERT_FALSE(instance.empty());
        std::string path = "\\\\?\\" + instance + "#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\varnethtolvarx";
        filter = CreateFileW(std::u16string(path.begin(), path.end()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(filter, INVALID_HANDLE_VALUE);
        stepper = std::thread([this] {
            while (!stop && host.Step(kMs) >= 0)
                ++steps;
        });
    }
    void TearDown() override
    {
        for (HANDLE pin : {capture, render})
            if (pin)
                CloseHandle(pin);
        if (filter != INVALID_HANDLE_VALUE)
            CloseHandle(filter);
        stop = true;
        if (stepper.joinable())
            stepper.join();
        EXPECT_EQ(host.Terminate(), 0);
    }

    HANDLE Open(ULONG pinId)
    {
        Connection connection = MidiConnection(pinId);
        HANDLE pin = nullptr;
        EXPECT_EQ(KsCreatePin(filter, &connection.Connect, GENERIC_READ | GENERIC_WRITE, &pin),
                  static_cast<DWORD>(ERROR_SUCCESS));
        KSPROPERTY property = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
        KSSTATE state = KSSTATE_RUN;
        DWORD returned = 0;
        EXPECT_TRUE(DeviceIoControl(pin, IOCTL_KS_PROPERTY, &property, sizeof property, &state, sizeof state, &returned,
                                    nullptr));
        return pin;
    }

    // One frame through the pin: written from `bytes`, or read (bytes empty); the call returns
    // when the driver is done with the frame (false when it failed). *read: what a read frame holds.
    bool Stream(HANDLE pin, const Bytes& bytes, KSSTREAM_HEADER* header, Bytes* read = nullptr)
    {
        ULONG size = bytes.empty() ? kFrameBytes : static_cast<ULONG>(bytes.size());
        auto* buffer = static_cast<UCHAR*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        EXPECT_NE(buffer, nullptr);
        if (!bytes.empty())
            std::memcpy(buffer, bytes.data(), bytes.size());
        *header = {};
        header->Size = sizeof *header;
        header->FrameExtent = size;
        header->DataUsed = static_cast<ULONG>(bytes.size());
        header->Data = buffer;
        DWORD returned = 0;
        ULONG code = bytes.empty() ? IOCTL_KS_READ_STREAM : IOCTL_KS_WRITE_STREAM;
        BOOL done = DeviceIoControl(pin, code, nullptr, 0, header, sizeof *header, &returned, nullptr);
        if (done && read)
            read->assign(buffer, buffer + header->DataUsed);
        VirtualFree(buffer, 0, MEM_RELEASE);
        return done;
    }

    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    HANDLE filter = INVALID_HANDLE_VALUE;
    HANDLE capture = nullptr;
    HANDLE render = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<long long> steps{0}; // milliseconds the host's clock moved
    std::thread stepper;
};

TEST_F(MidiFilterInterface, AProgramPlaysAndRecordsMidiWithASysExThroughThePins)
{
    capture = Open(4);
    render = Open(0);
    Bytes sysEx{0xF0};
    for (int i = 0; i < 298; ++i)
        sysEx.push_back(static_cast<UCHAR>(i & 0x7F));
    sysEx.push_back(0xF7);
    Bytes expected{0x90, 0x3C, 0x40};
    expected.insert(expected.end(), sysEx.begin(), sysEx.end());

    Bytes recorded;
    std::atomic<bool> recording{true};
    std::thread recorder([&] {
        KSSTREAM_HEADER header;
        Bytes frame;
        while (recorded.size() < expected.size() && Stream(capture, {}, &header, &frame))
        {
            if (frame.size() < sizeof(KSMUSICFORMAT))
                continue;
            KSMUSICFORMAT head;
            std::memcpy(&head, frame.data(), sizeof head);
            ASSERT_EQ(frame.size(), sizeof head + head.ByteCount);
            recorded.insert(recorded.end(), frame.begin() + sizeof head, frame.end());
        }
        recording = false;
    });

    KSSTREAM_HEADER header;
    for (const Bytes& event : {Bytes{0x90, 0x3C, 0x40}, sysEx})
    {
        Bytes frame(sizeof(KSMUSICFORMAT));
        KSMUSICFORMAT head = {0, static_cast<ULONG>(event.size())};
        std::memcpy(frame.data(), &head, sizeof head);
        frame.insert(frame.end(), event.begin(), event.end());
        EXPECT_TRUE(Stream(render, frame, &header));
        EXPECT_EQ(header.DataUsed, frame.size());
    }
    // What has not come back within 5 s of the host's time will not: closing the pin ends the
    // read the recorder waits in.
    for (long long until = steps + 5000; recording && steps < until;)
        std::this_thread::yield();
    if (recording)
    {
        CloseHandle(capture);
        capture = nullptr;
    }
    recorder.join();
    EXPECT_EQ(recorded, expected);
}
}
