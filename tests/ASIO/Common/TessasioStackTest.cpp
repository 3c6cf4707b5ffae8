// libTessasio.so as a host meets it: created through the COM substitute from its class id,
// against the real stack (tolvar-devhost with a simulated pedal, Tesshub started by
// libTesslink.so), and tolvar-asiohost streaming through all of it in device time.
#include "ASIO/Common/DriverIdentity.h"
#include "Platform/Com/Asio.h"
#include "Platform/Com/ComClient.h"
#include "Platform/Processes/Modules.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/ASIO/Common/StackPedal.h"
#include "Platform/Core/WinError.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <future>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The installation as the installation step leaves it, and the class registered.
void Install()
{
    TestSupport::InstallBuild();
}

using AsioTest::AttachPedal;

IASIO* CreateDriver()
{
    IASIO* driver = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_PellamASIO, nullptr, CLSCTX_INPROC_SERVER, CLSID_PellamASIO,
                               reinterpret_cast<void**>(&driver)),
              S_OK);
    return driver;
}

// Installed, with a pedal plugged (with `options`): the driver as a host has it after init;
// null when it could not be made or did not take the pedal.
IASIO* InitialisedDriver(TestSupport::DeviceHostProcess& host, const std::string& options)
{
    Install();
    AttachPedal(host, options);
    IASIO* driver = CreateDriver();
    if (driver && driver->init(nullptr) != ASIOTrue)
    {
        ADD_FAILURE() << "init refused the pedal";
        driver->Release();
        driver = nullptr;
    }
    return driver;
}

TEST(TessasioLibrary, WithoutADeviceItLoadsReportsNoHardwareAndUnloadsWhenReleased)
{
    Install();
    IASIO* driver = CreateDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->init(nullptr), ASIOFalse);
    char text[128];
    driver->getErrorMessage(text);
    EXPECT_STREQ(text, "No hardware was found.");
    driver->getDriverName(text);
    EXPECT_STREQ(text, "Tolvar X ASIO");

    HMODULE library = LoadLibraryW(VX::StringW(TestSupport::BuiltFile("libTessasio.so").c_str()).GetString());
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(library, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE) << "an object is alive";
    EXPECT_EQ(GetProcAddress(library, "_ZN10PellamASIO6CreateEP8IUnknownPi"), nullptr) << "internals stay hidden";

    // The class factory's rules, through the library's own entry.
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClassObject(CLSID_PellamASIO, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(driver, CLSID_PellamASIO, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    driver->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "the server is locked";
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(library);
}

TEST(TessasioLibrary, OpensThePedalThroughTheServerAndAnswersItsSettings)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    IASIO* driver = InitialisedDriver(host, "");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->getDriverVersion(), 3502);
    int32_t inputs = 0, outputs = 0;
    driver->getChannels(&inputs, &outputs);
    EXPECT_GT(inputs, 0);
    EXPECT_GT(outputs, 0);
    ASIOChannelInfo info{};
    info.isInput = ASIOTrue;
    EXPECT_EQ(driver->getChannelInfo(&info), ASE_OK);
    EXPECT_STRNE(info.name, "");
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = -1;
    EXPECT_EQ(driver->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    EXPECT_EQ(minimum, 16);
    EXPECT_EQ(maximum, 2048);
    int32_t inputLatency = 0, outputLatency = 0;
    EXPECT_EQ(driver->getLatencies(&inputLatency, &outputLatency), ASE_OK);
    EXPECT_GT(inputLatency, 0);
    ASIOClockSource clocks[4] = {};
    int32_t count = 4;
    EXPECT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(clocks[0].name, "Internal");

    EXPECT_EQ(driver->canSampleRate(48000), ASE_OK);
    EXPECT_EQ(driver->canSampleRate(12345), ASE_NoClock);
    EXPECT_EQ(driver->setSampleRate(48000), ASE_OK);
    ASIOSampleRate rate = 0;
    EXPECT_EQ(driver->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 48000.0);
    driver->Release();
}

