/*
 * Asks the control environment each of its questions while no application has provided one, and
 * checks the answer that controls then fall back on. The questions stand in one table, each a name
 * with a predicate, and a single loop runs them all against the same environment object. Most
 * answers are zero, null or E_FAIL; outputs passed by reference are either cleared or left alone,
 * depending on the call.
 */
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Renderer/Font.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using VX::IControlEnvironment;

// Without an application, controls see no time, keys, windows, factory or services: every
// answer is what they fall back on.
TEST(ControlEnvironment, NullEnvironmentAnswersAsIfThereWereNoApplication)
{
    IControlEnvironment& environment = VX::GetControlEnvironment();
    struct Case
    {
        const char* question;
        // The predicates capture the environment by reference, which a plain function pointer
        // could not do.
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"GetTime", [&] { return environment.GetTime() == 0; }},
        {"GetTimeMilliseconds", [&] { return environment.GetTimeMilliseconds() == 0; }},
        {"GetKeyState",
         [&] {
             // Both flags start as true, so the check fails if the call does not write them.
             bool down = true, toggled = true;
             return environment.GetKeyState(0x11, down, toggled) == 0 && !down && !toggled;
         }},
        {"GetVirtualScreenRect",
         [&] {
             // Here the caller's rectangle must stay as it was. The four different values would
             // show any write, and GetCursorPos is held to the same rule.
             VX::RectT<int32_t> rect{1, 2, 3, 4};
             environment.GetVirtualScreenRect(rect);
             return rect.x == 1 && rect.y == 2 && rect.width == 3 && rect.height == 4;
         }},
        {"GetCursorPos",
         [&] {
             VX::PointT<int32_t> point{5, 6};
             environment.GetCursorPos(point);
             return point.x == 5 && point.y == 6;
         }},
        {"GetLayoutWindow", [&] { return !environment.GetLayoutWindow(); }},
        {"GetControlCreator", [&] { return environment.GetControlCreator() == nullptr; }},
        {"GetHotKeyManager", [&] { return !environment.GetHotKeyManager(); }},
        {"GetFrameworkStringTable", [&] { return !environment.GetFrameworkStringTable(); }},
        {"GetDefaultFont",
         [&] {
             // The default font is the exception among the objects: it is there, though empty, so
             // callers get a font without a family or size rather than null.
             VX::RCPtr<VX::LFont> font = environment.GetDefaultFont();
             return font && font->GetFamily().IsEmpty() && font->GetSize() == 0 && font->GetStyle() == 0;
         }},
        {"GetSystemFont",
         [&] {
             // Although the call fails, it clears its outputs, so the values set here must be gone
             // afterwards.
             VX::StringW family(u"x");
             float size = 1;
             int32_t style = 1;
             return environment.GetSystemFont(family, size, style) == E_FAIL && family.IsEmpty() && size == 0 &&
                    style == 0;
         }},
        {"GetClipboard", [&] { return !environment.GetClipboard(); }},
        {"GetNamedCursor", [&] { return environment.GetNamedCursor(u"UI_CURSOR_WAIT") == nullptr; }},
        {"RunModal", [&] { return environment.RunModal(nullptr, true) == 0; }},
        {"ShowPopup", [&] { return environment.ShowPopup(nullptr, true, true, false) == E_FAIL; }},
        {"MessageBox", [&] { return environment.MessageBox(u"text", u"caption", 0) == 0; }},
        {"SetStatusText", [&] { return environment.SetStatusText(u"text", true) == E_FAIL; }},
        {"ResetStatusText", [&] { return environment.ResetStatusText(true) == E_FAIL; }},
        {"ProcessIdle", [&] { return !environment.ProcessIdle(true); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.question;
}
}
