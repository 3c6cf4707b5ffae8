/*
 * Chooses the data and run folders from TOLVAR_ROOT, or fixed system paths when it is unset or
 * empty.
 */
#include "Platform/Win32/MachineRoot.h"

#include <cstdlib>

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

std::string RunFolder()
{
    // With TOLVAR_ROOT=/tmp/t this is /tmp/t/run.
    return MachineRootIsPrivate() ? MachineRoot() + "/run" : kDefaultRunFolder;
}
}
