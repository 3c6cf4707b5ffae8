// The application object's own operations, on root windows whose native windows are scripted:
// no display needed.
#include "ZIZizuzorir/Application/FrameworkApp.h"

#include "tests/ZIZizuzorir/Notification/NotificationTestSupport.h"
#include "tests/support/Gui/RecordingStatusBar.h"
#include "tests/support/Gui/ScriptedWindow.h"
#include "tests/support/Gui/TestApplication.h"

#include "Platform/Gui/Messages.h"
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace
{
using namespace NotificationTest;
using TestSupport::Gui::TestApplication;
using TestSupport::Gui::TestControlFactory;
using TestSupport::Gui::TestDialog;
using Strings = std::vector<std::string>;
using Point = VX::PointT<int32_t>;

using TestSupport::Gui::ScriptedWindow;

RCPtr<VX::LRootWindow> MakeWindow(VX::IWindowOSServices* services = nullptr)
{
    RCPtr<VX::LRootWindow> window(new VX::LRootWindow(nullptr, services));
    window->SetDistributor(window);
    return window;
}

RCPtr<TestDialog> MakeDialog(const RCPtr<VX::LRootWindow>& window, std::vector<std::string>& closes,
                             const std::string& name)
{
    RCPtr<TestDialog> dialog(new TestDialog);
    dialog->onClose = [&closes, name](int32_t result) {
        closes.push_back(name + ":" + std::to_string(result));
        return true;
    };
    window->SetRootControl(dialog);
    dialog->rootWindow = window.Get();
    return dialog;
}

void Post(const char16_t* name)
{
    ASSERT_EQ(VX::GetApplicationNotificationCenter()->Post(Make(name)), S_OK);
}

// Takes the quit message the program's exit handling posts; true when there was one.
bool TakeQuit()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

TEST(FrameworkApp, IsTheProcessApplicationWhileItLives)
{
    EXPECT_EQ(VX::LFrameworkApp::GetInstance(), nullptr);
    VX::IControlEnvironment* none = &VX::GetControlEnvironment();
    {
        RCPtr<TestControlFactory> factory(new TestControlFactory);
        RCPtr<TestApplication> app(new TestApplication(factory, "tolvar -x"));
        EXPECT_EQ(VX::LFrameworkApp::GetInstance(), app.Get());
        EXPECT_EQ(&VX::GetControlEnvironment(), static_cast<VX::IControlEnvironment*>(app.Get()));
        EXPECT_EQ(app->GetSkinStringTable().Get(), factory->skinStringTable.Get());
        EXPECT_EQ(app->GetFrameworkStringTable().Get(), VX::CreateFrameworkStringTable().Get());
        EXPECT_STREQ(app->GetCommandLine().GetString(), "tolvar -x");
        EXPECT_FALSE(app->IsShuttingDown());
        EXPECT_EQ(app->ParseCommandLine(u"-x"), 0);
        EXPECT_EQ(app->ProcessCommandLine(u"-x"), 0);
        EXPECT_EQ(app->OnSecondInstance(u"-y"), 0);
    }
    EXPECT_EQ(VX::LFrameworkApp::GetInstance(), nullptr);
    EXPECT_EQ(&VX::GetControlEnvironment(), none);
}

// The idle pass drains the centers first, then every root window, the last added first; a
// window that still has work after its pass makes the whole pass report work.
TEST(FrameworkApp, IdlePassDrainsCentersThenRootWindowsNewestFirst)
{
    DeliveryLog log;
    RCPtr<TestApplication> app(new TestApplication);
    auto main = MakeWindow(), dialog = MakeWindow();
    EXPECT_EQ(app->AddRootWindow(main), 0);
    EXPECT_EQ(app->AddRootWindow(dialog), 1);
    EXPECT_EQ(app->AddRootWindow(main), 0);
    auto center = VX::GetApplicationNotificationCenter();

    auto inCenter = MakeRecorder(log, "center"), inMain = MakeRecorder(log, "main"),
         inDialog = MakeRecorder(log, "dialog");
    inCenter->Register(center, u"NID_X", 0);
    inMain->Register(main, u"NID_X", 0);
    inMain->Register(main, u"NID_IDLE", 0);
    inDialog->Register(dialog, u"NID_X", 0);
    // The dialog's receiver leaves work in its own queue, once, for the next pass.
    VX::LRootWindow* dialogWindow = dialog.Get();
    bool posted = false;
    inDialog->onReceive = [&](const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&) {
        if (!std::exchange(posted, true))
            dialogWindow->Post(Make(u"NID_X"));
    };
    main->Post(Make(u"NID_X"));
    dialog->Post(Make(u"NID_X"));
    center->Post(Make(u"NID_X"));

    EXPECT_TRUE(app->ProcessIdle(true));
    EXPECT_EQ(log.Take(), (Strings{"center:NID_X", "dialog:NID_X", "main:NID_X", "main:NID_IDLE"}));
    EXPECT_FALSE(app->ProcessIdle(false));
    EXPECT_EQ(log.Take(), (Strings{"dialog:NID_X"}));

    EXPECT_EQ(app->RemoveRootWindow(dialog.Get()), 1);
    EXPECT_EQ(app->RemoveRootWindow(dialog.Get()), -1);
    for (auto* recorder : {inCenter.Get(), inMain.Get(), inDialog.Get()})
        recorder->UnregisterAll();
}

// Every window from the last down to the second is closed for exit, dialogs with result 2 at
// once, the others' modal loops with 0 at the next idle pass; the main window stays.
TEST(FrameworkApp, AnExitRequestClosesEveryWindowButTheMainOneLastFirst)
{
    ScriptedWindow mainNative, plainNative, firstDialogNative, lastDialogNative;
    std::vector<std::string> dialogCloses;
    RCPtr<TestApplication> app(new TestApplication);
    app->Start();
    auto main = MakeWindow(&mainNative), firstDialog = MakeWindow(&firstDialogNative), plain = MakeWindow(&plainNative),
         lastDialog = MakeWindow(&lastDialogNative);
    for (const auto& window : {main, firstDialog, plain, lastDialog})
        app->AddRootWindow(window);
    // A dialog as the main window's root control stays open all the same.
    auto mainDialog = MakeDialog(main, dialogCloses, "main");
    auto first = MakeDialog(firstDialog, dialogCloses, "first");
    auto last = MakeDialog(lastDialog, dialogCloses, "last");

    Post(u"NID_APP_EXIT_REQ");
    app->ProcessIdle(true);
    EXPECT_TRUE(app->IsShuttingDown());
    EXPECT_EQ(dialogCloses, (Strings{"last:2", "first:2"}));
    EXPECT_EQ(lastDialogNative.closes, (std::vector<int32_t>{2}));
    EXPECT_EQ(plainNative.closes, (std::vector<int32_t>{0}));
    EXPECT_EQ(firstDialogNative.closes, (std::vector<int32_t>{2}));
    EXPECT_TRUE(mainNative.closes.empty());
    EXPECT_TRUE(TakeQuit()); // the program's part: it ends its loop
    // The program's end destroys the native windows, which let go of their root windows.
    for (const auto& window : {main, firstDialog, plain, lastDialog})
        window->ReleaseInternalReferences();
}

TEST(FrameworkApp, AnExitRequestWithOnlyTheMainWindowClosesNothing)
{
    ScriptedWindow mainNative;
    RCPtr<TestApplication> app(new TestApplication);
    app->Start();
    auto main = MakeWindow(&mainNative);
    app->AddRootWindow(main);
    Post(u"NID_APP_EXIT_REQ");
    EXPECT_FALSE(app->ProcessIdle(false));
    EXPECT_TRUE(app->IsShuttingDown());
    EXPECT_TRUE(mainNative.closes.empty());
    EXPECT_TRUE(TakeQuit());
}

// The application's hot keys post their notification to the "application" center, so that the
// next idle pass delivers it: Alt+F4 ends the program.
TEST(FrameworkApp, TheApplicationHotKeysPostToTheApplicationCenter)
{
    RCPtr<TestApplication> app(new TestApplication);
    app->Start();
    const RCPtr<VX::LGlobalHotKeyManager>& hotKeys = app->GetHotKeyManager();
    EXPECT_EQ(hotKeys->HandleKey(VX::KeyCode(uint8_t{VK_F4}, true, false, VX::KeyModifierFlags::kCtrl)), 1);
    EXPECT_EQ(hotKeys->HandleKey(VX::KeyCode(uint8_t{VK_F4}, true, false, VX::KeyModifierFlags::kAlt)), 0);
    EXPECT_FALSE(app->IsShuttingDown());
    app->ProcessIdle(false);
    EXPECT_TRUE(app->IsShuttingDown());
    EXPECT_TRUE(TakeQuit());
}

// The request opens the skin editor, made from the editor's skin: a factory without that skin
// makes none, and no window opens. Other notifications are ignored; neither is an exit.
TEST(FrameworkApp, TheEditorRequestWithoutTheEditorsSkinOpensNoWindow)
{
    RCPtr<TestApplication> app(new TestApplication);
    app->ReceiveNotification(nullptr, Make(u"NID_OPEN_APP_EDITOR_REQ"));
    app->ReceiveNotification(nullptr, Make(u"NID_SOMETHING_ELSE"));
    EXPECT_FALSE(VX::LAppEditDlg::GetOpenEditor());
    EXPECT_EQ(app->GetRootWindowCount(), 0u);
    EXPECT_FALSE(app->IsShuttingDown());
    EXPECT_FALSE(TakeQuit());
}

TEST(FrameworkApp, TheActiveRootWindowIsTheLastActiveOneListed)
{
    struct Case
    {
        std::vector<bool> active;
        int expected; // the index of the window found; -1 none
    };
    const Case cases[] = {
        {{false, false, false}, -1}, {{true, false, false}, 0},
        {{true, false, true}, 2}, // a modal dialog over the main window
        {{true, true, false}, 1},    {{false, true, true}, 2},
    };
    for (const Case& c : cases)
    {
        std::vector<ScriptedWindow> natives(c.active.size());
        RCPtr<TestApplication> app(new TestApplication);
        std::vector<RCPtr<VX::LRootWindow>> windows;
        for (size_t i = 0; i < natives.size(); ++i)
        {
            natives[i].active = c.active[i];
            windows.push_back(MakeWindow(&natives[i]));
            app->AddRootWindow(windows.back());
        }
        // A window without a native window is never the active one.
        app->AddRootWindow(MakeWindow());
        RCPtr<VX::LRootWindow> active = app->GetActiveRootWindow();
        EXPECT_EQ(active.Get(), c.expected < 0 ? nullptr : windows[c.expected].Get()) << c.expected;
    }
}

// An application whose key state the test sets.
class KeyStateApplication : public TestApplication
{
public:
    int32_t GetKeyState(int32_t virtualKey, bool& down, bool& toggled) override
    {
        down = held.count(virtualKey) > 0;
        toggled = false;
        return 0;
    }
    std::set<int32_t> held;
};

TEST(FrameworkApp, MouseButtonsComeFromTheActiveWindowElseFromTheKeyState)
{
    struct Case
    {
        std::set<int32_t> held;
        uint32_t expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{VK_LBUTTON, VK_RBUTTON}, 5},
        {{VK_MBUTTON}, 2},
        {{VK_LBUTTON, VK_MBUTTON, VK_RBUTTON, VK_SHIFT}, 7},
    };
    RCPtr<KeyStateApplication> app(new KeyStateApplication);
    ScriptedWindow mainNative, otherNative;
    mainNative.buttons = 4;
    mainNative.cursor = {10, 20};
    mainNative.origin = {100, 200};
    otherNative.origin = {300, 400};
    auto main = MakeWindow(&mainNative), other = MakeWindow(&otherNative);
    app->AddRootWindow(main);
    app->AddRootWindow(other);
    for (const Case& c : cases)
    {
        app->held = c.held;
        EXPECT_EQ(app->GetMouseButtons(), c.expected);
        // A window that is not active asks the application.
        EXPECT_EQ(other->GetMouseButtons(), c.expected);
    }

    mainNative.active = true;
    EXPECT_EQ(app->GetMouseButtons(), 4u);
    EXPECT_EQ(other->GetMouseButtons(), 4u);
    EXPECT_EQ(MakeWindow()->GetMouseButtons(), 0u);
    // The pointer of the active window, on the screen; in another window's client area.
    Point screen;
    app->GetCursorPos(screen);
    EXPECT_EQ(screen, (Point{110, 220}));
    EXPECT_EQ(main->GetCursorPosition(), (Point{10, 20}));
    EXPECT_EQ(other->GetCursorPosition(), (Point{-190, -180}));
    EXPECT_EQ(MakeWindow()->GetCursorPosition(), (Point{0, 0}));
}

