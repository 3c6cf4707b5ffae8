// The clipboard substitute against another X client on the test's Xvfb: text we copy is read
// by the other client as UTF-8, text it copies is read here in both text formats, a private
// format is announced and never rendered, the sequence number follows every change, the
// owner window hears when it loses the clipboard, and a message box copies itself with Ctrl+C.
#include "Platform/Gui/Clipboard.h"

#include "Platform/Core/WinError.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/Messages.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "tests/support/Gui/ForeignClipboard.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
using namespace TestSupport::Gui;

HGLOBAL Block(const void* bytes, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

std::u16string WideBlockText(HANDLE block)
{
    auto* text = static_cast<const char16_t*>(GlobalLock(block));
    std::u16string copy(text);
    GlobalUnlock(block);
    return copy;
}

class ClipboardTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        owner = recorder.Create({10, 10, 110, 110});
        ASSERT_TRUE(owner);
    }

    // Puts the UTF-16 text on the clipboard as both text formats, as the application does.
    void CopyText(const std::u16string& text, const std::string& utf8)
    {
        ASSERT_TRUE(OpenClipboard(owner));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, Block(text.c_str(), (text.size() + 1) * 2)));
        ASSERT_TRUE(SetClipboardData(CF_TEXT, Block(utf8.c_str(), utf8.size() + 1)));
        ASSERT_TRUE(CloseClipboard());
    }

    MessageRecorder recorder;
    HWND owner = nullptr;
    ForeignClipboard other;
};

TEST_F(ClipboardTest, TextWeCopyIsReadByAnotherClientAsUtf8)
{
    CopyText(u"h\u00e9llo", "h\xc3\xa9llo");
    std::string text;
    ASSERT_TRUE(other.Read("UTF8_STRING", text));
    EXPECT_EQ(text, "h\xc3\xa9llo");
    std::vector<std::string> targets = other.Targets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "UTF8_STRING"), targets.end());
    EXPECT_EQ(std::find(targets.begin(), targets.end(), "_TOLVAR_CLIPBOARD_PRIVATE"), targets.end());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ClipboardTest, ABlockWithoutTerminatorIsReadOnlyAsFarAsItReaches)
{
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    const char16_t unterminated[] = {u'a', u'b'};
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, Block(unterminated, sizeof unterminated)));
    ASSERT_TRUE(CloseClipboard());
    std::string text;
    ASSERT_TRUE(other.Read("UTF8_STRING", text));
    EXPECT_EQ(text, "ab");
}

TEST_F(ClipboardTest, TextAnotherClientCopiesIsReadInBothFormats)
{
    ASSERT_TRUE(other.Copy("w\xc3\xb6rld"));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_PRIVATEFIRST));
    ASSERT_TRUE(OpenClipboard(owner));
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(wide);
    EXPECT_EQ(WideBlockText(wide), u"w\u00f6rld");
    HANDLE narrow = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(GlobalSize(narrow), 7u);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(narrow)), "w\xc3\xb6rld");
    GlobalUnlock(narrow);
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, APrivateFormatIsAnnouncedAndNeverRendered)
{
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(SetClipboardData(CF_PRIVATEFIRST, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(CloseClipboard());
    std::vector<std::string> targets = other.Targets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "_TOLVAR_CLIPBOARD_PRIVATE"), targets.end());
    EXPECT_EQ(std::find(targets.begin(), targets.end(), "UTF8_STRING"), targets.end());
    std::string bytes;
    EXPECT_FALSE(other.Read("_TOLVAR_CLIPBOARD_PRIVATE", bytes));
    EXPECT_FALSE(other.Read("UTF8_STRING", bytes));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_PRIVATEFIRST));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(ClipboardTest, TheSequenceNumberFollowsOurChangesAndOtherPrograms)
{
    DWORD start = GetClipboardSequenceNumber();
    EXPECT_EQ(GetClipboardSequenceNumber(), start);
    CopyText(u"a", "a");
    DWORD copied = GetClipboardSequenceNumber();
    EXPECT_NE(copied, start);
    EXPECT_EQ(GetClipboardSequenceNumber(), copied);
    ASSERT_TRUE(other.Copy("b"));
    DWORD foreign = GetClipboardSequenceNumber();
    EXPECT_NE(foreign, copied);
    other.Empty();
    EXPECT_NE(GetClipboardSequenceNumber(), foreign);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(ClipboardTest, TheOwnerHearsWhenAnotherProgramOrANewEmptyTakesTheClipboard)
{
    CopyText(u"mine", "mine");
    PumpMessages();
    recorder.Take();
    ASSERT_TRUE(other.Copy("theirs"));
    GetClipboardSequenceNumber();
    PumpMessages();
    EXPECT_EQ(recorder.Take({WM_DESTROYCLIPBOARD}).size(), 1u);

    CopyText(u"mine", "mine");
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(recorder.Take({WM_DESTROYCLIPBOARD}).size(), 1u); // sent, so already there
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, OnlyTheOpenerThatEmptiedItMaySetData)
{
    EXPECT_FALSE(SetClipboardData(CF_TEXT, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_FALSE(OpenClipboard(owner));
    EXPECT_FALSE(SetClipboardData(CF_TEXT, nullptr));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
}

// A message box that gives an address lets the user copy it: Ctrl+C puts the box's caption,
// text and buttons on the clipboard, laid out as a Windows message box copies itself, and
// another program reads them once the box has gone.
TEST_F(ClipboardTest, AMessageBoxCopiesItselfWithCtrlC)
{
    constexpr UINT kCopyAndClose = WM_USER + 6; // typed once the box's loop runs
    recorder.Handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == kCopyAndClose)
        {
            Platform::PressKey(VK_CONTROL, true);
            Platform::TypeKey('C');
            Platform::PressKey(VK_CONTROL, false);
            Platform::TypeKey(VK_RETURN);
        }
        return std::nullopt;
    };
    PumpMessages();
    PostMessageW(owner, kCopyAndClose, 0, 0);
    EXPECT_EQ(MessageBoxW(owner, u"Support: https://support.example/tolvar-x", u"Tolvar X", MB_OK), IDOK);
    std::string text;
    ASSERT_TRUE(other.Read("UTF8_STRING", text));
    EXPECT_EQ(text, "---------------------------\r\nTolvar X\r\n---------------------------\r\n"
                    "Support: https://support.example/tolvar-x\r\n---------------------------\r\n"
                    "OK   \r\n---------------------------\r\n");
}
}
