// Driver selection from a driver manifest and newdev's installs, against tolvar-devhost: what
// the calls answer when they are used the Win32 way and the ways that go wrong. The installs
// that succeed are the driver replacer's tests.
#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/Setup/NewDev.h"
#include "Platform/Text/TextConversion.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{
// SetUp plugs one pedal on the generic driver and opens it in a device information list; list and
// device then carry the state that the cases build on, such as install parameters, the driver list
// and the selection. The host must outlast them all, and does, as a member of the fixture.
class DriverSelection : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "installing drivers answers root only";
        ASSERT_EQ(host.FirstLine(), "ready");
        ASSERT_FALSE(host.Plug("1a2b 00c4 D1 driver=usbaudio").empty());
        list = SetupDiCreateDeviceInfoList(nullptr, nullptr);
        ASSERT_TRUE(SetupDiOpenDeviceInfoW(list, u"USB\\VID_1A2B&PID_00C4\\D1", nullptr, 0, &device));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when no list has been made yet.
        if (list)
            SetupDiDestroyDeviceInfoList(list);
    }

    std::u16string Write(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the manifest is complete
        // before its path is handed out. The path is absolute and in UTF-16, as the install calls
        // take it.
        std::ofstream(TestSupport::MachineRoot() + "/" + name) << text;
        std::string path = TestSupport::MachineRoot() + "/" + name;
        return Platform::Utf8ToUtf16(path.data(), path.size());
    }

    // Builds the device's list from one manifest: the build's result, and its error.
    std::pair<BOOL, DWORD> Build(const std::u16string& path, DWORD flags = DI_ENUMSINGLEINF)
    {
        SP_DEVINSTALL_PARAMS_W params{};
        params.cbSize = sizeof params;
        // Reads the parameters, changes two of them and writes them back, so the other fields keep
        // their values.
        EXPECT_TRUE(SetupDiGetDeviceInstallParamsW(list, &device, &params));
        params.Flags = flags;
        // The extra element copies the terminator, which the setter insists on. The path must fit
        // in DriverPath together with it.
        std::copy(path.c_str(), path.c_str() + path.size() + 1, params.DriverPath);
        EXPECT_TRUE(SetupDiSetDeviceInstallParamsW(list, &device, &params));
        BOOL built = SetupDiBuildDriverInfoList(list, &device, SPDIT_COMPATDRIVER);
        // The error is read directly after the build, before another call can change it. It means
        // something only when the build failed.
        return {built, GetLastError()};
    }

    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    HDEVINFO list = nullptr;
    SP_DEVINFO_DATA device{sizeof device, {}, 0, 0};
};

