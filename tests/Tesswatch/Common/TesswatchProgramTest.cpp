// The Tesswatch program as a process: installing and uninstalling from the command line, and a
// run in the foreground with its control socket, signals, log and readiness notices.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/WinSvc.h"
#include "Platform/Text/TextConversion.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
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
// The unit's file name as systemd escapes it, where \x20 stands for a space; the doubled backslash
// is only C++ spelling, so the name on disk holds a single one.
const char kUnit[] = "Tolvar\\x20X\\x20Tesswatch.service";

// Exit codes as a Linux parent sees them: the low 8 bits.
constexpr int Seen(int code)
{
    // Keeps only what a parent can get from wait: 1056 is 0x420 and is seen as 0x20 (32), 1063 is
    // 0x427 and is seen as 39, while 160 fits and stays 160.
    return code & 0xFF;
}

// A file that cannot be opened reads as empty text, so a check that something is absent passes on
// it too; pair such a check with one for text that must be there.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

HKEY OpenRecord()
{
    // The status is dropped because callers recognise failure by the key still being null. A key
    // that did open is the caller's to close.
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services\\Tolvar X Tesswatch", 0, KEY_ALL_ACCESS,
                  &key);
    return key;
}

std::u16string RecordText(const WCHAR* name)
{
    HKEY key = OpenRecord();
    if (!key)
        return u"<no record>";
    WCHAR buffer[512] = {};
    // Offers one character less than the buffer holds (511 of 512), so the zeroed last one ends
    // the string even when the stored value has no terminator.
    DWORD size = sizeof(buffer) - sizeof(WCHAR);
    LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::u16string(buffer) : u"<none>";
}

bool LogHolds(const std::string& text)
{
    // The tab before and the newline after make the text match a line's whole last field, so
    // "Service started" is not found in a line that goes on after those words.
    return ReadFile(Platform::EventLogFile()).find("\t" + text + "\n") != std::string::npos;
}

DWORD Control(DWORD control, SERVICE_STATUS* status = nullptr)
{
    SERVICE_STATUS ignored{};
    return Platform::SendServiceControl(kName, control, 0, nullptr, 0, status ? status : &ignored);
}

// A datagram socket bound at `path`; -1 when it cannot be.
int BoundDatagramSocket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Refusing a length equal to the array keeps one byte free for the terminator.
    if (fd < 0 || path.size() >= sizeof(address.sun_path))
        return -1;
    // string::copy writes no terminator; the zero after the path comes from the value-initialised
    // address.
    path.copy(address.sun_path, path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

class TesswatchProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        units = Platform::MachineRoot() + "/units";
        // Set in the test's own environment so that the programs it launches inherit it and write
        // their unit files below the test's machine root, where UnitFile() looks.
        setenv("TOLVAR_UNIT_DIR", units.c_str(), 1);
    }
    void TearDown() override { unsetenv("TOLVAR_UNIT_DIR"); }

    int Run(const std::vector<std::string>& arguments)
    {
        return RunProgram(TestSupport::BuiltFile("Tesswatch"), arguments).ExitCode;
    }
    std::string UnitFile() const { return units + "/" + kUnit; }

    // A service running in the foreground, once it reports that it runs.
    std::unique_ptr<ChildProcess> StartService()
    {
        // An empty argument list is what makes the program run in the foreground instead of
        // installing or uninstalling.
        auto service = std::make_unique<ChildProcess>(TestSupport::BuiltFile("Tesswatch"), std::vector<std::string>{});
        SERVICE_STATUS status{};
        // A created process may not answer controls yet, so this polls until an interrogation
        // succeeds and also reports the running state; an answer alone could come from a service
        // that is still starting.
        EXPECT_TRUE(TestSupport::Eventually([&] {
            return Control(SERVICE_CONTROL_INTERROGATE, &status) == ERROR_SUCCESS &&
                   status.dwCurrentState == SERVICE_RUNNING;
        }));
        return service;
    }

    std::string units;
};

