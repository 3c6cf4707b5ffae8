// What clients are told while several of them set values of a simulated pedal at once: seeded
// bursts of Sets of the buffer size and of the sample rate, round after round, with another
// client reading the device's own parameter meanwhile. What one client is told of a parameter
// must be a history the device could have had: each setter's values in the order it sent
// them, never one it sent before another it had been told of, nothing nobody set; and once the
// Sets stop, the last it was told and every Get equal what the device holds.
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/Tesshub/ServerApp/PedalServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
using TestSupport::PedalServer;
using TestSupport::PipeTestClient;
using TestSupport::Values;

constexpr int kSetters = 3;
constexpr int kRounds = 150;
constexpr uint32_t kSeed = 20240611;

// The values of `id` in what was told, in order.
std::vector<VX::Variant> ValuesOf(const std::vector<Values>& told, int32_t id)
{
    std::vector<VX::Variant> values;
    for (const Values& list : told)
        for (const VX::ParamValue& item : list)
            if (item.id == id)
                values.push_back(item.value);
    return values;
}

std::string Text(const VX::Variant& value)
{
    std::ostringstream text;
    if (value.GetType() == VX::VariantType::Double)
        text << value.GetDouble();
    else
        text << value.GetInt32();
    return text.str();
}

TEST(PedalHistory, WhatClientsAreToldIsAHistoryTheDeviceHadAndEndsAtItsValue)
{
    PedalServer server; // first: the clients go before it
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<PipeTestClient>> setters;
    for (int i = 0; i < kSetters; ++i)
        setters.push_back(std::make_unique<PipeTestClient>(PedalServer::kIdString));
    PipeTestClient observer(PedalServer::kIdString), reader(PedalServer::kIdString);
    ASSERT_TRUE(observer.IsOpen() && reader.IsOpen());
    ASSERT_TRUE(setters[0]->Claim());

    BufferSizeLimitsData limits = server.DeviceBufferSizeLimits();
    std::vector<uint32_t> rates = server.DeviceRates();
    ASSERT_GE(rates.size(), 2u);
    // Sizes every rate takes: above the largest minimum.
    std::vector<int32_t> sizes;
    for (uint32_t frames = limits.Maximum / 2; frames <= limits.Maximum; frames += limits.Granularity)
        sizes.push_back(static_cast<int32_t>(frames));
    ASSERT_GE(sizes.size(), 16u);

    // Another client reads the device's own buffer size and the server's all along.
    std::atomic<bool> stop{false};
    std::thread reading([&] {
        while (!stop.load())
        {
            reader.Get(-246);
            reader.Get(2);
        }
    });

    std::mt19937 random(kSeed);
    for (int round = 0; round < kRounds && !HasFailure(); ++round)
    {
        const bool rateRound = round % 4 == 3;
        const int32_t id = rateRound ? 4 : 2;
        auto device = [&] {
            return rateRound ? TestSupport::Double(server.DeviceSampleRate())
                             : TestSupport::Int32(static_cast<int32_t>(server.DeviceBufferSize()));
        };
        const VX::Variant start = device();
        observer.TakeNotifications();
        // Each setter's values; sizes are never repeated within a round, nor the one it starts
        // at, so each names its Set and the round is told at least one.
        std::vector<std::vector<VX::Variant>> sent(kSetters);
        std::vector<int32_t> pool;
        for (int32_t size : sizes)
            if (!rateRound && size != start.GetInt32())
                pool.push_back(size);
        std::shuffle(pool.begin(), pool.end(), random);
        for (int i = 0; i < kSetters; ++i)
        {
            int count = std::uniform_int_distribution<int>(1, rateRound ? 3 : 5)(random);
            for (int k = 0; k < count; ++k)
            {
                if (rateRound)
                    sent[i].push_back(TestSupport::Double(rates[random() % rates.size()]));
                else
                {
                    sent[i].push_back(TestSupport::Int32(pool.back()));
                    pool.pop_back();
                }
            }
        }
        std::vector<std::thread> bursts;
        for (int i = 0; i < kSetters; ++i)
            bursts.emplace_back([&, i] {
                for (const VX::Variant& value : sent[i])
                    setters[i]->Set(id, value);
                setters[i]->IsServed(); // every Set above has been handled
            });
        for (std::thread& burst : bursts)
            burst.join();

        std::vector<Values> told;
        std::optional<VX::Variant> got;
        bool settled = TestSupport::Eventually(
            [&] {
                for (Values& values : observer.TakeNotifications())
                    told.push_back(std::move(values));
                auto answer = setters[0]->Get(id);
                got = answer ? TestSupport::ValueOf(*answer, id) : std::nullopt;
                std::vector<VX::Variant> values = ValuesOf(told, id);
                // A rate round may end where it began, having told nothing.
                bool toldLast = values.empty() ? rateRound && device() == start : values.back() == device();
                return got && *got == device() && toldLast;
            },
            5000);
        std::vector<VX::Variant> values = ValuesOf(told, id);
        std::ostringstream history;
        for (int i = 0; i < kSetters; ++i)
        {
            history << " setter " << i << ":";
            for (const VX::Variant& value : sent[i])
                history << ' ' << Text(value);
        }
        history << " | from " << Text(start) << " told:";
        for (const VX::Variant& value : values)
            history << ' ' << Text(value);
        ASSERT_TRUE(settled) << "round " << round << ": Get " << (got ? Text(*got) : "none") << ", device "
                             << Text(device()) << ";" << history.str();

        if (rateRound)
            continue;
        // Each setter's values in the order it sent them; nothing nobody set this round, but the
        // value the round began with.
        std::map<int32_t, std::pair<int, size_t>> origin; // value -> setter, position
        for (int i = 0; i < kSetters; ++i)
            for (size_t k = 0; k < sent[i].size(); ++k)
                origin[sent[i][k].GetInt32()] = {i, k};
        std::vector<int> reached(kSetters, -1);
        for (size_t n = 0; n < values.size(); ++n)
        {
            auto found = origin.find(values[n].GetInt32());
            if (found == origin.end())
            {
                EXPECT_EQ(n, 0u) << "round " << round << ": a value nobody set this round;" << history.str();
                continue;
            }
            auto [setter, position] = found->second;
            EXPECT_GT(static_cast<int>(position), reached[setter])
                << "round " << round << ": setter " << setter << "'s value " << Text(values[n])
                << " told after a later one of it;" << history.str();
            reached[setter] = std::max(reached[setter], static_cast<int>(position));
        }
    }
    stop = true;
    reading.join();
}
}
