/*
 * Sets up a real window whose content each test describes in code. SetUp prepares only the
 * application and the listener. A test then builds descriptors with the Describe helpers and
 * passes them to Show, which turns them into a skin, opens the window and creates the controls;
 * Child can be used only after that, because it reads top. The main renderer is global state that
 * Show sets and TearDown clears.
 */
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "tests/support/Gui/FixtureFonts.h"

namespace ControlTests
{
void Listener::Listen(const RCPtr<LControl>& control, const std::vector<const char16_t*>& names)
{
    for (const char16_t* name : names)
        Register(control, name, 0);
}

void Listener::ReceiveNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification)
{
    // The payload is held by a counted reference, so it stays alive until the entry is dropped.
    heard.push_back({std::string(notification->GetName().ToNarrow().GetString()), notification->GetParameter()});
}

std::vector<std::string> Listener::TakeNames()
{
    std::vector<std::string> names;
    for (const Heard& entry : heard)
        names.push_back(entry.name);
    // This drops the payloads along with the names, so a test that needs a payload must read heard
    // before calling TakeNames.
    heard.clear();
    return names;
}

int32_t SceneApplication::GetKeyState(int32_t virtualKey, bool& down, bool& toggled)
{
    constexpr int32_t kControlKey = 0x11;
    // Only Ctrl while ctrlHeld is set gets the scripted answer; other keys, and Ctrl when it is
    // not held, get the base class's answer.
    if (virtualKey != kControlKey || !ctrlHeld)
        return SkinnedApplication::GetKeyState(virtualKey, down, toggled);
    down = true;
    toggled = false;
    return 0;
}

void ControlScene::SetUp()
{
    TestSupport::Gui::UseFixtureFonts();
    GuiTest::SetUp();
    app.emplace();
    StringArrayT classNames;
    RegisterControlTypes(*app->factory, FrameworkControlTypes(), classNames);
    listener = new Listener;
}

void ControlScene::TearDown()
{
    if (listener)
        listener->UnregisterAll();
    // The window is destroyed first, then the messages this leaves behind are handled, and last
    // the main renderer is cleared, so that it does not go on pointing at the renderer of a window
    // that is gone.
    if (window)
        window->DestroyWindow();
    TestSupport::Gui::PumpMessages();
    SetMainRenderer(nullptr);
}

bool ControlScene::Show(const std::vector<RCPtr<LControlDescriptor>>& children, PointT<int> size,
                        const std::vector<RCPtr<LControlDescriptor>>& others)
{
    // The panel is as large as the window. A popup style has no frame, so the client area has that
    // size too, and a child's rectangle can be used as window coordinates.
    RCPtr<LControlDescriptor> panel = Describe(u"panel", {0, 0, double(size.x), double(size.y)});
    SetLooks(panel, {SolidLook(0xFF202020u)});
    for (const RCPtr<LControlDescriptor>& child : children)
        AddChild(panel, child);
    std::vector<RCPtr<LControlDescriptor>> topLevel{panel};
    topLevel.insert(topLevel.end(), others.begin(), others.end());
    app->UseSkins(Application({{u"Main", topLevel}}));
    // The rectangle is given by its edges: the default size of 320 by 200 gives 100, 100, 420,
    // 300.
    window = TestSupport::Gui::TestWindow::Create({100, 100, 100 + size.x, 100 + size.y}, u"controls",
                                                  WS_POPUP | WS_VISIBLE, nullptr);
    if (!window)
        return false;
    // Set before the controls are created, so that this window's renderer is already the main one
    // while they are built.
    SetMainRenderer(window->GetRootWindow()->GetRenderer());
    top = app->CreateControl(u"panel", window->GetRootWindow());
    if (!top)
        return false;
    window->SetRootControl(top);
    TestSupport::Gui::PumpMessages();
    return true;
}

RCPtr<LControlDescriptor> ControlScene::DescribeAs(const char16_t* className, const char16_t* name, RectT<double> rect)
{
    RCPtr<LControlDescriptor> descriptor = Describe(name, rect);
    descriptor->SetClassName(StringW(className));
    return descriptor;
}
}

namespace ControlTests
{
RCPtr<LControlDescriptor> ControlScene::DescribeButton(const char16_t* name, RectT<double> rect, uint32_t color,
                                                       uint32_t pressed)
{
    RCPtr<LControlDescriptor> button = DescribeAs(u"Framework.Button", name, rect);
    std::vector<RCPtr<LLookDescriptor>> looks;
    for (uint32_t look = 0; look < LButton::kLookCount; ++look)
        looks.push_back(
            SolidLook(look == LButton::kOffPressed || look == LButton::kOffFocusedPressed ? pressed : color));
    SetLooks(button, looks);
    return button;
}

RCPtr<LControlDescriptor> ControlScene::DescribeTextBox(const char16_t* name, RectT<double> rect)
{
    RCPtr<LControlDescriptor> box = DescribeAs(u"Framework.TextBox", name, rect);
    TextPlacement whole;
    whole.mRightRel = whole.mBottomRel = 1;
    whole.mAlignY = 0.5f;
    std::vector<RCPtr<LLookDescriptor>> looks;
    for (int i = 0; i < 12; ++i)
    {
        // The text is black on each look, so only the background tells the looks apart.
        RCPtr<LLookTextDescriptor> text(
            new LLookTextDescriptor(whole, SkinTests::ColorPart(ColorRGBA::FromARGB(0xFF000000u), {1, 1}), nullptr));
        // The look's index goes into the blue byte of the background: look 9 is 0xFFFFFF09. The
        // looks appear alike to the eye, but a captured pixel tells which one was drawn.
        looks.push_back(SkinTests::LookOf(
            SkinTests::Client(SkinTests::ColorPart(ColorRGBA::FromARGB(0xFFFFFF00u | uint32_t(i)), {1, 1})), nullptr,
            text));
    }
    SetLooks(box, looks);
    box->mFont = LFontDescriptor::Create();
    box->mFont->mFamily = u"DejaVu Sans";
    box->mFont->mSize = 12;
    box->mFont->mStyle = 0;
    return box;
}
}
