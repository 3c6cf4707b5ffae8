// The Debian package built from this build as tools/package builds it: what it holds, what it
// depends on, its maintainer scripts, what lintian says of it, and that the programs it holds
// run from wherever it is unpacked.
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
using TestSupport::ProgramResult;
using TestSupport::RunProgram;

std::string Text(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DebianPackage, HoldsTheInstallationItsDependenciesAndTheStepsThatInstallIt)
{
    std::string folder = TestSupport::MachineRoot() + "/package";
    ProgramResult built =
        RunProgram(TOLVAR_CPACK, {"--config", TestSupport::BuildFolder() + "/CPackConfig.cmake", "-B", folder});
    ASSERT_EQ(built.ExitCode, 0) << built.Output << built.Errors;
    std::string package;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".deb")
            package = entry.path().string();
    ASSERT_NE(package.find("/tolvar-x_" TOLVAR_VERSION "_"), std::string::npos) << package;

    std::string contents = RunProgram("/usr/bin/dpkg-deb", {"--contents", package}).Output;
    for (const char* file :
         {" ./usr/bin/tolvar-setup\n", " ./usr/bin/tolvar-reg\n", " ./usr/bin/tolvar-asiohost\n",
          " ./usr/bin/tolvar-devhost -> ../lib/tolvar/tolvar-devhost\n", " ./usr/lib/tolvar/tolvar-devhost\n",
          " ./usr/lib/tolvar/libVarnethTolvarX.so\n", " ./usr/lib/tolvar/VarnethTolvarX.manifest\n",
          " ./usr/lib/tolvar/Tessmend\n", " ./usr/lib/tolvar/Tesshub\n", " ./usr/lib/tolvar/libTesslink.so\n",
          " ./usr/lib/tolvar/libTessasio.so\n", " ./usr/lib/tolvar/libplatform_core.so\n",
          " ./usr/share/doc/tolvar-x/copyright\n"})
        EXPECT_NE(contents.find(file), std::string::npos) << file << " in\n" << contents;
    for (const char* testsOnly : {"_tests", "Stub", "benchmark", "gtest"})
        EXPECT_EQ(contents.find(testsOnly), std::string::npos) << testsOnly << " in\n" << contents;

    std::string depends = RunProgram("/usr/bin/dpkg-deb", {"--field", package, "Depends"}).Output;
    for (const char* library : {"libc6", "libstdc++6", "libsqlite3-0", "libsndfile1"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;

    std::string control = folder + "/control";
    ASSERT_EQ(RunProgram("/usr/bin/dpkg-deb", {"--control", package, control}).ExitCode, 0);
    EXPECT_NE(Text(control + "/postinst").find("tolvar-setup install"), std::string::npos);
    EXPECT_NE(Text(control + "/prerm").find("tolvar-setup uninstall"), std::string::npos);
    EXPECT_NE(Text(control + "/postrm").find("purge"), std::string::npos);

    if (std::filesystem::exists("/usr/bin/lintian"))
    {
        ProgramResult lintian = RunProgram("/usr/bin/lintian", {"--fail-on", "error", package});
        EXPECT_EQ(lintian.ExitCode, 0) << lintian.Output << lintian.Errors;
    }

    // Unpacked anywhere, the stripped programs find their libraries and their prefix.
    std::string unpacked = folder + "/unpacked";
    ASSERT_EQ(RunProgram("/usr/bin/dpkg-deb", {"--extract", package, unpacked}).ExitCode, 0);
    ProgramResult installed = RunProgram(unpacked + "/usr/bin/tolvar-setup", {"install"});
    EXPECT_EQ(installed.ExitCode, 0) << installed.Errors;
    EXPECT_NE(installed.Output.find("SoftwarePath (32-bit view) = " + unpacked + "/usr/lib/tolvar\n"),
              std::string::npos)
        << installed.Output;
}
}