// A user settings document with or without a saved index, or none; factories with a current
// index or none (-1).
TEST(FrameworkApp, TheSavedSkinIndexFallsBackOnTheFactorysIndex)
{
    struct Case
    {
        int32_t factoryIndex;
        bool userDocument;
        std::optional<int32_t> saved;
        int32_t expected;
    };
    const Case cases[] = {
        {-1, false, std::nullopt, -1}, // no document: the factory's index as it is
        {3, false, std::nullopt, 3},
        {-1, true, std::nullopt, 0}, // no value: raised to 0
        {2, true, std::nullopt, 2},
        {-1, true, 7, 7}, // the value as saved
        {1, true, -4, -4},
    };
    for (const Case& c : cases)
    {
        RCPtr<TestControlFactory> factory(new TestControlFactory);
        factory->currentSkinIndex = c.factoryIndex;
        RCPtr<TestApplication> app(new TestApplication(factory));
        app->settings.SetInt(0, u"CurrentSkinIndex", 9); // not the document read
        if (c.saved)
            app->settings.SetInt(1, u"CurrentSkinIndex", *c.saved);
        if (!c.userDocument)
            app->settings.Close(1);
        EXPECT_EQ(app->GetSavedSkinIndex(), c.expected)
            << c.factoryIndex << (c.userDocument ? " with" : " without") << " a document";
    }
}

