/*
 * Builds a skinned application and a real window for each test, and takes them down again. SetUp
 * needs its order: the application exists before the skin is loaded into it, and the window before
 * its renderer becomes the main one. ShowTopControl then binds control and input together.
 */
#include "tests/ZIZizuzorir/Controls/SkinWindowScene.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/support/Gui/FixtureFonts.h"

namespace ControlTests
{
using namespace TestSupport::Gui;

void SkinWindowScene::SetUp()
{
    UseFixtureFonts();
    GuiTest::SetUp();
    app.emplace();
    ASSERT_TRUE(UseFixtureSkin(*app));
    window = TestWindow::Create(mRect, mTitle, WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_TRUE(window);
    SetMainRenderer(window->GetRootWindow()->GetRenderer());
    if (mTopName)
    {
        ASSERT_TRUE(ShowTopControl(mTopName));
    }
}

void SkinWindowScene::TearDown()
{
    // A failed assertion in SetUp can leave no window. References to controls go before the
    // application that created them.
    if (window)
        window->DestroyWindow();
    PumpMessages();
    SetMainRenderer(nullptr);
    top = nullptr;
    input.reset();
    app.reset();
    SkinUtils::SetSkinSourceRoot(StringW());
}

RCPtr<LControl> SkinWindowScene::ShowTopControl(const char16_t* name)
{
    top = app->CreateControl(name, window->GetRootWindow());
    if (!top)
        return nullptr;
    window->SetRootControl(top);
    input.emplace(window->m_hWnd, top, InputRoute::XTest);
    PumpMessages();
    return top;
}
}
