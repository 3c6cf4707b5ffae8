// The root service against a member of the access group in a machine root that the group may
// write (mode 2770, no sticky bit, as older installations made it, until root's first use of the
// store takes the group's write away): a member can put links, folders of its own and FIFOs where
// the service expects its folders and files, and can hold connections to its control socket.
// None of that may make the service block, write outside the machine root, give anything away or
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
#include "tests/support/Installation.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using TestSupport::ChildProcess;
using TestSupport::RunProgram;

const std::u16string kName = u"Tolvar X Tesswatch";
const std::string kSocketName = Platform::Utf16ToUtf8(kName.c_str(), kName.size());
// The check point of a status that a member made up.
constexpr DWORD kMadeUp = 4242;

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

// Whether the service manager holds the service's record.
bool Recorded()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? OpenServiceW(manager, kName.c_str(), SERVICE_QUERY_CONFIG) : nullptr;
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return service != nullptr;
}

// A user id that no account holds.
uid_t UnusedUid()
{
    uid_t uid = 61000;
    while (getpwuid(uid))
        ++uid;
    return uid;
}

// Becomes a member of the access group (not root); false when that fails.
bool BecomeMember(gid_t group)
{
    return setgroups(1, &group) == 0 && setgid(group) == 0 && setuid(UnusedUid()) == 0;
}

// A control socket of a member's own at the service's name, bound after `plant` ran as that
// member: while the object lives, it answers every request with a status the member made up
// (paused, check point kMadeUp). Bound() says whether the member got the name.
class MemberSocket
{
public:
    MemberSocket(gid_t group, const std::function<void()>& plant)
    {
        int held[2], told[2];
        if (pipe(held) != 0 || pipe(told) != 0)
            return;
        mMember = fork();
        if (mMember == 0)
        {
            close(held[1]);
            close(told[0]);
            if (!BecomeMember(group))
                _exit(255);
            plant();
            int listener = Listen();
            char bound = listener >= 0 ? 'b' : 'r';
            if (write(told[1], &bound, 1) != 1 || listener < 0)
                _exit(0);
            Serve(listener, held[0]);
            _exit(0);
        }
        close(held[0]);
        close(told[1]);
        mHold = held[1];
        char bound = 0;
        while (read(told[0], &bound, 1) < 0 && errno == EINTR)
        {
        }
        close(told[0]);
        mBound = bound == 'b';
    }
    ~MemberSocket()
    {
        if (mHold >= 0)
            close(mHold);
        if (mMember > 0)
            waitpid(mMember, nullptr, 0);
    }
    bool Bound() const { return mBound; }

private:
    static int Listen()
    {
        std::string path = Platform::ServiceControlFolder() + "/" + kSocketName;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            return -1;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            chmod(path.c_str(), 0666) != 0 || listen(fd, 8) != 0)
            return -1;
        return fd;
    }
    // Answers until the test lets go of the member.
    static void Serve(int listener, int held)
    {
        for (;;)
        {
            pollfd entries[] = {{listener, POLLIN, 0}, {held, POLLIN, 0}};
            if (poll(entries, 2, -1) < 0 && errno != EINTR)
                return;
            if (entries[1].revents)
                return;
            if (!entries[0].revents)
                continue;
            int client = accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            uint8_t request[64];
            if (recv(client, request, sizeof(request), 0) > 0)
            {
                Platform::ServiceControlAnswer answer{ERROR_SUCCESS,
                                                      {SERVICE_WIN32_OWN_PROCESS, SERVICE_PAUSED, 0, 0, 0, kMadeUp, 0}};
                send(client, &answer, sizeof(answer), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    pid_t mMember = -1;
    int mHold = -1;
    bool mBound = false;
};

class TesswatchAgainstAMember : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run the service as root and act as a member";
        if (!Platform::AccessGroupId(&group))
            GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
        MakeInstalledRoot();
        // A folder outside the machine root that must stay as it is (its mode set whatever the
        // umask).
        outside = root + ".outside";
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
        ASSERT_EQ(chmod(outside.c_str(), 0755), 0);
    }

    // The machine root (TOLVAR_ROOT) as older installations made it, which the member reaches
    // and may write.
    void MakeInstalledRoot()
    {
        root = Platform::MachineRoot();
        ASSERT_EQ(chown(root.c_str(), 0, group), 0);
        ASSERT_EQ(chmod(root.c_str(), 02770), 0);
    }
    // A fresh machine root of one case, made as the installed one while the object lives.
    std::unique_ptr<TestSupport::CaseMachineRoot> CaseRoot()
    {
        auto caseRoot = std::make_unique<TestSupport::CaseMachineRoot>();
        MakeInstalledRoot();
        return caseRoot;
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
            if (!BecomeMember(group))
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
        auto caseRoot = CaseRoot();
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
    }
}

// A folder of a member's own in place of the log folder: root takes it back before writing
// into it, so that the member keeps no say over the log, and gives it the machine's mode.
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
    EXPECT_EQ(info.st_mode & 07777, 03750u);
    ExpectStopsOnSignal(*service);
}

