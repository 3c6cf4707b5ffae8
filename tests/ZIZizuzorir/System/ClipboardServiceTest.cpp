// The application's clipboard service on an Xvfb of its own, with another X client playing
// the other programs: the edit requests reach the focused edit target, text objects go to the
// system clipboard in both text formats, other programs' text comes back as text objects, a
// private object stays inside, and losing or clearing the clipboard drops the content.
#include "Platform/Gui/Clipboard.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/support/Gui/ForeignClipboard.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/TestApplication.h"

#include <vector>

namespace
{
using namespace TestSupport::Gui;
using namespace VX;

// An edit target that performs the kinds it is allowed and writes them down.
class EditTarget : public LControl
{
public:
    using LControl::LControl;
    bool IsEditTarget() const override { return true; }
    bool CanPerformEdit(int32_t kind) const override { return allowed[kind]; }
    HRESULT PerformEdit(int32_t kind) override
    {
        performed.push_back(kind);
        return S_OK;
    }

    bool allowed[4] = {true, true, true, true};
    std::vector<int32_t> performed;
};

class ClipboardService : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new TestApplication;
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        ASSERT_EQ(app->CreateMainWindow(0), S_OK);
        PumpMessages();
        clipboard = app->GetClipboard();
    }

    void TearDown() override
    {
        if (app && app->MainWindow())
            app->MainWindow()->DestroyWindow();
        PumpMessages();
    }

    RCPtr<LRefCountedObject> Text(const char16_t* text) { return LWrapperStringable::Create(text); }

    static StringW TextOf(const RCPtr<LRefCountedObject>& object)
    {
        auto* text = dynamic_cast<const LWrapperStringable*>(object.Get());
        return text ? text->GetString() : StringW(u"(not text)");
    }

    // The size of the system clipboard's block of the format.
    static SIZE_T BlockSize(UINT format)
    {
        EXPECT_TRUE(OpenClipboard(nullptr));
        HANDLE block = GetClipboardData(format);
        SIZE_T size = block ? GlobalSize(block) : 0;
        CloseClipboard();
        return size;
    }

    RCPtr<TestApplication> app;
    RCPtr<LClipboard> clipboard;
    ForeignClipboard other;
};

TEST_F(ClipboardService, EditRequestsReachTheFocusedEditTargetWithTheirKinds)
{
    RCPtr<EditTarget> target(new EditTarget(nullptr, u"target"));
    app->MainWindow()->SetRootControl(target);
    ASSERT_TRUE(app->GetActiveRootWindow());
    app->GetActiveRootWindow()->SetFocusControl(target);
    RCPtr<LNotificationCenter> center = GetApplicationNotificationCenter();
    for (const char16_t* name :
         {u"NID_EDIT_CUT_REQ", u"NID_EDIT_COPY_REQ", u"NID_EDIT_PASTE_REQ", u"NID_EDIT_DELETE_REQ"})
        center->Post(LNotification::Create(name, nullptr));
    PumpMessages();
    EXPECT_EQ(target->performed, (std::vector<int32_t>{1, 2, 3, 0}));

    // A paste the target refuses does nothing.
    target->allowed[3] = false;
    target->performed.clear();
    center->Post(LNotification::Create(u"NID_EDIT_PASTE_REQ", nullptr));
    PumpMessages();
    EXPECT_TRUE(target->performed.empty());
    EXPECT_FALSE(clipboard->CanPerformEdit(3));
    EXPECT_EQ(clipboard->PerformEdit(3), 1);
    app->GetActiveRootWindow()->SetFocusControl(nullptr);
}

TEST_F(ClipboardService, CopiedTextGoesOutInBothFormatsAndComesBackAsTheSameObject)
{
    RCPtr<LRefCountedObject> abc = Text(u"abc");
    EXPECT_EQ(clipboard->SetData(abc), S_OK);
    EXPECT_EQ(BlockSize(CF_UNICODETEXT), 8u);
    EXPECT_EQ(BlockSize(CF_TEXT), 4u);
    // Held open elsewhere, the clipboard cannot be read: the object comes from the service.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(clipboard->GetData().Get(), abc.Get());
    CloseClipboard();
    std::string read;
    ASSERT_TRUE(other.Read("UTF8_STRING", read));
    EXPECT_EQ(read, "abc");

    EXPECT_EQ(clipboard->SetData(Text(u"\u00e9t\u00e9")), S_OK);
    EXPECT_EQ(BlockSize(CF_TEXT), 6u); // UTF-8 with its terminator, longer than 3 + 1
    ASSERT_TRUE(other.Read("UTF8_STRING", read));
    EXPECT_EQ(read, "\xc3\xa9t\xc3\xa9");
}

TEST_F(ClipboardService, TextOtherProgramsCopyBecomesANewObjectOnceAndEmptyingClearsIt)
{
    EXPECT_EQ(clipboard->SetData(Text(u"ours")), S_OK);
    ASSERT_TRUE(other.Copy("theirs"));
    RCPtr<LRefCountedObject> first = clipboard->GetData();
    EXPECT_EQ(TextOf(first), StringW(u"theirs"));
    EXPECT_EQ(clipboard->GetData().Get(), first.Get());

    other.Empty();
    EXPECT_FALSE(clipboard->GetData());
    ASSERT_TRUE(other.Copy("again"));
    EXPECT_EQ(TextOf(clipboard->GetData()), StringW(u"again"));
}

