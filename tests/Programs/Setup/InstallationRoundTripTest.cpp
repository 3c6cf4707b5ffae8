// The installation step takes back all it wrote: killed at each point where it writes and run
// again, then uninstalled; and installed, taken down to an earlier version's step, upgraded,
// removed and purged, on a prefix and as the Debian package. After each, the files beside the
// programs and in the machine root are those of a fresh installation (after an uninstallation or
// a purge, none of the step's), and the programs' signatures pass the service's check.
#include "Platform/Service/Signatures.h"
#include "Platform/Service/TrustFiles.h"
#include "Programs/Setup/InstallationValues.h"
#include "Programs/Setup/ProgramSigning.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Installation.h"
#include "tests/support/IoFaults/IoFaults.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using TestSupport::ProgramResult;
using TestSupport::RunProgram;
using Names = std::set<std::string>;

// A signature's key id ("Tesshub.0123456789abcdef.sig") as "<key>", so that the names of two
// installations compare.
std::string WithoutKeyId(const std::string& name)
{
    static const std::regex id("\\.[0-9a-f]{16}\\.sig");
    return std::regex_replace(name, id, ".<key>.sig");
}

// The entries of a folder by name, a signature's key id left out; nothing for a folder that is
// not there.
Names Entries(const fs::path& folder)
{
    Names names;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder, missing))
        names.insert(WithoutKeyId(entry.path().filename().string()));
    return names;
}

// Every path below the machine root but the trusted keys and the registry store's side files
// (the store's own, which come and go with its connections): the folders and files the step makes
// there, which its uninstallation leaves.
Names MachineRootListing(const fs::path& root)
{
    Names names;
    std::error_code missing;
    for (auto entry = fs::recursive_directory_iterator(root, missing); entry != fs::recursive_directory_iterator();
         ++entry)
    {
        const std::string path = fs::relative(entry->path(), root).string();
        if (path == "trusted-keys")
            entry.disable_recursion_pending();
        else if (!path.ends_with("-wal") && !path.ends_with("-shm"))
            names.insert(path);
    }
    return names;
}

std::string Joined(const Names& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += "  " + name + "\n";
    return joined;
}

// Why the service would refuse to start a program of `folder` under `root`: its signature by a key
// of the root's trusted keys missing or bad. Empty when each passes.
std::string Refusals(const fs::path& root, const fs::path& folder)
{
    std::vector<Platform::PublicKey> keys;
    std::string reason;
    if (!Platform::ReadTrustedKeys((root / "trusted-keys").string(), &keys, &reason))
        return reason;
    std::string refusals;
    for (const std::string& program : Installation::SignedPrograms())
    {
        const std::string path = (folder / program).string();
        Platform::Bytes signature, content;
        if (!Platform::ReadUnfollowed(Platform::KeySignaturePath(path, keys.front()), Platform::kSignatureFileSize,
                                      &signature, &reason) ||
            !Platform::ReadUnfollowed(path, Platform::kLargestSignedFile, &content, &reason))
            refusals += program + ": " + reason + "\n";
        else if (Platform::CheckSignature(signature, Platform::ProgramMessage(program, content), keys) !=
                 Platform::SignatureVerdict::Valid)
            refusals += program + ": bad signature\n";
    }
    return refusals;
}

// What the step leaves of itself beside the programs and in the machine root.
struct StepState
{
    fs::path Root;     // the machine root
    fs::path Folder;   // the installation folder, where the programs lie
    Names Laid;        // what was laid out there before the step ran
    Names RootListing; // a fresh installation's machine root (MachineRootListing)

