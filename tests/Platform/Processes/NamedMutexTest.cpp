/*
 * Checks named mutexes as a way to claim a name: the first creator gets it, later ones are told it
 * exists, and it is free again once the holder closes its handle or dies. CreateResult does most
 * of the probing and closes its own handle, so a probe never keeps the name it tried.
 */
#include "Platform/Processes/Mutexes.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const WCHAR kName[] = u"Global\\DeviceID_Test";

// CreateMutexW's last error, the handle closed.
DWORD CreateResult(const WCHAR* name = kName)
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    // Taken before CloseHandle, which may change the last error.
    DWORD error = GetLastError();
    if (mutex)
        CloseHandle(mutex);
    // ERROR_ALREADY_EXISTS comes with a valid handle, so the code alone does not tell whether
    // creation failed. The added bit marks a null handle: ERROR_INVALID_NAME, 123, becomes
    // 0x1007B.
    return mutex ? error : error | 0x10000;
}

TEST(NamedMutex, TheFirstCreatorHoldsTheNameUntilItsHandleCloses)
{
    HANDLE first = CreateMutexW(nullptr, TRUE, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // This probe opens and closes a second handle to the name; the first must still hold it
    // afterwards.
    EXPECT_EQ(CreateResult(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(CreateResult(u"Global\\deviceid_test"), static_cast<DWORD>(ERROR_SUCCESS)) << "names keep their case";
    CloseHandle(first);
    EXPECT_EQ(CreateResult(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(NamedMutex, AnotherProcessSeesTheNameTakenUntilTheHolderDies)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        HANDLE held = CreateMutexW(nullptr, TRUE, kName);
        char state = held && GetLastError() == ERROR_SUCCESS ? 'h' : 'x';
        if (write(ready[1], &state, 1) != 1)
            _exit(1);
        // Keeps the child alive with its handle open until the parent kills it.
        pause();
        _exit(0);
    }
    char state = 0;
    // Blocks until the child reports, so the parent never probes before the name is taken.
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'h');
    EXPECT_EQ(CreateResult(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // SIGKILL leaves the child no chance to clean up, so the name has to come free through the
    // process ending alone.
    kill(pid, SIGKILL);
    // Waiting here makes sure the child is gone before the name is tried again.
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(CreateResult(), static_cast<DWORD>(ERROR_SUCCESS)) << "a holder that died lets go";
    close(ready[0]);
    close(ready[1]);
}

// A name without "Global\\" is the user's own: its lock file lies in the user's run folder,
// which only the user reaches, so another user (or a test with another machine root) never
// meets it. "Local\\" names the same namespace.
TEST(NamedMutex, ANameWithoutTheGlobalPrefixIsTheUsersOwn)
{
    HANDLE own = CreateMutexW(nullptr, TRUE, u"Panel_Prevent");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(CreateResult(u"Local\\Panel_Prevent"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(CreateResult(u"Global\\Panel_Prevent"), static_cast<DWORD>(ERROR_SUCCESS)) << "not the machine's";
    std::string folder = Platform::UserRunFolder() + "/mutex";
    EXPECT_EQ(folder, Platform::UserStateFolder() + "/run/mutex");
    struct stat info
    {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Checked while the handle is open, since the lock file is only expected for a held name here.
    EXPECT_EQ(access((folder + "/Panel_Prevent").c_str(), F_OK), 0);
    CloseHandle(own);
    EXPECT_EQ(CreateResult(u"Panel_Prevent"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(NamedMutex, RefusesNamesItCannotKeep)
{
    // Every expected value carries the extra bit: a refused name must give no handle at all, not
    // just an error.
    for (auto [name, error] :
         {std::pair{static_cast<const WCHAR*>(nullptr), ERROR_NOT_SUPPORTED},
          std::pair{u"Global\\", ERROR_INVALID_NAME}, std::pair{u"Local\\", ERROR_INVALID_NAME},
          std::pair{u"", ERROR_INVALID_NAME}, std::pair{u"a\\b", ERROR_INVALID_NAME},
          std::pair{u"Global\\a\\b", ERROR_INVALID_NAME}, std::pair{u"Global\\a/b", ERROR_INVALID_NAME},
          std::pair{u"Global\\..", ERROR_INVALID_NAME}})
        EXPECT_EQ(CreateResult(name), error | 0x10000) << (name ? "named" : "null");
}
}
