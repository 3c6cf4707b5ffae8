// A program opening a pin in tolvar-devhost through its filter handle and streaming through it:
// KsCreatePin, the pin's state set with a property, frames written from VirtualAlloc memory and
// taken by the driver, and a pin that its filter's close took with it.
#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/DeviceIo/KsPinHandles.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/WinError.h"
#include "tests/Platform/Ks/TestPinFilter.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
// The tests open a filter with CreateFileW, create a render pin on it from a connection request,
// and then drive the pin with DeviceIoControl. A set property moves the pin between states, stream
// writes hand it frames, and a get property reads back how many bytes the driver took and their
// sum. That readback is how the tests tell accepted frames from refused ones. The second test
// closes the filter under an open pin and polls the pin until its requests fail.
struct Connection
{
    KSPIN_CONNECT Connect;
    // Has to follow Connect directly: KsCreatePin is given only the address of Connect and finds
    // the format right behind it.
    KSDATAFORMAT_WAVEFORMATEX Format;
};

Connection RenderConnection()
{
    Connection connection{};
    connection.Connect.Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    connection.Connect.Medium = {KSMEDIUMSETID_Standard, 0, 0};
    connection.Connect.PinId = TestRenderPin;
    connection.Format.DataFormat = {kWaveFormatBytes,
                                    0,
                                    0,
                                    0,
                                    KSDATAFORMAT_TYPE_AUDIO,
                                    KSDATAFORMAT_SUBTYPE_PCM,
                                    KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    // The numbers must agree: 2 channels of 16 bits make a 4-byte frame, and 48000 frames a second
    // make 192000 bytes a second.
    connection.Format.WaveFormatEx = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    return connection;
}

class PinInterface : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        std::string instance = host.Plug("1a2b 00c4 SN7");
        ASSERT_FALSE(instance.empty());
        std::string path =
            "\\\\?\\" + instance + "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\{7e57f117-0002-4000-8000-000000000002}";
        // Widens the path one character at a time, which is right only while it is plain ASCII.
        filter = CreateFileW(std::u16string(path.begin(), path.end()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(filter, INVALID_HANDLE_VALUE);
    }
    // The pin is closed before the filter it was created on. Each handle is compared with its own
    // empty value, so a test that closes one itself has to reset it.
    void TearDown() override
    {
        if (pin)
            CloseHandle(pin);
        if (filter != INVALID_HANDLE_VALUE)
            CloseHandle(filter);
        EXPECT_EQ(host.Terminate(), 0);
    }

    // The property goes in as input and the new state travels in the output buffer, although this
    // is a set. A failure leaves its reason in GetLastError for the caller.
    BOOL SetState(KSSTATE state)
    {
        KSPROPERTY property = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
        DWORD returned = 0;
        return DeviceIoControl(pin, IOCTL_KS_PROPERTY, &property, sizeof property, &state, sizeof state, &returned,
                               nullptr);
    }
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value; on
    // failure the caller gets whatever the zeroed structure holds.
    TestRenderedData Rendered()
    {
        KSPROPERTY property = {TestRenderedSetId, 0, KSPROPERTY_TYPE_GET};
        TestRenderedData rendered{};
        DWORD returned = 0;
        EXPECT_TRUE(DeviceIoControl(pin, IOCTL_KS_PROPERTY, &property, sizeof property, &rendered, sizeof rendered,
                                    &returned, nullptr));
        return rendered;
    }
    // Rebuilds the header on each call, since the one passed in may carry results of an earlier
    // write. Without an OVERLAPPED the call returns only when the frame is completed or refused.
    BOOL Write(void* data, ULONG size, KSSTREAM_HEADER* header)
    {
        *header = {};
        header->Size = sizeof *header;
        header->FrameExtent = size;
        header->DataUsed = size;
        header->Data = data;
        DWORD returned = 0;
        return DeviceIoControl(pin, IOCTL_KS_WRITE_STREAM, nullptr, 0, header, sizeof *header, &returned, nullptr);
    }

    TestSupport::DeviceHostProcess host{
        TestSupport::BuiltFile("tolvar-devhost"),
        {"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_pin_driver.so")}};
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not null, hence the different
    // empty values of the two handles.
    HANDLE filter = INVALID_HANDLE_VALUE;
    HANDLE pin = nullptr;
};

TEST_F(PinInterface, AProgramStreamsFramesFromItsOwnMemoryThroughAPinItOpened)
{
    Connection connection = RenderConnection();
    ASSERT_EQ(KsCreatePin(filter, &connection.Connect, GENERIC_WRITE, &pin), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = nullptr;
    EXPECT_NE(KsCreatePin(filter, &connection.Connect, GENERIC_WRITE, &second), static_cast<DWORD>(ERROR_SUCCESS))
        << "the render pin has one instance";
    EXPECT_EQ(second, nullptr);
    ASSERT_TRUE(SetState(KSSTATE_RUN));

    auto* buffer = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(buffer, nullptr);
    // Bytes 1 to 64 add up to 64 * 65 / 2 = 2080, so the sum checked below shows that the contents
    // arrived and not only the count.
    for (int i = 0; i < 64; ++i)
        buffer[i] = static_cast<BYTE>(i + 1);
    KSSTREAM_HEADER header;
    ASSERT_TRUE(Write(buffer, 64, &header));
    EXPECT_EQ(header.Data, buffer) << "the program's own address comes back";
    EXPECT_EQ(header.DataUsed, 64u);
    // Starts just past the bytes already sent. The count must stay at 64 afterwards, so a frame of
    // length 0 succeeds without adding data.
    ASSERT_TRUE(Write(buffer + 64, 0, &header)) << "an empty frame";
    TestRenderedData rendered = Rendered();
    EXPECT_EQ(rendered.Count, 64u);
    EXPECT_EQ(rendered.Sum, 64u * 65u / 2);

    BYTE onTheStack[16] = {};
    EXPECT_FALSE(Write(onTheStack, sizeof onTheStack, &header)) << "only VirtualAlloc memory can be locked";
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(pin, IOCTL_KS_READ_STREAM, nullptr, 0, &header, sizeof header, &returned, nullptr))
        << "data flows into this pin";
    // Still 64 and not 80: the refused 16-byte write from the stack never reached the driver's
    // count.
    EXPECT_EQ(Rendered().Count, 64u);
    VirtualFree(buffer, 0, MEM_RELEASE);
}

TEST_F(PinInterface, APinClosesWithItsFilterAndItsHandleThenFails)
{
    Connection connection = RenderConnection();
    ASSERT_EQ(KsCreatePin(filter, &connection.Connect, GENERIC_WRITE, &pin), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(SetState(KSSTATE_PAUSE));
    CloseHandle(filter);
    // Keeps TearDown from closing the same handle again; the pin's handle stays open and is still
    // closed there.
    filter = INVALID_HANDLE_VALUE;
    // The host closes the filter once it sees the handle go; each answer comes after it served
    // what came before, so no time passes in vain.
    bool gone = false;
    for (int round = 0; round < 100000 && !gone; ++round)
    {
        // Asks for the state the pin already has, so repeated rounds change nothing while the
        // filter is still open. The loop makes no further call after the first failure, which
        // leaves that failure's error for GetLastError below.
        gone = !SetState(KSSTATE_PAUSE);
        if (!gone)
            std::this_thread::yield();
    }
    ASSERT_TRUE(gone);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}
}
