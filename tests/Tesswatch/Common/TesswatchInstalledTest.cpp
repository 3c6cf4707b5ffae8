// The device monitor of a signed installation, run as root in the foreground beside a device
// host in stepped mode: plugging a pedal records it and starts its server from the installation
// with the device's id, unplugging marks it detached, SIGTERM detaches every instance; a server
// that fails the trust check is never started; and who reaches the records and the server. A
// pedal on the generic audio driver, or a composite pedal whose function has no driver, gets
// the installed driver replacer, which is held at its start to be looked at, then puts our
// driver on it: the pedal is recorded and gets its server.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Processes/Modules.h"
#include "Platform/Service/ConsoleSessions.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Service/TrustFiles.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/Tesswatch/Common/RecordAccess.h"
#include "tests/support/VariantValues.h"
#include "tests/Tesswatch/Common/ConsoleSessionFile.h"
#include "tests/support/Eventually.h"
#include "tests/support/ExecHold.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <functional>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using TestSupport::ProgramResult;
using TestSupport::RunProgram;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The processes running the program file `program`, with their arguments.
std::vector<std::pair<int, std::vector<std::string>>> ProcessesOf(const std::string& program)
{
    std::vector<std::pair<int, std::vector<std::string>>> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr)
    {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::string folder = std::string("/proc/") + entry->d_name;
        char target[4096];
        ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0 || std::string(target, static_cast<size_t>(length)) != program)
            continue;
        std::vector<std::string> arguments;
        std::string line = ReadFile(folder + "/cmdline");
        for (size_t at = 0; at < line.size();)
        {
            size_t end = line.find('\0', at);
            arguments.push_back(line.substr(at, end - at));
            at = end == std::string::npos ? line.size() : end + 1;
        }
        found.emplace_back(std::atoi(entry->d_name), arguments);
    }
    if (proc)
        closedir(proc);
    return found;
}

std::string IdOf(uint8_t number)
{
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    return "DeviceID" + std::string(VX::BytesToHex32(&product).GetString()) +
           VX::StringW(RecordAccess::InstanceName(number).c_str()).ToNarrow().GetString();
}

// The socket of one of the server's pipes ('S' requests); pipe names ignore case and are kept
// in lower case.
std::string PipeFile(char kind, uint8_t number)
{
    std::string name = kind + IdOf(number);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Platform::RunFolder() + "/pipe/" + name;
}

bool Attached(uint8_t number)
{
    std::optional<RecordAccess::Record> record = RecordAccess::ReadRecord(number);
    return record && record->attached;
}

