/*
 * Exercises interned notification names, notification recycling, direct delivery through a
 * distributor and the ownership between distributors and their clients. Most tests register
 * recorders that share one DeliveryLog, call Distribute and compare the strings taken from the
 * log, which checks who was served and in what order. Take empties the log, so a comparison covers
 * just what arrived since the previous one. Recorders keep a reference to the log, so it is
 * declared ahead of them and destroyed after them.
 */
#include "ZIZizuzorir/Notification/NotificationClient.h"

#include "tests/ZIZizuzorir/Notification/NotificationTestSupport.h"

#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/System/Event.h"

#include "Platform/Core/Waits.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace NotificationTest;
using Strings = std::vector<std::string>;

// Tells when it goes.
class Tracked : public virtual VX::LRefCountedObject
{
public:
    explicit Tracked(bool& destroyed) : mDestroyed(destroyed) {}
    ~Tracked() override { mDestroyed = true; }

private:
    // Refers to a variable of the test, which has to outlive the object because the destructor
    // writes to it.
    bool& mDestroyed;
};

// Does for a distributor what Tracked does for a parameter: the flag turns true when the last
// reference goes, which shows whether registrations still hold it.
class TrackedDistributor : public VX::LNotificationDistributor
{
public:
    explicit TrackedDistributor(bool& destroyed) : mDestroyed(destroyed) {}
    ~TrackedDistributor() override { mDestroyed = true; }

private:
    bool& mDestroyed;
};

TEST(NotificationID, NamesAreInternedOnceAndComparedByText)
{
    // Two buffers with equal text but different addresses, so an equal ID can only come from
    // comparing the text.
    std::u16string first = u"NID_IDLE";
    std::u16string second = u"NID_IDLE";
    VX::NotificationID id = VX::InternNotificationID(first.c_str());
    ASSERT_NE(id, nullptr);
    EXPECT_NE(static_cast<const void*>(id), static_cast<const void*>(first.c_str())); // a copy of its own
    EXPECT_EQ(VX::InternNotificationID(second.c_str()), id);
    // Interning a pointer that is already an ID gives the same ID back, so callers may pass either
    // form.
    EXPECT_EQ(VX::InternNotificationID(id), id);
    // Case counts: the lower-case spelling is a different name. An empty or null name has no ID
    // and gives null.
    EXPECT_NE(VX::InternNotificationID(u"nid_idle"), id);
    EXPECT_EQ(VX::InternNotificationID(u""), nullptr);
    EXPECT_EQ(VX::InternNotificationID(nullptr), nullptr);
    EXPECT_GE(VX::LNotification::GetIDNames().FindByPointer(id), 0);
}

TEST(Notification, CreateCarriesTheInternedIdAndTheParameter)
{
    bool destroyed = false;
    RCPtr<VX::LRefCountedObject> parameter(new Tracked(destroyed));
    auto notification = Make(u"NID_VALUE_CHANGE", parameter);
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->GetID(), VX::InternNotificationID(u"NID_VALUE_CHANGE"));
    EXPECT_EQ(notification->GetName(), VX::StringW(u"NID_VALUE_CHANGE"));
    EXPECT_EQ(notification->GetParameter(), parameter);
    EXPECT_FALSE(notification->IsPosted());
    // The test and the notification both hold the parameter, so it is destroyed only after both
    // handles are dropped.
    parameter = nullptr;
    notification = nullptr;
    EXPECT_TRUE(destroyed);
    // A name without an ID yields an empty handle rather than a nameless notification.
    EXPECT_FALSE(Make(u""));
}

TEST(Notification, RecyclingHandsReleasedNotificationsOutAgain)
{
    // The switch is static and outlasts this test's notifications, so it is turned off again
    // below.
    VX::LNotification::EnableRecycling(true);
    bool destroyed = false;
    auto first = Make(u"NID_A", RCPtr<VX::LRefCountedObject>(new Tracked(destroyed)));
    // Kept for its address alone; it is not dereferenced after the release.
    const VX::LNotification* address = first.Get();
    first = nullptr;
    EXPECT_TRUE(destroyed);  // the parameter goes when the notification is released
    EXPECT_FALSE(Make(u"")); // an empty name never takes a pooled one

    auto second = Make(u"NID_B");
    // The same address shows that the object was reused. It must carry the new name and nothing of
    // the earlier parameter.
    EXPECT_EQ(second.Get(), address);
    EXPECT_EQ(second->GetName(), VX::StringW(u"NID_B"));
    EXPECT_FALSE(second->GetParameter());
    second = nullptr;

    VX::LNotification::EnableRecycling(false);
    // With recycling off only the contents are checked. The address proves nothing here, since an
    // allocator may hand out the same memory again.
    auto third = Make(u"NID_C");
    EXPECT_EQ(third->GetName(), VX::StringW(u"NID_C"));
}

