// The driver replacer as the program it is, as root, against tolvar-devhost in stepped mode
// with simulated pedals on the generic audio driver or on the composite driver: its three jobs,
// what each reports to the event log, and what the host's subscribers see.
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Service/EventLog.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using TestSupport::ProgramResult;

const std::string kAudio = "{6994ad04-93ef-11d0-a3cc-00a0c9223196}";
const std::string kTopology = "{dda54a40-1e4c-11d1-a050-405705c10000}";
const WCHAR kCandidates[] =
    u"Software\\Kestrin\\Audio\\Drivers\\{b236854b-ad12-4738-8957-310027b8f57e}\\DriverNotBoundCandidates";

// The entries the replacer logged: "TYPE TEXT", in order.
std::vector<std::string> LoggedEntries()
{
    std::ifstream file(Platform::EventLogFile());
    std::vector<std::string> entries;
    for (std::string line; std::getline(file, line);)
    {
        size_t source = line.find('\t') + 1, type = line.find('\t', source) + 1, text = line.find('\t', type) + 1;
        if (line.compare(source, type - source, "Tessmend\t") == 0)
            entries.push_back(line.substr(type, text - type - 1) + " " + line.substr(text));
    }
    return entries;
}

class TessmendProgram : public testing::Test
{
protected:
    // Before the host, which keeps the drivers it installed there: each case starts without
    // an earlier case's.
    TestSupport::CaseMachineRoot root;

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "installing a driver answers root only";
        ASSERT_EQ(host->FirstLine(), "ready");
    }

    // Runs the replacer with `arguments`, after the settings (NAME=value) given; what it logged.
    std::vector<std::string> Run(const std::vector<std::string>& arguments, int expectedExit,
                                 const std::vector<std::string>& settings = {})
    {
        size_t before = LoggedEntries().size();
        std::vector<std::string> command = settings;
        command.push_back(TestSupport::BuiltFile("Tessmend"));
        command.insert(command.end(), arguments.begin(), arguments.end());
        ProgramResult run = TestSupport::RunProgram("/usr/bin/env", command);
        EXPECT_EQ(run.ExitCode, expectedExit) << run.Errors;
        std::vector<std::string> entries = LoggedEntries();
        return {entries.begin() + static_cast<long>(before), entries.end()};
    }

    // A manifest of our driver for these hardware ids, at a path with upper-case letters.
    std::string Manifest(const std::string& name, const std::vector<std::string>& ids)
    {
        std::string folder = root.Path() + "/Drivers";
        mkdir(folder.c_str(), 0755);
        std::ofstream out(folder + "/" + name);
        out << "service VarnethTolvarX\n";
        for (const std::string& id : ids)
            out << "hardware-id " << id << "\n";
        return folder + "/" + name;
    }

    // The driver service of a present device, "" for none.
    std::string ServiceOf(const std::string& instanceId)
    {
        std::string answer = host->Ask("device " + instanceId);
        size_t at = answer.find("\nservice ");
        return at == std::string::npos ? "" : answer.substr(at + 9);
    }

    size_t Interfaces(const std::string& category)
    {
        std::string answer = host->Ask("interfaces " + category);
        return answer.rfind("ok ", 0) == 0 ? std::stoul(answer.substr(3)) : 0;
    }

    std::unique_ptr<TestSupport::DeviceHostProcess> host = std::make_unique<TestSupport::DeviceHostProcess>(
        TestSupport::BuiltFile("tolvar-devhost"), std::vector<std::string>{"--stepped"});
};