// How many times the event log holds `text`.
size_t LogCount(const std::string& text)
{
    std::string log = ReadFile(Platform::EventLogFile());
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

bool LogHolds(const std::string& text)
{
    return LogCount(text) > 0;
}

// Whether any delivery to the client held the value.
bool Delivered(TestSupport::CallbackLog& log, int32_t id, const VX::Variant& value)
{
    for (const std::vector<TestSupport::Item>& delivery : log.WaitFor(0, 0))
        for (const TestSupport::Item& item : delivery)
            if (item.id == id && item.value == value)
                return true;
    return false;
}

// The client library of the installation, loaded as a program loads it; it stays loaded to the
// end of the process, as in a program.
struct ClientLibrary
{
    explicit ClientLibrary(const std::string& path)
    {
        std::u16string wide(path.begin(), path.end());
        HMODULE library = LoadLibraryW(wide.c_str());
        EXPECT_NE(library, nullptr) << path;
        if (!library)
            return;
        FindDevices = reinterpret_cast<decltype(FindDevices)>(GetProcAddress(library, "ZVDK_FindDevices"));
        ConnectDevice = reinterpret_cast<decltype(ConnectDevice)>(GetProcAddress(library, "ZVDK_ConnectDevice"));
        SetParamValue = reinterpret_cast<decltype(SetParamValue)>(GetProcAddress(library, "ZVDK_SetParamValue"));
        ReleaseAll = reinterpret_cast<decltype(ReleaseAll)>(GetProcAddress(library, "ZVDK_ReleaseAll"));
    }
    bool Bound() const { return FindDevices && ConnectDevice && SetParamValue && ReleaseAll; }

    decltype(&ZVDK_FindDevices) FindDevices = nullptr;
    decltype(&ZVDK_ConnectDevice) ConnectDevice = nullptr;
    decltype(&ZVDK_SetParamValue) SetParamValue = nullptr;
    decltype(&ZVDK_ReleaseAll) ReleaseAll = nullptr;
};

// A user id that no account holds.
uid_t UnusedUid()
{
    uid_t uid = 61000;
    while (getpwuid(uid))
        ++uid;
    return uid;
}

// Every start of the driver replacer, held at its first instruction from before the service
// runs; the service is started with a display in its environment, which nothing it starts may
// see.
class TesswatchInstalled : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root signs the installation and runs the service";
        ASSERT_FALSE(prefix.empty());
        ProgramResult installed = RunProgram(prefix + "/bin/tolvar-setup", {"install", "--prefix", prefix});
        ASSERT_EQ(installed.ExitCode, 0) << installed.Errors;
        replacerStarts = std::make_unique<TestSupport::ExecHold>(replacer);
        ASSERT_TRUE(replacerStarts->Watching());
        host = std::make_unique<TestSupport::DeviceHostProcess>(prefix + "/bin/tolvar-devhost",
                                                                std::vector<std::string>{"--stepped"});
        ASSERT_EQ(host->FirstLine(), "ready");
        setenv("DISPLAY", ":61", 1);
        setenv("XAUTHORITY", "/root/.Xauthority", 1);
        StartService();
    }
    void StartService()
    {
        service = std::make_unique<TestSupport::ChildProcess>(software + "/Tesswatch", std::vector<std::string>{});
        SERVICE_STATUS status{};
        ASSERT_TRUE(TestSupport::Eventually([&] {
            return Platform::SendServiceControl(u"Tolvar X Tesswatch", SERVICE_CONTROL_INTERROGATE, 0, nullptr, 0,
                                                &status) == ERROR_SUCCESS &&
                   status.dwCurrentState == SERVICE_RUNNING;
        }));
    }
    // The service stopped and started again with a user logged on at the console: a logon it
    // saw only as a pedal arrived would scan the audio interfaces too, and start the replacer a
    // second time.
    void RestartServiceInSession()
    {
        ASSERT_EQ(kill(service->Pid(), SIGTERM), 0);
        ASSERT_EQ(service->WaitForExit(30000), 0);
        TestSupport::SetConsoleSession("1");
        StartService();
    }
    void TearDown() override
    {
        unsetenv("DISPLAY");
        unsetenv("XAUTHORITY");
        replacerStarts.reset();
        service.reset();
        // The servers the service started outlive it while their device is there.
        for (const auto& [pid, arguments] : ProcessesOf(server))
            kill(pid, SIGKILL);
        host.reset();
    }

    std::string Plug(const std::string& serial)
    {
        std::string instance = host->Plug("1a2b 00c4 " + serial);
        EXPECT_FALSE(instance.empty()) << serial;
        return instance;
    }
    static std::u16string PathOf(const std::string& instance) { return TestSupport::ControlInterfacePath(instance); }
    bool ServerRunsFor(uint8_t number)
    {
        for (const auto& [pid, arguments] : ProcessesOf(server))
            if (arguments == std::vector<std::string>{server, "DeviceID=" + IdOf(number)})
                return true;
        return false;
    }

    // The next start of the replacer: held, with these arguments after its own path, as root,
    // leading a session of its own without a terminal, and with nothing in its environment but
    // the machine root, the access group and the locale.
    TestSupport::HeldProcess ExpectReplacerStarted(const std::vector<std::string>& arguments)
    {
        std::optional<TestSupport::HeldProcess> held = replacerStarts->Next(30000);
        if (!held)
        {
            ADD_FAILURE() << "the replacer did not start\n" << ReadFile(Platform::EventLogFile());
            return {};
        }
        std::vector<std::string> expected{replacer};
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(held->Arguments, expected);
        EXPECT_EQ(held->User, 0u);
        EXPECT_EQ(held->Session, held->Pid);
        EXPECT_EQ(held->Terminal, 0);
        for (const std::string& variable : held->Environment)
            EXPECT_TRUE(variable.rfind("TOLVAR_ROOT=", 0) == 0 || variable.rfind("TOLVAR_ACCESS_GROUP=", 0) == 0 ||
                        variable.rfind("LANG", 0) == 0 || variable.rfind("LC_", 0) == 0)
                << variable;
        EXPECT_NE(
            std::find(held->Environment.begin(), held->Environment.end(), "TOLVAR_ROOT=" + Platform::MachineRoot()),
            held->Environment.end());
        return *held;
    }

    // The instance recorded attached at the control interface of `instance`, with its server
    // from the installation running and its request pipe there.
    void ExpectRecordedWithItsServer(uint8_t number, const std::string& instance)
    {
        ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(number); })) << ReadFile(Platform::EventLogFile());
        EXPECT_EQ(RecordAccess::ReadRecord(number)->lastPath, PathOf(instance));
        EXPECT_TRUE(TestSupport::Eventually([&] { return ServerRunsFor(number); }));
        EXPECT_TRUE(TestSupport::Eventually([&] { return std::filesystem::exists(PipeFile('S', number)); }));
    }

    // A client of the installed library finds the pedal attached, connects to the server the
    // service started, sets the rate and hears of it as the host's clock runs.
    void SetRateThroughTheServer(ClientLibrary& zvdk, TestSupport::CallbackLog& log)
    {
        ASSERT_TRUE(zvdk.Bound());
        GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
        VX::Variant list;
        ASSERT_EQ(zvdk.FindDevices(&product, 1, &list), 0);
        ASSERT_EQ(list.GetArraySize(), 1u);
        VX::Variant device;
        list.GetArrayElement(0, device);
        ASSERT_EQ(zvdk.ConnectDevice(&device, &TestSupport::CallbackLog::Callback, &log), 0) << "attached: claimed";
        VX::ParamDescriptor rate{4, VX::Variant()};
        VX::Variant hz = TestSupport::Double(48000.0);
        ASSERT_EQ(zvdk.SetParamValue(&device, &rate, &hz), 0);
        EXPECT_TRUE(TestSupport::Eventually([&] {
            host->Step(10000);
            return Delivered(log, 4, hz);
        }));
        EXPECT_EQ(ProcessesOf(server).size(), 1u) << "the library used the server the service started";
    }

    // First: each case installs into an empty machine, and finds no records, registry values or
    // log of an earlier one.
    TestSupport::CaseMachineRoot root;
    const std::string prefix = TestSupport::InstalledPrefix();
    const std::string software = TestSupport::InstalledSoftwareFolder();
    const std::string server = software + "/Tesshub";
    const std::string replacer = software + "/Tessmend";
    const std::string manifest = software + "/VarnethTolvarX.manifest";
    std::unique_ptr<TestSupport::ExecHold> replacerStarts;
    std::unique_ptr<TestSupport::DeviceHostProcess> host;
    std::unique_ptr<TestSupport::ChildProcess> service;
};

