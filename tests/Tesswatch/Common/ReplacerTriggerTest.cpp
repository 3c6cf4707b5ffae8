// The driver-replacement triggers and the firmware-update watcher in the test's process beside a
// device host in stepped mode: a signed compiled stub stands in for the replacer and the
// updater and tells its arguments, its session and its environment; the console session comes
// from the session file.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Base/UsbIoDef.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Service/ConsoleStart.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/Signatures.h"
#include "Platform/Service/TrustFiles.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesswatch/Common/FirmwareUpdateWatcher.h"
#include "Tesswatch/Common/Tesswatch.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"
#include "tests/Tesswatch/Common/ConsoleSessionFile.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// One start of the stub, as it told it.
struct Started
{
    bool SessionLeader = false;
    std::vector<std::string> Environment;
    std::vector<std::string> Arguments;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<Started> Starts()
{
    std::vector<Started> starts;
    std::istringstream log(ReadFile(Platform::ConsoleStartLogFile()));
    for (std::string line; std::getline(log, line);)
    {
        if (line.rfind("I am ", 0) == 0)
            starts.emplace_back();
        else if (starts.empty())
            continue;
        else if (line == "session leader: yes")
            starts.back().SessionLeader = true;
        else if (line.rfind("environment: ", 0) == 0)
            starts.back().Environment.push_back(line.substr(13));
        else if (line.rfind("argument: ", 0) == 0)
            starts.back().Arguments.push_back(line.substr(10));
    }
    return starts;
}

void SetValue(const VX::StringW& keyPath, const char16_t* name, const std::string& text, uint32_t otherView)
{
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, keyPath, otherView);
    VX::Variant value;
    value.SetString(text.c_str());
    ASSERT_EQ(key.SetValue(VX::StringW(name), value), S_OK);
}

// A candidate, under the driver key's list and, as whoever lists a not-bound one writes it,
// under the replacer's key too.
void WriteCandidate(const char16_t* list, const char16_t* name, const std::string& infPath)
{
    VX::StringW path(Tesslink::kDriverKeyPath);
    path += u"\\";
    path += list;
    SetValue(path, name, infPath, 0);
}

class ReplacerTrigger : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: trusted programs and keys are root's";
        ASSERT_EQ(host.FirstLine(), "ready");
        fs::create_directories(folder);
        fs::create_directories(Platform::TrustedKeysFolder());
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        WriteBytes(Platform::TrustedKeysFolder() + "/test.pub",
                   Platform::Bytes(key.Public().begin(), key.Public().end()));
        fs::copy_file(TestSupport::BuiltFile("trust_stub_first"), replacer);
        ASSERT_EQ(chmod(replacer.c_str(), 0755), 0);
        Sign();
        // The service is a 32-bit program: it reads the replacer's path in the 64-bit view.
        SetValue(VX::StringW(Tesslink::kDriverKeyPath), u"SoftwarePath", folder, 1);
        SetValue(VX::StringW(Tesslink::kDriverKeyPath), u"TessmendApp", "Tessmend", 1);
        TestSupport::SetConsoleSession("1");
    }

    static void WriteBytes(const std::string& path, const Platform::Bytes& content)
    {
        std::string error;
        ASSERT_TRUE(Platform::ReplaceFile(path, content, 0644, &error)) << error;
    }
    void Sign()
    {
        std::ifstream file(replacer, std::ios::binary);
        Platform::Bytes content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        WriteBytes(replacer + ".sig", key.Sign(Platform::ProgramMessage("Tessmend", content)));
    }

    // The stub stays until Release.
    void Hold() { ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0); }
    void Release()
    {
        int writer = open(hold.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        fs::remove(hold);
        close(writer);
    }

    // Entries holding `text` (the event log writes a backslash as two).
    size_t Logged(const std::string& text) const
    {
        std::istringstream log(ReadFile(Platform::EventLogFile()));
        size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }

    // Before the host: each case installs its replacer, keys and registry values afresh.
    TestSupport::CaseMachineRoot root;
    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    const std::string folder = root.Path() + "/programs";
    const std::string replacer = folder + "/Tessmend";
    const std::string hold = root.Path() + "/hold";
    const Platform::KeyPair key;
};

