#include "Platform/Processes/Mutexes.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const WCHAR kName[] = u"Global\\DeviceID_Test";

// CreateMutexW's last error, the handle closed.
DWORD CreateResult(const WCHAR* name = kName)
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    DWORD error = GetLastError();
    if (mutex)
        CloseHandle(mutex);
    return mutex ? error : error | 0x10000;
}

TEST(NamedMutex, TheFirstCreatorHoldsTheNameUntilItsHandleCloses)
{
    HANDLE first = CreateMutexW(nullptr, TRUE, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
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
        pause();
        _exit(0);
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'h');
    EXPECT_EQ(CreateResult(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(CreateResult(), static_cast<DWORD>(ERROR_SUCCESS)) << "a holder that died lets go";
    close(ready[0]);
    close(ready[1]);
}

TEST(NamedMutex, RefusesNamesItCannotKeep)
{
    for (auto [name, error] :
         {std::pair{static_cast<const WCHAR*>(nullptr), ERROR_NOT_SUPPORTED},
          std::pair{u"Local\\x", ERROR_NOT_SUPPORTED}, std::pair{u"Global\\", ERROR_INVALID_NAME},
          std::pair{u"Global\\a\\b", ERROR_INVALID_NAME}, std::pair{u"Global\\a/b", ERROR_INVALID_NAME},
          std::pair{u"Global\\..", ERROR_INVALID_NAME}})
        EXPECT_EQ(CreateResult(name), error | 0x10000) << (name ? "named" : "null");
}
}
