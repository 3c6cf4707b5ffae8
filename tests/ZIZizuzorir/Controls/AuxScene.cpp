/*
 * Wraps the base scene's set-up and tear-down around a recorder, and pumps messages before a
 * capture and after a resize.
 */
#include "tests/ZIZizuzorir/Controls/AuxScene.h"

#include "ZIZizuzorir/Application/RootWindow.h"

namespace ControlTests
{
using namespace TestSupport::Gui;

void AuxScene::SetUp()
{
    SkinWindowScene::SetUp();
    recorder = new Recorder;
}

void AuxScene::TearDown()
{
    // Still null if the base set-up threw, as gtest runs TearDown even then.
    if (recorder)
        recorder->UnregisterAll();
    SkinWindowScene::TearDown();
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

HCURSOR AuxScene::CursorOver(const char* path)
{
    if (!input->Move(path))
        return nullptr;
    RCPtr<LRootWindow> root = window->GetRootWindow();
    // The cursor is read by swapping in null, so the next call must put it back.
    HCURSOR shown = root->SetCursor(nullptr);
    root->SetCursor(shown);
    return shown;
}
}
