#include "tests/Programs/DataFaults/WritePaths.h"

#include "Platform/Service/EventLog.h"
#include "ZIZizuzorir/ControlBase/SkinFolderCommit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FolderContents.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace DataFaults
{
namespace fs = std::filesystem;
using TestSupport::BuiltFile;
using TestSupport::ProgramResult;
using TestSupport::RunProgram;

namespace
{
const std::string kCandidates = "HKLM\\Software\\Kestrin\\Audio\\Drivers\\{b236854b-ad12-4738-8957-310027b8f57e}"
                                "\\DriverNotBoundCandidates";
const std::string kFunctionId = "USB\\VID_1A2B&PID_00C4&MI_00";

// What a folder holds, one line per file or folder below it: its path, and its size and a hash
// of its bytes.
std::string Listing(const fs::path& folder)
{
    std::error_code error;
    if (!fs::exists(folder, error))
        return "(none)";
    std::string text;
    for (const auto& [path, bytes] : TestSupport::FolderContents(folder))
        text += path + " " + std::to_string(bytes.size()) + " bytes #" +
                std::to_string(std::hash<std::string>()(bytes) % 1000000) + "\n";
    return text;
}

std::string Words(const ProgramResult& result)
{
    return "exit " + std::to_string(result.ExitCode) + ": " + result.Output + result.Errors;
}

std::set<std::string> Lines(const std::string& text)
{
    std::istringstream lines(text);
    std::set<std::string> found;
    for (std::string line; std::getline(lines, line);)
        found.insert(line);
    return found;
}

// The file's text with every `from` replaced by `to`, which must be there.
void Replace(const fs::path& file, const std::string& from, const std::string& to)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find(from), std::string::npos) << file << " has no " << from;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The lines the event log gained since it held `before` lines.
std::string LoggedSince(size_t before)
{
    std::ifstream log(Platform::EventLogFile());
    std::string text;
    size_t line = 0;
    for (std::string entry; std::getline(log, entry); ++line)
        if (line >= before)
            text += entry + "\n";
    return text;
}

size_t LoggedLines()
{
    std::ifstream log(Platform::EventLogFile());
    size_t lines = 0;
    for (std::string entry; std::getline(log, entry);)
        ++lines;
    return lines;
}

// A skin folder as the next load reads it, which first finishes or puts back a commit cut short.
std::string SkinFolderAsLoaded(const std::string& folder)
{
    const std::string left = VX::RecoverSkinFolder(folder);
    return (left.empty() ? "" : "not put right: " + left + "\n") + Listing(folder);
}

// A value of the machine's registry store, set with tolvar-reg.
class RegistryValue : public WritePath
{
public:
    explicit RegistryValue(const std::string& root) : mRoot(root) {}
    void Prepare() override { EXPECT_EQ(Set("old").ExitCode, 0); }
    std::string Folder() const override { return mRoot; }
    ProgramResult Run(int variant) override { return Set("new" + std::to_string(variant)); }
    std::string Observe() override
    {
        return Words(RunProgram(BuiltFile("tolvar-reg"), {"get", "HKLM\\Software\\Faults", "Value"}));
    }

private:
    ProgramResult Set(const std::string& value)
    {
        return RunProgram(BuiltFile("tolvar-reg"), {"set", "HKLM\\Software\\Faults", "Value", "sz", value});
    }

    std::string mRoot;
};

// A settings document saved through the settings manager.
class SettingsDocument : public WritePath
{
public:
    explicit SettingsDocument(const std::string& root) : mFolder(root + "/appdata") {}
    void Prepare() override
    {
        fs::create_directories(mFolder);
        EXPECT_EQ(Save("old").ExitCode, 0);
    }
    std::string Folder() const override { return mFolder; }
    ProgramResult Run(int variant) override { return Save("new" + std::to_string(variant)); }
    std::string Observe() override { return Listing(mFolder); }

private:
    ProgramResult Save(const std::string& value)
    {
        return RunProgram(BuiltFile("settings-save"), {mFolder + "/Settings.ini", "1_0_0", "Value", value});
    }

    std::string mFolder;
};

// tolvar-skin save of a changed description over an earlier save: the description, an external
// control skin's file and the string-id header all change.
class SkinSave : public WritePath
{
public:
    explicit SkinSave(const std::string& root) : mRoot(root), mTarget(root + "/skin") {}
    void Prepare() override
    {
        const fs::path fixture = TestSupport::SourcePath("tests/Programs/SkinTool/Fixture");
        for (int variant = 0; variant < 3; ++variant)
            fs::copy(fixture, Source(variant), fs::copy_options::recursive);
        for (int variant = 1; variant < 3; ++variant)
        {
            const std::string mark = std::to_string(variant);
            Replace(Source(variant) / "Application.dsc", "\"Fixture Panel\"", "\"Fixture Panel " + mark + "\"");
            Replace(Source(variant) / "Application.dsc", "\"LABEL\"", "\"LABEL" + mark + "\"");
            Replace(Source(variant) / "AppSkins/Framework.Knob/Knob--Large.skn", "\"colorizerAlphaMod\": 0.75",
                    "\"colorizerAlphaMod\": 0.5" + mark);
        }
        EXPECT_EQ(Save(0).ExitCode, 0);
    }
    std::string Folder() const override { return mTarget; }
    ProgramResult Run(int variant) override { return Save(variant + 1); }
    std::string Observe() override { return SkinFolderAsLoaded(mTarget); }

private:
    fs::path Source(int variant) const { return mRoot + "/source" + std::to_string(variant); }
    ProgramResult Save(int variant)
    {
        return RunProgram(BuiltFile("tolvar-skin"), {"save", Source(variant).string(), mTarget});
    }

    std::string mRoot, mTarget;
};

// tolvar-skin generate after a child of a class was renamed: the class's skeletons change.
class SkinGenerator : public WritePath
{
public:
    explicit SkinGenerator(const std::string& root) : mFolder(root + "/generated") {}
    void Prepare() override
    {
        fs::create_directories(mFolder + "/SharedComponents");
        fs::copy(TestSupport::SourcePath("Panel/Panel/Skin/SharedComponents/SkeletonTemplates"),
                 mFolder + "/SharedComponents/SkeletonTemplates");
        fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/GenerateFixture/Application.dsc"), mFolder);
        EXPECT_EQ(Generate().ExitCode, 0);
        Replace(mFolder + "/Application.dsc", "\"okButton\"", "\"applyButton\"");
    }
    std::string Folder() const override { return mFolder; }
    ProgramResult Run(int) override { return Generate(); }
    std::string Observe() override { return SkinFolderAsLoaded(mFolder); }

private:
    ProgramResult Generate() { return RunProgram(BuiltFile("tolvar-skin"), {"generate", mFolder}); }

    std::string mFolder;
};

// A device host of its own with the pedal plugged on `driver`.
std::unique_ptr<TestSupport::DeviceHostProcess> HostWithPedal(const std::string& pedal)
{
    auto host = std::make_unique<TestSupport::DeviceHostProcess>(BuiltFile("tolvar-devhost"),
                                                                 std::vector<std::string>{"--stepped"});
    EXPECT_EQ(host->FirstLine(), "ready");
    EXPECT_FALSE(host->Plug(pedal).empty()) << pedal;
    return host;
}

// The driver service of a device the host has, "" for none.
std::string ServiceOf(TestSupport::DeviceHostProcess& host, const std::string& instanceId)
{
    const std::string answer = host.Ask("device " + instanceId);
    const size_t at = answer.find("\nservice ");
    return at == std::string::npos ? "" : answer.substr(at + 9);
}

// A manifest of our driver for the hardware id.
std::string WriteManifest(const std::string& root, const std::string& hardwareId)
{
    fs::create_directories(root + "/Drivers");
    const std::string path = root + "/Drivers/Pedal.manifest";
    std::ofstream(path) << "service VarnethTolvarX\nhardware-id " << hardwareId << "\n";
    return path;
}

ProgramResult RunReplacer(const std::vector<std::string>& arguments)
{
    const size_t before = LoggedLines();
    ProgramResult run = RunProgram(BuiltFile("Tessmend"), arguments);
    run.Errors += LoggedSince(before);
    return run;
}

// The driver replacer's first job, the pedal on the generic audio driver: the device host
// rebinds it and remembers the manifest. The host is the writer here: it starts with the run
// (and so with the fault), and what it keeps is read by a host started anew.
class ReplacerManifest : public WritePath
{
public:
    explicit ReplacerManifest(const std::string& root) : mRoot(root) {}
    void Prepare() override { mManifest = WriteManifest(mRoot, "USB\\VID_1A2B&PID_00C4"); }
    std::string Folder() const override { return mRoot + "/devices"; }
    ProgramResult Run(int) override
    {
        mHost.reset();
        mHost = HostWithPedal(kPedal);
        ProgramResult run = RunReplacer({"/vid:6699", "/pid:196", "/infpath:" + mManifest});
        mLive = ServiceOf(*mHost, kDevice);
        return run;
    }
    // The pedal's driver as the run left it, and after the host starts again.
    std::string Observe() override
    {
        mHost.reset();
        auto restarted = HostWithPedal(kPedal);
        return "driver " + mLive + ", after a restart " + ServiceOf(*restarted, kDevice) + "\n" +
               Listing(mRoot + "/devices");
    }

private:
    static constexpr const char* kPedal = "1a2b 00c4 R1 driver=usbaudio";
    static constexpr const char* kDevice = "USB\\VID_1A2B&PID_00C4\\R1";

    std::string mRoot, mManifest, mLive = "usbaudio";
    std::unique_ptr<TestSupport::DeviceHostProcess> mHost;
};

// The driver replacer's second job: a listed function without a driver gets ours through the
// device host (started before the fault, which falls on the replacer), and is struck from the
// list in the registry store.
class ReplacerNotBound : public WritePath
{
public:
    explicit ReplacerNotBound(const std::string& root) : mRoot(root) {}
    void Prepare() override
    {
        mManifest = WriteManifest(mRoot, kFunctionId);
        mHost = HostWithPedal("1a2b 00c4 C1 0 driver=none");
        EXPECT_EQ(
            RunProgram(BuiltFile("tolvar-reg"), {"--view=32", "set", kCandidates, kFunctionId, "sz", ""}).ExitCode, 0);
    }
    std::string Folder() const override { return mRoot; }
    ProgramResult Run(int) override
    {
        return RunReplacer({"/hardwareid:" + kFunctionId, "/infpath:" + mManifest, "/drivernotbound"});
    }
    // The driver installed, the id left listed: the next run installs it again, and so does the
    // next arrival, which harms nothing; a failure says so.
    bool LeavesPartTold(const std::string& observed, const std::string&, const std::string&,
                        const ProgramResult& run) const override
    {
        return observed == "listed, driver VarnethTolvarX" &&
               run.Errors.find("stays a not-bound candidate") != std::string::npos;
    }
    std::string Observe() override
    {
        const ProgramResult listed =
            RunProgram(BuiltFile("tolvar-reg"), {"--view=32", "get", kCandidates, kFunctionId});
        return std::string(listed.ExitCode == 0 ? "listed" : "struck") + ", driver " +
               ServiceOf(*mHost, kFunctionId + "\\C1");
    }

private:
    std::string mRoot, mManifest;
    std::unique_ptr<TestSupport::DeviceHostProcess> mHost;
};

// The installation step of the installed build against the machine root: its values, and the
// key it trusts.
class InstallationStep : public WritePath
{
public:
    InstallationStep(const std::string& root, bool uninstall)
        : mRoot(root), mPrefix(TestSupport::InstalledPrefix()), mUninstall(uninstall)
    {
    }
    void Prepare() override
    {
        if (mUninstall)
        {
            EXPECT_EQ(Step("install").ExitCode, 0);
        }
    }
    std::string Folder() const override { return mRoot; }
    ProgramResult Run(int) override { return Step(mUninstall ? "uninstall" : "install"); }
    // The step writes its values one by one, each whole: a failure may leave some old and some
    // new, and names the value it could not write.
    bool LeavesPartTold(const std::string& observed, const std::string& old, const std::string& whole,
                        const ProgramResult& run) const override
    {
        const std::set<std::string> either = Lines(old + "\n" + whole);
        for (const std::string& line : Lines(observed))
            if (!either.count(line))
                return false;
        return !run.Errors.empty();
    }
    std::string Observe() override
    {
        std::string keys;
        for (const char* file : {"installation.pub", "trusted.pub"})
            keys += std::string(file) + (fs::exists(mRoot + "/" + file) ? " there\n" : " none\n");
        return Words(RunProgram(mPrefix + "/bin/tolvar-reg", {"dump"})) + keys;
    }

private:
    ProgramResult Step(const char* command)
    {
        return RunProgram(mPrefix + "/bin/tolvar-setup", {command, "--prefix", mPrefix});
    }

    std::string mRoot, mPrefix;
    bool mUninstall;
};

template <class Path>
std::unique_ptr<WritePath> Make(const std::string& root)
{
    return std::make_unique<Path>(root);
}
}

