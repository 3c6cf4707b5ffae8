#include "Programs/Setup/SignatureRecord.h"

#include "Platform/Access/ProgramPlace.h"
#include "Platform/Service/TrustFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace Installation
{
namespace
{
// A list of more entries than this is not one the step wrote.
constexpr size_t kLargestList = size_t(1) << 20;

std::string ListPath()
{
    return Platform::TrustedKeysFolder() + "/installation.signatures";
}

std::string LockPath()
{
    return Platform::TrustedKeysFolder() + "/installation.lock";
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// A file that ReplaceFile staged for `name` ("<name>.XXXXXX") and never renamed, a write killed
// halfway.
bool IsStagedFor(const std::string& entry, const std::string& name)
{
    if (entry.size() != name.size() + 7 || entry.compare(0, name.size(), name) != 0 || entry[name.size()] != '.')
        return false;
    return std::all_of(entry.begin() + static_cast<long>(name.size()) + 1, entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the staged files of `names` in `folder`; a folder that is gone holds none.
std::string RemoveStaged(const std::string& folder, const std::set<std::string>& names, StepOutcome* outcome)
{
    DIR* entries = opendir(folder.c_str());
    if (!entries)
        return errno == ENOENT || errno == ENOTDIR ? std::string()
                                                   : "cannot list " + folder + ": " + std::strerror(errno);
    std::vector<std::string> staged;
    while (dirent* entry = readdir(entries))
        for (const std::string& name : names)
            if (IsStagedFor(entry->d_name, name))
                staged.push_back(folder + "/" + entry->d_name);
    closedir(entries);
    for (const std::string& path : staged)
    {
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return "cannot remove " + path + ": " + std::strerror(errno);
        if (outcome)
            outcome->Changes.push_back("removed " + path);
    }
    return {};
}
}

SignatureRecord::SignatureRecord(std::vector<std::string> programs) : mPrograms(std::move(programs)) {}

std::string SignatureRecord::Open()
{
    // The lock is a file only root may open: a lock on anything the access group's members can
    // read (the folder, the list) could be taken by one of them, and keep root's step waiting.
    const std::string folder = Platform::TrustedKeysFolder(), lock = LockPath();
    mLock = Platform::FileDescriptor(open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // No folder (or none of the step's making) holds no list.
    if (!mLock)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP
                   ? std::string()
                   : "cannot open " + lock + ": " + std::strerror(errno);
    if (std::string fault = Platform::OwnershipFault(mLock.Get(), Platform::Owners::Root); !fault.empty())
        return lock + ": " + fault;
    while (flock(mLock.Get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return "cannot lock " + lock + ": " + std::strerror(errno);
    // An uninstallation that held it before may have removed it, and the folder, meanwhile.
    struct stat held, there;
    if (fstat(mLock.Get(), &held) != 0 || lstat(lock.c_str(), &there) != 0 || held.st_dev != there.st_dev ||
        held.st_ino != there.st_ino)
    {
        mLock = Platform::FileDescriptor();
        return {};
    }

    Platform::Bytes content;
    std::string reason;
    struct stat info;
    if (lstat(ListPath().c_str(), &info) == 0 && !Platform::ReadUnfollowed(ListPath(), kLargestList, &content, &reason))
        return "cannot read " + ListPath() + ": " + reason;
    // Paths, each ended by a zero: a folder's name may hold any other byte.
    for (auto from = content.begin(); from != content.end();)
    {
        auto end = std::find(from, content.end(), 0);
        std::string path(from, end);
        if (IsSignatureOfOurs(path))
            mListed.insert(path);
        from = end == content.end() ? end : end + 1;
    }
    return RemoveStaged(folder, {NameOf(ListPath()), "installation.pub"}, nullptr);
}

bool SignatureRecord::IsSignatureOfOurs(const std::string& path) const
{
    // "<folder>/<program>.<16 hexadecimal digits>.sig", for a program of ours.
    const std::string name = NameOf(path);
    if (path.empty() || path[0] != '/' || name.size() < 22 || name.compare(name.size() - 4, 4, ".sig") != 0)
        return false;
    const std::string program = name.substr(0, name.size() - 21), id = name.substr(name.size() - 20, 16);
    return name[program.size()] == '.' && std::find(mPrograms.begin(), mPrograms.end(), program) != mPrograms.end() &&
           std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool SignatureRecord::Held() const
{
    return bool(mLock);
}

std::string SignatureRecord::Write(const std::set<std::string>& signatures)
{
    if (signatures == mListed)
        return {};
    std::string error;
    if (signatures.empty())
    {
        if (unlink(ListPath().c_str()) != 0 && errno != ENOENT)
            return "cannot remove " + ListPath() + ": " + std::strerror(errno);
    }
    else
    {
        Platform::Bytes content;
        for (const std::string& path : signatures)
        {
            content.insert(content.end(), path.begin(), path.end());
            content.push_back(0);
        }
        if (!Platform::ReplaceFile(ListPath(), content, 0644, &error))
            return error;
    }
    mListed = signatures;
    return {};
}

std::string SignatureRecord::Add(const std::vector<std::string>& signatures)
{
    std::set<std::string> listed = mListed;
    for (const std::string& path : signatures)
        if (IsSignatureOfOurs(path))
            listed.insert(path);
    return Write(listed);
}

std::string SignatureRecord::Remove(const std::set<std::string>& signatures, const std::set<std::string>& kept,
                                    StepOutcome& outcome)
{
    std::set<std::string> folders;
    for (const std::string& path : signatures)
    {
        folders.insert(FolderOf(path));
        if (kept.count(path))
            continue;
        if (unlink(path.c_str()) == 0)
            outcome.Changes.push_back("removed " + path);
        else if (errno != ENOENT && errno != ENOTDIR)
            return "cannot remove " + path + ": " + std::strerror(errno);
    }
    for (const std::string& folder : folders)
    {
        std::set<std::string> names;
        for (const std::string& path : signatures)
            if (FolderOf(path) == folder)
                names.insert(NameOf(path));
        if (std::string error = RemoveStaged(folder, names, &outcome); !error.empty())
            return error;
    }
    return {};
}

std::string SignatureRecord::KeepOnly(const std::vector<std::string>& kept, StepOutcome& outcome)
{
    std::set<std::string> keep(kept.begin(), kept.end()), all = mListed;
    all.insert(keep.begin(), keep.end());
    if (std::string error = Remove(all, keep, outcome); !error.empty())
        return error;
    return Write(keep);
}

std::string SignatureRecord::RemoveAll(StepOutcome& outcome)
{
    if (std::string error = Remove(mListed, {}, outcome); !error.empty())
        return error;
    if (std::string error = Write({}); !error.empty())
        return error;
    // Still held: a step waiting for it finds it gone, and makes the folder anew.
    if (mLock && unlink(LockPath().c_str()) != 0 && errno != ENOENT)
        return "cannot remove " + LockPath() + ": " + std::strerror(errno);
    return {};
}
}
