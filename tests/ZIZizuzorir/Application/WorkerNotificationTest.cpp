// Notifications posted from other threads reach the GUI thread at its next idle pass.
#include "tests/ZIZizuzorir/Notification/NotificationTestSupport.h"
#include "tests/support/Gui/TestApplication.h"

#include "Platform/Core/Threads.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace NotificationTest;
using TestSupport::Gui::TestApplication;

TEST(WorkerNotifications, AreDeliveredOnTheGuiThreadAtTheNextIdlePass)
{
    RCPtr<TestApplication> app(new TestApplication);
    DeliveryLog log;
    auto receiver = MakeRecorder(log, "gui");
    DWORD guiThread = GetCurrentThreadId();
    std::atomic<bool> onGuiThread{true};
    receiver->onReceive = [&](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&) {
        if (GetCurrentThreadId() != guiThread)
            onGuiThread = false;
    };
    // The center is the GUI thread's to find; any thread may post to it.
    RCPtr<VX::LNotificationCenter> center = VX::GetApplicationNotificationCenter();
    receiver->Register(center, u"NID_WORK_DONE", 0);

    // Workers post while the GUI thread runs idle passes.
    constexpr int kWorkers = 4;
    constexpr int kPosts = 50;
    std::atomic<int> running{kWorkers};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i)
                center->Post(Make(u"NID_WORK_DONE"));
            --running;
        });
    size_t delivered = 0;
    while (running > 0)
    {
        app->ProcessIdle(false);
        delivered += log.Take().size();
    }
    for (auto& worker : workers)
        worker.join();
    // What was posted after the last pass waits for the next one.
    app->ProcessIdle(false);
    delivered += log.Take().size();
    EXPECT_EQ(delivered, size_t{kWorkers * kPosts});
    EXPECT_TRUE(onGuiThread);
    EXPECT_FALSE(app->ProcessIdle(false));
    receiver->UnregisterAll();
}
}
