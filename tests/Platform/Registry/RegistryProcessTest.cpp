#include "Platform/Access/AccessGroup.h"
#include "tests/support/MemberAccount.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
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
// How long the writers run before they are killed: long enough for the store to grow over many
// pages and checkpoints, and for the kill to meet the writers deep in that. Real time: what is
// tested is processes killed while writing, which no virtual clock stands in for.
constexpr std::chrono::seconds kWritingTime{30};

std::u16string WriterKey(int writer)
{
    return u"System\\Crash\\Writer" + std::u16string(1, static_cast<char16_t>(u'0' + writer));
}

std::u16string ValueName(uint32_t i)
{
    std::string text = "v" + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

std::u16string NestedKey(int writer, uint32_t i)
{
    return WriterKey(writer) + u"\\k" + ValueName(i) + u"\\a\\b";
}

// The REG_DWORD `name` of the key at `path` below HKEY_LOCAL_MACHINE.
LSTATUS ReadDword(const std::u16string& path, const std::u16string& name, uint32_t* value)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status;
    DWORD size = sizeof *value;
    status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return status;
}

// A child process that, for i = 0, 1, ..., creates the key k<i>\a\b below its own key (three
// keys in one transaction) holding the value "n" = i, writes the value v<i> = i into its own
// key, reads a value its neighbour has written, and reports i on the pipe `acks` once all of
// that has returned, until it is killed (or nobody reads). A value read must be the one
// written (else it exits with 6). It pauses a moment between writes as a program does:
// SQLite's file locks are not fair, and a writer in a tight loop can starve the others for
// longer than any wait.
pid_t StartWriter(int writer, int writers, const int acks[2])
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    close(acks[0]);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, WriterKey(writer).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        _exit(3);
    auto set = [](HKEY in, const std::u16string& name, uint32_t value) {
        return RegSetValueExW(in, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    for (uint32_t i = 0;; ++i)
    {
        HKEY nested = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, NestedKey(writer, i).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &nested, nullptr) != ERROR_SUCCESS ||
            set(nested, u"n", i) != ERROR_SUCCESS || set(key, ValueName(i), i) != ERROR_SUCCESS)
            _exit(4);
        RegCloseKey(nested);
        uint32_t value = ~0u;
        LSTATUS read = ReadDword(WriterKey((writer + 1) % writers), ValueName(i / 2), &value);
        if ((read != ERROR_SUCCESS && read != ERROR_FILE_NOT_FOUND) || (read == ERROR_SUCCESS && value != i / 2))
            _exit(6);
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

// Eight processes write and read the store at once, and are killed together at whatever
// point of a write each has reached.
TEST(RegistryProcesses, WritersKilledMidRunLoseNothingTheyWereTold)
{
    constexpr int kWriters = 8;
    int acks[kWriters][2];
    Writers writers;
    for (int w = 0; w < kWriters; ++w)
    {
        ASSERT_EQ(pipe(acks[w]), 0);
        writers.running.push_back(StartWriter(w, kWriters, acks[w]));
        close(acks[w][1]);
    }
    // Read acknowledgements for the writing time (and until each writer has made one), then
    // kill them all at once, in the middle of whatever they are writing.
    const auto killAt = std::chrono::steady_clock::now() + kWritingTime;
    uint32_t acknowledged[kWriters] = {};
    bool any[kWriters] = {};
    for (;;)
    {
        bool enough = std::chrono::steady_clock::now() >= killAt;
        for (int w = 0; w < kWriters; ++w)
            enough = enough && any[w];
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
            value = ~0u;
            ASSERT_EQ(ReadDword(NestedKey(w, i), u"n", &value), ERROR_SUCCESS)
                << "writer " << w << " lost acknowledged key " << i;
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

LSTATUS WriteExisting()
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Shared\\Instance", 0, KEY_ALL_ACCESS, &key);
    DWORD value = 0;
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, u"Attached", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (key)
        RegCloseKey(key);
    return status;
}

// The machine's part of the store is root's to write: a member of the access group reads it (root's
// programs load and start what it names) and writes nothing, neither a value nor a key, and
// nobody else reaches it.
TEST(RegistryProcesses, TheMachineStoreIsRootsToWriteAndTheAccessGroupsToRead)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    // The machine folder as an installation leaves it: root's, the group's to pass.
    ASSERT_EQ(chown(Platform::MachineRoot().c_str(), 0, group), 0);
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 03750), 0);
    ASSERT_EQ(WriteAndReadBack(), ERROR_SUCCESS) << "root writes";

    EXPECT_EQ(RunAs(/*inGroup*/ true, group, Read), ERROR_SUCCESS) << "a member of the group reads";
    EXPECT_EQ(RunAs(/*inGroup*/ true, group, WriteExisting), static_cast<int>(ERROR_ACCESS_DENIED))
        << "a member's value";
    EXPECT_EQ(RunAs(/*inGroup*/ true, group, WriteAndReadBack), static_cast<int>(ERROR_ACCESS_DENIED))
        << "a member's key";
    EXPECT_EQ(RunAs(/*inGroup*/ false, group, Read), static_cast<int>(ERROR_ACCESS_DENIED)) << "an outsider is refused";
    HKEY key = nullptr;
    DWORD value = 0, size = sizeof value;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Shared\\Instance", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"Attached", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(value, 1u) << "the member changed root's value";
    // The store's files are root's alone; the group reads the copy root publishes.
    for (const auto& [name, mode] : {std::pair{"registry.db", 0600u},
                                     {"registry.db-wal", 0600u},
                                     {"registry.db-shm", 0600u},
                                     {"registry-copy.db", 0640u}})
    {
        struct stat info;
        ASSERT_EQ(stat((Platform::MachineRoot() + "/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_uid, 0u) << name;
        EXPECT_EQ(info.st_mode & 0777, mode) << name;
        if (mode & 0040)
        {
            EXPECT_EQ(info.st_gid, group) << name;
        }
    }
}

// A member holding read locks on every file of the machine root it can open, for as long as it
// likes (SQLite's readers take such locks, so a member could take them on the store's own files):
// root's writes go on at once, each well within the store's busy bound, and the member reads
// each of root's values meanwhile.
TEST(RegistryProcesses, NoLockAMemberTakesHoldsUpRootsWrites)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a member";
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    ASSERT_EQ(chown(Platform::MachineRoot().c_str(), 0, group), 0);
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 03750), 0);
    ASSERT_EQ(WriteAndReadBack(), ERROR_SUCCESS);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0)
    {
        close(ready[0]);
        if (!TestSupport::BecomeMember())
            _exit(100);
        for (const auto& entry : std::filesystem::directory_iterator(Platform::MachineRoot()))
        {
            int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            if (fd >= 0)
                fcntl(fd, F_SETLK, &lock); // the whole file, every byte SQLite locks in it
        }
        char done = 1;
        (void)!write(ready[1], &done, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    auto start = std::chrono::steady_clock::now();
    for (DWORD value = 2; value < 6; ++value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Shared\\Instance", 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, u"Attached", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS)
            << "root's write waited for the member's lock and gave up";
        RegCloseKey(key);
        EXPECT_EQ(TestSupport::AsMember([value] {
                      uint32_t read = 0;
                      return ReadDword(u"System\\Shared\\Instance", u"Attached", &read) == ERROR_SUCCESS &&
                                     read == value
                                 ? 0
                                 : 1;
                  }),
                  0)
            << "the member does not read root's latest value";
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8))
        << "root's writes waited for the member's locks";
}

