// Bounded wide formatting: what fits is written, what does not is cut and reported, and the
// text always ends with its zero.
#include "Platform/Kernel/Wdm.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(StringSafe, FormatsWideTextAndCutsWhatDoesNotFit)
{
    WCHAR text[16];
    EXPECT_EQ(RtlStringCchPrintfW(text, 16, u"%ws\\%02X%02X", u"Key", 0x2B, 0x1A), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"Key\\2B1A");

    EXPECT_EQ(RtlStringCchPrintfW(text, 5, u"%d.%d.%d", 10, 20, 30), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(std::u16string(text), u"10.2") << "the characters that fit, and the zero";

    EXPECT_EQ(RtlStringCchPrintfW(text, 0, u"x"), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(RtlStringCchPrintfW(nullptr, 16, u"x"), STATUS_INVALID_PARAMETER);
}
}
