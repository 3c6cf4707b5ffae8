// Every program of the table does what its command line says wherever a user types it: its usual
// work succeeds, and does the same from a working folder that was deleted, under a machine root
// of 300 characters, and with each path among its arguments relative to the working folder,
// through a link, or spelled with "./" and a folder's trailing "/"; a relative path in a working
// folder that was deleted fails the run, with an exit that names it.
#include "tests/Programs/ProgramTable/TableRuns.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <set>

namespace
{
using namespace ProgramTable;
namespace fs = std::filesystem;

// What a run left in its scratch folder but the machine root: the paths of the files and folders
// it wrote, with a signature's key id (drawn anew by each run) left out.
std::set<std::string> Written(const Placed& run)
{
    static const std::regex keyId("\\.[0-9a-f]{16}\\.sig");
    std::set<std::string> written;
    for (auto entry = fs::recursive_directory_iterator(run.Dir); entry != fs::recursive_directory_iterator(); ++entry)
    {
        const std::string path = fs::relative(entry->path(), run.Dir).string();
        if (path == "root" || path == "via" || entry->is_symlink())
            entry.disable_recursion_pending();
        else
            written.insert(std::regex_replace(path, keyId, ".<key>.sig"));
    }
    return written;
}

std::string Listed(const std::set<std::string>& paths)
{
    std::string listed;
    for (const std::string& path : paths)
        listed += "  " + path + "\n";
    return listed;
}

bool IsPath(const std::string& argument)
{
    for (const char* start : {"{dir}", "{bin}", "{source}"})
        if (argument.rfind(start, 0) == 0)
            return true;
    return false;
}

// How a path argument is spelled in a variant of the usual run.
enum class Spelling
{
    Relative,     // from the folder that holds it
    ThroughALink, // through a link to that folder
    DotSlash,     // "./NAME", and "./NAME/" for a folder
    RelativeInAFolderGone,
};

const char* NameOf(Spelling spelling)
{
    switch (spelling)
    {
    case Spelling::Relative:
        return "relative";
    case Spelling::ThroughALink:
        return "through a link";
    case Spelling::DotSlash:
        return "with ./";
    case Spelling::RelativeInAFolderGone:
        return "relative, in a working folder that was deleted";
    }
    return "";
}

// The usual run with its argument `at` (a path) spelled as `spelling` says, from the folder it
// asks for.
RunOutcome RunSpelled(const Placed& run, const Command& usual, size_t at, Spelling spelling, RunBounds* bounds,
                      std::string* spelled)
{
    const fs::path path = run.Fill(usual.Arguments[at]);
    const fs::path folder = path.parent_path();
    const std::string name = path.filename().string();
    Command command = usual;
    switch (spelling)
    {
    case Spelling::Relative:
        bounds->WorkingFolder = folder.string();
        *spelled = name;
        break;
    case Spelling::ThroughALink:
        fs::create_directory_symlink(folder, run.Dir + "/via");
        *spelled = run.Dir + "/via/" + name;
        break;
    case Spelling::DotSlash:
        bounds->WorkingFolder = folder.string();
        *spelled = "./" + name + (fs::is_directory(path) ? "/" : "");
        break;
    case Spelling::RelativeInAFolderGone:
        fs::create_directory(run.Dir + "/gone");
        bounds->WorkingFolder = run.Dir + "/gone";
        bounds->WorkingFolderGone = true;
        *spelled = name;
        break;
    }
    command.Arguments[at] = *spelled;
    return run.Run(command, *bounds);
}

// What a program makes of the paths it is given is the same code in every build; a sanitizer
// build's programs start several times slower, and the table's other rows drive their arguments
// there.
constexpr const char* kPlainBuildOnly = "the same paths, many times slower to start";

TEST(ProgramTable, EachProgramDoesWhatItsCommandLineSaysFromAnyFolderAndPathSpelling)
{
    if (TestSupport::kSanitizedBuild)
        GTEST_SKIP() << kPlainBuildOnly;
    const auto beside = StartBeside([](const ProgramRows&) { return true; });
    // The usual runs first: what each writes is what every other spelling of its command must
    // write.
    std::map<const ProgramRows*, std::set<std::string>> usual;
    std::mutex usualLock;
    std::vector<std::function<void()>> checks;
    for (const ProgramRows& program : Programs())
        for (bool fromGone : {false, true})
            checks.push_back([&program, fromGone, &usual, &usualLock] {
                SCOPED_TRACE(program.Name + (fromGone ? ", from a deleted working folder" : ""));
                std::unique_lock<std::mutex> turn = TurnOf(program);
                Placed run = Prepared(program, "");
                RunBounds bounds;
                if (fromGone)
                {
                    fs::create_directory(run.Dir + "/gone");
                    bounds.WorkingFolder = run.Dir + "/gone";
                    bounds.WorkingFolderGone = true;
                }
                RunOutcome outcome = run.Run(program.Usual, bounds);
                ASSERT_TRUE(EndedWithAnExit(outcome) && outcome.ExitCode == 0)
                    << run.Shown(program.Usual) << ": no success: " << Said(outcome);
                std::lock_guard<std::mutex> hold(usualLock);
                usual[&program].insert(Listed(Written(run)));
            });
    CheckInParallel(checks);
    for (const ProgramRows& program : Programs())
        EXPECT_EQ(usual[&program].size(), 1u) << program.Name << ": another result from a deleted working folder:\n"
                                              << *usual[&program].begin() << "and\n"
                                              << *usual[&program].rbegin();

    checks.clear();
    for (const ProgramRows& program : Programs())
        for (size_t at = 0; at < program.Usual.Arguments.size(); ++at)
        {
            if (!IsPath(program.Usual.Arguments[at]))
                continue;
            for (Spelling spelling :
                 {Spelling::Relative, Spelling::ThroughALink, Spelling::DotSlash, Spelling::RelativeInAFolderGone})
                checks.push_back([&program, &written = usual[&program], at, spelling] {
                    SCOPED_TRACE(program.Name + ": " + program.Usual.Arguments[at] + " " + NameOf(spelling));
                    std::unique_lock<std::mutex> turn = TurnOf(program);
                    Placed run = Prepared(program, "");
                    RunBounds bounds;
                    std::string spelled;
                    RunOutcome outcome = RunSpelled(run, program.Usual, at, spelling, &bounds, &spelled);
                    SCOPED_TRACE("from " + bounds.WorkingFolder + ": " + spelled);
                    ASSERT_TRUE(EndedWithAnExit(outcome)) << Said(outcome);
                    if (spelling == Spelling::RelativeInAFolderGone)
                    {
                        EXPECT_NE(outcome.ExitCode, 0) << "taken: " << Said(outcome);
                        EXPECT_NE(outcome.Words().find(spelled), std::string::npos)
                            << "the path is not named: " << Said(outcome);
                        return;
                    }
                    EXPECT_EQ(outcome.ExitCode, 0) << Said(outcome);
                    if (!written.empty())
                    {
                        EXPECT_EQ(Listed(Written(run)), *written.begin());
                    }
                });
        }
    CheckInParallel(checks);
}

// A machine root of 300 characters, past what a socket's address or a Windows path holds: each
// program's usual work, with its programs beside it in such a root too, succeeds as it does in a
// short one.
TEST(ProgramTable, EachProgramDoesItsUsualWorkUnderAMachineRootOf300Characters)
{
    if (TestSupport::kSanitizedBuild)
        GTEST_SKIP() << kPlainBuildOnly;
    // Folders of 60 characters at most below `folder`, to 300 in all.
    const auto lengthened = [](std::string folder) {
        while (folder.size() < 300)
            folder += "/" + std::string(std::min<size_t>(60, 299 - folder.size()), 'r');
        return folder;
    };
    const std::string shared = lengthened(TestSupport::MachineRoot() + "/shared");
    fs::create_directories(shared);
    setenv("TOLVAR_ROOT", shared.c_str(), 1);
    const auto beside = StartBeside([](const ProgramRows&) { return true; });
    std::vector<std::function<void()>> checks;
    for (const ProgramRows& program : Programs())
        checks.push_back([&program, &lengthened] {
            SCOPED_TRACE(program.Name);
            std::unique_lock<std::mutex> turn = TurnOf(program);
            Placed run = Prepared(program, "");
            RunBounds bounds;
            if (!program.Beside)
                fs::create_directories(bounds.MachineRoot = lengthened(run.Dir));
            RunOutcome outcome = run.Run(program.Usual, bounds);
            EXPECT_EQ((bounds.MachineRoot.empty() ? run.Root : bounds.MachineRoot).size(), 300u);
            EXPECT_TRUE(EndedWithAnExit(outcome) && outcome.ExitCode == 0)
                << run.Shown(program.Usual) << ": " << Said(outcome);
        });
    CheckInParallel(checks);
    setenv("TOLVAR_ROOT", TestSupport::MachineRoot().c_str(), 1);
}
}