TEST(Distributor, DeliversToTheNewestRegistrationFirst)
{
    DeliveryLog log;
    RCPtr<VX::LNotificationDistributor> distributor(new VX::LNotificationDistributor);
    auto a = MakeRecorder(log, "A"), b = MakeRecorder(log, "B"), c = MakeRecorder(log, "C");
    // Registered in the order A, B, C and served as C, B, A.
    for (auto* client : {a.Get(), b.Get(), c.Get()})
        ASSERT_NE(client->Register(distributor, u"NID_X", 0), nullptr);

    EXPECT_EQ(distributor->Distribute(Make(u"NID_X")), S_OK);
    EXPECT_EQ(log.Take(), (Strings{"C:NID_X", "B:NID_X", "A:NID_X"}));
    // A result of 1 means that no receiver was there for this ID, which is not an error. A null
    // notification is one.
    EXPECT_EQ(distributor->Distribute(Make(u"NID_NOBODY")), 1);
    EXPECT_EQ(distributor->Distribute(nullptr), E_INVALIDARG);
    EXPECT_TRUE(log.Take().empty());
    distributor->RemoveAllClients();
}

// Receivers unregistering themselves or others during a delivery: nobody is served twice,
// nobody who went is served, nobody still registered is skipped.
TEST(Distributor, DeliveryCopesWithRegistrationsGoingDuringIt)
{
    struct Case
    {
        const char* what;
        // Delivery runs C, B, A, so when B acts, C (index 2) has been served and A (index 0) is
        // still to come.
        std::vector<int> removedByB; // indexes into {A, B, C}
        Strings expected;
    } cases[] = {
        {"B removes A", {0}, {"C:NID_X", "B:NID_X"}},
        {"B removes itself and C", {1, 2}, {"C:NID_X", "B:NID_X", "A:NID_X"}},
        {"B removes all", {0, 1, 2}, {"C:NID_X", "B:NID_X"}},
    };
    // In the second case the list shrinks from three entries to one while B is being served, and A
    // must still get its turn although its neighbours are gone. In the other two A is withdrawn
    // before its turn and must not appear in the log.
    for (const Case& c : cases)
    {
        DeliveryLog log;
        RCPtr<VX::LNotificationDistributor> distributor(new VX::LNotificationDistributor);
        RCPtr<Recorder> clients[] = {MakeRecorder(log, "A"), MakeRecorder(log, "B"), MakeRecorder(log, "C")};
        for (auto& client : clients)
            client->Register(distributor, u"NID_X", 0);
        // Plain pointers are enough for the action, as the clients array keeps the recorders alive
        // through the whole iteration.
        Recorder* raw[] = {clients[0].Get(), clients[1].Get(), clients[2].Get()};
        clients[1]->onReceive = [&](const RCPtr<VX::LNotificationDistributor>& sender,
                                    const RCPtr<VX::LNotification>& n) {
            for (int index : c.removedByB)
                raw[index]->Unregister(sender, n->GetID());
        };
        distributor->Distribute(Make(u"NID_X"));
        EXPECT_EQ(log.Take(), c.expected) << c.what;
        distributor->RemoveAllClients();
    }
}

TEST(Distributor, ReceiversRegisteredDuringADeliveryWaitForTheNext)
{
    DeliveryLog log;
    RCPtr<VX::LNotificationDistributor> distributor(new VX::LNotificationDistributor);
    auto a = MakeRecorder(log, "A"), late = MakeRecorder(log, "late");
    a->Register(distributor, u"NID_X", 0);
    // The action runs in both deliveries. In the second one it registers late again, after late
    // has already been served as the newest entry, and the log shows that this does not serve it
    // twice.
    a->onReceive = [&](const RCPtr<VX::LNotificationDistributor>& sender, const RCPtr<VX::LNotification>&) {
        late->Register(sender, u"NID_X", 0);
    };
    distributor->Distribute(Make(u"NID_X"));
    EXPECT_EQ(log.Take(), (Strings{"A:NID_X"}));
    distributor->Distribute(Make(u"NID_X"));
    EXPECT_EQ(log.Take(), (Strings{"late:NID_X", "A:NID_X"}));
    distributor->RemoveAllClients();
}