TEST_F(TesswatchInstalled, PluggingRecordsThePedalAndStartsItsServer)
{
    std::string first = Plug("E1");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1); }));
    std::optional<RecordAccess::Record> record = RecordAccess::ReadRecord(1);
    EXPECT_EQ(record->lastPath, PathOf(first));
    EXPECT_TRUE(RecordAccess::Read(RecordAccess::InstancePath(1), u"LastAttachTime"));
    auto name = RecordAccess::Read(RecordAccess::InstancesPath().Mid(0, RecordAccess::InstancesPath().GetLength() - 10),
                                   u"HardwareName");
    ASSERT_TRUE(name);
    EXPECT_STREQ(name->GetStringPtr(), "Tolvar X");

    // The installation's server, with the device's id, its pipes there before anyone asks.
    ExpectRecordedWithItsServer(1, first);
    EXPECT_TRUE(TestSupport::Eventually([&] {
        auto initialized = RecordAccess::Read(RecordAccess::InstancePath(1), u"Initialized");
        return initialized && initialized->GetBool();
    })) << "the server took the instance";

    ClientLibrary zvdk(software + "/libTesslink.so");
    TestSupport::CallbackLog log;
    SetRateThroughTheServer(zvdk, log);
    EXPECT_FALSE(replacerStarts->Next(0)) << "the pedal on our driver needs no replacer";

    // A second pedal while the first is attached gets instance 2 and a server of its own.
    std::string second = Plug("E2");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(2); }));
    EXPECT_EQ(RecordAccess::ReadRecord(2)->lastPath, PathOf(second));
    EXPECT_TRUE(TestSupport::Eventually([&] { return ServerRunsFor(2); }));

    // Unplugged: detached, no longer initialised, the time of it written.
    EXPECT_EQ(host->Ask("unplug " + first).substr(0, 2), "ok");
    // Written in this order: Attached, Initialized, LastDetachTime.
    ASSERT_TRUE(TestSupport::Eventually(
        [&] { return RecordAccess::Read(RecordAccess::InstancePath(1), u"LastDetachTime").has_value(); }));
    EXPECT_FALSE(Attached(1));
    EXPECT_FALSE(RecordAccess::ReadRecord(1)->initialized);
    VX::Variant no;
    no.SetBool(false);
    EXPECT_TRUE(TestSupport::Eventually([&] { return Delivered(log, -2, no); })) << "the client is told";
    EXPECT_EQ(zvdk.ReleaseAll(), 0);

    // Plugged again: instance 1 once more.
    EXPECT_EQ(Plug("E1"), first);
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1); }));
    EXPECT_FALSE(RecordAccess::ReadRecord(3));

    // SIGTERM: every instance of the pedal detached, another product's left alone.
    RecordAccess::Write(1, {u"elsewhere", true, true}, 0x00C5);
    ASSERT_EQ(kill(service->Pid(), SIGTERM), 0);
    EXPECT_EQ(service->WaitForExit(30000), 0);
    EXPECT_FALSE(Attached(1));
    EXPECT_FALSE(Attached(2));
    EXPECT_TRUE(RecordAccess::ReadRecord(1, 0x00C5)->attached);
}

