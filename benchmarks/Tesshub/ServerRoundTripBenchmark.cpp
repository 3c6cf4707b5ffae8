// Times the server's round trips as a program meets them through libTesslink.so, each against
// a reference measured in the same run:
//   - a Get answered (the hardware setting the server keeps), against a raw SOCK_SEQPACKET
//     ping-pong of the same message sizes;
//   - a Set until its notification reaches another connected client, against the same;
//   - the sample rate set through the server (and so the driver) to a simulated pedal,
//     alternating 44.1 and 48 kHz, until another client is told the rate list the device then
//     reports; against the same change set on the driver directly until another of its clients
//     has been signalled the change and read the new rate (`--rate-rounds N`, default 1000).
// Prints medians and 99th percentiles in microseconds and the ratios to the reference; with
// `--json FILE` it also writes that table as JSON. `--rounds N` (default 10000).
//
// It stands up what the tests do: a fresh machine root, this build installed there, a pedal
// plugged into tolvar-devhost (on the real clock) and recorded as the device monitor records
// its arrival; the library starts the server. The driver's rounds run before the server
// starts, so that it does not answer the device's changes meanwhile.
#include "BenchmarkTable.h"
#include "PedalRateRounds.h"
#include "Platform/Processes/Modules.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "Tesslink/Common/DriverKey.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Installation.h"
#include "tests/support/TestRoot.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int32_t kHardwareSetting = 11; // kept by the server with or without the device

struct Figures
{
    double medianUs;
    double p99Us;
};

Figures Summarise(std::vector<double> ns)
{
    std::sort(ns.begin(), ns.end());
    auto at = [&](double fraction) { return ns[std::min(ns.size() - 1, static_cast<size_t>(fraction * ns.size()))]; };
    return {at(0.5) / 1000.0, at(0.99) / 1000.0};
}

// A request of `requestBytes` answered by a reply of `replyBytes` over a SOCK_SEQPACKET
// pair, the answering side on its own thread: the floor any local server's round trip stands on.
std::vector<double> RawPingPong(size_t requestBytes, size_t replyBytes, int rounds)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    {
        std::perror("socketpair");
        std::exit(1);
    }
    std::thread answerer([&] {
        std::vector<char> in(requestBytes + 1), out(replyBytes, 'r');
        while (recv(pair[1], in.data(), in.size(), 0) > 0)
            if (send(pair[1], out.data(), out.size(), MSG_NOSIGNAL) < 0)
                break;
    });
    std::vector<char> request(requestBytes, 'q'), reply(replyBytes + 1);
    std::vector<double> ns;
    ns.reserve(rounds);
    for (int i = 0; i < rounds; ++i)
    {
        const auto start = Clock::now();
        if (send(pair[0], request.data(), request.size(), MSG_NOSIGNAL) < 0 ||
            recv(pair[0], reply.data(), reply.size(), 0) <= 0)
            break;
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    shutdown(pair[0], SHUT_RDWR);
    answerer.join();
    close(pair[0]);
    close(pair[1]);
    return ns;
}

size_t MessageBytes(const VX::RCPtr<VX::LIBuffer>& message)
{
    return message ? message->GetLength() : 0;
}

// The sizes of the messages the library and the server exchange for one setting's value.
struct MessageSizes
{
    size_t get = 0;
    size_t set = 0;
    size_t values = 0; // an answer to a Get, and a notification of one value
};

MessageSizes SizesOf(int32_t id, const VX::Variant& value)
{
    MessageSizes sizes;
    VX::RCPtr<VX::LIBuffer> message;
    BuildGetMessage(id, VX::Variant(), message);
    sizes.get = MessageBytes(message);
    message = nullptr;
    BuildSetMessage(id, value, message);
    sizes.set = MessageBytes(message);
    VX::Array<VX::ParamValue> values;
    VX::ParamValue item;
    item.id = id;
    item.value = value;
    values.InsertAt(0, item);
    message = nullptr;
    WriteValuesReply(values, message);
    sizes.values = MessageBytes(message);
    return sizes;
}

const char kTesslinkLibrary[] = "libTesslink.so";

template <class Function>
bool Bind(HMODULE library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(GetProcAddress(library, name));
    if (!function)
        std::fprintf(stderr, "%s: not exported by %s\n", name, kTesslinkLibrary);
    return function != nullptr;
}

void NoCallback(void*, const VX::Variant*, const VX::Variant*) {}
}

