#include "tests/ZIZizuzorir/Controls/AuxScene.h"

#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/SkinSourceFolders.h"
#include "tests/support/Gui/FixtureFonts.h"

namespace ControlTests
{
using namespace TestSupport::Gui;

void AuxScene::SetUp()
{
    UseFixtureFonts();
    GuiTest::SetUp();
    app.emplace();
    ASSERT_TRUE(UseFixtureSkin(*app));
    window = TestWindow::Create({100, 100, 100 + kWidth, 100 + kHeight}, u"aux", WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_TRUE(window);
    LFrameworkApp::SetMainRenderer(window->GetRootWindow()->GetRenderer());
    top = app->CreateControl(u"mainControl", window->GetRootWindow());
    ASSERT_TRUE(top);
    window->SetRootControl(top);
    input.emplace(window->m_hWnd, top, InputRoute::XTest);
    recorder = new Recorder;
    PumpMessages();
}

void AuxScene::TearDown()
{
    if (recorder)
        recorder->UnregisterAll();
    if (window)
        window->DestroyWindow();
    PumpMessages();
    LFrameworkApp::SetMainRenderer(nullptr);
    top = nullptr;
    input.reset();
    app.reset();
    SkinUtils::SetSkinSourceRoot(StringW());
}

Image AuxScene::Shot()
{
    PumpMessages();
    return CaptureWindow(window->m_hWnd);
}

void AuxScene::ResizeWindow(int width, int height)
{
    RCPtr<LRootWindow> root = window->GetRootWindow();
    RectT<int32_t> screen = root->GetScreenRect();
    root->SetWindowRect({screen.x, screen.y, width, height});
    PumpMessages();
}
}