TEST_F(TesswatchProgram, InstallsAndUninstallsFromItsCommandLine)
{
    ASSERT_EQ(Run({"/install"}), 0);
    const std::string program = TestSupport::BuiltFile("Tesswatch");
    // The path is expected in quotes, both here and in the unit's ExecStart below, so that a
    // folder name with a space stays part of one path.
    EXPECT_EQ(RecordText(u"ImagePath"), u"\"" + Platform::Utf8ToUtf16(program.c_str(), program.size()) + u"\"");
    EXPECT_EQ(RecordText(u"DisplayName"), u"Tolvar X Audio Device Monitor");
    EXPECT_EQ(RecordText(u"Description"), u"Manages device settings and hot plugging for Varneth Tolvar X devices.");
    std::string unit = ReadFile(UnitFile());
    EXPECT_NE(unit.find("ExecStart=\"" + program + "\"\n"), std::string::npos) << unit;

    // Installed already: nothing changes, not even a value someone edited.
    HKEY key = OpenRecord();
    ASSERT_NE(key, nullptr);
    const char16_t edited[] = u"edited";
    // The size is in bytes and includes the terminator: seven characters of two bytes, 14 in all.
    RegSetValueExW(key, u"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(edited), sizeof(edited));
    RegCloseKey(key);
    EXPECT_EQ(Run({"/install"}), 0);
    EXPECT_EQ(RecordText(u"Description"), u"edited");

    EXPECT_EQ(Run({"/uninstall"}), 0);
    EXPECT_EQ(RecordText(u"ImagePath"), u"<no record>");
    EXPECT_FALSE(FileExists(UnitFile()));
    EXPECT_EQ(Run({"/uninstall"}), 0) << "nothing to remove";

    // The rows run in order on one machine state, so each starts from what the row before left.
    // "/INSTALL" follows an uninstall and leaves nothing installed, which shows the match is
    // case-sensitive; "/install " with its trailing space also exits with 160 yet does install.
    // Moving a row changes what it proves.
    struct Case
    {
        std::vector<std::string> Arguments;
        int Exit;
        bool InstalledAfter;
    } cases[] = {
        {{"-install"}, 0, true},
        {{"/uninstall"}, 0, false},
        {{"/INSTALL"}, 160, false},
        {{" "}, 160, false},
        {{"/install "}, 160, true},
        {{"/uninstall", "/install", "/uninstall"}, 0, false},
        {{"/install", "/uninstall"}, 0, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(c.Arguments), Seen(c.Exit)) << c.Arguments[0];
        EXPECT_EQ(RecordText(u"ImagePath") != u"<no record>", c.InstalledAfter) << c.Arguments[0];
        EXPECT_EQ(FileExists(UnitFile()), c.InstalledAfter) << c.Arguments[0];
    }
}

TEST_F(TesswatchProgram, AMachineRootThatCannotHoldAStoreGives1063)
{
    // A regular file as the parent makes creating the root fail for every account, even for root,
    // whom permission bits would not stop.
    std::string blocker = Platform::MachineRoot() + "/blocker";
    std::ofstream(blocker) << "a file where a folder must be";
    std::string root = Platform::MachineRoot();
    setenv("TOLVAR_ROOT", (blocker + "/root").c_str(), 1);
    auto result = RunProgram(TestSupport::BuiltFile("Tesswatch"), {"/install"});
    // Put back before the checks, so that later code in this process sees the usual root again
    // whatever they find.
    setenv("TOLVAR_ROOT", root.c_str(), 1);
    EXPECT_EQ(result.ExitCode, Seen(1063));
    EXPECT_EQ(result.Errors, "Tolvar X Tesswatch: Couldn't open service manager\n");
}

TEST_F(TesswatchProgram, RunsInTheForegroundUntilAStopSignal)
{
    // systemd's readiness socket, as the unit's Type=notify has it.
    std::string notifyPath = Platform::MachineRoot() + "/notify";
    // Bound before the service starts, since a datagram sent to a path nobody has bound is lost to
    // the sender as an error and READY=1 would never arrive.
    int notify = BoundDatagramSocket(notifyPath);
    ASSERT_GE(notify, 0);
    setenv("NOTIFY_SOCKET", notifyPath.c_str(), 1);
    auto service = StartService();
    // The child got its copy of the variable when it was launched; clearing it here only keeps
    // later children from inheriting it.
    unsetenv("NOTIFY_SOCKET");
    auto nextNotice = [&] {
        pollfd entry{notify, POLLIN, 0};
        char text[64] = {};
        if (poll(&entry, 1, 15000) == 1 && recv(notify, text, sizeof(text) - 1, 0) > 0)
            return std::string(text);
        return std::string("<none>");
    };
    EXPECT_EQ(nextNotice(), "READY=1");
    EXPECT_TRUE(LogHolds("Service started"));

    // The service links no X11 library, directly or through another.
    std::string maps = ReadFile("/proc/" + std::to_string(service->Pid()) + "/maps");
    // Also proves that the map was really read: with empty text the two absence checks below would
    // pass for nothing.
    EXPECT_NE(maps.find("libplatform_service"), std::string::npos);
    EXPECT_EQ(maps.find("libX11"), std::string::npos);
    EXPECT_EQ(maps.find("libplatform_gui"), std::string::npos);

    ASSERT_EQ(kill(service->Pid(), SIGTERM), 0);
    EXPECT_EQ(nextNotice(), "STOPPING=1");
    EXPECT_EQ(service->WaitForExit(15000), 0);
    EXPECT_TRUE(LogHolds("Service stopped"));
    // With the process gone, nobody answers at the control socket, and the sender reports that as
    // a service that is not active.
    EXPECT_EQ(Control(SERVICE_CONTROL_INTERROGATE), ERROR_SERVICE_NOT_ACTIVE);
    close(notify);
}

// The readiness socket the environment names may be anyone's (a member's, handed on by `sudo -E`)
// and never read: the service still starts, and still stops at once.
TEST_F(TesswatchProgram, AReadinessSocketThatIsNeverReadHoldsNeitherTheStartNorTheStop)
{
    std::string notifyPath = Platform::MachineRoot() + "/unread";
    int notify = BoundDatagramSocket(notifyPath);
    ASSERT_GE(notify, 0);
    int filler = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The length needs no check here, as BoundDatagramSocket has already refused a path that does
    // not fit.
    notifyPath.copy(address.sun_path, notifyPath.size());
    // Sends one-byte datagrams until the receiver's queue takes no more. MSG_DONTWAIT turns the
    // full queue into an error; without it the last send would block the test for good.
    while (sendto(filler, "x", 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 1)
    {
    }
    // Tells a full queue from a send that failed for another reason, which would leave room for
    // the service's notices and make the test pass without testing anything.
    ASSERT_EQ(errno, EAGAIN) << "its queue is full";
    setenv("NOTIFY_SOCKET", notifyPath.c_str(), 1);
    auto service = StartService();
    unsetenv("NOTIFY_SOCKET");
    EXPECT_TRUE(TestSupport::Eventually([] { return LogHolds("Service started"); }, 15000))
        << "the start went on past the notice";
    ASSERT_EQ(kill(service->Pid(), SIGTERM), 0);
    // The queue is still full at this point, since nothing reads from the socket before it is
    // closed, so the stop notice finds no room either.
    EXPECT_EQ(service->WaitForExit(15000), 0) << "the stop did not wait on the socket";
    close(filler);
    close(notify);
}

TEST_F(TesswatchProgram, OneInstanceTakesControlsAsItsMaskAllows)
{
    auto service = StartService();
    auto second = RunProgram(TestSupport::BuiltFile("Tesswatch"), {});
    EXPECT_EQ(second.ExitCode, Seen(1056));
    // 0x420 is 1056, the same code that the exit status above can only show as 32.
    const std::string code = "Tolvar X Tesswatch: Error: 0x00000420\n";
    // Guards the subtraction in the next check: with shorter output the unsigned difference would
    // wrap and substr would throw.
    ASSERT_GE(second.Errors.size(), code.size());
    EXPECT_EQ(second.Errors.substr(second.Errors.size() - code.size()), code) << "after the reason in words";

    SERVICE_STATUS status{};
    // 129 lies in the range 128 to 255 that Windows leaves to services for controls of their own,
    // so it is delivered without a bit in the accepted-controls mask; pause and shutdown need such
    // a bit and are refused.
    EXPECT_EQ(Control(129, &status), ERROR_SUCCESS) << "reaches the handler, which ignores it";
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(Control(SERVICE_CONTROL_PAUSE), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(Control(SERVICE_CONTROL_SHUTDOWN), ERROR_INVALID_SERVICE_CONTROL);
    // A zero timeout only looks: no value means that the process has not exited.
    EXPECT_FALSE(service->WaitForExit(0).has_value());

    // The running instance was started without a record; installing adds one beside it, so the
    // uninstall has both a process to stop and a record to remove.
    ASSERT_EQ(Run({"/install"}), 0);
    EXPECT_EQ(Run({"/uninstall"}), 0) << "stops the running instance and removes its record";
    EXPECT_EQ(service->WaitForExit(15000), 0);
    EXPECT_EQ(RecordText(u"ImagePath"), u"<no record>");
    EXPECT_FALSE(FileExists(UnitFile()));
}

// A refusal to start says why in words, on the service's error output and in its event log,
// besides its exit code.
TEST_F(TesswatchProgram, ARefusalToStartSaysWhyInWords)
{
    struct Case
    {
        const char* What;
        int ExitCode;
        std::string Reason;
    } cases[] = {
        {"another instance runs", Seen(1056), "another instance runs: it holds "},
        {"a file stands in place of the run folder", Seen(ERROR_ACCESS_DENIED),
         " is not a folder (a link or a file stands there)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Gives each case a machine root of its own, so the blocking file and the log lines of one
        // cannot reach the next. Declared before the child, it is destroyed after it.
        TestSupport::CaseMachineRoot caseRoot;
        std::unique_ptr<ChildProcess> first;
        // The expected code picks the obstacle: 1056 needs a live first instance, the other case a
        // regular file at the run folder's path.
        if (c.ExitCode == Seen(1056))
            first = StartService();
        else
            ASSERT_TRUE(std::ofstream(Platform::RunFolder()) << "not a folder");
        auto refused = RunProgram(TestSupport::BuiltFile("Tesswatch"), {});
        EXPECT_EQ(refused.ExitCode, c.ExitCode);
        const std::string said = "Tolvar X Tesswatch: cannot start: ";
        size_t at = refused.Errors.find(said);
        ASSERT_NE(at, std::string::npos) << refused.Errors;
        std::string text = refused.Errors.substr(at + said.size());
        // Cuts the message at its line end and puts back only "cannot start: ", because the log
        // field lacks the program's name. An output line "Tolvar X Tesswatch: cannot start: R"
        // must thus appear in the log as "cannot start: R".
        text = "cannot start: " + text.substr(0, text.find('\n'));
        EXPECT_NE(text.find(c.Reason), std::string::npos) << text;
        EXPECT_TRUE(LogHolds(text)) << ReadFile(Platform::EventLogFile());
        if (first)
        {
            ASSERT_EQ(kill(first->Pid(), SIGTERM), 0);
            EXPECT_EQ(first->WaitForExit(15000), 0);
        }
    }
}

// A user id that no account holds.
uid_t UnusedUid()
{
    uid_t uid = 61000;
    // Counts upwards until the lookup finds nobody: if 61000 is taken and 61001 is free, it
    // returns 61001.
    while (getpwuid(uid))
        ++uid;
    return uid;
}

TEST_F(TesswatchProgram, TheControlSocketAnswersRootOnly)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another account";
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    // Lets other accounts pass through the machine root, so that the child is not turned away
    // there before it gets to the control socket.
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 0755), 0);
    auto service = StartService();
    uid_t uid = UnusedUid();
    // The account change happens in a forked child because it cannot be undone. There the groups
    // go first and the user id last: once setuid has given up root, the process may no longer
    // change its groups.
    pid_t child = fork();
    if (child == 0)
    {
        // A member of the access group, which reaches the socket's folder, but not root.
        if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(uid) != 0)
            _exit(255);
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // parent. The status carries the control's result, 5 for access denied, while 255 marks a
        // failed account change.
        _exit(static_cast<int>(Control(SERVICE_CONTROL_STOP) & 0xFF));
    }
    int waited = 0;
    ASSERT_EQ(waitpid(child, &waited, 0), child);
    ASSERT_TRUE(WIFEXITED(waited));
    EXPECT_EQ(WEXITSTATUS(waited), static_cast<int>(ERROR_ACCESS_DENIED));
    SERVICE_STATUS status{};
    EXPECT_EQ(Control(SERVICE_CONTROL_INTERROGATE, &status), ERROR_SUCCESS);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING) << "the refused stop changed nothing";
    // The same request from the test's own root process succeeds, so the refusal above was about
    // the account and not the control.
    EXPECT_EQ(Control(SERVICE_CONTROL_STOP), ERROR_SUCCESS);
    EXPECT_EQ(service->WaitForExit(15000), 0);
}
}
