// A second start of the control panel while the first runs: the first instance runs in this
// process through the program's own start-up (its host, application class, resources and
// message loop), so that what it receives is read back; the second is the program.
#include "Panel/Panel/UI/Common/Application.h"
#include "tests/Panel/Panel/PanelProgram.h"
#include "tests/support/Gui/XvfbServer.h"

#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Text/TextConversion.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using TestSupport::ChildProcess;

// The application class with a hook where the program has started (the main window shown, the
// loop about to run) and a record of the command lines of second starts, each of which ends it.
class RecordingApplication : public LApplication
{
public:
    using LApplication::LApplication;

    void OnIdleStart() override
    {
        if (started)
            started();
    }
    int32_t OnSecondInstance(const VX::StringW& commandLine) override
    {
        received.push_back(Platform::Utf16ToUtf8(commandLine.GetString(), commandLine.GetLength()));
        VX::GetApplicationNotificationCenter()->Post(VX::LNotification::Create(u"NID_APP_EXIT_REQ", nullptr));
        return 0;
    }

    static inline std::function<void()> started;
    static inline std::vector<std::string> received;
};

TEST(PanelHandOver, ASecondStartHandsItsCommandLineToTheRunningOneAndEndsWithCodeZero)
{
    // The program's loop runs on the real clock: in a process of its own, as the cases before
    // it may have switched this one to virtual time, which has no way back.
    TestSupport::InProcessOfItsOwn([] {
        TestSupport::Gui::UseDisplay();
        std::unique_ptr<ChildProcess> second;
        RecordingApplication::started = [&] {
            ASSERT_EQ(FindWindowW(PanelTest::kWindowClass, nullptr) != nullptr, true) << "the main window is up";
            second = std::make_unique<ChildProcess>(TestSupport::BuiltFile("tolvar-panel-fixture"),
                                                    std::vector<std::string>{"--from", "a second start"});
        };
        int exitCode = -1;
        {
            PanelTest::Watchdog watchdog;
            VX::MFCFrameworkApp<RecordingApplication> host;
            exitCode = host.Main();
            EXPECT_TRUE(host.IsFirstInstance());
        }
        EXPECT_EQ(exitCode, 0);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->WaitForExit(20000), 0) << "the second start ends after handing over";
        ASSERT_EQ(RecordingApplication::received.size(), 1u);
        const std::string& text = RecordingApplication::received[0];
        EXPECT_NE(text.find(TestSupport::BuiltFile("tolvar-panel-fixture")), std::string::npos) << text;
        EXPECT_NE(text.find("--from \"a second start\""), std::string::npos) << text;
    });
}
}
