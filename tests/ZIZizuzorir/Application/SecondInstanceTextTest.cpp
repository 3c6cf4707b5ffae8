// The command line a second start hands over: read within its block, up to its zero.
#include "ZIZizuzorir/Application/SecondInstanceText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
COPYDATASTRUCT Record(const std::string& bytes, ULONG_PTR code = VX::kSecondInstanceCopyDataCode)
{
    return {code, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
}
}

TEST(SecondInstanceText, IsReadWithinTheBlockUpToItsFirstZero)
{
    struct Case
    {
        std::string Block;
        std::u16string Text;
    };
    const Case cases[] = {
        {std::string("-open \xC3\xA9t\xC3\xA9\0", 13), u"-open \u00e9t\u00e9"}, // the sender's length + 1
        {"abc", u"abc"},                                                        // no zero: exactly its bytes
        {std::string("ab\0cd", 5), u"ab"},                                      // stops at the first zero
        {std::string("\0", 1), u""},
        {"", u""},
    };
    for (const Case& c : cases)
    {
        VX::StringW text;
        EXPECT_TRUE(VX::ReadSecondInstanceText(Record(c.Block), &text));
        EXPECT_EQ(std::u16string(text.GetString(), text.GetLength()), c.Text);
    }
    // Only the block counts, whatever lies after it.
    std::string longer = "abcdef";
    COPYDATASTRUCT record = Record(longer);
    record.cbData = 3;
    VX::StringW text;
    EXPECT_TRUE(VX::ReadSecondInstanceText(record, &text));
    EXPECT_EQ(std::u16string(text.GetString(), text.GetLength()), u"abc");
}

TEST(SecondInstanceText, OtherCodesBlocksWithoutDataAndBrokenTextAreRefused)
{
    VX::StringW text;
    EXPECT_FALSE(VX::ReadSecondInstanceText(Record("\xff\xfe\xc3"), &text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(VX::ReadSecondInstanceText(Record("abc", 1124), &text));
    COPYDATASTRUCT missing{VX::kSecondInstanceCopyDataCode, 4, nullptr};
    EXPECT_FALSE(VX::ReadSecondInstanceText(missing, &text));
    EXPECT_TRUE(text.IsEmpty());
}
