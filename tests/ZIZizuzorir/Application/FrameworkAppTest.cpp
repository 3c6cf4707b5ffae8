#include "ZIZizuzorir/Application/FrameworkApp.h"

#include "tests/ZIZizuzorir/Notification/NotificationTestSupport.h"

#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <gtest/gtest.h>

namespace
{
using namespace NotificationTest;
using Strings = std::vector<std::string>;

class App : public VX::LFrameworkApp
{
public:
    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&) override {}
};

RCPtr<VX::LRootWindow> MakeWindow()
{
    RCPtr<VX::LRootWindow> window(new VX::LRootWindow);
    window->SetDistributor(window);
    return window;
}

// The idle pass drains the centers first, then every root window, the last added first; a
// window that still has work after its pass makes the whole pass report work.
TEST(FrameworkApp, IdlePassDrainsCentersThenRootWindowsNewestFirst)
{
    DeliveryLog log;
    RCPtr<App> app(new App);
    auto main = MakeWindow(), dialog = MakeWindow();
    EXPECT_EQ(app->AddRootWindow(main), 0);
    EXPECT_EQ(app->AddRootWindow(dialog), 1);
    EXPECT_EQ(app->AddRootWindow(main), 0);
    auto center = VX::GetApplicationNotificationCenter();

    auto inCenter = MakeRecorder(log, "center"), inMain = MakeRecorder(log, "main"),
         inDialog = MakeRecorder(log, "dialog");
    inCenter->Register(center, u"NID_X", 0);
    inMain->Register(main, u"NID_X", 0);
    inMain->Register(main, u"NID_IDLE", 0);
    inDialog->Register(dialog, u"NID_X", 0);
    // The dialog's receiver leaves work in its own queue, once, for the next pass.
    VX::LRootWindow* dialogWindow = dialog.Get();
    bool posted = false;
    inDialog->onReceive = [&](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&) {
        if (!std::exchange(posted, true))
            dialogWindow->Post(Make(u"NID_X"));
    };
    main->Post(Make(u"NID_X"));
    dialog->Post(Make(u"NID_X"));
    center->Post(Make(u"NID_X"));

    EXPECT_TRUE(app->ProcessNotifications(true));
    EXPECT_EQ(log.Take(), (Strings{"center:NID_X", "dialog:NID_X", "main:NID_X", "main:NID_IDLE"}));
    EXPECT_FALSE(app->ProcessNotifications(false));
    EXPECT_EQ(log.Take(), (Strings{"dialog:NID_X"}));

    EXPECT_EQ(app->RemoveRootWindow(dialog.Get()), 1);
    EXPECT_EQ(app->RemoveRootWindow(dialog.Get()), -1);
    for (auto* recorder : {inCenter.Get(), inMain.Get(), inDialog.Get()})
        recorder->UnregisterAll();
}
}