TEST_F(TesswatchInstalled, AServerThatFailsTheTrustCheckIsNeverStarted)
{
    // The installation's signature, named after this machine root's key.
    Platform::PublicKey key;
    std::string reason;
    ASSERT_TRUE(Platform::ReadPublicKey(Platform::MachineRoot() + "/trusted-keys/installation.pub", &key, &reason))
        << reason;
    const std::string signature = Platform::KeySignaturePath(server, key);
    const std::string good = Platform::MachineRoot() + "/Tesshub.good";
    std::filesystem::copy_file(server, good);
    std::filesystem::copy_file(signature, good + ".sig");
    // A library the server loads from the installation folder.
    const std::string library = software + "/libplatform_core.so";
    auto restore = [&] {
        std::filesystem::remove(server);
        std::filesystem::remove(server + ".sig");
        std::filesystem::copy_file(good, server);
        std::filesystem::copy_file(good + ".sig", signature, std::filesystem::copy_options::overwrite_existing);
        chmod(server.c_str(), 0755);
        chmod(software.c_str(), 0755);
        chmod(library.c_str(), 0755);
    };
    // The installation is the process's, there for the later cases too.
    struct RestoredAtTheEnd
    {
        std::function<void()> restore;
        ~RestoredAtTheEnd() { restore(); }
    } restoredAtTheEnd{restore};
    const std::string otherKey = Platform::MachineRoot() + "/other";
    ASSERT_EQ(RunProgram(prefix + "/bin/tolvar-sign", {"new-key", otherKey + ".key", otherKey + ".pub"}).ExitCode, 0);

    struct Case
    {
        const char* Name;
        std::function<void()> Spoil;
    } cases[] = {
        {"unsigned", [&] { std::filesystem::remove(signature); }},
        {"tampered", [&] { std::ofstream(server, std::ios::app) << "x"; }},
        {"wrongly keyed",
         [&] {
             std::filesystem::remove(signature);
             EXPECT_EQ(RunProgram(prefix + "/bin/tolvar-sign", {"sign", otherKey + ".key", server}).ExitCode, 0);
         }},
        {"group-writable", [&] { chmod(server.c_str(), 0775); }},
        {"symlinked",
         [&] {
             std::filesystem::remove(server);
             std::filesystem::create_symlink(good, server);
         }},
        {"in a folder the group can change", [&] { chmod(software.c_str(), 0775); }},
        {"loading a library the group can change", [&] { chmod(library.c_str(), 0775); }},
    };
    int serial = 0;
    for (const Case& c : cases)
    {
        restore();
        c.Spoil();
        std::string instance = Plug("T" + std::to_string(++serial));
        ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1); })) << c.Name;
        EXPECT_TRUE(TestSupport::Eventually([&] {
            // The log keeps each entry on one line, its backslashes doubled.
            return LogHolds("LaunchApp(): signature verification failed for file " + software + "\\\\Tesshub");
        })) << c.Name
            << ReadFile(Platform::EventLogFile());
        EXPECT_FALSE(ServerRunsFor(1)) << c.Name;
        EXPECT_TRUE(ProcessesOf(good).empty()) << c.Name;
        EXPECT_EQ(host->Ask("unplug " + instance).substr(0, 2), "ok");
        ASSERT_TRUE(TestSupport::Eventually([&] { return !Attached(1); })) << c.Name;
        std::ofstream(Platform::EventLogFile(), std::ios::trunc);
    }
}