// A receiver that distributes the same id again: the inner delivery is complete, and the
// outer one goes on where it was, also when a registration went inside.
TEST(Distributor, ANestedDeliveryOfTheSameIdLeavesTheOuterOneIntact)
{
    DeliveryLog log;
    RCPtr<VX::LNotificationDistributor> distributor(new VX::LNotificationDistributor);
    auto a = MakeRecorder(log, "A"), b = MakeRecorder(log, "B"), c = MakeRecorder(log, "C");
    for (auto* client : {a.Get(), b.Get(), c.Get()})
        client->Register(distributor, u"NID_X", 0);
    bool nested = false;
    // The init-capture shadows the handle c with a plain pointer, so the action takes no extra
    // reference to that client.
    b->onReceive = [&, c = c.Get()](const RCPtr<VX::LNotificationDistributor>& sender,
                                    const RCPtr<VX::LNotification>& n) {
        if (nested)
            return;
        // Set before the inner Distribute, because B receives that notification too and would
        // otherwise recurse without end.
        nested = true;
        c->Unregister(sender, n->GetID());
        sender->Distribute(Make(u"NID_X"));
    };
    distributor->Distribute(Make(u"NID_X"));
    // The outer delivery logs C and B, then B withdraws C and starts the inner one, which logs B
    // and A. The outer one resumes after B and logs A once more.
    EXPECT_EQ(log.Take(), (Strings{"C:NID_X", "B:NID_X", "B:NID_X", "A:NID_X", "A:NID_X"}));
    distributor->RemoveAllClients();
}

TEST(Distributor, RegisteringTwiceKeepsOneRegistrationWithTheNewestFlags)
{
    DeliveryLog log;
    RCPtr<VX::LNotificationDistributor> distributor(new VX::LNotificationDistributor);
    auto a = MakeRecorder(log, "A");
    // S_OK stands for a new registration and 1 for one that was already there. The flags are
    // replaced even when the result is 1.
    EXPECT_EQ(distributor->RegisterClient(a, u"NID_X", 0), S_OK);
    EXPECT_EQ(distributor->RegisterClient(a, u"NID_X", 0), 1);
    EXPECT_EQ(distributor->RegisterClient(a, u"NID_X", VX::kNotifyLatestOnly), 1);
    int32_t flags = -1;
    EXPECT_EQ(distributor->GetClientFlags(a, u"NID_X", flags), S_OK);
    EXPECT_EQ(flags, VX::kNotifyLatestOnly);
    EXPECT_EQ(distributor->GetClientFlags(a, u"NID_Y", flags), E_FAIL);
    EXPECT_EQ(distributor->FindClientPool(VX::InternNotificationID(u"NID_X"))->GetCount(), 1u);

    // An empty name is answered with 1 when registering but with E_INVALIDARG when unregistering.
    // The last check below shows that it left no registration behind.
    EXPECT_EQ(distributor->RegisterClient(a, u"", 0), 1);
    EXPECT_EQ(distributor->RegisterClient(nullptr, u"NID_X", 0), E_INVALIDARG);
    EXPECT_EQ(distributor->UnregisterClient(a, u"NID_X"), S_OK);
    EXPECT_EQ(distributor->UnregisterClient(a, u"NID_X"), 1);
    EXPECT_EQ(distributor->UnregisterClient(a, u""), E_INVALIDARG);
    EXPECT_FALSE(distributor->IsClientRegistered(a));
}

// Registrations keep a distributor alive; a client goes with its last outside handle and
// takes its registrations with it.
TEST(Client, RegistrationsHoldTheDistributorButNotTheClient)
{
    DeliveryLog log;
    bool distributorGone = false;
    RCPtr<VX::LNotificationDistributor> distributor(new TrackedDistributor(distributorGone));
    auto client = MakeRecorder(log, "A");
    // Register returns the interned ID, which Unregister expects later.
    EXPECT_EQ(client->Register(distributor, u"NID_X", 0), VX::InternNotificationID(u"NID_X"));
    client->Register(distributor, u"NID_Y", 0);
    EXPECT_EQ(client->GetRegistrationCount(), 2);

    // Drops the test's handle; the two registrations made above now keep the distributor alive.
    distributor = nullptr;
    EXPECT_FALSE(distributorGone);

    RCPtr<VX::LNotificationDistributor> other(new VX::LNotificationDistributor);
    client->Register(other, u"NID_X", 0);
    // The count spans distributors: two registrations with the first and one with the other.
    // Withdrawing them releases the first distributor, which nothing else holds.
    EXPECT_EQ(client->UnregisterAll(), 3);
    EXPECT_TRUE(distributorGone);
    EXPECT_EQ(client->GetRegistrationCount(), 0);
    EXPECT_EQ(client->Unregister(other, VX::InternNotificationID(u"NID_X")), 1);

    client->Register(other, u"NID_X", 0);
    // Used after the client is gone, but only as an address to search for in the pool.
    VX::LNotificationClient* raw = client.Get();
    // One reference is the test's handle, the other comes with the single registration.
    EXPECT_EQ(client->GetRefCount(), 2);
    client = nullptr; // the registration does not keep it: it withdraws and goes
    EXPECT_EQ(other->FindClientPool(VX::InternNotificationID(u"NID_X"))->IndexOf(raw), -1);
}

