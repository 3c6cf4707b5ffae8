#include "tests/support/Installation.h"

#include "Programs/Setup/InstallationStep.h"
#include "Programs/Setup/InstallationValues.h"
#include "Programs/Setup/RegistryTexts.h"
#include "Platform/Text/TextConversion.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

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

std::string InstalledPrefix()
{
    static const std::string prefix = MachineRoot() + "/installed";
    static const ProgramResult installed = RunProgram(TOLVAR_CMAKE, {"--install", BuildFolder(), "--prefix", prefix});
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
}
