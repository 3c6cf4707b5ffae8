// The client transport: what it answers itself, what it forwards, and how values that the
// library delivers on its reader thread reach the receiver on the transport's worker.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ClientDoubles.h"
#include "tests/support/ParamDescriptors.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace TestSupport;
using VX::RCPtr;
using VX::Variant;

// Keeps the first id of every delivery; can hold a delivery until the test lets it go.
class Receiver : public DeviceCommunicationReceiver
{
public:
    // The id is recorded and announced before the wait, so once WaitFor(n) sees the nth id, that
    // delivery may still be held inside this call.
    void ReceiveParamValues(const VX::ParamValues& values) override
    {
        std::unique_lock<std::mutex> guard(mLock);
        Variant value, index;
        int32_t id;
        values.GetAt(0, value, id, index);
        mIds.push_back(id);
        mLast = values;
        mChanged.notify_all();
        // Waiting releases mLock, so Ids, WaitFor and Hold can run from the test's thread while a
        // delivery is held; without that, Hold(false) could never get the lock to end it.
        mChanged.wait(guard, [&] { return !mHold; });
    }
    int32_t ConvertStoredParamValues(const VX::Array<VX::ParamValue>&, int32_t, VX::Array<VX::ParamValue>&) override
    {
        return E_FAIL;
    }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mHold = hold;
        mChanged.notify_all();
    }
    // Gives up after 15 seconds and returns whatever has arrived, so a caller has to check the
    // result's size or contents.
    std::vector<int32_t> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(mLock);
        mChanged.wait_for(guard, std::chrono::seconds(15), [&] { return mIds.size() >= count; });
        return mIds;
    }
    std::vector<int32_t> Ids()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mIds;
    }
    VX::ParamValues Last()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mLast;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<int32_t> mIds;
    VX::ParamValues mLast;
    bool mHold = false;
};

class TransportTest : public ::testing::Test
{
protected:
    void Bind()
    {
        ASSERT_EQ(transport->Initialize(), 0);
        ASSERT_EQ(transport->Initialize(), 1) << "bound once";
        transport->SetReceiver(&receiver);
        ASSERT_GE(transport->ConnectDevice(Text("device")), 0);
    }
    void Deliver(int32_t id) { transport->Library()->Deliver({{id, Int(id)}}); }

    // Declared before the transport, which is given its raw address: members go in reverse order,
    // so the fixture lets go of the transport while the receiver still exists.
    Receiver receiver;
    RCPtr<FakeBoundTransport> transport{new FakeBoundTransport};
};

TEST_F(TransportTest, TheClaimIsAnsweredHereAndTheNamesOnlyUntilTheLibraryIsBound)
{
    transport->SetReceiver(&receiver);
    Variant name;
    ASSERT_EQ(transport->GetParamValue(Param(-9), name), 0);
    EXPECT_STREQ(name.GetStringPtr(), "Varneth");
    ASSERT_EQ(transport->GetParamValue(Param(-10), name), 0);
    EXPECT_STREQ(name.GetStringPtr(), "Tolvar X");
    Variant seven;
    seven.SetInt64(7);
    EXPECT_EQ(transport->SetParamValue(Param(-4), seven), 0);
    // Ids does not wait: the claim's outcome has to be delivered before SetParamValue returns, on
    // a transport neither bound nor switched active.
    ASSERT_EQ(receiver.Ids(), std::vector<int32_t>{-4});
    Variant outcome;
    receiver.Last().FindValue(Param(-4), outcome);
    Variant seventy;
    seventy.SetInt64(7);
    EXPECT_TRUE(outcome == ListOf({seventy, Bool(true)}));

    transport->libraryMissing = true;
    ASSERT_EQ(transport->Initialize(), 0) << "a library that does not load still binds";
    EXPECT_EQ(transport->GetParamValue(Param(-9), name), -1);
    EXPECT_EQ(transport->SetParamValue(Param(4), Double(48000.0)), -1);
    EXPECT_EQ(transport->SetParamValue(Param(-4), seven), 0) << "the claim never goes to the library";
    EXPECT_FALSE(transport->IsDeviceConnected(1, 500));
}

TEST_F(TransportTest, TheLastDeviceAskedForStaysCurrent)
{
    Bind();
    Variant device;
    EXPECT_EQ(transport->GetDeviceIdentifier(device), 0);
    transport->DisconnectDevice();
    // Cleared so that the text checked below must come from the second call, which fills it in
    // even though it returns -3.
    device.Clear();
    EXPECT_EQ(transport->GetDeviceIdentifier(device), -3);
    EXPECT_TRUE(device == Text("device"));
}

TEST_F(TransportTest, ValuesReachTheReceiverInArrivalOrderOnlyWhileActive)
{
    Bind();
    Deliver(1);
    Deliver(2);
    transport->SetActive(true);
    Deliver(3);
    EXPECT_EQ(receiver.WaitFor(3), (std::vector<int32_t>{1, 2, 3})) << "kept while off, then in order";

    // A burst while the receiver is busy arrives whole and in order.
    receiver.Hold(true);
    Deliver(4);
    // Once 4 is recorded the receiver is held inside that delivery, so 5 to 39 all arrive while it
    // is busy: 4 + 35 = 39 ids in the end.
    receiver.WaitFor(4);
    for (int32_t id = 5; id < 40; ++id)
        Deliver(id);
    receiver.Hold(false);
    std::vector<int32_t> ids = receiver.WaitFor(39);
    ASSERT_EQ(ids.size(), 39u);
    for (int32_t i = 0; i < 39; ++i)
        EXPECT_EQ(ids[static_cast<size_t>(i)], i + 1);
}

TEST_F(TransportTest, SwitchingOffWaitsForTheDrainInProgressWhichDropsTheRest)
{
    Bind();
    transport->SetActive(true);
    receiver.Hold(true);
    Deliver(1);
    receiver.WaitFor(1);
    Deliver(2);
    // Runs on another thread because SetActive(false) blocks until the held delivery returns, and
    // this thread has to release it.
    auto off = std::async(std::launch::async, [&] { transport->SetActive(false); });
    // An EXPECT, not an ASSERT: leaving early would destroy the future, which waits for SetActive
    // to finish while the receiver is still held, and the test would hang.
    EXPECT_EQ(off.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "returned while the receiver was still busy";
    receiver.Hold(false);
    off.get();
    // Checked without waiting: the drain has ended by the time SetActive(false) returns, so a 2
    // that was not dropped would already show here.
    EXPECT_EQ(receiver.Ids(), std::vector<int32_t>{1}) << "the value queued behind was dropped";
}
}