TEST_F(ReplacerTrigger, AudioInterfaceOnTheGenericDriverStartsTheReplacerOnceAtATime)
{
    const std::string inf = "/opt/my \"drivers\"/tolvar x.inf";
    WriteCandidate(u"TessmendCandidates", u"USB\\VID_0ABC&PID_00C4", inf);
    ASSERT_FALSE(host.Plug("0abc 00c4 A1 driver=usbaudio").empty());
    Hold();
    Tesswatch service;
    service.OnStart(); // a console session is active: the start scans the audio interfaces

    ASSERT_TRUE(TestSupport::Eventually([] { return Starts().size() == 1; }));
    Started started = Starts()[0];
    EXPECT_EQ(started.Arguments, (std::vector<std::string>{replacer, "/vid:2748", "/pid:196", "/infpath:" + inf}));
    EXPECT_TRUE(started.SessionLeader);
    for (const std::string& variable : started.Environment)
        EXPECT_TRUE(variable.rfind("TOLVAR_", 0) == 0 || variable.rfind("LANG", 0) == 0 ||
                    variable.rfind("LC_", 0) == 0)
            << variable;
    EXPECT_NE(std::find(started.Environment.begin(), started.Environment.end(), "TOLVAR_ROOT=" + root.Path()),
              started.Environment.end());
    EXPECT_EQ(Logged("Replacing class driver for Vid: 0x00000ABC Pid: 0x000000C4 using INF " + inf), 1u);

    // While it runs, another arrival of the device starts nothing.
    service.ScanInterfaces(KSCATEGORY_AUDIO, false);
    service.WaitForDeviceQueue();
    Release();
    EXPECT_EQ(Starts().size(), 1u);

    // Once it has ended, the device still on the generic driver triggers again.
    // (A stub that has not written yet is still running: a scan then starts nothing. One that
    // wrote and ended between the log's reading and the scan is followed by a third start.)
    ASSERT_TRUE(TestSupport::Eventually([&] {
        if (Starts().size() < 2)
            service.ScanInterfaces(KSCATEGORY_AUDIO, false);
        return Starts().size() >= 2;
    }));
    EXPECT_EQ(Starts()[1].Arguments, started.Arguments);
}

TEST_F(ReplacerTrigger, OnlyTheFirstContainedCandidateIsConsidered)
{
    WriteCandidate(u"TessmendCandidates", u"USB\\VID_0ABC", "/first.inf");
    WriteCandidate(u"TessmendCandidates", u"USB\\VID_0ABC&PID_00C4", "/second.inf");
    ASSERT_FALSE(host.Plug("0abc 00c4 F1 driver=usbaudio").empty());
    Tesswatch service;
    service.OnStart();
    ASSERT_EQ(service.ReplacerInfPaths().size(), 2u);
    ASSERT_TRUE(TestSupport::Eventually([] { return Starts().size() == 1; }));
    EXPECT_EQ(Starts()[0].Arguments.at(3),
              std::string("/infpath:") + service.ReplacerInfPaths()[0].ToNarrow().GetString());
}