    // As a fresh installation leaves them: a signature of each program by the key the root
    // trusts, that key and the list of its signatures, and nothing else of the step.
    void ExpectFresh(const std::string& after) const
    {
        SCOPED_TRACE(after);
        Names expected = Laid;
        for (const std::string& program : Installation::SignedPrograms())
            expected.insert(program + ".<key>.sig");
        EXPECT_EQ(Joined(Entries(Folder)), Joined(expected));
        EXPECT_EQ(Joined(Entries(Root / "trusted-keys")),
                  Joined({"installation.lock", "installation.pub", "installation.signatures"}));
        std::set<std::string> keyIds;
        for (const auto& entry : fs::directory_iterator(Folder))
            if (entry.path().extension() == ".sig")
                keyIds.insert(entry.path().stem().extension().string());
        EXPECT_EQ(keyIds.size(), 1u) << "signatures by more than one key";
        EXPECT_EQ(Refusals(Root, Folder), "");
        if (!RootListing.empty())
        {
            EXPECT_EQ(Joined(MachineRootListing(Root)), Joined(RootListing));
        }
    }

    // As an uninstallation leaves them: nothing of the step's beside the programs or in the
    // trusted keys; the rest of the machine root (the store with the device records, the
    // folders of the users' state) stays.
    void ExpectNoneOfTheSteps(const std::string& after) const
    {
        SCOPED_TRACE(after);
        EXPECT_EQ(Joined(Entries(Folder)), Joined(Laid));
        EXPECT_FALSE(fs::exists(Root / "trusted-keys"));
        if (!RootListing.empty())
        {
            EXPECT_EQ(Joined(MachineRootListing(Root)), Joined(RootListing));
        }
    }
};

// The build's installation step against `root`, for the installation below `prefix`.
ProgramResult Step(const fs::path& root, const std::string& step, const fs::path& prefix)
{
    return RunProgram("/usr/bin/env", {"TOLVAR_ROOT=" + root.string(), TestSupport::BuiltFile("tolvar-setup"), step,
                                       "--prefix", prefix.string()});
}

// An earlier version's installation step, which keeps no list of its signatures: a key of its
// own trusted in the place of the one there, and each program signed in the earlier form
// ("<program>.sig", as tolvar-sign signs) or, with `form` "named", named after the key. The
// shell's variables: the machine root `root`, the installation folder `folder`, and `bin`, which
// holds tolvar-sign.
const char kEarlierStep[] = R"(set -e
secret=$(mktemp -u "${TMPDIR:-/tmp}/earlier-key.XXXXXX")
"$bin/tolvar-sign" new-key "$secret" "$root/trusted-keys/installation.pub"
id=$(od -An -tx1 -N8 "$root/trusted-keys/installation.pub" | tr -d ' \n')
for program in Tesshub Tessmend; do
    "$bin/tolvar-sign" sign "$secret" "$folder/$program"
    if [ "$form" = named ]; then mv "$folder/$program.sig" "$folder/$program.$id.sig"; fi
done
rm -f "$secret"
)";

Names StandIns(const fs::path& folder)
{
    const std::vector<std::string> files = TestSupport::StandInInstallation(folder.string());
    return Names(files.begin(), files.end());
}

unsigned Processors()
{
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(2, CPU_COUNT(&allowed)) : 2;
}

void InParallel(const std::vector<std::function<void()>>& checks)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < Processors(); ++i)
        threads.emplace_back([&] {
            for (size_t at = next++; at < checks.size(); at = next++)
                checks[at]();
        });
    for (std::thread& thread : threads)
        thread.join();
}

class InstallationRoundTrip : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root signs, and takes signatures back";
    }
    const fs::path scratch = TestSupport::MachineRoot();
};

// The calls by which the step puts what it wrote on the disk, and moves and removes files and
// folders: killed before any of them, the step has written all before it and nothing after. (Each
// write and open before a sync is a moment like that sync's; the folders it makes, each made again
// by the next run, are left out with them.)
const char kWrites[] = "sync,rename,unlink";

