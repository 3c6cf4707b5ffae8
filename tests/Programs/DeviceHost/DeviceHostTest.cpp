/*
 * Runs tolvar-devhost as a process of its own and talks to it over its control socket, one text
 * request and one text answer at a time. A case starts a host, waits for its "ready" and connects
 * after that; it then compares the answers and, where a request is refused, often asks again to
 * show that nothing changed. Most cases step the clock and load a test driver, so that answers
 * don't depend on real time. The two access cases fork clients that give up root and report back
 * by exit status or pipe. Each case ends its host with Terminate and expects status 0, which a
 * driver's leaked pool memory would spoil.
 */
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocket.h"
#include "Platform/Core/MachineRoot.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kTopology = "{dda54a40-1e4c-11d1-a050-405705c10000}";
// The interface path expected for the plugged device: its vendor, product and serial stand in
// lower case although the test plugs "1A2B" and "SN9", and '#' separates the parts.
const std::string kInterface =
    "\\\\?\\usb#vid_1a2b&pid_00c4#sn9#" + kTopology + "\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";

using TestSupport::AskDeviceHost;
using TestSupport::ConnectDeviceHost;
using TestSupport::ReceiveFromDeviceHost;

class HostProcess : public TestSupport::DeviceHostProcess
{
public:
    // Without "--stepped" among the arguments the host runs on the real clock and refuses steps.
    explicit HostProcess(std::vector<std::string> arguments)
        : DeviceHostProcess(TestSupport::BuiltFile("tolvar-devhost"), std::move(arguments))
    {
    }
};

// Each case's host finds a machine root of its own: no run folder, socket or manifest of an
// earlier case of the process, nor the permissions a case opened up on it.
class DeviceHost : public testing::Test
{
    // A fixture's member outlives the locals of the test body, so a case's HostProcess is gone
    // before the root it runs in.
    TestSupport::CaseMachineRoot mRoot;
};

TEST_F(DeviceHost, PlugsAndUnplugsDevicesAndReportsTheirInterfacesToSubscribers)
{
    HostProcess host({"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")});
    ASSERT_EQ(host.FirstLine(), "ready");
    // Notices arrive on the subscriber's connection and answers on the controller's, so neither is
    // read in place of the other. The "ok" to the subscription is awaited before the first plug,
    // or the arrival could be missed.
    int subscriber = ConnectDeviceHost();
    int controller = ConnectDeviceHost();
    ASSERT_GE(subscriber, 0);
    ASSERT_GE(controller, 0);
    EXPECT_EQ(AskDeviceHost(subscriber, "subscribe"), "ok");

    EXPECT_EQ(AskDeviceHost(controller, "plug 1A2B 00c4 SN9"), "ok usb#vid_1a2b&pid_00c4#sn9");
    EXPECT_EQ(ReceiveFromDeviceHost(subscriber), "arrival " + kTopology + " " + kInterface);
    // The serial is now "sn9" where the first plug had "SN9": letter case doesn't make another
    // device.
    EXPECT_EQ(AskDeviceHost(controller, "plug 1a2b 00c4 sn9"), "error 0xC0000184 usb#vid_1a2b&pid_00c4#sn9")
        << "the same device cannot be plugged twice";
    EXPECT_EQ(AskDeviceHost(controller, "unplug usb#vid_1a2b&pid_00c4#sn9"), "ok");
    EXPECT_EQ(ReceiveFromDeviceHost(subscriber), "removal " + kTopology + " " + kInterface);
    EXPECT_EQ(AskDeviceHost(controller, "unplug usb#vid_1a2b&pid_00c4#sn9"),
              "error no such device: usb#vid_1a2b&pid_00c4#sn9");

    // A missing field, a vendor that is no hexadecimal number, a slash in the serial, a bad last
    // number, a negative step and an unknown verb. Only the "error " prefix is compared, not the
    // wording.
    for (const char* bad :
         {"plug 1a2b", "plug xyz 00c4 s", "plug 1a2b 00c4 a/b", "plug 1a2b 00c4 s 300", "step -1", "format c:"})
        EXPECT_EQ(AskDeviceHost(controller, bad).rfind("error ", 0), 0u) << bad;
    close(subscriber);
    close(controller);
    EXPECT_EQ(host.Terminate(), 0);
    EXPECT_NE(access((Platform::RunFolder() + "/devhost").c_str(), F_OK), 0) << "the socket goes with the host";
}

