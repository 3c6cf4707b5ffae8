// A member of the access group standing in for one of root's servers: its socket at the place
// of a device server's pipe, of a device interface, or of the device host's control socket (where
// a folder the group could write, as older installations made them, let it put one). Root's
// clients leave it before a word is said to it, say why, and wait on nothing.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceHost/DeviceHostClient.h"
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Text/TextConversion.h"
#include "tests/support/MemberAccount.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs the client in a process of root's own, bounded: its exit code (0 when it refused the
// server and said why), or -1 when it had to be ended.
int ClientRefuses(const std::function<bool()>& refused)
{
    pid_t child = fork();
    if (child == 0)
    {
        alarm(20);
        Platform::CaptureDebugOutput(true);
        bool ok = refused();
        std::string said = Platform::TakeDebugOutput();
        _exit(!ok ? 1 : said.find("neither root nor this account") == std::string::npos && !said.empty() ? 2 : 0);
    }
    int waited = 0;
    if (waitpid(child, &waited, 0) != child || !WIFEXITED(waited))
        return -1;
    return WEXITSTATUS(waited);
}

TEST(TrustedServers, RootsClientsLeaveAMembersSocketInTheirServersPlace)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a member";
    if (!TestSupport::AccessGroupOfTest(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    // An older installation's folders, which the group may write.
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 0755), 0);
    const std::string run = Platform::RunFolder();
    const std::string interfacePath = "\\\\?\\usb#vid_1a2b&pid_00c4#m1#{ddaa54a40-0000}\\control";
    for (const std::string& folder : {run, run + "/pipe", Platform::DeviceIo::InterfaceFolder()})
    {
        mkdir(folder.c_str(), 0777);
        ASSERT_EQ(chown(folder.c_str(), 0, group), 0);
        ASSERT_EQ(chmod(folder.c_str(), 02770), 0) << folder;
    }
    struct Case
    {
        const char* Server;
        std::string Place;
        std::function<bool()> Refused; // the client's call, true when it refused as it should
    } cases[] = {
        {"a device server's pipe", run + "/pipe/smember",
         [] {
             const WCHAR name[] = u"\\\\.\\pipe\\SMember";
             bool waited = WaitNamedPipeW(name, 1000) || GetLastError() != ERROR_ACCESS_DENIED;
             HANDLE pipe = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             return !waited && pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
         }},
        {"a device interface",
         Platform::DeviceIo::InterfaceFolder() + "/" + Platform::DeviceIo::InterfaceSocketName(interfacePath),
         [&] {
             std::u16string wide = Platform::Utf8ToUtf16(interfacePath.c_str(), interfacePath.size());
             HANDLE device =
                 CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             return device == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
         }},
        {"the device host's control socket", run + "/devhost",
         [] {
             std::string answer;
             return Platform::DeviceHost::AskDeviceHost("clock", &answer) == Platform::DeviceHost::AskResult::Denied;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Server);
        TestSupport::MemberListener member(c.Place);
        ASSERT_TRUE(member.Bound()) << "the member could not put its socket there";
        EXPECT_EQ(ClientRefuses(c.Refused), 0) << "1: not refused, 2: refused without the reason, -1: it waited on";
        EXPECT_EQ(member.Received(), 0u) << "root's client spoke to the member's socket";
    }
}
}
