#include "tests/Panel/Panel/PanelWait.h"

#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SystemMetrics.h"
#include "tests/support/Gui/Image.h"

#include <atomic>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace PanelTest
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace
{
// When the running case started, on the monotonic clock: GoogleTest stamps it on the wall clock,
// which a step of the machine's clock moves, and the case's limit with it.
class CaseStart : public testing::EmptyTestEventListener
{
public:
    static Clock::time_point Time() { return sTime.load(); }

private:
    void OnTestStart(const testing::TestInfo&) override { sTime.store(Clock::now()); }
    static std::atomic<Clock::time_point> sTime;
};
std::atomic<Clock::time_point> CaseStart::sTime{Clock::now()};
[[maybe_unused]] const bool kCaseStartHeard = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CaseStart);
    return true;
}();

// Whether the program has ended, without reaping it (its exit code stays for WaitForExit).
bool Ended(const TestSupport::ChildProcess& program)
{
    siginfo_t info{};
    return program.Pid() <= 0 ||
           (waitid(P_PID, static_cast<id_t>(program.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == program.Pid());
}

// The screen as it is now, saved in the test's working folder under the running case's name:
// the message's part that names it.
std::string SaveScreen()
{
    static int saved = 0;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "wait";
    for (char& c : name)
        if (c == '/' || c == ' ')
            c = '_';
    char folder[4096];
    const std::string path = std::string(getcwd(folder, sizeof folder) ? folder : ".") + "/" + name + ".wait-" +
                             std::to_string(++saved) + ".png";
    Platform::SynchronizeDisplay();
    TestSupport::Gui::Image screen;
    screen.Width = GetSystemMetrics(SM_CXSCREEN);
    screen.Height = GetSystemMetrics(SM_CYSCREEN);
    if (!Platform::ReadScreenPixels({0, 0, screen.Width, screen.Height}, screen.Pixels))
        return "no picture of the screen could be taken";
    return TestSupport::Gui::SavePng(screen, path) ? "the screen then: " + path : path + " could not be written";
}
}

std::optional<uint64_t> TurnsOf(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(key.size()));
    return std::nullopt;
}

milliseconds CaseTimeLeft()
{
    if (!testing::UnitTest::GetInstance()->current_test_info())
        return kCaseLimit;
    const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - CaseStart::Time());
    return spent >= kCaseLimit ? milliseconds(0) : kCaseLimit - spent;
}

testing::AssertionResult AwaitPanel(const TestSupport::ChildProcess& panel, const std::string& what,
                                    const std::function<bool()>& condition, const PanelBound& bound)
{
    const Clock::time_point start = Clock::now();
    const milliseconds left = CaseTimeLeft();
    const milliseconds limit = bound.Time && *bound.Time < left ? *bound.Time : left;
    const uint64_t firstTurn = TurnsOf(panel.Pid()).value_or(0);
    uint64_t turns = 0;
    for (;;)
    {
        // Looked at before the condition: a state the panel reached just before it ended counts.
        const bool ended = Ended(panel);
        if (condition())
            return testing::AssertionSuccess();
        const std::optional<uint64_t> now = TurnsOf(panel.Pid());
        turns = now && *now > firstTurn ? *now - firstTurn : turns;
        const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        std::string why;
        if (ended)
            why = "the panel ended first";
        else if (turns >= bound.Turns)
            why = "the panel's GUI thread turned " + std::to_string(turns) + " times meanwhile";
        else if (waited >= limit)
            why = std::string(bound.Time && *bound.Time < left ? "the wait's" : "the case's") + " limit of " +
                  std::to_string(limit.count()) + " ms came (" + std::to_string(turns) + " turns of the panel)";
        if (!why.empty())
            return testing::AssertionFailure()
                   << what << " did not come within " << waited.count() << " ms: " << why << "; " << SaveScreen();
        std::this_thread::sleep_for(milliseconds(10));
    }
}

std::optional<int> AwaitPanelExit(TestSupport::ChildProcess& panel, const PanelBound& bound)
{
    // Its end, not the wait's: a panel that ended is what is waited for here.
    const std::function<bool()> ended = [&] { return Ended(panel); };
    testing::AssertionResult end = AwaitPanel(panel, "the panel's end", ended, bound);
    if (!end)
    {
        ADD_FAILURE() << end.message();
        return std::nullopt;
    }
    return panel.WaitForExit(0);
}
}
