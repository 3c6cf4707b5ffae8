// The server's protocol against a simulated pedal, as table: Sets of every parameter the server
// offers with values of every type code (0-19) and payload length, at and past each
// parameter's range. Each is taken exactly (what Get answers, what the clients are told and
// the device's own value all agree, in the parameter's own type) or refused with nothing
// changed.
#include "Streaming/Interface/PrivatePropertySets.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/Tesshub/ServerApp/PedalServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeTestClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using TestSupport::PedalServer;
using TestSupport::PipeTestClient;
using TestSupport::Values;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTypeCodes = 20; // 17-19 name no type: such a record is unreadable

Bytes Record(uint32_t type, const Bytes& payload)
{
    Bytes record(12);
    uint32_t header[3] = {static_cast<uint32_t>(12 + payload.size()), 1, type};
    std::memcpy(record.data(), header, sizeof header);
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

template <class T>
Bytes Le(T value, size_t length = sizeof(T))
{
    Bytes bytes(std::max(length, sizeof value));
    std::memcpy(bytes.data(), &value, sizeof value);
    bytes.resize(length);
    return bytes;
}

// A Set of one item [value, id, empty index], the value's record given as bytes.
Bytes SetMessage(int32_t id, const Bytes& valueRecord)
{
    Bytes item = valueRecord;
    Bytes idRecord = Record(VX::VariantType::Int32, Le(id));
    Bytes empty = Record(VX::VariantType::Empty, {});
    item.insert(item.end(), idRecord.begin(), idRecord.end());
    item.insert(item.end(), empty.begin(), empty.end());
    Bytes list = Record(VX::VariantType::List, Record(VX::VariantType::List, item));
    Bytes message(12);
    uint32_t header[3] = {static_cast<uint32_t>(12 + list.size()), PipeMessageSet,
                          static_cast<uint32_t>(ValuesCommand)};
    std::memcpy(message.data(), header, sizeof header);
    message.insert(message.end(), list.begin(), list.end());
    return message;
}

// One Set of the table: the value's type and payload.
struct Candidate
{
    uint32_t type;
    Bytes payload;
};

std::string Describe(int32_t id, const Candidate& c)
{
    std::ostringstream text;
    text << "Set " << id << " type " << c.type << " payload";
    for (uint8_t b : c.payload)
        text << ' ' << std::hex << int(b);
    return text.str();
}

class PedalProtocol : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        setter.emplace(PedalServer::kIdString);
        observer.emplace(PedalServer::kIdString);
        ASSERT_TRUE(setter->IsOpen() && observer->IsOpen());
        ASSERT_TRUE(setter->Claim());
        ASSERT_TRUE(observer->WaitForNotification(TestSupport::IsClaimOf(setter->ClientId())));
        BufferSizeLimitsData limits = server.DeviceBufferSizeLimits();
        ASSERT_GT(limits.Granularity, 0u);
        for (uint32_t frames = limits.Minimum; frames <= limits.Maximum; frames += limits.Granularity)
            legalSizes.insert(frames);
        for (uint32_t rate : server.DeviceRates())
            rates.insert(rate);
        ASSERT_GE(rates.size(), 2u);
    }
    void TearDown() override
    {
        setter.reset();
        observer.reset();
        EXPECT_EQ(server.Stop(), 0);
    }

    // Whether the server takes this value of `id`: the parameter's own type, and a value the
    // device takes exactly. Buffer size, rate and clock source (by module id or as device
    // parameters, which carry their bytes), and the hardware setting, which any int32 is.
    bool Takes(int32_t id, const Candidate& c) const
    {
        const Bytes& p = c.payload;
        auto u32 = [&] { return p.size() == 4 ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) : 0; };
        auto f64 = [&] {
            double value = 0;
            std::memcpy(&value, p.data(), std::min<size_t>(8, p.size()));
            return value;
        };
        auto isRate = [&](double hz) {
            return hz >= 0 && hz < 4294967296.0 && rates.count(uint32_t(hz)) && hz == uint32_t(hz);
        };
        switch (id)
        {
        case 2:
            return c.type == VX::VariantType::Int32 && p.size() == 4 && legalSizes.count(u32());
        case 4:
            return c.type == VX::VariantType::Double && p.size() == 8 && isRate(f64());
        case 6:
            return c.type == VX::VariantType::Int32 && p.size() == 4 && u32() == 0;
        case 11:
            return c.type == VX::VariantType::Int32 && p.size() == 4;
        case -246:
            return c.type == VX::VariantType::Bytes && p.size() == 4 && legalSizes.count(u32());
        case -251:
            return c.type == VX::VariantType::Bytes && p.size() == 8 && isRate(f64());
        case -249:
            return c.type == VX::VariantType::Bytes && p.size() == 4 && u32() == 0;
        default:
            return false;
        }
    }

    // The value a taken Set leaves in the module parameter, and which one.
    static std::pair<int32_t, VX::Variant> Effect(int32_t id, const Candidate& c)
    {
        VX::Variant value;
        uint32_t word = 0;
        double hz = 0;
        std::memcpy(&word, c.payload.data(), std::min<size_t>(4, c.payload.size()));
        std::memcpy(&hz, c.payload.data(), std::min<size_t>(8, c.payload.size()));
        switch (id)
        {
        case -246:
            return {2, VX::Variant(int32_t(word))};
        case -251:
            value.SetDouble(hz);
            return {4, value};
        case -249:
            return {6, VX::Variant(int32_t(word))};
        case 4:
            value.SetDouble(hz);
            return {4, value};
        default:
            return {id, VX::Variant(int32_t(word))};
        }
    }

    // What the server answers for the parameters the clients may set, and what the device
    // holds: each of the parameter's own type and equal to the device's.
    void ExpectServedAsTheDeviceHolds(const std::string& after)
    {
        struct Served
        {
            int32_t id;
            uint32_t type;
            std::function<VX::Variant()> device;
        };
        const Served served[] = {
            {2, VX::VariantType::Int32, [&] { return VX::Variant(int32_t(server.DeviceBufferSize())); }},
            {4, VX::VariantType::Double, [&] { return TestSupport::Double(server.DeviceSampleRate()); }},
            {6, VX::VariantType::Int32, [&] { return VX::Variant(int32_t(server.DeviceClockSource())); }},
            {11, VX::VariantType::Int32, nullptr},
        };
        for (const Served& s : served)
        {
            // The device may still be reporting what a Set changed beside its own value.
            bool agree = TestSupport::Eventually([&] {
                auto got = setter->Get(s.id);
                auto value = got ? TestSupport::ValueOf(*got, s.id) : std::nullopt;
                return value && value->GetType() == s.type && (!s.device || *value == s.device());
            });
            EXPECT_TRUE(agree) << "parameter " << s.id << " after " << after;
        }
    }

    // Every value of the table for one parameter: each type code with payloads of several
    // lengths holding the parameter's own value as different types would carry it, and the
    // edges of the int32 and double ranges.
    std::vector<Candidate> CandidatesFor(uint32_t frames, uint32_t rate) const
    {
        std::vector<Candidate> candidates;
        const size_t lengths[] = {0, 1, 2, 3, 4, 8, 12, 16, 20, 64};
        for (uint32_t type = 0; type < kTypeCodes; ++type)
            for (size_t length : lengths)
            {
                candidates.push_back({type, Le(uint64_t(frames), length)});
                candidates.push_back({type, Le(double(rate), length)});
                candidates.push_back({type, Le(uint64_t(1) << 32 | frames, length)});
                Bytes text(length, 'A');
                if (length)
                    text.back() = 0;
                candidates.push_back({type, text});
            }
        for (int32_t word : {int32_t(frames), 0, -1, -int32_t(frames), std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max(), int32_t(*legalSizes.rbegin() + 16),
                             int32_t(*legalSizes.begin() - 1)})
            for (uint32_t type : {VX::VariantType::Int32, VX::VariantType::UInt32, VX::VariantType::Bytes})
                candidates.push_back({type, Le(word)});
        for (double hz : {double(rate), rate + 0.7, rate - 0.5, -double(rate), 0.0, 1e300, 4294967296.0 + rate,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        {
            candidates.push_back({VX::VariantType::Double, Le(hz)});
            candidates.push_back({VX::VariantType::Bytes, Le(hz)});
            candidates.push_back({VX::VariantType::Float, Le(float(hz))});
        }
        return candidates;
    }

    PedalServer server; // first: the clients go before it
    std::optional<PipeTestClient> setter, observer;
    std::set<uint32_t> legalSizes, rates;
};

TEST_F(PedalProtocol, EverySetIsTakenExactlyOrRefusedWithNothingChanged)
{
    std::vector<int32_t> ids;
    for (int32_t id = 0; id <= 12; ++id)
        ids.push_back(id);
    for (int32_t id = -255; id <= -235; ++id)
        ids.push_back(id);
    for (int32_t id : {-2, -8, -9, -10})
        ids.push_back(id);

    int32_t mark = 1000000000; // no value of the table
    uint32_t round = 0;
    for (int32_t id : ids)
    {
        // A value other than the current one where the parameter has one, so that a Set taken
        // by mistake shows.
        auto next = legalSizes.upper_bound(server.DeviceBufferSize());
        uint32_t frames = next == legalSizes.end() ? *legalSizes.begin() : *next;
        uint32_t rate = server.DeviceSampleRate() == *rates.begin() ? *rates.rbegin() : *rates.begin();
        std::vector<Candidate> candidates = CandidatesFor(frames, rate);
        observer->TakeNotifications();

        std::map<int32_t, std::vector<VX::Variant>> taken; // module parameter -> values, in order
        for (const Candidate& c : candidates)
        {
            ASSERT_TRUE(setter->WriteRaw(SetMessage(id, Record(c.type, c.payload)))) << Describe(id, c);
            if (Takes(id, c))
            {
                auto [param, value] = Effect(id, c);
                taken[param].push_back(value);
            }
        }
        // A mark of its own on the hardware setting: every notification a Set above caused
        // directly comes before it.
        ++mark;
        ASSERT_TRUE(setter->Set(11, TestSupport::Int32(mark)));
        std::vector<Values> told;
        for (;;)
        {
            auto values = observer->WaitForNotification([](const Values&) { return true; });
            ASSERT_TRUE(values) << "the mark after the Sets of " << id << " never came";
            told.push_back(*values);
            auto value = TestSupport::ValueOf(*values, 11);
            if (value && *value == TestSupport::Int32(mark))
                break;
        }
        for (const Values& values : told)
            for (const VX::ParamValue& item : values)
            {
                if (item.id != 2 && item.id != 4 && item.id != 6 && item.id != 11)
                    continue;
                if (item.id == 11 && item.value == TestSupport::Int32(mark))
                    continue;
                // A rate the device takes may change its buffer size: that one is the device's.
                if (item.id == 2 && (id == 4 || id == -251))
                    continue;
                const auto& allowed = taken[item.id];
                bool wasTaken = false;
                for (const VX::Variant& value : allowed)
                    wasTaken |= value == item.value;
                EXPECT_TRUE(wasTaken) << "the clients were told " << item.id << " changed by the Sets of " << id
                                      << " to a value none of them should have set (type " << item.value.GetType()
                                      << ")";
            }
        ExpectServedAsTheDeviceHolds("the Sets of " + std::to_string(id));
        ++round;
    }
    EXPECT_EQ(round, ids.size());
}
}
