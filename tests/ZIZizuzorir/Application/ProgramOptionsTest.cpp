// The control panel's command-line options, the renderer types it draws with, and its clock.
#include "ZIZizuzorir/Application/ApplicationClock.h"
#include "ZIZizuzorir/Application/ProgramOptions.h"

#include "ZIZizuzorir/System/DebugStream.h"

#include <gtest/gtest.h>

namespace
{
// The table pins how the text after the option's name decides the result: a blank or the end opens
// the console, while a ":" followed by more text sets a target instead. "-DEBUG_CONSOLE:7:" still
// sets port 7 with an empty host, but "::host" sets nothing at all.
TEST(ProgramOptions, TheDebugConsoleOptionInAnyCase)
{
    struct Case
    {
        const char* commandLine;
        // At most one of the two is true in a row; both stay false when the option is absent or
        // its ":" leads to no port text.
        bool openConsole, setTarget;
        int32_t port;
        // Expected in upper case even where the command line has "localhost", since the host comes
        // back upper-cased.
        const char* host;
    };
    const Case cases[] = {
        {"TolvarX", false, false, 0, ""},
        {"TolvarX -DEBUG_CONSOLE", true, false, 0, ""},
        {"TolvarX -debug_console /x", true, false, 0, ""},
        {"TolvarX -DEBUG_CONSOLE:5000", false, true, 5000, ""},
        {"TolvarX -debug_console:5000:localhost -x", false, true, 5000, "LOCALHOST"},
        {"TolvarX -DEBUG_CONSOLE:", false, false, 0, ""},      // at the very end: nothing
        {"TolvarX -DEBUG_CONSOLE::host", false, false, 0, ""}, // no port before the ":"
        {"TolvarX -DEBUG_CONSOLE:abc", false, true, 0, ""},    // no digits: port 0
        {"TolvarX -DEBUG_CONSOLE:7:", false, true, 7, ""},
        {"TolvarX -DEBUG_CONSOLE:7 other:9", false, true, 7, ""}, // a ":" after the blank: no host
    };
    for (const Case& c : cases)
    {
        VX::DebugConsoleOption option = VX::ReadDebugConsoleOption(c.commandLine);
        EXPECT_EQ(option.openConsole, c.openConsole) << c.commandLine;
        EXPECT_EQ(option.setTarget, c.setTarget) << c.commandLine;
        EXPECT_EQ(option.port, c.port) << c.commandLine;
        EXPECT_EQ(option.host, c.host) << c.commandLine;
    }
}

// The two applications build on each other: DebugOutput keeps its port between calls, so the
// second shows that an option without a target leaves the earlier 6123 alone instead of resetting
// it to 0.
TEST(ProgramOptions, ATargetGoesToTheDebugStream)
{
    VX::ApplyDebugConsoleOption(VX::ReadDebugConsoleOption("TolvarX -debug_console:6123:localhost"));
    EXPECT_EQ(DebugOutput::GetPort(), 6123);
    EXPECT_EQ(DebugOutput::GetHostName(), "LOCALHOST");
    VX::ApplyDebugConsoleOption(VX::ReadDebugConsoleOption("TolvarX -DEBUG_CONSOLE:"));
    EXPECT_EQ(DebugOutput::GetPort(), 6123) << "nothing set";
}

// The dash or slash may stand inside an argument, as in "-x/Renderer_Gdi", but the name must end
// where the option ends, so "-renderer_gdix" fails. Text belonging to a skin source argument is
// passed over, including blanks inside its quotes.
TEST(ProgramOptions, TheGdiRendererOptionAfterADashOrSlash)
{
    struct Case
    {
        const char16_t* commandLine;
        bool expected;
    };
    for (Case c : {Case{u"TolvarX -renderer_gdi", true}, Case{u"TolvarX /RENDERER_GDI", true},
                   Case{u"TolvarX -x/Renderer_Gdi -y", true}, Case{u"TolvarX renderer_gdi", false},
                   Case{u"TolvarX -renderer_gdix", false}, Case{u"TolvarX -renderer", false}, Case{u"TolvarX -", false},
                   // A skin source folder of that name is no option; the option beside it still is.
                   Case{u"TolvarX -SKIN_SOURCE=/skins/renderer_gdi", false},
                   Case{u"TolvarX \"-skin_source=/a b/-renderer_gdi\"", false},
                   Case{u"TolvarX -SKIN_SOURCE=/skins/renderer_gdi /renderer_gdi", true}})
        EXPECT_EQ(VX::HasRendererGdiOption(c.commandLine), c.expected)
            << VX::StringW(c.commandLine).ToNarrow().GetString();
}

// The value starts after the first "=", so "/a=b" keeps its own. Quotes may enclose the whole
// argument or just the value and are dropped, and the last of several options wins.
TEST(ProgramOptions, TheSkinSourceIsTheWholeArgumentAfterTheEqualsSign)
{
    struct Case
    {
        const char16_t* commandLine;
        // Case is kept here, unlike the debug host; an empty string stands for both a missing
        // option and an empty value.
        const char* folder;
    };
    const Case cases[] = {
        {u"TolvarX", ""},
        {u"TolvarX -SKIN_SOURCE=/home/me/skin", "/home/me/skin"},
        {u"TolvarX -skin_source=relative/skin -DEBUG_CONSOLE", "relative/skin"},
        {u"TolvarX \"-SKIN_SOURCE=/my skins/panel\"", "/my skins/panel"},
        {u"TolvarX -SKIN_SOURCE=\"/my skins/panel\" /RENDERER_GDI", "/my skins/panel"},
        {u"TolvarX -SKIN_SOURCE=/a=b", "/a=b"},
        {u"TolvarX -SKIN_SOURCE=", ""},
        {u"TolvarX -SKIN_SOURCE=/first -SKIN_SOURCE=/second", "/second"},
        {u"TolvarX -SKIN_SOURCE /skin", ""}, // no "=": another argument
        {u"TolvarX x-SKIN_SOURCE=/skin", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(VX::ReadSkinSourceOption(c.commandLine).ToNarrow().GetString()), c.folder)
            << VX::StringW(c.commandLine).ToNarrow().GetString();
}

// Stricter than the GDI option: the entire argument has to match, and the first word is skipped as
// the program's name even when it reads "-EDIT_SKIN".
TEST(ProgramOptions, TheEditSkinOptionIsAnArgumentOfItsOwnInAnyCase)
{
    struct Case
    {
        const char16_t* commandLine;
        bool expected;
    };
    for (Case c : {Case{u"TolvarX -EDIT_SKIN", true}, Case{u"TolvarX -SKIN_SOURCE=/skin -edit_Skin", true},
                   Case{u"TolvarX", false}, Case{u"TolvarX -EDIT_SKINS", false}, Case{u"TolvarX EDIT_SKIN", false},
                   // Inside another argument, and as the program's own name, it is no option.
                   Case{u"TolvarX \"-SKIN_SOURCE=/a -EDIT_SKIN\"", false}, Case{u"-EDIT_SKIN /renderer_gdi", false}})
        EXPECT_EQ(VX::HasEditSkinOption(c.commandLine), c.expected)
            << VX::StringW(c.commandLine).ToNarrow().GetString();
}

// Every stored value tried other than 0 and 1, negative ones included, falls back to 1.
TEST(ProgramOptions, OnlyTypesTheProgramDrawsWithAreUsed)
{
    // 2 names the Direct3D 9 back-end, which draws nothing.
    for (auto [stored, used] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 1}, std::pair{7, 1}, std::pair{-1, 1},
                                std::pair{INT32_MIN, 1}})
        EXPECT_EQ(VX::SupportedRendererType(stored), used) << stored;
}

TEST(ApplicationClock, KeepsGrowingAcrossTheCountersWrap)
{
    // 0xFFFFFC18 is 2^32 - 1000, and the counter runs in milliseconds, so 0xFFFFFFFF lies 999 ms
    // on.
    VX::ApplicationClock clock(0xFFFFFC18u); // a second before the wrap
    EXPECT_DOUBLE_EQ(clock.Advance(0xFFFFFFFFu), 0.999);
    // An unchanged counter adds nothing; it must not be taken for a full wrap.
    EXPECT_DOUBLE_EQ(clock.Advance(0xFFFFFFFFu), 0.999);
    // In 32-bit unsigned arithmetic 1999 - 0xFFFFFFFF is 2000, which takes 0.999 to 2.999 although
    // the counter itself became smaller.
    EXPECT_DOUBLE_EQ(clock.Advance(1999u), 2.999); // two seconds on, across the wrap
    EXPECT_DOUBLE_EQ(clock.Advance(2500u), 3.5);
}
}
