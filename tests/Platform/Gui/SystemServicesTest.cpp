// What the frame asks of the desktop: screen, resolution, work area, font, language, time,
// cursors and message boxes.
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/DeviceContext.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/LocalTime.h"
#include "Platform/Gui/Locale.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/SystemFont.h"
#include "Platform/Gui/SystemMetrics.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowState.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"
#include "tests/support/TestRoot.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace TestSupport::Gui;

namespace
{
class SystemServicesTest : public GuiTest
{};

TEST_F(SystemServicesTest, TheScreenIsTheVirtualScreenAndTheWorkArea)
{
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1024);
    RECT area;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    RECT screen{0, 0, 1280, 1024};
    EXPECT_TRUE(EqualRect(&area, &screen));
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 96);
}

TEST_F(SystemServicesTest, ASecondServerOfAnotherSizeServesAThreadOfItsOwn)
{
    XvfbServer large({1920, 1200, 192, false});
    ASSERT_FALSE(large.DisplayName().empty());
    int width = 0, dpi = 0;
    std::thread other([&] {
        Platform::UseDisplayOnThisThread(large.DisplayName());
        width = GetSystemMetrics(SM_CXSCREEN);
        dpi = GetDeviceCaps(nullptr, LOGPIXELSX);
    });
    other.join();
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(dpi, 192);
}

TEST_F(SystemServicesTest, AThreadGivenAnotherDisplayLeavesTheOneItWasUsing)
{
    XvfbServer large({1920, 1200, 192, false});
    ASSERT_FALSE(large.DisplayName().empty());
    int firstWidth = 0, secondWidth = 0, secondDpi = 0;
    std::thread other([&] {
        firstWidth = GetSystemMetrics(SM_CXSCREEN); // opens the test's display
        Platform::UseDisplayOnThisThread(large.DisplayName());
        secondWidth = GetSystemMetrics(SM_CXSCREEN);
        secondDpi = GetDeviceCaps(nullptr, LOGPIXELSX);
    });
    other.join();
    EXPECT_EQ(firstWidth, 1280);
    EXPECT_EQ(secondWidth, 1920);
    EXPECT_EQ(secondDpi, 192);
}

TEST_F(SystemServicesTest, TheIconTitleFontIsFontconfigsSansSerif)
{
    UseFixtureFonts();
    LOGFONTW font;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0));
    EXPECT_EQ(std::u16string(font.lfFaceName), u"DejaVu Sans");
    EXPECT_EQ(font.lfHeight, -16); // fontconfig's default 12 points at 96 dots per inch
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfItalic, 0);
}

// A configuration folder the environment names that is not the program's user's own (a member's,
// as `sudo -E` hands it to root; here one everyone may write in) is left alone: a FIFO standing
// as its fontconfig settings would hold the font lookup for good.
TEST_F(SystemServicesTest, FontsIgnoreAConfigurationFolderOfSomeoneElses)
{
    const std::string config = TestSupport::MachineRoot() + "/config";
    ASSERT_EQ(mkdir(config.c_str(), 0777), 0);
    ASSERT_EQ(chmod(config.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((config + "/fontconfig").c_str(), 0777), 0);
    ASSERT_EQ(mkfifo((config + "/fontconfig/fonts.conf").c_str(), 0666), 0);
    const std::string settings = TestSupport::MachineRoot() + "/system-fonts.conf";
    std::ofstream(settings) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>"
                            << TestSupport::SourcePath("tests/fixtures/fonts") << "</dir>\n"
                            << "  <include ignore_missing=\"yes\" prefix=\"xdg\">fontconfig/fonts.conf</include>\n"
                            << "</fontconfig>\n";
    // Fontconfig reads its settings once per process: a fresh one.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setenv("FONTCONFIG_FILE", settings.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        LOGFONTW font;
        _exit(Platform::Gui::IconTitleFont(font, 96) ? 0 : 1);
    }
    int status = -1;
    bool ended = TestSupport::Eventually([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000);
    if (!ended)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the font lookup waited on the FIFO in the other account's folder";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "and still found a font";
}

TEST_F(SystemServicesTest, TheLanguageComesFromTheLocaleSettings)
{
    struct Case
    {
        const char* All;
        const char* Lang;
        LANGID Expected;
    };
    for (const Case& test :
         {Case{"", "de_DE.UTF-8", 0x07}, Case{"fr_CA", "de_DE", 0x0C}, Case{"", "C", LANG_ENGLISH},
          Case{"", "", LANG_ENGLISH}, Case{"ja_JP.UTF-8", "", 0x11}, Case{"", "xx_YY", LANG_ENGLISH}})
    {
        setenv("LC_ALL", test.All, 1);
        unsetenv("LC_MESSAGES");
        setenv("LANG", test.Lang, 1);
        EXPECT_EQ(GetUserDefaultLangID(), test.Expected) << test.All << " " << test.Lang;
    }
}

TEST_F(SystemServicesTest, LocalTimeIsTheWallClock)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    time_t seconds = time(nullptr);
    tm local{};
    localtime_r(&seconds, &local);
    EXPECT_EQ(now.wYear, local.tm_year + 1900);
    EXPECT_EQ(now.wMonth, local.tm_mon + 1);
    EXPECT_LT(now.wDayOfWeek, 7);
}