TEST_F(ReplacerTrigger, NothingStartsWithoutAQualifyingDeviceASessionOrATrustedReplacer)
{
    WriteCandidate(u"TessmendCandidates", u"USB\\VID_0ABC&PID_00C4", "/tolvar.inf");
    ASSERT_FALSE(host.Plug("0abc 00c4 O1").empty()) << "on our own driver";
    {
        Tesswatch service;
        service.OnStart();
        service.ScanInterfaces(KSCATEGORY_AUDIO, false);
        EXPECT_EQ(Logged("Replacing class driver"), 0u) << "our own driver: nothing written";
    }
    ASSERT_FALSE(host.Plug("0abc 00c4 G1 driver=usbaudio").empty());

    struct Case
    {
        const char* Name;
        std::function<void()> Arrange;
        std::string Logged;
    } cases[] = {
        {"no session", [] { TestSupport::SetConsoleSession(nullptr); },
         "LaunchAppInActiveConsoleSessionElevated(): no active session (0xFFFFFFFF)"},
        {"session 0", [] { TestSupport::SetConsoleSession("0"); },
         "LaunchAppInActiveConsoleSessionElevated(): no active session (0x00000000)"},
        {"unsigned", [&] { fs::remove(replacer + ".sig"); },
         "LaunchAppInActiveConsoleSessionElevated(): signature verification failed for file " + folder +
             "\\\\Tessmend"},
        {"tampered", [&] { std::ofstream(replacer, std::ios::app) << "x"; },
         "LaunchAppInActiveConsoleSessionElevated(): signature verification failed for file " + folder +
             "\\\\Tessmend"},
        {"missing", [&] { fs::remove(replacer); }, "Tessmend does not exist (" + folder + "\\\\Tessmend)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        size_t before = Logged(c.Logged);
        Tesswatch service;
        service.OnStart();
        service.ScanInterfaces(KSCATEGORY_AUDIO, false);
        EXPECT_GT(Logged(c.Logged), before);
        EXPECT_TRUE(Starts().empty());
        TestSupport::SetConsoleSession("1");
        Sign();
    }
}

TEST_F(ReplacerTrigger, FunctionWithoutADriverStartsTheReplacerWithTheCandidateWhole)
{
    const std::string inf = "/opt/drivers/tolvar.inf";
    WriteCandidate(u"DriverNotBoundCandidates", u"USB\\VID_0ABC&PID_00C4&MI_02", inf);
    ASSERT_FALSE(host.Plug("0abc 00c4 N1 2 driver=none").empty());
    Tesswatch service;
    service.OnStart(); // the USB devices are scanned at start
    ASSERT_TRUE(TestSupport::Eventually([] { return Starts().size() == 1; }));
    EXPECT_EQ(Starts()[0].Arguments, (std::vector<std::string>{replacer, "/hardwareid:usb\\vid_0abc&pid_00c4&mi_02",
                                                               "/infpath:" + inf, "/drivernotbound"}));
}

void SetUpdateValue(const char16_t* below, const char16_t* name, const VX::Variant& value)
{
    VX::StringW path(Tesslink::kDriverKeyPath);
    path += u"\\FirmwareUpdate";
    path += below;
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, path, 0);
    ASSERT_EQ(key.SetValue(VX::StringW(name), value), S_OK);
}

VX::Variant Text(const char* text)
{
    VX::Variant value;
    value.SetString(text);
    return value;
}

VX::Variant Number(int32_t number)
{
    VX::Variant value;
    value.SetInt32(number);
    return value;
}

VX::Variant Flag(bool set)
{
    VX::Variant value;
    value.SetBool(set);
    return value;
}

