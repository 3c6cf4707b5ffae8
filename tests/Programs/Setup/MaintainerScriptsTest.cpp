// The package's maintainer scripts as dpkg runs them, against a state folder of the test's own:
// the script's one path to the machine root is put there, and the programs they call (the
// installation step, systemd's and debhelper's helpers) are stand-ins that write down their
// calls, so that nothing of this machine's own installation or services is touched.
#include "tests/support/BuildPaths.h"
#include "tests/support/FolderContents.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The installed system's own folders that a purge takes: the machine root, the run folder, and
// the installation folder, once the package's files are gone from it, with the signatures
// installation steps left there.
const std::vector<std::string> kInstalledFolders = {"/var/lib/tolvar", "/run/tolvar", "/usr/lib/tolvar"};

// The maintainer script `name` with each installed folder replaced by the same path below
// `scratch`; empty unless each is named exactly once.
std::string ScriptFor(const std::string& name, const fs::path& scratch)
{
    std::ifstream in(TestSupport::SourcePath("cmake/debian/" + name));
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    for (const std::string& installed : kInstalledFolders)
    {
        size_t at = script.find(installed);
        if (at == std::string::npos || script.find(installed, at + 1) != std::string::npos)
            return {};
        script.replace(at, installed.size(), (scratch / installed.substr(1)).string());
    }
    return script;
}

// Stand-ins for the programs the scripts call, first in PATH while the object lives; each
// writes its name and arguments as one line of Calls(), and exits with TOLVAR_STAND_IN_STATUS (0
// when it is not set).
class StandIns
{
public:
    explicit StandIns(const fs::path& folder) : mFolder(folder), mPath(std::getenv("PATH"))
    {
        fs::create_directories(folder / "bin");
        for (const char* program : {"tolvar-setup", "deb-systemd-helper", "deb-systemd-invoke", "systemctl"})
        {
            const fs::path file = folder / "bin" / program;
            std::ofstream(file) << "#!/bin/sh\necho \"" << program << " $*\" >> '" << (folder / "calls").string()
                                << "'\nexit ${TOLVAR_STAND_IN_STATUS:-0}\n";
            fs::permissions(file, fs::perms::owner_all);
        }
        setenv("PATH", ((folder / "bin").string() + ":" + mPath).c_str(), 1);
    }
    ~StandIns() { setenv("PATH", mPath.c_str(), 1); }

    // The calls since the last time, and forgets them.
    std::string Calls()
    {
        std::ifstream in(mFolder / "calls");
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(mFolder / "calls");
        return text.str();
    }

private:
    fs::path mFolder;
    std::string mPath;
};

// Each case's scratch folder, stand-ins and the calls they record are its own.
class MaintainerScripts : public testing::Test
{
protected:
    TestSupport::CaseMachineRoot caseRoot;
};

TEST_F(MaintainerScripts, APurgeTakesTheMachineRootTheRunFolderAndTheStepsSignaturesAndNothingTheyLinkTo)
{
    const fs::path scratch = caseRoot.Path();
    StandIns standIns(scratch / "stand-ins");
    const fs::path elsewhere = scratch / "elsewhere";
    const std::string script = ScriptFor("postrm", scratch);
    ASSERT_FALSE(script.empty()) << "the postrm names each of its folders once";
    const fs::path scriptFile = scratch / "postrm";
    std::ofstream(scriptFile) << script;
    // What installation steps leave beside the programs: signatures of each form, and the staged
    // file of a write killed halfway.
    const char* const signatures[] = {"Tesshub.sig", "Tesshub.0123456789abcdef.sig", "Tessmend.fedcba9876543210.sig",
                                      "Tesshub.0123456789abcdef.sig.Ab12Cd"};
    const fs::path installation = scratch / "usr/lib/tolvar";

    struct
    {
        const char* Action;
        const char* Planted; // "folder", "link" (to a folder elsewhere), "nothing", or "another file"
                             // (beside the signatures in the installation folder)
        bool Kept;
    } cases[] = {
        {"remove", "folder", true},       {"upgrade", "folder", true}, {"purge", "folder", false},
        {"purge", "another file", false}, {"purge", "link", false},    {"purge", "nothing", false},
    };
    for (const auto& step : cases)
    {
        SCOPED_TRACE(std::string(step.Action) + " with " + step.Planted);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        std::ofstream(elsewhere / "kept") << "not the package's";
        std::ofstream(elsewhere / signatures[1]) << "not the package's";
        const std::string planted = step.Planted;
        for (const std::string& installed : kInstalledFolders)
        {
            const fs::path folder = scratch / installed.substr(1);
            fs::remove_all(folder);
            fs::create_directories(folder.parent_path());
            if (planted == "link")
                fs::create_directory_symlink(elsewhere, folder);
            else if (planted == "nothing")
                continue;
            else if (folder == installation)
            {
                fs::create_directories(folder);
                for (const char* signature : signatures)
                    std::ofstream(folder / signature) << "signature";
                if (planted == "another file")
                    std::ofstream(folder / "notes") << "not the step's";
            }
            else
            {
                fs::create_directories(folder / "devices");
                std::ofstream(folder / "registry.db") << "store";
            }
        }

        TestSupport::ProgramResult ran = TestSupport::RunProgram("/bin/sh", {scriptFile.string(), step.Action});
        EXPECT_EQ(ran.ExitCode, 0) << ran.Errors;
        for (const std::string& installed : kInstalledFolders)
        {
            const fs::path folder = scratch / installed.substr(1);
            if (folder == installation && planted == "link")
                EXPECT_TRUE(fs::is_symlink(folder)) << "a link in the installation folder's place is not followed";
            else if (folder == installation && planted == "another file")
                EXPECT_EQ(TestSupport::FolderContents(folder).size(), 1u) << "only the signatures go";
            else if (step.Kept && folder == installation)
                EXPECT_EQ(TestSupport::FolderContents(folder).size(), std::size(signatures));
            else if (step.Kept)
                EXPECT_TRUE(fs::exists(folder / "registry.db") && fs::is_directory(folder / "devices")) << installed;
            else
                EXPECT_FALSE(fs::exists(fs::symlink_status(folder)))
                    << installed << ": the folder (or the link) is gone";
        }
        EXPECT_TRUE(fs::exists(elsewhere / "kept") && fs::exists(elsewhere / signatures[1]))
            << "what a link pointed at is untouched";
    }
}

