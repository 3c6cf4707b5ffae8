#include "Platform/Processes/CommandLine.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/FormatMessage.h"
#include "Platform/Core/WinError.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string LogText()
{
    std::ifstream file(Platform::EventLogFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The system's text of a code, without its line end; empty when it has none.
std::u16string SystemText(DWORD code)
{
    WCHAR text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, 512, nullptr);
    return length < 2 ? std::u16string() : std::u16string(text, length - 2);
}

std::vector<std::string> LogLines()
{
    std::ifstream file(Platform::EventLogFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

TEST(EventLog, OneLinePerEntryWithSourceTypeAndText)
{
    HANDLE source = RegisterEventSourceW(nullptr, u"Test Source");
    ASSERT_NE(source, nullptr);
    LPCWSTR texts[] = {u"100% done: %s\tand\nmore \\"};
    EXPECT_TRUE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, texts, nullptr));
    LPCWSTR plain[] = {u"Service started"};
    EXPECT_TRUE(ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, plain, nullptr));
    EXPECT_TRUE(DeregisterEventSource(source));
    EXPECT_FALSE(ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, plain, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    // time \t source \t type \t text; the text's own tabs and breaks are escaped.
    auto afterTime = lines[0].substr(lines[0].find('\t') + 1);
    EXPECT_EQ(afterTime, "Test Source\terror\t100% done: %s\\tand\\nmore \\\\");
    EXPECT_EQ(lines[1].substr(lines[1].find('\t') + 1), "Test Source\tinformation\tService started");
    EXPECT_EQ(RegisterEventSourceW(u"elsewhere", u"Test Source"), nullptr);
    EXPECT_EQ(RegisterEventSourceW(nullptr, u""), nullptr);
}

// An entry's time in the log's one form on every date the wall clock can give: whole seconds
// floored, before 1970 too, and milliseconds 0-999.
TEST(EventLog, StampsKeepOneFormBefore1970AndPast2038)
{
    using namespace std::chrono;
    const struct
    {
        sys_time<milliseconds> Time;
        const char* Stamp;
    } cases[] = {
        {sys_days{1970y / 1 / 1} - 3600s + 3560ms, "1969-12-31T23:00:03.560Z"},
        {sys_days{1970y / 1 / 1} - 1ms, "1969-12-31T23:59:59.999Z"},
        {sys_days{1970y / 1 / 1}, "1970-01-01T00:00:00.000Z"},
        {sys_days{1901y / 12 / 13} + 20h + 45min + 52s + 1ms, "1901-12-13T20:45:52.001Z"},
        {sys_days{2038y / 1 / 19} + 3h + 14min + 8s + 250ms, "2038-01-19T03:14:08.250Z"},
        {sys_days{2262y / 4 / 11} + 23h + 47min + 16s + 854ms, "2262-04-11T23:47:16.854Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::EventLogStamp(c.Time), c.Stamp);
}

// An entry the file cannot take whole, its disk full or the file read-only, fails with its cause
// and leaves the file as it was: no part of it is left for the next entry to be glued onto.
TEST(EventLog, AnEntryTheFileCannotTakeWholeLeavesTheFileAsItWas)
{
    TestSupport::CaseMachineRoot root;
    HANDLE source = RegisterEventSourceW(nullptr, u"Test Source");
    ASSERT_NE(source, nullptr);
    auto report = [&](const std::u16string& text) {
        LPCWSTR texts[] = {text.c_str()};
        return ReportEventW(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, texts, nullptr);
    };
    ASSERT_TRUE(report(u"first"));
    const std::u16string longer(200, u'x');
    const std::string file = Platform::EventLogFile();
    const struct
    {
        const char* Fault;
        std::function<BOOL()> Report;
        DWORD Error;
    } rows[] = {
        // Room for a part of the entry only: the write is cut short.
        {"a full disk",
         [&] {
             TestSupport::FullDisk full(static_cast<off_t>(LogText().size() + 20));
             return report(longer);
         },
         ERROR_FILE_TOO_LARGE},
        {"a read-only file",
         [&] {
             TestSupport::ReadOnlyFiles readOnly({file});
             return report(longer);
         },
         ERROR_ACCESS_DENIED},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Fault);
        const std::string before = LogText();
        EXPECT_FALSE(row.Report());
        EXPECT_EQ(GetLastError(), row.Error);
        EXPECT_EQ(LogText(), before);
        ASSERT_TRUE(report(u"after"));
        std::vector<std::string> lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().substr(lines.back().find('\t') + 1), "Test Source\twarning\tafter");
    }
    EXPECT_TRUE(DeregisterEventSource(source));
}

TEST(EventLog, TextsAreCutTo255UnitsButNeverInsideASurrogatePair)
{
    std::u16string fits(255, u'a'), longer(300, u'a'), pairAtTheCut(254, u'a');
    pairAtTheCut += u"\xD83D\xDE00 more";
    const struct
    {
        const std::u16string& Text;
        size_t Kept;
    } cases[] = {{fits, 255}, {longer, 255}, {pairAtTheCut, 254}};
    for (const auto& entry : cases)
        EXPECT_EQ(Platform::EventTextLength(entry.Text.c_str(), entry.Text.size()), entry.Kept) << entry.Text.size();
}

// A failure of a system call is said by its cause: each errno the substitutes' calls give has a
// code of its own whose text names it, not another cause's (a link where none is followed is no
// lack of memory), and one that no call is known to give says that its cause is not known.
TEST(FormatMessage, ErrnoValuesBecomeCodesWhoseTextsNameTheirCause)
{
    const struct
    {
        int Errno;
        DWORD Code;
        const char16_t* Words;
    } cases[] = {
        {ELOOP, ERROR_CANT_RESOLVE_FILENAME, u"symbolic link"},
        {ENOSPC, ERROR_DISK_FULL, u"not enough space on the disk"},
        {EFBIG, ERROR_FILE_TOO_LARGE, u"file size exceeds the limit"},
        {EROFS, ERROR_WRITE_PROTECT, u"write protected"},
        {EIO, ERROR_IO_DEVICE, u"I/O device error"},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY, u"not empty"},
        {EXDEV, ERROR_NOT_SAME_DEVICE, u"different disk"},
        {ETXTBSY, ERROR_SHARING_VIOLATION, u"used by another process"},
        {ENOEXEC, ERROR_BAD_EXE_FORMAT, u"not a program"},
        {EAGAIN, ERROR_NOT_ENOUGH_MEMORY, u"memory"},
        {EDOM, ERROR_UNIDENTIFIED_ERROR, u"cause of failure"},
    };
    for (const auto& entry : cases)
    {
        Platform::SetLastErrorFromErrno(entry.Errno);
        EXPECT_EQ(GetLastError(), entry.Code) << entry.Errno;
        EXPECT_NE(SystemText(entry.Code).find(entry.Words), std::u16string::npos) << entry.Errno;
    }
    for (int error = 1; error < 134; ++error)
    {
        DWORD code = Platform::Win32ErrorOfErrno(error);
        EXPECT_FALSE(SystemText(code).empty()) << "errno " << error << " gives " << code << ", which has no text";
        if (error != ENOMEM && error != EAGAIN)
        {
            EXPECT_NE(code, ERROR_NOT_ENOUGH_MEMORY) << "errno " << error;
        }
    }
}

TEST(FormatMessage, GivesTheSystemTextsOfLastErrors)
{
    LPWSTR text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Access is denied.\r\n");
    EXPECT_EQ(length, 19u);
    LocalFree(text);

    WCHAR small[8];
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, 8, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    WCHAR room[128];
    EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 1056, 0, room, 128, nullptr), 0u);
    EXPECT_EQ(std::u16string(room), u"An instance of the service is already running.\r\n");
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7654321, 0, room, 128, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}
}
