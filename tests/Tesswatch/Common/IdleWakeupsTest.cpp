// The installed stack left alone: the device host with a pedal plugged (not streaming, on the
// real clock), the device monitor service, and the server the service started for the pedal.
// With no client request, no registry change and no device event, each process sleeps on its
// descriptors and wakes at most once a second. A wake-up is a voluntary context switch of any
// thread of the process (a thread that blocked and was woken); they are counted over five
// seconds of real time, the measurement itself.
#include "Platform/Core/WinError.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "tests/Tesswatch/Common/RecordAccess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto kWindow = std::chrono::seconds(5);

// The voluntary context switches of every thread of the process so far.
long long VoluntarySwitches(int pid)
{
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    while (dirent* entry = folder ? readdir(folder) : nullptr)
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    if (folder)
        closedir(folder);
    return total;
}

// The processes running the program file `program`.
std::vector<int> ProcessesOf(const std::string& program)
{
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr)
    {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        char target[4096];
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)) == program)
            found.push_back(std::atoi(entry->d_name));
    }
    if (proc)
        closedir(proc);
    return found;
}

// Seconds since the process started.
double AgeSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command's closing parenthesis, from the state (the third) on.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int number = 3; number <= 22 && fields >> field; ++number)
        if (number == 22)
            startTicks = std::stoull(field);
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return uptime - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool ServiceRunning()
{
    SERVICE_STATUS status{};
    return Platform::SendServiceControl(u"Tolvar X Tesswatch", SERVICE_CONTROL_INTERROGATE, 0, nullptr, 0, &status) ==
               ERROR_SUCCESS &&
           status.dwCurrentState == SERVICE_RUNNING;
}

bool Initialized()
{
    std::optional<RecordAccess::Record> record = RecordAccess::ReadRecord(1);
    return record && record->attached && record->initialized;
}

struct Watched
{
    const char* name;
    int pid;
};
}

// The stack of a signed installation, as a machine runs it: the device host on the real clock,
// the service as root, a pedal plugged, and its server started by the service.
class IdleWakeups : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root signs the installation and runs the service";
        ASSERT_FALSE(prefix.empty());
        TestSupport::ProgramResult installed =
            TestSupport::RunProgram(prefix + "/bin/tolvar-setup", {"install", "--prefix", prefix});
        ASSERT_EQ(installed.ExitCode, 0) << installed.Errors;
        host = std::make_unique<TestSupport::DeviceHostProcess>(prefix + "/bin/tolvar-devhost",
                                                                std::vector<std::string>{});
        ASSERT_EQ(host->FirstLine(), "ready");
        service = std::make_unique<TestSupport::ChildProcess>(software + "/Tesswatch", std::vector<std::string>{});
        ASSERT_TRUE(TestSupport::Eventually(ServiceRunning));
    }
    void TearDown() override
    {
        service.reset();
        // The server outlives the service while its pedal is there, and holds the test's
        // output open: ended here, whatever the test did, or nothing reading that output would
        // see it end.
        for (int pid : ProcessesOf(server))
            kill(pid, SIGKILL);
        host.reset();
    }

    const std::string prefix = TestSupport::InstalledPrefix();
    const std::string software = TestSupport::InstalledSoftwareFolder();
    const std::string server = software + "/Tesshub";
    std::unique_ptr<TestSupport::DeviceHostProcess> host;
    std::unique_ptr<TestSupport::ChildProcess> service;
};

TEST_F(IdleWakeups, EachProcessOfTheIdleStackWakesAtMostOnceASecond)
{
    ASSERT_FALSE(host->Plug("1a2b 00c4 IDLE1").empty());
    // The server the service started has taken the pedal.
    ASSERT_TRUE(TestSupport::Eventually(Initialized, 30000));
    std::vector<int> servers;
    ASSERT_TRUE(TestSupport::Eventually([&] { return (servers = ProcessesOf(server)).size() == 1; }));
    // A server that never had a client ends when its first lifetime (5 s) passes, unless its
    // device keeps it: past that the server has nothing left to decide, and the stack is idle.
    ASSERT_TRUE(TestSupport::Eventually([&] { return AgeSeconds(servers[0]) > 6.0; }, 30000));
    // bin/tolvar-devhost is a link to the program in the installation folder.
    const std::vector<int> hosts = ProcessesOf(software + "/tolvar-devhost");
    ASSERT_EQ(hosts.size(), 1u);
    const Watched watched[] = {{"tolvar-devhost", hosts[0]}, {"Tesswatch", service->Pid()}, {"Tesshub", servers[0]}};

    std::vector<long long> before;
    const Clock::time_point start = Clock::now();
    for (const Watched& process : watched)
        before.push_back(VoluntarySwitches(process.pid));
    // The measurement itself: real time in which nothing is asked of the stack.
    std::this_thread::sleep_for(kWindow);
    std::vector<long long> after;
    for (const Watched& process : watched)
        after.push_back(VoluntarySwitches(process.pid));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Once a second fits one more time than the window's whole seconds: its edges each may
    // cut a second.
    const long long bound = static_cast<long long>(std::floor(seconds)) + 1;
    for (size_t i = 0; i < std::size(watched); ++i)
    {
        const long long wakeups = after[i] - before[i];
        RecordProperty(std::string(watched[i].name) + "_wakeups", std::to_string(wakeups));
        EXPECT_LE(wakeups, bound) << watched[i].name << ": " << wakeups << " wake-ups in " << seconds << " s";
    }
}