int main(int argc, char** argv)
{
    bool jsonMissing = false;
    const std::string json = TakeJsonOption(argc, argv, jsonMissing);
    const int rounds = TakeCountOption(argc, argv, "--rounds", 10000);
    const int rateRounds = TakeCountOption(argc, argv, "--rate-rounds", 1000);
    if (jsonMissing || argc > 1 || rounds < 1 || rateRounds < 1)
    {
        std::fprintf(stderr, "usage: tesshub_benchmark [--rounds N] [--rate-rounds N] [--json FILE]\n");
        return 2;
    }

    TestSupport::MachineRoot(); // a fresh TOLVAR_ROOT of its own, removed at the end
    TestSupport::InstallBuild();
    const VX::DeviceIdentifier device = TestSupport::LocalIdentifier(1);
    PluggedPedal pedal(TestSupport::BuiltFile("tolvar-devhost"));
    if (pedal.IdString() != device.ToIdString())
    {
        std::fprintf(stderr, "the pedal was not recorded as the first instance\n");
        return 1;
    }
    const std::vector<double> driverRateNs = DriverRateRounds(pedal.ControlPath(), rateRounds);
    if (driverRateNs.empty())
        return 1;

    HMODULE library = LoadLibraryW(VX::StringW(TestSupport::BuiltFile(kTesslinkLibrary).c_str()).GetString());
    if (!library)
    {
        std::fprintf(stderr, "cannot load %s\n", kTesslinkLibrary);
        return 1;
    }
    decltype(&ZVDK_FindDevices) find;
    decltype(&ZVDK_ConnectDevice) connect;
    decltype(&ZVDK_GetParamValue) get;
    decltype(&ZVDK_SetParamValue) set;
    decltype(&ZVDK_ReleaseAll) releaseAll;
    if (!Bind(library, "ZVDK_FindDevices", find) || !Bind(library, "ZVDK_ConnectDevice", connect) ||
        !Bind(library, "ZVDK_GetParamValue", get) || !Bind(library, "ZVDK_SetParamValue", set) ||
        !Bind(library, "ZVDK_ReleaseAll", releaseAll))
        return 1;

    const GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::Variant found;
    if (find(&product, 1, &found) < 0 || found.GetArraySize() != 1 || connect(&device, &NoCallback, nullptr) < 0)
    {
        std::fprintf(stderr, "the library did not connect to the server\n");
        return 1;
    }
    TestSupport::PipeTestClient other(device.ToIdString());
    if (!other.IsOpen())
    {
        std::fprintf(stderr, "the second client did not connect\n");
        return 1;
    }

    const VX::ParamDescriptor setting{kHardwareSetting, VX::Variant()};
    const VX::ParamDescriptor rate{kSampleRate, VX::Variant()};
    std::vector<double> getNs, setNs, rateNs;
    auto measure = [&] {
        getNs.reserve(rounds);
        for (int i = 0; i < rounds; ++i)
        {
            VX::Variant value;
            const auto start = Clock::now();
            if (get(&device, &setting, &value) < 0)
            {
                std::fprintf(stderr, "a Get failed\n");
                return false;
            }
            getNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
        setNs.reserve(rounds);
        for (int i = 0; i < rounds; ++i)
        {
            const VX::Variant value(int32_t(i + 1));
            const auto start = Clock::now();
            if (set(&device, &setting, &value) < 0 ||
                !other.WaitForNotification(TestSupport::HoldsValue(kHardwareSetting, value)))
            {
                std::fprintf(stderr, "a Set's notification did not arrive\n");
                return false;
            }
            setNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
        auto setRate = [&](double hz) {
            VX::Variant value;
            value.SetDouble(hz);
            return set(&device, &rate, &value) >= 0;
        };
        rateNs = ServerRateRounds(setRate, other, rateRounds);
        return !rateNs.empty();
    };
    const bool measured = measure();
    if (!pedal.RecordRemoval(other))
        std::fprintf(stderr, "the server was not heard letting go of the pedal\n");
    releaseAll();
    if (!measured)
        return 1;

    const MessageSizes sizes = SizesOf(kHardwareSetting, VX::Variant(int32_t(rounds)));
    const Figures getFigures = Summarise(getNs);
    const Figures setFigures = Summarise(setNs);
    const Figures rawGet = Summarise(RawPingPong(sizes.get, sizes.values, rounds));
    const Figures rawSet = Summarise(RawPingPong(sizes.set, sizes.values, rounds));

    struct Line
    {
        const char* name;
        int rounds;
        Figures through;
        Figures raw;
    };
    const Line lines[] = {{"get", rounds, getFigures, rawGet},
                          {"set_to_notification", rounds, setFigures, rawSet},
                          {"rate_to_device", rateRounds, Summarise(rateNs), Summarise(driverRateNs)}};
    std::printf("times in microseconds; raw: a SOCK_SEQPACKET ping-pong of the messages' sizes (get %zu and "
                "set %zu bytes, answered by %zu), for rate_to_device the driver alone\n",
                sizes.get, sizes.set, sizes.values);
    std::printf("%-20s %8s %10s %10s %8s %8s %8s %8s\n", "round trip", "rounds", "median", "p99", "raw med", "raw p99",
                "x median", "x p99");
    std::vector<BenchmarkRow> rows;
    for (const Line& line : lines)
    {
        const double medianRatio = line.through.medianUs / line.raw.medianUs;
        const double p99Ratio = line.through.p99Us / line.raw.p99Us;
        std::printf("%-20s %8d %10.1f %10.1f %8.1f %8.1f %8.1f %8.1f\n", line.name, line.rounds, line.through.medianUs,
                    line.through.p99Us, line.raw.medianUs, line.raw.p99Us, medianRatio, p99Ratio);
        rows.push_back({{"round_trip", std::string(line.name)},
                        {"rounds", static_cast<double>(line.rounds)},
                        {"median_us", line.through.medianUs},
                        {"p99_us", line.through.p99Us},
                        {"raw_median_us", line.raw.medianUs},
                        {"raw_p99_us", line.raw.p99Us},
                        {"median_ratio", medianRatio},
                        {"p99_ratio", p99Ratio}});
    }
    if (!json.empty() && !WriteBenchmarkJson(json, "tesshub_benchmark", rows))
        return 1;
    return 0;
}
