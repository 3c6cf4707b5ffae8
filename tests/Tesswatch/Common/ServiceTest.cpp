// The service base in the test's process: the command line, the entry point's failures, the
// event texts, and a run through the real dispatcher.
#include "Platform/Service/EventLog.h"
#include "Tesswatch/Common/ServiceProgram.h"
#include "Tesswatch/Common/Tesswatch.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A service that records what the base asks of it, with its own name.
class RecordingService : public Service
{
public:
    VX::StringW GetServiceName() const override { return u"Recording Service"; }
    VX::StringW GetDisplayName() const override { return u"Recording"; }
    VX::StringW GetDescription() const override { return u"Records"; }
    DWORD Install() override { return Record("install", mInstallResult); }
    DWORD Uninstall() override { return Record("uninstall", mUninstallResult); }
    void OnStart() override { Record("start", 0); }
    void OnStop() override { Record("stop", 0); }
    // Records the state, then passes it on to the base: the run through the dispatcher waits until
    // the controller sees the service running.
    BOOL SetStatus(DWORD state) override
    {
        Record("state " + std::to_string(state), 0);
        return Service::SetStatus(state);
    }
    // A copy taken under the lock, because Run() works on a thread of its own in the dispatcher
    // test.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mCalls;
    }

    DWORD mInstallResult = 0;
    // Differs from the install result, so that a line with both commands shows which of them gave
    // the final result.
    DWORD mUninstallResult = 1063;

private:
    DWORD Record(const std::string& call, DWORD result)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mCalls.push_back(call);
        return result;
    }
    std::mutex mLock;
    std::vector<std::string> mCalls;
};

// The texts of the log's entries (the part after time, source and type).
std::vector<std::string> LoggedTexts()
{
    std::ifstream file(Platform::EventLogFile());
    std::vector<std::string> texts;
    for (std::string line; std::getline(file, line);)
    {
        size_t at = 0;
        // Steps to the third tab: in "T\tS\terror\tText" it stops at 1, 3 and 9, and the text
        // starts at 10. Later tabs stay in the text. The check for npos ends the search on a line
        // with fewer tabs, which is then kept whole; npos + 1 would wrap to 0 and search from the
        // front again.
        for (int field = 0; field < 3 && at != std::string::npos; ++field)
            at = line.find('\t', at + 1);
        texts.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return texts;
}

// Single spaces separate the tokens, and an empty token counts as an unknown one with result 160.
// So "/install " installs and still ends with 160, while the empty token between the two spaces of
// "/uninstall  /install" is overwritten by the 0 of the last command. Tabs and line ends around a
// token do not matter; case and extra letters do.
TEST(ServiceCommandLine, EveryTokenIsProcessedAndTheLastGivesTheResult)
{
    struct Case
    {
        const char16_t* Line;
        std::vector<std::string> Calls;
        int Result;
    } cases[] = {
        {u"/install", {"install"}, 0},
        {u"-install", {"install"}, 0},
        {u"\t/install\r\n", {"install"}, 0},
        {u"/INSTALL", {}, 160},
        {u" ", {}, 160},
        {u"/install ", {"install"}, 160},
        {u"/install /uninstall", {"install", "uninstall"}, 1063},
        {u"/uninstall  /install", {"uninstall", "install"}, 0},
        {u"/installx", {}, 160},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case: the recorded calls start empty, and the previous object is gone
        // before the next one claims the single service slot.
        RecordingService service;
        EXPECT_EQ(ProcessServiceCommands(service, c.Line), c.Result) << VX::StringW(c.Line).ToNarrow().GetString();
        EXPECT_EQ(service.Calls(), c.Calls) << VX::StringW(c.Line).ToNarrow().GetString();
    }
}

TEST(ServiceProgram, ASecondServiceObjectIsRefusedAndTheProgramEnds)
{
    // Stays alive to the end of the test, which is what makes each later construction fail.
    RecordingService first;
    EXPECT_THROW(
        {
            try
            {
                Tesswatch second;
            }
            catch (const std::logic_error& error)
            {
                EXPECT_STREQ(error.what(), "singleton already created?!?");
                // Thrown on after its text is checked, so that the outer expectation sees it too.
                throw;
            }
        },
        std::logic_error);
    testing::internal::CaptureStderr();
    // The factory throws here because the first service still exists; below it returns null
    // instead, which has an exit code of its own.
    EXPECT_EQ(ServiceProgramMain(
                  u"/install", [] { return static_cast<Service*>(new Tesswatch); }, u"Tesswatch"),
              8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Failed to create Tesswatch singleton!\n");
    EXPECT_EQ(ServiceProgramMain(
                  u"/install", [] { return static_cast<Service*>(nullptr); }, u"Tesswatch"),
              6);
}

TEST(ServiceLog, TextsAreKeptAsWrittenAndCutTo255Units)
{
    TestSupport::CaseMachineRoot root; // an event log of the case's own
    RecordingService service;
    std::u16string longText(1000, u'x');
    service.LogEvent(EVENTLOG_INFORMATION_TYPE, u"%s", longText.c_str());
    // Percent signs inside an argument must not be formatted a second time.
    service.LogEvent(EVENTLOG_ERROR_TYPE, u"%s", u"100% of %s and %d stay");
    // Set directly before the call that reads it, so that nothing in between can replace the
    // error.
    SetLastError(ERROR_ACCESS_DENIED);
    service.LogLastError(u"Could not");
    auto texts = LoggedTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], std::string(255, 'x'));
    EXPECT_EQ(texts[1], "100% of %s and %d stay");
    // The line end of the system's message is written as visible escapes, so the entry stays on
    // one line of the log.
    EXPECT_EQ(texts[2], "Could not, Error: 0x00000005 - Access is denied.\\r\\n");

    // A surrogate pair across the limit goes whole or not at all.
    std::u16string pairAtEnd = std::u16string(254, u'a') + u"\U0001F3B8";
    // The pair takes two units: 254 + 2 is over 255, so both go and 254 remain. With 253 before
    // it, the pair ends exactly at the limit and stays.
    EXPECT_EQ(CutEventText(pairAtEnd.c_str()).GetLength(), 254);
    EXPECT_EQ(CutEventText(std::u16string(253, u'a').append(u"\U0001F3B8").c_str()).GetLength(), 255);
}

