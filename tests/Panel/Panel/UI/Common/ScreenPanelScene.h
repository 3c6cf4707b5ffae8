#pragma once
// What the tests of the sample-rate and buffer-size panels share: a skin folder (the program's
// own skin, or a small JSON fixture) loaded into a factory where the framework's types and the
// two panels are registered (the other device screens as plain panels), a top-level control of
// it shown in a window on the test's Xvfb with real input through XTest, the values the panels
// report, and the message boxes they show.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/TestWindow.h"

#include <optional>
#include <string>
#include <vector>

namespace ScreenPanelTests
{
using namespace VX;

// The program's skin folder and the fixture with rate buttons and panels without parts.
StringW ProgramSkin();
StringW RateButtonsFixture();

// Writes down the payload of every "NID_SAMPLE_RATE_CHANGE" (LHolder<double>) and
// "NID_BUFFER_SIZE_CHANGE" (LHolder<long>) of the control it listens to, as a double.
class ValueRecorder : public LNotificationClient
{
public:
    void Listen(const RCPtr<LControl>& control);
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;
    std::vector<double> Take() { return std::exchange(values, {}); }

    std::vector<double> values;
};

class ScreenPanelScene : public TestSupport::Gui::GuiTest
{
protected:
    // The skin folder to load and the name of its top-level control the window shows.
    ScreenPanelScene(StringW skinFolder, const char16_t* topName) : mSkinFolder(skinFolder), mTopName(topName) {}

    void SetUp() override;
    void TearDown() override;

    // The control at the path below the top control, of the class asked for; null otherwise.
    template <class T>
    RCPtr<T> Get(const std::string& path)
    {
        return RCPtr<T>(dynamic_cast<T*>(input->Find(path).Get()));
    }

    std::optional<SkinnedTests::SkinnedApplication> app;
    TestSupport::Gui::TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<LControl> top;
    std::optional<TestSupport::Gui::ControlInput> input;
    RCPtr<ValueRecorder> recorder{new ValueRecorder};
    // The message boxes asked for (none is shown; each is answered OK).
    std::vector<Platform::MessageBoxRequest> boxes;

private:
    StringW mSkinFolder;
    const char16_t* mTopName;
};

// A Variant list of 32-bit integers.
Variant IntList(std::initializer_list<int32_t> items);
}
