/*
 * Shows one editor control in a real window and takes it down again: ShowOnScreen fills the
 * window, the control, its input and its report counter in that order, and TearDown releases them
 * even when showing stopped half way.
 */
#include "tests/ZIZizuzorir/Controls/PanelsOnScreen.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/support/Gui/MessagePump.h"

namespace EditorTests
{
using namespace TestSupport::Gui;

void PanelsOnScreen::TearDown()
{
    if (reports)
        reports->UnregisterAll();
    if (window)
        window->DestroyWindow();
    // Handles the messages the destroyed window left behind before the renderer, the input and the
    // control go.
    PumpMessages();
    SetMainRenderer(nullptr);
    input.reset();
    top = nullptr;
    ColorPanels::TearDown();
}

RCPtr<LControl> PanelsOnScreen::ShowOnScreen(const char16_t* record, const RECT& place, const char16_t* title)
{
    window = TestWindow::Create(place, title, WS_POPUP | WS_VISIBLE, nullptr);
    EXPECT_TRUE(window);
    if (!window)
        return nullptr;
    SetMainRenderer(window->GetRootWindow()->GetRenderer());
    top = app->factory->LControlFactory::CreateControl(StringW(record), window->GetRootWindow(), GetSkinEditorSkin());
    if (!top)
        return nullptr;
    window->SetRootControl(top);
    input.emplace(window->m_hWnd, top, InputRoute::XTest);
    input->Step(50); // the window's redraw timer
    reports = ScrollingTests::NotificationCounter::Listen(top, u"NID_VALUE_CHANGE");
    return top;
}
}
