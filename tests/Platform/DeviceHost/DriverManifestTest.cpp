#include "Platform/DeviceHost/DriverManifest.h"

#include <gtest/gtest.h>

namespace
{
using namespace Platform::DeviceHost;

TEST(DriverManifest, ReadsAServiceAndItsHardwareIdsAndMatchesTheMostSpecificId)
{
    DriverManifest manifest;
    std::string error;
    ASSERT_TRUE(ParseDriverManifest("# ours\n\n  service VarnethTolvarX \r\nhardware-id USB\\VID_1A2B&PID_00C4&MI_00\n"
                                    "hardware-id USB\\VID_1A2B&PID_00C4",
                                    &manifest, &error))
        << error;
    EXPECT_EQ(manifest.Service, "VarnethTolvarX");
    EXPECT_EQ(manifest.HardwareIds.size(), 2u);
    EXPECT_EQ(ManifestMatch(manifest, {"usb\\vid_1a2b&pid_00c4&rev_0213", "usb\\vid_1a2b&pid_00c4"}), 1);
    EXPECT_EQ(ManifestMatch(manifest, {"USB\\VID_1A2B&PID_00C5"}), -1);
    DriverManifest again;
    ASSERT_TRUE(ParseDriverManifest(FormatDriverManifest(manifest), &again, &error));
    EXPECT_EQ(again.HardwareIds, manifest.HardwareIds);
}

TEST(DriverManifest, RefusesWhatIsNoManifest)
{
    const struct
    {
        std::string Text;
        std::string Error;
    } cases[] = {
        {"", "the manifest names no service"},
        {"service a\n", "the manifest names no hardware id"},
        {"hardware-id X\n", "the manifest names no service"},
        {"service a\nservice b\nhardware-id X", "line 2: a second service"},
        {"service a b\nhardware-id X", "line 1: not a service name"},
        {"service a\nhardware-id X Y", "line 2: not a hardware id"},
        {"service a\nhardware-id\n", "line 2: not a hardware id"},
        {"service a\ninstall /bin/sh\n", "line 2: neither a service nor a hardware id"},
        {"service a\nhardware-id " + std::string(201, 'X'), "line 2: not a hardware id"},
        {std::string(kMaxManifestBytes + 1, '#'), "the manifest is larger than 16384 bytes"},
    };
    for (const auto& bad : cases)
    {
        DriverManifest manifest;
        std::string error;
        EXPECT_FALSE(ParseDriverManifest(bad.Text, &manifest, &error)) << bad.Text;
        EXPECT_EQ(error, bad.Error) << bad.Text;
    }
}
}
