// A long-lived program started by the program starts under test: it writes beside the file that
// START_PROBE_REPORT names (or its first argument, where its starter gives it a clean environment)
// what it holds of its starter (its process session and group, its
// working folder and machine root, each descriptor it has and what it leads to), one report a start, and then
// runs until it is ended (at most a minute).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* reportPath = std::getenv("START_PROBE_REPORT");
    if (!reportPath && argc > 1)
        reportPath = argv[1];
    if (!reportPath)
        return 2;
    std::string report = "pid " + std::to_string(getpid()) + "\nsession " + std::to_string(getsid(0)) + "\ngroup " +
                         std::to_string(getpgrp()) + "\n";
    char folder[PATH_MAX];
    report += std::string("folder ") + (getcwd(folder, sizeof folder) ? folder : "?") + "\n";
    const char* root = std::getenv("TOLVAR_ROOT");
    report += std::string("root ") + (root && *root ? root : "-") + "\n";
    DIR* descriptors = opendir("/proc/self/fd");
    while (dirent* entry = descriptors ? readdir(descriptors) : nullptr)
    {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(descriptors))
            continue;
        char target[PATH_MAX] = {};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        report += std::string("fd ") + entry->d_name + " " + (length > 0 ? std::string(target, length) : "?") + "\n";
    }
    if (descriptors)
        closedir(descriptors);
    report += "end\n";
    // Written whole in one step, so that a reader sees it complete or not at all.
    const std::string fresh = std::string(reportPath) + "." + std::to_string(getpid());
    FILE* file = std::fopen(fresh.c_str(), "w");
    if (!file || std::fputs(report.c_str(), file) < 0 || std::fclose(file) != 0 ||
        rename(fresh.c_str(), (std::string(reportPath) + "-" + std::to_string(getpid())).c_str()) != 0)
        return 3;
    alarm(60);
    for (;;)
        pause();
}