TEST_F(DriverSelection, TheBestDriverOfOneManifestIsSelectedWhenItServesTheDevice)
{
    SP_DEVINSTALL_PARAMS_W params{};
    // A cbSize that is not the structure's own is refused before anything is filled in; the
    // correct size below succeeds.
    params.cbSize = 12;
    EXPECT_FALSE(SetupDiGetDeviceInstallParamsW(list, &device, &params));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    params.cbSize = sizeof params;
    ASSERT_TRUE(SetupDiGetDeviceInstallParamsW(list, &device, &params));
    EXPECT_EQ(params.Flags, 0u);
    EXPECT_EQ(params.DriverPath[0], 0);
    // Fills the array to its last element, leaving no terminator anywhere in it.
    std::fill(std::begin(params.DriverPath), std::end(params.DriverPath), u'x');
    EXPECT_FALSE(SetupDiSetDeviceInstallParamsW(list, &device, &params)) << "a path without its terminator";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The older, shorter record is passed through a pointer to the newer type; cbSize tells the
    // callee which layout it has been given.
    SP_DRVINFO_DATA_V1_W driver{};
    driver.cbSize = sizeof driver;
    auto* asV2 = reinterpret_cast<PSP_DRVINFO_DATA_W>(&driver);
    EXPECT_FALSE(SetupDiGetSelectedDriverW(list, &device, asV2));
    EXPECT_EQ(GetLastError(), ERROR_NO_DRIVER_SELECTED);
    // Selecting needs a list built beforehand, so these refusals have to be checked before the
    // first Build below.
    EXPECT_FALSE(SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, list, &device));
    EXPECT_EQ(GetLastError(), ERROR_NO_COMPAT_DRIVERS) << "no list was built";
    EXPECT_FALSE(SetupDiCallClassInstaller(0x05, list, &device));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(SetupDiBuildDriverInfoList(list, &device, SPDIT_CLASSDRIVER));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The id is in lower case here while the device's is in upper case, so the successful row
    // depends on a comparison that ignores case.
    const std::u16string manifest = Write("Pedal.Manifest", "service VarnethTolvarX\n"
                                                            "hardware-id usb\\vid_1a2b&pid_00c4\n");
    // The order of the rows counts: the last one leaves a driver selected, and the checks after
    // the loop read it.
    const struct
    {
        std::u16string Path;
        DWORD Flags;
        BOOL Built;
        DWORD Error;     // of the build when it fails
        DWORD Selection; // of the selection after a build
    } cases[] = {
        {Write("not-a.manifest", "driver VarnethTolvarX\n"), DI_ENUMSINGLEINF, FALSE, ERROR_GENERAL_SYNTAX, 0},
        {manifest + u".missing", DI_ENUMSINGLEINF, FALSE, ERROR_FILE_NOT_FOUND, 0},
        {manifest, 0, TRUE, 0, ERROR_NO_COMPAT_DRIVERS}, // no manifests are searched
        {Write("Other.Manifest", "service VarnethTolvarX\nhardware-id USB\\VID_1A2B&PID_00C5\n"), DI_ENUMSINGLEINF,
         TRUE, 0, ERROR_NO_COMPAT_DRIVERS},
        {manifest, DI_ENUMSINGLEINF | DI_NOFILECOPY, TRUE, 0, ERROR_SUCCESS}, // ids compare without case
    };
    for (const auto& entry : cases)
    {
        auto [built, error] = Build(entry.Path, entry.Flags);
        EXPECT_EQ(built, entry.Built) << Platform::Utf16ToUtf8(entry.Path.c_str());
        if (!built)
        {
            EXPECT_EQ(error, entry.Error) << Platform::Utf16ToUtf8(entry.Path.c_str());
            // Without a list there is nothing to select from, so the selection is left out for a
            // failed build.
            continue;
        }
        BOOL selected = SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, list, &device);
        // The last error is consulted only on failure, since a call that succeeds need not reset
        // it.
        EXPECT_EQ(selected ? ERROR_SUCCESS : GetLastError(), entry.Selection)
            << Platform::Utf16ToUtf8(entry.Path.c_str());
    }

    // A version-1 record of the selected driver: its service names it.
    ASSERT_TRUE(SetupDiGetSelectedDriverW(list, &device, asV2));
    // The record comes back in the layout that was asked for, not in the newer one.
    EXPECT_EQ(driver.cbSize, sizeof(SP_DRVINFO_DATA_V1_W));
    EXPECT_EQ(driver.DriverType, SPDIT_COMPATDRIVER);
    EXPECT_EQ(std::u16string(driver.Description), u"VarnethTolvarX");
    // A driver is selected at this point, so the refusal is due to the size alone.
    driver.cbSize = 100;
    EXPECT_FALSE(SetupDiGetSelectedDriverW(list, &device, asV2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);

    // A relative path is the working folder's.
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    // The working folder belongs to the whole process, so it is saved above and put back at the
    // end for the cases that follow.
    ASSERT_EQ(chdir(TestSupport::MachineRoot().c_str()), 0);
    EXPECT_EQ(Build(u"Pedal.Manifest").first, TRUE);
    EXPECT_TRUE(SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, list, &device));
    ASSERT_EQ(chdir(folder), 0);
}

