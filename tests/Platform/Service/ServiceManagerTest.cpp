/*
 * Creates, changes, stops and deletes a service through the service control manager's functions
 * and checks both things a creation leaves behind: the registry record and the systemd unit. The
 * fixture points TOLVAR_UNIT_DIR at a folder under the machine root before it opens the manager,
 * and its Create makes the same service for most tests. ReadFile, RecordText and RecordNumber then
 * read the results back independently of the manager. The tests share one service name and the
 * process's environment, so a test that creates the service deletes it again and one that changes
 * the machine root restores it. The last test checks the naming of units by itself.
 */
#include "Platform/Core/MachineRoot.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Service/ServiceUnit.h"
#include "Platform/Service/WinSvc.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The registry path in RecordText and RecordNumber and the unit name below spell this name out
// again, so they must change together.
const WCHAR kName[] = u"Test Service";
const char kUnit[] = "Test\\x20Service.service";

// A file that cannot be opened gives an empty string, so the searches in it fail instead of the
// read.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::u16string RecordText(const WCHAR* value)
{
    WCHAR buffer[512] = {};
    // Keeps the last character of the zeroed buffer out of reach, so the text ends in a null even
    // if the stored value has none.
    DWORD size = sizeof(buffer) - sizeof(WCHAR);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services\\Test Service", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return u"<no record>";
    LSTATUS status = RegQueryValueExW(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::u16string(buffer) : u"<none>";
}

DWORD RecordNumber(const WCHAR* value)
{
    // 0xDEAD equals none of the constants compared with it, so a missing record cannot pass for a
    // right one.
    DWORD number = 0xDEAD, size = sizeof(number);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services\\Test Service", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0xDEAD;
    RegQueryValueExW(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
    RegCloseKey(key);
    return number;
}

class ServiceManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        units = Platform::MachineRoot() + "/units";
        setenv("TOLVAR_UNIT_DIR", units.c_str(), 1);
        manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager, nullptr) << GetLastError();
    }
    void TearDown() override
    {
        // TearDown runs even after the assertion in SetUp has failed, when there is no handle to
        // close.
        if (manager)
            CloseServiceHandle(manager);
        unsetenv("TOLVAR_UNIT_DIR");
    }
    // The default path has a space inside its quotes and the display name a percent sign, the two
    // things a unit file must quote or escape. Returns null on failure, with the reason in
    // GetLastError.
    SC_HANDLE Create(const WCHAR* path = u"\"/opt/tolvar x/Tesswatch\"")
    {
        return CreateServiceW(manager, kName, u"Test 100% Display", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, path, nullptr, nullptr, nullptr, nullptr,
                              nullptr);
    }

    std::string units;
    SC_HANDLE manager = nullptr;
};