TEST_F(DeviceHost, PlugsASimulatedPedalWithItsOptionsAndChangesThemLater)
{
    HostProcess host({"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")});
    ASSERT_EQ(host.FirstLine(), "ready");
    int controller = ConnectDeviceHost();
    const std::string path = "usb#vid_1a2b&pid_00c4#p1";
    // Besides bad values and an unknown option, this covers order: a plain number may follow the
    // serial but not an option.
    for (const char* bad : {"plug 1a2b 00c4 P1 rate=32000", "plug 1a2b 00c4 P1 speed=warp",
                            "plug 1a2b 00c4 P1 2 colour=red", "plug 1a2b 00c4 P1 loop=on 2",
                            // The smallest number has no positive counterpart; the largest count is "forever".
                            "plug 1a2b 00c4 P1 ppm=-2147483648", "plug 1a2b 00c4 P1 delay=82:4294967295"})
        EXPECT_EQ(AskDeviceHost(controller, bad).rfind("error ", 0), 0u) << bad;
    // Asks under the name the plugs would have given, so one refused too late, after the pedal was
    // made, shows here.
    EXPECT_EQ(AskDeviceHost(controller, "pedal " + path), "error no such device: " + path)
        << "a refused plug plugs nothing";

    EXPECT_EQ(AskDeviceHost(controller, "plug 1a2b 00c4 P1 rate=96000 ranges=single loop=on ppm=-50"), "ok " + path);
    std::string status = AskDeviceHost(controller, "pedal " + path);
    // The prefix covers both the options given at the plug and the defaults of those left out,
    // such as midi-echo=off, in the order the host prints them.
    EXPECT_EQ(status.rfind("ok rate=96000 ppm=-50 ranges=single clock-valid=on loop=on midi-echo=off connected=yes", 0),
              0u)
        << status;
    EXPECT_NE(status.find("descriptor-requests=1"), std::string::npos) << "the driver read the pedal at start";

    // A request longer than the host reads is refused whole, never run as the part that fits.
    const std::string head = "pedal " + path + " ";
    // The padding puts "ppm=1000" so that exactly its first 6 characters fit in 1024 bytes: (1024
    // - 6) + 8 = 1026 in all. A host that cut the request at 1024 would see a valid "ppm=10" and
    // change the pedal, which the next check would notice.
    const std::string tooLong = head + std::string(1024 - head.size() - 6, ' ') + "ppm=1000";
    EXPECT_EQ(AskDeviceHost(controller, tooLong).rfind("error request too long: 1026 bytes", 0), 0u);
    // The spaces on both sides make this match the whole value, not the start of a longer number.
    EXPECT_NE(AskDeviceHost(controller, "pedal " + path).find(" ppm=-50 "), std::string::npos);

    EXPECT_NE(AskDeviceHost(controller, "pedal " + path + " midi-echo=on delay=82:3").find("midi-echo=on"),
              std::string::npos);
    // The acceptable loop=off comes first on purpose: a host that applied options while reading
    // them would have switched the loop off before it met the speed.
    EXPECT_EQ(AskDeviceHost(controller, "pedal " + path + " loop=off speed=full"),
              "error speed is set when the pedal is plugged");
    EXPECT_NE(AskDeviceHost(controller, "pedal " + path).find("loop=on"), std::string::npos)
        << "a refused request changes nothing, not even its good options";
    EXPECT_EQ(AskDeviceHost(controller, "unplug " + path), "ok");
    close(controller);
    EXPECT_EQ(host.Terminate(), 0);
}