TEST_F(InstallationRoundTrip, AStepKilledWhereverItWritesLeavesNothingItsNextRunDoesNotTakeBack)
{
    // A fresh installation's machine root, to hold the others to.
    StepState reference{scratch / "reference/root",
                        scratch / "reference/prefix/lib/tolvar",
                        StandIns(scratch / "reference/prefix/lib/tolvar"),
                        {}};
    ASSERT_EQ(Step(reference.Root, "install", scratch / "reference/prefix").ExitCode, 0);
    reference.RootListing = MachineRootListing(reference.Root);
    reference.ExpectFresh("a fresh installation");

    struct Row
    {
        const char* Name;
        const char* Killed;  // the step killed: install or uninstall
        bool SetUpElsewhere; // the machine root set up for another installation first
        bool Installed;      // the machine root set up for this installation first
    };
    const Row rows[] = {
        {"installed into a fresh machine root", "install", false, false},
        {"installed into a machine root set up for another installation", "install", true, false},
        {"uninstalled", "uninstall", false, true},
    };
    // A place of its own for each try: a machine root, this installation and another, set up as
    // the row says.
    struct Try
    {
        const Row* From;
        uint64_t Nth; // 0: no kill, to count the calls
        fs::path Place;
        StepState Here;
    };
    std::atomic<int> places{0};
    const auto prepared = [&](const Row& row, uint64_t nth) {
        const fs::path place = scratch / ("try" + std::to_string(++places));
        Try made{&row, nth, place,
                 StepState{place / "root", place / "prefix/lib/tolvar", StandIns(place / "prefix/lib/tolvar"),
                           reference.RootListing}};
        StandIns(place / "other/lib/tolvar");
        for (const auto& [first, prefix] : {std::pair{row.SetUpElsewhere, "other"}, std::pair{row.Installed, "prefix"}})
            if (first)
            {
                EXPECT_EQ(Step(made.Here.Root, "install", place / prefix).ExitCode, 0) << prefix;
            }
        return made;
    };
    const auto killed = [](const Try& at) {
        TestSupport::IoFaultPlan plan;
        plan.Calls = kWrites;
        plan.Nth = at.Nth ? at.Nth : UINT64_MAX;
        plan.Under = at.Place.string();
        plan.Action = "kill";
        TestSupport::InjectedIoFault fault(plan, at.Place.parent_path().string());
        ProgramResult run = Step(at.Here.Root, at.From->Killed, at.Place / "prefix");
        EXPECT_EQ(run.ExitCode == -1 && fault.Struck(), at.Nth != 0) << run.Errors;
        return fault.Calls();
    };

    // Where each row's step writes, counted on a run of its own; then a try for each of those
    // places, made ready at once, killed one at a time (the shim's plan is the test's
    // environment), and run again and checked at once.
    std::vector<Try> tries;
    for (const Row& row : rows)
    {
        const uint64_t calls = killed(prepared(row, 0));
        EXPECT_GT(calls, 0u) << row.Name << ": no write seen";
        for (uint64_t nth = 1; nth <= calls; ++nth)
            tries.push_back({&row, nth, {}, {}});
    }
    std::vector<std::function<void()>> steps;
    for (Try& at : tries)
        steps.push_back([&] { at = prepared(*at.From, at.Nth); });
    InParallel(steps);
    for (const Try& at : tries)
        killed(at);
    steps.clear();
    for (const Try& at : tries)
        steps.push_back([&at] {
            SCOPED_TRACE(std::string(at.From->Name) + ", killed at call " + std::to_string(at.Nth));
            ProgramResult again = Step(at.Here.Root, at.From->Killed, at.Place / "prefix");
            ASSERT_EQ(again.ExitCode, 0) << again.Errors;
            if (std::string(at.From->Killed) == "install")
            {
                at.Here.ExpectFresh("run again");
                EXPECT_EQ(Entries(at.Place / "other/lib/tolvar"), StandIns(at.Place / "other/lib/tolvar"))
                    << "a signature left beside the other installation";
                ProgramResult removed = Step(at.Here.Root, "uninstall", at.Place / "prefix");
                ASSERT_EQ(removed.ExitCode, 0) << removed.Errors;
            }
            at.Here.ExpectNoneOfTheSteps("uninstalled");
        });
    InParallel(steps);
}