// A member of the access group cannot name the server in the registry (root alone writes the
// machine's part); and another signed program named there (root's own mistake, or what an older
// installation let a member write) starts nothing in the server's place.
TEST_F(TesswatchInstalled, AnotherSignedProgramNamedAsTheServerIsNeverStarted)
{
    gid_t group;
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 03750), 0);
    auto name = [] {
        VX::LRegistryKey driver(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
        VX::Variant program;
        program.SetString("Tessmend");
        return driver.SetValue(VX::StringW(u"DriverInterface"), program) == S_OK;
    };
    pid_t member = fork();
    if (member == 0)
    {
        if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(UnusedUid()) != 0)
            _exit(255);
        _exit(name() ? 0 : 1);
    }
    int waited = 0;
    ASSERT_EQ(waitpid(member, &waited, 0), member);
    EXPECT_TRUE(WIFEXITED(waited) && WEXITSTATUS(waited) == 1) << "the member wrote the registry";
    ASSERT_TRUE(name());

    Plug("M1");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1); }));
    EXPECT_TRUE(TestSupport::Eventually([&] {
        return LogHolds("LaunchApp(): signature verification failed for file " + software +
                        "\\\\Tessmend: " + replacer + ": signed as Tessmend, not as Tesshub");
    })) << ReadFile(Platform::EventLogFile());
    EXPECT_FALSE(replacerStarts->Next(0).has_value()) << "the replacer started as the server";
    EXPECT_FALSE(ServerRunsFor(1));
}

