// GDI's font-family enumeration over fontconfig, on the fixture fonts, and on a family with a
// second regular face of another width.
#include "Platform/Gui/FontEnumeration.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/TestRoot.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The fixture face and a copy of it that fontconfig is told, as it scans it, is the family's
// condensed face, as installed DejaVu sets have one; the copy's file sorts, and is listed,
// first. `normalFullName` is the full name fontconfig is given for the normal face. Fontconfig
// reads the configuration again now and, when the object goes, the one before it.
class CondensedFace
{
public:
    explicit CondensedFace(const std::string& normalFullName)
    {
        static int made = 0;
        std::string folder = TestSupport::MachineRoot() + "/condensed-" + std::to_string(++made);
        std::filesystem::create_directories(folder);
        std::string font = TestSupport::SourcePath("tests/fixtures/fonts/DejaVuSans.ttf");
        std::filesystem::copy_file(font, folder + "/DejaVuSans.ttf");
        std::filesystem::copy_file(font, folder + "/Condensed.ttf");
        std::string path = folder + "/fonts.conf";
        std::ofstream config(path);
        config << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               << "  <dir>" << folder << "</dir>\n  <cachedir>" << folder << "/cache</cachedir>\n"
               << Rename(folder + "/DejaVuSans.ttf", normalFullName, "Book", "normal")
               << Rename(folder + "/Condensed.ttf", "DejaVu Sans Condensed", "Condensed", "condensed")
               << "</fontconfig>\n";
        config.close();
        const char* previous = std::getenv("FONTCONFIG_FILE");
        mPrevious = previous ? previous : "";
        setenv("FONTCONFIG_FILE", path.c_str(), 1);
        EXPECT_TRUE(FcInitReinitialize());
    }
    ~CondensedFace()
    {
        if (mPrevious.empty())
            unsetenv("FONTCONFIG_FILE");
        else
            setenv("FONTCONFIG_FILE", mPrevious.c_str(), 1);
        FcInitReinitialize();
    }

private:
    static std::string Rename(const std::string& file, const std::string& fullName, const char* style,
                              const char* width)
    {
        return "  <match target=\"scan\"><test name=\"file\"><string>" + file + "</string></test>\n" +
               "    <edit name=\"fullname\" mode=\"assign\"><string>" + fullName + "</string></edit>\n" +
               "    <edit name=\"style\" mode=\"assign\"><string>" + style + "</string></edit>\n" +
               "    <edit name=\"width\" mode=\"assign\"><const>" + width + "</const></edit>\n  </match>\n";
    }

    std::string mPrevious;
};

TEST(FontEnumeration, TheFamilysOwnOrNormalWidthFaceNamesItThoughACondensedOneListsFirst)
{
    struct Case
    {
        const char* normalFullName;
        std::u16string reported;
    };
    const Case cases[] = {
        {"DejaVu Sans", u"DejaVu Sans"},           // the face whose full name is the family
        {"DejaVu Sans Book", u"DejaVu Sans Book"}, // none is: the normal width before the condensed
    };
    for (const Case& c : cases)
    {
        CondensedFace fonts(c.normalFullName);
        HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        LOGFONTW pattern{};
        Enumeration enumeration;
        EnumFontFamiliesExW(display, &pattern, Collect, reinterpret_cast<LPARAM>(&enumeration), 0);
        DeleteDC(display);
        ASSERT_EQ(enumeration.reported.size(), 1u) << c.normalFullName;
        EXPECT_EQ(enumeration.reported[0].family, u"DejaVu Sans");
        EXPECT_EQ(enumeration.reported[0].fullName, c.reported) << c.normalFullName;
    }
}
}