// The round trips of a whole laid-out system run in the plain build, whose package ships: each of
// them signs the real programs, which sanitized programs take many times as long to read, and the
// step's own code runs sanitized in the kill table.
constexpr const char* kStepSanitizedElsewhere = "the plain build's package; the step runs sanitized in the kill table";

// The system as `cmake --install` lays it out, stripped as the package ships it (each version
// unpacked is the size of the package's).
Names LaidOut(const fs::path& prefix)
{
    ProgramResult installed =
        RunProgram(TOLVAR_CMAKE, {"--install", TestSupport::BuildFolder(), "--prefix", prefix.string(), "--strip"});
    EXPECT_EQ(installed.ExitCode, 0) << installed.Errors;
    return Entries(prefix / TOLVAR_SOFTWARE_DIR);
}

// An earlier version's step over the installation that `prefix` lays out, with the machine root
// `root`; `form` as kEarlierStep takes it.
ProgramResult EarlierStep(const fs::path& root, const fs::path& prefix, const std::string& form)
{
    return RunProgram("/usr/bin/env",
                      {"root=" + root.string(), "folder=" + (prefix / TOLVAR_SOFTWARE_DIR).string(),
                       "bin=" + (prefix / "bin").string(), "form=" + form, "/bin/sh", "-c", kEarlierStep});
}

TEST_F(InstallationRoundTrip, OnAPrefixAnEarlierVersionsStepAndAnUpgradeLeaveAFreshInstallationsFiles)
{
    if (TestSupport::kSanitizedBuild)
        GTEST_SKIP() << kStepSanitizedElsewhere;
    const fs::path prefix = scratch / "prefix";
    StepState state{scratch / "root", prefix / TOLVAR_SOFTWARE_DIR, LaidOut(prefix), {}};
    ASSERT_FALSE(state.Laid.empty());
    const struct
    {
        const char* Row;
        std::function<ProgramResult()> Run;
        bool Fresh; // as a fresh installation leaves it; else as an uninstallation does
    } rows[] = {
        {"installed", [&] { return Step(state.Root, "install", prefix); }, true},
        {"installed again", [&] { return Step(state.Root, "install", prefix); }, true},
        {"an earlier version's step", [&] { return EarlierStep(state.Root, prefix, "named"); }, false},
        {"upgraded", [&] { return Step(state.Root, "install", prefix); }, true},
        {"an earlier version's step of the earlier form", [&] { return EarlierStep(state.Root, prefix, "earlier"); },
         false},
        {"upgraded again", [&] { return Step(state.Root, "install", prefix); }, true},
        {"uninstalled", [&] { return Step(state.Root, "uninstall", prefix); }, false},
    };
    for (const auto& row : rows)
    {
        ProgramResult ran = row.Run();
        ASSERT_EQ(ran.ExitCode, 0) << row.Row << ": " << ran.Errors;
        if (state.RootListing.empty())
            state.RootListing = MachineRootListing(state.Root);
        if (row.Fresh)
            state.ExpectFresh(row.Row);
        else if (std::string(row.Row) == "uninstalled")
            state.ExpectNoneOfTheSteps(row.Row);
    }
}

// dpkg with a system folder of the test's own (DPKG_ROOT): the package's files go below it, and
// its maintainer scripts run there without a change of root, as they run for a system being laid
// out in a folder.
ProgramResult Dpkg(const fs::path& system, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"--root=" + system.string(), "--force-script-chrootless", "--force-depends",
                                         "--force-downgrade"});
    return RunProgram("/usr/bin/dpkg", arguments);
}

