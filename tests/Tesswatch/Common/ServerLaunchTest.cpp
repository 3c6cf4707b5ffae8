// Finding the server program and refusing to start one that is not trusted.
#include "Tesswatch/Common/ServerLaunch.h"

#include "tests/support/Installation.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
const VX::StringW kId(u"DeviceID010203042B1A0000C4000000DECAFBAD00000000000000000000000000000001");

std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

// Starts from an installation with neither value set: the path is made only once both are there,
// and a failed call leaves the caller's string as it was.
TEST(ServerLaunchTest, AppPathJoinsSoftwarePathAndTheValue)
{
    VX::StringW path(u"unchanged");
    EXPECT_NE(ServerLaunch::GetAppPath(VX::StringW(u"DriverInterface"), path), S_OK);
    EXPECT_EQ(Narrow(path), "unchanged");

    TestSupport::SetInstallationValue(u"SoftwarePath", "/opt/tolvar\\\\");
    EXPECT_NE(ServerLaunch::GetAppPath(VX::StringW(u"DriverInterface"), path), S_OK);
    TestSupport::SetInstallationValue(u"DriverInterface", "Tesshub");
    // The two backslashes that end SoftwarePath shrink to the single one that joins folder and
    // program.
    ASSERT_EQ(ServerLaunch::GetAppPath(VX::StringW(u"DriverInterface"), path), S_OK);
    EXPECT_EQ(Narrow(path), "/opt/tolvar\\Tesshub");
}

TEST(ServerLaunchTest, ArgumentsAreTheProgramAndTheDeviceId)
{
    // The program and the id are separate elements, so the space in the folder needs no quotes.
    // The joining backslash becomes a slash.
    std::vector<std::string> arguments = ServerLaunch::ServerArguments(VX::StringW(u"/opt/my folder\\Tesshub"), kId);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], "/opt/my folder/Tesshub");
    // The id keeps its own leading DeviceID, so the argument begins with DeviceID=DeviceID0102.
    EXPECT_EQ(arguments[1], "DeviceID=" + Narrow(kId));
}

TEST(ServerLaunchTest, UntrustedServerIsNotStarted)
{
    std::string folder = TestSupport::MachineRoot() + "/installed";
    std::filesystem::create_directories(folder);
    TestSupport::SetInstallationValue(u"SoftwarePath", folder);
    TestSupport::SetInstallationValue(u"DriverInterface", "Tesshub");
    // The named file is missing: the server beside this program (the build's, unsigned) is
    // the one tried.
    std::string fallback = Narrow(ServerLaunch::LaunchServer(kId));
    EXPECT_EQ(fallback.rfind("LaunchApp(): signature verification failed for file ", 0), 0u) << fallback;
    EXPECT_NE(fallback.find("/bin/Tesshub"), std::string::npos) << fallback;

    // The program would make this file if it ran, so its absence at the end shows that the refusal
    // came before any start.
    std::string marker = TestSupport::MachineRoot() + "/started";
    {
        std::ofstream program(folder + "/Tesshub");
        program << "#!/bin/sh\ntouch " << marker << "\n";
    }
    // Executable for its owner, so that missing rights cannot be what keeps it from starting.
    std::filesystem::permissions(folder + "/Tesshub", std::filesystem::perms::owner_all);
    std::string refused = Narrow(ServerLaunch::LaunchServer(kId));
    // The message starts with the path as joined, with its backslash, and must also hold the slash
    // form.
    EXPECT_EQ(refused.rfind("LaunchApp(): signature verification failed for file " + folder + "\\Tesshub", 0), 0u)
        << refused;
    EXPECT_NE(refused.find(folder + "/Tesshub"), std::string::npos) << refused;
    EXPECT_FALSE(std::filesystem::exists(marker));
}
}
