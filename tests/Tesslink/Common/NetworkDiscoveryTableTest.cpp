// The discovery client against what others on the network may say, as a table of scripts over
// the scripted engine: an instance announced again and on several interfaces, goodbyes on one
// interface and during a resolve, resolves never answered or given up, thousands of names, and
// answers naming every kind of special address. After each step the list (each device by name,
// interface and address) and the number of resolves running are checked.
#include "Platform/Core/WaitClock.h"
#include "Tesslink/Common/NetworkDiscoveryClient.h"
#include "tests/Tesslink/Common/DiscoveryListing.h"
#include "tests/support/Mdns/FakeMdnsEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Named, not anonymous: the test program's sources are built as one (its other files have
// constants of the same names).
namespace DiscoveryTable
{
using DiscoveryTest::Filter;
using DiscoveryTest::Listed;
using DiscoveryTest::Txt;
using Platform::Mdns::AddressType;
using VX::LNetworkDiscoveryClient;

const char* const kProduct = "0102030405060708090A0B0C0D0E0F10";
constexpr uint16_t kPort = 4711;
constexpr uint32_t kMostResolving = LNetworkDiscoveryClient::MostResolving;
constexpr uint32_t kMostListed = LNetworkDiscoveryClient::MostListed;
const std::vector<uint8_t> kDevice = {192, 0, 2, 2};

struct Step
{
    enum Action
    {
        Announce,
        Withdraw,
        Resolve,
        Discover, // announced and answered
        GiveUp,   // the engine gives the resolve up
        AnnounceMany,
        WithdrawMany,
        DiscoverMany,
    };
    Action action;
    std::string label; // the instance's first label; the stem of many ("Flood0", "Flood1", ...)
    uint32_t interface;
    // What the client shows afterwards: how many are listed (by name when few are), and how
    // many resolves run.
    size_t listed;
    size_t resolving;
    std::vector<std::string> names = {};
    std::vector<uint8_t> address = kDevice;
    AddressType type = AddressType::IPv4;
    uint32_t many = 0;
};

struct Script
{
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Script& script, std::ostream* out)
{
    *out << script.name;
}

std::string Instance(const std::string& label)
{
    return label + "._kestrin-device._tcp.local.";
}

std::vector<std::string> Many(const std::string& stem, uint32_t count)
{
    std::vector<std::string> instances;
    for (uint32_t i = 0; i < count; ++i)
        instances.push_back(Instance(stem + std::to_string(i)));
    return instances;
}

// How a listed device shows in the checks: its TXT name (the label and the interface it was
// answered on) and its address.
std::string Shown(const VX::DeviceIdentifier& device)
{
    uint32_t a = device.GetNetworkAddress();
    std::string name;
    for (char16_t c : std::u16string(device.GetName().GetString()))
        name += static_cast<char>(c);
    return name + " " + std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "." +
           std::to_string(a >> 8 & 255) + "." + std::to_string(a & 255);
}

class DiscoveryTableTest : public testing::TestWithParam<Script>
{
protected:
    void SetUp() override
    {
        Platform::UseVirtualTime();
        Platform::Mdns::SetProcessEngine(&mEngine);
    }
    void TearDown() override { Platform::Mdns::SetProcessEngine(nullptr); }

    bool Answer(const std::string& label, const Step& step)
    {
        std::string name = label + "@" + std::to_string(step.interface);
        return mEngine.Resolve(Instance(label), step.interface, step.type, step.address, kPort,
                               Txt({"device-name=" + name, std::string("device-product-guid=") + kProduct}));
    }