// The service's unit: enabled and started after the installation step, restarted on an
// upgrade, stopped before the installation step is taken back, masked while the package is
// removed and forgotten on a purge; systemctl and the starts and stops only where systemd runs.
TEST_F(MaintainerScripts, EnableStartStopAndTakeAwayTheServiceUnit)
{
    const fs::path scratch = caseRoot.Path();
    StandIns standIns(scratch / "stand-ins");
    const std::string unit = "tolvar-tesswatch.service";
    const std::string enable = "deb-systemd-helper unmask " + unit + "\ndeb-systemd-helper --quiet was-enabled " +
                               unit + "\ndeb-systemd-helper enable " + unit + "\n";
    const std::string reload = "systemctl --system daemon-reload\n";
    struct
    {
        const char* Script;
        std::vector<std::string> Arguments;
        bool Systemd;
        std::string Calls;
    } cases[] = {
        {"postinst",
         {"configure"},
         true,
         "tolvar-setup install\n" + enable + reload + "deb-systemd-invoke start " + unit + "\n"},
        {"postinst",
         {"configure", "1.0"},
         true,
         "tolvar-setup install\n" + enable + reload + "deb-systemd-invoke restart " + unit + "\n"},
        {"postinst", {"configure"}, false, "tolvar-setup install\n" + enable},
        {"prerm", {"remove"}, true, "deb-systemd-invoke stop " + unit + "\ntolvar-setup uninstall\n"},
        {"prerm", {"remove"}, false, "tolvar-setup uninstall\n"},
        {"prerm", {"upgrade", "2.0"}, true, ""},
        {"postrm", {"remove"}, true, "deb-systemd-helper mask " + unit + "\n" + reload},
        {"postrm", {"purge"}, true, "deb-systemd-helper purge " + unit + "\ndeb-systemd-helper unmask " + unit + "\n"},
        {"postrm", {"upgrade", "2.0"}, true, ""},
    };
    const fs::path running = scratch / "run-systemd-system";
    for (const auto& step : cases)
    {
        SCOPED_TRACE(std::string(step.Script) + " " + step.Arguments[0] + (step.Systemd ? " under systemd" : ""));
        // The scripts ask whether systemd runs by its folder below /run: here the test's own.
        std::ifstream in(TestSupport::SourcePath(std::string("cmake/debian/") + step.Script));
        std::stringstream text;
        text << in.rdbuf();
        std::string script = text.str();
        for (size_t at; (at = script.find("/run/systemd/system")) != std::string::npos;)
            script.replace(at, 19, running.string());
        for (const std::string& installed : kInstalledFolders)
        {
            const std::string here = (scratch / "state" / installed.substr(1)).string();
            for (size_t at = 0; (at = script.find(installed, at)) != std::string::npos; at += here.size())
                script.replace(at, installed.size(), here);
        }
        const fs::path scriptFile = scratch / step.Script;
        std::ofstream(scriptFile) << script;
        fs::remove_all(running);
        if (step.Systemd)
            fs::create_directories(running);
        std::vector<std::string> arguments{scriptFile.string()};
        arguments.insert(arguments.end(), step.Arguments.begin(), step.Arguments.end());
        TestSupport::ProgramResult ran = TestSupport::RunProgram("/bin/sh", arguments);
        EXPECT_EQ(ran.ExitCode, 0) << ran.Errors;
        EXPECT_EQ(standIns.Calls(), step.Calls);
    }
}

// A remove goes on where the machine root is set up for another installation (the step refuses
// with 3 and changes nothing), and stops where the step failed.
TEST_F(MaintainerScripts, ARemoveGoesOnOverAMachineRootOfAnotherInstallationOnly)
{
    StandIns standIns(std::filesystem::path(caseRoot.Path()) / "stand-ins");
    const fs::path scriptFile = fs::path(caseRoot.Path()) / "prerm";
    std::ifstream in(TestSupport::SourcePath("cmake/debian/prerm"));
    std::stringstream text;
    text << in.rdbuf();
    // Where no systemd runs, whatever this machine's.
    std::string script = text.str();
    for (size_t at; (at = script.find("/run/systemd/system")) != std::string::npos;)
        script.replace(at, 19, caseRoot.Path() + "/no-systemd");
    std::ofstream(scriptFile) << script;
    for (const auto& [status, removed] : {std::pair{"0", true}, std::pair{"3", true}, std::pair{"1", false}})
    {
        SCOPED_TRACE(std::string("the step's exit status ") + status);
        setenv("TOLVAR_STAND_IN_STATUS", status, 1);
        TestSupport::ProgramResult ran = TestSupport::RunProgram("/bin/sh", {scriptFile.string(), "remove"});
        unsetenv("TOLVAR_STAND_IN_STATUS");
        EXPECT_EQ(ran.ExitCode == 0, removed) << ran.Errors;
        EXPECT_EQ(standIns.Calls(), "tolvar-setup uninstall\n");
    }
}
}
