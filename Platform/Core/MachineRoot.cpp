#include "Platform/Core/MachineRoot.h"

#include <cstdlib>
#include <string>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
constexpr const char* kDefaultRoot = "/var/lib/tolvar";
constexpr const char* kDefaultRunFolder = "/run/tolvar";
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
        return MachineRoot() + "/users/" + std::to_string(getuid());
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