    void Run(const Step& step)
    {
        switch (step.action)
        {
        case Step::Announce:
        case Step::Withdraw:
            ASSERT_TRUE(mEngine.Announce(Instance(step.label), step.interface, step.action == Step::Announce));
            break;
        case Step::Resolve:
            ASSERT_TRUE(Answer(step.label, step));
            break;
        case Step::Discover:
            ASSERT_TRUE(mEngine.Announce(Instance(step.label), step.interface));
            ASSERT_TRUE(Answer(step.label, step));
            break;
        case Step::GiveUp:
            ASSERT_TRUE(mEngine.FailResolve(Instance(step.label), step.interface));
            break;
        case Step::AnnounceMany:
        case Step::WithdrawMany:
            ASSERT_TRUE(
                mEngine.Announce(Many(step.label, step.many), step.interface, step.action == Step::AnnounceMany));
            break;
        case Step::DiscoverMany:
            for (uint32_t i = 0; i < step.many; ++i)
            {
                ASSERT_TRUE(mEngine.Announce(Instance(step.label + std::to_string(i)), step.interface));
                ASSERT_TRUE(Answer(step.label + std::to_string(i), step));
            }
            break;
        }
    }

    Tolvar::Test::FakeMdnsEngine mEngine;
};

TEST_P(DiscoveryTableTest, TheListFollowsWhatItCanReachAndStaysBounded)
{
    auto client = LNetworkDiscoveryClient::Create(Filter({kProduct}));
    ASSERT_TRUE(client);
    size_t number = 0;
    for (const Step& step : GetParam().steps)
    {
        SCOPED_TRACE("step " + std::to_string(++number) + " (" + step.label + "@" + std::to_string(step.interface) +
                     ")");
        ASSERT_NO_FATAL_FAILURE(Run(step));
        std::vector<std::string> shown;
        for (const auto& device : Listed(*client))
            shown.push_back(Shown(device));
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown.size(), step.listed);
        if (step.listed <= 8)
        {
            std::vector<std::string> expected = step.names;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shown, expected);
        }
        EXPECT_EQ(mEngine.RunningResolves(), step.resolving);
    }
}

// Answers whose address another machine cannot be reached at, each announced, answered and
// then withdrawn; and ordinary ones, listed until withdrawn.
std::vector<Step> EveryKindOfAddress()
{
    const std::vector<std::vector<uint8_t>> nowhere = {
        {0, 0, 0, 0},     {0, 1, 2, 3},         {127, 0, 0, 1},       {127, 255, 255, 254},
        {224, 0, 0, 251}, {239, 255, 255, 250}, {255, 255, 255, 255},
    };
    const std::vector<std::vector<uint8_t>> reachable = {
        {10, 1, 2, 3}, {169, 254, 7, 7}, {223, 255, 255, 254}, {192, 0, 2, 2}};
    std::vector<Step> steps;
    for (const auto& address : nowhere)
    {
        steps.push_back({Step::Discover, "Pedal", 1, 0, 0, {}, address});
        steps.push_back({Step::Withdraw, "Pedal", 1, 0, 0});
    }
    Step ipv6{Step::Discover, "Pedal", 1, 0, 0, {}, std::vector<uint8_t>(16, 0xFE), AddressType::IPv6};
    steps.push_back(ipv6);
    steps.push_back({Step::Withdraw, "Pedal", 1, 0, 0});
    for (const auto& address : reachable)
    {
        std::string shown = std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
                            std::to_string(address[2]) + "." + std::to_string(address[3]);
        steps.push_back({Step::Discover, "Pedal", 1, 1, 0, {"Pedal@1 " + shown}, address});
        steps.push_back({Step::Withdraw, "Pedal", 1, 0, 0});
    }
    return steps;
}

