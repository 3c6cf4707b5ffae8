#include "Platform/Core/MachineRoot.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
constexpr const char* kDefaultRoot = "/var/lib/tolvar";
constexpr const char* kDefaultRunFolder = "/run/tolvar";

// The first by name of the user's own folders "<uid>.<tag>" in `users`; empty when it has none.
std::string FirstOwnBeside(const std::string& users, const std::string& name, uid_t uid)
{
    DIR* listing = opendir(users.c_str());
    if (!listing)
        return {};
    std::string first;
    const std::string prefix = name + ".";
    while (dirent* entry = readdir(listing))
    {
        std::string candidate = entry->d_name;
        struct stat info;
        if (candidate.size() > prefix.size() && candidate.compare(0, prefix.size(), prefix) == 0 &&
            (first.empty() || candidate < first) &&
            fstatat(dirfd(listing), candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == uid)
            first = candidate;
    }
    closedir(listing);
    return first;
}

// The user's folder in the machine root's shared users/. Anyone in the access group can make an
// entry at any name there, and only its maker or root can take it away: where another account
// holds "<uid>", the user's state goes to a folder of its own beside it, "<uid>.<tag>" (the tag
// drawn at random), which nobody else can hold, found again by its owner; the first by name
// where two came about at once. Root replaces whatever stands at its own name.
std::string UsersFolderOf(const std::string& users, uid_t uid)
{
    const std::string name = std::to_string(uid), named = users + "/" + name;
    struct stat info;
    bool held = lstat(named.c_str(), &info) == 0;
    if (uid == 0 || (held && info.st_uid == uid))
        return named;
    std::string beside = FirstOwnBeside(users, name, uid);
    if (!beside.empty() || !held)
        return beside.empty() ? named : users + "/" + beside;
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return named; // refused where it is used, with the reason
    char tag[2 * sizeof bytes + 1];
    for (size_t i = 0; i < sizeof bytes; ++i)
        std::snprintf(tag + 2 * i, 3, "%02x", bytes[i]);
    mkdir((named + "." + tag).c_str(), 0700);
    beside = FirstOwnBeside(users, name, uid);
    return beside.empty() ? named : users + "/" + beside;
}
}

bool MachineRootIsPrivate()
{
    const char* root = std::getenv("TOLVAR_ROOT");
    return root && *root;
}

std::string MachineRoot()
{
    return MachineRootIsPrivate() ? std::getenv("TOLVAR_ROOT") : kDefaultRoot;
}

bool AnchorMachineRoot(std::vector<std::string>& environment)
{
    constexpr std::string_view kName = "TOLVAR_ROOT=";
    for (std::string& entry : environment)
    {
        if (entry.compare(0, kName.size(), kName) != 0 || entry.size() == kName.size() || entry[kName.size()] == '/')
            continue;
        char* current = getcwd(nullptr, 0);
        if (!current)
            return false;
        entry.insert(kName.size(), std::string(current) + (current[1] ? "/" : ""));
        std::free(current);
    }
    return true;
}

bool MachineRootOwner(uid_t* owner)
{
    struct stat info;
    if (stat(MachineRoot().c_str(), &info) != 0)
        return false;
    *owner = info.st_uid;
    return true;
}

bool CallerOwnsMachineRoot()
{
    uid_t owner;
    if (geteuid() == 0)
        return true;
    return MachineRootOwner(&owner) ? owner == geteuid() : MachineRootIsPrivate();
}

std::string RunFolder()
{
    return MachineRootIsPrivate() ? MachineRoot() + "/run" : kDefaultRunFolder;
}

std::string UserStateFolder()
{
    if (MachineRootIsPrivate())
        return UsersFolderOf(MachineRoot() + "/users", getuid());
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return std::string(config) + "/tolvar";
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
    {
        passwd entry;
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
            return std::string(found->pw_dir) + "/.config/tolvar";
        return {}; // no home at all: nowhere to keep a user's state
    }
    return std::string(home) + "/.config/tolvar";
}

std::string UserRunFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!MachineRootIsPrivate() && runtime && *runtime == '/')
        return std::string(runtime) + "/tolvar";
    std::string state = UserStateFolder();
    return state.empty() ? state : state + "/run";
}
}