TEST_F(ClipboardService, LosingTheClipboardTellsTheMainWindowWhichDropsTheContent)
{
    RCPtr<LRefCountedObject> kept(new LRefCountedObject);
    EXPECT_EQ(clipboard->SetData(kept), S_OK);
    ASSERT_TRUE(other.Copy("theirs"));
    GetClipboardSequenceNumber(); // takes in the loss
    PumpMessages();               // WM_DESTROYCLIPBOARD reaches the main window
    // Held open elsewhere, the clipboard cannot be read: what comes back is the kept content.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(clipboard->GetData());
    CloseClipboard();
    EXPECT_EQ(TextOf(clipboard->GetData()), StringW(u"theirs"));
}

TEST_F(ClipboardService, AnotherObjectStaysInsideWhileOtherProgramsSeeAnOwnedClipboard)
{
    RCPtr<LRefCountedObject> object(new LRefCountedObject);
    EXPECT_EQ(clipboard->SetData(object), S_OK);
    std::vector<std::string> targets = other.Targets();
    EXPECT_EQ(targets, (std::vector<std::string>{"TARGETS", "_TOLVAR_CLIPBOARD_PRIVATE"}));
    std::string read;
    EXPECT_FALSE(other.Read("UTF8_STRING", read));
    EXPECT_EQ(clipboard->GetData().Get(), object.Get());
    EXPECT_EQ(clipboard->GetData().Get(), object.Get());
}

TEST_F(ClipboardService, NullClearsTheContentAndLeavesTheSystemClipboardAlone)
{
    EXPECT_EQ(clipboard->SetData(Text(u"kept outside")), S_OK);
    EXPECT_EQ(clipboard->SetData(nullptr), S_OK);
    std::string read;
    ASSERT_TRUE(other.Read("UTF8_STRING", read));
    EXPECT_EQ(read, "kept outside");
    EXPECT_EQ(clipboard->SetData(Text(u"next")), S_OK);
    ASSERT_TRUE(other.Read("UTF8_STRING", read));
    EXPECT_EQ(read, "next");
}

TEST_F(ClipboardService, TheMainWindowsClearingDuringSetDataDoesNotReenter)
{
    // The second SetData empties a clipboard the main window owns: the window is told and
    // calls SetData with null while the first call runs, which the busy flag turns away.
    RCPtr<LRefCountedObject> second = Text(u"second");
    EXPECT_EQ(clipboard->SetData(Text(u"first")), S_OK);
    EXPECT_EQ(clipboard->SetData(second), S_OK);
    EXPECT_EQ(clipboard->GetData().Get(), second.Get());
}

// The service and the main renderer end with the application: after its shutdown no edit
// request is served, another program taking the clipboard finds no service to tell, and texts
// are measured with no renderer of it.
TEST_F(ClipboardService, ShutdownReleasesTheServiceAndEmptiesTheMainRenderersSlot)
{
    RCPtr<EditTarget> target(new EditTarget(nullptr, u"target"));
    app->MainWindow()->SetRootControl(target);
    app->GetActiveRootWindow()->SetFocusControl(target);
    ASSERT_TRUE(GetMainRenderer());
    EXPECT_EQ(clipboard->SetData(Text(u"ours")), S_OK);
    clipboard = nullptr; // the test's own handle

    ASSERT_EQ(app->RunApplicationShutdown(), S_OK);
    EXPECT_FALSE(app->GetClipboard());
    EXPECT_FALSE(GetMainRenderer());
    GetApplicationNotificationCenter()->Post(LNotification::Create(u"NID_EDIT_COPY_REQ", nullptr));
    PumpMessages();
    EXPECT_TRUE(target->performed.empty()) << "the service still heard the edit requests";
    ASSERT_TRUE(other.Copy("theirs"));
    GetClipboardSequenceNumber(); // takes in the loss
    PumpMessages();               // WM_DESTROYCLIPBOARD reaches the main window
    app->GetActiveRootWindow()->SetFocusControl(nullptr);
}

// Texts are measured with the main window's renderer from the window's making while it lives,
// and with none once it has gone; another window going leaves it.
TEST_F(ClipboardService, TheMainRendererGoesWithTheMainWindow)
{
    RCPtr<LRenderer> main = app->MainWindow()->GetRootWindow()->GetRenderer();
    ASSERT_TRUE(main);
    EXPECT_EQ(GetMainRenderer().Get(), main.Get()) << "the main window's renderer measures from the start";
    TestWindow* second = TestWindow::Create({300, 0, 400, 100}, u"second", WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_TRUE(second);
    second->DestroyWindow();
    PumpMessages();
    EXPECT_EQ(GetMainRenderer().Get(), main.Get());
    app->MainWindow()->DestroyWindow();
    PumpMessages();
    EXPECT_FALSE(GetMainRenderer());
}
}
