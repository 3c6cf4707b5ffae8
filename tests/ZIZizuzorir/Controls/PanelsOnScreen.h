#pragma once
// A skin editor panel made from the shipped editor skin as the root control of a window on the
// test's Xvfb, clear of the application's main window, with real input through XTest and a count
// of the values it reports.
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/TestWindow.h"

#include <optional>

namespace EditorTests
{
class PanelsOnScreen : public ColorPanels
{
protected:
    void TearDown() override;

    // The editor skin's record as the root control of a window of that place and title; null when
    // the window or the control could not be made.
    RCPtr<LControl> ShowOnScreen(const char16_t* record, const RECT& place, const char16_t* title);

    template <class T>
    RCPtr<T> ShowOnScreen(const char16_t* record, const RECT& place, const char16_t* title)
    {
        RCPtr<LControl> shown = ShowOnScreen(record, place, title);
        return RCPtr<T>(dynamic_cast<T*>(shown.Get()));
    }

    TestSupport::Gui::TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<LControl> top;
    std::optional<TestSupport::Gui::ControlInput> input;
    RCPtr<ScrollingTests::NotificationCounter> reports;
};
}
