#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/MachineRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
std::string AccessGroupName()
{
    const char* name = std::getenv("TOLVAR_ACCESS_GROUP");
    return name && *name ? name : "audio";
}

bool AccessGroupId(gid_t* gid)
{
    char buffer[4096];
    group entry;
    group* found = nullptr;
    if (getgrnam_r(AccessGroupName().c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    *gid = found->gr_gid;
    return true;
}

namespace
{
// Creates the folder and its missing parents, each new one with exactly `mode` (mkdir alone
// lets the umask take rights away). Folders that exist keep their owner and mode. False with
// errno set when one cannot be made.
bool CreateFolders(const std::string& folder, mode_t mode)
{
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1))
    {
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), mode) == 0)
            chmod(part.c_str(), mode);
        else if (errno != EEXIST)
            return false;
        if (at == std::string::npos)
            return true;
    }
}
}

namespace
{
// The levels of `folder` below <machine root>/users/<uid>, when it lies there; false otherwise.
bool BelowUsersFolder(const std::string& folder, std::string* user, std::string* rest)
{
    const std::string users = MachineRoot() + "/users/";
    if (!MachineRootIsPrivate() || folder.compare(0, users.size(), users) != 0)
        return false;
    std::string below = folder.substr(users.size());
    size_t split = below.find('/');
    *user = below.substr(0, split);
    *rest = split == std::string::npos ? "" : below.substr(split + 1);
    return !user->empty();
}

// The user's folder in the machine's users/ and the levels below it, made the user's own.
bool EnsureUserFolder(const std::string& user, const std::string& rest)
{
    std::string error;
    const std::string users = MachineRoot() + "/users";
    FileDescriptor shared{OpenAccessFolder(users, &error, FolderUse::Shared)};
    FileDescriptor current{shared ? OpenOwnFolderAt(shared.Get(), users, user, &error, 0700) : -1};
    for (size_t from = 0; current && from < rest.size();)
    {
        size_t to = std::min(rest.find('/', from), rest.size());
        std::string name = rest.substr(from, to - from);
        from = to + 1;
        if (name.empty())
            continue;
        if (mkdirat(current.Get(), name.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        current = FileDescriptor(openat(current.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return bool(current);
}
}

bool EnsurePrivateFolder(const std::string& folder)
{
    std::string user, rest;
    if (BelowUsersFolder(folder, &user, &rest))
        return EnsureUserFolder(user, rest);
    // Parents stay open to the other users; the folder itself is the user's alone.
    size_t split = folder.rfind('/');
    if (folder.empty() || (split != std::string::npos && split > 0 && !CreateFolders(folder.substr(0, split), 0755)))
        return false;
    struct stat info;
    return (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && stat(folder.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

bool EnsureOwnFolder(const std::string& folder, std::string* error)
{
    if (!EnsurePrivateFolder(folder))
    {
        *error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 022) != 0)
    {
        *error = folder + " is not a folder of this user's own";
        return false;
    }
    return true;
}

namespace
{
#ifndef SO_PEERGROUPS
constexpr int SO_PEERGROUPS = 59;
#endif

// The peer's supplementary groups as recorded at connect; false where the kernel has none.
bool GetPeerGroups(int socket, std::vector<gid_t>& groups)
{
    socklen_t size = 0;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        groups.resize(size / sizeof(gid_t));
        if (getsockopt(socket, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0)
        {
            groups.resize(size / sizeof(gid_t));
            return true;
        }
        if (errno != ERANGE)
            return false; // ENOPROTOOPT: an older kernel
    }
    return false;
}

// The supplementary groups of the process `pid`, as /proc reports them now.
bool ProcessIsInGroup(pid_t pid, gid_t gid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("Groups:", 0) != 0)
            continue;
        std::istringstream groups(line.substr(7));
        unsigned long id;
        while (groups >> id)
            if (id == gid)
                return true;
    }
    return false;
}
}

bool GetPeerIdentity(int socket, PeerIdentity* peer)
{
    ucred credentials;
    socklen_t size = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    peer->Pid = credentials.pid;
    peer->Uid = credentials.uid;
    peer->Gid = credentials.gid;
    peer->GroupsKnown = GetPeerGroups(socket, peer->Groups);
    return true;
}

bool IsTrustedServer(const PeerIdentity& peer)
{
    return peer.Uid == 0 || peer.Uid == geteuid();
}

std::string UntrustedServerText(const PeerIdentity& peer)
{
    return "its server runs as uid " + std::to_string(peer.Uid) + ", neither root nor this account";
}

bool IsInAccessGroup(const PeerIdentity& peer)
{
    if (peer.Uid == 0)
        return true;
    gid_t gid;
    if (!AccessGroupId(&gid))
        return false;
    if (peer.Gid == gid)
        return true;
    if (peer.GroupsKnown)
        return std::find(peer.Groups.begin(), peer.Groups.end(), gid) != peer.Groups.end();
    return ProcessIsInGroup(peer.Pid, gid);
}
}