// Saving an index (as the skin editor does when a removal moves the current skin) writes the
// user's "CurrentSkinIndex" and switches nothing; without a user document nothing is written.
TEST(FrameworkApp, SavingTheSkinIndexWritesTheUsersIndexWithoutSwitching)
{
    for (bool userDocument : {true, false})
    {
        SCOPED_TRACE(userDocument ? "with a user document" : "without a user document");
        RCPtr<TestControlFactory> factory(new TestControlFactory);
        factory->currentSkinIndex = 1;
        RCPtr<TestApplication> app(new TestApplication(factory));
        if (!userDocument)
            app->settings.Close(1);
        app->SaveSkinIndex(4);
        EXPECT_EQ(factory->GetCurrentSkinIndex(), 1);
        EXPECT_EQ(app->GetSavedSkinIndex(), userDocument ? 4 : 1);
    }
}

using TestSupport::Gui::RecordingStatusBar;
using TestSupport::Gui::StatusBarApplication;

TEST(FrameworkApp, StatusTextsNeedTheMainWindowAndAStatusBar)
{
    RCPtr<StatusBarApplication> app(new StatusBarApplication);
    app->bar = new RecordingStatusBar;
    EXPECT_EQ(app->SetStatusText(u"Busy", true), E_FAIL); // before the main window
    EXPECT_EQ(app->SetStatusText(u"Busy", false), E_FAIL);
    EXPECT_EQ(app->ResetStatusText(true), E_FAIL);
    EXPECT_TRUE(app->bar->calls.empty());

    app->AddRootWindow(MakeWindow());
    EXPECT_EQ(app->SetStatusText(u"Busy", true), S_OK);
    EXPECT_EQ(app->SetStatusText(u"Later", false), 1);
    EXPECT_EQ(app->ResetStatusText(true), S_OK);
    EXPECT_EQ(app->ResetStatusText(false), 1);
    EXPECT_EQ(app->bar->calls, (Strings{"set Busy", "post Later", "set Ready", "post Ready"}));

    app->bar = nullptr;
    EXPECT_EQ(app->SetStatusText(u"Busy", true), E_FAIL);
    // The frame keeps no status bar of its own.
    RCPtr<TestApplication> plain(new TestApplication);
    plain->AddRootWindow(MakeWindow());
    EXPECT_EQ(plain->SetStatusText(u"Busy", true), E_FAIL);
    EXPECT_EQ(plain->ResetStatusText(false), E_FAIL);
}
}
