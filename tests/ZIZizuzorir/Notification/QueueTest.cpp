/*
 * Covers posted notifications, from the ring buffer that stores them up to the named centers that
 * combine a queue with a distributor. Post only stores a notification; ProcessNotifications later
 * delivers it through the queue's distributor, on the thread that makes that call. A queue needs
 * its distributor before it accepts posts, and it refuses them once closed. The tests observe
 * delivery through recorders and carry numbers as parameters where it matters which notification
 * arrived.
 */
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include "tests/ZIZizuzorir/Notification/NotificationTestSupport.h"

#include "Platform/Core/Threads.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace NotificationTest;
using Strings = std::vector<std::string>;
using IntHolder = VX::LHolder<int>;

// Parameters have to be reference-counted objects, so a plain number travels in a holder.
RCPtr<VX::LRefCountedObject> Holding(int value)
{
    auto holder = IntHolder::Create();
    holder->Value() = value;
    return holder;
}

// Only for notifications whose parameter came from Holding: the downcast result is dereferenced
// without a check.
int HeldValue(const RCPtr<VX::LNotification>& notification)
{
    return RCPtr<IntHolder>::Downcast(notification->GetParameter())->Value();
}

// A queue delivering through a distributor of its own, with one recorder registered.
struct QueueFixture
{
    // The flags apply to every name in the list. The recorder is registered here, so one that a
    // test adds later is newer and is served before it.
    explicit QueueFixture(const std::vector<const char16_t*>& names, int32_t flags = 0)
    {
        queue->SetDistributor(distributor);
        for (const char16_t* name : names)
            recorder->Register(distributor, name, flags);
    }
    ~QueueFixture()
    {
        distributor->RemoveAllClients();
        queue->Close();
    }

    // Declared first because the recorder keeps a reference to it; members are destroyed in
    // reverse order, so the log goes last.
    DeliveryLog log;
    RCPtr<VX::LNotificationQueue> queue{new VX::LNotificationQueue};
    RCPtr<VX::LNotificationDistributor> distributor{new VX::LNotificationDistributor};
    RCPtr<Recorder> recorder = MakeRecorder(log, "R");
};

TEST(NotificationQueue, DeliversInPostingOrderThenIdle)
{
    QueueFixture f({u"NID_A", u"NID_B", u"NID_C", u"NID_IDLE"});
    // The handles are kept so that the posted mark can be checked before and after the delivery.
    std::vector<RCPtr<VX::LNotification>> posted = {Make(u"NID_A"), Make(u"NID_B"), Make(u"NID_C")};
    for (auto& notification : posted)
        ASSERT_EQ(f.queue->Post(notification), S_OK);
    EXPECT_TRUE(posted[0]->IsPosted());
    EXPECT_TRUE(f.log.Take().empty()); // nothing reaches a receiver inside Post

    // The argument asks for a NID_IDLE notification once the posts are delivered. The result tells
    // whether posts are still waiting.
    EXPECT_FALSE(f.queue->ProcessNotifications(true));
    EXPECT_EQ(f.log.Take(), (Strings{"R:NID_A", "R:NID_B", "R:NID_C", "R:NID_IDLE"}));
    for (auto& notification : posted)
        EXPECT_FALSE(notification->IsPosted());
    // Without that argument no NID_IDLE is sent, although the recorder is registered for it.
    EXPECT_FALSE(f.queue->ProcessNotifications(false));
    EXPECT_TRUE(f.log.Take().empty());
}

