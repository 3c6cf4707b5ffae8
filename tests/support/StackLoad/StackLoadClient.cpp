// The load tools/stack-load puts on a running stack beside its ASIO hosts and server kills,
// all drawn from one seed, for a given time:
// - a client of the pedal's server that Sets the buffer size, the rate and the clock source
//   at random through the pipes, as the client library does, and connects anew every 20 calls;
// - a kernel-streaming client of the control filter that reads the clock sources, the rate
//   and the clock status, and opens and closes a pin of the capture wave filter;
// - a hand on the pedal: suspends and resumes, rebalances, unplugs and plugs it again, and
//   changes its external clock's rate and presence.
// Every failure of a request is taken as the load's own doing (a pedal away, a server killed)
// and the load goes on; the pedal is left plugged and powered at the end.
//
//   stack-load-client SECONDS SEED DEVICE-ID INSTANCE-PATH PLUG-TEXT
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Core/Handles.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/Ks/KsPins.h"
#include "tests/support/PipeTestClient.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr ULONG kWaveCapturePin = 1;

struct Load
{
    Clock::time_point End;
    unsigned Seed;
    std::u16string DeviceId;
    std::string Instance;
    std::string Plug;
    // What was done, for the run's figures.
    std::atomic<unsigned> Sets{0};
    std::atomic<unsigned> Reads{0};
    std::atomic<unsigned> Pins{0};
    std::atomic<unsigned> Actions{0};
};

bool Running(const Load& load)
{
    return Clock::now() < load.End;
}

// A pause of `low` to `high` milliseconds, cut short by the end.
void Pause(const Load& load, std::mt19937& random, int low, int high)
{
    auto until = Clock::now() + milliseconds(std::uniform_int_distribution<int>(low, high)(random));
    std::this_thread::sleep_until(until < load.End ? until : load.End);
}

template <class T, size_t N>
T Pick(std::mt19937& random, const T (&choices)[N])
{
    return choices[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

void SetThroughServer(Load& load)
{
    std::mt19937 random(load.Seed * 3 + 1);
    const double sizes[] = {64, 128, 256, 512, 1024};
    const double rates[] = {44100, 48000, 88200, 96000};
    const double sources[] = {0, 1};
    while (Running(load))
    {
        TestSupport::PipeTestClient client(VX::StringW(load.DeviceId.c_str()), 2000);
        for (int call = 0; client.IsOpen() && call < 20 && Running(load); ++call)
        {
            switch (random() % 4)
            {
            case 0:
                client.Set(2, TestSupport::Double(Pick(random, sizes)));
                break;
            case 1:
                client.Set(4, TestSupport::Double(Pick(random, rates)));
                break;
            case 2:
                client.Set(6, TestSupport::Double(Pick(random, sources)));
                break;
            default:
                client.Get(-3);
                break;
            }
            ++load.Sets;
            Pause(load, random, 100, 500);
        }
        Pause(load, random, 50, 200);
    }
}

HANDLE OpenWaveFilter(const std::string& instance)
{
    std::string path = "\\\\?\\" + instance + "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\varnethtolvarxstereoin12";
    return CreateFileW(std::u16string(path.begin(), path.end()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// A capture pin opened and closed again.
void OpenAndClosePin(const std::string& instance)
{
    HANDLE filter = OpenWaveFilter(instance);
    if (filter == INVALID_HANDLE_VALUE)
        return;
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = {};
    DWORD returned = 0;
    if (TestSupport::IntersectWaveFormat(filter, kWaveCapturePin, 2, 32, 44100, 96000, &format, &returned))
        if (HANDLE pin = TestSupport::CreateStreamingPin(filter, kWaveCapturePin, &format.DataFormat, sizeof format,
                                                         GENERIC_READ))
            CloseHandle(pin);
    CloseHandle(filter);
}

void ReadControlFilter(Load& load)
{
    namespace Dev = DevicePropertySet;
    std::mt19937 random(load.Seed * 3 + 2);
    while (Running(load))
    {
        TestSupport::KsFilterClient filter;
        if (filter.Open(TestSupport::ControlInterfacePath(load.Instance)) != ERROR_SUCCESS)
        {
            Pause(load, random, 100, 300);
            continue;
        }
        for (int read = 0; read < 50 && Running(load); ++read)
        {
            UCHAR answer[256];
            DWORD error = ERROR_SUCCESS;
            switch (random() % 5)
            {
            case 0:
                error = filter.GetIndexed(Dev::Guid, Dev::ClockSourceItem, random() % 2, answer, sizeof answer);
                break;
            case 1:
                error = filter.Get(Dev::Guid, Dev::ClockSourceSelect, answer, sizeof answer);
                break;
            case 2:
                error = filter.Get(StreamingPropertySet::Guid, StreamingPropertySet::ClockSourceList, answer,
                                   sizeof answer);
                break;
            case 3:
                error = filter.Get(Dev::Guid, random() % 2 ? Dev::SampleRate : Dev::ClockStatus, answer, sizeof answer);
                break;
            default:
                OpenAndClosePin(load.Instance);
                ++load.Pins;
                break;
            }
            ++load.Reads;
            // A handle on a device that went is of no more use: a new one is opened.
            if (error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_INVALID_HANDLE)
                break;
            Pause(load, random, 5, 60);
        }
    }
}

std::string Ask(const std::string& request)
{
    int socket = TestSupport::ConnectDeviceHost();
    if (socket < 0)
        return "(no host)";
    std::string answer = TestSupport::AskDeviceHost(socket, request);
    close(socket);
    return answer;
}

void HandleThePedal(Load& load)
{
    std::mt19937 random(load.Seed * 3 + 3);
    const std::string pedal = "pedal " + load.Instance + " ";
    const char* const externalRates[] = {"44100", "48000", "88200", "96000"};
    while (Running(load))
    {
        Pause(load, random, 1000, 4000);
        ++load.Actions;
        switch (random() % 5)
        {
        case 0:
            Ask(pedal + "suspend");
            Pause(load, random, 200, 1000);
            Ask(pedal + "resume");
            break;
        case 1:
            Ask(pedal + "rebalance");
            break;
        case 2:
            Ask("unplug " + load.Instance);
            Pause(load, random, 300, 1000);
            Ask("plug " + load.Plug);
            break;
        case 3:
            Ask(pedal + "external-rate=" + Pick(random, externalRates));
            break;
        default:
            Ask(pedal + (random() % 2 ? "external-valid=on" : "external-valid=off"));
            break;
        }
    }
    // Left as the stack found it, so that it stops as a plugged pedal's does.
    Ask("plug " + load.Plug);
    Ask(pedal + "resume external-valid=on");
}
}

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: stack-load-client SECONDS SEED DEVICE-ID INSTANCE-PATH PLUG-TEXT\n");
        return 2;
    }
    std::string id = argv[3];
    Load load;
    load.End = Clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    load.Seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    load.DeviceId = std::u16string(id.begin(), id.end());
    load.Instance = argv[4];
    load.Plug = argv[5];
    std::thread setter(SetThroughServer, std::ref(load));
    std::thread reader(ReadControlFilter, std::ref(load));
    HandleThePedal(load);
    setter.join();
    reader.join();
    std::printf("stack-load-client: %u requests to the server, %u to the control filter (%u pins), %u pedal actions\n",
                load.Sets.load(), load.Reads.load(), load.Pins.load(), load.Actions.load());
    return 0;
}
