// A control's handler table, its idle requests at the window, and closing and releasing it.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ControlTest;
using Log = std::vector<std::string>;

// The window is made its own distributor, and the tests then send the idle notification through
// the window itself.
RCPtr<VX::LRootWindow> MakeWindow()
{
    RCPtr<VX::LRootWindow> window(new VX::LRootWindow);
    window->SetDistributor(window);
    return window;
}

// Plays one idle step by hand. Only the controls subscribed at the window at that moment hear it.
void Idle(const RCPtr<VX::LRootWindow>& window)
{
    window->Distribute(VX::LNotification::Create(u"NID_IDLE", nullptr));
}

RCPtr<VX::LNotification> Make(const char16_t* name)
{
    return VX::LNotification::Create(name, nullptr);
}

// The key is the sender together with the notification. A second registration under the same key
// reports S_OK but changes nothing, so the ping is logged once, with the number 1 of the first
// handler. Another sender with the same notification is a different key, and unregistering it
// finds no entry.
TEST(ControlHandlers, TheFirstHandlerOfAKeyStays)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    control->SetCreated();
    RCPtr<VX::LNotificationDistributor> sender(new VX::LNotificationDistributor);
    auto& table = *control->GetHandlers();
    EXPECT_EQ(table.RegisterHandler(ProbeControl::NoteHandler(), 1, sender, u"NID_PING", 0), S_OK);
    EXPECT_EQ(table.RegisterHandler(ProbeControl::NoteHandler(), 2, sender, u"NID_PING", 0), S_OK);
    sender->Distribute(Make(u"NID_PING"));
    EXPECT_EQ(control->log, Log{"c NID_PING 1"});
    RCPtr<VX::LNotificationDistributor> stranger(new VX::LNotificationDistributor);
    EXPECT_FALSE(table.UnregisterHandler(stranger.Get(), u"NID_PING"));

    // Unregistering the notification drops the entry and the registration together.
    EXPECT_EQ(control->UnregisterNotification(sender, VX::InternNotificationID(u"NID_PING")), S_OK);
    EXPECT_FALSE(sender->IsClientRegistered(control));
    EXPECT_FALSE(table.UnregisterHandler(sender.Get(), u"NID_PING"));
}

// The disabler works on one key for the length of its scope: the pong passes, the ping doesn't.
// That ping is dropped and not made up for later, so the log holds a single ping, the one sent
// after the scope.
TEST(ControlHandlers, AScopeSuspendsOneHandler)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    control->SetCreated();
    RCPtr<VX::LNotificationDistributor> sender(new VX::LNotificationDistributor);
    control->GetHandlers()->RegisterHandler(ProbeControl::NoteHandler(), 3, sender, u"NID_PING", 0);
    control->GetHandlers()->RegisterHandler(ProbeControl::NoteHandler(), 4, sender, u"NID_PONG", 0);
    {
        VX::CAutoNotificationDisabler<VX::LControl> quiet(control->GetHandlers(), sender, u"NID_PING");
        sender->Distribute(Make(u"NID_PING"));
        sender->Distribute(Make(u"NID_PONG"));
    }
    sender->Distribute(Make(u"NID_PING"));
    EXPECT_EQ(control->log, (Log{"c NID_PONG 4", "c NID_PING 3"}));
    control->UnregisterAll();
}

// The control is subscribed at the window while its count of requests is above 0. Two requests and
// one release leave 1, so the idle step is still heard; the second release brings 0 and ends the
// subscription.
TEST(ControlIdle, RequestsNestAndNeverGoBelowZero)
{
    RCPtr<VX::LRootWindow> window = MakeWindow();
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    control->SetCreated();
    ASSERT_EQ(control->SetControlWindow(window), S_OK);

    EXPECT_EQ(control->EnableIdleNotification(), S_OK);
    EXPECT_EQ(control->EnableIdleNotification(), S_OK);
    EXPECT_EQ(control->DisableIdleNotification(), S_OK);
    Idle(window);
    EXPECT_EQ(control->log, Log{"c idle"});
    EXPECT_EQ(control->DisableIdleNotification(), S_OK);
    EXPECT_FALSE(window->IsClientRegistered(control));
    Idle(window);
    EXPECT_EQ(control->log.size(), 1u);

    // An unbalanced release leaves the count at 0, so the next request subscribes again.
    EXPECT_EQ(control->DisableIdleNotification(), S_OK);
    EXPECT_EQ(control->GetIdleRequestCount(), 0);
    EXPECT_EQ(control->EnableIdleNotification(), S_OK);
    Idle(window);
    EXPECT_EQ(control->log.size(), 2u);
    control->Close();
}

// The request is counted at once but can't be passed on, as there is no window yet. Giving the top
// a window serves the requests waiting further down the tree, so the child hears the next idle
// step.
TEST(ControlIdle, ARequestWithoutAWindowIsServedOnceTheTreeHasOne)
{
    RCPtr<VX::LRootWindow> window = MakeWindow();
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<ProbeControl> child = MakeControl(top, u"child");
    child->SetCreated();
    EXPECT_EQ(child->EnableIdleNotification(), S_OK);
    EXPECT_EQ(child->GetIdleRequestCount(), 1);
    EXPECT_EQ(top->SetControlWindow(window), S_OK);
    Idle(window);
    EXPECT_EQ(child->log, Log{"child idle"});
    child->Close();
    EXPECT_FALSE(window->IsClientRegistered(child));
    top->Close();
}

