#include "Tesshub/ServerApp/EngineInterface.h"

#include "tests/Tesshub/ServerApp/DeviceSideDouble.h"
#include "tests/support/ParamDescriptors.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
using TestSupport::Param;
using VX::RCPtr;
using VX::Variant;

// Clients' writes and reads, claims and device reports arrive on threads of their own, as
// from client connections and the driver's event threads: the root lock serialises them
// without a deadlock, and the last word on the rate is a value some side gave it.
TEST(EngineConcurrencyTest, ClientsAndDeviceReportsMeetUnderTheRootLock)
{
    TestSupport::EventLog log;
    RCPtr<TestSupport::DeviceSideDouble> device(new TestSupport::DeviceSideDouble(log));
    TestSupport::ChangeRecorder recorder(log);
    RCPtr<LEngineInterface> engine(new LEngineInterface(&recorder));
    ASSERT_GE(engine->Initialize(device, device), 0);

    constexpr int kRounds = 200;
    const double rates[] = {44100.0, 48000.0, 96000.0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            Variant rate;
            rate.SetDouble(rates[i % 2]);
            engine->SetParamValue(Param(4), rate);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            device->Report(-251, TestSupport::DoubleBytes(rates[2]));
            Variant open;
            open.SetBool(true);
            device->Report(ConnectionStateParam, open);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            Variant value;
            engine->GetParamValue(Param(2 + i % 7), value);
            engine->ClaimActiveClient(i);
            engine->PublishParamValues(0, 12);
        }
    });
    for (std::thread& thread : threads)
        thread.join();

    Variant rate;
    ASSERT_EQ(engine->GetParamValue(Param(4), rate), 0);
    EXPECT_TRUE(rate.GetDouble() == rates[0] || rate.GetDouble() == rates[1] || rate.GetDouble() == rates[2]);
    for (const auto& list : recorder.Lists())
        EXPECT_FALSE(list.empty());
}
}
