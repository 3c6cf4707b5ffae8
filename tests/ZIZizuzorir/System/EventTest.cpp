/*
 * Checks how signals behave: an auto-reset event satisfies one wait per signal, while the traffic
 * light stays set until Reset. Because IsSet on the auto-reset kind is itself a wait, the order of
 * the checks matters.
 */
#include "ZIZizuzorir/System/Event.h"

#include "Platform/Core/Waits.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(Event, AutoResetEventGivesItsSignalToOneWait)
{
    VX::Event event(true);
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    ASSERT_TRUE(event.Set());
    EXPECT_TRUE(event.Set());   // set twice: still one signal
    EXPECT_TRUE(event.IsSet()); // takes it
    EXPECT_FALSE(event.IsSet());
    event.Set();
    EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, TrafficLightStaysLitUntilReset)
{
    VX::TrafficLight light;
    EXPECT_FALSE(light.IsSet());
    light.Set();
    EXPECT_TRUE(light.IsSet());
    EXPECT_TRUE(light.IsSet());
    EXPECT_EQ(light.Wait(0), WAIT_OBJECT_0);
    EXPECT_TRUE(light.Reset());
    EXPECT_FALSE(light.IsSet());
}

TEST(Event, SetWakesAWaiterOnAnotherThread)
{
    VX::RCPtr<VX::LEvent> gate(new VX::LEvent);
    VX::RCPtr<VX::LEvent> answer(new VX::LEvent);
    int value = 0;
    std::thread waiter([&, gate, answer] {
        if (gate->Wait(INFINITE) == WAIT_OBJECT_0)
            value = 42;
        answer->Set();
    });
    // The waiter may not have reached its wait yet; the signal is kept until a wait takes it, so
    // either order works.
    gate->Set();
    EXPECT_EQ(answer->Wait(INFINITE), WAIT_OBJECT_0);
    // The answer is set after the write, so value can be read before the join.
    EXPECT_EQ(value, 42);
    waiter.join();
    EXPECT_FALSE(gate->IsSet()); // the waiter took the signal
}
}
