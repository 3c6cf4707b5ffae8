#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <poll.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kSlowMachineMs = 60000; // a bound for a loaded machine, not a pace

std::u16string WriterKey(int writer)
{
    return u"System\\Crash\\Writer" + std::u16string(1, static_cast<char16_t>(u'0' + writer));
}

std::u16string ValueName(uint32_t i)
{
    std::string text = "v" + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

// A child process that writes values v0, v1, ... into its own key and reports each one on
// the pipe `acks` once RegSetValueExW has returned, until it is killed (or nobody reads). It
// pauses a moment between writes as a program does: SQLite's file locks are not fair, and a
// writer in a tight loop can starve the other one for longer than any wait.
pid_t StartWriter(int writer, const int acks[2])
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    close(acks[0]);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, WriterKey(writer).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        _exit(3);
    for (uint32_t i = 0;; ++i)
    {
        if (RegSetValueExW(key, ValueName(i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i) !=
            ERROR_SUCCESS)
            _exit(4);
        if (write(acks[1], &i, sizeof i) != sizeof i)
            _exit(5);
        usleep(500);
    }
}

// Kills the writers still running when the test ends, also when it fails half-way: a child left
// behind would keep the test's output open.
struct Writers
{
    std::vector<pid_t> running;
    ~Writers()
    {
        for (pid_t pid : running)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // How a writer that stopped by itself ended: its exit code says which call failed.
    std::string EndOf(int writer)
    {
        int status = 0;
        waitpid(running[writer], &status, 0);
        running.erase(running.begin() + writer);
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "signal";
    }
};

bool StoreIsIntact(std::string* report)
{
    sqlite3* database = nullptr;
    std::string path = Platform::MachineRoot() + "/registry.db";
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        *report = "cannot open";
        sqlite3_close(database);
        return false;
    }
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &check, nullptr);
    bool intact = sqlite3_step(check) == SQLITE_ROW;
    *report = intact ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : sqlite3_errmsg(database);
    sqlite3_finalize(check);
    sqlite3_close(database);
    return intact && *report == "ok";
}

TEST(RegistryProcesses, WritersKilledMidRunLoseNothingTheyWereTold)
{
    constexpr int kWriters = 2;
    constexpr uint32_t kAcksBeforeKill = 50;
    int acks[kWriters][2];
    Writers writers;
    for (int w = 0; w < kWriters; ++w)
    {
        ASSERT_EQ(pipe(acks[w]), 0);
        writers.running.push_back(StartWriter(w, acks[w]));
        close(acks[w][1]);
    }
    // Read acknowledgements until each writer has made enough, then kill both at once, in
    // the middle of whatever they are writing.
    uint32_t acknowledged[kWriters] = {};
    bool any[kWriters] = {};
    for (;;)
    {
        bool enough = true;
        for (int w = 0; w < kWriters; ++w)
            enough = enough && any[w] && acknowledged[w] + 1 >= kAcksBeforeKill;
        if (enough)
            break;
        pollfd waits[kWriters];
        for (int w = 0; w < kWriters; ++w)
            waits[w] = {acks[w][0], POLLIN, 0};
        ASSERT_GT(poll(waits, kWriters, kSlowMachineMs), 0) << "a writer stopped";
        for (int w = 0; w < kWriters; ++w)
        {
            uint32_t i;
            if ((waits[w].revents & POLLIN) && read(acks[w][0], &i, sizeof i) == sizeof i)
            {
                acknowledged[w] = i;
                any[w] = true;
            }
            else if (waits[w].revents)
                FAIL() << "writer " << w << " ended: " << writers.EndOf(w);
        }
    }
    for (pid_t pid : writers.running)
        kill(pid, SIGKILL);
    for (int w = 0; w < kWriters; ++w)
    {
        int status = 0;
        waitpid(writers.running[w], &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "writer " << w << " stopped by itself with " << WEXITSTATUS(status);
        // Acknowledgements the parent had not read yet count too.
        uint32_t i;
        while (read(acks[w][0], &i, sizeof i) == sizeof i)
            acknowledged[w] = i;
        close(acks[w][0]);
    }
    writers.running.clear();

    std::string report;
    EXPECT_TRUE(StoreIsIntact(&report)) << report;
    for (int w = 0; w < kWriters; ++w)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, WriterKey(w).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        for (uint32_t i = 0; i <= acknowledged[w]; ++i)
        {
            uint32_t value = ~0u;
            DWORD size = sizeof value;
            ASSERT_EQ(
                RegQueryValueExW(key, ValueName(i).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS)
                << "writer " << w << " lost acknowledged value " << i << " of " << acknowledged[w];
            EXPECT_EQ(value, i);
        }
        RegCloseKey(key);
    }
}

// Runs `body` in a child process as the user "nobody", with or without the access group.
int RunAs(bool inGroup, gid_t group, LSTATUS (*body)())
{
    pid_t pid = fork();
    if (pid == 0)
    {
        gid_t nobody = 65534;
        if ((inGroup ? setgroups(1, &group) : setgroups(0, nullptr)) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(100);
        _exit(static_cast<int>(body()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LSTATUS WriteAndReadBack()
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\Shared\\Instance", 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &key, nullptr);
    DWORD value = 1, read = 0, size = sizeof read;
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, u"Attached", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExW(key, u"Attached", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
    return status == ERROR_SUCCESS && read != 1 ? ERROR_REGISTRY_CORRUPT : status;
}

LSTATUS Read()
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System", 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS)
        RegCloseKey(key);
    return status;
}

TEST(RegistryProcesses, TheStoreIsSharedWithTheAccessGroupAndNobodyElse)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    // The machine folder as an installation leaves it: root's and the group's.
    ASSERT_EQ(chown(Platform::MachineRoot().c_str(), 0, group), 0);
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 02770), 0);
    ASSERT_EQ(Read(), ERROR_SUCCESS) << "the service (root) makes the store";

    EXPECT_EQ(RunAs(/*inGroup*/ true, group, WriteAndReadBack), ERROR_SUCCESS)
        << "a member of the group writes and reads";
    EXPECT_EQ(WriteAndReadBack(), ERROR_SUCCESS) << "root sees the member's key";
    EXPECT_EQ(RunAs(/*inGroup*/ false, group, Read), static_cast<int>(ERROR_ACCESS_DENIED)) << "an outsider is refused";
    for (const char* name : {"registry.db", "registry.db-wal", "registry.db-shm"})
    {
        struct stat info;
        ASSERT_EQ(stat((Platform::MachineRoot() + "/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_gid, group) << name;
        EXPECT_EQ(info.st_mode & 0777, 0660u) << name;
    }
}
}
