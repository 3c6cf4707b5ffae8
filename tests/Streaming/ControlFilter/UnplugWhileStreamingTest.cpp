// The pedal unplugged from tolvar-devhost while three programs use it: an ASIO host streaming
// through the control filter, a wave client reading the capture pin of a wave filter and a
// MIDI client waiting on the capture pin of the MIDI filter; then plugged again. The host runs
// on its stepped clock, moved by the test; the clients' reads wait on threads of their own.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Base/KsSynth.h"
#include "Platform/Base/KsTopology.h"
#include "Platform/Core/Events.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/DeviceIo/KsPinHandles.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/Ks/KsPins.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::KsFilterClient;
namespace Dev = DevicePropertySet;

constexpr ULONG kChannels = 2;
constexpr ULONG kFramesPerHalf = 256;
constexpr ULONG kWaveCapturePin = 1;
constexpr ULONG kMidiCapturePin = 4;
constexpr ULONG kReadBytes = 256 * 8;             // 256 stereo frames of 32-bit samples; plenty for MIDI
constexpr auto kBound = std::chrono::seconds(30); // for a loaded machine; nothing should need it

HANDLE OpenInterface(const std::string& instance, const std::string& category, const std::string& reference)
{
    std::string path = "\\\\?\\" + instance + "#" + category + "\\" + reference;
    return CreateFileW(std::u16string(path.begin(), path.end()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

BOOL RunPin(HANDLE pin)
{
    KSPROPERTY property = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
    KSSTATE state = KSSTATE_RUN;
    DWORD returned = 0;
    return DeviceIoControl(pin, IOCTL_KS_PROPERTY, &property, sizeof property, &state, sizeof state, &returned,
                           nullptr);
}

// The wave filter's capture pin in 44.1 kHz stereo, as the filter's intersection makes it.
HANDLE OpenWaveCapture(HANDLE filter)
{
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = {};
    DWORD returned = 0;
    if (!TestSupport::IntersectWaveFormat(filter, kWaveCapturePin, kChannels, 32, 44100, 44100, &format, &returned))
        return nullptr;
    return TestSupport::CreateStreamingPin(filter, kWaveCapturePin, &format.DataFormat, sizeof format, GENERIC_READ);
}

HANDLE OpenMidiCapture(HANDLE filter)
{
    const KSDATAFORMAT format = {
        sizeof(KSDATAFORMAT), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI, KSDATAFORMAT_SPECIFIER_NONE};
    return TestSupport::CreateStreamingPin(filter, kMidiCapturePin, &format, sizeof format,
                                           GENERIC_READ | GENERIC_WRITE);
}

// Reads from `pin` into the client's own memory until a read fails: that read's error.
// `reads` counts those that came back.
DWORD ReadUntilFailure(HANDLE pin, std::atomic<int>* reads)
{
    auto* buffer = static_cast<BYTE*>(VirtualAlloc(nullptr, kReadBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD error = ERROR_SUCCESS;
    while (error == ERROR_SUCCESS)
    {
        KSSTREAM_HEADER header = {};
        header.Size = sizeof header;
        header.FrameExtent = kReadBytes;
        header.Data = buffer;
        DWORD returned = 0;
        if (DeviceIoControl(pin, IOCTL_KS_READ_STREAM, nullptr, 0, &header, sizeof header, &returned, nullptr))
            ++*reads;
        else
            error = GetLastError();
    }
    VirtualFree(buffer, 0, MEM_RELEASE);
    return error;
}

// Runs `pin`, which waits for the pedal's answers, while a thread moves the host's clock.
BOOL RunPinInDeviceTime(HANDLE pin, TestSupport::DeviceHostProcess& host)
{
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        while (!done && host.Step(10000) >= 0)
        {
        }
    });
    const BOOL running = RunPin(pin);
    done = true;
    stepper.join();
    return running;
}

// Steps to `halves` halves of `asio`, handing each back; false when one did not come.
bool Stream(AsioTestHost& asio, TestSupport::DeviceHostProcess& host, int halves, int firstLimit)
{
    for (int wake = 0; wake < halves; ++wake)
    {
        if (asio.StepToHalf(host, wake == 0 ? firstLimit : 200) < 0)
            return false;
        asio.OutputReady();
    }
    return true;
}

// Whether the host's halves carried sound back from the loop: any input sample not 0.
bool HeardSomething(AsioTestHost& asio)
{
    for (ULONG half = 0; half < 2; ++half)
        for (ULONG f = 0; f < kFramesPerHalf; ++f)
            if (asio.Inputs().Half(0, half)[f] != 0)
                return true;
    return false;
}

void FillOutputs(AsioTestHost& asio)
{
    for (ULONG channel = 0; channel < kChannels; ++channel)
        for (ULONG half = 0; half < 2; ++half)
            for (ULONG f = 0; f < kFramesPerHalf; ++f)
                asio.Outputs().Half(channel, half)[f] = static_cast<int32_t>((f + 1) << 8);
}

// The pedal goes while all three run: the ASIO driver's registered event tells it to ask its
// host for a reset, the wave and MIDI reads in progress complete as not connected, as do new
// ones, and no half, read or request waits for ever. Plugged again, the pedal streams to a
// host that opened it anew, and the device host ends with nothing of the driver's left.
TEST(PedalUnplugged, WhileAsioWaveAndMidiClientsRunEndsTheirRequestsAndStreamsAgainOncePluggedBack)
{
    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    ASSERT_EQ(host.FirstLine(), "ready");
    const std::string pedal = "1a2b 00c4 UP1 loop=on ppm=0";
    const std::string instance = host.Plug(pedal);
    ASSERT_FALSE(instance.empty());

    KsFilterClient control;
    ASSERT_EQ(control.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS);
    HANDLE removed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(control.Set(Dev::Guid, Dev::NotifyEventRegister, EventRegistrationData{removed}), ERROR_SUCCESS);
    AsioTestHost asio(control, kChannels, kFramesPerHalf);
    ASSERT_EQ(asio.Prepare(kFramesPerHalf), ERROR_SUCCESS);
    FillOutputs(asio);
    ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
    ASSERT_TRUE(Stream(asio, host, 4, 1000));

    HANDLE waveFilter = OpenInterface(instance, "{65e8773d-8f56-11d0-a3b9-00a0c9223196}", "varnethtolvarxstereoin12");
    ASSERT_NE(waveFilter, INVALID_HANDLE_VALUE);
    HANDLE wave = OpenWaveCapture(waveFilter);
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(RunPinInDeviceTime(wave, host));
    HANDLE midiFilter = OpenInterface(instance, "{6994ad04-93ef-11d0-a3cc-00a0c9223196}", "varnethtolvarx");
    ASSERT_NE(midiFilter, INVALID_HANDLE_VALUE);
    HANDLE midi = OpenMidiCapture(midiFilter);
    ASSERT_NE(midi, nullptr);
    ASSERT_TRUE(RunPinInDeviceTime(midi, host));

    std::atomic<int> waveReads{0};
    std::atomic<int> midiReads{0};
    auto waveClient = std::async(std::launch::async, ReadUntilFailure, wave, &waveReads);
    auto midiClient = std::async(std::launch::async, ReadUntilFailure, midi, &midiReads);
    ASSERT_TRUE(Stream(asio, host, 12, 200));
    // The clients' threads start on the machine's time, not the device's: on a loaded machine
    // the wave client's first read may come after those halves, so the host streams on.
    for (auto until = std::chrono::steady_clock::now() + kBound;
         waveReads == 0 && std::chrono::steady_clock::now() < until;)
        ASSERT_TRUE(Stream(asio, host, 1, 200));
    EXPECT_GT(waveReads, 0) << "the wave client reads while the ASIO host streams";
    EXPECT_EQ(midiReads, 0) << "no MIDI came: the MIDI client's read waits";
    EXPECT_TRUE(HeardSomething(asio));

    ASSERT_EQ(host.Ask("unplug " + instance), "ok");
    EXPECT_EQ(WaitForSingleObject(removed, 10000), WAIT_OBJECT_0) << "the ASIO driver hears that the pedal went";
    ASSERT_EQ(waveClient.wait_for(kBound), std::future_status::ready) << "the wave read in progress ends";
    EXPECT_EQ(waveClient.get(), ERROR_DEVICE_NOT_CONNECTED);
    ASSERT_EQ(midiClient.wait_for(kBound), std::future_status::ready) << "the MIDI read in progress ends";
    EXPECT_EQ(midiClient.get(), ERROR_DEVICE_NOT_CONNECTED);
    std::atomic<int> late{0};
    EXPECT_EQ(ReadUntilFailure(wave, &late), ERROR_DEVICE_NOT_CONNECTED) << "a new wave read";
    EXPECT_EQ(ReadUntilFailure(midi, &late), ERROR_DEVICE_NOT_CONNECTED) << "a new MIDI read";
    EXPECT_EQ(asio.StepToHalf(host, 50), -1) << "no half comes from a pedal that is gone";
    EXPECT_NE(asio.OutputReady(), ERROR_SUCCESS);
    asio.Finish(); // what it can still undo; it returns
    for (HANDLE handle : {wave, waveFilter, midi, midiFilter})
        CloseHandle(handle);
    control.Close();
    CloseHandle(removed);

    // The ASIO host's reset: it opens the pedal again once it is back, and streams.
    const std::string again = host.Plug(pedal);
    ASSERT_FALSE(again.empty());
    KsFilterClient reopened;
    ASSERT_EQ(reopened.Open(TestSupport::ControlInterfacePath(again)), ERROR_SUCCESS);
    AsioTestHost after(reopened, kChannels, kFramesPerHalf);
    ASSERT_EQ(after.Prepare(kFramesPerHalf), ERROR_SUCCESS);
    FillOutputs(after);
    ASSERT_EQ(after.Run(), ERROR_SUCCESS);
    EXPECT_TRUE(Stream(after, host, 12, 1000)) << "the halves come again";
    EXPECT_TRUE(HeardSomething(after)) << "and the loop carries sound";
    EXPECT_EQ(after.Finish(), ERROR_SUCCESS);
    for (int step = 0; step < 50; ++step)
        host.Step(10000);
    reopened.Close();
    EXPECT_EQ(host.Terminate(), 0) << "nothing of the driver's left behind";
}
}
