// The application's choice of skin at start-up, its skin switching and its main run, on root
// windows whose native windows are scripted: no display needed.
#include "ZIZizuzorir/Application/FrameworkApp.h"

#include "tests/support/Gui/ScriptedWindow.h"
#include "tests/support/Gui/TestApplication.h"

#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinEditorWindow.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/Renderer/Font.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
using TestSupport::Gui::ScriptedWindow;
using TestSupport::Gui::TestApplication;
using TestSupport::Gui::TestControl;
using TestSupport::Gui::TestControlFactory;
using VX::RCPtr;

// An application whose system font is fixed and whose message loop may fail.
class SkinApplication : public TestApplication
{
public:
    using TestApplication::TestApplication;

    HRESULT GetSystemFont(VX::StringW& family, float& size, int32_t& style) override
    {
        family = u"System Sans";
        size = 9;
        style = 0;
        return systemFontResult;
    }
    void MainLoop() override
    {
        ++loops;
        if (loopFailures > 0)
        {
            --loopFailures;
            throw std::runtime_error("a control failed");
        }
    }
    // Refuses the first `refusedExits` exit requests, as the program does while the skin
    // editor holds edits not exported yet.
    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                             const RCPtr<VX::LNotification>& notification) override
    {
        if (notification && notification->GetID() == VX::InternNotificationID(u"NID_APP_EXIT_REQ") && refusedExits > 0)
        {
            --refusedExits;
            return;
        }
        TestApplication::ReceiveNotification(sender, notification);
    }

    HRESULT systemFontResult = S_OK;
    int loopFailures = 0;
    int refusedExits = 0;
    int loops = 0;
};

// A factory whose description has `count` skins; the second sets a font of its own.
RCPtr<TestControlFactory> FactoryWithSkins(int count)
{
    RCPtr<TestControlFactory> factory(new TestControlFactory);
    VX::RCPtrArray<VX::LAppSkin> skins;
    for (int i = 0; i < count; ++i)
    {
        RCPtr<VX::LFontDescriptor> font;
        if (i == 1)
        {
            font = VX::LFontDescriptor::Create();
            font->mFamily = u"Skin Serif";
            font->mSize = 14;
        }
        RCPtr<VX::LAppSkin> skin;
        VX::LAppSkin::Create(skin, VX::AppSkinName(VX::StringW::FromInt(i), {}), font, nullptr, {});
        skins.Add(skin);
    }
    RCPtr<VX::LApplicationDescriptor> application;
    VX::LApplicationDescriptor::Create(application, u"Tolvar X", skins);
    factory->SetApplicationDescriptor(application);
    return factory;
}

// The skin the factory holds as current (the test factory reports another index of its own).
int32_t CurrentSkin(const RCPtr<TestControlFactory>& factory)
{
    return factory->VX::LControlFactory::GetCurrentSkinIndex();
}

std::optional<int32_t> SavedSkin(TestApplication& app)
{
    if (!app.settings.manager->HasKey(app.settings.Find(1), u"CurrentSkinIndex"))
        return std::nullopt;
    int32_t saved = 0;
    app.settings.manager->GetInt(app.settings.Find(1), u"CurrentSkinIndex", 0, saved);
    return saved;
}

TEST(SkinSwitching, StartUpHoldsTheSavedIndexToTheLastSkin)
{
    struct Case
    {
        int skins;
        std::optional<int32_t> saved;
        int32_t expected;
    };
    for (Case c : {Case{3, 7, 2}, Case{3, 1, 1}, Case{2, std::nullopt, 0}})
    {
        RCPtr<TestControlFactory> factory = FactoryWithSkins(c.skins);
        factory->currentSkinIndex = -1;
        RCPtr<SkinApplication> app(new SkinApplication(factory));
        if (c.saved)
            app->settings.SetInt(1, u"CurrentSkinIndex", *c.saved);
        ASSERT_EQ(app->RunApplicationStartup(), S_OK);
        EXPECT_EQ(CurrentSkin(factory), c.expected) << c.skins;
        EXPECT_EQ(SavedSkin(*app), c.expected) << c.skins;
    }
}

