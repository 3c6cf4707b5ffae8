#include "Programs/Setup/ProgramSigning.h"

#include "Platform/Service/Signatures.h"
#include "Platform/Service/TrustFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Installation
{
namespace
{
std::string InstallationKeyPath()
{
    return Platform::TrustedKeysFolder() + "/installation.pub";
}

// The content of a file, or nothing when it is missing, a link, or larger than `limit`.
Platform::Bytes ReadIfThere(const std::string& path, size_t limit)
{
    std::string reason;
    Platform::Bytes content;
    if (!Platform::ReadUnfollowed(path, limit, &content, &reason))
        content.clear();
    return content;
}

// The installation's public key, when there is one.
bool ReadInstallationKey(Platform::PublicKey* key)
{
    std::string reason;
    return Platform::ReadPublicKey(InstallationKeyPath(), key, &reason);
}

// The trusted keys' folder is root's and writable by nobody else, whatever the machine root
// around it.
std::string PrepareTrustedKeysFolder(StepOutcome& outcome)
{
    const std::string folder = Platform::TrustedKeysFolder();
    struct stat info;
    bool existed = lstat(folder.c_str(), &info) == 0;
    if (!existed && mkdir(folder.c_str(), 0755) != 0)
        return "cannot make " + folder + ": " + std::strerror(errno);
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return folder + " is not a folder";
    bool changed = !existed;
    if (info.st_uid != 0 || info.st_gid != 0)
    {
        if (lchown(folder.c_str(), 0, 0) != 0)
            return "cannot take " + folder + " over: " + std::strerror(errno);
        changed = true;
    }
    // Also drops the set-group-id bit it took from the machine root.
    if ((info.st_mode & 07777) != 0755)
    {
        if (chmod(folder.c_str(), 0755) != 0)
            return "cannot set the mode of " + folder + ": " + std::strerror(errno);
        changed = true;
    }
    if (changed)
        outcome.Changes.push_back("trusted keys " + folder + ": root's, mode 0755");
    return {};
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// A program's signature names it by its file name in the installation folder.
std::string RoleOf(const std::string& program)
{
    return program.substr(program.rfind('/') + 1);
}

// A signature in the earlier form, of the bytes alone, is not: the program is signed anew.
bool SignedBy(const std::string& program, const Platform::PublicKey& key)
{
    Platform::Bytes signature = ReadIfThere(Platform::KeySignaturePath(program, key), Platform::kSignatureFileSize);
    Platform::Bytes content = ReadIfThere(program, Platform::kLargestSignedFile);
    return Platform::CheckSignature(signature, Platform::ProgramMessage(RoleOf(program), content), {key}) ==
           Platform::SignatureVerdict::Valid;
}

std::string SignProgram(const std::string& program, const Platform::KeyPair& key, StepOutcome& outcome)
{
    std::string fault;
    Platform::FileDescriptor file = Platform::OpenUnfollowed(AT_FDCWD, program, &fault);
    if (file)
        fault = Platform::OwnershipFault(file.Get(), Platform::Owners::Root);
    Platform::Bytes content;
    if (fault.empty() && !Platform::ReadWhole(file.Get(), &content, Platform::kLargestSignedFile))
        fault = "cannot be read whole";
    if (!fault.empty())
        return "will not sign " + program + ": " + fault;
    std::string error;
    if (!Platform::ReplaceFile(Platform::KeySignaturePath(program, key.Public()),
                               key.Sign(Platform::ProgramMessage(RoleOf(program), content)), 0644, &error))
        return error;
    outcome.Changes.push_back("signed " + program);
    return {};
}

// Removes the signatures by `key` (an earlier version wrote them as "<program>.sig"): only
// those that this machine root's step made, never another root's.
std::string RemoveSignaturesBy(const std::string& softwareFolder, const std::vector<std::string>& programs,
                               const Platform::PublicKey& key, StepOutcome& outcome)
{
    for (const std::string& name : programs)
    {
        const std::string program = softwareFolder + "/" + name;
        Platform::Bytes earlier = ReadIfThere(program + ".sig", Platform::kSignatureFileSize);
        bool earlierIsOurs =
            earlier.size() == Platform::kSignatureFileSize && std::equal(key.begin(), key.end(), earlier.begin());
        for (const std::string& signature :
             {Platform::KeySignaturePath(program, key), earlierIsOurs ? program + ".sig" : std::string()})
        {
            if (signature.empty())
                continue;
            if (unlink(signature.c_str()) == 0)
                outcome.Changes.push_back("removed " + signature);
            else if (errno != ENOENT)
                return "cannot remove " + signature + ": " + std::strerror(errno);
        }
    }
    return {};
}
}

std::vector<std::string> SignedPrograms()
{
    std::vector<std::string> programs;
    std::istringstream names(TOLVAR_SIGNED_PROGRAMS);
    for (std::string name; std::getline(names, name, ',');)
        programs.push_back(name);
    return programs;
}

std::string SignPrograms(const std::string& softwareFolder, const std::vector<std::string>& programs,
                         StepOutcome& outcome)
{
    if (programs.empty())
        return {};
    Platform::PublicKey current;
    bool signedAlready = ReadInstallationKey(&current);
    for (const std::string& program : programs)
        signedAlready = signedAlready && SignedBy(softwareFolder + "/" + program, current);
    if (signedAlready)
        return {};
    if (geteuid() != 0)
    {
        outcome.Notices.push_back(Joined(programs) +
                                  ": not signed with a key this machine root trusts (only root signs; the "
                                  "service starts none of them until tolvar-setup install runs as root)");
        return {};
    }
    if (std::string error = PrepareTrustedKeysFolder(outcome); !error.empty())
        return error;
    // This root's earlier key goes with its signatures; other roots' stay as they are.
    if (ReadInstallationKey(&current))
        if (std::string error = RemoveSignaturesBy(softwareFolder, programs, current, outcome); !error.empty())
            return error;

    // Without the secret half of the key they carry, every program is signed anew.
    Platform::KeyPair key;
    for (const std::string& program : programs)
        if (std::string error = SignProgram(softwareFolder + "/" + program, key, outcome); !error.empty())
            return error;
    std::string error;
    if (!Platform::ReplaceFile(InstallationKeyPath(), Platform::Bytes(key.Public().begin(), key.Public().end()), 0644,
                               &error))
        return error;
    outcome.Changes.push_back("trusted the installation's key " + InstallationKeyPath());
    return {};
}

std::string RemoveSignatures(const std::string& softwareFolder, const std::vector<std::string>& programs,
                             StepOutcome& outcome)
{
    Platform::PublicKey key;
    if (!ReadInstallationKey(&key))
        return {};
    if (geteuid() != 0)
    {
        struct stat info;
        for (const std::string& program : programs)
            if (lstat(Platform::KeySignaturePath(softwareFolder + "/" + program, key).c_str(), &info) == 0)
            {
                outcome.Notices.push_back("signatures left in " + softwareFolder + " (only root removes them)");
                break;
            }
        return {};
    }
    if (std::string error = RemoveSignaturesBy(softwareFolder, programs, key, outcome); !error.empty())
        return error;
    if (unlink(InstallationKeyPath().c_str()) != 0)
        return "cannot remove " + InstallationKeyPath() + ": " + std::strerror(errno);
    outcome.Changes.push_back("removed the installation's key " + InstallationKeyPath());
    return {};
}
}
