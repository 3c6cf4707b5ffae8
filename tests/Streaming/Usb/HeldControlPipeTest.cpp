// A pedal that holds its control pipe (it answers no control request) while Plug and Play
// restarts it, in tolvar-devhost on its real clock: the restart fails after one request's wait
// in the stop and one in the start, not one per try, and meanwhile the host answers at once
// what waits for no device (its clock, its pool, the present interfaces); the other pedal goes
// on as before.
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using TestSupport::DeviceHostProcess;

// Whether an answer waits on the connection.
bool AnswerWaits(int connection)
{
    pollfd watched{connection, POLLIN, 0};
    return poll(&watched, 1, 0) == 1;
}

TEST(HeldControlPipe, FailsItsOwnRestartAndHoldsUpNoOtherRequest)
{
    DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {}, TestSupport::MachineRoot() + "/devhost.log");
    ASSERT_EQ(host.FirstLine(), "ready");
    const std::string held = host.Plug("1a2b 00c4 HELD loop=on");
    const std::string other = host.Plug("1a2b 00c4 OTHER loop=on");
    ASSERT_FALSE(held.empty());
    ASSERT_FALSE(other.empty());
    ASSERT_EQ(host.Ask("pedal " + held + " delay=0:forever").rfind("ok", 0), 0u);

    const int restarting = TestSupport::ConnectDeviceHost();
    ASSERT_GE(restarting, 0);
    const std::string restart = "pedal " + held + " rebalance";
    ASSERT_EQ(send(restarting, restart.data(), restart.size(), MSG_NOSIGNAL), static_cast<ssize_t>(restart.size()));
    // The restart waits 5 s for each request the pedal holds; each of these is answered before.
    const std::string meanwhile[] = {
        "clock",
        "pool",
        "interfaces {A5DCBF10-6530-11D2-901F-00C04FB951ED}",
        "interfaces {6994AD04-93EF-11D0-A3CC-00A0C9223196}",
    };
    for (const std::string& request : meanwhile)
    {
        const std::string answer = host.Ask(request);
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << request << ": " << answer;
        EXPECT_FALSE(AnswerWaits(restarting)) << "\"" << request << "\" was answered only after the held restart";
    }
    const std::string restarted = TestSupport::ReceiveFromDeviceHost(restarting);
    EXPECT_EQ(restarted.rfind("error ", 0), 0u) << "the restart of a pedal that answers nothing: " << restarted;
    close(restarting);

    // The held pedal's own requests are answered again, and the other pedal restarts as ever.
    EXPECT_EQ(host.Ask("pedal " + other + " rebalance").rfind("ok", 0), 0u);
    EXPECT_EQ(host.Ask("pedal " + held + " delay=0:0 rebalance").rfind("ok", 0), 0u);
    EXPECT_EQ(host.Ask("unplug " + held), "ok");
    EXPECT_EQ(host.Ask("unplug " + other), "ok");
    EXPECT_EQ(host.Terminate(), 0) << "the host ends with nothing of the driver's pool left";
}
}
