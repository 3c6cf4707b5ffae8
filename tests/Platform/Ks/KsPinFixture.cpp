/*
 * Builds the two formats that tests connect pins with, and the life of the device beneath them.
 * SetUp works up from driver to device to handle to filter, each step needing the result of the
 * one before, and TearDown goes back down.
 */
#include "tests/Platform/Ks/KsPinFixture.h"

namespace KsTest
{
namespace
{
const KSFILTER_DESCRIPTOR* const kFilters[] = {&TestPinFilterDescriptor};
const KSDEVICE_DESCRIPTOR kDevice = {nullptr, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};
}

KSDATAFORMAT_WAVEFORMATEX StereoFormat()
{
    KSDATAFORMAT_WAVEFORMATEX format{};
    format.DataFormat = {kWaveFormatBytes,
                         0,
                         0,
                         0,
                         KSDATAFORMAT_TYPE_AUDIO,
                         KSDATAFORMAT_SUBTYPE_PCM,
                         KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    // Two channels of 16 bits make a 4-byte block, and 48000 blocks a second make 192000 bytes.
    format.WaveFormatEx = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    return format;
}

KSDATAFORMAT MidiFormat()
{
    return {sizeof(KSDATAFORMAT),       0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI,
            KSDATAFORMAT_SPECIFIER_NONE};
}

void PinFixture::SetUp()
{
    TestPinsReset();
    ASSERT_EQ(KsHostLoadDriver([](PDRIVER_OBJECT d, PUNICODE_STRING p) { return KsInitializeDriver(d, p, &kDevice); },
                               u"\\Registry\\Machine\\System\\Test", &driver),
              STATUS_SUCCESS);
    ASSERT_EQ(KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "P1", -1}, &device), STATUS_SUCCESS);
    ASSERT_EQ(KsOpenUserFile(KsDeviceGetFirstChildFilterFactory(device), &file), STATUS_SUCCESS);
    filter = KsUserFileFilter(file);
}

void PinFixture::TearDown()
{
    if (file)
        KsCloseUserFile(file);
    // Null when SetUp stopped early or a test has removed the device itself.
    if (device)
        KsPnpRemoveDevice(device);
    KsHostUnloadDriver(driver);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}
}
