// What the tables of data under faults do not pin by themselves: the words a failure leaves in
// the event log, a damaged store, a save that syncs, two faults at once, and the state a run cut
// short at one moment leaves for the next.
#include "Platform/Service/EventLog.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Installation.h"
#include "tests/support/IoFaults/IoFaults.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using TestSupport::BuiltFile;
using TestSupport::ProgramResult;
using TestSupport::RunProgram;

std::vector<std::string> LogLines()
{
    std::ifstream log(Platform::EventLogFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

TestSupport::IoFaultPlan Plan(const std::string& calls, const std::string& under, const std::string& error = "EIO")
{
    TestSupport::IoFaultPlan plan;
    plan.Calls = calls;
    plan.Under = under;
    plan.Error = error;
    return plan;
}

// An entry the disk cut short, on a disk where taking it back failed too, is left as it is; the
// next entry starts on a line of its own.
TEST(DataFaultCases, TheEntryAfterOneCutShortThatCouldNotBeTakenBackStartsALineOfItsOwn)
{
    TestSupport::CaseMachineRoot root;
    // Without arguments the replacer logs one error entry and exits with -1.
    ASSERT_EQ(RunProgram(BuiltFile("Tessmend"), {}).ExitCode, 255);
    TestSupport::IoFaultPlan plan = Plan("write", root.Path() + "/log", "ENOSPC");
    plan.Partial = true;
    plan.Sticky = true;
    plan.Also = "truncate";
    {
        TestSupport::InjectedIoFault fault(plan, TestSupport::MachineRoot());
        EXPECT_EQ(RunProgram(BuiltFile("Tessmend"), {}).ExitCode, 255);
        ASSERT_TRUE(fault.Struck());
    }
    EXPECT_EQ(RunProgram(BuiltFile("Tessmend"), {}).ExitCode, 255);
    // The same entry each time: its time, source, type and text.
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    const auto afterTime = [](const std::string& line) { return line.substr(line.find('\t')); };
    EXPECT_LT(lines[1].size(), lines[0].size()) << "the part the disk took: " << lines[1];
    EXPECT_EQ(afterTime(lines[2]), afterTime(lines[0])) << lines[2];
    EXPECT_NE(lines[2].find("Tessmend\terror\tReplaceDriver error"), std::string::npos) << lines[2];
}

// The replacer's second job over a store it cannot read fails, and its entry names the store and
// why; only a key that is not there lists no candidate.
TEST(DataFaultCases, TheNotBoundJobOverADamagedStoreFailsNamingIt)
{
    TestSupport::CaseMachineRoot root;
    const std::vector<std::string> job = {"/hardwareid:USB\\VID_1A2B&PID_00C4&MI_00", "/infpath:/nonexistent.manifest",
                                          "/drivernotbound"};
    EXPECT_EQ(RunProgram(BuiltFile("Tessmend"), job).ExitCode, 0) << "no store, no candidate: nothing to do";
    EXPECT_TRUE(LogLines().empty());
    ASSERT_EQ(RunProgram(BuiltFile("tolvar-reg"), {"set", "HKLM\\Software\\Faults", "Value", "sz", "x"}).ExitCode, 0);
    for (const char* file : {"/registry.db-wal", "/registry.db-shm"})
        fs::remove(root.Path() + file);
    std::ofstream(root.Path() + "/registry.db", std::ios::binary | std::ios::trunc) << std::string(8192, '\x5a');
    EXPECT_EQ(RunProgram(BuiltFile("Tessmend"), job).ExitCode, 255);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("error\tUpdateDriver error, the not-bound candidates cannot be read: the registry store " +
                            root.Path() + "/registry.db is damaged"),
              std::string::npos)
        << lines[0];
}

// A settings document's new text is on the disk before it replaces the old: a sync that fails
// fails the save, and the document stays as it was.
TEST(DataFaultCases, ASettingsSaveSyncsTheNewDocumentBeforeItReplacesTheOld)
{
    TestSupport::CaseMachineRoot root;
    const std::string document = root.Path() + "/Settings.ini";
    ASSERT_EQ(RunProgram(BuiltFile("settings-save"), {document, "1_0_0", "Value", "old"}).ExitCode, 0);
    std::ifstream before(document);
    const std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    TestSupport::InjectedIoFault fault(Plan("sync", root.Path()), TestSupport::MachineRoot());
    const ProgramResult saved = RunProgram(BuiltFile("settings-save"), {document, "1_0_0", "Value", "new"});
    EXPECT_TRUE(fault.Struck()) << "the save syncs nothing";
    EXPECT_EQ(saved.ExitCode, 1) << saved.Errors;
    std::ifstream after(document);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), old);
}

