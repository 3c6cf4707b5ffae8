#include "Programs/Setup/ProgramSigning.h"

#include "Platform/Service/Signatures.h"
#include "Programs/Setup/SignatureRecord.h"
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
    // Another step of this machine root may make it meanwhile.
    if (!existed && mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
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

// The signatures of `programs` (file names in `softwareFolder`) by `key`, as the step names them.
std::vector<std::string> SignaturesBy(const std::string& softwareFolder, const std::vector<std::string>& programs,
                                      const Platform::PublicKey& key)
{
    std::vector<std::string> signatures;
    for (const std::string& name : programs)
        signatures.push_back(Platform::KeySignaturePath(softwareFolder + "/" + name, key));
    return signatures;
}

// Removes the signatures by `key` that an earlier version wrote as "<program>.sig": only those
// of this machine root's key, never another root's (or one made with tolvar-sign).
std::string RemoveEarlierSignaturesBy(const std::string& softwareFolder, const std::vector<std::string>& programs,
                                      const Platform::PublicKey& key, StepOutcome& outcome)
{
    for (const std::string& name : programs)
    {
        const std::string signature = softwareFolder + "/" + name + ".sig";
        Platform::Bytes earlier = ReadIfThere(signature, Platform::kSignatureFileSize);
        if (earlier.size() != Platform::kSignatureFileSize || !std::equal(key.begin(), key.end(), earlier.begin()))
            continue;
        if (unlink(signature.c_str()) == 0)
            outcome.Changes.push_back("removed " + signature);
        else if (errno != ENOENT)
            return "cannot remove " + signature + ": " + std::strerror(errno);
    }
    return {};
}

// Whether each of `programs` carries a valid signature by the installation's key, which is then
// `key`.
bool AllSignedByTheInstallationKey(const std::string& softwareFolder, const std::vector<std::string>& programs,
                                   Platform::PublicKey* key)
{
    bool signedAlready = ReadInstallationKey(key);
    for (const std::string& program : programs)
        signedAlready = signedAlready && SignedBy(softwareFolder + "/" + program, *key);
    return signedAlready;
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
    if (geteuid() != 0)
    {
        if (!AllSignedByTheInstallationKey(softwareFolder, programs, &current))
            outcome.Notices.push_back(Joined(programs) +
                                      ": not signed with a key this machine root trusts (only root signs; the "
                                      "service starts none of them until tolvar-setup install runs as root)");
        return {};
    }
    SignatureRecord record(programs);
    // The folder is made again when an uninstallation of this machine root removed it meanwhile.
    for (int tries = 0; !record.Held(); ++tries)
    {
        if (std::string error = PrepareTrustedKeysFolder(outcome); !error.empty())
            return error;
        if (std::string error = record.Open(); !error.empty())
            return error;
        if (!record.Held() && tries == 3)
            return "cannot hold " + Platform::TrustedKeysFolder() + ": it is removed again and again";
    }
    if (AllSignedByTheInstallationKey(softwareFolder, programs, &current))
        return record.KeepOnly(SignaturesBy(softwareFolder, programs, current), outcome);

    // Without the secret half of the key they carry, every program is signed anew. The new
    // signatures, and those of the key they replace, are listed before the first is written, so
    // that none is left behind whenever the step ends.
    const bool replacing = ReadInstallationKey(&current);
    Platform::KeyPair key;
    const std::vector<std::string> signatures = SignaturesBy(softwareFolder, programs, key.Public());
    std::vector<std::string> listed = signatures;
    if (replacing)
        for (const std::string& replaced : SignaturesBy(softwareFolder, programs, current))
            listed.push_back(replaced);
    if (std::string error = record.Add(listed); !error.empty())
        return error;
    for (const std::string& program : programs)
        if (std::string error = SignProgram(softwareFolder + "/" + program, key, outcome); !error.empty())
            return error;
    std::string error;
    if (!Platform::ReplaceFile(InstallationKeyPath(), Platform::Bytes(key.Public().begin(), key.Public().end()), 0644,
                               &error))
        return error;
    outcome.Changes.push_back("trusted the installation's key " + InstallationKeyPath());
    // The replaced key's signatures go once the new key is trusted: the programs pass the check
    // all along. Other machine roots' stay as they are.
    if (replacing)
        if (std::string error = RemoveEarlierSignaturesBy(softwareFolder, programs, current, outcome); !error.empty())
            return error;
    return record.KeepOnly(signatures, outcome);
}

std::string RemoveSignatures(const std::string& softwareFolder, const std::vector<std::string>& programs,
                             StepOutcome& outcome)
{
    Platform::PublicKey key;
    const bool haveKey = ReadInstallationKey(&key);
    if (geteuid() != 0)
    {
        struct stat info;
        for (const std::string& signature :
             haveKey ? SignaturesBy(softwareFolder, programs, key) : std::vector<std::string>())
            if (lstat(signature.c_str(), &info) == 0)
            {
                outcome.Notices.push_back("signatures left in " + softwareFolder + " (only root removes them)");
                break;
            }
        return {};
    }
    SignatureRecord record(programs);
    if (std::string error = record.Open(); !error.empty())
        return error;
    // The key goes first, its signatures listed: a signature without it passes no check, and one
    // left by a step ended here is the next run's to take back.
    if (haveKey)
    {
        if (std::string error = record.Add(SignaturesBy(softwareFolder, programs, key)); !error.empty())
            return error;
        if (unlink(InstallationKeyPath().c_str()) != 0)
            return "cannot remove " + InstallationKeyPath() + ": " + std::strerror(errno);
        outcome.Changes.push_back("removed the installation's key " + InstallationKeyPath());
        if (std::string error = RemoveEarlierSignaturesBy(softwareFolder, programs, key, outcome); !error.empty())
            return error;
    }
    if (std::string error = record.RemoveAll(outcome); !error.empty())
        return error;
    // The folder the step made goes with its last file; keys of the administrator's keep it.
    if (rmdir(Platform::TrustedKeysFolder().c_str()) == 0)
        outcome.Changes.push_back("removed " + Platform::TrustedKeysFolder());
    return {};
}
}