// The package of the files laid out in `staging` (usr/ below it), with the control file and
// maintainer scripts given.
std::string Package(const fs::path& staging, const std::string& version,
                    const std::map<std::string, std::string>& scripts, const fs::path& file)
{
    fs::create_directories(staging / "DEBIAN");
    std::ofstream(staging / "DEBIAN/control") << "Package: tolvar-x\nVersion: " << version
                                              << "\nArchitecture: amd64\nMaintainer: Tolvar X developers "
                                                 "<tolvar-x@example.org>\nDescription: the Tolvar X software\n";
    for (const auto& [name, text] : scripts)
    {
        std::ofstream(staging / "DEBIAN" / name) << text;
        fs::permissions(staging / "DEBIAN" / name, fs::perms(0755));
    }
    ProgramResult built =
        RunProgram("/usr/bin/dpkg-deb", {"--root-owner-group", "-Znone", "--build", staging.string(), file.string()});
    EXPECT_EQ(built.ExitCode, 0) << built.Errors;
    return file.string();
}

std::string Script(const std::string& name)
{
    std::ifstream in(TestSupport::SourcePath("cmake/debian/" + name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(InstallationRoundTrip, AsAPackageInstalledTakenDownUpgradedRemovedAndPurgedItLeavesNothingOfTheStepsBehind)
{
    if (TestSupport::kSanitizedBuild)
        GTEST_SKIP() << kStepSanitizedElsewhere;
    // This version's package, and an earlier one with the same files whose installation step
    // keeps no list of its signatures (it signs in the earlier form).
    const fs::path staging = scratch / "staging";
    const Names laid = LaidOut(staging / "usr");
    ASSERT_FALSE(laid.empty());
    const std::string current =
        Package(staging, "7.0.0.3502",
                {{"postinst", Script("postinst")}, {"prerm", Script("prerm")}, {"postrm", Script("postrm")}},
                scratch / "current.deb");
    const std::string earlierStep =
        std::string("#!/bin/sh\nif [ \"$1\" = configure ]; then\n"
                    "root=\"$DPKG_ROOT/var/lib/tolvar\" folder=\"$DPKG_ROOT/usr/lib/tolvar\" "
                    "bin=\"$DPKG_ROOT/usr/bin\" form=earlier\n") +
        kEarlierStep + "fi\n";
    const std::string earlier = Package(
        staging, "7.0.0.3501", {{"postinst", earlierStep}, {"prerm", Script("prerm")}, {"postrm", Script("postrm")}},
        scratch / "earlier.deb");

    const fs::path system = scratch / "system";
    for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        fs::create_directories(system / folder);
    std::ofstream(system / "var/lib/dpkg/status");
    StepState state{system / "var/lib/tolvar", system / "usr/lib/tolvar", laid, {}};
    const struct
    {
        const char* Row;
        std::vector<std::string> Arguments;
        const char* Leaves; // "fresh", "earlier" (an earlier version's step), "removed" or "purged"
    } rows[] = {
        {"installed", {"--install", current}, "fresh"},
        {"taken down to the earlier version", {"--install", earlier}, "earlier"},
        {"upgraded", {"--install", current}, "fresh"},
        {"removed", {"--remove", "tolvar-x"}, "removed"},
        {"installed again", {"--install", current}, "fresh"},
        {"purged", {"--purge", "tolvar-x"}, "purged"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Row);
        ProgramResult ran = Dpkg(system, row.Arguments);
        ASSERT_EQ(ran.ExitCode, 0) << ran.Output << ran.Errors;
        EXPECT_EQ(ran.Errors.find("not empty"), std::string::npos) << ran.Errors;
        const std::string leaves = row.Leaves;
        if (state.RootListing.empty())
            state.RootListing = MachineRootListing(state.Root);
        if (leaves == "fresh")
            state.ExpectFresh(row.Row);
        else if (leaves == "removed")
        {
            EXPECT_FALSE(fs::exists(state.Folder)) << Joined(Entries(state.Folder));
            EXPECT_FALSE(fs::exists(state.Root / "trusted-keys"));
            EXPECT_EQ(Joined(MachineRootListing(state.Root)), Joined(state.RootListing)) << "the machine root is kept";
        }
        else if (leaves == "purged")
        {
            EXPECT_FALSE(fs::exists(state.Folder)) << Joined(Entries(state.Folder));
            EXPECT_FALSE(fs::exists(state.Root));
        }
    }
}
}