// In a child under another account: 0 when the instance record can be read and written and
// the server's request pipe connected to, else the bits of the steps that failed.
int ReachAs(uid_t uid, bool inAccessGroup, const std::string& idString)
{
    gid_t group = 0;
    if (inAccessGroup && !Platform::AccessGroupId(&group))
        return 64;
    pid_t child = fork();
    if (child == 0)
    {
        gid_t groups[] = {group};
        if (setgroups(inAccessGroup ? 1 : 0, groups) != 0 || setgid(inAccessGroup ? group : uid) != 0 ||
            setuid(uid) != 0)
            _exit(255);
        int failed = 0;
        VX::LRegistryKey instance(VX::LRegistryKey::LocalMachine, RecordAccess::InstancePath(1), 0);
        // Writes are root's (a member's name for the instance goes through the server).
        VX::VariantEx path;
        if (instance.GetValue(VX::StringW(u"LastPath"), path) != S_OK)
            failed |= 1;
        VX::Variant name;
        name.SetString("mine");
        if (instance.SetValue(VX::StringW(u"UserDefinedName"), name) != S_OK)
            failed |= 2;
        std::u16string pipe = u"\\\\.\\pipe\\S" + std::u16string(idString.begin(), idString.end());
        WaitNamedPipeW(pipe.c_str(), 5000);
        HANDLE connection =
            CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (connection == INVALID_HANDLE_VALUE)
            failed |= 4;
        else
            CloseHandle(connection);
        _exit(failed);
    }
    int waited = 0;
    if (waitpid(child, &waited, 0) != child || !WIFEXITED(waited))
        return 128;
    return WEXITSTATUS(waited);
}

TEST_F(TesswatchInstalled, TheAccessGroupReachesRecordsAndServerAndNobodyElse)
{
    gid_t group;
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 0755), 0);
    Plug("A1");
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1); }));
    ASSERT_TRUE(TestSupport::Eventually([&] { return std::filesystem::exists(PipeFile('S', 1)); }));
    uid_t uid = UnusedUid();
    EXPECT_EQ(ReachAs(uid, true, IdOf(1)), 2) << "a member of the access group reads and connects, and writes nothing";
    EXPECT_EQ(ReachAs(uid, false, IdOf(1)), 1 | 2 | 4) << "an account outside it";
}

TEST_F(TesswatchInstalled, APedalOnTheGenericAudioDriverGetsOurDriverThroughTheInstalledReplacer)
{
    ASSERT_NO_FATAL_FAILURE(RestartServiceInSession());
    std::string instance = Plug("R1 driver=usbaudio");
    TestSupport::HeldProcess started = ExpectReplacerStarted({"/vid:6699", "/pid:196", "/infpath:" + manifest});
    EXPECT_TRUE(LogHolds("Replacing class driver for Vid: 0x00001A2B Pid: 0x000000C4 using INF " + manifest));
    replacerStarts->Release(started);

    // The replacer rebinds the pedal: our control filter arrives, is recorded and gets its server.
    ExpectRecordedWithItsServer(1, instance);
    ClientLibrary zvdk(software + "/libTesslink.so");
    TestSupport::CallbackLog log;
    SetRateThroughTheServer(zvdk, log);
    EXPECT_TRUE(LogHolds("DiInstallDevice succeeded"));
    EXPECT_FALSE(replacerStarts->Next(0)) << "started once";
    EXPECT_EQ(zvdk.ReleaseAll(), 0);
}

TEST_F(TesswatchInstalled, WithoutASessionTheReplacementWaitsForTheLogon)
{
    TestSupport::SetConsoleSession(nullptr);
    std::string instance = Plug("W1 driver=usbaudio");
    ASSERT_TRUE(TestSupport::Eventually([] {
        return LogHolds("LaunchAppInActiveConsoleSessionElevated(): no active session (0xFFFFFFFF)");
    })) << ReadFile(Platform::EventLogFile());
    EXPECT_FALSE(replacerStarts->Next(0));
    EXPECT_FALSE(Attached(1));

    // The logon rescans the audio interfaces.
    TestSupport::SetConsoleSession("1");
    replacerStarts->Release(ExpectReplacerStarted({"/vid:6699", "/pid:196", "/infpath:" + manifest}));
    ExpectRecordedWithItsServer(1, instance);
    EXPECT_FALSE(replacerStarts->Next(0)) << "started once";
}

