/*
 * Checks how a client's handler table picks a member function for a notification and how one entry
 * can be silenced for a scope. A distributor calls the owner's ReceiveNotification, which passes
 * the notification to the table; the handler chosen there writes to the owner's log. Registering a
 * handler for a sender also registers the owner with that sender, while a global handler names no
 * sender and relies on registrations made elsewhere.
 */
#include "ZIZizuzorir/Notification/NotificationHandler.h"

#include "tests/ZIZizuzorir/Notification/NotificationTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace NotificationTest;
using Strings = std::vector<std::string>;

// A client that routes what it receives through its handler table, as controls do.
class Owner : public VX::LNotificationClient
{
public:
    using Handler = VX::LNotificationHandler<Owner>;

    Owner() : handlers(new Handler(this)) {}

    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                             const RCPtr<VX::LNotification>& notification) override
    {
        // A zero result means that no handler took the notification, either because none matched
        // or because the one called returned 0.
        if (!handlers->HandleNotification(sender, notification))
            log.Add("unhandled:" + Narrow(notification->GetName()));
    }

    // extra is the number given when the handler was registered, so the log shows which entry made
    // the call. Returning 1 marks the notification as handled.
    int32_t OnFirst(const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>& n, int32_t extra)
    {
        log.Add("first:" + Narrow(n->GetName()) + ":" + std::to_string(extra));
        return 1;
    }
    int32_t OnSecond(const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>& n, int32_t extra)
    {
        log.Add("second:" + Narrow(n->GetName()) + ":" + std::to_string(extra));
        return 1;
    }
    // Gets called but reports the notification as not handled.
    int32_t Declines(const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&, int32_t) { return 0; }

    DeliveryLog log;
    RCPtr<Handler> handlers;
};

struct HandlerFixture
{
    HandlerFixture() { owner->AddRef(); } // the owner's own hold, as a control's parent has
    ~HandlerFixture()
    {
        // Withdraws while the fixture's reference still keeps the owner alive. The two
        // distributors are members and are destroyed only after this body.
        owner->UnregisterAll();
        owner->Release();
    }

    // Member initializers run before the constructor body, so AddRef there already has an object.
    Owner* owner = new Owner;
    RCPtr<VX::LNotificationDistributor> sender{new VX::LNotificationDistributor};
    RCPtr<VX::LNotificationDistributor> other{new VX::LNotificationDistributor};
};

TEST(NotificationHandler, RoutesBySenderAndIdThenByIdAlone)
{
    HandlerFixture f;
    auto& table = *f.owner->handlers;
    EXPECT_EQ(table.RegisterHandler(&Owner::OnFirst, 1, f.sender, u"NID_X", 0), S_OK);
    // A second handler for the same sender and ID is accepted with S_OK but not used: the log
    // below shows first with 1, not second with 2.
    EXPECT_EQ(table.RegisterHandler(&Owner::OnSecond, 2, f.sender, u"NID_X", 0), S_OK); // the first stays
    EXPECT_EQ(table.RegisterGlobalHandler(&Owner::OnSecond, 3, u"NID_X"), S_OK);
    EXPECT_EQ(table.RegisterHandler(&Owner::Declines, 0, f.other, u"NID_Y", 0), S_OK);
    f.owner->Register(f.other, u"NID_X", 0); // heard, but only the global entry serves it

    // NID_X from sender matches its own entry (first, 1). NID_X from other has no such entry and
    // falls to the global one (second, 3). NID_Y reaches Declines, whose 0 makes the owner log it
    // as unhandled.
    f.sender->Distribute(Make(u"NID_X"));
    f.other->Distribute(Make(u"NID_X"));
    f.other->Distribute(Make(u"NID_Y"));
    EXPECT_EQ(f.owner->log.Take(), (Strings{"first:NID_X:1", "second:NID_X:3", "unhandled:NID_Y"}));

    EXPECT_TRUE(table.UnregisterHandler(f.sender.Get(), u"NID_X"));
    // The entry went with the first call, so there is nothing left to remove.
    EXPECT_FALSE(table.UnregisterHandler(f.sender.Get(), u"NID_X"));
    EXPECT_FALSE(table.UnregisterHandler(nullptr, u"NID_NEVER"));
    f.sender->Distribute(Make(u"NID_X")); // the registration stays; the global entry serves it
    EXPECT_EQ(f.owner->log.Take(), (Strings{"second:NID_X:3"}));

    EXPECT_EQ(table.RegisterHandler(&Owner::OnFirst, 0, nullptr, u"NID_X", 0), E_INVALIDARG);
    EXPECT_EQ(table.RegisterGlobalHandler(&Owner::OnFirst, 0, u""), E_FAIL);
}

TEST(NotificationHandler, DisablerSilencesOneEntryForItsScope)
{
    HandlerFixture f;
    auto& table = *f.owner->handlers;
    table.RegisterHandler(&Owner::OnFirst, 5, f.sender, u"NID_X", VX::kNotifyLatestOnly);
    {
        // Names one pair of sender and ID; the entry works again once the scope ends.
        VX::CAutoNotificationDisabler<Owner> disabler(f.owner->handlers, f.sender, u"NID_X");
        // 1 is the result for a delivery that finds no receiver.
        EXPECT_EQ(f.sender->Distribute(Make(u"NID_X")), 1);
        EXPECT_TRUE(f.owner->log.Take().empty());
    }
    f.sender->Distribute(Make(u"NID_X"));
    EXPECT_EQ(f.owner->log.Take(), (Strings{"first:NID_X:5"}));
    int32_t flags = 0;
    // The flags given at registration must survive the disabling, not fall back to 0.
    EXPECT_EQ(f.sender->GetClientFlags(RCPtr<VX::LNotificationReceiver>(f.owner), u"NID_X", flags), S_OK);
    EXPECT_EQ(flags, VX::kNotifyLatestOnly);

    // No handler was registered for this sender, so the constructor throws instead of silently
    // disabling nothing.
    EXPECT_THROW(VX::CAutoNotificationDisabler<Owner>(f.owner->handlers, f.other, u"NID_X"), VX::FailedResultException);
}
}
