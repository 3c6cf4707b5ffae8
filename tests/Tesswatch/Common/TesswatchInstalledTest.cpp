// The device monitor of a signed installation, run as root in the foreground beside a device
// host in stepped mode: plugging a pedal records it and starts its server from the installation
// with the device's id, unplugging marks it detached, SIGTERM detaches every instance; a server
// that fails the trust check is never started; and who reaches the records and the server.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Processes/Modules.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Tesslink/Common/HexText.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/Tesswatch/Common/RecordAccess.h"
#include "tests/support/VariantValues.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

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

bool LogHolds(const std::string& text)
{
    return ReadFile(Platform::EventLogFile()).find(text) != std::string::npos;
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
        host = std::make_unique<TestSupport::DeviceHostProcess>(prefix + "/bin/tolvar-devhost",
                                                                std::vector<std::string>{"--stepped"});
        ASSERT_EQ(host->FirstLine(), "ready");
        service = std::make_unique<TestSupport::ChildProcess>(software + "/Tesswatch", std::vector<std::string>{});
        SERVICE_STATUS status{};
        ASSERT_TRUE(TestSupport::Eventually([&] {
            return Platform::SendServiceControl(u"Tolvar X Tesswatch", SERVICE_CONTROL_INTERROGATE, 0, nullptr, 0,
                                                &status) == ERROR_SUCCESS &&
                   status.dwCurrentState == SERVICE_RUNNING;
        }));
    }
    void TearDown() override
    {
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

    const std::string prefix = TestSupport::InstalledPrefix();
    const std::string software = TestSupport::InstalledSoftwareFolder();
    const std::string server = software + "/Tesshub";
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
    ASSERT_TRUE(TestSupport::Eventually([&] { return ServerRunsFor(1); }));
    EXPECT_TRUE(TestSupport::Eventually([&] { return std::filesystem::exists(PipeFile('S', 1)); }));
    EXPECT_TRUE(TestSupport::Eventually([&] {
        auto initialized = RecordAccess::Read(RecordAccess::InstancePath(1), u"Initialized");
        return initialized && initialized->GetBool();
    })) << "the server took the instance";

    // A client of the installed library finds the pedal attached, connects to that server,
    // sets the rate and hears of it as the host's clock runs.
    ClientLibrary zvdk(software + "/libTesslink.so");
    ASSERT_TRUE(zvdk.Bound());
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::Variant list;
    ASSERT_EQ(zvdk.FindDevices(&product, 1, &list), 0);
    ASSERT_EQ(list.GetArraySize(), 1u);
    VX::Variant device;
    list.GetArrayElement(0, device);
    TestSupport::CallbackLog log;
    ASSERT_EQ(zvdk.ConnectDevice(&device, &TestSupport::CallbackLog::Callback, &log), 0) << "attached: claimed";
    VX::ParamDescriptor rate{4, VX::Variant()};
    VX::Variant hz = TestSupport::Double(48000.0);
    ASSERT_EQ(zvdk.SetParamValue(&device, &rate, &hz), 0);
    EXPECT_TRUE(TestSupport::Eventually([&] {
        host->Step(10000);
        return Delivered(log, 4, hz);
    }));
    EXPECT_EQ(ProcessesOf(server).size(), 1u) << "the library used the server the service started";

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
    const std::string good = Platform::MachineRoot() + "/Tesshub.good";
    std::filesystem::copy_file(server, good);
    std::filesystem::copy_file(server + ".sig", good + ".sig");
    auto restore = [&] {
        std::filesystem::remove(server);
        std::filesystem::copy_file(good, server);
        std::filesystem::copy_file(good + ".sig", server + ".sig", std::filesystem::copy_options::overwrite_existing);
        chmod(server.c_str(), 0755);
    };
    const std::string otherKey = Platform::MachineRoot() + "/other";
    ASSERT_EQ(RunProgram(prefix + "/bin/tolvar-sign", {"new-key", otherKey + ".key", otherKey + ".pub"}).ExitCode, 0);

    struct Case
    {
        const char* Name;
        std::function<void()> Spoil;
    } cases[] = {
        {"unsigned", [&] { std::filesystem::remove(server + ".sig"); }},
        {"tampered", [&] { std::ofstream(server, std::ios::app) << "x"; }},
        {"wrongly keyed",
         [&] {
             EXPECT_EQ(RunProgram(prefix + "/bin/tolvar-sign", {"sign", otherKey + ".key", server}).ExitCode, 0);
         }},
        {"group-writable", [&] { chmod(server.c_str(), 0775); }},
        {"symlinked",
         [&] {
             std::filesystem::remove(server);
             std::filesystem::create_symlink(good, server);
         }},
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

// In a child under another account: 0 when the instance record can be read and written and
// the server's request pipe connected to, else the bit of the first step that failed.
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
    EXPECT_EQ(ReachAs(uid, true, IdOf(1)), 0) << "a member of the access group";
    EXPECT_EQ(ReachAs(uid, false, IdOf(1)), 1 | 2 | 4) << "an account outside it";
}
}
