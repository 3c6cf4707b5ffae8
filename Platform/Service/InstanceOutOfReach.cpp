#include "Platform/Service/InstanceOutOfReach.h"

#include "Platform/Core/MachineRoot.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace Platform
{
namespace
{
// The folder's real path, however it is spelled (a trailing slash, "//", "..", a link on the way);
// `base` is the folder a relative path starts from. Empty when it does not exist.
std::string Resolved(const std::string& path, const std::string& base = "")
{
    std::string whole = path.empty() || path[0] == '/' || base.empty() ? path : base + "/" + path;
    char real[PATH_MAX];
    return realpath(whole.c_str(), real) ? std::string(real) : std::string();
}

// The processes that hold a whole-file lock for writing (flock's exclusive lock), from the
// kernel's table of locks.
std::vector<std::string> ExclusiveFlockHolders()
{
    std::vector<std::string> holders;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
    {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:2d:5678 0 EOF"; a waiter's line has "->" after the number.
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid;
        if (fields >> number >> kind >> advisory >> access >> pid && kind == "FLOCK" && access == "WRITE")
            holders.push_back(pid);
    }
    return holders;
}

// Whether the process runs as root, its real user too: a member's process that took a lock and
// then started a setuid-root program holds the lock on with root's effective user (and a /proc
// folder of root's), but the real user stays the member's.
bool RunByRoot(const std::string& pid)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Uid:", 0) == 0)
        {
            std::istringstream ids(line.substr(4));
            unsigned long real = 1, effective = 1;
            return ids >> real >> effective && real == 0 && effective == 0;
        }
    return false;
}

// Whether the process was started for the private machine root at the real path `root` (its
// TOLVAR_ROOT, however spelled): a member may have moved that root's run folder anywhere on its
// file system, out of the root too.
bool StartedFor(const std::string& pid, const std::string& root)
{
    if (!MachineRootIsPrivate() || root.empty())
        return false;
    std::ifstream environment("/proc/" + pid + "/environ", std::ios::binary);
    const std::string variable = "TOLVAR_ROOT=";
    for (std::string entry; std::getline(environment, entry, '\0');)
        if (entry.rfind(variable, 0) == 0)
            return Resolved(entry.substr(variable.size()), "/proc/" + pid + "/cwd") == root;
    return false;
}

// Whether the process has the file open whose path is below `root` and ends with `ending`.
bool HoldsOpen(const std::string& pid, const std::string& root, const std::string& ending)
{
    const std::string folder = "/proc/" + pid + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    bool found = false;
    while (dirent* entry = descriptors && !found ? readdir(descriptors) : nullptr)
    {
        char target[4096];
        ssize_t length = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const std::string path(target, static_cast<size_t>(length));
        found = path.size() > root.size() + ending.size() && path.compare(0, root.size(), root) == 0 &&
                path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
    }
    if (descriptors)
        closedir(descriptors);
    return found;
}
}

bool InstanceRunsOutOfReach(const std::string& name)
{
    // Open files are named by their real paths: the root is compared as one too.
    const std::string root = Resolved(MachineRoot()), lock = "/" + name + ".lock";
    if (root.empty())
        return false;
    for (const std::string& pid : ExclusiveFlockHolders())
        if (RunByRoot(pid) && HoldsOpen(pid, StartedFor(pid, root) ? std::string() : root + "/", lock))
            return true;
    return false;
}
}
