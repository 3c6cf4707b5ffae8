#pragma once
// What the window tests of a JSON fixture skin share (the skin folder is the one the test
// program names, see ControlFixture.h): the skin's controls made through the framework's
// registration table, a top-level control of it as the root control of a window on the test's
// Xvfb, and real input to that window through XTest.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "tests/ZIZizuzorir/Controls/ControlFixture.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/TestWindow.h"

#include <optional>

namespace ControlTests
{
class SkinWindowScene : public TestSupport::Gui::GuiTest
{
protected:
    // A window at `rect` (screen pixels) titled `title`; with a `topName`, the skin's
    // top-level control of that name is shown in it by SetUp, otherwise the test shows one.
    SkinWindowScene(RECT rect, const char16_t* title, const char16_t* topName = u"mainControl")
        : mRect(rect), mTitle(title), mTopName(topName)
    {
    }

    void SetUp() override;
    void TearDown() override;

    // The skin's top-level control of that name as the window's root control, the input going
    // to it; null when the skin has none or it is not of the class asked for.
    template <class T = LControl>
    RCPtr<T> ShowTop(const char16_t* name)
    {
        return RCPtr<T>(dynamic_cast<T*>(ShowTopControl(name).Get()));
    }
    // The control at the path below the top control ("inner/innerA"), of the class asked for.
    template <class T = LControl>
    RCPtr<T> Get(const char* path)
    {
        return RCPtr<T>(dynamic_cast<T*>(input->Find(path).Get()));
    }

    std::optional<SkinnedTests::SkinnedApplication> app;
    TestSupport::Gui::TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<LControl> top;
    std::optional<TestSupport::Gui::ControlInput> input;

private:
    RCPtr<LControl> ShowTopControl(const char16_t* name);

    RECT mRect;
    const char16_t* mTitle;
    const char16_t* mTopName;
};
}
