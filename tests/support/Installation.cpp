#include "tests/support/Installation.h"

#include "Programs/Setup/InstallationStep.h"
#include "Programs/Setup/InstallationValues.h"
#include "Programs/Setup/RegistryTexts.h"
#include "Platform/Text/TextConversion.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace TestSupport
{
void InstallBuild()
{
    // Nothing is signed: the build folder is every test's at once, and no test here starts a
    // program through its signature check.
    Installation::StepOutcome outcome = Installation::Install(BuiltFilesFolder(), {});
    ASSERT_EQ(outcome.Error, "");
}

void SetInstallationValue(const char16_t* name, const std::string& text)
{
    bool written = false;
    LSTATUS status = Installation::WriteText(
        Installation::DriverKeyValue(name, Platform::Utf8ToUtf16(text.c_str(), text.size())), &written);
    ASSERT_EQ(status, 0) << Installation::RegistryErrorText(status);
}

ProgramResult InstallBuildInto(const std::string& prefix)
{
    return RunProgram(TOLVAR_CMAKE, {"--install", BuildFolder(), "--prefix", prefix});
}

namespace
{
// Beside the machine root, not in it: the group may change the machine root's entries, and
// the service starts nothing that lies where anyone but root could change it. Removed with
// the process, as the machine root is.
struct PrefixFolder
{
    const std::string path = MachineRoot() + "-installed";
    ~PrefixFolder()
    {
        if (!std::getenv("TOLVAR_KEEP_TEST_ROOT"))
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};
}

std::string InstalledPrefix()
{
    static const PrefixFolder folder;
    static const std::string prefix = folder.path;
    static const ProgramResult installed = InstallBuildInto(prefix);
    if (installed.ExitCode != 0)
    {
        ADD_FAILURE() << "cmake --install failed: " << installed.Output << installed.Errors;
        return {};
    }
    return prefix;
}

std::string InstalledSoftwareFolder()
{
    std::string prefix = InstalledPrefix();
    return prefix.empty() ? prefix : prefix + "/" + TOLVAR_SOFTWARE_DIR;
}

std::vector<std::string> StandInInstallation(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    for (const char* file : {Installation::kServerProgram, Installation::kReplacerProgram, Installation::kClientLibrary,
                             Installation::kAsioDriver, Installation::kDriverManifest})
    {
        const std::string path = folder + "/" + file;
        std::ofstream(path) << file << "\n";
        std::filesystem::permissions(path, std::filesystem::perms(0755));
        files.push_back(file);
    }
    return files;
}
}
