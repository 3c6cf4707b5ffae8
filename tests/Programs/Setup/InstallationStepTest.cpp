// The installation step's own code, run for this build as it lies in its build folder: the
// values land where each reader looks for them, in the view it reads, running it again changes
// nothing, and uninstalling takes back only what it wrote.
#include "ASIO/Common/DriverIdentity.h"
#include "ASIO/Common/DriverKeyValues.h"
#include "Platform/Access/AccessGroup.h"
#include "Platform/Com/ComClient.h"
#include "Platform/DeviceHost/DriverManifest.h"
#include "Programs/Setup/InstallationStep.h"
#include "Programs/Setup/RegistryTexts.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "Tesslink/Common/ServerStart.h"
#include "Tesswatch/Common/ServerLaunch.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/Installation.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
using Installation::StepOutcome;

const std::string kBuild = TestSupport::BuiltFilesFolder();
const char16_t kReplacerCandidates[] =
    u"Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}\\TessmendCandidates";
const char16_t kPedalId[] = u"USB\\VID_1A2B&PID_00C4";

// A text value as a program of this system reads it: in its own view, or with `otherView`.
std::string ReadText(const char16_t* path, const char16_t* name, bool otherView = false)
{
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, VX::StringW(path), otherView ? 1 : 0);
    VX::Variant value;
    if (key.GetValue(VX::StringW(name), value) != S_OK)
        return "(missing)";
    return value.GetStringPtr() ? value.GetStringPtr() : "(not text)";
}

std::string DriverKeyText(const char16_t* name)
{
    return ReadText(Tesslink::kDriverKeyPath, name);
}

std::u16string Uninstall(const std::string& code)
{
    return u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::u16string(code.begin(), code.end());
}

std::string AsioClassLibrary()
{
    std::u16string path = Platform::InprocServerPath(CLSID_PellamASIO);
    return VX::StringW(path.c_str()).ToNarrow().GetString();
}

// Each case installs into, and expects, a machine of its own.
class InstallationStep : public testing::Test
{
protected:
    TestSupport::CaseMachineRoot mRoot;
};