TEST(NotificationQueue, PostRefusesWhatItCannotQueue)
{
    QueueFixture f({u"NID_A"});
    auto notification = Make(u"NID_A");
    EXPECT_EQ(f.queue->Post(nullptr), E_INVALIDARG);
    EXPECT_EQ(f.queue->Post(notification), S_OK);
    EXPECT_EQ(f.queue->Post(notification), E_INVALIDARG); // already in a queue

    RCPtr<VX::LNotificationQueue> unset(new VX::LNotificationQueue);
    auto other = Make(u"NID_A");
    // A failed Post must leave the notification unmarked, or it would count as queued and could
    // not be posted anywhere else.
    EXPECT_EQ(unset->Post(other), E_FAIL);
    EXPECT_FALSE(other->IsPosted());

    // Null is accepted while no distributor is set and changes nothing. Once a real one is set,
    // another call fails, even with the same distributor.
    EXPECT_EQ(unset->SetDistributor(nullptr), S_OK);
    EXPECT_EQ(unset->SetDistributor(f.distributor), S_OK);
    EXPECT_EQ(unset->SetDistributor(f.distributor), E_FAIL);
    unset->Close();
    EXPECT_EQ(unset->Post(other), E_FAIL);

    // Clear drops the waiting notification and takes its posted mark away, so the pass that
    // follows has nothing to deliver.
    EXPECT_FALSE(f.queue->Clear());
    EXPECT_FALSE(notification->IsPosted());
    f.queue->ProcessNotifications(false);
    EXPECT_TRUE(f.log.Take().empty());
}

TEST(NotificationQueue, WhatIsPostedDuringADeliveryWaitsForTheNextPass)
{
    QueueFixture f({u"NID_A", u"NID_B"});
    // A plain pointer, so the action stored in the recorder holds no reference to the queue; the
    // fixture keeps it alive.
    VX::LNotificationQueue* queue = f.queue.Get();
    f.recorder->onReceive = [queue](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>& n) {
        if (n->GetName() == VX::StringW(u"NID_A"))
        {
            queue->Post(Make(u"NID_B"));
            queue->ProcessNotifications(false); // nested: delivers nothing
        }
    };
    f.queue->Post(Make(u"NID_A"));
    // True because the NID_B posted by the receiver is still waiting. The second pass delivers it
    // and returns false.
    EXPECT_TRUE(f.queue->ProcessNotifications(false));
    EXPECT_EQ(f.log.Take(), (Strings{"R:NID_A"}));
    EXPECT_FALSE(f.queue->ProcessNotifications(false));
    EXPECT_EQ(f.log.Take(), (Strings{"R:NID_B"}));
}

TEST(NotificationQueue, ALatestOnlyReceiverHearsOnlyTheNewestPost)
{
    QueueFixture f({u"NID_X"}, VX::kNotifyLatestOnly);
    auto every = MakeRecorder(f.log, "every");
    every->Register(f.distributor, u"NID_X", 0);
    // Posts carry 0, 1 and 2. The recorder named every hears all three, while R is passed over for
    // 0 and 1 and hears just the last, hence heard is 2.
    for (int i = 0; i < 3; ++i)
        f.queue->Post(Make(u"NID_X", Holding(i)));
    int heard = -1;
    f.recorder->onReceive = [&](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>& n) {
        // The notification distributed directly at the end has no parameter, and HeldValue could
        // not read it.
        if (n->GetParameter())
            heard = HeldValue(n);
    };
    f.queue->ProcessNotifications(false);
    EXPECT_EQ(f.log.Take(), (Strings{"every:NID_X", "every:NID_X", "every:NID_X", "R:NID_X"}));
    EXPECT_EQ(heard, 2);

    f.distributor->Distribute(Make(u"NID_X")); // not posted: reaches everybody
    EXPECT_EQ(f.log.Take(), (Strings{"every:NID_X", "R:NID_X"}));
    every->UnregisterAll();
}