TEST_F(DeviceHost, SteppedClockMovesOnlyOnRequest)
{
    HostProcess host({"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")});
    ASSERT_EQ(host.FirstLine(), "ready");
    int controller = ConnectDeviceHost();
    std::string before = AskDeviceHost(controller, "clock");
    ASSERT_EQ(before.rfind("ok ", 0), 0u);
    // Skips the three characters of "ok "; the rest is the clock in 100 ns units.
    long long start = std::stoll(before.substr(3));
    EXPECT_EQ(AskDeviceHost(controller, "clock"), before);
    // 7500000 units are 0.75 s, and the answer to a step is the clock after it, not the distance
    // moved.
    EXPECT_EQ(AskDeviceHost(controller, "step 7500000"), "ok " + std::to_string(start + 7500000));

    // A step is a count read whole and kept within the clock's room: never taken as the largest
    // count, never wrapping the clock round.
    const std::string usage = "error usage: step UNITS (a count of 100 ns units from 0 to 9223372036854775807): ";
    // The first number is one more than the largest signed 64-bit value. The host quotes what it
    // took for the count, up to the first space: "1 2" is answered with "1", and the empty one
    // with nothing after the usage text.
    for (const std::string number : {"9223372036854775808", "-1", "12x", "", "+5", "1 2"})
        EXPECT_EQ(AskDeviceHost(controller, "step " + number), usage + number.substr(0, number.find(' ')));
    // This count is itself within the permitted range, so it passes the reading and is refused for
    // the sum: the clock already stands beyond zero after the step above. It is sent twice to show
    // that the first refusal leaves the second the same.
    const std::string tooFar = "step 9223372036854775807";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            AskDeviceHost(controller, tooFar).rfind("error " + tooFar + " would take the clock past its end: ", 0), 0u);
    EXPECT_EQ(AskDeviceHost(controller, "clock"), "ok " + std::to_string(start + 7500000))
        << "a refused step moves nothing";
    close(controller);
    EXPECT_EQ(host.Terminate(), 0);
}

TEST_F(DeviceHost, RealClockRefusesStepsAndTheRealDriverLoads)
{
    // No arguments at all: the clock is the real one and the driver the host's default, whose
    // loading "ready" confirms.
    HostProcess host({});
    ASSERT_EQ(host.FirstLine(), "ready");
    int controller = ConnectDeviceHost();
    EXPECT_EQ(AskDeviceHost(controller, "step 10"), "error the clock is not stepped");
    close(controller);
    EXPECT_EQ(host.Terminate(), 0);
}

TEST_F(DeviceHost, ReplacesAStaleSocketButNotALiveOne)
{
    // A socket file left behind by a host that died.
    std::string error;
    // Closing a listening local socket doesn't remove its file, so this leaves a name in the run
    // folder that nobody answers on.
    int stale = Platform::ListenLocalSocket(Platform::RunFolder(), "devhost", &error);
    ASSERT_GE(stale, 0) << error;
    close(stale);

    HostProcess host({"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")});
    ASSERT_EQ(host.FirstLine(), "ready");
    HostProcess second({"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")});
    // An empty first line means the second host ended without getting ready; its exit status is
    // then 1.
    EXPECT_EQ(second.FirstLine(), "") << "a second host must not take over a live socket";
    EXPECT_EQ(second.Terminate(), 1);
    // The first host still answers at the same path, so the second neither replaced the socket
    // file nor removed it on its way out.
    int controller = ConnectDeviceHost();
    EXPECT_EQ(AskDeviceHost(controller, "clock").rfind("ok ", 0), 0u);
    close(controller);
    EXPECT_EQ(host.Terminate(), 0);
}

