/*
 * Checks that command lines split into arguments by the Windows quoting rules and that joining
 * arguments reverses the splitting, with Split turning each result into UTF-8 for comparison.
 */
#include "Platform/Processes/CommandLine.h"

#include "Platform/Text/TextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A failed split gives an empty list. The strings are copied out before LocalFree, which releases
// the pointers and their text together.
std::vector<std::string> Split(const std::u16string& line)
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> result;
    for (int i = 0; arguments && i < count; ++i)
        result.push_back(Platform::Utf16ToUtf8(arguments[i]));
    EXPECT_EQ(arguments ? arguments[count] : nullptr, nullptr) << "the list ends with null";
    LocalFree(arguments);
    return result;
}

using Arguments = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules)
{
    struct Case
    {
        std::u16string line;
        Arguments arguments;
    };
    // Backslashes count only before a quote. In the fourth line three of them and a quote give one
    // backslash and a literal quote, two and a quote give one backslash and open a quoted part,
    // and the two in the last argument stay as they are.
    for (const auto& [line, arguments] : std::vector<Case>{
             {u"\"C:\\Program Files\\Tesshub.exe\" DeviceID=\"DeviceID00\"",
              {"C:\\Program Files\\Tesshub.exe", "DeviceID=DeviceID00"}},
             {u"Tesshub  a\tb ", {"Tesshub", "a", "b"}},
             {u"p \"a b\" \"\" c\"d e\"f", {"p", "a b", "", "cd ef"}},
             {u"p a\\\\\\\"b c\\\\\"d e\" f\\\\g", {"p", "a\\\"b", "c\\d e", "f\\\\g"}},
             {u"p \"say \"\"hi\"\"\" x", {"p", "say \"hi\"", "x"}},
             {u"p DeviceID=\"unterminated", {"p", "DeviceID=unterminated"}},
             {u"C:\\dir\\prog.exe", {"C:\\dir\\prog.exe"}},
         })
        EXPECT_EQ(Split(line), arguments) << Platform::Utf16ToUtf8(line.data(), line.size());
}

TEST(CommandLine, JoiningQuotesSoThatSplittingGivesTheArgumentsBack)
{
    // An empty argument would vanish if joined without quotes, and a trailing backslash in a
    // quoted argument would swallow the closing quote unless doubled.
    Arguments arguments = {"/opt/tolvar x/Tesshub",
                           "DeviceID=DeviceID0A",
                           "",
                           "two words",
                           "quote\"inside",
                           "trailing\\",
                           "back\\\\slash \"x\"\\",
                           "tab\there"};
    EXPECT_EQ(Split(Platform::JoinCommandLine(arguments)), arguments);
    EXPECT_EQ(Platform::Utf16ToUtf8(Platform::JoinCommandLine({"Tesshub", "DeviceID=X"}).c_str()),
              "Tesshub DeviceID=X");
    EXPECT_EQ(Split(GetCommandLineW()).size(), static_cast<size_t>(::testing::internal::GetArgvs().size()))
        << "this process's own arguments";
}
}