TEST(RCPtrQueue, GrowsByOneSlotWhenFullAndKeepsTheOrderAcrossAWrappedRing)
{
    // Declared before the queue, which is given its address, so the lock is destroyed after it.
    VX::Mutex lock;
    VX::RCPtrQueue<VX::LNotification, 256, VX::Mutex> queue(&lock);
    EXPECT_EQ(queue.GetCapacity(), 256u);
    // Filling and emptying 200 slots moves the start of the ring forward, so the items added next
    // run past the end of the 256 slots and wrap to the front.
    for (int i = 0; i < 200; ++i)
        queue.Enqueue(Make(u"NID_OLD"));
    for (int i = 0; i < 200; ++i)
        queue.Dequeue();
    std::vector<RCPtr<VX::LNotification>> items;
    for (int i = 0; i < 257; ++i)
    {
        items.push_back(Make(u"NID_ITEM"));
        queue.Enqueue(items.back());
        // One slot stays free, so 256 slots take 255 items. The 256th item (i = 255) makes the
        // capacity 257 and the 257th (i = 256) makes it 258.
        uint32_t expected = i < 255 ? 256u : static_cast<uint32_t>(i + 2);
        ASSERT_EQ(queue.GetCapacity(), expected) << "after item " << i;
    }
    EXPECT_EQ(queue.GetCount(), 257u);
    // Growing while the ring is wrapped must not reorder the items, so they are compared one by
    // one in the order they went in.
    for (auto& item : items)
        ASSERT_EQ(queue.Dequeue(), item);
    EXPECT_EQ(queue.GetCount(), 0u);

    // Caught by hand rather than with EXPECT_THROW, as the text of the exception is checked too.
    try
    {
        queue.Dequeue();
        FAIL() << "an empty queue must raise";
    }
    catch (const std::runtime_error& error)
    {
        std::string text = error.what();
        // gcc names the default lock argument, clang leaves it out.
        EXPECT_EQ(text.rfind("Runtime Error : VX::RCPtrQueue<VX::LNotification, 256", 0), 0u) << text;
        EXPECT_NE(text.find(">::Dequeue : "), std::string::npos) << text;
    }

    VX::RCPtrQueue<VX::LNotification, 256, VX::Mutex> empty(&lock, 0);
    empty.Enqueue(Make(u"NID_ITEM"));
    // Starting from no slots, one item needs two: its own and the free one.
    EXPECT_EQ(empty.GetCapacity(), 2u);
}

TEST(PostingReceiver, TurnsAnotherDistributorsNotificationsIntoPosts)
{
    QueueFixture f({u"NID_X"});
    RCPtr<VX::LNotificationDistributor> source(new VX::LNotificationDistributor);
    // Registered with source like any client, this receiver posts what it hears to the fixture's
    // queue instead of handling it.
    auto receiver = f.queue->GetPostingReceiver();
    ASSERT_EQ(source->RegisterClient(receiver, u"NID_X", 0), S_OK);
    RCPtr<VX::LRefCountedObject> parameter = Holding(7);
    auto original = Make(u"NID_X", parameter);
    const VX::LNotification* delivered = nullptr;
    f.recorder->onReceive = [&](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>& n) {
        delivered = n.Get();
        // The copy is a new notification but shares the parameter object with the original.
        EXPECT_EQ(n->GetParameter(), parameter);
    };
    source->Distribute(original);
    EXPECT_FALSE(original->IsPosted()); // a copy went into the queue
    EXPECT_TRUE(f.log.Take().empty());
    f.queue->ProcessNotifications(false);
    EXPECT_EQ(f.log.Take(), (Strings{"R:NID_X"}));
    // The original is still held here, so its address cannot have been reused and a different
    // address means a different object.
    EXPECT_NE(delivered, original.Get());

    // The receiver cannot be asked to withdraw itself, so the registration is removed through
    // source at the end.
    EXPECT_EQ(receiver->UnregisterNotification(source, VX::InternNotificationID(u"NID_X")), E_FAIL);
    f.queue->Close();
    EXPECT_FALSE(f.queue->GetPostingReceiver());
    // The receiver outlives the closed queue, as the test and the registration still refer to it.
    // It must then discard what it hears.
    source->Distribute(Make(u"NID_X"));
    EXPECT_EQ(f.queue->GetCount(), 0u);
    source->UnregisterClient(receiver, u"NID_X");
}