TEST(SkinSwitching, AnIndexOutsideTheSkinsIsRefusedAndNotSaved)
{
    RCPtr<TestControlFactory> factory = FactoryWithSkins(2);
    RCPtr<SkinApplication> app(new SkinApplication(factory));
    ASSERT_EQ(app->SetSkin(1), S_OK);
    for (int32_t index : {-1, 2, 7})
    {
        EXPECT_EQ(app->SetSkin(index), E_INVALIDARG) << index;
        EXPECT_EQ(CurrentSkin(factory), 1);
        EXPECT_EQ(SavedSkin(*app), 1);
    }
    // Without skins at all, start-up chooses none and saves nothing.
    RCPtr<TestControlFactory> empty(new TestControlFactory);
    app = new SkinApplication(empty);
    EXPECT_EQ(app->RunApplicationStartup(), S_OK);
    EXPECT_EQ(SavedSkin(*app), std::nullopt);
}

TEST(SkinSwitching, TheDefaultFontIsTheSystemFontWithWhatTheSkinSets)
{
    RCPtr<SkinApplication> app(new SkinApplication(FactoryWithSkins(2)));
    ASSERT_EQ(app->SetSkin(0), S_OK);
    ASSERT_TRUE(app->GetDefaultFont());
    EXPECT_EQ(app->GetDefaultFont()->GetFamily(), u"System Sans");
    EXPECT_EQ(app->GetDefaultFont()->GetSize(), 9.0f);
    ASSERT_EQ(app->SetSkin(1), S_OK);
    EXPECT_EQ(app->GetDefaultFont()->GetFamily(), u"Skin Serif");
    EXPECT_EQ(app->GetDefaultFont()->GetSize(), 14.0f);
    EXPECT_EQ(app->GetDefaultFont()->GetStyle(), 0);
    // It is the base of a control's font that does not inherit its parent's.
    RCPtr<VX::LControl> control(new TestControl(u"label"));
    control->ApplyFont(u"", 0, -1, false);
    EXPECT_EQ(control->GetFont(), app->GetDefaultFont());

    // Without the system font nothing changes.
    app->systemFontResult = E_FAIL;
    EXPECT_THROW(app->SetSkin(0), std::exception);
    EXPECT_EQ(app->GetDefaultFont()->GetFamily(), u"Skin Serif");
    EXPECT_EQ(SavedSkin(*app), 1);
}

// The active window's input state is reset and its focus restored; a window that is not
// active keeps its focus where it was.
TEST(SkinSwitching, TheFocusOfAWindowThatIsNotActiveIsLeftAlone)
{
    RCPtr<SkinApplication> app(new SkinApplication(FactoryWithSkins(2)));
    ScriptedWindow activeServices, idleServices;
    activeServices.active = true;
    std::vector<RCPtr<VX::LRootWindow>> windows;
    std::vector<RCPtr<VX::LControl>> children;
    for (ScriptedWindow* services : {&activeServices, &idleServices})
    {
        RCPtr<VX::LRootWindow> window(new VX::LRootWindow(nullptr, services));
        window->SetDistributor(window);
        RCPtr<VX::LControl> root(new TestControl(u"mainControl"));
        window->SetRootControl(root);
        RCPtr<VX::LControl> child(new TestControl(u"child"));
        window->SetFocusControl(child);
        app->AddRootWindow(window);
        windows.push_back(window);
        children.push_back(child);
    }
    ASSERT_EQ(app->SetSkin(1), S_OK);
    EXPECT_EQ(windows[1]->GetFocusControl().Get(), children[1].Get());
    EXPECT_NE(windows[0]->GetFocusControl().Get(), nullptr);
    for (const auto& window : windows)
        window->ReleaseInternalReferences();
}

// A root control of the skin editor's own.
class EditorRoot : public TestControl, public VX::ISkinEditorWindow
{
public:
    using TestControl::TestControl;
};

// The skin editor's windows keep their face through a switch; the windows around them change.
TEST(SkinSwitching, TheSkinEditorsWindowsAreLeftAsTheyWere)
{
    RCPtr<SkinApplication> app(new SkinApplication(FactoryWithSkins(2)));
    ScriptedWindow services[3];
    std::vector<RCPtr<VX::LRootWindow>> windows;
    RCPtr<EditorRoot> editor(new EditorRoot(u"mainControl"));
    for (int i = 0; i < 3; ++i)
    {
        RCPtr<VX::LRootWindow> window(new VX::LRootWindow(nullptr, &services[i]));
        window->SetDistributor(window);
        window->SetRootControl(i == 1 ? RCPtr<VX::LControl>(editor)
                                      : RCPtr<VX::LControl>(new TestControl(u"mainControl")));
        app->AddRootWindow(window);
        windows.push_back(window);
        services[i].invalidated.clear();
    }
    ASSERT_EQ(app->SetSkin(1), S_OK);
    EXPECT_FALSE(services[0].invalidated.empty());
    EXPECT_TRUE(services[1].invalidated.empty());
    EXPECT_FALSE(services[2].invalidated.empty());
    EXPECT_EQ(SavedSkin(*app), 1);
    for (const auto& window : windows)
        window->ReleaseInternalReferences();
}

