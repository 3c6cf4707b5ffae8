// The device host's reports as device-event records, the records as a handler reads them, and
// the console session's ids: logind's session names over a scripted source, and the session
// file: its text, and where it is believed.
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Service/ConsoleSessions.h"
#include "Platform/Service/Dbt.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Service/WtsApi32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The same class as {dda54a40-1e4c-11d1-a050-405705c10000} in the reports below: three numbers,
// then the last eight bytes in the order they are written.
const GUID kTopology = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};

TEST(DeviceReports, BecomeRecordsOfTheirClassAndPath)
{
    const std::string path = "\\\\?\\usb#vid_1a2b&pid_00c4#sn1#{dda54a40-1e4c-11d1-a050-405705c10000}\\{x}";
    // A report is a verb, a class in braces and a path, parted by single spaces. The class may be
    // in either case. The path must be there, hold no zero and fit a record: 2100 units take 4200
    // bytes, more than the 4096 a record may have. The case with a zero gives its length, 50,
    // because a plain literal would end at the zero and pass as the path "a".
    struct Case
    {
        std::string Report;
        bool Read;
        DWORD EventType;
    } cases[] = {
        {"arrival {dda54a40-1e4c-11d1-a050-405705c10000} " + path, true, DBT_DEVICEARRIVAL},
        {"removal {DDA54A40-1E4C-11D1-A050-405705C10000} " + path, true, DBT_DEVICEREMOVECOMPLETE},
        {"arrival {dda54a40-1e4c-11d1-a050-405705c10000} a", true, DBT_DEVICEARRIVAL},
        {"arrival {dda54a40-1e4c-11d1-a050-405705c10000} ", false, 0},
        {"arrival {dda54a40-1e4c-11d1-a050-405705c10000}", false, 0},
        {"arrival {not-a-class} " + path, false, 0},
        {"plugged {dda54a40-1e4c-11d1-a050-405705c10000} " + path, false, 0},
        {"arrival {dda54a40-1e4c-11d1-a050-405705c10000} " + std::string(2100, 'p'), false, 0},
        {std::string("arrival {dda54a40-1e4c-11d1-a050-405705c10000} a\0b", 50), false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        DWORD eventType = 0;
        std::vector<uint8_t> record;
        // The message shows only the first 80 characters, which keeps the 2100-letter path out of
        // it.
        ASSERT_EQ(Platform::ReadDeviceReport(c.Report, &eventType, &record), c.Read) << c.Report.substr(0, 80);
        if (!c.Read)
            continue;
        EXPECT_EQ(eventType, c.EventType);
        DEV_BROADCAST_DEVICEINTERFACE_W header;
        ASSERT_GE(record.size(), sizeof(header));
        // Copied out because the record is plain bytes; the assertion above keeps the copy inside
        // it.
        std::memcpy(&header, record.data(), sizeof(header));
        EXPECT_EQ(header.dbcc_size, record.size());
        EXPECT_EQ(header.dbcc_devicetype, DBT_DEVTYP_DEVICEINTERFACE);
        GUID interfaceClass;
        std::u16string readPath;
        ASSERT_TRUE(Platform::ReadDeviceBroadcast(record.data(), &interfaceClass, &readPath));
        EXPECT_EQ(std::memcmp(&interfaceClass, &kTopology, sizeof(GUID)), 0);
        // The path is what follows the last space, which holds only while no path in the table has
        // a space in it. Widening it byte by byte likewise needs ASCII paths.
        std::string expected = c.Report.substr(c.Report.rfind(' ') + 1);
        EXPECT_EQ(readPath, std::u16string(expected.begin(), expected.end()));
    }
}

TEST(DeviceReports, RecordsAreReadWithinTheirOwnSize)
{
    // A record that claims more than a handler is ever given, one of another type, one too
    // short for its header, and a path without its zero, which ends at the record's end.
    std::vector<uint8_t> buffer(Platform::kMaxDeviceBroadcast + 64, 0);
    DEV_BROADCAST_DEVICEINTERFACE_W header{};
    header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The path's length comes from the claimed size: 28 bytes of fixed header, then two bytes a
    // unit. So 28 gives an empty path, 34 gives (34 - 28) / 2 = 3 units, and the largest record,
    // 4096 bytes, gives 2034.
    struct Case
    {
        DWORD Size;
        DWORD Type;
        bool Read;
        size_t PathUnits;
    } cases[] = {
        {static_cast<DWORD>(Platform::kMaxDeviceBroadcast + 2), DBT_DEVTYP_DEVICEINTERFACE, false, 0},
        {32, 2, false, 0},
        {27, DBT_DEVTYP_DEVICEINTERFACE, false, 0},
        {28, DBT_DEVTYP_DEVICEINTERFACE, true, 0},
        {34, DBT_DEVTYP_DEVICEINTERFACE, true, 3},
        {static_cast<DWORD>(Platform::kMaxDeviceBroadcast), DBT_DEVTYP_DEVICEINTERFACE, true, 2034},
    };
    for (const Case& c : cases)
    {
        // No unit of the filling is zero, so only the claimed size can end the path.
        std::fill(buffer.begin(), buffer.end(), 0x41);
        header.dbcc_size = c.Size;
        header.dbcc_devicetype = c.Type;
        // Just the 28 bytes before the name are copied. The whole struct would put its zeroed name
        // over the filling, and each path would read as empty.
        std::memcpy(buffer.data(), &header, 28);
        GUID interfaceClass;
        std::u16string path;
        EXPECT_EQ(Platform::ReadDeviceBroadcast(buffer.data(), &interfaceClass, &path), c.Read) << c.Size;
        if (c.Read)
        {
            EXPECT_EQ(path.size(), c.PathUnits) << c.Size;
        }
    }
    GUID interfaceClass;
    std::u16string path;
    EXPECT_FALSE(Platform::ReadDeviceBroadcast(nullptr, &interfaceClass, &path));
}

// The handle is a bad one in each call, yet the first two fail with ERROR_INVALID_PARAMETER: the
// flags and the filter are judged before the handle is looked up.
TEST(DeviceNotifications, OnlyAServiceThatRunsCanSubscribe)
{
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kTopology;
    EXPECT_EQ(RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(1), &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 28 bytes stop short of the name field, so the filter is refused for its size alone.
    filter.dbcc_size = 28;
    EXPECT_EQ(RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(1), &filter, DEVICE_NOTIFY_SERVICE_HANDLE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // With the size whole again, nothing but the handle is left to refuse.
    filter.dbcc_size = sizeof(filter);
    EXPECT_EQ(RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(1), &filter, DEVICE_NOTIFY_SERVICE_HANDLE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "no service runs in this process";
    EXPECT_FALSE(UnregisterDeviceNotification(reinterpret_cast<HDEVNOTIFY>(7)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A login source that answers from a script, one answer per question.
class ScriptedLogins : public Platform::LoginSource
{
public:
    explicit ScriptedLogins(std::deque<const char*> answers) : mAnswers(std::move(answers)) {}
    // A null answer stands for no active session and leaves the name untouched. The script must
    // hold an answer for each call, since front() on an empty deque is undefined.
    bool ActiveSession(std::string* name) override
    {
        const char* answer = mAnswers.front();
        mAnswers.pop_front();
        if (!answer)
            return false;
        *name = answer;
        return true;
    }

private:
    std::deque<const char*> mAnswers;
};

TEST(ConsoleSessions, LogindNamesGetNumbersThatStayWhileTheServiceRuns)
{
    // A plain decimal name from 1 to 2147483647 is its own id. Any other name gets the next number
    // from 0x80000000 up when first seen, and keeps it: "c1" has the same id again after a spell
    // with no session. "2147483648" would be 0x80000000 as a number, which "c1" already has, so it
    // is numbered like a name and gets 0x80000004.
    struct Step
    {
        const char* Active;
        DWORD Id;
    } steps[] = {
        {"2", 2},
        {"c1", 0x80000000},
        {"c2", 0x80000001},
        {nullptr, kNoConsoleSession},
        {"c1", 0x80000000},
        {"0", 0x80000002},
        {"02", 0x80000003},
        {"2147483647", 0x7FFFFFFF},
        {"2147483648", 0x80000004},
        {"4294967295", 0x80000005},
        {"99999999999", 0x80000006},
        {"2", 2},
    };
    std::deque<const char*> answers;
    for (const Step& step : steps)
        answers.push_back(step.Active);
    ScriptedLogins source(answers);
    // One object serves all the steps, as it remembers the numbers given out; the expected ids
    // therefore depend on the order of the table.
    Platform::SessionNumbers numbers;
    for (const Step& step : steps)
        EXPECT_EQ(Platform::ActiveSessionId(source, numbers), step.Id) << (step.Active ? step.Active : "(none)");
}

TEST(ConsoleSessions, TheSessionFileHoldsADecimalId)
{
    // Blanks and line ends around the number are skipped, but nothing else may stand beside it.
    // The largest id is 4294967294; one more already means no session.
    struct Case
    {
        const char* Text;
        DWORD Id;
    } cases[] = {
        {"2", 2},
        {"2\n", 2},
        {"  17 \r\n", 17},
        {"0", 0},
        {"4294967294", 0xFFFFFFFE},
        {"4294967295", kNoConsoleSession},
        {"99999999999", kNoConsoleSession},
        {"", kNoConsoleSession},
        {"\n", kNoConsoleSession},
        {"c1", kNoConsoleSession},
        {"-1", kNoConsoleSession},
        {"1 2", kNoConsoleSession},
        {"0x10", kNoConsoleSession},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::SessionIdOfText(c.Text), c.Id) << '"' << c.Text << '"';
}
}

// The session file is believed only where nobody but root could have written it: a regular
// file of root's, writable by nobody else, in the services' folder, root's and writable by
// nobody else, neither reached through a link. Anything else is no session, and a FIFO there
// holds nobody up.
TEST(ConsoleSessions, TheSessionFileCountsOnlyWhereNobodyElseCouldHaveWrittenIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the file must be root's";
    // Any uid but root's would do.
    constexpr uid_t kSomeoneElse = 61000;
    const std::string folder = Platform::ServiceControlFolder(), file = Platform::ConsoleSessionFile();
    const std::string elsewhere = Platform::RunFolder() + "/elsewhere";
    // The stream is a temporary, closed at the end of its statement, so the text is written before
    // anyone reads it. The chmod makes the mode exact whatever the umask is.
    auto writeFile = [](const std::string& path) {
        std::ofstream(path) << "7\n";
        chmod(path.c_str(), 0644);
    };
    // Each row spoils one thing in a setup that otherwise gives 7, so a refusal can have no other
    // cause.
    struct Case
    {
        const char* What;
        std::function<void()> Spoil;
        DWORD Id;
    } cases[] = {
        {"root's", [] {}, 7},
        {"writable by its group", [&] { chmod(file.c_str(), 0664); }, kNoConsoleSession},
        {"writable by others", [&] { chmod(file.c_str(), 0646); }, kNoConsoleSession},
        {"someone else's", [&] { EXPECT_EQ(chown(file.c_str(), kSomeoneElse, 0), 0); }, kNoConsoleSession},
        {"in a folder its group may change", [&] { chmod(folder.c_str(), 0775); }, kNoConsoleSession},
        {"in someone else's folder", [&] { EXPECT_EQ(chown(folder.c_str(), kSomeoneElse, 0), 0); }, kNoConsoleSession},
        {"a link to root's file",
         [&] {
             // The target is itself a file that would be believed, which leaves the link as the
             // only reason to refuse.
             writeFile(elsewhere);
             std::filesystem::remove(file);
             std::filesystem::create_symlink(elsewhere, file);
         },
         kNoConsoleSession},
        {"in a folder reached through a link",
         [&] {
             // The file moves along with its folder and keeps its owner and mode; only the way to
             // it changes.
             std::filesystem::rename(folder, elsewhere);
             std::filesystem::create_directory_symlink(elsewhere, folder);
         },
         kNoConsoleSession},
        {"a FIFO",
         [&] {
             // Opening a FIFO to read normally waits for a writer, and none ever comes here.
             std::filesystem::remove(file);
             mkfifo(file.c_str(), 0644);
         },
         kNoConsoleSession},
    };
    for (const Case& c : cases)
    {
        // Both places are cleared because a row may have left a link at one and the real folder or
        // file at the other; remove_all deletes a link without following it.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(folder);
        chmod(folder.c_str(), 0755);
        writeFile(file);
        c.Spoil();
        EXPECT_EQ(WTSGetActiveConsoleSessionId(), c.Id) << c.What;
    }
}
