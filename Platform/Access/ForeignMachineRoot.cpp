#include "Platform/Access/ForeignMachineRoot.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/ProgramPlace.h"
#include "Platform/Core/MachineRoot.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
std::string ForeignMachineRootFault()
{
    if (geteuid() != 0)
        return {};
    const std::string root = MachineRoot();
    const std::string refused = "the machine root " + root + " is not root's to use (";
    size_t split = root.find_last_not_of('/');
    split = split == std::string::npos ? std::string::npos : root.rfind('/', split);
    const std::string parent = split == std::string::npos || split == 0 ? "/" : root.substr(0, split);
    char real[PATH_MAX];
    // The folders above it: a root not made yet is made there by root. No folder there, no root
    // at all: nothing for anyone to have put in its place.
    struct stat info;
    if (!realpath(parent.c_str(), real) || stat(real, &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    std::string fault = FolderChainFault(std::string(real) + "/-");
    if (!fault.empty())
        return refused + fault + ")";
    if (stat(root.c_str(), &info) != 0)
        return {};
    if (info.st_uid != 0)
        return refused + "it belongs to uid " + std::to_string(info.st_uid) + ")";
    // A folder others may make entries in (/tmp, or a folder of another group's, named as the
    // machine root): they could have put the machine's folders and files there before root, and
    // root would take the folder itself for the machine's, changing its group and mode for them.
    // An older installation's root, which the access group could write, is the machine's.
    gid_t group;
    if (info.st_mode & S_IWOTH)
        return refused + "everyone may write in it)";
    if ((info.st_mode & S_IWGRP) && !(AccessGroupId(&group) && info.st_gid == group))
        return refused + "the group " + std::to_string(info.st_gid) + " may write in it)";
    // Through a link: the folders on the way to where it really lies.
    if (!realpath(root.c_str(), real))
        return {};
    fault = FolderChainFault(std::string(real));
    return fault.empty() ? fault : refused + fault + ")";
}
}