const std::vector<WritePathRow>& WritePathRows()
{
    static const std::vector<WritePathRow> rows = {
        {"registry value", false, true, Make<RegistryValue>},
        {"settings document", false, true, Make<SettingsDocument>},
        {"skin save", false, true, Make<SkinSave>},
        {"skin generator", false, true, Make<SkinGenerator>},
        {"replacer manifest", true, false, Make<ReplacerManifest>},
        {"replacer not-bound", true, false, Make<ReplacerNotBound>},
        // The installation's signatures lie beside its programs, in the one installed prefix,
        // which every run writes again.
        {"installation", false, true,
         [](const std::string& root) { return std::make_unique<InstallationStep>(root, false); }},
        {"uninstallation", false, true,
         [](const std::string& root) { return std::make_unique<InstallationStep>(root, true); }},
    };
    return rows;
}

PreparedPaths::PreparedPaths(const WritePathRow& row) : mRow(row)
{
    if (!row.Copied)
        return;
    TestSupport::CaseMachineRoot prepared;
    row.Make(prepared.Path())->Prepare();
    mTemplate = prepared.Path();
}

PreparedPaths::~PreparedPaths()
{
    std::error_code ignored;
    if (!mTemplate.empty())
        fs::remove_all(mTemplate, ignored);
}

std::unique_ptr<WritePath> PreparedPaths::In(const std::string& root)
{
    std::unique_ptr<WritePath> path = mRow.Make(root);
    if (mTemplate.empty())
        path->Prepare();
    else
        fs::copy(mTemplate, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return path;
}

const WritePathRow& WritePathNamed(const std::string& name)
{
    for (const WritePathRow& row : WritePathRows())
        if (name == row.Name)
            return row;
    throw std::invalid_argument("no write path " + name);
}

}