// Its control socket serves the access group and nobody else.
TEST_F(DeviceHost, RefusesPeersOutsideTheAccessGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    gid_t accessGroup = 0;
    if (!Platform::AccessGroupId(&accessGroup))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    HostProcess host({"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")});
    ASSERT_EQ(host.FirstLine(), "ready");
    const std::string pedal = host.Plug("1a2b 00c4 SN01");
    ASSERT_FALSE(pedal.empty());
    // The run folder is the access group's; an outsider reaches the socket only by the
    // connection check, which this test opens up for it.
    chmod(Platform::RunFolder().c_str(), 0777);
    // The socket exists once the host is ready, and the modes must be changed before the fork,
    // while the process is still root. Connecting needs search permission on the folders leading
    // to the socket as well as access to the socket itself.
    chmod((Platform::RunFolder() + "/devhost").c_str(), 0777);
    for (const std::string& folder : {TestSupport::MachineRoot(), Platform::MachineRoot()})
        chmod(folder.c_str(), 0777); // the case's root, and the process's above it
    pid_t child = fork();
    // The child leaves through _exit on every path: returning would run the rest of the test and
    // the destructors of the parent's host in a second process.
    if (child == 0)
    {
        gid_t outsider = 65534;
        // Groups go first and the user last, since a process that has given up root may no longer
        // change its groups. Should the access group have this very number, the child would be no
        // outsider, so that counts as a failure too.
        if (outsider == accessGroup || setgroups(0, nullptr) != 0 || setgid(outsider) != 0 || setuid(65534) != 0)
            _exit(3);
        int socket = ConnectDeviceHost();
        if (socket < 0)
            _exit(4);
        // The refusal comes unasked; a request sent first could meet a reset connection instead.
        std::string answer = ReceiveFromDeviceHost(socket);
        _exit(answer == "error access denied" ? 0 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not become an outsider, 4: could not connect, 5: was served";

    // The same account in the access group is served.
    child = fork();
    if (child == 0)
    {
        gid_t nobody = 65534;
        // Membership comes from the supplementary groups alone; the primary group stays the
        // outsider's, so the host has to look at the whole list.
        if (setgroups(1, &accessGroup) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(3);
        int socket = ConnectDeviceHost();
        if (socket < 0)
            _exit(4);
        if (AskDeviceHost(socket, "clock").rfind("ok ", 0) != 0)
            _exit(5);
        // The bus is root's: a member neither plugs a device (root's service would start a server
        // of root's for each) nor unplugs one.
        if (AskDeviceHost(socket, "plug 1a2b 00c4 MEMBER1") != "error access denied")
            _exit(6);
        if (AskDeviceHost(socket, "pedal " + pedal + " suspend") != "error access denied")
            _exit(7);
        _exit(AskDeviceHost(socket, "unplug " + pedal) == "error access denied" ? 0 : 8);
    }
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "3: could not become a member, 4: could not connect, 5: was refused, 6: plugged, 7: suspended, 8: unplugged";
    // An "ok" here proves that the pedal was still plugged after the member's refused requests.
    EXPECT_EQ(host.Ask("unplug " + pedal), "ok") << "root's pedal was unplugged";
    EXPECT_EQ(host.Terminate(), 0);
}
}

namespace
{
// A member's client that sends requests and never reads the answers loses its connection once
// they no longer fit: the host goes on answering root, and ends at SIGTERM.
TEST_F(DeviceHost, AClientThatTakesNoAnswersHoldsUpNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a member";
    gid_t group = 0;
    if (!TestSupport::AccessGroupOfTest(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    HostProcess host({"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")});
    ASSERT_EQ(host.FirstLine(), "ready");
    for (const std::string& folder : {TestSupport::MachineRoot(), Platform::MachineRoot()})
        chmod(folder.c_str(), 0755);
    // The member reports one byte through "flooded"; "held" carries no data and keeps the member,
    // and with it its connection, alive until the test closes the writing end.
    int flooded[2], held[2];
    ASSERT_EQ(pipe(flooded), 0);
    ASSERT_EQ(pipe(held), 0);
    pid_t member = fork();
    if (member == 0)
    {
        close(flooded[0]);
        // With its own copy of the writing end open, the member would never see the end of "held"
        // and would wait forever.
        close(held[1]);
        if (!TestSupport::BecomeMember())
            _exit(3);
        int socket = ConnectDeviceHost();
        if (socket < 0)
            _exit(4);
        // Requests until the host either hangs up or stops taking them (then this waits, so that
        // the connection stays: a host stuck on it would stay stuck).
        timeval patience{10, 0};
        // A send that finds no room for 10 s fails with EAGAIN instead of blocking the test for
        // good.
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        char outcome = 's';
        for (int i = 0; i < 100000; ++i)
            if (send(socket, "clock", 5, MSG_NOSIGNAL) != 5)
            {
                // Only a timeout counts as stuck; other errors mean the host hung up. If all
                // 100000 requests go through, the outcome keeps its initial 's' and the test fails
                // as well.
                outcome = errno == EAGAIN ? 's' : 'd';
                break;
            }
        if (write(flooded[1], &outcome, 1) != 1)
            _exit(5);
        char end;
        while (read(held[0], &end, 1) < 0 && errno == EINTR)
        {
        }
        _exit(0);
    }
    // Once the parent's copy is closed, a member that exits early ends the read with 0 bytes and
    // leaves the outcome 0, rather than hanging the test.
    close(flooded[1]);
    close(held[0]);
    char outcome = 0;
    EXPECT_EQ(read(flooded[0], &outcome, 1), 1);
    close(flooded[0]);
    EXPECT_EQ(outcome, 'd') << "the member's connection was not dropped (s: the host stopped taking requests)";
    int root = ConnectDeviceHost();
    EXPECT_EQ(AskDeviceHost(root, "clock").rfind("ok ", 0), 0u) << "root's request went unanswered";
    close(root);
    EXPECT_EQ(host.Terminate(), 0) << "the host did not end at SIGTERM";
    // The member stays until after the host has ended, so that Terminate is tried with its side of
    // the connection still open. Closing "held" must precede the wait, since it is what lets the
    // member exit.
    close(held[1]);
    waitpid(member, nullptr, 0);
}

// What the host cannot bind is refused, and changes nothing.
TEST_F(DeviceHost, RefusesBindingsItHasNoDriverFor)
{
    HostProcess host({"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")});
    ASSERT_EQ(host.FirstLine(), "ready");
    int controller = ConnectDeviceHost();
    const std::string manifest = Platform::MachineRoot() + "/elsewhere.manifest";
    FILE* file = fopen(manifest.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The hardware id fits the pedal plugged below, so the rebind fails for the service alone,
    // which this host has no driver for.
    fputs("service elsewhere\nhardware-id USB\\VID_1A2B&PID_00C4\n", file);
    fclose(file);
    ASSERT_EQ(AskDeviceHost(controller, "plug 1a2b 00c4 N1"), "ok usb#vid_1a2b&pid_00c4#n1");
    const bool root = geteuid() == 0;
    // The rebind's answer depends on who runs the test: a caller other than root is turned away
    // before the missing driver is mentioned.
    const std::pair<std::string, std::string> cases[] = {
        {"plug 1a2b 00c4 N2 driver=usbccgp", "error the pedal's first driver is VarnethTolvarX, usbaudio or none"},
        {"subscribe {not-a-class}", "error usage: subscribe [{CLASS}...]"},
        {"interfaces", "error usage: interfaces {CLASS}"},
        {"device USB\\VID_1A2B&PID_00C4\\N2", "error no such device: USB\\VID_1A2B&PID_00C4\\N2"},
        {"rebind device USB\\VID_1A2B&PID_00C4\\N1 " + manifest,
         root ? "error the host has no driver elsewhere" : "error access denied"},
    };
    for (const auto& [request, answer] : cases)
        EXPECT_EQ(AskDeviceHost(controller, request), answer) << request;
    // The device is found in lower case and reported in upper case. Its service is still
    // VarnethTolvarX, so the refused rebind left the binding as it was.
    EXPECT_EQ(AskDeviceHost(controller, "device usb\\vid_1a2b&pid_00c4\\n1"),
              "ok USB\\VID_1A2B&PID_00C4\\N1\nhardware-id USB\\VID_1A2B&PID_00C4&REV_0213\nhardware-id "
              "USB\\VID_1A2B&PID_00C4\nservice VarnethTolvarX");
    close(controller);
    EXPECT_EQ(host.Terminate(), 0);
}
}
