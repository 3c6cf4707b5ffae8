// The trust boundary of an installed system as a whole, tried as a member of the access group
// would against root's stack (the installation step, the device host, the service and the server
// it starts, the ASIO host with the driver and the client library, the driver replacer): every
// value of the machine's part of the store that root's programs read, every path under the
// machine root that they open, bind, connect to or write, and the files their command lines
// name. Nothing of the member's is loaded, started, followed or believed, every refusal says
// why, and every program goes on or ends in bounded time.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Files/ShellFolders.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Text/TextConversion.h"
#include "tests/Programs/Setup/RootsStack.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <stdio.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using TestSupport::ProcessesOf;
using TestSupport::ProgramResult;
using TestSupport::RootsStack;
using TestSupport::RunBounded;
using TestSupport::RunProgram;
namespace fs = std::filesystem;

const std::string kDrivers = R"(HKEY_LOCAL_MACHINE\\Software(\\WOW6432Node)?\\Kestrin\\Audio\\Drivers)";
const std::string kDriverKey = kDrivers + R"(\\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000\})";
const std::string kInstance = kDriverKey + R"(\\010203042B1A0000C4000000DECAFBAD\\Instances\\[0-9A-F]{32})";

// What the member would put in a value: plain data, or a file of its own that a root program
// would load or start.
enum class Naming
{
    Data,
    Folder,  // the installation folder: the member's, holding its library and program
    Library, // a library of the member's
    Program, // a program of the member's
};

// A value of the machine's part of the store that a root program reads, as the code reads it: its
// key and name (patterns of what the store's read trace shows; "*" is a key whose values are
// listed), and where a member would write it (the registry's own key path and name).
struct StoredValue
{
    const char* Reader;
    std::string Key;
    std::string Value;
    HKEY Root;
    std::u16string WriteKey;
    std::u16string WriteName;
    Naming Names = Naming::Data;
};

const std::u16string kWowDrivers = u"Software\\WOW6432Node\\Kestrin\\Audio\\Drivers";
const std::u16string kWowDriverKey = kWowDrivers + u"\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
const std::u16string kWowInstance =
    kWowDriverKey + u"\\010203042B1A0000C4000000DECAFBAD\\Instances\\00000000000000000000000000000001";