// The first calls go step by step: no device selected, then a device but no driver. The table then
// has UpdateDriverForPlugAndPlayDevicesW fail for one reason per row.
TEST_F(DriverSelection, NewdevRefusesWhatItCannotInstallAndLiesInTheSystemFolder)
{
    EXPECT_FALSE(InstallSelectedDriver(nullptr, list, nullptr, TRUE, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DEVICE_SELECTED);
    ASSERT_TRUE(SetupDiSetSelectedDevice(list, &device));
    EXPECT_FALSE(InstallSelectedDriver(nullptr, list, nullptr, TRUE, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DRIVER_SELECTED);
    EXPECT_FALSE(DiInstallDevice(nullptr, list, &device, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DRIVER_SELECTED);
    // A driver is still missing here, yet the error is about the flags: they are checked first.
    EXPECT_FALSE(DiInstallDevice(nullptr, list, &device, nullptr, 4, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

    const std::u16string manifest =
        Write("Function.Manifest", "service VarnethTolvarX\nhardware-id USB\\VID_1A2B&PID_00C4&MI_00\n");
    // The host keeps installed manifests by names of letters, digits, '.', '_' and '-' only.
    const std::u16string blankInName =
        Write("Pedal Manifest", "service VarnethTolvarX\nhardware-id USB\\VID_1A2B&PID_00C4\n");
    // A manifest is read where it lies, never through a link.
    const std::string link = TestSupport::MachineRoot() + "/Link.Manifest";
    // The link points to a manifest that is valid when named directly, so the link itself is the
    // reason for the refusal.
    ASSERT_EQ(symlink((TestSupport::MachineRoot() + "/Function.Manifest").c_str(), link.c_str()), 0);
    // The fixture's pedal is not composite. An id with MI_00 therefore matches the manifest but no
    // device (ERROR_NO_SUCH_DEVINST), while the plain id matches the device but not the manifest
    // (ERROR_NO_COMPAT_DRIVERS).
    const struct
    {
        const WCHAR* HardwareId;
        std::u16string Path;
        DWORD Flags;
        DWORD Error;
    } cases[] = {
        {u"USB\\VID_1A2B&PID_00C4&MI_00", manifest, 0, ERROR_INVALID_FLAGS}, // the host ranks no drivers
        {u"USB\\VID_1A2B&PID_00C4&MI_00", manifest, INSTALLFLAG_FORCE, ERROR_NO_SUCH_DEVINST},
        {u"USB\\VID_1A2B&PID_00C4", manifest, INSTALLFLAG_FORCE, ERROR_NO_COMPAT_DRIVERS},
        {u"USB\\VID_1A2B&PID_00C4&MI_00", manifest + u"x", INSTALLFLAG_FORCE, ERROR_FILE_NOT_FOUND},
        {u"USB\\VID_1A2B&PID_00C4", blankInName, INSTALLFLAG_FORCE, ERROR_INVALID_NAME},
        {u"USB\\VID_1A2B&PID_00C4&MI_00", Platform::Utf8ToUtf16(link.data(), link.size()), INSTALLFLAG_FORCE,
         ERROR_CANT_RESOLVE_FILENAME},
        {u"USB\\VID_1A2B&PID_00C4&MI_00", u"", INSTALLFLAG_FORCE, ERROR_INVALID_PARAMETER},
        {u"", manifest, INSTALLFLAG_FORCE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& entry : cases)
    {
        BOOL reboot = TRUE;
        EXPECT_FALSE(
            UpdateDriverForPlugAndPlayDevicesW(nullptr, entry.HardwareId, entry.Path.c_str(), entry.Flags, &reboot));
        EXPECT_EQ(GetLastError(), entry.Error) << Platform::Utf16ToUtf8(entry.HardwareId);
    }

    // The system folder is where newdev lies, unless a setting names another.
    WCHAR small[2];
    // With too small a buffer the call returns the size needed, terminator included; when it fits,
    // it returns the length without it. For "/elsewhere" these would be 11 and 10.
    UINT needed = GetSystemDirectoryW(small, 2);
    ASSERT_GT(needed, 2u);
    std::u16string folder(needed, u'\0');
    ASSERT_EQ(GetSystemDirectoryW(folder.data(), needed), needed - 1);
    // Drops the place of the terminator, which would otherwise count as a character of the string.
    folder.resize(needed - 1);
    EXPECT_EQ(access((Platform::Utf16ToUtf8(folder.c_str()) + "/libnewdev.so").c_str(), R_OK), 0);
    setenv("TOLVAR_SYSTEM_FOLDER", "/elsewhere", 1);
    WCHAR other[64];
    EXPECT_EQ(GetSystemDirectoryW(other, 64), 10u);
    EXPECT_EQ(std::u16string(other), u"/elsewhere");
    // The environment is shared by the whole process, so the setting is removed again for later
    // cases.
    unsetenv("TOLVAR_SYSTEM_FOLDER");
}
}
