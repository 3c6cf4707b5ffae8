// The package's maintainer scripts as dpkg runs them, against a state folder of the test's own:
// the script's one path to the machine root is put there.
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kInstalledRoot = "/var/lib/tolvar";

// The maintainer script `name` with the installed machine root replaced by `root`; empty
// unless that path is named exactly once.
std::string ScriptFor(const std::string& name, const std::string& root)
{
    std::ifstream in(TestSupport::SourcePath("cmake/debian/" + name));
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    const std::string installed = kInstalledRoot;
    size_t at = script.find(installed);
    if (at == std::string::npos || script.find(installed, at + 1) != std::string::npos)
        return {};
    return script.replace(at, installed.size(), root);
}

TEST(MaintainerScripts, APurgeTakesTheMachineRootAndNothingItLinksTo)
{
    const fs::path scratch = TestSupport::MachineRoot();
    const fs::path root = scratch / "var/lib/tolvar";
    const fs::path elsewhere = scratch / "elsewhere";
    const std::string script = ScriptFor("postrm", root.string());
    ASSERT_FALSE(script.empty()) << "the postrm names " << kInstalledRoot << " once";
    const fs::path scriptFile = scratch / "postrm";
    std::ofstream(scriptFile) << script;

    struct
    {
        const char* Action;
        const char* Planted; // "folder", "link" (to a folder elsewhere) or "nothing"
        bool Kept;
    } cases[] = {
        {"remove", "folder", true}, {"upgrade", "folder", true}, {"purge", "folder", false},
        {"purge", "link", false},   {"purge", "nothing", false},
    };
    for (const auto& step : cases)
    {
        SCOPED_TRACE(std::string(step.Action) + " with " + step.Planted);
        fs::remove_all(root);
        fs::remove_all(elsewhere);
        fs::create_directories(root.parent_path());
        fs::create_directories(elsewhere);
        std::ofstream(elsewhere / "kept") << "not the package's";
        const std::string planted = step.Planted;
        if (planted == "folder")
        {
            fs::create_directories(root / "devices");
            std::ofstream(root / "registry.db") << "store";
        }
        else if (planted == "link")
            fs::create_directory_symlink(elsewhere, root);

        TestSupport::ProgramResult ran = TestSupport::RunProgram("/bin/sh", {scriptFile.string(), step.Action});
        EXPECT_EQ(ran.ExitCode, 0) << ran.Errors;
        if (step.Kept)
            EXPECT_TRUE(fs::exists(root / "registry.db") && fs::is_directory(root / "devices"));
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(root))) << "the state folder (or the link) is gone";
        EXPECT_TRUE(fs::exists(elsewhere / "kept")) << "what a link pointed at is untouched";
    }
}
}
