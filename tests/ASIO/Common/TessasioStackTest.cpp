// libTessasio.so as a host meets it: created through the COM substitute from its class id,
// against the real stack (tolvar-devhost with a simulated pedal, Tesshub started by
// libTesslink.so), and tolvar-asiohost streaming through all of it in device time.
#include "ASIO/Common/DriverIdentity.h"
#include "Platform/Com/Asio.h"
#include "Platform/Com/ComClient.h"
#include "Platform/Processes/Modules.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>

namespace
{
void SetDriverText(const char16_t* name, const std::string& text, const VX::StringW& subKey = VX::StringW())
{
    VX::StringW path(Tesslink::kDriverKeyPath);
    if (!subKey.IsEmpty())
    {
        path += u"\\";
        path += subKey;
    }
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, path, 0);
    VX::Variant value;
    value.SetString(text.c_str());
    ASSERT_EQ(key.SetValue(VX::StringW(name), value), S_OK);
}

std::string Folder(const std::string& file)
{
    return file.substr(0, file.rfind('/'));
}

// The installation as the installation step leaves it, and the class registered.
void Install()
{
    TestSupport::InstallBuild();
}

// A pedal plugged into the device host, recorded as the device monitor service records it
// (but not attached: the server that the client library starts then ends on its own once
// the library has let go, the driver streams without it).
void AttachPedal(TestSupport::DeviceHostProcess& host, const std::string& options)
{
    ASSERT_EQ(host.FirstLine(), "ready");
    std::string instance = host.Plug("1a2b 00c4 SP1 " + options);
    ASSERT_FALSE(instance.empty());
    TestSupport::WriteInstance({TestSupport::InstanceKeyName(1), false, 0, 10});
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::StringW instanceKey(VX::BytesToHex32(&product).GetString());
    instanceKey += u"\\Instances\\";
    instanceKey += VX::StringW(TestSupport::InstanceKeyName(1).c_str());
    std::u16string path = TestSupport::ControlInterfacePath(instance);
    SetDriverText(u"LastPath", VX::StringW(path.c_str()).ToNarrow().GetString(), instanceKey);
}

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

    HMODULE library = LoadLibraryW(VX::StringW(TESSASIO_LIBRARY).GetString());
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
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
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
// beside the program that loaded it.
TEST(TessasioLibrary, FindsTheClientLibraryBesideItselfWithoutAnInstallation)
{
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
    AttachPedal(host, "");
    std::string folder = TestSupport::MachineRoot() + "/driver";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::string driverCopy = folder + "/libTessasio.so";
    std::filesystem::copy_file(TESSASIO_LIBRARY, driverCopy);
    ASSERT_EQ(Platform::RegisterInprocServer(CLSID_PellamASIO, VX::StringW(driverCopy.c_str()).GetString(), u"x"), 0);

    IASIO* alone = CreateDriver();
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->init(nullptr), ASIOFalse) << "no client library beside the driver";
    alone->Release();

    std::filesystem::copy_file(Folder(TESSASIO_LIBRARY) + "/libTesslink.so", folder + "/libTesslink.so");
    IASIO* driver = CreateDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->init(nullptr), ASIOTrue);
    driver->Release();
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
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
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
// into the pedal, which loops it back, and checks every sample that returns.
TEST(TessasioStreaming, TheLoopedSignalComesBackSampleForSampleAtOneLatency)
{
    Install();
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
    AttachPedal(host, "loop=on");
    std::string wav = TestSupport::MachineRoot() + "/recorded.wav";
    auto run = TestSupport::RunProgram(TOLVAR_ASIOHOST, {"--stepped", "--verify", "--seconds", "10", "--rate", "48000",
                                                         "--buffer", "256", "--wav", wav});
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("result: sound"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("half repeats: 0, position jumps: 0"), std::string::npos);
    std::smatch switches;
    ASSERT_TRUE(std::regex_search(run.Output, switches, std::regex("buffer switches: (\\d+)")));
    // 10 s at 48000 Hz in halves of 256 frames, less the start.
    EXPECT_GE(std::stoi(switches[1]), 1800);
    EXPECT_TRUE(
        std::regex_search(run.Output, std::regex("input \\d+: output \\d+'s signal at a latency of \\d+ frames")));
    EXPECT_NE(run.Output.find("recorded inputs written"), std::string::npos);
}

TEST(TessasioStreaming, ARateChangeReachesTheHostAndStreamingGoesOnAtTheNewRate)
{
    Install();
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
    AttachPedal(host, "loop=on");
    auto run = TestSupport::RunProgram(
        TOLVAR_ASIOHOST, {"--stepped", "--verify", "--seconds", "4", "--rate", "48000", "--rate-change", "96000"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("sampleRateDidChange: 96000"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("sample rate now: 96000"), std::string::npos);
    std::smatch after;
    ASSERT_TRUE(std::regex_search(run.Output, after, std::regex("buffer switches after the rate change: (\\d+)")));
    EXPECT_GT(std::stoi(after[1]), 100);
}
}

namespace
{
// A pedal with an external clock behind its selector: the driver lists it beside the internal
// one, and a host chooses it.
TEST(TessasioLibrary, OffersThePedalsExternalClockAndChoosesIt)
{
    Install();
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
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