TEST(ServiceMainFunction, WithoutTheDispatcherTheHandlerIsNotInstalledAndNoStateReported)
{
    TestSupport::CaseMachineRoot root; // an event log of the case's own
    RecordingService service;
    // Called directly, so no dispatcher is there to register the handler with. It must return
    // before it reports a state or calls OnStart().
    Service::ServiceMain(0, nullptr);
    EXPECT_TRUE(service.Calls().empty());
    auto texts = LoggedTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Handler not installed");
    // Reads the raw line again, because LoggedTexts() drops the field with the entry's type.
    std::ifstream file(Platform::EventLogFile());
    std::string line;
    std::getline(file, line);
    EXPECT_NE(line.find("\terror\t"), std::string::npos) << line;
}

TEST(ServiceRun, StartsRunsAndStopsThroughTheDispatcher)
{
    TestSupport::CaseMachineRoot root; // an event log of the case's own
    RecordingService service;
    // Run() returns only after the stop, so it needs a thread of its own while the test sends the
    // controls.
    std::thread run([&] { service.Run(); });
    SERVICE_STATUS status{};
    ASSERT_TRUE(TestSupport::Eventually([&] {
        return Platform::SendServiceControl(u"Recording Service", SERVICE_CONTROL_INTERROGATE, 0, nullptr, 0,
                                            &status) == ERROR_SUCCESS &&
               status.dwCurrentState == SERVICE_RUNNING;
    }));
    EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SESSIONCHANGE);
    EXPECT_EQ(Platform::SendServiceControl(u"Recording Service", 129, 0, nullptr, 0, &status), ERROR_SUCCESS)
        << "the base ignores it";
    EXPECT_EQ(Platform::SendServiceControl(u"Recording Service", SERVICE_CONTROL_STOP, 0, nullptr, 0, &status),
              ERROR_SUCCESS);
    // The last state may be recorded after the stop request was answered, so the calls are
    // compared only once Run() has returned.
    run.join();
    // The states are start pending (2), running (4), stop pending (3) and stopped (1). OnStart()
    // runs between the first two, and OnStop() before stop pending is reported. Control 129 leaves
    // no entry.
    EXPECT_EQ(service.Calls(), (std::vector<std::string>{"state 2", "start", "state 4", "stop", "state 3", "state 1"}));
    EXPECT_EQ(service.GetStatus().dwWin32ExitCode, 0u);
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"Service started", "Service stopped"}));
}
}