TEST_F(InstallationStep, WritesWhatEachReaderLooksForInTheViewItReads)
{
    StepOutcome outcome = Installation::Install(kBuild, {});
    ASSERT_EQ(outcome.Error, "");
    EXPECT_FALSE(outcome.Changes.empty());

    // The client library starts the server by SoftwarePath and DriverInterface.
    EXPECT_EQ(GetServerPath(), VX::StringW((kBuild + "/Tesshub").c_str()));
    // The ASIO driver loads the client library by SoftwarePath and TesslinkLib, and names
    // itself after DriverName.
    std::string library;
    ASSERT_TRUE(ReadInstalledFilePath(u"TesslinkLib", library));
    EXPECT_EQ(library, kBuild + "\\libTesslink.so");
    EXPECT_EQ(MakeDriverName(32), "Tolvar X ASIO");
    // Hosts create the driver through its class.
    EXPECT_EQ(AsioClassLibrary(), kBuild + "/libTessasio.so");
    // The driver's control-panel call starts the control panel by SoftwarePath and ControlPanelApp.
    std::string panel;
    ASSERT_TRUE(ReadInstalledFilePath(u"ControlPanelApp", panel));
    EXPECT_EQ(panel, kBuild + "\\TolvarX");
    // The control panel reads the product code in its own view and the version under the
    // uninstall entry in the 64-bit view, which a 32-bit program asks for as its other view.
    std::string code = DriverKeyText(u"ProductCode");
    ASSERT_EQ(code.size(), 38u) << code;
    ASSERT_TRUE(VX::LRegistryKey::IsWow64());
    EXPECT_EQ(ReadText(Uninstall(code).c_str(), u"DisplayVersion", /*otherView*/ true), TOLVAR_VERSION);
    EXPECT_EQ(ReadText(Uninstall(code).c_str(), u"DisplayVersion"), "(missing)") << "not in the 32-bit view";
    // The service, a 32-bit program, finds the driver replacer in the 64-bit view, and lists the
    // pedal for it with the installation's manifest, which serves the pedal alone and as a
    // composite device's first function.
    VX::StringW replacer;
    ASSERT_EQ(ServerLaunch::GetAppPath(VX::StringW(u"TessmendApp"), replacer, /*otherView*/ true), S_OK);
    EXPECT_EQ(replacer, VX::StringW((kBuild + "\\Tessmend").c_str()));
    std::string manifestPath = ReadText(kReplacerCandidates, kPedalId);
    EXPECT_EQ(manifestPath, kBuild + "/VarnethTolvarX.manifest");
    Platform::DeviceHost::DriverManifest manifest;
    std::string error;
    int openError = 0;
    ASSERT_TRUE(Platform::DeviceHost::ReadDriverManifestFile(manifestPath, &manifest, &error, &openError)) << error;
    EXPECT_EQ(manifest.Service, "VarnethTolvarX");
    for (const char* id : {"USB\\VID_1A2B&PID_00C4", "USB\\VID_1A2B&PID_00C4&MI_00"})
        EXPECT_EQ(Platform::DeviceHost::ManifestMatch(manifest, {id}), 0) << id;

    // The machine root and its folders belong to the caller and the access group, new files
    // keeping the group: the machine's written by their maker alone, the shared ones sticky.
    gid_t group;
    ASSERT_TRUE(Platform::AccessGroupId(&group));
    const std::pair<std::string, unsigned> folders[] = {
        {"", 03750u},        {"/log", 03750u},       {"/devices", 03750u}, {"/run", 03750u},    {"/run/pipe", 03750u},
        {"/run/ks", 03750u}, {"/run/mutex", 03750u}, {"/users", 03770u},   {"/appdata", 03770u}};
    for (const auto& [folder, mode] : folders)
    {
        struct stat info;
        ASSERT_EQ(stat((mRoot.Path() + folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, mode) << folder;
        EXPECT_EQ(info.st_uid, geteuid()) << folder;
        EXPECT_EQ(info.st_gid, group) << folder;
    }
}

TEST_F(InstallationStep, RunningItAgainChangesNothing)
{
    ASSERT_EQ(Installation::Install(kBuild, {}).Error, "");
    StepOutcome again = Installation::Install(kBuild, {});
    EXPECT_EQ(again.Error, "");
    EXPECT_TRUE(again.Changes.empty()) << again.Changes.front();

    // What differs is brought back, and only that.
    TestSupport::SetInstallationValue(u"TesslinkLib", "libOther.so");
    StepOutcome repaired = Installation::Install(kBuild, {});
    ASSERT_EQ(repaired.Changes.size(), 1u);
    EXPECT_NE(repaired.Changes[0].find("TesslinkLib"), std::string::npos) << repaired.Changes[0];
    EXPECT_EQ(DriverKeyText(u"TesslinkLib"), "libTesslink.so");
}

TEST_F(InstallationStep, UninstallTakesBackWhatItWroteAndKeepsTheDeviceRecords)
{
    ASSERT_EQ(Installation::Install(kBuild, {}).Error, "");
    std::string code = DriverKeyText(u"ProductCode");
    TestSupport::InstanceRecord record{TestSupport::InstanceKeyName(1), true, 100, 0, "Stage left"};
    record.lastPath = u"\\\\?\\usb#vid_1a2b&pid_00c4#SP1#{dda54a40-1e4c-11d1-a050-405705c10000}";
    TestSupport::WriteInstance(record);

    StepOutcome outcome = Installation::Uninstall(kBuild, {});
    ASSERT_EQ(outcome.Error, "");
    for (const char16_t* name : {u"SoftwarePath", u"TesslinkLib", u"DriverInterface", u"DriverName", u"ProductCode",
                                 u"TessmendApp", u"ControlPanelApp"})
        EXPECT_EQ(DriverKeyText(name), "(missing)") << VX::StringW(name).ToNarrow().GetString();
    for (const char16_t* name : {u"SoftwarePath", u"TessmendApp"})
        EXPECT_EQ(ReadText(Tesslink::kDriverKeyPath, name, /*otherView*/ true), "(missing)")
            << VX::StringW(name).ToNarrow().GetString();
    EXPECT_EQ(ReadText(kReplacerCandidates, kPedalId), "(missing)");
    EXPECT_EQ(ReadText(Uninstall(code).c_str(), u"DisplayVersion", true), "(missing)");
    EXPECT_EQ(AsioClassLibrary(), "");
    // The device's record, below the driver key, stays with the key.
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::StringW instance(Tesslink::kDriverKeyPath);
    instance += u"\\";
    instance += VX::StringW(VX::BytesToHex32(&product).GetString());
    instance += u"\\Instances\\";
    instance += VX::StringW(TestSupport::InstanceKeyName(1).c_str());
    EXPECT_EQ(ReadText(instance.GetString(), u"LastPath"), VX::StringW(record.lastPath.c_str()).ToNarrow().GetString());
    EXPECT_EQ(ReadText((instance + VX::StringW(u"\\UserDefinedName")).GetString(), u""), "Stage left");

    EXPECT_TRUE(Installation::Uninstall(kBuild, {}).Changes.empty()) << "nothing left to take back";
}

TEST_F(InstallationStep, UninstallLeavesWhatAnotherInstallationWroteSince)
{
    ASSERT_EQ(Installation::Install(kBuild, {}).Error, "");
    ASSERT_EQ(Platform::RegisterInprocServer(CLSID_PellamASIO, u"/opt/other/libTessasio.so", u"other"), 0);

    ASSERT_EQ(Installation::Uninstall(kBuild, {}).Error, "");
    EXPECT_EQ(AsioClassLibrary(), "/opt/other/libTessasio.so");
    EXPECT_EQ(DriverKeyText(u"DriverInterface"), "(missing)");
}

// A machine root set up for another installation since keeps all of it: its values (the ones
// that name no folder among them) and its trust, which its own uninstallation takes back.
TEST_F(InstallationStep, UninstallIsRefusedBeforeAnyChangeWhenTheMachineRootIsSetUpForAnotherInstallation)
{
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
    {
        SCOPED_TRACE(view == KEY_WOW64_32KEY ? "named in the 32-bit view" : "named in the 64-bit view");
        TestSupport::CaseMachineRoot machine;
        ASSERT_EQ(Installation::Install(kBuild, {}).Error, "");
        bool written = false;
        ASSERT_EQ(Installation::WriteText({view, Tesslink::kDriverKeyPath, u"SoftwarePath", u"/opt/other/lib/tolvar"},
                                          &written),
                  0);
        StepOutcome outcome = Installation::Uninstall(kBuild, {});
        EXPECT_NE(
            outcome.Error.find("is set up for another installation, /opt/other/lib/tolvar: nothing was taken back"),
            std::string::npos)
            << outcome.Error;
        EXPECT_TRUE(outcome.OtherInstallation);
        EXPECT_TRUE(outcome.Changes.empty()) << outcome.Changes.front();
        EXPECT_EQ(DriverKeyText(u"DriverInterface"), "Tesshub");
        EXPECT_EQ(ReadText(kReplacerCandidates, kPedalId), kBuild + "/VarnethTolvarX.manifest");
        EXPECT_EQ(AsioClassLibrary(), kBuild + "/libTessasio.so");
    }
}

// The installation's folder spelled otherwise than when it was set up (through a link, with "."
// or ".." in it) is the same installation: all of it is taken back.
TEST_F(InstallationStep, UninstallTakesBackAnInstallationWhateverTheSpellingOfItsFolder)
{
    const std::string link = mRoot.Path() + "/build-link";
    std::filesystem::create_directory_symlink(kBuild, link);
    const std::string name = std::filesystem::path(kBuild).filename().string();
    for (const std::string& spelled : {link, kBuild + "/.", kBuild + "/../" + name,
                                       std::filesystem::path(kBuild).parent_path().string() + "/./" + name})
    {
        SCOPED_TRACE(spelled);
        ASSERT_EQ(Installation::Install(spelled, {}).Error, "");
        StepOutcome outcome = Installation::Uninstall(kBuild, {});
        ASSERT_EQ(outcome.Error, "");
        EXPECT_EQ(DriverKeyText(u"SoftwarePath"), "(missing)");
        EXPECT_EQ(ReadText(Tesslink::kDriverKeyPath, u"SoftwarePath", /*otherView*/ true), "(missing)");
        EXPECT_EQ(ReadText(kReplacerCandidates, kPedalId), "(missing)");
        EXPECT_EQ(AsioClassLibrary(), "");
    }
}

TEST_F(InstallationStep, RefusesAFolderThatHoldsNoInstallationOrThatItsReadersCannotName)
{
    std::string empty = mRoot.Path() + "/empty";
    std::filesystem::create_directory(empty);
    std::string longName = mRoot.Path() + "/" + std::string(250, 'x');
    std::filesystem::create_directory(longName);
    for (const char* file : {"Tesshub", "libTesslink.so", "libTessasio.so"})
        std::ofstream(longName + "/" + file) << "x";
    // This build under a name that is not UTF-8: the registry would hold another folder.
    std::string oddName = mRoot.Path() + "/pre\xFF" + std::string("fix");
    std::filesystem::create_directory_symlink(kBuild, oddName);
    struct
    {
        std::string Folder;
        const char* Error;
    } cases[] = {
        {"relative/lib/tolvar", "must be an absolute path"},
        {"", "must be an absolute path"},
        {"/opt/a\\b", "may not hold"},
        {"/opt/a\"b", "may not hold"},
        {empty, "Tesshub is missing"},
        {longName, "too long"},
        {oddName, "name is not UTF-8 text, which the registry cannot hold"},
    };
    for (const auto& bad : cases)
    {
        StepOutcome outcome = Installation::Install(bad.Folder, {});
        EXPECT_NE(outcome.Error.find(bad.Error), std::string::npos) << bad.Folder << ": " << outcome.Error;
        EXPECT_TRUE(outcome.Changes.empty()) << bad.Folder;
    }
    EXPECT_EQ(DriverKeyText(u"SoftwarePath"), "(missing)");
}

// A store that cannot take the installation's values (read-only, its disk full) fails the step
// with the cause and the store's file; the step reports no value as written, and what the store
// held stays.
TEST_F(InstallationStep, AStoreThatCannotTakeTheValuesFailsTheStepAndKeepsWhatItHeld)
{
    const struct
    {
        const char* Fault;
        std::function<std::shared_ptr<void>()> Make;
        const char* Cause;
    } rows[] = {
        {"a read-only store",
         [] { return std::make_shared<TestSupport::ReadOnlyFiles>(TestSupport::MachineStoreFiles()); },
         "access to the registry store STORE is denied"},
        {"a full disk",
         [] {
             EXPECT_EQ(DriverKeyText(u"SoftwarePath"), "/opt/other") << "read before the disk fills";
             return std::make_shared<TestSupport::FullDisk>();
         },
         "the registry store STORE is full"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Fault);
        // Each in a machine of its own, the value written by another process, so that the store
        // is first opened here.
        TestSupport::CaseMachineRoot machine;
        TestSupport::StoreElsewhere({{Tesslink::kDriverKeyPath, "SoftwarePath", "sz", "/opt/other"}});
        StepOutcome outcome;
        {
            std::shared_ptr<void> fault = row.Make();
            outcome = Installation::Install(kBuild, {});
        }
        std::string cause = row.Cause;
        cause.replace(cause.find("STORE"), 5, machine.Path() + "/registry.db");
        EXPECT_NE(outcome.Error.find(cause), std::string::npos) << outcome.Error;
        // The machine root's folders are made before the store is opened; no value is reported.
        for (const std::string& change : outcome.Changes)
            EXPECT_TRUE(change.rfind("machine root ", 0) == 0 || change.rfind("folder ", 0) == 0)
                << "a value reported as written: " << change;
        EXPECT_EQ(DriverKeyText(u"SoftwarePath"), "/opt/other");
    }
}
}
