// A program streaming from the driver in tolvar-devhost as a Windows audio client does: it
// opens the capture filter by its interface, asks the capture pin for a format by data
// intersection, opens the pin with it, runs it and reads frames from its own memory, while
// the test moves the host's clock.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Base/KsTopology.h"
#include "Simulator/PedalSignal.h"
#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/DeviceIo/KsPinHandles.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/WinError.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsPins.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr ULONG kCapturePin = 1;
constexpr ULONG kFrameBytes = 256 * 8; // 256 stereo frames of 32-bit samples
constexpr int kFramesWanted = 40;

class WaveClient : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        std::string instance = host.Plug("1a2b 00c4 WC1");
        ASSERT_FALSE(instance.empty());
        std::string path = "\\\\?\\" + instance + "#" + KsGuidTextOf(KSCATEGORY_CAPTURE) + "\\varnethtolvarxstereoin12";
        filter = CreateFileW(std::u16string(path.begin(), path.end()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(filter, INVALID_HANDLE_VALUE) << path;
    }
    void TearDown() override
    {
        if (pin)
            CloseHandle(pin);
        if (filter != INVALID_HANDLE_VALUE)
            CloseHandle(filter);
        EXPECT_EQ(host.Terminate(), 0);
    }

    static std::string KsGuidTextOf(const GUID& guid)
    {
        char text[39];
        std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                      guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                      guid.Data4[5], guid.Data4[6], guid.Data4[7]);
        return text;
    }

    BOOL Property(HANDLE handle, const void* property, ULONG propertyBytes, void* data, ULONG dataBytes,
                  DWORD* returned)
    {
        return DeviceIoControl(handle, IOCTL_KS_PROPERTY, const_cast<void*>(property), propertyBytes, data, dataBytes,
                               returned, nullptr);
    }

    BOOL SetState(KSSTATE state)
    {
        KSPROPERTY property = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
        DWORD returned = 0;
        return Property(pin, &property, sizeof property, &state, sizeof state, &returned);
    }

    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    HANDLE filter = INVALID_HANDLE_VALUE;
    HANDLE pin = nullptr;
};

TEST_F(WaveClient, ReadsThePedalsSignalThroughACapturePinItOpenedByIntersection)
{
    // The pin's format, as the filter intersects it with what the client can take.
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = {};
    DWORD returned = 0;
    ASSERT_TRUE(TestSupport::IntersectWaveFormat(filter, kCapturePin, 2, 16, 44100, 96000, &format, &returned));
    ASSERT_EQ(returned, sizeof format);
    ASSERT_EQ(format.WaveFormatExt.Format.nBlockAlign, 8);
    pin = TestSupport::CreateStreamingPin(filter, kCapturePin, &format.DataFormat, sizeof format, GENERIC_READ);
    ASSERT_NE(pin, nullptr);
    ASSERT_TRUE(SetState(KSSTATE_RUN));

    // One frame at a time, from memory the driver can lock, as a simple client reads.
    auto* buffer = static_cast<BYTE*>(VirtualAlloc(nullptr, kFrameBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(buffer, nullptr);
    std::mutex lock;
    std::vector<std::vector<int32_t>> frames;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
        {
            KSSTREAM_HEADER header = {};
            header.Size = sizeof header;
            header.FrameExtent = kFrameBytes;
            header.Data = buffer;
            DWORD got = 0;
            if (!DeviceIoControl(pin, IOCTL_KS_READ_STREAM, nullptr, 0, &header, sizeof header, &got, nullptr))
                break;
            const auto* samples = reinterpret_cast<const int32_t*>(buffer);
            std::lock_guard<std::mutex> guard(lock);
            frames.emplace_back(samples, samples + header.DataUsed / 4);
            if (frames.size() >= kFramesWanted)
                done = true;
        }
    });
    for (int step = 0; step < 5000 && !done; ++step)
        host.Step(10000);
    const bool allCame = done;
    done = true;
    SetState(KSSTATE_STOP); // gives back the read in progress, if any
    reader.join();
    ASSERT_TRUE(allCame);
    VirtualFree(buffer, 0, MEM_RELEASE);

    // Each frame holds consecutive frames of the pedal's signal, and frames follow one another.
    ULONG previous = 0;
    for (size_t n = 0; n < frames.size(); ++n)
    {
        const std::vector<int32_t>& samples = frames[n];
        ASSERT_EQ(samples.size(), kFrameBytes / 4) << "frame " << n;
        const ULONG first = PedalSignal::IndexOf(0, samples[0]);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], PedalSignal::Sample(i % 2, first + i / 2)) << "frame " << n << " sample " << i;
        if (n)
        {
            EXPECT_GT(first, previous) << "frame " << n;
        }
        previous = first;
    }
}
}