// Writes the caller's own store (HKEY_CURRENT_USER) and reads it back: 0, or the error.
int WriteOwnStore(const char16_t* text)
{
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Own", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    std::u16string value(text);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    if (key)
        RegCloseKey(key);
    return static_cast<int>(status & 0xFF);
}

// Each user's part of the store lies in a folder of that user's own below users/, which root
// makes, shared and sticky: a member that comes first makes neither, one member's folder at
// another's name is refused, and what stands at root's is replaced, never followed.
TEST(RegistryProcesses, EachUsersStoreIsInAFolderOfItsOwn)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    if (!TestSupport::AccessGroupOfTest(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    // A machine root as root's programs make it, without the installation step: no users/ yet.
    const std::string root = Platform::MachineRoot(), users = root + "/users";
    ASSERT_EQ(Read(), ERROR_SUCCESS);
    ASSERT_EQ(chmod(root.c_str(), 03750), 0);
    EXPECT_NE(TestSupport::AsMember([] { return WriteOwnStore(u"first"); }), 0) << "a member made users/";
    struct stat info;
    EXPECT_NE(lstat(users.c_str(), &info), 0) << "users/ is made by root";

    ASSERT_EQ(WriteOwnStore(u"root's"), 0);
    ASSERT_EQ(lstat(users.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 03770u);

    // One member puts a folder of its own at a second member's name, and a link at root's.
    const std::string second = users + "/" + std::to_string(TestSupport::UnusedUid(1));
    const std::string rootsOwn = users + "/0";
    EXPECT_EQ(TestSupport::AsMember([&] {
                  return mkdir(second.c_str(), 0777) == 0 && chmod(second.c_str(), 0777) == 0 &&
                                 rename(rootsOwn.c_str(), (rootsOwn + ".moved").c_str()) != 0 &&
                                 symlink(second.c_str(), (users + "/planted").c_str()) == 0
                             ? 0
                             : 1;
              }),
              0)
        << "the member moved root's folder";
    // The second member's state goes to a folder of its own beside the one held at its name,
    // and stays there once that one has gone.
    EXPECT_EQ(TestSupport::AsMember([] { return WriteOwnStore(u"second"); }, 1), 0)
        << "the second member was kept from its state by a folder the first one made at its name";
    EXPECT_EQ(access((second + "/registry.db").c_str(), F_OK), -1) << "it wrote into the first one's folder";
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(users))
        if (entry.path().filename().string().rfind(std::filesystem::path(second).filename().string() + ".", 0) == 0)
            beside.push_back(entry.path());
    ASSERT_EQ(beside.size(), 1u);
    ASSERT_EQ(lstat(beside[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, TestSupport::UnusedUid(1));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(access((beside[0] + "/registry.db").c_str(), F_OK), 0);
    ASSERT_EQ(unlink((users + "/planted").c_str()), 0);
    ASSERT_EQ(rmdir(second.c_str()), 0);
    EXPECT_EQ(TestSupport::AsMember([] { return WriteOwnStore(u"second again"); }, 1), 0);
    EXPECT_NE(lstat(second.c_str(), &info), 0) << "its state moved away from the folder it had";
}

std::string Contents(const std::string& path)
{
    if (std::filesystem::is_directory(path))
        return "a folder";
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Execute(const std::string& path, const char* sql)
{
    sqlite3* database = nullptr;
    bool done = sqlite3_open(path.c_str(), &database) == SQLITE_OK &&
                sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return done;
}

// In a child process of its own (a process keeps its store open): the first failure of
// reading, writing and making keys, or ERROR_SUCCESS.
LSTATUS FirstFailure(bool write)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        HKEY key = nullptr;
        LSTATUS status = write ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\Kept\\New", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr)
                               : RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Kept", 0, KEY_READ, &key);
        for (uint32_t i = 0; status == ERROR_SUCCESS && i < 8; ++i)
        {
            uint32_t value = i;
            DWORD size = sizeof value;
            status = write ? RegSetValueExW(key, ValueName(i).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                                            sizeof value)
                           : RegQueryValueExW(key, ValueName(i).c_str(), nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(&value), &size);
        }
        // Exit codes carry a byte: the statuses this test tells apart.
        _exit(status == ERROR_SUCCESS              ? 0
              : status == ERROR_REGISTRY_CORRUPT   ? 1
              : status == ERROR_REGISTRY_IO_FAILED ? 2
                                                   : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    static const LSTATUS statuses[] = {ERROR_SUCCESS, ERROR_REGISTRY_CORRUPT, ERROR_REGISTRY_IO_FAILED,
                                       ERROR_GEN_FAILURE};
    return WIFEXITED(status) && WEXITSTATUS(status) < 4 ? statuses[WEXITSTATUS(status)] : -1;
}

TEST(RegistryProcesses, ADamagedStoreGivesAClearErrorAndIsLeftAsItIs)
{
    namespace fs = std::filesystem;
    const std::string store = Platform::MachineRoot() + "/registry.db";
    struct
    {
        const char* Damage;
        LSTATUS Expected; // ERROR_GEN_FAILURE: any failure
    } cases[] = {
        {"garbage", ERROR_REGISTRY_CORRUPT},
        {"cut", ERROR_GEN_FAILURE},
        {"newer", ERROR_REGISTRY_CORRUPT},
        {"folder", ERROR_REGISTRY_IO_FAILED},
    };
    for (const auto& damaged : cases)
    {
        const std::string damage = damaged.Damage;
        SCOPED_TRACE(damage);
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove_all(store + suffix);
        // A store of many pages, its log folded in and gone, so that the damage is all there is.
        ASSERT_EQ(FirstFailure(/*write*/ true), ERROR_SUCCESS);
        ASSERT_TRUE(Execute(store, "PRAGMA wal_checkpoint(TRUNCATE)"));
        fs::remove(store + "-wal");
        fs::remove(store + "-shm");
        if (damage == "garbage")
            std::ofstream(store, std::ios::binary | std::ios::trunc) << std::string(8192, '?');
        else if (damage == "cut")
            fs::resize_file(store, fs::file_size(store) / 2);
        else if (damage == "newer")
            ASSERT_TRUE(Execute(store, "PRAGMA journal_mode=DELETE; PRAGMA user_version=99"));
        else if (damage == "folder")
        {
            fs::remove(store);
            fs::create_directory(store);
        }
        const std::string before = Contents(store);
        for (bool write : {false, true})
        {
            LSTATUS status = FirstFailure(write);
            EXPECT_NE(status, ERROR_SUCCESS) << (write ? "writing" : "reading");
            EXPECT_NE(status, -1) << "the process ended by a signal";
            if (damaged.Expected != ERROR_GEN_FAILURE)
            {
                EXPECT_EQ(status, damaged.Expected) << (write ? "writing" : "reading");
            }
        }
        EXPECT_TRUE(Contents(store) == before) << "a damaged store is not written over";
    }
}
}