// Posts from a worker thread are delivered on the thread that processes the queue, in order.
TEST(NotificationCenter, PostsFromAWorkerThreadAreDeliveredOnTheOwningThread)
{
    constexpr int kCount = 300;
    DeliveryLog log;
    auto center = VX::GetApplicationNotificationCenter();
    ASSERT_TRUE(center);
    EXPECT_EQ(center->GetName(), VX::StringW(u"application"));
    auto recorder = MakeRecorder(log, "R");
    recorder->Register(center, u"NID_WORK", 0);
    const DWORD owner = GetCurrentThreadId();
    // Needs no lock: the action runs inside ProcessNotifications, on the thread that also reads
    // the vector.
    std::vector<int> received;
    recorder->onReceive = [&](const RCPtr<VX::LNotificationDistributor>& sender, const RCPtr<VX::LNotification>& n) {
        EXPECT_EQ(GetCurrentThreadId(), owner);
        EXPECT_EQ(sender.Get(), static_cast<VX::LNotificationDistributor*>(center.Get()));
        received.push_back(HeldValue(n));
    };

    // The worker's own distributor hands its notifications to the center's queue.
    RCPtr<VX::LNotificationDistributor> worker(new VX::LNotificationDistributor);
    worker->RegisterClient(center->GetPostingReceiver(), u"NID_WORK", 0);
    std::thread thread([&] {
        for (int i = 0; i < kCount; ++i)
        {
            // Odd numbers go through the worker's distributor and its posting receiver, even ones
            // straight to the center. Both calls have queued their notification when they return,
            // so the numbers enter the queue in rising order.
            if (i % 2)
                worker->Distribute(Make(u"NID_WORK", Holding(i)));
            else
                center->Post(Make(u"NID_WORK", Holding(i)));
        }
    });
    // A pass may find the queue empty while the worker is still posting, so passes repeat until
    // all 300 have arrived.
    while (received.size() < size_t(kCount))
    {
        VX::LNotificationCenterManager::GetInstance()->ProcessNotifications(false);
        std::this_thread::yield();
    }
    thread.join();
    std::vector<int> expected(kCount);
    for (int i = 0; i < kCount; ++i)
        expected[i] = i;
    EXPECT_EQ(received, expected);
    // The center is shared by the application and the recorder's action refers to locals of this
    // test, so both registrations are withdrawn before returning.
    worker->UnregisterClient(center->GetPostingReceiver(), u"NID_WORK");
    recorder->UnregisterAll();
}

TEST(NotificationCenterManager, CentersByNameProcessedNewestFirst)
{
    DeliveryLog log;
    auto manager = VX::LNotificationCenterManager::GetInstance();
    auto first = manager->GetNotificationCenter(VX::StringW(u"first"));
    auto second = manager->GetNotificationCenter(VX::StringW(u"second"));
    // Asking for a known name returns the existing center. Names are case-sensitive, and an empty
    // one gives no center.
    EXPECT_EQ(manager->GetNotificationCenter(VX::StringW(u"first")), first);
    EXPECT_FALSE(manager->GetNotificationCenter(VX::StringW()));
    EXPECT_NE(manager->GetNotificationCenter(VX::StringW(u"First")), first);

    auto a = MakeRecorder(log, "first"), b = MakeRecorder(log, "second");
    a->Register(first, u"NID_X", 0);
    a->Register(first, u"NID_IDLE", 0);
    b->Register(second, u"NID_X", 0);
    first->Post(Make(u"NID_X"));
    second->Post(Make(u"NID_X"));
    EXPECT_FALSE(manager->ProcessNotifications(true));
    // The second center was created later and is processed first. NID_IDLE appears once because
    // only a is registered for it, and it follows that center's own post.
    EXPECT_EQ(log.Take(), (Strings{"second:NID_X", "first:NID_X", "first:NID_IDLE"}));

    // Without the manager the centers close once nothing else holds them, withdrawing their
    // clients; a new manager makes new centers.
    second->Post(Make(u"NID_X"));
    // The local handles must go before ReleaseInstance, since a center that is still held would
    // not close.
    first = second = nullptr;
    manager = nullptr;
    VX::LNotificationCenterManager::ReleaseInstance();
    EXPECT_EQ(a->GetRegistrationCount(), 0);
    EXPECT_EQ(b->GetRegistrationCount(), 0);
    auto renewed = VX::LNotificationCenterManager::GetInstance();
    // The notification left waiting in the old second center went with it: the new manager finds
    // nothing to process and the log stays empty.
    EXPECT_FALSE(renewed->ProcessNotifications(false));
    EXPECT_TRUE(log.Take().empty());
}
}
