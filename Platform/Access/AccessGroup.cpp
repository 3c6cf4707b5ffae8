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
#include <mutex>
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

namespace
{
enum class Lookup
{
    Found,
    Absent,
    Failed,
};

// The group's id, looked up once a process: the group file is read at the first need, before a
// flood of connections can have taken the descriptors it needs, and a group's id does not change
// while a program runs. A lookup that failed (no descriptor or memory left) is tried again.
Lookup LookUpAccessGroup(gid_t* gid)
{
    static std::mutex lock;
    static std::string knownName;
    static gid_t knownId = 0;
    const std::string name = AccessGroupName();
    std::lock_guard<std::mutex> guard(lock);
    if (!knownName.empty() && knownName == name)
    {
        *gid = knownId;
        return Lookup::Found;
    }
    std::vector<char> buffer(4096);
    group entry;
    group* found = nullptr;
    int error;
    while ((error = getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (error == 0 && !found)
        return Lookup::Absent;
    // The C library answers "not found" with ENOENT or ESRCH, as its passwd and group files allow.
    if (error == ENOENT || error == ESRCH)
        return Lookup::Absent;
    if (error != 0)
        return Lookup::Failed;
    knownName = name;
    knownId = found->gr_gid;
    *gid = knownId;
    return Lookup::Found;
}
}

bool AccessGroupId(gid_t* gid)
{
    return LookUpAccessGroup(gid) == Lookup::Found;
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

bool EnsurePrivateFolder(const std::string& folder, std::string* error)
{
    std::string user, rest;
    if (BelowUsersFolder(folder, &user, &rest))
        return EnsureUserFolder(user, rest);
    std::string why;
    FileDescriptor opened{OpenCallersFolder(folder, true, &why)};
    if (!opened)
    {
        if (error)
            *error = why;
        errno = EACCES;
        return false;
    }
    return true;
}

bool EnsureOwnFolder(const std::string& folder, std::string* error)
{
    std::string why;
    if (!EnsurePrivateFolder(folder, &why))
    {
        *error = why.empty() ? "cannot make " + folder + ": " + std::strerror(errno) : why;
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

// Whether the process `pid` is in the group `gid` by its supplementary groups, as /proc reports
// them now; Unknown when its status cannot be read.
Membership ProcessIsInGroup(pid_t pid, gid_t gid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status)
        return Membership::Unknown;
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("Groups:", 0) != 0)
            continue;
        std::istringstream groups(line.substr(7));
        unsigned long id;
        while (groups >> id)
            if (id == gid)
                return Membership::Member;
        return Membership::Outsider;
    }
    return Membership::Unknown;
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

Membership AccessGroupMembership(const PeerIdentity& peer)
{
    if (peer.Uid == 0)
        return Membership::Member;
    gid_t gid;
    switch (LookUpAccessGroup(&gid))
    {
    case Lookup::Absent:
        return Membership::Outsider;
    case Lookup::Failed:
        return Membership::Unknown;
    case Lookup::Found:
        break;
    }
    if (peer.Gid == gid)
        return Membership::Member;
    if (peer.GroupsKnown)
        return std::find(peer.Groups.begin(), peer.Groups.end(), gid) != peer.Groups.end() ? Membership::Member
                                                                                           : Membership::Outsider;
    return ProcessIsInGroup(peer.Pid, gid);
}

bool IsInAccessGroup(const PeerIdentity& peer)
{
    return AccessGroupMembership(peer) == Membership::Member;
}
}
