/*
 * Makes temporary folders and points TOLVAR_ROOT at them. The process's root is created on first
 * use and holds the case roots, whose lifetimes must not overlap because they share that one
 * variable.
 */
#include "tests/support/TestRoot.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <stdexcept>

namespace TestSupport
{
namespace
{
struct RootFolder
{
    std::string path;

    RootFolder()
    {
        auto base = std::filesystem::temp_directory_path() / "tolvar-test-XXXXXX";
        std::string pattern = base.string();
        // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a test machine root under " + base.parent_path().string());
        path = pattern;
        setenv("TOLVAR_ROOT", path.c_str(), 1);
    }

    ~RootFolder()
    {
        if (!std::getenv("TOLVAR_KEEP_TEST_ROOT"))
        {
            // The error code keeps a failed removal from throwing out of the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};
}

const std::string& MachineRoot()
{
    static RootFolder root;
    return root.path;
}

CaseMachineRoot::CaseMachineRoot()
{
    std::string pattern = MachineRoot() + "/case-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a case's machine root under " + MachineRoot());
    // mkdtemp creates folders as 0700; 0711 adds passage without listing.
    if (chmod(MachineRoot().c_str(), 0711) != 0)
        throw std::runtime_error("cannot let other accounts pass through " + MachineRoot());
    mPath = pattern;
    setenv("TOLVAR_ROOT", mPath.c_str(), 1);
}

CaseMachineRoot::~CaseMachineRoot()
{
    setenv("TOLVAR_ROOT", MachineRoot().c_str(), 1);
}
}
