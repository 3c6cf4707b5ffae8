#include "Programs/Setup/InstallationStep.h"

#include "Programs/Setup/InstallationValues.h"
#include "Programs/Setup/ProgramSigning.h"
#include "Programs/Setup/RegistryTexts.h"
#include "ASIO/Common/DriverIdentity.h"
#include "Platform/Access/AccessGroup.h"
#include "Platform/Com/ComClient.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Installation
{
namespace
{
// The readers join SoftwarePath and a file name into at most 259 bytes.
constexpr size_t kMaxJoinedPath = 259;

std::u16string Wide(const std::string& text)
{
    return Platform::Utf8ToUtf16(text.c_str(), text.size());
}

std::string AsioDriverPath(const std::string& softwareFolder)
{
    return softwareFolder + "/" + kAsioDriver;
}

// The readers join the folder and a file name with '\', which the file layer takes as a
// separator, and quote the server's path on its command line: neither may stand in the
// folder's own name.
std::string CheckFolderName(const std::string& softwareFolder)
{
    if (softwareFolder.empty() || softwareFolder[0] != '/')
        return "the installation folder must be an absolute path: " + softwareFolder;
    if (softwareFolder.find_first_of("\\\"") != std::string::npos)
        return "the installation folder may not hold '\\' or '\"': " + softwareFolder;
    return {};
}

std::string CheckInstalledFiles(const std::string& softwareFolder)
{
    for (const char* file : {kServerProgram, kClientLibrary, kAsioDriver, kReplacerProgram, kDriverManifest})
    {
        std::string path = softwareFolder + "/" + file;
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return "no installation in " + softwareFolder + ": " + file + " is missing";
        if (path.size() > kMaxJoinedPath)
            return "the installation folder's path is too long for the registry's readers (" + path + ")";
    }
    return {};
}

// The default machine root is shared by every user and belongs to root.
std::string CheckMachineRootRights()
{
    if (Platform::MachineRootIsPrivate() || geteuid() == 0)
        return {};
    return "the machine root " + Platform::MachineRoot() +
           " belongs to root: run tolvar-setup as root, or set TOLVAR_ROOT to a folder of your own";
}

// Root and the access group own the machine root, mode 2770 (new files keep the group). A
// folder of another owner is left to its owner, unless root runs the step.
std::string PrepareMachineRoot(StepOutcome& outcome)
{
    const std::string root = Platform::MachineRoot();
    gid_t group;
    if (!Platform::AccessGroupId(&group))
        return "the access group " + Platform::AccessGroupName() +
               " does not exist (TOLVAR_ACCESS_GROUP names another one)";
    struct stat before;
    bool existed = stat(root.c_str(), &before) == 0;
    std::string error;
    if (!Platform::EnsureAccessFolder(root, &error))
        return error;
    struct stat info;
    if (stat(root.c_str(), &info) != 0)
        return "cannot read " + root;
    bool changed = !existed || before.st_gid != info.st_gid;
    if (geteuid() == 0 && (info.st_uid != 0 || info.st_gid != group))
    {
        if (chown(root.c_str(), 0, group) != 0)
            return "cannot give " + root + " to root and the group " + Platform::AccessGroupName();
        changed = true;
    }
    if ((geteuid() == 0 || info.st_uid == geteuid()) && (info.st_mode & 07777) != 02770)
    {
        if (chmod(root.c_str(), 02770) != 0)
            return "cannot set the mode of " + root;
        changed = true;
    }
    if (changed)
        outcome.Changes.push_back("machine root " + root + ": group " + Platform::AccessGroupName() + ", mode 2770");
    return {};
}

std::string WriteValues(const std::string& softwareFolder, StepOutcome& outcome)
{
    for (const RegistryText& value : InstallationValues(softwareFolder))
    {
        bool written = false;
        if (LSTATUS status = WriteText(value, &written))
            return "cannot write " + Describe(value) + ": " + RegistryErrorText(status);
        if (written)
            outcome.Changes.push_back("set " + Describe(value) + " = " +
                                      Platform::Utf16ToUtf8(value.Text.c_str(), value.Text.size()));
    }
    return {};
}

std::string RegisterAsioDriver(const std::string& softwareFolder, StepOutcome& outcome)
{
    std::u16string library = Wide(AsioDriverPath(softwareFolder));
    if (Platform::InprocServerPath(CLSID_PellamASIO) == library)
        return {};
    if (LONG status = Platform::RegisterInprocServer(CLSID_PellamASIO, library.c_str(), u"Tolvar X ASIO"))
        return "cannot register the ASIO driver's class: " + RegistryErrorText(status);
    outcome.Changes.push_back("registered the ASIO driver's class: " + AsioDriverPath(softwareFolder));
    return {};
}

std::string RemoveValues(const std::string& softwareFolder, StepOutcome& outcome)
{
    for (const RegistryText& value : InstallationValues(softwareFolder))
    {
        bool deleted = false;
        if (LSTATUS status = DeleteText(value, &deleted))
            return "cannot delete " + Describe(value) + ": " + RegistryErrorText(status);
        if (deleted)
            outcome.Changes.push_back("deleted " + Describe(value));
    }
    for (const KeyInView& key : InstallationKeys())
    {
        bool deleted = false;
        if (LSTATUS status = DeleteKeyIfEmpty(key, &deleted))
            return "cannot delete " + Describe(key) + ": " + RegistryErrorText(status);
        if (deleted)
            outcome.Changes.push_back("deleted " + Describe(key));
    }
    return {};
}

std::string UnregisterAsioDriver(const std::string& softwareFolder, StepOutcome& outcome)
{
    if (Platform::InprocServerPath(CLSID_PellamASIO) != Wide(AsioDriverPath(softwareFolder)))
        return {};
    if (LONG status = Platform::UnregisterInprocServer(CLSID_PellamASIO))
        return "cannot remove the ASIO driver's class: " + RegistryErrorText(status);
    outcome.Changes.push_back("removed the ASIO driver's class");
    return {};
}
}

StepOutcome Install(const std::string& softwareFolder, const std::vector<std::string>& signedPrograms)
{
    StepOutcome outcome;
    outcome.Error = CheckFolderName(softwareFolder);
    if (outcome.Error.empty())
        outcome.Error = CheckInstalledFiles(softwareFolder);
    if (outcome.Error.empty())
        outcome.Error = CheckMachineRootRights();
    if (outcome.Error.empty())
        outcome.Error = PrepareMachineRoot(outcome);
    if (outcome.Error.empty())
        outcome.Error = WriteValues(softwareFolder, outcome);
    if (outcome.Error.empty())
        outcome.Error = RegisterAsioDriver(softwareFolder, outcome);
    if (outcome.Error.empty())
        outcome.Error = SignPrograms(softwareFolder, signedPrograms, outcome);
    return outcome;
}

StepOutcome Uninstall(const std::string& softwareFolder, const std::vector<std::string>& signedPrograms)
{
    StepOutcome outcome;
    outcome.Error = CheckFolderName(softwareFolder);
    if (outcome.Error.empty())
        outcome.Error = CheckMachineRootRights();
    // Without a machine root there is nothing to take back (and opening the store would make one).
    struct stat info;
    if (!outcome.Error.empty() || stat(Platform::MachineRoot().c_str(), &info) != 0)
        return outcome;
    outcome.Error = UnregisterAsioDriver(softwareFolder, outcome);
    if (outcome.Error.empty())
        outcome.Error = RemoveValues(softwareFolder, outcome);
    if (outcome.Error.empty())
        outcome.Error = RemoveSignatures(softwareFolder, signedPrograms, outcome);
    return outcome;
}
}