// Without an installation's values the driver looks for the client library beside itself, not
// beside the program that loaded it. In a machine root of its own: the other cases install.
TEST(TessasioLibrary, FindsTheClientLibraryBesideItselfWithoutAnInstallation)
{
    TestSupport::CaseMachineRoot root;
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachPedal(host, "");
    std::string folder = root.Path() + "/driver";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::string driverCopy = folder + "/libTessasio.so";
    std::filesystem::copy_file(TestSupport::BuiltFile("libTessasio.so"), driverCopy);
    ASSERT_EQ(Platform::RegisterInprocServer(CLSID_PellamASIO, VX::StringW(driverCopy.c_str()).GetString(), u"x"), 0);

    IASIO* alone = CreateDriver();
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->init(nullptr), ASIOFalse) << "no client library beside the driver";
    alone->Release();

    std::filesystem::copy_file(TestSupport::BuiltFile("libTesslink.so"), folder + "/libTesslink.so");
    if (IASIO* driver = CreateDriver())
    {
        EXPECT_EQ(driver->init(nullptr), ASIOTrue);
        driver->Release();
    }
}
// A host that talks to the pedal through the client library itself, as its public header
// invites, and makes and releases the ASIO driver: the driver ends the connections it made,
// never the host's, which goes on and keeps hearing the pedal.
TEST(TessasioLibrary, ReleasingTheDriverLeavesTheHostsOwnConnectionAlone)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    Install();
    AttachPedal(host, "");
    HMODULE library = LoadLibraryW(VX::StringW(TestSupport::BuiltFile("libTesslink.so").c_str()).GetString());
    ASSERT_NE(library, nullptr);
    auto connect = reinterpret_cast<decltype(&ZVDK_ConnectDevice)>(GetProcAddress(library, "ZVDK_ConnectDevice"));
    auto get = reinterpret_cast<decltype(&ZVDK_GetParamValue)>(GetProcAddress(library, "ZVDK_GetParamValue"));
    auto connected =
        reinterpret_cast<decltype(&ZVDK_IsDeviceConnected)>(GetProcAddress(library, "ZVDK_IsDeviceConnected"));
    auto releaseAll = reinterpret_cast<decltype(&ZVDK_ReleaseAll)>(GetProcAddress(library, "ZVDK_ReleaseAll"));
    ASSERT_TRUE(connect && get && connected && releaseAll);
    TestSupport::CallbackLog log;
    VX::Variant device = TestSupport::LocalIdentifier(1);
    ASSERT_GE(connect(&device, &TestSupport::CallbackLog::Callback, &log), 0);
    ASSERT_GE(log.WaitFor(1).size(), 1u) << "the connection is announced";
    const VX::ParamDescriptor rate{-251, VX::Variant()};
    VX::Variant before;
    EXPECT_GE(get(&device, &rate, &before), 0);

    if (IASIO* driver = CreateDriver())
    {
        EXPECT_EQ(driver->init(nullptr), ASIOTrue);
        driver->Release();
    }

    VX::Variant after;
    EXPECT_GE(get(&device, &rate, &after), 0) << "the host's connection is still held";
    EXPECT_TRUE(after == before);
    EXPECT_EQ(connected(&device, 0, 0), 0);
    releaseAll();
}