TEST_F(TessmendProgram, ReplacesTheGenericAudioDriverOfThePedalWithOursForGood)
{
    const std::string instance = "usb#vid_1a2b&pid_00c4#r1";
    ASSERT_EQ(host->Plug("1a2b 00c4 R1 driver=usbaudio"), instance);
    int subscriber = TestSupport::ConnectDeviceHost();
    ASSERT_EQ(TestSupport::AskDeviceHost(subscriber, "subscribe " + kTopology + " " + kAudio), "ok");

    std::string manifest = Manifest("Pedal.Manifest", {"USB\\VID_1A2B&PID_00C4"});
    EXPECT_EQ(Run({"/vid:6699", "/pid:196", "/infpath:" + manifest}, 0),
              std::vector<std::string>{"information DiInstallDevice succeeded"});
    EXPECT_EQ(ServiceOf("USB\\VID_1A2B&PID_00C4\\R1"), "VarnethTolvarX");

    // The generic driver's interface goes, then the control filter, wave and MIDI filters come.
    EXPECT_EQ(TestSupport::ReceiveFromDeviceHost(subscriber),
              "removal " + kAudio + " \\\\?\\" + instance + "#" + kAudio + "\\global");
    size_t arrivals = Interfaces(kTopology) + Interfaces(kAudio);
    EXPECT_GT(Interfaces(kAudio), 1u);
    std::set<std::string> arrived;
    for (size_t i = 0; i < arrivals; ++i)
        arrived.insert(TestSupport::ReceiveFromDeviceHost(subscriber).substr(0, 8 + kAudio.size()));
    EXPECT_EQ(arrived, (std::set<std::string>{"arrival " + kTopology, "arrival " + kAudio}));
    close(subscriber);

    // The manifest is installed: plugged again, the pedal runs our driver at once.
    EXPECT_EQ(host->Ask("unplug " + instance), "ok");
    ASSERT_EQ(host->Plug("1a2b 00c4 R1 driver=usbaudio"), instance);
    EXPECT_EQ(ServiceOf("USB\\VID_1A2B&PID_00C4\\R1"), "VarnethTolvarX");
    EXPECT_EQ(Interfaces(kTopology), 1u);
}

TEST_F(TessmendProgram, OfTwoPedalsWithTheSameIdsOnlyTheFirstInterfaceIsActedOn)
{
    ASSERT_FALSE(host->Plug("1a2b 00c4 T1 driver=usbaudio").empty());
    ASSERT_FALSE(host->Plug("1a2b 00c4 T2 driver=usbaudio").empty());
    std::string manifest = Manifest("Pedal.Manifest", {"USB\\VID_1A2B&PID_00C4"});
    EXPECT_EQ(Run({"/vid:6699", "/pid:196", "/infpath:" + manifest}, 0).size(), 1u);
    EXPECT_EQ(ServiceOf("USB\\VID_1A2B&PID_00C4\\T1"), "VarnethTolvarX");
    EXPECT_EQ(ServiceOf("USB\\VID_1A2B&PID_00C4\\T2"), "usbaudio");
}

TEST_F(TessmendProgram, BeforeWindows60TheSelectedDriverIsInstalledWithInstallSelectedDriver)
{
    ASSERT_FALSE(host->Plug("1a2b 00c4 V1 driver=usbaudio").empty());
    std::string manifest = Manifest("Pedal.Manifest", {"USB\\VID_1A2B&PID_00C4"});
    EXPECT_EQ(Run({"/vid:6699", "/pid:196", "/infpath:" + manifest}, 0, {"TOLVAR_WINDOWS_VERSION=5.1"}),
              std::vector<std::string>{"information InstallSelectedDriver succeeded"});
    EXPECT_EQ(ServiceOf("USB\\VID_1A2B&PID_00C4\\V1"), "VarnethTolvarX");
}