// The installation step makes a registration of the ASIO driver's class whole again when an
// earlier run was cut short inside it: a class that names the library is not yet registered.
TEST(DataFaultCases, AClassRegistrationCutShortIsMadeWholeByTheNextInstallation)
{
    TestSupport::CaseMachineRoot root;
    const std::string prefix = TestSupport::InstalledPrefix();
    const std::string server = "HKCR\\CLSID\\{BA5441A1-713D-47BD-9AC1-0DCEC9AF1000}\\InprocServer32";
    const auto install = [&] { return RunProgram(prefix + "/bin/tolvar-setup", {"install", "--prefix", prefix}); };
    ASSERT_EQ(install().ExitCode, 0);
    ASSERT_EQ(RunProgram(prefix + "/bin/tolvar-reg", {"delete", server, "ThreadingModel"}).ExitCode, 0);
    const ProgramResult again = install();
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_NE(again.Output.find("registered the ASIO driver's class"), std::string::npos) << again.Output;
    EXPECT_EQ(RunProgram(prefix + "/bin/tolvar-reg", {"get", server, "ThreadingModel"}).Output, "sz Apartment\n");
}

// The driver replacer whose device host cannot remember the manifest (a full disk) fails, says
// so, and leaves the pedal on its driver.
TEST(DataFaultCases, AReplacementTheHostCannotRememberLeavesThePedalAndNamesTheCause)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing a driver answers root only";
    TestSupport::CaseMachineRoot root;
    fs::create_directories(root.Path() + "/Drivers");
    const std::string manifest = root.Path() + "/Drivers/Pedal.manifest";
    std::ofstream(manifest) << "service VarnethTolvarX\nhardware-id USB\\VID_1A2B&PID_00C4\n";
    TestSupport::InjectedIoFault fault(Plan("write", root.Path() + "/devices", "ENOSPC"), TestSupport::MachineRoot());
    TestSupport::DeviceHostProcess host(BuiltFile("tolvar-devhost"), {"--stepped"});
    ASSERT_EQ(host.FirstLine(), "ready");
    ASSERT_FALSE(host.Plug("1a2b 00c4 R1 driver=usbaudio").empty());
    EXPECT_EQ(RunProgram(BuiltFile("Tessmend"), {"/vid:6699", "/pid:196", "/infpath:" + manifest}).ExitCode, 255);
    EXPECT_TRUE(fault.Struck());
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Error: 0x00000070 - There is not enough space on the disk."), std::string::npos)
        << lines.back();
    EXPECT_NE(host.Ask("device USB\\VID_1A2B&PID_00C4\\R1").find("\nservice usbaudio"), std::string::npos);
}
}

