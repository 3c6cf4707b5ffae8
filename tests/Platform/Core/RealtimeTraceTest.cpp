// The real-time trace: events of several threads, each stage's lateness summarised, a full
// ring keeping the latest, and the file written after the summary. The trace is started once
// per process: each case that starts it does so in a process of its own.
#include "Platform/Core/RealtimeTrace.h"

#include "tests/support/OwnProcess.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kEvents = 64;

const TraceStageSummary* Find(const std::vector<TraceStageSummary>& summaries, TraceStage stage)
{
    for (const TraceStageSummary& summary : summaries)
        if (summary.stage == stage)
            return &summary;
    return nullptr;
}
}

TEST(RealtimeTrace, RecordsNothingUntilStarted)
{
    TraceRecordLateness(TraceStage::BusFrame, 5, 1);
    EXPECT_FALSE(TraceOn());
    EXPECT_TRUE(TraceSummary().empty());
}

TEST(RealtimeTrace, EachStageIsSummarisedOverEveryThreadsEvents)
{
    TestSupport::InProcessOfItsOwn([] {
        TraceStart(kEvents);
        // Two threads record the same stage; one of them also a stage late by its thread's due time.
        std::thread first([] {
            for (uint32_t i = 0; i < 10; ++i)
                TraceRecordLateness(TraceStage::BusFrame, 1000 * i, i);
        });
        std::thread second([] {
            TraceRecordLateness(TraceStage::BusFrame, 50000, 77);
            TraceSetDue(TraceNowNs() - 2000000);
            TraceRecord(TraceStage::EngineCycle, 3);
        });
        first.join();
        second.join();

        std::vector<TraceStageSummary> summaries = TraceSummary();
        ASSERT_EQ(summaries.size(), 2u);
        const TraceStageSummary* bus = Find(summaries, TraceStage::BusFrame);
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(bus->events, 11u);
        EXPECT_EQ(bus->medianNs, 5000);
        EXPECT_EQ(bus->maxNs, 50000);
        EXPECT_EQ(bus->maxValue, 77u) << "the value of the latest event";
        const TraceStageSummary* cycle = Find(summaries, TraceStage::EngineCycle);
        ASSERT_NE(cycle, nullptr);
        EXPECT_GE(cycle->maxNs, 2000000) << "late by the thread's due time";
    });
}

TEST(RealtimeTrace, AFullRingKeepsTheLatestAndTheFileSaysSo)
{
    TestSupport::InProcessOfItsOwn([] {
        TraceStart(kEvents);
        for (uint32_t i = 0; i < kEvents + 10; ++i)
            TraceRecordLateness(TraceStage::HalfEvent, i, i);
        std::string path = TestSupport::MachineRoot() + "/trace.txt";
        std::string error;
        ASSERT_TRUE(TraceWrite(path, &error)) << error;

        std::ifstream file(path);
        std::string line;
        std::vector<std::string> summary, events;
        while (std::getline(file, line))
            (line.rfind("#", 0) == 0 ? summary : events).push_back(line);
        ASSERT_EQ(events.size(), kEvents);
        EXPECT_NE(events.front().find(" half-event 0 10 10"), std::string::npos) << events.front();
        EXPECT_NE(events.back().find(" half-event 0 73 73"), std::string::npos) << events.back();
        ASSERT_EQ(summary.size(), 3u);
        EXPECT_NE(summary[1].find("half-event"), std::string::npos);
        EXPECT_NE(summary[2].find("10 earlier events overwritten"), std::string::npos) << summary[2];

        EXPECT_FALSE(TraceWrite(TestSupport::MachineRoot() + "/missing/trace.txt", &error));
        EXPECT_FALSE(error.empty());
        // A write that fails says why, as a full disk fails it.
        EXPECT_FALSE(TraceWrite("/dev/full", &error));
        EXPECT_EQ(error, "No space left on device");
    });
}