TEST_F(ReplacerTrigger, FirmwareWatcherStartsTheUpdaterOnceAtATime)
{
    const char16_t* watched = u"\\DeviceNeedsFirmwareUpdate";
    SetValue(VX::StringW(Tesslink::kDriverKeyPath), u"SoftwarePath", folder, 0);
    SetValue(VX::StringW(Tesslink::kDriverKeyPath), u"FirmwareUpdater", "Tessmend", 0);
    const std::string device = "\\\\?\\usb#vid_1a2b&pid_00c4#u1 \"x\"";
    const std::string image = "/opt/tolvar/firmware \"2\".img";
    SetUpdateValue(watched, u"FirmwareUpdateDevicePath", Text(device.c_str()));
    SetUpdateValue(watched, u"", Flag(false));
    SetUpdateValue(u"", u"DFUTimeEstimate", Number(120));
    SetUpdateValue(u"", u"ImagePath", Text(image.c_str()));
    SetUpdateValue(u"", u"FirmwareUpdateVersion", Text("2.1 -START_UPDATE_AUTOMATICALLY"));
    VX::RCPtr<LFirmwareUpdateRegistryWatcher> watcher(new LFirmwareUpdateRegistryWatcher);
    watcher->Initialize();

    // First what starts nothing (with the flag false, the watcher's own runs start nothing
    // either): the automatic start only above 0; a flag set false; no session; a missing
    // value.
    struct Case
    {
        const char* Name;
        VX::Variant Automatic;
        bool Given;
    } cases[] = {
        {"automatic 0", Number(0), false},
        {"automatic -1", Number(-1), false},
        {"automatic unreadable", Text("yes"), false},
        {"automatic 1", Number(1), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        SetUpdateValue(u"", u"DFUStartUpdateAutomatically", c.Automatic);
        std::vector<std::string> arguments;
        ASSERT_EQ(watcher->UpdaterArguments(arguments), S_OK);
        EXPECT_EQ(arguments.back() == "-START_UPDATE_AUTOMATICALLY", c.Given);
    }
    EXPECT_FALSE(watcher->CheckTrigger());
    TestSupport::SetConsoleSession(nullptr);
    EXPECT_EQ(watcher->LaunchUpdater(), S_OK) << "no session: nothing starts, nothing is written";
    TestSupport::SetConsoleSession("1");
    VX::StringW update(Tesslink::kDriverKeyPath);
    update += u"\\FirmwareUpdate";
    VX::LRegistryKey(VX::LRegistryKey::LocalMachine, update, 0).DeleteValue(VX::StringW(u"DFUTimeEstimate"));
    EXPECT_EQ(watcher->LaunchUpdater(), E_FAIL);
    SetUpdateValue(u"", u"DFUTimeEstimate", Number(120));

    // The request: one start with exactly these arguments.
    Hold();
    SetUpdateValue(watched, u"", Flag(true));
    ASSERT_TRUE(TestSupport::Eventually([] { return Starts().size() == 1; }));
    Started started = Starts()[0];
    EXPECT_EQ(started.Arguments, (std::vector<std::string>{replacer, "-DEVICE_PATH=" + device,
                                                           "-UPDATE_TIME_ESTIMATE=120", "-FIRMWARE_IMAGE_NAME=" + image,
                                                           "-FIRMWARE_UPDATE_VERSION=2.1 -START_UPDATE_AUTOMATICALLY",
                                                           "-START_UPDATE_AUTOMATICALLY"}));
    EXPECT_TRUE(started.SessionLeader);

    // While it runs, a change starts none; after it exited, the next one starts it again.
    watcher->Run(nullptr);
    Release();
    EXPECT_EQ(Starts().size(), 1u);
    ASSERT_TRUE(TestSupport::Eventually([&] {
        if (Starts().size() < 2)
            watcher->Run(nullptr);
        return Starts().size() >= 2;
    }));
    EXPECT_EQ(Starts()[1].Arguments, started.Arguments);

    watcher->Stop();
    EXPECT_FALSE(watcher->CheckTrigger()) << "the key is closed";
}

// A watcher released without Stop: the last release stops its thread and frees it.
TEST_F(ReplacerTrigger, AFirmwareWatcherReleasedWithoutStopEndsItsThreadAndGoes)
{
    struct ObservedWatcher : LFirmwareUpdateRegistryWatcher
    {
        explicit ObservedWatcher(std::atomic<bool>* gone) : mGone(gone) {}
        ~ObservedWatcher() override { *mGone = true; }
        std::atomic<bool>* mGone;
    };
    // The process's threads by id: counting them would race a thread of the first watcher that
    // is still on its way out.
    auto threads = [] {
        std::set<std::string> ids;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ids.insert(task.path().filename().string());
        return ids;
    };
    // The registry's change watching runs on a thread of the process's own, started once.
    VX::RCPtr<LFirmwareUpdateRegistryWatcher> first(new LFirmwareUpdateRegistryWatcher);
    first->Initialize();
    first->Stop();
    first = nullptr;
    const std::set<std::string> before = threads();
    std::atomic<bool> gone{false};
    std::vector<std::string> started;
    {
        VX::RCPtr<LFirmwareUpdateRegistryWatcher> watcher(new ObservedWatcher(&gone));
        watcher->Initialize();
        for (const std::string& id : threads())
            if (!before.count(id))
                started.push_back(id);
        EXPECT_FALSE(started.empty()) << "the watcher's thread runs";
    }
    EXPECT_TRUE(gone) << "the released watcher is still held";
    EXPECT_TRUE(TestSupport::Eventually([&] {
        const std::set<std::string> now = threads();
        return std::none_of(started.begin(), started.end(), [&](const std::string& id) { return now.count(id); });
    })) << "its thread still runs";
}
}
