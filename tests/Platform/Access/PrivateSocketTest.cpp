// The calling user's own sockets: the folder they live in and the listener that stays the
// user's.
#include "Platform/Access/LocalSocket.h"
#include "Platform/Core/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Sets or clears an environment variable for one scope.
class ScopedVariable
{
public:
    // A null value clears the variable. The old value is copied before the change, because setenv
    // and unsetenv may invalidate what getenv returned.
    ScopedVariable(const char* name, const char* value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old, mHad = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // mHad tells a variable that was unset from one that was set but empty, so each is put back as
    // it was.
    ~ScopedVariable() { mHad ? setenv(mName, mOld.c_str(), 1) : unsetenv(mName); }

private:
    // Only the pointer is kept, so the name has to outlive the object; a string literal does.
    const char* mName;
    std::string mOld;
    bool mHad = false;
};

std::string Folder(const std::string& leaf)
{
    return Platform::MachineRoot() + "/" + leaf;
}
}

TEST(UserRunFolder, APrivateRootKeepsItsOwnElseTheRuntimeFolderServes)
{
    // Both paths are read while TOLVAR_ROOT is still set, since it is cleared further down and the
    // expectations need the earlier values.
    std::string root = Platform::MachineRoot();
    std::string state = Platform::UserStateFolder();
    {
        // Set although it should not count: with a private root the run folder stays below the
        // state folder. The inner scope puts the variable back before the next case.
        ScopedVariable runtime("XDG_RUNTIME_DIR", "/run/user/77");
        EXPECT_EQ(Platform::UserRunFolder(), state + "/run");
    }
    // This and the next variable hold for both remaining cases. The runtime folder is preferred
    // while it is set, and the configuration folder serves only once it is cleared.
    ScopedVariable noRoot("TOLVAR_ROOT", nullptr);
    ScopedVariable config("XDG_CONFIG_HOME", (root + "/config").c_str());
    {
        ScopedVariable runtime("XDG_RUNTIME_DIR", "/run/user/77");
        EXPECT_EQ(Platform::UserRunFolder(), "/run/user/77/tolvar");
    }
    ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(Platform::UserRunFolder(), root + "/config/tolvar/run");
}

TEST(OwnFolder, IsMadeForTheUserAloneAndRefusedWhenOthersMayChangeIt)
{
    std::string error;
    std::string own = Folder("users/me/run");
    ASSERT_TRUE(Platform::EnsureOwnFolder(own, &error)) << error;
    struct stat info;
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::string open = Folder("open");
    std::filesystem::create_directories(open);
    // Needed because the umask would usually take the write bits away from a folder just created.
    chmod(open.c_str(), 0777);
    EXPECT_FALSE(Platform::EnsureOwnFolder(open, &error));
    EXPECT_NE(error.find("not a folder of this user's own"), std::string::npos);

    std::string link = Folder("link");
    // The target has just been accepted, so it is the link itself that is refused.
    std::filesystem::create_directory_symlink(own, link);
    EXPECT_FALSE(Platform::EnsureOwnFolder(link, &error));
}

TEST(PrivateSocket, StaysTheUsersAndReplacesOnlyASocketNobodyAnswers)
{
    std::string folder = Folder("users/me/run");
    std::string error;
    ASSERT_TRUE(Platform::EnsureOwnFolder(folder, &error)) << error;
    int listener = Platform::ListenPrivateLocalSocket(folder, "Window", &error);
    ASSERT_GE(listener, 0) << error;
    struct stat info;
    ASSERT_EQ(stat((folder + "/Window").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Nothing calls accept: a connection to a listening socket succeeds as soon as it is queued.
    int client = Platform::ConnectLocalSocket(folder, "Window");
    EXPECT_GE(client, 0);
    close(client);

    // The first listener is still open, so its socket must not be replaced.
    EXPECT_EQ(Platform::ListenPrivateLocalSocket(folder, "Window", &error), -1);
    EXPECT_NE(error.find("is in use"), std::string::npos);

    close(listener); // the file stays, as a crashed process leaves it
    // Binding to a path that exists fails, so success here means the abandoned socket file was
    // replaced.
    listener = Platform::ListenPrivateLocalSocket(folder, "Window", &error);
    EXPECT_GE(listener, 0) << error;
    close(listener);
}
