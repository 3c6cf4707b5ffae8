#pragma once
// A device of the test pin filter with a program's handle open on its filter: the pin tests and
// the race tests open pins on it with a format. Tear-down closes the handle, removes the device,
// unloads the driver and expects no pool allocation left.
#include "Platform/Ks/KsHost.h"
#include "tests/Platform/Ks/TestPinFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KsTest
{
KSDATAFORMAT_WAVEFORMATEX StereoFormat();
KSDATAFORMAT MidiFormat();

// A pin connection as a program builds it: the connect block and the format behind it.
template <class Format>
std::vector<BYTE> Connection(ULONG pinId, const Format& format)
{
    KSPIN_CONNECT connect{};
    connect.Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    connect.Medium = {KSMEDIUMSETID_Standard, 0, 0};
    connect.PinId = pinId;
    std::vector<BYTE> bytes(sizeof connect + sizeof format);
    std::memcpy(bytes.data(), &connect, sizeof connect);
    std::memcpy(bytes.data() + sizeof connect, &format, sizeof format);
    return bytes;
}

class PinFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <class Format>
    NTSTATUS Open(ULONG pinId, const Format& format, PKSPIN* pin)
    {
        std::vector<BYTE> connection = Connection(pinId, format);
        return KsOpenPin(filter, reinterpret_cast<KSPIN_CONNECT*>(connection.data()),
                         static_cast<ULONG>(connection.size()), pin);
    }

    PDRIVER_OBJECT driver = nullptr;
    PKSDEVICE device = nullptr;
    KsUserFile* file = nullptr;
    PKSFILTER filter = nullptr;
};
}
