// tesshub_member_client NTH WHAT ID REPORT: a client of a device's server run as a member of the
// access group (the nth account no one holds, as tests/support/MemberAccount.h makes it), for
// the tests of what one account's clients may cost root's server. It does WHAT to the server of
// the device ID, writes what it saw into the file REPORT (one line of numbers), and then holds
// what it has until it is killed:
//   one            opens a pair of pipes as the client library does: "opened 1" when served
//   connections    opens pairs until one is refused (at most 40), then asks on each for 4096
//                  subscriptions with indexes of 4 KB: "opened N served S", S the connections
//                  still served afterwards
//   steal          opens the notification pipe again and again, keeping what it gets, until the
//                  file REPORT.stop appears: "taken N"
#include "Platform/Files/FileIo.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/PipeTestClient.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kMostConnections = 40;
constexpr uint32_t kOpenLimitMs = 2000; // refused when the server makes it wait this long

using Clients = std::vector<std::unique_ptr<TestSupport::PipeTestClient>>;

Clients OpenUntilRefused(const VX::StringW& id)
{
    Clients clients;
    while (clients.size() < kMostConnections)
    {
        auto client = std::make_unique<TestSupport::PipeTestClient>(id, kOpenLimitMs);
        if (!client->IsServed())
            break;
        clients.push_back(std::move(client));
    }
    return clients;
}

// 4096 descriptors of ids no parameter has, each with an index of 4 KB, in Requests of 200.
bool FillSubscriptions(TestSupport::PipeTestClient& client)
{
    VX::Variant index;
    index.SetBytes(std::vector<uint8_t>(4000, 'x').data(), 4000);
    for (int32_t first = 100; first < 100 + 4096; first += 200)
    {
        std::vector<VX::Variant> items;
        for (int32_t id = first; id < first + 200; ++id)
        {
            VX::Variant fields[2] = {VX::Variant(id), index};
            items.emplace_back().SetArray(fields, 2);
        }
        VX::ParamDescriptors descriptors;
        descriptors.SetArray(items.data(), static_cast<uint32_t>(items.size()));
        if (!client.Request(descriptors))
            return false;
    }
    return client.IsServed();
}

void Report(const std::string& file, const std::string& line)
{
    std::ofstream(file + ".part") << line << "\n";
    std::rename((file + ".part").c_str(), file.c_str());
}

[[noreturn]] void Hold()
{
    for (;;)
        pause();
}
}

int main(int argc, char** argv)
{
    if (argc != 5 || !TestSupport::BecomeMember(std::stoi(argv[1])))
        return 2;
    const std::string what = argv[2], report = argv[4];
    const VX::StringW id(argv[3]);
    if (what == "one")
    {
        TestSupport::PipeTestClient client(id);
        Report(report, std::string("opened ") + (client.IsServed() ? "1" : "0"));
        Hold();
    }
    if (what == "connections")
    {
        Clients clients = OpenUntilRefused(id);
        size_t served = 0;
        for (auto& client : clients)
            served += FillSubscriptions(*client);
        Report(report, "opened " + std::to_string(clients.size()) + " served " + std::to_string(served));
        Hold();
    }
    if (what == "steal")
    {
        std::vector<HANDLE> taken;
        while (access((report + ".stop").c_str(), F_OK) != 0)
        {
            HANDLE pipe = CreateFileW(NotificationPipeName(id).GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            if (pipe != INVALID_HANDLE_VALUE)
                taken.push_back(pipe);
            std::this_thread::yield();
        }
        Report(report, "taken " + std::to_string(taken.size()));
        Hold();
    }
    return 2;
}