// Every value of the machine's part that a root program reads. A read that none of these
// patterns names fails the test: add it here, with where a member would write it.
const std::vector<StoredValue>& MachineValuesRootReads()
{
    static const std::vector<StoredValue> values = {
        {"installation, client library, ASIO driver, service", kDriverKey, "SoftwarePath", HKEY_LOCAL_MACHINE,
         kWowDriverKey, u"SoftwarePath", Naming::Folder},
        {"panel and ASIO driver: the client library", kDriverKey, "TesslinkLib", HKEY_LOCAL_MACHINE, kWowDriverKey,
         u"TesslinkLib", Naming::Library},
        {"client library and service: the server", kDriverKey, "DriverInterface", HKEY_LOCAL_MACHINE, kWowDriverKey,
         u"DriverInterface", Naming::Program},
        {"ASIO driver: the control panel", kDriverKey, "ControlPanelApp", HKEY_LOCAL_MACHINE, kWowDriverKey,
         u"ControlPanelApp", Naming::Program},
        {"service: the driver replacer", kDriverKey, "TessmendApp", HKEY_LOCAL_MACHINE,
         u"Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}", u"TessmendApp", Naming::Program},
        {"service: the firmware updater", kDriverKey, "FirmwareUpdater", HKEY_LOCAL_MACHINE, kWowDriverKey,
         u"FirmwareUpdater", Naming::Program},
        {"ASIO driver, service: the driver's name", kDriverKey, "DriverName", HKEY_LOCAL_MACHINE, kWowDriverKey,
         u"DriverName"},
        {"panel, installation: the product code", kDriverKey, "ProductCode", HKEY_LOCAL_MACHINE, kWowDriverKey,
         u"ProductCode"},
        {"service: the replacer's candidates", kDriverKey + R"(\\TessmendCandidates)", ".*", HKEY_LOCAL_MACHINE,
         kWowDriverKey + u"\\TessmendCandidates", u"USB\\VID_1A2B&PID_00C4"},
        {"service, replacer: the not-bound candidates", kDrivers + R"(\\\{[0-9a-f-]{36}\}\\DriverNotBoundCandidates)",
         ".*", HKEY_LOCAL_MACHINE, kWowDriverKey + u"\\DriverNotBoundCandidates", u"USB\\VID_1A2B&PID_00C4&MI_00"},
        {"service: the product's name", kDriverKey + R"(\\[0-9A-F]{32})", "HardwareName", HKEY_LOCAL_MACHINE,
         kWowDriverKey + u"\\010203042B1A0000C4000000DECAFBAD", u"HardwareName"},
        {"service, server, client library: an instance's record", kInstance,
         R"(\*|LastPath|Initialized|LastAttachTime|LastDetachTime|Version|Param[0-9]{5})", HKEY_LOCAL_MACHINE,
         kWowInstance, u"LastPath"},
        {"service, server, client library: an instance's flags and name", kInstance + R"(\\(Attached|UserDefinedName))",
         "", HKEY_LOCAL_MACHINE, kWowInstance + u"\\Attached", u""},
        {"service: the installer's settings backup", kDrivers + R"(\\SettingsBackup_\{[0-9a-f-]{36}\}(\\.*)?)", ".*",
         HKEY_LOCAL_MACHINE, kWowDrivers + u"\\SettingsBackup_{ba5441a1-713d-47bd-9ac1-0dcec9af1000}", u"Any"},
        {"service: the firmware update request", kDriverKey + R"(\\FirmwareUpdate(\\.*)?)", ".*", HKEY_LOCAL_MACHINE,
         kWowDriverKey + u"\\FirmwareUpdate", u"ImagePath"},
        {"panel: the installed version",
         R"(HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\\{[0-9A-F-]{36}\})",
         "DisplayName|DisplayVersion", HKEY_LOCAL_MACHINE,
         u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{E9653328-BD49-489F-8FEC-C7FAE6E8C997}",
         u"DisplayVersion"},
        {"ASIO host: the driver's class",
         R"(HKEY_CLASSES_ROOT\\CLSID\\\{BA5441A1-713D-47BD-9AC1-0DCEC9AF1000\}\\InprocServer32)", "|ThreadingModel",
         HKEY_CLASSES_ROOT, u"CLSID\\{BA5441A1-713D-47BD-9AC1-0DCEC9AF1000}\\InprocServer32", u"", Naming::Library},
        {"installation: the driver's class, whole",
         R"(HKEY_CLASSES_ROOT\\CLSID\\\{BA5441A1-713D-47BD-9AC1-0DCEC9AF1000\})", "", HKEY_CLASSES_ROOT,
         u"CLSID\\{BA5441A1-713D-47BD-9AC1-0DCEC9AF1000}", u""},
        {"service manager: the service's record", R"(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\.*)",
         ".*", HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services\\Tolvar X Tesswatch", u"ImagePath"},
        {"device host: the driver's keys", R"(HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\.*)", ".*",
         HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\DeviceClasses", u"Any"},
    };
    return values;
}

std::string Content(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The file of the store's read trace: what the machine's part gave root's programs.
std::vector<std::pair<std::string, std::string>> ReadsIn(const std::string& trace)
{
    std::vector<std::pair<std::string, std::string>> reads;
    std::ifstream file(trace);
    for (std::string line; std::getline(file, line);)
    {
        size_t tab = line.find('\t');
        reads.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return reads;
}

bool Listed(const std::pair<std::string, std::string>& read)
{
    for (const StoredValue& value : MachineValuesRootReads())
        if (std::regex_match(read.first, std::regex(value.Key, std::regex::icase)) &&
            std::regex_match(read.second, std::regex(value.Value, std::regex::icase)))
            return true;
    return false;
}

class MemberBoundary : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run root's stack and act as a member";
        if (!TestSupport::AccessGroupOfTest(&group))
            GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
        ASSERT_FALSE(prefix.empty());
        // The member's own folder, outside the machine root: its library and program, named as
        // the installation's are.
        ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
        for (const auto& [built, named] :
             {std::pair{std::string("libmember_payload.so"), std::string("libTesslink.so")},
              {"libmember_payload.so", "libTessasio.so"},
              {"member_payload_program", "Tesshub"},
              {"member_payload_program", "TolvarX"}})
        {
            fs::copy_file(TestSupport::BuiltFile(built), own + "/" + named);
            ASSERT_EQ(chmod((own + "/" + named).c_str(), 0755), 0);
            ASSERT_EQ(chown((own + "/" + named).c_str(), TestSupport::UnusedUid(), group), 0);
        }
        ASSERT_EQ(chown(own.c_str(), TestSupport::UnusedUid(), group), 0);
        // A file of root's alone outside the machine root, which a link would lead to.
        std::ofstream(victim) << "root's alone";
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        ProgramResult installed = Install();
        ASSERT_EQ(installed.ExitCode, 0) << installed.Errors;
    }

    ProgramResult Install() { return RunProgram(prefix + "/bin/tolvar-setup", {"install", "--prefix", prefix}); }

    // Whether anything of the member's ran, as whom.
    std::vector<std::string> MemberRuns() const
    {
        std::vector<std::string> marks;
        for (const auto& entry : fs::directory_iterator(own))
            if (entry.path().filename().string().rfind("ran-as-", 0) == 0)
                marks.push_back(entry.path().filename());
        return marks;
    }

    // The ASIO host streaming a second through the installed stack, as root.
    ProgramResult StreamAsRoot()
    {
        return RunBounded(120, {prefix + "/bin/tolvar-asiohost", "--stepped", "--seconds", "1"});
    }

    void TearDown() override
    {
        unsetenv("TOLVAR_TEST_MACHINE_READS");
        for (pid_t server : ProcessesOf(software + "/Tesshub", root.Path()))
            kill(server, SIGKILL);
    }

    gid_t group = 0;
    TestSupport::CaseMachineRoot root;
    const std::string prefix = TestSupport::InstalledPrefix();
    const std::string software = TestSupport::InstalledSoftwareFolder();
    const std::string own = root.Path() + ".member";
    const std::string victim = root.Path() + ".victim";
};

// Every value of the machine's part that root's programs read: the member writes none of them,
// every read is of a value the table lists, and a value naming a file of the member's (as an
// older installation let members write, or a careless hand) has nothing of the member's loaded
// or started by root, each refusal saying why.
TEST_F(MemberBoundary, RootReadsNoMachineValueAMemberWrote)
{
    // Every program started from here on traces its reads of the machine's part, beside the
    // machine root.
    const std::string trace = root.Path() + ".reads";
    ASSERT_EQ(setenv("TOLVAR_TEST_MACHINE_READS", "1", 1), 0);
    {
        RootsStack stack(prefix, software);
        ASSERT_TRUE(stack.Recorded) << "the service did not record the pedal";
        ProgramResult streamed = StreamAsRoot();
        EXPECT_EQ(streamed.ExitCode, 0) << streamed.Output << streamed.Errors;
        // No pedal on the generic driver: the replacer reads and finds nothing to do.
        RunBounded(
            60, {software + "/Tessmend", "/vid:6699", "/pid:196", "/infpath:" + software + "/VarnethTolvarX.manifest"});
    }
    ProgramResult again = RunBounded(60, {prefix + "/bin/tolvar-setup", "install", "--prefix", prefix});
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    unsetenv("TOLVAR_TEST_MACHINE_READS");
    std::vector<std::pair<std::string, std::string>> reads = ReadsIn(trace);
    EXPECT_GT(reads.size(), 10u) << "root's programs read nothing?";
    for (const auto& read : reads)
        EXPECT_TRUE(Listed(read)) << "a read of the machine's part that the table does not list: " << read.first
                                  << " \"" << read.second << "\" (add it, with where a member would write it)";

    // The member writes none of them (its own process: tolvar-reg, as a member runs it).
    ASSERT_EQ(chmod(root.Path().c_str(), 03750), 0);
    for (const StoredValue& value : MachineValuesRootReads())
    {
        std::string key = std::string(value.Root == HKEY_CLASSES_ROOT ? "HKCR\\" : "HKLM\\") +
                          Platform::Utf16ToUtf8(value.WriteKey.c_str(), value.WriteKey.size());
        ProgramResult written =
            RunProgram("/usr/bin/setpriv",
                       {"--reuid=" + std::to_string(TestSupport::UnusedUid()), "--regid=" + std::to_string(group),
                        "--groups=" + std::to_string(group), prefix + "/bin/tolvar-reg", "set", key,
                        Platform::Utf16ToUtf8(value.WriteName.c_str(), value.WriteName.size()), "sz", "mine"});
        EXPECT_NE(written.ExitCode, 0) << "the member wrote what root reads for " << value.Reader;
    }

    // Values naming the member's files, written where the member could not: the ASIO host as
    // root loads neither the member's driver nor its client library, and its client library
    // starts no server of the member's.
    auto set = [](HKEY root, const std::u16string& key, const std::u16string& name, const std::string& text) {
        std::u16string wide = Platform::Utf8ToUtf16(text.c_str(), text.size());
        HKEY opened = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                 static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        RegCloseKey(opened);
    };
    const std::u16string classKey = u"CLSID\\{BA5441A1-713D-47BD-9AC1-0DCEC9AF1000}\\InprocServer32";
    const struct
    {
        const char* What;
        std::function<void()> Name; // writes the member's value
        std::function<void()> Undo;
        const char* Refusal; // what the refused load or start says
    } cases[] = {
        {"the ASIO driver's class", [&] { set(HKEY_CLASSES_ROOT, classKey, u"", own + "/libTessasio.so"); },
         [&] { set(HKEY_CLASSES_ROOT, classKey, u"", software + "/libTessasio.so"); },
         "the class's server is not loaded: "},
        {"the client library", [&] { set(HKEY_LOCAL_MACHINE, kWowDriverKey, u"SoftwarePath", own); },
         [&] { set(HKEY_LOCAL_MACHINE, kWowDriverKey, u"SoftwarePath", software); },
         "the client library is not loaded: "},
        {"the server",
         [&] {
             set(HKEY_LOCAL_MACHINE, kWowDriverKey, u"DriverInterface",
                 fs::relative(own + "/Tesshub", software).string());
         },
         [&] { set(HKEY_LOCAL_MACHINE, kWowDriverKey, u"DriverInterface", "Tesshub"); },
         "the device's server is not started: "},
    };
    TestSupport::DeviceHostProcess host(prefix + "/bin/tolvar-devhost", {"--stepped"});
    ASSERT_EQ(host.FirstLine(), "ready");
    std::string instance = host.Plug("1a2b 00c4 SP2 loop=on");
    TestSupport::InstanceRecord record{TestSupport::InstanceKeyName(2), false, 0, 10};
    record.lastPath = TestSupport::ControlInterfacePath(instance);
    TestSupport::WriteInstance(record);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        c.Name();
        ProgramResult streamed = StreamAsRoot();
        EXPECT_NE(streamed.Errors.find(c.Refusal), std::string::npos) << streamed.Errors;
        EXPECT_NE(streamed.Errors.find(fs::path(own).filename().string() + "/"), std::string::npos)
            << "the refusal names the member's file: " << streamed.Errors;
        EXPECT_EQ(MemberRuns(), std::vector<std::string>{}) << "the member's file ran";
        c.Undo();
    }
}

// What a member can try at a path below the machine root.
enum class Plant
{
    Link,    // to a file of root's alone outside the machine root
    Fifo,    // no one writes to it
    Socket,  // the member's, listening, answering nothing
    Moved,   // what root made there, moved aside
    Swapped, // exchanged with an entry of the member's own
};

const char* NameOf(Plant plant)
{
    switch (plant)
    {
    case Plant::Link:
        return "a link";
    case Plant::Fifo:
        return "a FIFO";
    case Plant::Socket:
        return "a socket";
    case Plant::Moved:
        return "moved aside";
    default:
        return "swapped";
    }
}

// Every path below the machine root that root's programs open, bind, connect to or write, and
// what a member can put at each: the folders and files of the store, the log, the installed
// manifests, the trusted keys, the run folder with its sockets and locks, and the users' and
// the programs' shared folders. Root's stack then runs through: the installation step, the
// device host, the service recording the pedal and starting its server, and the ASIO host
// streaming. Whatever the member managed to put there, none of it is followed, believed or
// waited on, the file of root's a link leads to stays as it was, and every program ends (or
// runs on) within its bound.
TEST_F(MemberBoundary, RootFollowsNothingAMemberPutUnderTheMachineRoot)
{
    const std::string id = "deviceid010203042b1a0000c4000000decafbad00000000000000000000000000000001";
    const std::vector<std::string> paths = {"registry.db",
                                            "registry.db-wal",
                                            "registry.db-shm",
                                            "registry.db-journal",
                                            "log",
                                            "log/events.log",
                                            "log/console-starts.log",
                                            "devices",
                                            "devices/VarnethTolvarX.manifest",
                                            "trusted-keys",
                                            "trusted-keys/installation.pub",
                                            "run",
                                            "run/devhost",
                                            "run/pipe",
                                            "run/pipe/s" + id,
                                            "run/pipe/n" + id,
                                            "run/ks",
                                            "run/mutex",
                                            "run/mutex/" + id,
                                            "run/service",
                                            "run/session",
                                            "users",
                                            "users/0",
                                            "users/0/registry.db",
                                            "appdata",
                                            "appdata/Varneth"};
    ASSERT_EQ(chmod(root.Path().c_str(), 03750), 0);
    const std::string member = own + "/entry";
    std::vector<std::string> planted;
    std::vector<std::unique_ptr<TestSupport::MemberListener>> sockets;
    for (Plant plant : {Plant::Link, Plant::Fifo, Plant::Socket, Plant::Moved, Plant::Swapped})
        for (const std::string& relative : paths)
        {
            const std::string place = root.Path() + "/" + relative;
            bool done = false;
            if (plant == Plant::Socket)
            {
                sockets.push_back(std::make_unique<TestSupport::MemberListener>(place));
                done = sockets.back()->Bound();
            }
            else
                done = TestSupport::AsMember([&] {
                           switch (plant)
                           {
                           case Plant::Link:
                               rename(place.c_str(), (place + ".aside").c_str());
                               return symlink(victim.c_str(), place.c_str());
                           case Plant::Fifo:
                               rename(place.c_str(), (place + ".aside").c_str());
                               return mkfifo(place.c_str(), 0666);
                           case Plant::Moved:
                               return rename(place.c_str(), (place + ".aside").c_str());
                           default:
                               mkdir(member.c_str(), 0777);
                               return renameat2(AT_FDCWD, member.c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE);
                           }
                       }) == 0;
            if (done)
                planted.push_back(relative + ": " + NameOf(plant));
        }

    // Root's stack, through, and root's own state: its part of the store, the programs' common
    // data.
    ProgramResult again = RunBounded(60, {prefix + "/bin/tolvar-setup", "install", "--prefix", prefix});
    std::string why = again.Errors;
    ProgramResult state =
        RunBounded(60, {prefix + "/bin/tolvar-reg", "set", "HKCU\\Software\\Own", "Name", "sz", "root's"});
    EXPECT_EQ(state.ExitCode, 0) << "root's part of the store: " << state.Errors;
    WCHAR common[MAX_PATH] = {};
    HRESULT made = SHGetFolderPathAndSubDirW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                             SHGFP_TYPE_CURRENT, u"Varneth", common);
    {
        RootsStack stack(prefix, software);
        if (stack.Recorded)
        {
            ProgramResult streamed = StreamAsRoot();
            why += streamed.Errors;
            EXPECT_NE(streamed.ExitCode, 137) << "the ASIO host had to be ended";
        }
        EXPECT_TRUE(stack.Recorded || !planted.empty()) << "the stack did not run as installed";
        if (stack.service)
        {
            EXPECT_FALSE(stack.service->WaitForExit(0).has_value() && planted.empty()) << "the service ended";
        }
    }
    EXPECT_NE(again.ExitCode, 137) << "the installation step had to be ended";
    EXPECT_EQ(Content(victim), "root's alone") << "root wrote through a member's link";
    struct stat info;
    ASSERT_EQ(stat(victim.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "root changed the mode of a file a member's link led to";
    for (const auto& socket : sockets)
        EXPECT_EQ(socket->Received(), 0u) << "root spoke to a member's socket";
    // Root's own folders in the shared ones are root's, whatever the member made first at their
    // names (a member's folder taken back, anything else refused).
    for (const std::string folder : {"users/0", "appdata/Varneth"})
    {
        struct stat made_;
        bool there = lstat((root.Path() + "/" + folder).c_str(), &made_) == 0;
        EXPECT_TRUE(!there || (S_ISDIR(made_.st_mode) && made_.st_uid == 0) || folder == "appdata/Varneth")
            << folder << " is not root's";
    }
    if (made == S_OK)
    {
        struct stat made_;
        ASSERT_EQ(lstat((root.Path() + "/appdata/Varneth").c_str(), &made_), 0);
        EXPECT_TRUE(S_ISDIR(made_.st_mode) && made_.st_uid == 0) << "root's common data lies in a member's entry";
    }
    std::string list;
    for (const std::string& entry : planted)
        if (entry.rfind("users/", 0) != 0 && entry.rfind("appdata/", 0) != 0)
            list += "\n  " + entry;
    EXPECT_EQ(MemberRuns(), std::vector<std::string>{});
    // The machine's own places are root's alone: the member put nothing there (in the shared
    // folders it makes entries of its own, as it may, and root uses none of them).
    EXPECT_EQ(list, "") << "the member put, below root's machine root:" << list << "\n" << why;
}

// A file that the kernel makes up (a process's argument list, which any process fills with what
// it likes) named as the file a root program reads or loads: the driver replacer's manifest, the
// device host's driver, the ASIO host's driver, the installation's prefix. Each is refused with
// the reason, and nothing ends up installed, loaded or waited on.
TEST_F(MemberBoundary, AProcFileIsNoFileRootsProgramsTake)
{
    // A process of root's whose argument list a member chose, reading as a manifest of ours.
    TestSupport::RootsArgumentList argumentList("service VarnethTolvarX\nhardware-id USB\\VID_1A2B&PID_00C4\n#");
    const std::string proc = argumentList.ProcFolder();
    TestSupport::DeviceHostProcess host(prefix + "/bin/tolvar-devhost", {"--stepped"});
    ASSERT_EQ(host.FirstLine(), "ready");
    ASSERT_FALSE(host.Plug("1a2b 00c4 PF1 driver=usbaudio").empty());
    const struct
    {
        const char* What;
        std::vector<std::string> Command;
    } cases[] = {
        {"the replacer's manifest", {software + "/Tessmend", "/vid:6699", "/pid:196", "/infpath:" + proc + "/cmdline"}},
        {"the device host's driver", {prefix + "/bin/tolvar-devhost", "--driver", proc + "/cmdline"}},
        {"the ASIO host's driver",
         {prefix + "/bin/tolvar-asiohost", "--register", proc + "/cmdline", "--seconds", "1"}},
        {"the installation's prefix", {prefix + "/bin/tolvar-setup", "install", "--prefix", proc}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        ProgramResult run = RunBounded(60, c.Command);
        EXPECT_NE(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.ExitCode, 137) << "it had to be ended";
    }
    std::string answer = host.Ask("device USB\\VID_1A2B&PID_00C4\\PF1");
    EXPECT_NE(answer.find("\nservice usbaudio"), std::string::npos) << answer;
    struct stat info;
    EXPECT_NE(stat((root.Path() + "/devices/cmdline").c_str(), &info), 0) << "an argument list was installed";
}
}
