#pragma once
// What the tests of the sample-rate and buffer-size panels share: the test program's skin
// folder (the program's own skin, or a small JSON fixture) with the framework's types and the
// two panels registered (the other device screens as plain panels), a top-level control of it
// shown in a window on the test's Xvfb with real input through XTest, the values the panels
// report, and the message boxes they ask for.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"
#include "tests/ZIZizuzorir/Controls/SkinWindowScene.h"

#include <string>
#include <vector>

namespace ScreenPanelTests
{
using namespace VX;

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

class ScreenPanelScene : public ControlTests::SkinWindowScene
{
protected:
    // The top-level control of the skin that the window shows.
    explicit ScreenPanelScene(const char16_t* topName)
        : SkinWindowScene({100, 100, 460, 380}, u"panels", nullptr), mTopName(topName)
    {
    }

    void SetUp() override;
    void TearDown() override;

    RCPtr<ValueRecorder> recorder{new ValueRecorder};
    // The message boxes asked for (none is shown; each is answered OK).
    std::vector<Platform::MessageBoxRequest> boxes;

private:
    const char16_t* mTopName;
};

// A Variant list of 32-bit integers.
Variant IntList(std::initializer_list<int32_t> items);
Array<double> RateArray(std::initializer_list<double> rates);
// The control's text, and the texts of a drop-down's items.
std::string Text(const RCPtr<LControl>& control);
std::vector<std::string> ItemTexts(const RCPtr<LComboBox>& combo);
}