// A FIFO in place of a file the service opens: it reaches running all the same (without its
// log, or without a console session), and a stop signal ends it. Once root has made the
// folder the file lies in, the member can put nothing there at all.
TEST_F(TesswatchAgainstAMember, AFifoInPlaceOfItsFilesBlocksNothing)
{
    for (const char* file : {"log/events.log", "run/session"})
    {
        SCOPED_TRACE(file);
        std::string place = root + "/" + file;
        int planted = AsMember([&] {
            std::string parent = place.substr(0, place.rfind('/'));
            mkdir((root + "/run").c_str(), 02770);
            mkdir(parent.c_str(), 02770);
            rename(place.c_str(), (place + ".moved").c_str());
            return mkfifo(place.c_str(), 0660) == 0 ? 0 : errno;
        });
        ASSERT_TRUE(planted == 0 || planted == EACCES) << planted;
        auto service = StartService();
        EXPECT_TRUE(TestSupport::Eventually(Runs)) << "the service never reached running";
        ExpectStopsOnSignal(*service);
        if (planted == 0)
        {
            ASSERT_EQ(unlink(place.c_str()), 0);
        }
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
        if (!BecomeMember(group))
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

// The control socket is the service's alone: a member can move neither the socket nor its
// folder aside to bind one of its own, so root's requests reach the service and "/uninstall"
// stops it. Where a folder that the group may change lies on the way (the machine root, until
// root's first use of the store takes the group's write away: here it was, when the service was
// recorded), a member could put a folder of its own in its place and bind there: root's requests
// would not believe a socket that is not root's.
TEST_F(TesswatchAgainstAMember, CannotTakeTheControlSocket)
{
    struct Case
    {
        const char* Moved; // what the member moves aside, below the machine root
        bool Reached;      // root's requests still reach the service
    } cases[] = {{"run/service/Tolvar X Tesswatch", true}, {"run/service", true}, {"run", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Moved);
        auto caseRoot = CaseRoot();
        ASSERT_EQ(RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/install"}).ExitCode, 0);
        auto service = StartService();
        ASSERT_TRUE(TestSupport::Eventually(Runs));
        std::string moved = root + "/" + c.Moved;
        MemberSocket member(group, [&] {
            rename(moved.c_str(), (moved + ".moved").c_str());
            mkdir((root + "/run").c_str(), 02770);
            mkdir(Platform::ServiceControlFolder().c_str(), 02770);
        });
        SERVICE_STATUS status{};
        DWORD answered = Control(SERVICE_CONTROL_INTERROGATE, &status);
        EXPECT_NE(status.dwCheckPoint, kMadeUp) << "root believed the member's answer";
        if (c.Reached)
        {
            EXPECT_FALSE(member.Bound()) << "the member bound the control socket's name";
            EXPECT_EQ(answered, ERROR_SUCCESS);
            EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
            EXPECT_EQ(RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/uninstall"}).ExitCode, 0);
            EXPECT_EQ(service->WaitForExit(15000), 0) << "the stop did not reach the service";
        }
        else
        {
            EXPECT_TRUE(member.Bound());
            EXPECT_EQ(answered, ERROR_ACCESS_DENIED);
            // "/uninstall" cannot stop the service then: it says so, fails, and keeps the
            // service's record for a run once the way is mended.
            auto uninstall = RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/uninstall"});
            EXPECT_EQ(uninstall.ExitCode, static_cast<int>(ERROR_ACCESS_DENIED));
            EXPECT_NE(uninstall.Errors.find("Tolvar X Tesswatch: Couldn't stop service, Error: 0x00000005 - "),
                      std::string::npos)
                << uninstall.Errors;
            EXPECT_TRUE(Recorded());
            EXPECT_FALSE(service->WaitForExit(0).has_value()) << "the service runs on";
            ExpectStopsOnSignal(*service);
        }
    }
}

// A member moves the run folder of a machine root that the group may write aside (the test gives
// the group its write back after root's use took it away), socket and lock with it, and puts
// nothing in its place: beside it in the machine root (out of it into a folder of its own it
// cannot, the folder being root's alone to write). The service runs on out of reach, and "/uninstall" says that it cannot stop it,
// fails, and keeps the record, rather than take the missing socket for a service that does not
// run: also when TOLVAR_ROOT names the root with a trailing slash, with "//" or through a link.
TEST_F(TesswatchAgainstAMember, UninstallingAServiceWhoseRunFolderWasMovedAsideFails)
{
    auto caseRoot = CaseRoot();
    ASSERT_EQ(RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/install"}).ExitCode, 0);
    auto service = StartService();
    ASSERT_TRUE(TestSupport::Eventually(Runs));
    ASSERT_EQ(chmod(root.c_str(), 02770), 0);
    ASSERT_EQ(AsMember([&] { return rename((root + "/run").c_str(), (root + "/run.moved").c_str()) == 0 ? 0 : errno; }),
              0);
    EXPECT_EQ(Control(SERVICE_CONTROL_INTERROGATE), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);

    const std::string link = root + ".link";
    ASSERT_EQ(symlink(root.c_str(), link.c_str()), 0);
    const std::string slashes = "/" + root.substr(0, root.rfind('/')) + "//" + root.substr(root.rfind('/') + 1);
    for (const std::string& spelled : {root, root + "/", slashes, link})
    {
        SCOPED_TRACE(spelled);
        auto uninstall =
            RunProgram("/usr/bin/env", {"TOLVAR_ROOT=" + spelled, TestSupport::BuiltFile("Tesswatch"), "/uninstall"});
        EXPECT_EQ(uninstall.ExitCode, static_cast<int>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL & 0xFF));
        EXPECT_NE(uninstall.Errors.find("Tolvar X Tesswatch: Couldn't stop service, Error: 0x00000425 - "),
                  std::string::npos)
            << uninstall.Errors;
        EXPECT_TRUE(Recorded());
    }
    unlink(link.c_str());
    EXPECT_FALSE(service->WaitForExit(0).has_value()) << "the service runs on";
    ExpectStopsOnSignal(*service);
    // Ended, it is out of the way: nothing runs, and the record goes.
    EXPECT_EQ(Control(SERVICE_CONTROL_INTERROGATE), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/uninstall"}).ExitCode, 0);
    EXPECT_FALSE(Recorded());
}

// A member cannot make a service that does not run look as if it ran out of reach: its lock of
// the service's name below the machine root, held on by a setuid-root program it started (whose
// real user stays the member's), is not the instance's, so "/uninstall" goes through.
TEST_F(TesswatchAgainstAMember, ALockAMemberHoldsUnderTheServicesNameIsNoRunningService)
{
    auto caseRoot = CaseRoot();
    ASSERT_EQ(RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/install"}).ExitCode, 0);
    // The group's write of the machine root back, which root's use took away.
    ASSERT_EQ(chmod(root.c_str(), 02770), 0);
    int held[2], told[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(told), 0);
    pid_t member = fork();
    if (member == 0)
    {
        close(held[1]);
        close(told[0]);
        // The member makes and locks the file, then runs as a setuid-root program does.
        const std::string aside = root + "/aside", lock = aside + "/" + kSocketName + ".lock";
        int file = -1;
        char locked = setgroups(1, &group) == 0 && setgid(group) == 0 && setresuid(UnusedUid(), UnusedUid(), 0) == 0 &&
                              mkdir(aside.c_str(), 0700) == 0 &&
                              (file = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) >= 0 &&
                              flock(file, LOCK_EX) == 0 && seteuid(0) == 0
                          ? 'l'
                          : 'n';
        if (write(told[1], &locked, 1) == 1)
            while (read(held[0], &locked, 1) < 0 && errno == EINTR)
            {
            }
        _exit(0);
    }
    close(held[0]);
    close(told[1]);
    char locked = 0;
    while (read(told[0], &locked, 1) < 0 && errno == EINTR)
    {
    }
    close(told[0]);
    EXPECT_EQ(locked, 'l') << "the member could not hold its lock";
    EXPECT_EQ(Control(SERVICE_CONTROL_INTERROGATE), ERROR_SERVICE_NOT_ACTIVE);
    auto uninstall = RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/uninstall"});
    EXPECT_EQ(uninstall.ExitCode, 0) << uninstall.Errors;
    EXPECT_FALSE(Recorded());
    close(held[1]);
    ASSERT_EQ(waitpid(member, nullptr, 0), member);
}

// A member, who cannot open the service manager for changes, is told so by "/uninstall" as by
// "/install", and both fail: a manager that cannot be opened is no "not installed".
TEST_F(TesswatchAgainstAMember, AMemberIsToldItCannotOpenTheServiceManager)
{
    auto caseRoot = CaseRoot();
    ASSERT_EQ(RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/install"}).ExitCode, 0);
    for (const char* step : {"/install", "/uninstall"})
    {
        SCOPED_TRACE(step);
        // The installed program, which a member reaches wherever the build lies.
        auto refused =
            RunProgram("/usr/bin/setpriv", {"--reuid=" + std::to_string(UnusedUid()),
                                            "--regid=" + std::to_string(group), "--groups=" + std::to_string(group),
                                            TestSupport::InstalledSoftwareFolder() + "/Tesswatch", step});
        EXPECT_EQ(refused.ExitCode, static_cast<int>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT & 0xFF));
        EXPECT_NE(refused.Errors.find("Couldn't open service manager"), std::string::npos) << refused.Errors;
        EXPECT_TRUE(Recorded());
    }
}

// A service that does not take its connections (stopped), its socket's queue kept full by a
// member: "/uninstall" waits for room as long as for an answer (30 s), then says why and fails,
// keeping the record.
TEST_F(TesswatchAgainstAMember, UninstallWaitsForAFullQueueOnlySoLong)
{
    auto caseRoot = CaseRoot();
    ASSERT_EQ(RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/install"}).ExitCode, 0);
    auto service = StartService();
    ASSERT_TRUE(TestSupport::Eventually(Runs));
    ASSERT_EQ(kill(service->Pid(), SIGSTOP), 0);
    int held[2], filled[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(filled), 0);
    pid_t member = fork();
    if (member == 0)
    {
        close(held[1]);
        close(filled[0]);
        if (!BecomeMember(group))
            _exit(255);
        Platform::FolderDescriptor folder(Platform::ServiceControlFolder());
        sockaddr_un address;
        socklen_t length;
        if (!Platform::LocalSocketAddress(folder.fd, kSocketName, &address, &length))
            _exit(1);
        // Connections until the queue takes no more.
        for (int i = 0; i < 1000; ++i)
        {
            int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
                break;
        }
        if (write(filled[1], "f", 1) != 1)
            _exit(2);
        char end;
        while (read(held[0], &end, 1) < 0 && errno == EINTR)
        {
        }
        _exit(0);
    }
    close(held[0]);
    close(filled[1]);
    char done = 0;
    ASSERT_EQ(read(filled[0], &done, 1), 1);
    close(filled[0]);
    auto uninstall =
        RunProgram("/usr/bin/timeout", {"-s", "KILL", "120", TestSupport::BuiltFile("Tesswatch"), "/uninstall"});
    EXPECT_EQ(uninstall.ExitCode, static_cast<int>(ERROR_SERVICE_REQUEST_TIMEOUT & 0xFF));
    EXPECT_NE(uninstall.Errors.find("Tolvar X Tesswatch: Couldn't stop service, Error: 0x0000041D - "),
              std::string::npos)
        << uninstall.Errors;
    EXPECT_TRUE(Recorded());
    close(held[1]);
    ASSERT_EQ(waitpid(member, nullptr, 0), member);
    ASSERT_EQ(kill(service->Pid(), SIGCONT), 0);
    ExpectStopsOnSignal(*service);
}

// Nothing a member puts where the service's own folder, control socket or instance lock go
// keeps the root service from starting: it runs and root's requests reach it.
TEST_F(TesswatchAgainstAMember, CannotKeepTheServiceFromStarting)
{
    const std::string service = "run/service", socket = service + "/" + kSocketName;
    struct Case
    {
        const char* What;
        std::string Planted;
        enum
        {
            Link,   // to the folder outside
            Socket, // listening, the member's own
            Fifo,
        } Kind;
    } cases[] = {
        {"a link in place of the socket's folder", service, Case::Link},
        {"a socket of the member's at the control socket's name", socket, Case::Socket},
        {"a FIFO at the instance lock", socket + ".lock", Case::Fifo},
        {"a FIFO at the instance lock of earlier versions", "run/mutex/" + kSocketName, Case::Fifo},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        auto caseRoot = CaseRoot();
        std::string place = root + "/" + c.Planted;
        auto plant = [&] {
            for (const std::string& folder : {root + "/run", place.substr(0, place.rfind('/'))})
                mkdir(folder.c_str(), 02770);
            if (c.Kind == Case::Link)
                return symlink(outside.c_str(), place.c_str()) == 0 ? 0 : 1;
            return c.Kind == Case::Fifo && mkfifo(place.c_str(), 0660) != 0 ? 1 : 0;
        };
        std::optional<MemberSocket> member;
        if (c.Kind == Case::Socket)
        {
            member.emplace(group, [&] { plant(); });
            ASSERT_TRUE(member->Bound());
        }
        else
            ASSERT_EQ(AsMember(plant), 0);

        auto running = StartService();
        std::optional<int> ended;
        TestSupport::Eventually([&] { return Runs() || (ended = running->WaitForExit(0)).has_value(); });
        if (ended)
        {
            ADD_FAILURE() << "refused with " << *ended;
            continue;
        }
        SERVICE_STATUS status{};
        EXPECT_EQ(Control(SERVICE_CONTROL_INTERROGATE, &status), ERROR_SUCCESS);
        EXPECT_NE(status.dwCheckPoint, kMadeUp) << "root believed the member's answer";
        EXPECT_EQ(Outside().st_gid, 0u) << "the folder outside was given to the group";
        ExpectStopsOnSignal(*running);
    }
}
}
