// The root service against a member of the access group: the machine root is the group's
// (mode 2770, no sticky bit), so a member can put links, folders of its own and FIFOs where the
// service expects its folders and files, and can hold connections to its control socket. None
// of that may make the service block, write outside the machine root, give anything away or
// lock root out.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Service/WinSvc.h"
#include "Platform/Text/TextConversion.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using TestSupport::ChildProcess;

const std::u16string kName = u"Tolvar X Tesswatch";

DWORD Control(DWORD control, SERVICE_STATUS* status = nullptr)
{
    SERVICE_STATUS ignored{};
    return Platform::SendServiceControl(kName, control, 0, nullptr, 0, status ? status : &ignored);
}

bool Runs()
{
    SERVICE_STATUS status{};
    return Control(SERVICE_CONTROL_INTERROGATE, &status) == ERROR_SUCCESS && status.dwCurrentState == SERVICE_RUNNING;
}

// A user id that no account holds.
uid_t UnusedUid()
{
    uid_t uid = 61000;
    while (getpwuid(uid))
        ++uid;
    return uid;
}

class TesswatchAgainstAMember : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run the service as root and act as a member";
        if (!Platform::AccessGroupId(&group))
            GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
        root = Platform::MachineRoot();
        // The installed machine root, which the member reaches.
        ASSERT_EQ(chown(root.c_str(), 0, group), 0);
        ASSERT_EQ(chmod(root.c_str(), 02770), 0);
        // A folder outside the machine root that must stay as it is.
        outside = root + ".outside";
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        if (!outside.empty())
            std::system(("rm -rf '" + outside + "'").c_str());
    }

    // Runs `act` in a process of a member of the access group (not root); its exit code.
    int AsMember(const std::function<int()>& act)
    {
        pid_t child = fork();
        if (child == 0)
        {
            if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(UnusedUid()) != 0)
                _exit(255);
            _exit(act());
        }
        int waited = 0;
        if (waitpid(child, &waited, 0) != child || !WIFEXITED(waited))
            return -1;
        return WEXITSTATUS(waited);
    }

    std::unique_ptr<ChildProcess> StartService()
    {
        return std::make_unique<ChildProcess>(TestSupport::BuiltFile("Tesswatch"), std::vector<std::string>{});
    }

    // The service is asked to stop by signal and ends within the limit.
    void ExpectStopsOnSignal(ChildProcess& service)
    {
        ASSERT_GT(service.Pid(), 0) << "the service has ended already";
        ASSERT_EQ(kill(service.Pid(), SIGTERM), 0);
        EXPECT_TRUE(service.WaitForExit(15000).has_value()) << "the stop signal was not honoured";
    }

    struct stat Outside() const
    {
        struct stat info
        {};
        stat(outside.c_str(), &info);
        return info;
    }

    gid_t group = 0;
    std::string root, outside;
};

// A link in place of a folder the service writes, to a folder outside the machine root: the
// service neither gives that folder to the group nor writes into it.
TEST_F(TesswatchAgainstAMember, FollowsNoLinkAMemberPutInPlaceOfItsFolders)
{
    for (const char* folder : {"log", "run/service"})
    {
        SCOPED_TRACE(folder);
        std::string place = root + "/" + folder;
        ASSERT_EQ(AsMember([&] {
                      std::string parent = place.substr(0, place.rfind('/'));
                      mkdir(parent.c_str(), 02770);
                      rename(place.c_str(), (place + ".moved").c_str());
                      return symlink(outside.c_str(), place.c_str()) == 0 ? 0 : 1;
                  }),
                  0);
        auto service = StartService();
        // Running, or refused at its start: either way it ends at a stop signal.
        std::optional<int> ended;
        TestSupport::Eventually([&] { return Runs() || (ended = service->WaitForExit(0)).has_value(); });
        if (!ended)
            ExpectStopsOnSignal(*service);
        struct stat info = Outside();
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_gid, 0u) << "the folder outside was given to the group";
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        EXPECT_EQ(access((outside + "/events.log").c_str(), F_OK), -1) << "the log was written outside";
        EXPECT_EQ(access((outside + "/" + Platform::Utf16ToUtf8(kName.c_str(), kName.size())).c_str(), F_OK), -1)
            << "the control socket was made outside";
        ASSERT_EQ(unlink(place.c_str()), 0);
    }
}

