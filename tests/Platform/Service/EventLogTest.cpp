#include "Platform/Processes/CommandLine.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/FormatMessage.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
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
