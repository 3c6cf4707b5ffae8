// The version record: the choice of its translation, its strings, the errors of a record that
// cannot be used, and the record compiled into this test program.
#include "ZIZizuzorir/Application/Version.h"

#include "Platform/Gui/Locale.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "tests/support/Gui/TestApplication.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// The low ten bits of a Windows language id are the primary language: 0x0807 and 0x0407 both give
// 7, so Swiss German can be served by a German translation.
constexpr uint16_t kEnglish = 0x0409, kFrench = 0x040C, kGerman = 0x0407, kSwissGerman = 0x0807, kJapanese = 0x0411;

// Each section's product name repeats its own heading, as in "[0407 04e4]" followed by
// "ProductName=0407 04e4", so reading the product name tells which translation was chosen.
std::string Record(std::initializer_list<const char*> translations)
{
    std::string record;
    for (const char* translation : translations)
        record += std::string("[") + translation + "]\nProductName=" + translation + "\n";
    return record;
}

TEST(Version, TheTranslationIsTheUsersThenTheMachinesThenEnglishThenTheFirst)
{
    struct Case
    {
        std::string record;
        uint16_t user, system;
        const char16_t* expected;
    };
    // In the first row the user's 0x0807 matches 0407 by primary language alone, and that beats
    // the machine's exact match with 0409. In the third neither user nor machine matches, and 0809
    // is taken as English because its primary language is 9, although it is not the first section.
    const Case cases[] = {
        {Record({"0409 04b0", "0407 04e4"}), kSwissGerman, kEnglish, u"0407 04e4"}, // primary language
        {Record({"0409 04b0", "0407 04e4", "040c 04e4"}), kJapanese, kFrench, u"040c 04e4"},
        {Record({"0407 04e4", "0809 04b0"}), kJapanese, kFrench, u"0809 04b0"}, // English
        {Record({"040c 04e4"}), kEnglish, kEnglish, u"040c 04e4"},              // only French: the first
        {Record({"0407 04e4", "0407 04b0"}), kGerman, kGerman, u"0407 04e4"},   // the first of a language
    };
    for (const Case& c : cases)
        EXPECT_EQ(VX::Version(c.record, c.user, c.system).GetProductName(), c.expected) << c.record;
}

TEST(Version, StringsOfTheChosenTranslation)
{
    // Covers a comment, a blank line, CRLF line ends and capital hex digits. None of these may end
    // up in the values: a carriage return left over would make "Tolvar X" fail.
    VX::Version version("# comment\r\n\r\n[0409 04B0]\r\nProductName=Tolvar X\r\nEmpty=\r\nText=a=b\r\n", kEnglish,
                        kEnglish);
    EXPECT_EQ(version.GetLanguage(), 0x0409);
    EXPECT_EQ(version.GetCodePage(), 0x04B0);
    EXPECT_EQ(version.GetString(u"ProductName"), u"Tolvar X");
    // Only the first equals sign splits a line, so a value may contain more of them.
    EXPECT_EQ(version.GetString(u"Text"), u"a=b");
    EXPECT_TRUE(version.GetString(u"Empty").IsEmpty());
    // A missing string and an empty one look the same to the caller.
    EXPECT_TRUE(version.GetString(u"Missing").IsEmpty());
}

TEST(Version, ARecordThatCannotBeUsedRaisesItsErrorCode)
{
    struct Case
    {
        std::string record;
        int code;
    };
    // Code 900 means that the record has no content at all, be it empty or only comments. Code 901
    // means that content is there but malformed: a string before the first heading, a heading with
    // one number, a digit that is not hex, or a line without an equals sign.
    const Case cases[] = {
        {"", 900},         {"# only a comment\n", 900}, {"ProductName=before any translation\n", 901},
        {"[0409]\n", 901}, {"[04g9 04b0]\n", 901},      {"[0409 04b0]\nno equals sign\n", 901},
    };
    for (const Case& c : cases)
    {
        try
        {
            VX::Version version(c.record, kEnglish, kEnglish);
            // Reached only if the constructor did not throw; without it a record wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "no error for " << c.record;
        }
        catch (const std::runtime_error& error)
        {
            std::string text = error.what();
            EXPECT_NE(text.find("Runtime Error"), std::string::npos) << text;
            // No application exists here, so the built-in startup text is expected, with two
            // spaces before the bracket.
            EXPECT_NE(text.find("The application encountered problems during startup and will now close.  "
                                "(Error code = " +
                                std::to_string(c.code) + ")"),
                      std::string::npos)
                << text;
        }
    }
}

TEST(Version, WithAnApplicationTheErrorTextIsItsStringTables)
{
    VX::RCPtr<TestSupport::Gui::TestApplication> app(new TestSupport::Gui::TestApplication);
    // With an application alive, the text is the EXCEPTION_ID string with its %d replaced by the
    // code.
    EXPECT_EQ(VX::Version::ErrorText(902),
              u"The application has encountered Error ID 902.  Please contact Pellam Technical Support.");
    // Must come before the next call, which expects the fallback text used when there is no
    // application.
    app = nullptr;
    EXPECT_EQ(VX::Version::ErrorText(903),
              u"The application encountered problems during startup and will now close.  (Error code = 903)");
}

TEST(Version, TheProgramsOwnRecordIsItsResource)
{
    VX::Version version(nullptr);
    // The expected name depends on the machine that runs the test: 0x0C is the primary language
    // French, and any other user language must lead to the plain name.
    uint16_t user = GetUserDefaultLangID();
    EXPECT_EQ(version.GetProductName(), PRIMARYLANGID(user) == 0x0C ? u"Tolvar X (fr)" : u"Tolvar X");
    EXPECT_EQ(version.GetString(u"CompanyName"), u"Varneth");
}
}