// Two pedals plugged: the driver offers the channels of the pedal it streams, and each channel
// it offers carries audio: tolvar-asiohost hears each output's signal back on its input.
TEST(TessasioStreaming, WithTwoPedalsEveryChannelOfferedCarriesAudio)
{
    Install();
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachPedal(host, "loop=on");
    AttachPedal(host, "loop=on", nullptr, 2);
    auto run = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-asiohost"),
                                       {"--stepped", "--verify", "--seconds", "1", "--buffer", "256"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("channels: 2 inputs, 2 outputs"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("result: sound"), std::string::npos) << run.Output;
}

// A host's buffer switches, counted.
std::atomic<int> gSwitches{0};
void CountSwitch(int32_t, ASIOBool)
{
    ++gSwitches;
}
void IgnoreRate(ASIOSampleRate) {}
int32_t AnswerMessage(int32_t, int32_t, void*, double*)
{
    return 0;
}

// A host that calls start again (as one does that retries after a start the device did not
// run) still gets its halves: the kernel driver is handed the new events, not left with the
// old ones.
TEST(TessasioStreaming, AStartAfterAStartStreams)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    IASIO* driver = InitialisedDriver(host, "loop=on");
    ASSERT_NE(driver, nullptr);
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(driver->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    ASIOBufferInfo infos[2] = {{ASIOTrue, 0, {}}, {ASIOFalse, 0, {}}};
    ASIOCallbacks callbacks{&CountSwitch, &IgnoreRate, &AnswerMessage, nullptr};
    ASSERT_EQ(driver->createBuffers(infos, 2, preferred, &callbacks), ASE_OK);
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_EQ(driver->start(), ASE_OK);
    // Two seconds of device time, a millisecond a step.
    for (int ms = 0; ms < 2000 && gSwitches < 20; ++ms)
        ASSERT_GE(host.Step(10000), 0);
    EXPECT_TRUE(TestSupport::Eventually([] { return gSwitches >= 20; })) << gSwitches;
    EXPECT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    driver->Release();
}

// tolvar-asiohost in device time: it steps the device host's clock itself, plays its signal
// into the pedal, which loops it back through its converters, and checks every sample that
// returns, and that it returns within a millisecond of the latency the driver reports.
TEST(TessasioStreaming, TheLoopedSignalComesBackSampleForSampleAtTheLatencyTheDriverReports)
{
    Install();
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachPedal(host, "loop=on");
    std::string wav = TestSupport::MachineRoot() + "/recorded.wav";
    auto run = TestSupport::RunProgram(
        TestSupport::BuiltFile("tolvar-asiohost"),
        {"--stepped", "--verify", "--seconds", "10", "--rate", "48000", "--buffer", "256", "--wav", wav});
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("result: sound"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("half repeats: 0, position jumps: 0"), std::string::npos);
    std::smatch switches;
    ASSERT_TRUE(std::regex_search(run.Output, switches, std::regex("buffer switches: (\\d+)")));
    // 10 s at 48000 Hz in halves of 256 frames, less the start.
    EXPECT_GE(std::stoi(switches[1]), 1800);
    std::smatch measured, reported;
    ASSERT_TRUE(std::regex_search(run.Output, measured,
                                  std::regex("input \\d+: output \\d+'s signal at a latency of (\\d+) frames")));
    ASSERT_TRUE(std::regex_search(run.Output, reported, std::regex("reported round trip: (\\d+) frames")));
    EXPECT_LE(std::abs(std::stoi(measured[1]) - std::stoi(reported[1])), 48) << run.Output;
    EXPECT_NE(run.Output.find("recorded inputs written"), std::string::npos);
}

TEST(TessasioStreaming, ARateChangeReachesTheHostAndStreamingGoesOnAtTheNewRate)
{
    Install();
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachPedal(host, "loop=on");
    auto run = TestSupport::RunProgram(
        TestSupport::BuiltFile("tolvar-asiohost"),
        {"--stepped", "--verify", "--seconds", "4", "--rate", "48000", "--rate-change", "96000"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("sampleRateDidChange: 96000"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("sample rate now: 96000"), std::string::npos);
    std::smatch after;
    ASSERT_TRUE(std::regex_search(run.Output, after, std::regex("buffer switches after the rate change: (\\d+)")));
    EXPECT_GT(std::stoi(after[1]), 100);
}

// A host's reset requests, counted.
std::atomic<int> gResetRequests{0};
int32_t CountResetRequest(int32_t selector, int32_t, void*, double*)
{
    if (selector == kAsioResetRequest)
        ++gResetRequests;
    return 0;
}

// Callbacks that count buffer switches and reset requests. The driver holds on to them while
// it streams, so they outlive every test.
ASIOCallbacks gCountingCallbacks{&CountSwitch, &IgnoreRate, &CountResetRequest, nullptr};

// The driver streaming at its preferred buffer size to gCountingCallbacks, both counts cleared.
void StartCountedStream(IASIO* driver)
{
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(driver->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    ASIOBufferInfo infos[2] = {{ASIOTrue, 0, {}}, {ASIOFalse, 0, {}}};
    ASSERT_EQ(driver->createBuffers(infos, 2, preferred, &gCountingCallbacks), ASE_OK);
    gSwitches = 0;
    gResetRequests = 0;
    ASSERT_EQ(driver->start(), ASE_OK);
}

// Device time a millisecond a step, until `done` or ten seconds of it: whether `done` came.
bool StepUntil(TestSupport::DeviceHostProcess& host, const std::function<bool()>& done)
{
    for (int ms = 0; ms < 10000 && !done(); ++ms)
        if (host.Step(10000) < 0)
            return false;
    return TestSupport::Eventually(done);
}

// The pedal's external clock chosen as the host's clock source, and lost while the host
// streams on it: the driver asks its host to reset, as it does when the pedal goes, rather
// than go on handing it halves of a clock that is gone.
TEST(TessasioStreaming, AHostStreamingOnTheExternalClockIsAskedToResetWhenTheClockIsLost)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    IASIO* driver = InitialisedDriver(host, "external-clock=on external-rate=48000 loop=on");
    ASSERT_NE(driver, nullptr);
    ASIOClockSource clocks[4] = {};
    int32_t count = 4;
    ASSERT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(driver->setClockSource(1), ASE_OK);
    ASSERT_NO_FATAL_FAILURE(StartCountedStream(driver));
    ASSERT_TRUE(StepUntil(host, [] { return gSwitches >= 20; })) << gSwitches;
    EXPECT_EQ(gResetRequests, 0) << "a valid clock asks for nothing";

    ASSERT_EQ(host.Ask("pedal usb#vid_1a2b&pid_00c4#sp1 external-valid=off").rfind("ok ", 0), 0u);
    EXPECT_TRUE(StepUntil(host, [] { return gResetRequests > 0; })) << "the host is told the clock is gone";
    EXPECT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    driver->Release();
}

// A host streaming at 96000 Hz on the internal clock while the user picks the pedal's external
// clock, which runs at 48000 Hz (the pick reaches the driver as the server writes it): the stream
// no longer matches the device's rate, and the driver asks its host to reset.
TEST(TessasioStreaming, AHostWhoseStreamNoLongerMatchesTheDevicesRateIsAskedToReset)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    IASIO* driver = InitialisedDriver(host, "external-clock=on external-rate=48000 loop=on");
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->setSampleRate(96000), ASE_OK);
    ASSERT_NO_FATAL_FAILURE(StartCountedStream(driver));
    ASSERT_TRUE(StepUntil(host, [] { return gSwitches >= 20; })) << gSwitches;

    TestSupport::KsFilterClient panel;
    ASSERT_EQ(panel.Open(TestSupport::ControlInterfacePath("usb#vid_1a2b&pid_00c4#sp1")), ERROR_SUCCESS);
    ClockSourceSelectData select{};
    ASSERT_EQ(panel.Get(DevicePropertySet::Guid, DevicePropertySet::ClockSourceSelect, &select), ERROR_SUCCESS);
    select.Selected = 1;
    std::future<DWORD> picked = std::async(std::launch::async, [&] {
        return panel.Set(DevicePropertySet::Guid, DevicePropertySet::ClockSourceSelect, select);
    });
    ASSERT_TRUE(StepUntil(host, [&] { return picked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_EQ(picked.get(), ERROR_SUCCESS);
    EXPECT_TRUE(StepUntil(host, [] { return gResetRequests > 0; })) << "the host is told its stream is at another rate";
    EXPECT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    driver->Release();
}

long long Answered(TestSupport::DeviceHostProcess& host, const std::string& request)
{
    std::string answer = host.Ask(request);
    return answer.rfind("ok ", 0) == 0 ? std::stoll(answer.substr(3)) : -1;
}

// A host killed while it streams (SIGKILL: no stop, no disposeBuffers, no release): the
// kernel driver gives back what it locked and mapped for it once its handles close, and the
// next host streams at once.
TEST(TessasioStreaming, AHostKilledMidStreamLeavesNothingBehindAndTheNextStreamsAtOnce)
{
    Install();
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachPedal(host, "loop=on");
    long long idle = Answered(host, "pool");
    ASSERT_GT(idle, 0);
    long long start = Answered(host, "clock");
    {
        TestSupport::ChildProcess killed(TestSupport::BuiltFile("tolvar-asiohost"), {"--stepped", "--seconds", "600"});
        ASSERT_TRUE(killed.Started());
        // It steps the device's clock only while it streams: a fifth of a second of device time.
        ASSERT_TRUE(TestSupport::Eventually([&] { return Answered(host, "clock") > start + 2000000; }, 60000));
        EXPECT_GT(Answered(host, "pool"), idle) << "streaming holds the driver's allocations";
        killed.Kill();
    }
    // Device time goes on meanwhile: what the driver ends on its clock (the stream's last
    // periods) ends.
    EXPECT_TRUE(TestSupport::Eventually([&] { return host.Step(10000) > 0 && Answered(host, "pool") == idle; }, 30000))
        << Answered(host, "pool") << " allocations of the driver's left, " << idle << " before the host started";

    auto next =
        TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-asiohost"), {"--stepped", "--verify", "--seconds", "2"});
    EXPECT_EQ(next.ExitCode, 0) << next.Output << next.Errors;
    EXPECT_NE(next.Output.find("result: sound"), std::string::npos) << next.Output;
}

// The pedal unplugged while tolvar-asiohost streams, and plugged again a while later: the
// driver asks its host for a reset, the host lets the driver go and makes it anew until it
// opens the pedal again, and the looped signal then comes back sample for sample.
TEST(TessasioStreaming, AHostAskedToResetWhenThePedalWentReopensItOncePluggedAgainAndStreams)
{
    Install();
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    std::string instance;
    AttachPedal(host, "loop=on", &instance);
    long long start = Answered(host, "clock");
    auto streaming = std::async(std::launch::async, [] {
        return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-asiohost"),
                                       {"--stepped", "--verify", "--seconds", "6"});
    });
    // A second of device time streamed, then the pedal goes for at least half a second.
    ASSERT_TRUE(TestSupport::Eventually([&] { return Answered(host, "clock") > start + 10000000; }, 60000));
    ASSERT_EQ(host.Ask("unplug " + instance), "ok");
    long long unplugged = Answered(host, "clock");
    EXPECT_TRUE(TestSupport::Eventually([&] { return Answered(host, "clock") > unplugged + 5000000; }, 60000))
        << "the host goes on in device time while the pedal is away";
    EXPECT_EQ(host.Plug("1a2b 00c4 SP1 loop=on"), instance);

    TestSupport::ProgramResult run = streaming.get();
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("reset requested at"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("streaming again after the reset"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("result: sound"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("half repeats: 0, position jumps: 0"), std::string::npos) << run.Output;
}

// The processes running the program file `program` for this test's machine root (tests
// running beside it run the same program for their own).
std::vector<pid_t> ProcessesOf(const std::string& program)
{
    std::vector<pid_t> found;
    const std::string root = "TOLVAR_ROOT=" + TestSupport::MachineRoot();
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr)
    {
        char target[4096];
        std::string folder = std::string("/proc/") + entry->d_name;
        ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || length <= 0 ||
            std::string(target, static_cast<size_t>(length)) != program)
            continue;
        std::ifstream environment(folder + "/environ", std::ios::binary);
        for (std::string variable; std::getline(environment, variable, '\0');)
            if (variable == root)
                found.push_back(std::stoi(entry->d_name));
    }
    if (proc)
        closedir(proc);
    return found;
}

bool DropsTheConnection(const std::vector<TestSupport::Item>& delivery)
{
    return delivery.size() == 1 && delivery[0].id == -2 && delivery[0].value.GetInt32() == 0;
}

// The device's server killed (SIGKILL) while tolvar-asiohost streams and a client of the
// library is connected: the stream does not pass through the server and goes on unbroken,
// the client hears that its connection dropped, its next connection starts a new server, and
// what the device's records hold is whole.
TEST(TessasioStreaming, TheServerKilledWhileAHostStreamsLosesNeitherSoundNorSettings)
{
    Install();
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachPedal(host, "loop=on");
    const std::string server = TestSupport::BuiltFile("Tesshub");
    // The device's records are the installation's and the instances' values the server keeps;
    // the driver's own key beside them takes its safety value when the host's stream stops.
    auto records = [] {
        return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-reg"), {"--view=32", "dump", "HKLM\\Software"})
            .Output;
    };

    HMODULE library = LoadLibraryW(VX::StringW(TestSupport::BuiltFile("libTesslink.so").c_str()).GetString());
    ASSERT_NE(library, nullptr);
    auto connect = reinterpret_cast<decltype(&ZVDK_ConnectDevice)>(GetProcAddress(library, "ZVDK_ConnectDevice"));
    auto disconnect =
        reinterpret_cast<decltype(&ZVDK_DisconnectDevice)>(GetProcAddress(library, "ZVDK_DisconnectDevice"));
    auto releaseAll = reinterpret_cast<decltype(&ZVDK_ReleaseAll)>(GetProcAddress(library, "ZVDK_ReleaseAll"));
    ASSERT_TRUE(connect && disconnect && releaseAll);
    TestSupport::CallbackLog log;
    VX::Variant device = TestSupport::LocalIdentifier(1);
    ASSERT_GE(connect(&device, &TestSupport::CallbackLog::Callback, &log), 0);
    ASSERT_GE(log.WaitFor(1).size(), 1u) << "the connection is announced";
    std::vector<pid_t> first = ProcessesOf(server);
    ASSERT_EQ(first.size(), 1u);

    long long start = Answered(host, "clock");
    TestSupport::ChildProcess streaming(TestSupport::BuiltFile("tolvar-asiohost"),
                                        {"--stepped", "--verify", "--seconds", "3"});
    ASSERT_TRUE(streaming.Started());
    ASSERT_TRUE(TestSupport::Eventually([&] { return Answered(host, "clock") > start + 2000000; }, 60000));
    std::string before = records();
    size_t delivered = log.WaitFor(0, 0).size();
    ASSERT_EQ(kill(first[0], SIGKILL), 0);

    EXPECT_TRUE(TestSupport::Eventually([&] {
        auto deliveries = log.WaitFor(0, 0);
        return deliveries.size() > delivered && DropsTheConnection(deliveries.back());
    })) << "the client hears that the connection dropped";
    // The host has streamed on in device time, every half on time and every sample back.
    EXPECT_EQ(streaming.WaitForExit(120000), 0);

    EXPECT_EQ(disconnect(&device), 0);
    ASSERT_GE(connect(&device, &TestSupport::CallbackLog::Callback, &log), 0) << "a new server serves it";
    std::vector<pid_t> second = ProcessesOf(server);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
    EXPECT_EQ(records(), before) << "the device's records are whole";
    releaseAll();
}
}

namespace
{
// A pedal with an external clock behind its selector: the driver lists it beside the internal
// one, and a host chooses it.
TEST(TessasioLibrary, OffersThePedalsExternalClockAndChoosesIt)
{
    Install();
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachPedal(host, "external-clock=on external-rate=48000");
    IASIO* driver = CreateDriver();
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->init(nullptr), ASIOTrue);
    ASIOClockSource clocks[4] = {};
    int32_t count = 4;
    ASSERT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(clocks[0].name, "Internal");
    EXPECT_EQ(clocks[0].isCurrentSource, ASIOTrue);
    EXPECT_STREQ(clocks[1].name, "External");
    EXPECT_EQ(clocks[1].isCurrentSource, ASIOFalse);

    EXPECT_EQ(driver->setClockSource(1), ASE_OK);
    count = 4;
    ASSERT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
    EXPECT_EQ(clocks[1].isCurrentSource, ASIOTrue);
    const std::string instance = "usb#vid_1a2b&pid_00c4#sp1";
    EXPECT_NE(host.Ask("pedal " + instance).find(" clock=external"), std::string::npos);
    EXPECT_EQ(driver->setClockSource(0), ASE_OK);
    EXPECT_NE(host.Ask("pedal " + instance).find(" clock=internal"), std::string::npos);
    driver->Release();
}
}