TEST_F(SystemServicesTest, CursorsAndTheirDisplayCount)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_TRUE(arrow && wait);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    MessageRecorder recorder;
    recorder.Create({100, 100, 300, 200});
    EXPECT_EQ(SetCursor(wait), nullptr);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    ASSERT_TRUE(SetCursorPos(321, 234));
    POINT at;
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 321);
    EXPECT_EQ(at.y, 234);
}

TEST_F(SystemServicesTest, AMessageBoxIsAnsweredThroughTheHook)
{
    Platform::MessageBoxRequest seen{};
    Platform::SetMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
        seen = request;
        return IDNO;
    });
    MessageRecorder recorder;
    HWND owner = recorder.Create({100, 100, 300, 200});
    EXPECT_EQ(MessageBoxW(owner, u"Save?", u"Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seen.Owner, owner);
    EXPECT_EQ(seen.Text, u"Save?");
    EXPECT_EQ(seen.Caption, u"Question");
    EXPECT_EQ(seen.Type, MB_YESNO | MB_ICONQUESTION);
    Platform::SetMessageBoxHook(nullptr);
}

TEST_F(SystemServicesTest, TheOwnMessageBoxTakesItsDefaultAndCancelKeys)
{
    constexpr UINT kType = WM_USER + 5; // the test types the key once the box's loop runs
    MessageRecorder recorder;
    recorder.Handler = [](HWND, UINT message, WPARAM key, LPARAM) -> std::optional<LRESULT> {
        if (message == kType)
            Platform::TypeKey(static_cast<int>(key));
        return std::nullopt;
    };
    HWND owner = recorder.Create({100, 100, 500, 400});
    PumpMessages();
    PostMessageW(owner, kType, VK_RETURN, 0);
    EXPECT_EQ(MessageBoxW(owner, u"Replace the file?", u"Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    PostMessageW(owner, kType, VK_ESCAPE, 0);
    EXPECT_EQ(MessageBoxW(owner, u"Go on?", u"Question", MB_OKCANCEL), IDCANCEL);
    PostMessageW(owner, kType, VK_ESCAPE, 0);
    EXPECT_EQ(MessageBoxW(nullptr, u"Done.", u"Information", MB_OK), IDOK);
}

// A box's text wraps to the work area, at spaces or within a word longer than a line, and what
// its height cannot show is cut: the box and its OK button lie on the screen, however long the
// text's lines or however many.
TEST_F(SystemServicesTest, TheOwnMessageBoxWrapsItsTextToFitTheWorkArea)
{
    constexpr UINT kLook = WM_USER + 6; // the test looks at the box once its loop runs
    RECT shown{};
    Image shot;
    MessageRecorder recorder;
    recorder.Handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != kLook)
            return std::nullopt;
        HWND box = FindWindowW(u"#32770", u"Runtime Error");
        if (box)
        {
            UpdateWindow(box);
            GetWindowRect(box, &shown);
            shot = CaptureWindow(box);
        }
        Platform::TypeKey(VK_RETURN);
        return 0;
    };
    HWND owner = recorder.Create({100, 100, 500, 400});
    PumpMessages();
    std::u16string wide, tall;
    for (int i = 0; i < 40; ++i)
        wide += u"The skin description could not be loaded. ";
    wide += u"\n" + std::u16string(400, u'x') + u"\nOK?";
    for (int i = 0; i < 200; ++i)
        tall += u"line\n";
    const struct
    {
        std::u16string text;
        int minimumHeight;
    } cases[] = {
        // 208 characters of 6 pixels a line: 1,720 characters of words, 400 of one word and "OK?"
        // take at least 12 lines of 15 pixels.
        {wide, 12 * 15},
        // As many lines as fit on the 1,024 pixels, less the button and the margins.
        {tall, 1024 - 15 - 24 - 3 * 14},
    };
    RECT area;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.minimumHeight);
        shown = {};
        shot = {};
        PostMessageW(owner, kLook, 0, 0);
        EXPECT_EQ(MessageBoxW(owner, c.text.c_str(), u"Runtime Error", MB_OK | MB_ICONERROR), IDOK);
        EXPECT_GE(shown.left, area.left);
        EXPECT_GE(shown.top, area.top);
        EXPECT_LE(shown.right, area.right);
        EXPECT_LE(shown.bottom, area.bottom);
        EXPECT_GE(shown.bottom - shown.top, c.minimumHeight) << "the lines that fit are shown";
        // The OK button's frame, a row of 77 black pixels (its 76 and the edge), is in the picture.
        ASSERT_GT(shot.Width, 0);
        bool button = false;
        for (int y = shot.Height - 1; y >= 0 && !button; --y)
            for (int x = 0, run = 0; x < shot.Width && !button; ++x)
            {
                run = (shot.At(x, y) & 0xFFFFFF) == 0 ? run + 1 : 0;
                button = run == 77 && (x + 1 == shot.Width || (shot.At(x + 1, y) & 0xFFFFFF) != 0);
            }
        EXPECT_TRUE(button) << "the OK button is not wholly in the box";
    }
}
}