// A save killed between its renames is put back by the next load of the folder: the dump reads
// the old description, and nothing of the cut commit is left.
TEST(DataFaultCases, TheNextLoadPutsBackASaveKilledBetweenItsRenames)
{
    TestSupport::CaseMachineRoot root;
    const std::string source = TestSupport::SourcePath("tests/Programs/SkinTool/Fixture"),
                      target = root.Path() + "/skin";
    ASSERT_EQ(RunProgram(BuiltFile("tolvar-skin"), {"save", source, target}).ExitCode, 0);
    fs::copy(source + "/Images", target + "/Images"); // a load draws on them; a save copies none
    const ProgramResult before = RunProgram(BuiltFile("tolvar-skin"), {"dump", target});
    fs::copy(source, root.Path() + "/changed", fs::copy_options::recursive);
    std::ofstream(root.Path() + "/changed/Application.dsc", std::ios::app) << "\n";
    TestSupport::IoFaultPlan plan = Plan("rename", target);
    plan.Nth = 4; // the record's, the first file's kept aside, its new one, the second's kept aside
    plan.Action = "kill";
    {
        TestSupport::InjectedIoFault fault(plan, TestSupport::MachineRoot());
        RunProgram(BuiltFile("tolvar-skin"), {"save", root.Path() + "/changed", target});
        ASSERT_TRUE(fault.Struck());
    }
    ASSERT_TRUE(fs::exists(target + "/.skin-commit"));
    const ProgramResult after = RunProgram(BuiltFile("tolvar-skin"), {"dump", target});
    EXPECT_EQ(after.ExitCode, 0) << after.Errors;
    EXPECT_EQ(after.Output, before.Output);
    for (const auto& entry : fs::recursive_directory_iterator(target))
        EXPECT_EQ(entry.path().filename().string().find('.'), entry.path().filename().string().rfind('.'))
            << "left by the cut commit: " << entry.path();
}

// A commit record planted in a skin folder (by whoever else may write it) moves and removes
// nothing: one naming a path outside the folder or through a link, or one of another account,
// refuses the next save, which names it.
TEST(DataFaultCases, ACommitRecordPlantedInASkinFolderMovesNothing)
{
    TestSupport::CaseMachineRoot root;
    const std::string source = TestSupport::SourcePath("tests/Programs/SkinTool/Fixture"),
                      target = root.Path() + "/skin";
    ASSERT_EQ(RunProgram(BuiltFile("tolvar-skin"), {"save", source, target}).ExitCode, 0);
    fs::copy(source + "/Images", target + "/Images"); // a load draws on them; a save copies none
    const std::string victim = root.Path() + "/victim.txt";
    fs::create_directories(root.Path() + "/elsewhere");
    fs::create_symlink(root.Path() + "/elsewhere", target + "/link");
    const auto record = [](const std::string& path, bool kept, bool written) {
        return std::string(
                   "{\"version\": 1, \"state\": \"pending\", \"tag\": \"0123456789ab\", \"files\": [{\"path\": \"") +
               path + "\", \"kept\": " + (kept ? "true" : "false") + ", \"written\": " + (written ? "true" : "false") +
               "}], \"folders\": []}";
    };
    const struct
    {
        const char* Plant;
        std::string Record;
        bool OtherAccount;
        const char* Reason;
    } rows[] = {
        {"outside", record("../victim.txt", true, false), false, "outside the folder"},
        {"through a link", record("link/victim.txt", true, false), false, "through a link"},
        {"of another account", record("AppSkins/Application.dsc", false, true), true, "not a file of this account"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Plant);
        if (row.OtherAccount && geteuid() != 0)
            continue; // only root gives a file away
        std::ofstream(victim) << "mine";
        std::ofstream(victim + ".0123456789ab.kept") << "planted";
        std::ofstream(root.Path() + "/elsewhere/victim.txt.0123456789ab.kept") << "planted";
        const std::string planted = target + "/.skin-commit";
        std::ofstream(planted) << row.Record;
        fs::permissions(planted, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(!row.OtherAccount || chown(planted.c_str(), 65534, 65534) == 0);
        const ProgramResult saved = RunProgram(BuiltFile("tolvar-skin"), {"save", source, target});
        EXPECT_EQ(saved.ExitCode, 1);
        EXPECT_NE(saved.Errors.find(".skin-commit is not taken"), std::string::npos) << saved.Errors;
        EXPECT_NE(saved.Errors.find(row.Reason), std::string::npos) << saved.Errors;
        std::ifstream mine(victim);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(mine)), std::istreambuf_iterator<char>()), "mine");
        EXPECT_TRUE(fs::exists(target + "/AppSkins/Application.dsc"));
        const ProgramResult loaded = RunProgram(BuiltFile("tolvar-skin"), {"dump", target});
        EXPECT_EQ(loaded.ExitCode, 0) << "the load reads on";
        EXPECT_NE(loaded.Errors.find("a commit cut short cannot be put right"), std::string::npos)
            << "the load says what it read may be mixed: " << loaded.Errors;
        fs::remove(planted);
    }
}