// A member of the access group shares the run folder: a session id it writes there, where the
// session file once lay, or tries to write beside the services' sockets, is no console session,
// and the pedal on the generic audio driver gets no replacer for it.
TEST_F(TesswatchInstalled, ASessionAMemberWritesStartsNoReplacer)
{
    gid_t group;
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    TestSupport::SetConsoleSession(nullptr);
    Plug("N1 driver=usbaudio");
    ASSERT_TRUE(TestSupport::Eventually([] {
        return LogHolds("LaunchAppInActiveConsoleSessionElevated(): no active session (0xFFFFFFFF)");
    })) << ReadFile(Platform::EventLogFile());

    pid_t member = fork();
    if (member == 0)
    {
        if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(UnusedUid()) != 0)
            _exit(255);
        // Where the member may write (a run folder the group may write), what it writes is not
        // believed; the session file's own folder is root's alone.
        std::ofstream(Platform::RunFolder() + "/session") << "1\n";
        bool refused = !std::ofstream(Platform::ConsoleSessionFile());
        _exit(refused ? 0 : 1);
    }
    int waited = 0;
    ASSERT_EQ(waitpid(member, &waited, 0), member);
    ASSERT_TRUE(WIFEXITED(waited) && WEXITSTATUS(waited) == 0) << "the member wrote the session file";

    // A pedal on our driver plugged after the write is handled after whatever the write set off
    // (a replacer held at its start would hold it up): the pedal on the generic driver was not
    // looked at again.
    Plug("N2");
    auto replacing = [] { return LogCount("Replacing class driver"); };
    ASSERT_TRUE(TestSupport::Eventually([&] { return Attached(1) || replacing() > 1; }));
    EXPECT_EQ(replacing(), 1u) << "the member's session counted\n" << ReadFile(Platform::EventLogFile());
    EXPECT_FALSE(replacerStarts->Next(0).has_value()) << "the replacer started for the member's session";
}

TEST_F(TesswatchInstalled, ACompositePedalsFunctionWithoutADriverGetsOurDriver)
{
    // Whoever lists a not-bound candidate lists it for the service and for the replacer; the
    // service reads its lists at start.
    const std::u16string function = u"USB\\VID_1A2B&PID_00C4&MI_00";
    const std::u16string replacerList =
        u"Software\\Kestrin\\Audio\\Drivers\\{b236854b-ad12-4738-8957-310027b8f57e}\\DriverNotBoundCandidates";
    for (const std::u16string& list :
         {std::u16string(Tesslink::kDriverKeyPath) + u"\\DriverNotBoundCandidates", replacerList})
    {
        VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, VX::StringW(list.c_str()), 0);
        VX::Variant path;
        path.SetString(manifest.c_str());
        ASSERT_EQ(key.SetValue(VX::StringW(function.c_str()), path), S_OK);
    }
    ASSERT_NO_FATAL_FAILURE(RestartServiceInSession());

    std::string instance = Plug("C1 0 driver=none");
    replacerStarts->Release(
        ExpectReplacerStarted({"/hardwareid:usb\\vid_1a2b&pid_00c4&mi_00", "/infpath:" + manifest, "/drivernotbound"}));
    ExpectRecordedWithItsServer(1, instance);
    auto struck = [&] {
        VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, VX::StringW(replacerList.c_str()), 0);
        VX::VariantEx value;
        return key.GetValue(VX::StringW(function.c_str()), value) != S_OK;
    };
    EXPECT_TRUE(TestSupport::Eventually(struck)) << "the replacer strikes its candidate";
    EXPECT_FALSE(replacerStarts->Next(0)) << "started once";
}
}
