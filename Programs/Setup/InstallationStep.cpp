#include "Programs/Setup/InstallationStep.h"

#include "Programs/Setup/InstallationValues.h"
#include "Programs/Setup/ProgramSigning.h"
#include "Programs/Setup/RegistryTexts.h"
#include "Programs/Setup/SamePath.h"
#include "ASIO/Common/DriverIdentity.h"
#include "Platform/Access/AccessGroup.h"
#include "Platform/Com/ComClient.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <cstdio>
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
// folder's own name. The registry keeps the name as UTF-16, so it must be UTF-8: other bytes
// would be stored as a folder that does not exist.
std::string CheckFolderName(const std::string& softwareFolder)
{
    if (!Platform::IsUtf8(softwareFolder.data(), softwareFolder.size()))
        return "the installation folder's name is not UTF-8 text, which the registry cannot hold: " +
               Platform::ShowUtf8(softwareFolder);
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

// The default machine root is shared by every user and belongs to root; a private one belongs
// to whoever made it. Only its owner (or root) sets it up.
std::string CheckMachineRootRights()
{
    if (Platform::CallerOwnsMachineRoot())
        return {};
    uid_t owner = 0;
    Platform::MachineRootOwner(&owner);
    return "the machine root " + Platform::MachineRoot() + " belongs to " +
           (owner == 0 ? std::string("root") : "uid " + std::to_string(owner)) +
           ": run tolvar-setup as root, or set TOLVAR_ROOT to a folder of your own";
}

// The folders of the machine root, as root makes them: the machine's own, which root alone
// writes (the group reads and passes), and those shared with the group's members, where each
// adds entries of its own (each user's state, the programs' common data), sticky.
struct MachineFolder
{
    std::string Path;
    Platform::FolderUse Use;
};

std::vector<MachineFolder> MachineFolders()
{
    const std::string root = Platform::MachineRoot(), run = Platform::RunFolder();
    using Platform::FolderUse;
    return {{root, FolderUse::Machine},
            {root + "/log", FolderUse::Machine},
            {root + "/devices", FolderUse::Machine},
            {run, FolderUse::Machine},
            {run + "/pipe", FolderUse::Machine},
            {run + "/ks", FolderUse::Machine},
            {run + "/mutex", FolderUse::Machine},
            {root + "/users", FolderUse::Shared},
            {root + "/appdata", FolderUse::Shared}};
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Root and the access group own the machine root and its folders. A folder of another owner is
// left to its owner, unless root runs the step.
std::string PrepareMachineRoot(StepOutcome& outcome)
{
    gid_t group;
    if (!Platform::AccessGroupId(&group))
        return "the access group " + Platform::AccessGroupName() +
               " does not exist (TOLVAR_ACCESS_GROUP names another one)";
    for (const MachineFolder& folder : MachineFolders())
    {
        struct stat before;
        bool existed = stat(folder.Path.c_str(), &before) == 0;
        std::string error;
        if (!Platform::EnsureAccessFolder(folder.Path, &error, folder.Use))
            return error;
        struct stat info;
        if (stat(folder.Path.c_str(), &info) != 0)
            return "cannot read " + folder.Path;
        if (geteuid() == 0 && info.st_uid != 0)
        {
            if (chown(folder.Path.c_str(), 0, group) != 0)
                return "cannot give " + folder.Path + " to root and the group " + Platform::AccessGroupName();
            info.st_uid = 0;
        }
        const mode_t mode = folder.Use == Platform::FolderUse::Shared ? 03770 : 03750;
        if ((geteuid() == 0 || info.st_uid == geteuid()) && (info.st_mode & 07777) != mode)
        {
            if (chmod(folder.Path.c_str(), mode) != 0)
                return "cannot set the mode of " + folder.Path;
            info.st_mode = (info.st_mode & ~mode_t(07777)) | mode;
        }
        if (!existed || before.st_gid != info.st_gid || before.st_uid != info.st_uid ||
            (before.st_mode & 07777) != (info.st_mode & 07777))
            outcome.Changes.push_back((folder.Path == Platform::MachineRoot() ? "machine root " : "folder ") +
                                      folder.Path + ": group " + Platform::AccessGroupName() + ", mode " +
                                      ModeText(info.st_mode));
    }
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

// The ASIO driver's class as registered now; the error in words when the store cannot be read.
std::string ReadAsioClass(Platform::InprocServer& server, bool& registered)
{
    const LONG status = Platform::ReadInprocServer(CLSID_PellamASIO, &server);
    registered = status == ERROR_SUCCESS;
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND
               ? std::string()
               : "cannot read the ASIO driver's class: " + RegistryErrorText(status);
}

std::string RegisterAsioDriver(const std::string& softwareFolder, StepOutcome& outcome)
{
    static const char16_t kDescription[] = u"Tolvar X ASIO";
    std::u16string library = Wide(AsioDriverPath(softwareFolder));
    // Whole, not just naming the library: a registration an earlier run could not finish is
    // made again.
    Platform::InprocServer server;
    bool registered = false;
    if (std::string error = ReadAsioClass(server, registered); !error.empty())
        return error;
    if (registered && server.Path == library && server.Description == kDescription &&
        server.ThreadingModel == Platform::kInprocThreadingModel)
        return {};
    if (LONG status = Platform::RegisterInprocServer(CLSID_PellamASIO, library.c_str(), kDescription))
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
    // A store that cannot be read is no class to leave alone.
    Platform::InprocServer server;
    bool registered = false;
    if (std::string error = ReadAsioClass(server, registered); !error.empty())
        return error;
    // Another installation's class stays; one whose registration was cut short goes.
    if (!registered ||
        (!server.Path.empty() &&
         !SamePath(Platform::Utf16ToUtf8(server.Path.c_str(), server.Path.size()), AsioDriverPath(softwareFolder))))
        return {};
    if (LONG status = Platform::UnregisterInprocServer(CLSID_PellamASIO))
        return "cannot remove the ASIO driver's class: " + RegistryErrorText(status);
    outcome.Changes.push_back("removed the ASIO driver's class");
    return {};
}

// What a machine root set up for another installation holds is that installation's: taking any
// of it back (its values, its trust) would leave that installation broken. Refused before anything
// changes, naming the installation the root is set up for, with `other` set; a store that cannot be
// read is a failure of its own, not another installation.
std::string CheckRootNamesThisInstallation(const std::string& softwareFolder, bool& other)
{
    for (const RegistryText& value : InstallationValues(softwareFolder))
    {
        if (!value.IsPath || value.Name != u"SoftwarePath")
            continue;
        std::u16string named;
        LSTATUS status = ReadText(value, &named);
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_INVALID_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return "cannot read " + Describe(value) + ": " + RegistryErrorText(status);
        std::string folder = Platform::Utf16ToUtf8(named.c_str(), named.size());
        other = !SamePath(folder, softwareFolder);
        if (other)
            return "the machine root " + Platform::MachineRoot() + " is set up for another installation, " + folder +
                   ": nothing was taken back (its own tolvar-setup uninstall, or --prefix naming its prefix, takes it "
                   "back)";
    }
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
    outcome.Error = CheckRootNamesThisInstallation(softwareFolder, outcome.OtherInstallation);
    if (outcome.Error.empty())
        outcome.Error = UnregisterAsioDriver(softwareFolder, outcome);
    if (outcome.Error.empty())
        outcome.Error = RemoveValues(softwareFolder, outcome);
    if (outcome.Error.empty())
        outcome.Error = RemoveSignatures(softwareFolder, signedPrograms, outcome);
    return outcome;
}
}
