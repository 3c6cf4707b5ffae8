// The application object's message loop on an Xvfb of its own: a modal window and a modal
// dialog over the main window, an exit request from a worker thread, and the idle passes of the
// modal loops that deliver it and end them.
#include "tests/ZIZizuzorir/Notification/NotificationTestSupport.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/ScriptWindow.h"
#include "tests/support/Gui/TestApplication.h"

#include "Platform/Core/Threads.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <future>
#include <map>
#include <thread>

namespace
{
using namespace NotificationTest;
using namespace TestSupport::Gui;
using Strings = std::vector<std::string>;

class ApplicationLoop : public GuiTest
{};

TEST_F(ApplicationLoop, AnExitRequestFromAWorkerEndsTheModalLoopsThenTheProgram)
{
    RCPtr<TestApplication> app(new TestApplication);
    app->Start();
    ASSERT_EQ(app->CreateMainWindow(0), S_OK);
    TestWindow* main = app->MainWindow();
    ASSERT_TRUE(main);
    HWND mainHandle = main->m_hWnd;
    RCPtr<VX::LRootWindow> mainRoot = main->GetRootWindow();

    // Who receives the exit request, and on which thread.
    DWORD guiThread = GetCurrentThreadId();
    DeliveryLog log;
    auto watcher = MakeRecorder(log, "watcher");
    DWORD deliveredOn = 0;
    watcher->onReceive = [&](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&) {
        deliveredOn = GetCurrentThreadId();
    };
    watcher->Register(VX::GetApplicationNotificationCenter(), u"NID_APP_EXIT_REQ", 0);

    RCPtr<VX::LControl> plain;
    app->CreateControl(plain, u"mainControl");
    ASSERT_TRUE(plain);
    auto* plainControl = dynamic_cast<TestControl*>(plain.Get());
    RCPtr<TestDialog> dialog(new TestDialog);
    Strings closes;
    dialog->onClose = [&](int32_t result) {
        closes.push_back("dialog " + std::to_string(result));
        return true;
    };

    ScriptWindow script;
    ASSERT_TRUE(script.Create());
    std::thread worker;
    int plainResult = 99;
    int dialogResult = 99;
    Strings active; // the active root window at each step
    auto noteActive = [&](const VX::LRootWindow* expected, const char* name) {
        active.push_back(app->GetActiveRootWindow().Get() == expected ? name : "another");
    };
    script.steps[WM_APP] = [&] {
        noteActive(mainRoot.Get(), "main");
        script.PostMessage(WM_APP + 1);
        plainResult = app->RunModal(plain, true);
    };
    script.steps[WM_APP + 1] = [&] {
        noteActive(plainControl->rootWindow, "plain");
        EXPECT_FALSE(IsWindowEnabled(mainHandle)); // the modal window's owner
        script.PostMessage(WM_APP + 2);
        dialogResult = app->RunModal(dialog, false);
        closes.push_back("dialog loop ended");
    };
    script.steps[WM_APP + 2] = [&] {
        noteActive(dialog->rootWindow, "dialog");
        // The worker posts the request and wakes the loop, whose next idle pass delivers it.
        HWND wake = script.m_hWnd;
        RCPtr<VX::LNotificationCenter> center = VX::GetApplicationNotificationCenter();
        worker = std::thread([wake, center] {
            center->Post(VX::LNotification::Create(u"NID_APP_EXIT_REQ", nullptr));
            PostMessageW(wake, WM_NULL, 0, 0);
        });
    };
    script.PostMessage(WM_APP);

    app->MainLoop();
    worker.join();

    EXPECT_EQ(active, (Strings{"main", "plain", "dialog"}));
    EXPECT_EQ(log.Take(), (Strings{"watcher:NID_APP_EXIT_REQ"}));
    EXPECT_EQ(deliveredOn, guiThread);
    EXPECT_TRUE(app->IsShuttingDown());
    EXPECT_EQ(closes, (Strings{"dialog 2", "dialog loop ended"}));
    EXPECT_EQ(dialogResult, 2);
    EXPECT_EQ(plainResult, 0);
    EXPECT_EQ(app->exitCode, 0);
    // The program closed its main window; every window has left the application.
    EXPECT_FALSE(IsWindow(mainHandle));
    EXPECT_EQ(app->MainWindow(), nullptr);
    EXPECT_EQ(app->RemoveRootWindow(mainRoot.Get()), -1);
    EXPECT_EQ(app->GetActiveRootWindow().Get(), nullptr);
    watcher->UnregisterAll();
}

// A pop-up window runs no loop of its own: the exit request closes it at the next idle pass.
TEST_F(ApplicationLoop, AnExitRequestClosesAPopupWindow)
{
    RCPtr<TestApplication> app(new TestApplication);
    app->Start();
    ASSERT_EQ(app->CreateMainWindow(0), S_OK);
    HWND mainHandle = app->MainWindow()->m_hWnd;
    RCPtr<VX::LControl> control;
    app->CreateControl(control, u"mainControl");
    ASSERT_EQ(app->ShowPopup(control, true, false, false), 1);
    auto* popupControl = dynamic_cast<TestControl*>(control.Get());
    RCPtr<VX::LRootWindow> popup = popupControl->rootWindow;
    ASSERT_TRUE(popup);
    EXPECT_EQ(app->GetActiveRootWindow().Get(), popup.Get());

    VX::GetApplicationNotificationCenter()->Post(VX::LNotification::Create(u"NID_APP_EXIT_REQ", nullptr));
    app->MainLoop();

    EXPECT_EQ(popupControl->rootWindow, nullptr); // its native window is gone
    EXPECT_EQ(app->RemoveRootWindow(popup.Get()), -1);
    EXPECT_FALSE(IsWindow(mainHandle));
}

// The loop's idle protocol: after input, one idle pass that also sends "NID_IDLE", then passes
// without it while work is left, three in all at the most; work still left then waits for the
// next input. The input here is a timer on the virtual clock, advanced only once the loop has
// stopped idling and waits.
TEST_F(ApplicationLoop, IdlePassesFollowInputWhileWorkIsLeft)
{
    RCPtr<TestApplication> app(new TestApplication);
    app->Start();
    RCPtr<VX::LNotificationCenter> center = VX::GetApplicationNotificationCenter();
    DeliveryLog log;
    int repeats = 0; // how often the work posts itself again
    auto work = MakeRecorder(log, "work"), idle = MakeRecorder(log, "idle");
    work->onReceive = [&](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&) {
        if (repeats > 0)
        {
            --repeats;
            center->Post(Make(u"NID_WORK"));
        }
    };
    work->Register(center, u"NID_WORK", 0);
    idle->Register(center, u"NID_IDLE", 0);

    ScriptWindow script;
    ASSERT_TRUE(script.Create());
    constexpr UINT kTimer = 1;
    constexpr DWORD kPeriod = 10;
    std::promise<void> inputTaken[2];
    std::thread clock([&] {
        for (auto& taken : inputTaken)
        {
            taken.get_future().wait();
            Platform::WaitForVirtualTimeWaiters(1); // the loop waits for the timer
            Platform::AdvanceVirtualTime(kPeriod);
        }
    });
    int timerMessages = 0;
    script.steps[WM_APP] = [&] {
        log.Add("input");
        repeats = 4;
        center->Post(Make(u"NID_WORK"));
        SetTimer(script.m_hWnd, kTimer, kPeriod, nullptr);
        inputTaken[0].set_value();
    };
    script.steps[WM_TIMER] = [&] {
        log.Add("timer");
        if (++timerMessages == 1)
        {
            inputTaken[1].set_value();
            return;
        }
        KillTimer(script.m_hWnd, kTimer);
        center->Post(Make(u"NID_APP_EXIT_REQ"));
    };
    script.PostMessage(WM_APP);

    app->MainLoop();
    clock.join();

    EXPECT_EQ(log.Take(), (Strings{
                              "input", "work:NID_WORK", "idle:NID_IDLE", // with "NID_IDLE" after input
                              "work:NID_WORK", "work:NID_WORK",          // two more while work is left, then none
                              "timer", "work:NID_WORK", "idle:NID_IDLE", //
                              "work:NID_WORK",                           // no work left: the loop waits
                              "timer", "idle:NID_IDLE",                  // the exit request's pass
                          }));
    EXPECT_TRUE(app->IsShuttingDown());
    EXPECT_EQ(app->exitCode, 0);
    work->UnregisterAll();
    idle->UnregisterAll();
}

// The test application's clock runs on virtual time, from 0 when the application is made.
TEST_F(ApplicationLoop, TheApplicationClockRunsOnVirtualTime)
{
    Platform::AdvanceVirtualTime(400);
    RCPtr<TestApplication> app(new TestApplication);
    DWORD start = app->GetTimeMilliseconds();
    EXPECT_EQ(app->GetTime(), 0.0);
    Platform::AdvanceVirtualTime(1500);
    EXPECT_EQ(app->GetTime(), 1.5);
    Platform::AdvanceVirtualTime(250);
    EXPECT_EQ(app->GetTime(), 1.75);
    EXPECT_EQ(app->GetTimeMilliseconds() - start, 1750u);
}
}