TEST_F(TessmendProgram, AReplacementThatCannotBeMadeSaysWhereAndWhyAndChangesNothing)
{
    ASSERT_FALSE(host->Plug("1a2b 00c4 F1 driver=usbaudio").empty());
    const std::string manifest = Manifest("Pedal.Manifest", {"USB\\VID_1A2B&PID_00C4"});
    const std::string longPath = "/" + std::string(259, 'p');
    const std::string missingPid = "error ReplaceDriver error, vid = 0x00001A2B, pid = 0xFFFFFFFF, infPath = ";
    // A system folder of a member's (as `sudo -E` hands root the member's setting) holding a
    // library that would do the job: root loads nothing a member could have put there.
    const std::string membersSystem = root.Path() + "/members-system";
    ASSERT_EQ(mkdir(membersSystem.c_str(), 0755), 0);
    std::filesystem::copy_file(TestSupport::BuiltFile("libnewdev.so"), membersSystem + "/libnewdev.so");
    for (const std::string& path : {membersSystem, membersSystem + "/libnewdev.so"})
        ASSERT_EQ(chown(path.c_str(), TestSupport::UnusedUid(), TestSupport::UnusedUid()), 0);
    const struct
    {
        std::vector<std::string> Arguments;
        std::vector<std::string> Settings;
        std::vector<std::string> Logged;
    } cases[] = {
        {{}, {}, {"error ReplaceDriver error, vid = 0xFFFFFFFF, pid = 0xFFFFFFFF, infPath = "}},
        {{"/vid:6699", "/infpath:" + manifest}, {}, {missingPid + manifest}},
        // An entry holds 255 characters of its text.
        {{"/vid:6699", "/infpath:" + longPath}, {}, {(missingPid + longPath).substr(0, 6 + 255)}},
        {{"/vid:6699", "/pid:197", "/infpath:" + manifest}, {}, {}}, // no such pedal: nothing logged
        {{"/vid:6699", "/pid:196", "/infpath:" + Manifest("Other.Manifest", {"USB\\VID_1A2B&PID_00C5"})},
         {},
         {"error ExecuteDriverReplacement error (9) calling SetupDiCallClassInstaller",
          "error Error: 0xE0000228 - No driver that serves the device was found.\\r\\n"}},
        {{"/vid:6699", "/pid:196", "/infpath:" + longPath},
         {},
         {"error ExecuteDriverReplacement error (6) calling _tcscpy_s",
          "error Error: 0x000000CE - The filename or extension is too long.\\r\\n"}},
        {{"/vid:6699", "/pid:196", "/infpath:" + manifest + ".missing"},
         {},
         {"error ExecuteDriverReplacement error (8) calling SetupDiBuildDriverInfoList",
          "error Error: 0x00000002 - The system cannot find the file specified.\\r\\n"}},
        {{"/vid:6699", "/pid:196", "/infpath:" + manifest},
         {"TOLVAR_SYSTEM_FOLDER=" + root.Path()},
         {"error Couldn't load newdev library"}},
        {{"/vid:6699", "/pid:196", "/infpath:" + manifest},
         {"TOLVAR_SYSTEM_FOLDER=" + membersSystem},
         {"error Couldn't load newdev library"}},
    };
    ASSERT_EQ(longPath.size(), 260u);
    for (const auto& entry : cases)
        EXPECT_EQ(Run(entry.Arguments, 255, entry.Settings), entry.Logged)
            << (entry.Arguments.empty() ? "(no arguments)" : entry.Arguments.back());
    EXPECT_EQ(ServiceOf("USB\\VID_1A2B&PID_00C4\\F1"), "usbaudio");
    struct stat status;
    EXPECT_NE(stat((root.Path() + "/devices/Other.Manifest").c_str(), &status), 0)
        << "a driver that was not installed is not remembered";
}

// A manifest that is no file anyone installed: the argument list of a process of root's (a setuid
// program a member started with arguments of its choosing), which reads as a manifest of ours.
// Root's replacer installs nothing from it, fails, and the pedal stays on the generic driver.
TEST_F(TessmendProgram, AProcessArgumentListIsNoManifest)
{
    ASSERT_FALSE(host->Plug("1a2b 00c4 P1 driver=usbaudio").empty());
    TestSupport::RootsArgumentList argumentList("service VarnethTolvarX\nhardware-id USB\\VID_1A2B&PID_00C4\n#");
    const std::string cmdline = argumentList.ProcFolder() + "/cmdline";
    std::vector<std::string> logged = Run({"/vid:6699", "/pid:196", "/infpath:" + cmdline}, 255);
    EXPECT_NE(logged, std::vector<std::string>{"information DiInstallDevice succeeded"});
    EXPECT_FALSE(logged.empty()) << "the refusal is logged";
    EXPECT_EQ(ServiceOf("USB\\VID_1A2B&PID_00C4\\P1"), "usbaudio");
    struct stat status;
    EXPECT_NE(stat((root.Path() + "/devices/cmdline").c_str(), &status), 0) << "the argument list was installed";
}