// Closes a window (takes it out of the application's list, as its native window does when it
// goes) at the first idle notification it hears: what a window's control may do while the busy
// scope of a re-skin runs an idle pass.
class WindowCloser : public VX::LNotificationClient
{
public:
    explicit WindowCloser(VX::LFrameworkApp& app) : app(app) {}
    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>&, const RCPtr<VX::LNotification>&) override
    {
        if (RCPtr<VX::LRootWindow> window = std::exchange(closing, nullptr))
            app.RemoveRootWindow(window.Get());
    }
    VX::LFrameworkApp& app;
    RCPtr<VX::LRootWindow> closing;
};

// Every window still open is re-skinned, whichever window closed during the first one's pass.
TEST(SkinSwitching, AWindowClosedDuringAnotherOnesReskinLeavesNoOpenWindowSkipped)
{
    struct Case
    {
        int closed; // during the first window's pass
        std::vector<bool> reskinned;
    };
    for (const Case& c : {Case{0, {true, true, true}}, Case{1, {true, false, true}}, Case{2, {true, true, false}}})
    {
        RCPtr<SkinApplication> app(new SkinApplication(FactoryWithSkins(2)));
        ScriptedWindow services[3];
        std::vector<RCPtr<VX::LRootWindow>> windows;
        for (ScriptedWindow& each : services)
        {
            RCPtr<VX::LRootWindow> window(new VX::LRootWindow(nullptr, &each));
            window->SetDistributor(window);
            window->SetRootControl(new TestControl(u"mainControl"));
            app->AddRootWindow(window);
            windows.push_back(window);
        }
        RCPtr<WindowCloser> closer(new WindowCloser(*app));
        closer->Register(windows[0], u"NID_IDLE", 0);
        closer->closing = windows[size_t(c.closed)];
        for (ScriptedWindow& each : services)
            each.invalidated.clear();

        ASSERT_EQ(app->SetSkin(1), S_OK);
        EXPECT_EQ(app->GetRootWindow(2), nullptr) << "no window closed";
        std::vector<bool> reskinned;
        for (ScriptedWindow& each : services)
            reskinned.push_back(!each.invalidated.empty());
        EXPECT_EQ(reskinned, c.reskinned) << "window " << c.closed << " closed";
        closer->UnregisterAll();
        for (const auto& window : windows)
            window->ReleaseInternalReferences();
    }
}

// An exception out of the message loop is shown as what it is and asks to exit; a refused exit
// (unexported skin edits) lets the loop go on, and the program is not marked as failed.
struct LoopFailureCase
{
    const char* what;
    int refusedExits;
    int loops;
    bool ended;
};
void PrintTo(const LoopFailureCase& c, std::ostream* out)
{
    *out << c.what;
}

class LoopFailure : public testing::TestWithParam<LoopFailureCase>
{};

TEST_P(LoopFailure, ShowsTheErrorAndAsksToExit)
{
    RCPtr<SkinApplication> app(new SkinApplication);
    app->Start();
    std::vector<Platform::MessageBoxRequest> boxes;
    Platform::SetMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
        boxes.push_back(request);
        return IDOK;
    });
    app->loopFailures = 1;
    app->refusedExits = GetParam().refusedExits;
    app->Run();
    Platform::SetMessageBoxHook({});
    EXPECT_EQ(app->loops, GetParam().loops);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, u"a control failed");
    EXPECT_EQ(boxes[0].Caption, u"Error");
    EXPECT_EQ(boxes[0].Type, MB_ICONERROR);
    EXPECT_EQ(app->IsShuttingDown(), GetParam().ended) << "the exit request delivered";
    EXPECT_EQ(app->HasLoopFailed(), GetParam().ended);

    EXPECT_EQ(app->RunApplicationShutdown(), S_OK);
    EXPECT_FALSE(app->GetControlFactory());
    EXPECT_FALSE(app->GetHotKeyManager());
}

INSTANTIATE_TEST_SUITE_P(Exits, LoopFailure,
                         testing::Values(LoopFailureCase{"taken", 0, 1, true}, LoopFailureCase{"refused", 1, 2, false}),
                         [](const testing::TestParamInfo<LoopFailureCase>& info) {
                             return std::string(info.param.what);
                         });
}