TEST_F(ServiceManager, ARecordAndItsUnitComeAndGoTogether)
{
    SC_HANDLE service = Create();
    ASSERT_NE(service, nullptr) << GetLastError();
    EXPECT_EQ(RecordText(u"ImagePath"), u"\"/opt/tolvar x/Tesswatch\"");
    EXPECT_EQ(RecordText(u"DisplayName"), u"Test 100% Display");
    EXPECT_EQ(RecordText(u"ObjectName"), u"LocalSystem");
    EXPECT_EQ(RecordNumber(u"Start"), SERVICE_AUTO_START);
    EXPECT_EQ(RecordNumber(u"Type"), SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(RecordNumber(u"ErrorControl"), SERVICE_ERROR_NORMAL);

    std::string unit = ReadFile(units + "/" + kUnit);
    // systemd expands percent signs in a unit, so "100%" in the record has to be "100%%" here.
    EXPECT_NE(unit.find("Description=Test 100%% Display\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("ExecStart=\"/opt/tolvar x/Tesswatch\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("Restart=on-failure\n"), std::string::npos) << unit;
    // A service does not inherit this process's environment, so the unit itself must name the
    // machine root.
    EXPECT_NE(unit.find("Environment=\"TOLVAR_ROOT=" + Platform::MachineRoot() + "\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("WantedBy=multi-user.target"), std::string::npos) << unit;

    SERVICE_DESCRIPTIONW description{const_cast<LPWSTR>(u"What it does")};
    EXPECT_TRUE(ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_EQ(RecordText(u"Description"), u"What it does");

    // The refused second creation must leave the first service intact: its handle still deletes it
    // below.
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);

    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    EXPECT_EQ(RecordText(u"ImagePath"), u"<no record>");
    struct stat info;
    EXPECT_NE(stat((units + "/" + kUnit).c_str(), &info), 0) << "the unit goes with the record";
    EXPECT_EQ(OpenServiceW(manager, kName, SERVICE_QUERY_CONFIG), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

// systemd starts a unit in "/": a machine root given relative to the working folder is named by
// its absolute path, or the service would run against another folder.
TEST_F(ServiceManager, AUnitNamesARelativeMachineRootByItsAbsolutePath)
{
    const std::string root = Platform::MachineRoot();
    // With a null buffer getcwd allocates the result, which is freed once the folder is restored.
    char* before = getcwd(nullptr, 0);
    ASSERT_NE(before, nullptr);
    // From here "relative/root" means the machine root plus "/relative/root", the path expected in
    // the unit.
    ASSERT_EQ(chdir(root.c_str()), 0);
    setenv("TOLVAR_ROOT", "relative/root", 1);
    SC_HANDLE service = Create();
    const std::string unit = ReadFile(units + "/" + kUnit);
    // Deleted while TOLVAR_ROOT still has the value the service was created under. The fatal check
    // of the handle waits until the variable and the working folder are restored, because it would
    // leave the test early and spoil the ones after it.
    if (service)
    {
        EXPECT_TRUE(DeleteService(service));
        CloseServiceHandle(service);
    }
    setenv("TOLVAR_ROOT", root.c_str(), 1);
    EXPECT_EQ(chdir(before), 0);
    std::free(before);
    ASSERT_NE(service, nullptr) << GetLastError();
    EXPECT_NE(unit.find("\nEnvironment=\"TOLVAR_ROOT=" + root + "/relative/root\"\n"), std::string::npos) << unit;
}

// Each case has one fault, told apart by its error code. A line break in the command line would
// start a new line in the unit.
TEST_F(ServiceManager, RefusesWhatTheManagerOrAUnitCannotHold)
{
    struct Case
    {
        const WCHAR* Name;
        const WCHAR* Path;
        DWORD Error;
    } cases[] = {
        {u"", u"\"/bin/x\"", ERROR_INVALID_NAME},
        {u"a/b", u"\"/bin/x\"", ERROR_INVALID_NAME},
        {u"a\\b", u"\"/bin/x\"", ERROR_INVALID_NAME},
        {kName, u"\"relative/x\"", ERROR_BAD_PATHNAME},
        {kName, u"\"/bin/x\" \"line\nbreak\"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        SC_HANDLE service =
            CreateServiceW(manager, c.Name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                           SERVICE_ERROR_NORMAL, c.Path, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(service, nullptr);
        EXPECT_EQ(GetLastError(), c.Error);
    }
    // The last two cases use kName, so a record left by either would be found here.
    EXPECT_EQ(RecordText(u"ImagePath"), u"<no record>") << "a refused unit leaves no record behind";
}

// systemd starts what a unit says as root: a unit folder reached through another account's link,
// or one another account may change, is refused, and nothing is written where it leads.
TEST_F(ServiceManager, AUnitFolderOfAnotherAccountIsRefused)
{
    const std::string root = Platform::MachineRoot();
    const std::string rootOnly = root + "/root-only";
    // The link's target is root's own and closed to others, so only the link's owner can be the
    // reason for the refusal.
    ASSERT_EQ(mkdir(rootOnly.c_str(), 0700), 0);
    const uid_t other = 65534;
    struct Case
    {
        const char* Name;
        std::string Folder;
    } cases[] = {
        {"another account's link", root + "/their-link"},
        {"another account's folder", root + "/their-folder"},
        {"a folder everyone may change", root + "/everyones"},
        {"a folder inside another account's", root + "/their-folder/units"},
    };
    ASSERT_EQ(symlink(rootOnly.c_str(), cases[0].Folder.c_str()), 0);
    // lchown changes the link itself; chown would give away the folder it leads to.
    ASSERT_EQ(lchown(cases[0].Folder.c_str(), other, other), 0);
    ASSERT_EQ(mkdir(cases[1].Folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(cases[1].Folder.c_str(), other, other), 0);
    ASSERT_EQ(mkdir(cases[2].Folder.c_str(), 0755), 0);
    // Set apart from mkdir, whose mode the umask would cut.
    ASSERT_EQ(chmod(cases[2].Folder.c_str(), 0777), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        setenv("TOLVAR_UNIT_DIR", c.Folder.c_str(), 1);
        EXPECT_EQ(Create(), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(RecordText(u"ImagePath"), u"<no record>");
        struct stat info;
        // Checked for each folder, though only the first case leads here.
        EXPECT_NE(lstat((rootOnly + "/" + kUnit).c_str(), &info), 0) << "written through the link";
        EXPECT_NE(lstat((c.Folder + "/" + kUnit).c_str(), &info), 0) << "written where another account changes it";
    }
}

// The service is registered but no process of it runs, so nobody answers the control.
TEST_F(ServiceManager, AStopReachesNobodyWhenNoInstanceRuns)
{
    SC_HANDLE service = Create();
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    // A closed handle must be recognised as invalid when it is closed again.
    EXPECT_FALSE(CloseServiceHandle(service));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ServiceUnitName, IsEscapedAsSystemdEscapes)
{
    struct Case
    {
        const char16_t* Name;
        const char* Unit;
    } cases[] = {
        {u"Tolvar X Tesswatch", "Tolvar\\x20X\\x20Tesswatch.service"},
        {u"a-b.c:d_e", "a\\x2db.c:d_e.service"},
        {u".hidden", "\\x2ehidden.service"},
        {u"a/b", "a-b.service"},
        {u"\u00e9", "\\xc3\\xa9.service"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::ServiceUnitName(c.Name), c.Unit);
}
}
