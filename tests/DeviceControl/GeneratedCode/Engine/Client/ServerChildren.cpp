/*
 * Finds a process's server children by scanning the stat files under /proc, then kills that
 * snapshot and polls until each pid's entry disappears.
 */
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ServerChildren.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace TestSupport
{
std::vector<pid_t> ServerChildren()
{
    std::vector<pid_t> servers;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr)
    {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The name may itself hold parentheses, so it runs from the first "(" to the last ")".
        size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        // In "12 (Tesshub) S 7" the ")" is at 11, so reading starts at 13, giving state S and
        // parent 7.
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent;
        rest >> state >> parent;
        if (line.substr(open + 1, close - open - 1) == "Tesshub" && parent == getpid() && state != 'Z')
            servers.push_back(static_cast<pid_t>(std::stoi(entry->d_name)));
    }
    if (proc)
        closedir(proc);
    return servers;
}

void KillServers()
{
    std::vector<pid_t> servers = ServerChildren();
    for (pid_t server : servers)
        kill(server, SIGKILL);
    EXPECT_TRUE(Eventually([&] {
        // A zombie keeps its /proc entry until reaped, though ServerChildren already leaves it
        // out.
        for (pid_t server : servers)
            if (access(("/proc/" + std::to_string(server)).c_str(), F_OK) == 0)
                return false;
        return true;
    }));
}
}
