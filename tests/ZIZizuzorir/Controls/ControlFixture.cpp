/*
 * Builds the scene the control tests run in and takes it down again. SetUp creates the
 * application, loads the fixture skin and puts its main control into a root window over the
 * scripted window. The helpers then look up controls in that tree, feed them input directly and
 * drive virtual time and idle passes. A Recorder gathers notifications until one of its Take calls
 * empties it. The skin source root is set outside the application object, so TearDown resets it
 * separately.
 */
#include "tests/ZIZizuzorir/Controls/ControlFixture.h"

#include "Platform/Core/WaitClock.h"
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/ControlRecords.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"

#include <sstream>

namespace ControlTests
{
StringW FixtureSkinFolder()
{
    // Each test program names its own fixture skin, from the source root.
    return StringW(TestSupport::SourcePath(CONTROL_FIXTURE_SKIN).c_str());
}

bool UseFixtureSkin(SkinnedTests::SkinnedApplication& app)
{
    StringArrayT classNames;
    RegisterControlTypes(*app.factory, FrameworkControlTypes(), classNames);
    SkinUtils::SetSkinSourceRoot(FixtureSkinFolder());
    if (app.factory->LoadApplicationDescriptor(FixtureSkinFolder(), 9) != S_OK)
        return false;
    app.factory->SetCurrentSkinIndex(0);
    return true;
}

void Recorder::ReceiveNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    // With no application instance the time is written as 0, and the notification is still
    // recorded.
    LFrameworkApp* application = LFrameworkApp::GetInstance();
    heard.push_back({notification->GetName().ToNarrow().GetString(), application ? application->GetTime() : 0});
}

std::vector<Recorder::Heard> Recorder::Take()
{
    return std::exchange(heard, {});
}

std::vector<std::string> Recorder::TakeNames()
{
    std::vector<std::string> names;
    for (const Heard& entry : Take())
        names.push_back(entry.name);
    return names;
}

void ControlFixture::SetUp()
{
    TestSupport::Gui::UseFixtureFonts();
    GuiTest::SetUp();
    app.emplace();
    ASSERT_TRUE(UseFixtureSkin(*app));
    native.active = true;
    native.size = {200, 140};
    window = new LRootWindow(nullptr, &native);
    window->SetDistributor(window);
    app->AddRootWindow(window);
    top = app->CreateControl(u"mainControl", window);
    ASSERT_TRUE(top);
    window->SetRootControl(top);
    Idle();
}

void ControlFixture::TearDown()
{
    // googletest calls TearDown even when an ASSERT in SetUp has failed, so window and top may
    // still be null here.
    if (window)
    {
        window->SetRootControl(nullptr);
        app->RemoveRootWindow(window.Get());
        window->ReleaseInternalReferences();
    }
    if (top)
        top->Close();
    top = nullptr;
    window = nullptr;
    app.reset();
    SkinUtils::SetSkinSourceRoot(StringW());
}

RCPtr<LControl> ControlFixture::Find(const std::string& path) const
{
    // Each path part steps down one level: "inner/innerA" asks top for "inner", then that control
    // for "innerA". A part that is not found makes control null, which ends the loop and is
    // returned.
    RCPtr<LControl> control = top;
    std::stringstream parts(path);
    std::string name;
    while (control && std::getline(parts, name, '/'))
        control = control->GetChildControl(StringW(name.c_str()));
    return control;
}

RCPtr<LControl> ControlFixture::CreateTopLevel(const char16_t* name)
{
    return app->CreateControl(name, window);
}

void ControlFixture::Advance(DWORD milliseconds, DWORD step)
{
    while (milliseconds > 0)
    {
        // The last step is cut to what remains: Advance(25) moves 10, 10 and 5 ms with three idle
        // passes. The step must be above zero, or the loop would not end.
        DWORD now = std::min(step, milliseconds);
        Platform::AdvanceVirtualTime(now);
        milliseconds -= now;
        Idle();
    }
}

void ControlFixture::Idle()
{
    app->ProcessIdle(true);
}

double ControlFixture::Now()
{
    return app->GetTime();
}

void ControlFixture::Press(const RCPtr<LControl>& control)
{
    // The held state is set before the capture begins, so code that asks the window services
    // during BeginCapture already sees the button down.
    native.buttons |= 1;
    EXPECT_EQ(control->BeginCapture(1, 1, 1), S_OK);
}

void ControlFixture::Release(const RCPtr<LControl>& control)
{
    native.buttons &= ~1u;
    control->ReleaseCapture();
}

void ControlFixture::Click(const RCPtr<LControl>& control)
{
    // The handler is called directly, so neither the held buttons nor the capture change.
    control->OnClick(LMouseButtonParam::Create(1, {1, 1}, 0, 0, 0, 0));
}
}