TEST(Client, UnregisterReportsWhatHappened)
{
    DeliveryLog log;
    RCPtr<VX::LNotificationDistributor> distributor(new VX::LNotificationDistributor);
    auto client = MakeRecorder(log, "A");
    VX::NotificationID x = client->Register(distributor, u"NID_X", 0);
    client->Register(distributor, u"NID_Y", 0);
    // Three outcomes are told apart: E_INVALIDARG without a distributor, 1 when this client has no
    // such registration, and S_OK when one was withdrawn.
    EXPECT_EQ(client->Unregister(nullptr, x), E_INVALIDARG);
    EXPECT_EQ(client->Unregister(distributor, VX::InternNotificationID(u"NID_Z")), 1);
    EXPECT_EQ(client->Unregister(distributor, x), S_OK);
    EXPECT_EQ(client->GetRegistrationCount(), 1);
    // Register returns an ID instead of a result code, so a null ID is how it reports failure.
    EXPECT_EQ(client->Register(nullptr, u"NID_X", 0), nullptr);
    EXPECT_EQ(client->Register(distributor, u"", 0), nullptr);
    client->UnregisterAll();
}

TEST(Distributor, RemoveAllClientsAsksEveryClientToWithdraw)
{
    DeliveryLog log;
    bool gone = false;
    RCPtr<VX::LNotificationDistributor> distributor(new TrackedDistributor(gone));
    auto a = MakeRecorder(log, "A"), b = MakeRecorder(log, "B");
    a->Register(distributor, u"NID_X", 0);
    a->Register(distributor, u"NID_Y", 0);
    b->Register(distributor, u"NID_X", 0);
    // The clients' own counts must drop as well. If only the distributor's side were cleared, the
    // clients would go on holding it.
    EXPECT_EQ(distributor->RemoveAllClients(), S_OK);
    EXPECT_EQ(a->GetRegistrationCount(), 0);
    EXPECT_EQ(b->GetRegistrationCount(), 0);
    // Just the test's handle is left, so dropping it destroys the distributor.
    EXPECT_EQ(distributor->GetRefCount(), 1);
    distributor = nullptr;
    EXPECT_TRUE(gone);
}

// No lock is held while a receiver runs: another thread registers, unregisters and delivers
// through the same distributor meanwhile. Held locks would deadlock this test.
TEST(Distributor, HoldsNoLockWhileAReceiverRuns)
{
    DeliveryLog log;
    RCPtr<VX::LNotificationDistributor> distributor(new VX::LNotificationDistributor);
    auto blocked = MakeRecorder(log, "blocked"), other = MakeRecorder(log, "other");
    blocked->Register(distributor, u"NID_X", 0);
    // inside tells the main thread that the receiver is running; done lets that receiver return.
    VX::TrafficLight inside, done;
    blocked->onReceive = [&](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>& n) {
        if (n->GetName() == VX::StringW(u"NID_X"))
        {
            inside.Set();
            done.Wait(INFINITE);
        }
    };
    std::thread deliverer([&] { distributor->Distribute(Make(u"NID_X")); });
    // Past this point the NID_X delivery is under way and "blocked:NID_X" is logged, which fixes
    // the order of the log without any sleeping.
    inside.Wait(INFINITE);
    // Registers for the very ID being delivered. The running delivery must not serve it, so
    // "other:NID_X" is absent from the log.
    other->Register(distributor, u"NID_X", 0);
    other->Register(distributor, u"NID_Y", 0);
    // EXPECT rather than ASSERT matters while the thread runs: an early return would destroy a
    // joinable std::thread and terminate the process.
    EXPECT_EQ(distributor->Distribute(Make(u"NID_Y")), S_OK);
    other->Unregister(distributor, VX::InternNotificationID(u"NID_X"));
    // Has to come before join, since the delivering thread cannot finish until its receiver is
    // released.
    done.Set();
    deliverer.join();
    EXPECT_EQ(log.Take(), (Strings{"blocked:NID_X", "other:NID_Y"}));
    distributor->RemoveAllClients();
}
}