// A folder of a member's own in place of the log folder: root takes it back before writing
// into it, so that the member keeps no say over the log.
TEST_F(TesswatchAgainstAMember, TakesBackALogFolderAMemberMade)
{
    std::string log = root + "/log";
    ASSERT_EQ(AsMember([&] { return mkdir(log.c_str(), 0777) == 0 && chmod(log.c_str(), 0777) == 0 ? 0 : 1; }), 0);
    auto service = StartService();
    ASSERT_TRUE(TestSupport::Eventually(Runs));
    struct stat info
    {};
    ASSERT_EQ(lstat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 02770u);
    ExpectStopsOnSignal(*service);
}

// A FIFO in place of a file the service opens: it reaches running all the same (without its
// log, or without a console session), or, in place of its instance lock, it is refused at
// once; a stop signal ends a running one.
TEST_F(TesswatchAgainstAMember, AFifoInPlaceOfItsFilesBlocksNothing)
{
    struct Case
    {
        const char* File;
        bool Runs;
    } cases[] = {{"log/events.log", true}, {"run/session", true}, {"run/mutex/Tolvar X Tesswatch", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.File);
        std::string place = root + "/" + c.File;
        ASSERT_EQ(AsMember([&] {
                      std::string parent = place.substr(0, place.rfind('/'));
                      mkdir((root + "/run").c_str(), 02770);
                      mkdir(parent.c_str(), 02770);
                      rename(place.c_str(), (place + ".moved").c_str());
                      return mkfifo(place.c_str(), 0660) == 0 ? 0 : 1;
                  }),
                  0);
        auto service = StartService();
        if (c.Runs)
        {
            EXPECT_TRUE(TestSupport::Eventually(Runs)) << "the service never reached running";
            ExpectStopsOnSignal(*service);
        }
        else
        {
            std::optional<int> exit = service->WaitForExit(15000);
            ASSERT_TRUE(exit.has_value()) << "the service blocked";
            EXPECT_NE(*exit, 0);
        }
        ASSERT_EQ(unlink(place.c_str()), 0);
    }
}

// Connections of a member, held open without a word, and idle connections of root: none of
// them keeps root's request out.
TEST_F(TesswatchAgainstAMember, HeldConnectionsDoNotLockRootOut)
{
    auto service = StartService();
    ASSERT_TRUE(TestSupport::Eventually(Runs));
    std::string socketName = Platform::Utf16ToUtf8(kName.c_str(), kName.size());
    int held[2], connected[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(connected), 0);
    pid_t member = fork();
    if (member == 0)
    {
        close(held[1]);
        if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(UnusedUid()) != 0)
            _exit(255);
        for (int i = 0; i < 64; ++i)
            if (Platform::ConnectLocalSocket(Platform::ServiceControlFolder(), socketName) < 0)
                _exit(1);
        if (write(connected[1], "c", 1) != 1)
            _exit(2);
        char end;
        while (read(held[0], &end, 1) < 0 && errno == EINTR)
        {
        }
        _exit(0);
    }
    close(held[0]);
    close(connected[1]);
    char done;
    ASSERT_EQ(read(connected[0], &done, 1), 1);
    close(connected[0]);
    EXPECT_EQ(Control(SERVICE_CONTROL_INTERROGATE), ERROR_SUCCESS);
    // Root's own idle connections beyond the table's size.
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i)
        idle.push_back(Platform::ConnectLocalSocket(Platform::ServiceControlFolder(), socketName));
    EXPECT_EQ(Control(SERVICE_CONTROL_INTERROGATE), ERROR_SUCCESS);
    for (int fd : idle)
        close(fd);
    close(held[1]);
    int waited = 0;
    ASSERT_EQ(waitpid(member, &waited, 0), member);
    EXPECT_TRUE(WIFEXITED(waited) && WEXITSTATUS(waited) == 0);
    ExpectStopsOnSignal(*service);
}
}