const Script kScripts[] = {
    {"AnnouncedAgainOnOneInterfaceAndOnTwo",
     {
         {Step::Announce, "Pedal", 1, 0, 1},
         {Step::Announce, "Pedal", 1, 0, 1},
         {Step::Announce, "Pedal", 2, 0, 2},
         {Step::Resolve, "Pedal", 1, 1, 1, {"Pedal@1 192.0.2.2"}},
         {Step::Resolve, "Pedal", 2, 2, 0, {"Pedal@1 192.0.2.2", "Pedal@2 192.0.2.2"}},
         {Step::Announce, "Pedal", 1, 2, 0, {"Pedal@1 192.0.2.2", "Pedal@2 192.0.2.2"}},
     }},
    {"AGoodbyeOnOneInterface",
     {
         {Step::Discover, "Pedal", 1, 1, 0, {"Pedal@1 192.0.2.2"}},
         {Step::Discover, "Pedal", 2, 2, 0, {"Pedal@1 192.0.2.2", "Pedal@2 192.0.2.2"}},
         {Step::Discover, "Twin", 1, 3, 0, {"Pedal@1 192.0.2.2", "Pedal@2 192.0.2.2", "Twin@1 192.0.2.2"}},
         {Step::Withdraw, "Pedal", 1, 2, 0, {"Pedal@2 192.0.2.2", "Twin@1 192.0.2.2"}},
         {Step::Withdraw, "Pedal", 1, 2, 0, {"Pedal@2 192.0.2.2", "Twin@1 192.0.2.2"}},
         {Step::Withdraw, "Pedal", 0, 1, 0, {"Twin@1 192.0.2.2"}},
     }},
    {"AGoodbyeWhileResolving",
     {
         {Step::Announce, "Pedal", 1, 0, 1},
         {Step::Announce, "Pedal", 2, 0, 2},
         {Step::Withdraw, "Pedal", 1, 0, 1},
         {Step::Resolve, "Pedal", 1, 0, 1}, // an answer after the goodbye finds no resolve
         {Step::Resolve, "Pedal", 2, 1, 0, {"Pedal@2 192.0.2.2"}},
         {Step::Announce, "Pedal", 1, 1, 1, {"Pedal@2 192.0.2.2"}},
         {Step::Resolve, "Pedal", 1, 2, 0, {"Pedal@1 192.0.2.2", "Pedal@2 192.0.2.2"}},
     }},
    {"AResolveTheEngineGivesUp",
     {
         {Step::Announce, "Pedal", 1, 0, 1},
         {Step::GiveUp, "Pedal", 1, 0, 0},
         {Step::Resolve, "Pedal", 1, 0, 0},
         {Step::Announce, "Pedal", 1, 0, 1},
         {Step::Resolve, "Pedal", 1, 1, 0, {"Pedal@1 192.0.2.2"}},
     }},
    {"ThousandsOfNamesNeverAnswered",
     {
         {Step::AnnounceMany, "Flood", 1, 0, kMostResolving, {}, kDevice, AddressType::IPv4, 5000},
         // The newest are the ones still resolving.
         {Step::Resolve, "Flood4999", 1, 1, kMostResolving - 1, {"Flood4999@1 192.0.2.2"}},
         {Step::Resolve, "Flood0", 1, 1, kMostResolving - 1, {"Flood4999@1 192.0.2.2"}},
         {Step::Discover, "Pedal", 1, 2, kMostResolving - 1, {"Flood4999@1 192.0.2.2", "Pedal@1 192.0.2.2"}},
         {Step::WithdrawMany, "Flood", 1, 1, 0, {"Pedal@1 192.0.2.2"}, kDevice, AddressType::IPv4, 5000},
     }},
    {"ThousandsOfNamesAnswered",
     {
         {Step::DiscoverMany, "Fake", 1, kMostListed, 0, {}, kDevice, AddressType::IPv4, kMostListed + 40},
         {Step::Withdraw, "Fake0", 1, kMostListed - 1, 0},
         {Step::Discover, "Pedal", 1, kMostListed, 0},
         {Step::WithdrawMany, "Fake", 1, 1, 0, {"Pedal@1 192.0.2.2"}, kDevice, AddressType::IPv4, kMostListed + 40},
     }},
    {"AnswersNamingEveryKindOfAddress", EveryKindOfAddress()},
};

INSTANTIATE_TEST_SUITE_P(DiscoveryTable, DiscoveryTableTest, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });
}