// Removal takes two steps: the child is hidden at once, but stays linked to its parent until the
// parent's next idle step. The parent needs an idle request of its own for this and gives it back
// afterwards, so its count ends at 0.
TEST(ControlIdle, DeferredRemovalDetachesAtTheNextIdleStep)
{
    RCPtr<VX::LRootWindow> window = MakeWindow();
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    top->SetCreated();
    top->SetControlWindow(window);
    RCPtr<ProbeControl> child = MakeControl(top, u"child");
    EXPECT_EQ(top->RemoveChildDeferred(child), S_OK);
    // Only a child can be removed, and the top is not a child of itself.
    EXPECT_EQ(top->RemoveChildDeferred(top), E_INVALIDARG);
    EXPECT_FALSE(child->GetLayout()->mVisible);
    EXPECT_EQ(child->GetParent().Get(), top.Get());
    Idle(window);
    EXPECT_FALSE(child->GetParent());
    EXPECT_EQ(top->GetIdleRequestCount(), 0);
    // The log shows that the waiting removals are carried out before the control's own idle
    // handling.
    EXPECT_EQ(top->log, (Log{"removed child at 0", "top idle"}));
    top->Close();
}

TEST(ControlClosing, ClosingAChild)
{
    RCPtr<VX::LRootWindow> window = MakeWindow();
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    top->SetControlWindow(window);
    RCPtr<ProbeControl> child = MakeControl(top, u"child");
    // Sets up everything that closing has to undo: an unclipped child counted by its parent, the
    // mouse capture, and two nested idle requests. Closing drops both requests in one go and
    // restores the clip flag, which brings the parent's count of unclipped children back to 0.
    child->SetClipToParent(false);
    child->TakeCapture();
    child->EnableIdleNotification();
    child->EnableIdleNotification();
    EXPECT_EQ(child->Close(), S_OK);
    EXPECT_FALSE(child->GetLayout()->mVisible);
    EXPECT_TRUE(child->GetLayout()->mClip);
    EXPECT_FALSE(child->IsCaptured());
    EXPECT_EQ(child->GetIdleRequestCount(), 0);
    EXPECT_FALSE(window->IsClientRegistered(child));
    EXPECT_FALSE(child->GetParent());
    EXPECT_EQ(top->GetChildren().GetCount(), 0u);
    EXPECT_EQ(top->GetUnclippedCount(), 0);
    EXPECT_EQ(child->SetControlWindow(nullptr), S_OK); // a closed child can be anything again
    top->Close();
}

TEST(ControlClosing, ClosingATopLevelControlTellsItsChildrenFirst)
{
    RCPtr<VX::LRootWindow> window = MakeWindow();
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<ProbeControl> first = MakeControl(top, u"first");
    RCPtr<ProbeControl> second = MakeControl(top, u"second");
    // Only a control without a parent can be given a window. A child refuses with E_FAIL and
    // reports the window of its tree instead, as soon as the top has one.
    EXPECT_EQ(first->SetControlWindow(window), E_FAIL);
    EXPECT_FALSE(first->GetControlWindow());
    top->SetControlWindow(window);
    EXPECT_EQ(first->GetControlWindow().Get(), window.Get());

    EXPECT_EQ(top->Close(), S_OK);
    EXPECT_EQ(top->log, Log{"top closing"});
    EXPECT_EQ(second->log, Log{"second closing"});
    EXPECT_FALSE(top->GetLayout()->mVisible);
    EXPECT_FALSE(top->GetControlWindow());
    EXPECT_EQ(top->GetChildren().GetCount(), 2u); // closing does not release the children
    // Closing is not guarded against repetition: a second call succeeds and runs the closing
    // notice again, so a handler for it must cope with being called twice.
    EXPECT_EQ(top->Close(), S_OK);
    EXPECT_EQ(top->log, (Log{"top closing", "top closing"}));
}

// ReleaseInternalReferences cuts the links by which the tree keeps its top alive, and its result
// tells whether another holder remains. S_OK means that the caller's reference is the last one.
TEST(ControlReleasing, ReleasingBreaksEveryLinkAndTellsWhetherTheCallerHeldTheLast)
{
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    std::vector<RCPtr<ProbeControl>> children;
    for (const char16_t* name : {u"a", u"b", u"c"})
        children.push_back(MakeControl(top, name));
    RCPtr<VX::LMenuItemUpdater> updater = top->GetMenuItemUpdater();
    EXPECT_EQ(top->GetMenuItemUpdater().Get(), updater.Get());
    // Three children and the menu updater each hold one reference to the top. Asking for the
    // updater twice adds none, as the same object is returned.
    EXPECT_EQ(top->InternalReferences(), 4);

    RCPtr<VX::LControl> other = top; // a second outside holder
    // E_FAIL reports only the second holder. The links are cut all the same, as the checks below
    // show, so the call is not undone by that result.
    EXPECT_EQ(top->ReleaseInternalReferences(), E_FAIL);
    EXPECT_EQ(top->InternalReferences(), 0);
    EXPECT_FALSE(updater->GetControl());
    for (auto& child : children)
        EXPECT_FALSE(child->GetParent());
    // With the other holder gone, the same call finds nothing left to cut and confirms that the
    // caller holds the last reference.
    other = nullptr;
    EXPECT_EQ(top->ReleaseInternalReferences(), S_OK);
}
}
