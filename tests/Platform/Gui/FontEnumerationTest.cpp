// GDI's font-family enumeration over fontconfig, on the fixture fonts.
#include "Platform/Gui/FontEnumeration.h"
#include "tests/support/Gui/FixtureFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Reported
{
    std::u16string family, fullName;
};

struct Enumeration
{
    std::vector<Reported> reported;
    int answer = 1; // what the callback answers
};

int Collect(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM parameter)
{
    auto* enumeration = reinterpret_cast<Enumeration*>(parameter);
    const auto* record = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    enumeration->reported.push_back({record->elfLogFont.lfFaceName, record->elfFullName});
    return enumeration->answer;
}

TEST(FontEnumeration, ReportsEachFamilyOnceByFamilyAndFullName)
{
    TestSupport::Gui::UseFixtureFonts();
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(CreateDCW(u"PRINTER", nullptr, nullptr, nullptr), nullptr);
    struct Case
    {
        std::u16string faceName;
        std::vector<std::u16string> families;
    };
    const Case cases[] = {{u"", {u"DejaVu Sans"}}, {u"dejavu sans", {u"DejaVu Sans"}}, {u"No Such Family", {}}};
    for (const Case& c : cases)
    {
        LOGFONTW pattern{};
        pattern.lfCharSet = ANSI_CHARSET;
        c.faceName.copy(pattern.lfFaceName, c.faceName.size());
        Enumeration enumeration;
        EnumFontFamiliesExW(display, &pattern, Collect, reinterpret_cast<LPARAM>(&enumeration), 0);
        std::vector<std::u16string> families;
        for (const Reported& reported : enumeration.reported)
        {
            families.push_back(reported.family);
            EXPECT_EQ(reported.fullName, u"DejaVu Sans"); // its regular face's full name
        }
        EXPECT_EQ(families, c.families) << std::string(c.faceName.begin(), c.faceName.end());
    }
    EXPECT_EQ(DeleteDC(display), TRUE);
}

TEST(FontEnumeration, ACallbackAnsweringZeroEndsIt)
{
    TestSupport::Gui::UseFixtureFonts();
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    LOGFONTW pattern{};
    Enumeration enumeration;
    enumeration.answer = 0;
    EXPECT_EQ(EnumFontFamiliesExW(display, &pattern, Collect, reinterpret_cast<LPARAM>(&enumeration), 0), 0);
    EXPECT_EQ(enumeration.reported.size(), 1u);
    DeleteDC(display);
}
}