// Job 2: a composite pedal whose function has no driver, listed as a candidate.
TEST_F(TessmendProgram, AListedFunctionWithoutADriverGetsOursAndLeavesTheCandidateList)
{
    ASSERT_FALSE(host->Plug("1a2b 00c4 C1 0 driver=none").empty());
    HKEY candidates = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCandidates, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                              &candidates, nullptr),
              ERROR_SUCCESS);
    for (const WCHAR* name : {u"USB\\VID_1A2B&PID_00C4&MI_00", u"usb\\vid_1a2b&pid_00c4&mi_01"})
        ASSERT_EQ(RegSetValueExW(candidates, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2), ERROR_SUCCESS);
    auto listed = [&](const WCHAR* name) {
        return RegQueryValueExW(candidates, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    };
    const std::string function = "USB\\VID_1A2B&PID_00C4&MI_00\\C1";
    std::string manifest = Manifest("Function.Manifest", {"USB\\VID_1A2B&PID_00C4&MI_00"});

    // Not listed (only upper-case names match), or without its arguments: the list stays.
    EXPECT_EQ(Run({"/hardwareid:USB\\VID_1A2B&PID_00C4&MI_01", "/infpath:" + manifest, "/drivernotbound"}, 0),
              std::vector<std::string>{});
    EXPECT_EQ(Run({"/infpath:" + manifest, "/drivernotbound"}, 255),
              std::vector<std::string>{"error UpdateDriver error, hardwareID or infPath not specified."});
    // Listed, but the manifest does not serve it: the update fails and says why.
    EXPECT_EQ(Run({"/hardwareid:USB\\VID_1A2B&PID_00C4&MI_00",
                   "/infpath:" + Manifest("Other.Manifest", {"USB\\VID_1A2B&PID_00C4"}), "/drivernotbound"},
                  255),
              std::vector<std::string>{"error Error: 0xE0000228 - No driver that serves the device was found.\\r\\n"});
    EXPECT_EQ(ServiceOf(function), "");
    EXPECT_TRUE(listed(u"USB\\VID_1A2B&PID_00C4&MI_00"));

    // The id as written (in lower case here) reaches the update; the candidate is struck.
    EXPECT_EQ(Run({"/hardwareid:\"usb\\vid_1a2b&pid_00c4&mi_00\"", "/infpath:" + manifest, "/drivernotbound"}, 0),
              std::vector<std::string>{});
    EXPECT_EQ(ServiceOf(function), "VarnethTolvarX");
    EXPECT_EQ(Interfaces(kTopology), 1u);
    EXPECT_FALSE(listed(u"USB\\VID_1A2B&PID_00C4&MI_00"));
    EXPECT_TRUE(listed(u"usb\\vid_1a2b&pid_00c4&mi_01"));
    RegCloseKey(candidates);
}

// Job 3 re-enumerates only on systems before Windows 6.2.
TEST_F(TessmendProgram, PhantomDevicesAreReenumeratedOnlyOnOlderSystems)
{
    int subscriber = TestSupport::ConnectDeviceHost();
    ASSERT_EQ(TestSupport::AskDeviceHost(subscriber, "subscribe " + kAudio), "ok");
    auto arrival = [](const std::string& instance) {
        return "arrival " + kAudio + " \\\\?\\" + instance + "#" + kAudio + "\\global";
    };
    std::string first = host->Plug("1a2b 00c4 E1 driver=usbaudio");
    ASSERT_EQ(TestSupport::ReceiveFromDeviceHost(subscriber), arrival(first));

    EXPECT_EQ(Run({"/reenumeratephantomdevices"}, 0), std::vector<std::string>{});
    std::string second = host->Plug("1a2b 00c4 E2 driver=usbaudio");
    EXPECT_EQ(TestSupport::ReceiveFromDeviceHost(subscriber), arrival(second)) << "nothing was reported again";

    EXPECT_EQ(Run({"/ReenumeratePhantomDevices", "/drivernotbound"}, 0, {"TOLVAR_WINDOWS_VERSION=6.1"}),
              std::vector<std::string>{});
    std::set<std::string> reported = {TestSupport::ReceiveFromDeviceHost(subscriber),
                                      TestSupport::ReceiveFromDeviceHost(subscriber)};
    EXPECT_EQ(reported, (std::set<std::string>{arrival(first), arrival(second)}));
    close(subscriber);
}
}
