// The buffer-size panel in the program's skin: the device's ranges in their two presentations
// (a table of ranges, refused ones among them), the device's size shown without a report, and
// the user's picks through the drop-down, the repeating step buttons (on the virtual clock) and
// the slider, each reported once as "NID_BUFFER_SIZE_CHANGE".
#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"
#include "tests/Panel/Panel/UI/Common/ScreenPanelScene.h"

namespace
{
using namespace ScreenPanelTests;
using Sizes = std::vector<double>;
using Texts = std::vector<std::string>;

#define PANEL "viewDevice/panelDriverStandardProperties/panelBufferSize"
const char kPanel[] = PANEL;
const char kCombo[] = PANEL "/comboBoxBuffer";
const char kSlider[] = PANEL "/slider";
const char kInc[] = PANEL "/buttonInc";
const char kDec[] = PANEL "/buttonDec";
const char kLabelValue[] = PANEL "/labelValue";
#undef PANEL

constexpr int32_t kNoStep = -1;

class BufferSizePanelTest : public ScreenPanelScene
{
protected:
    BufferSizePanelTest() : ScreenPanelScene(u"mainControl") {}

    void SetUp() override
    {
        ScreenPanelScene::SetUp();
        panel = Get<LBufferSizePanel>(kPanel);
        combo = Get<LComboBox>(kCombo);
        slider = Get<LSlider>(kSlider);
        ASSERT_TRUE(panel && combo && slider);
        recorder->Listen(panel);
    }

    Texts Items() const { return ItemTexts(combo); }

    // Which presentation's parts are shown: the drop-down's, the slider's, or a mixture.
    std::string Presentation()
    {
        const bool doubling =
            combo->IsDisplayed(0) && Get<LControl>(PanelPart("labelBufferSize").c_str())->IsDisplayed(0);
        bool step = true;
        for (const char* part : {"slider", "buttonInc", "buttonDec", "labelValue", "labelBufferSizePow2"})
            step = step && Get<LControl>(PanelPart(part).c_str())->IsDisplayed(0);
        if (doubling == step)
            return "mixed";
        return doubling ? "doubling" : "step";
    }

    static std::string PanelPart(const char* part) { return std::string(kPanel) + "/" + part; }

    // The slider's range: the number of its positions.
    double SliderPositions() const { return slider->NormalizedToValue(1.0) - slider->NormalizedToValue(0.0) + 1; }

    RCPtr<LBufferSizePanel> panel;
    RCPtr<LComboBox> combo;
    RCPtr<LSlider> slider;
};

// Until the device gives its range the panel knows no size of the device's: the drop-down
// offers none and shows none, a size alone has no choice to show, and the range shows its
// first choice until the size comes, reporting nothing.
TEST_F(BufferSizePanelTest, ShowsNoSizeUntilTheDevicesRangeComes)
{
    EXPECT_EQ(Items(), Texts{});
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    EXPECT_EQ(Text(combo), "");
    EXPECT_EQ(Presentation(), "doubling");
    EXPECT_EQ(panel->SetBufferSize(256), S_FALSE);
    EXPECT_EQ(Text(combo), "");
    ASSERT_EQ(panel->SetRange(IntList({64, 4096, kNoStep})), S_OK);
    EXPECT_EQ(Text(combo), "64");
    ASSERT_EQ(panel->SetBufferSize(256), S_OK);
    EXPECT_EQ(Text(combo), "256");
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(BufferSizePanelTest, TheDevicesRangeChoosesThePresentationAndItsChoices)
{
    struct Case
    {
        std::vector<int32_t> range;
        std::string presentation;
        uint32_t choices;
        uint32_t last; // the size of the last choice
    };
    const Case cases[] = {
        {{64, 4096, kNoStep}, "doubling", 7, 4096},
        {{64, 4096, 32}, "step", 127, 4096},
        {{64, 5000, kNoStep}, "doubling", 8, 5000},      // the last choice is the maximum
        {{256, 256, 16}, "doubling", 1, 256},            // one choice: no step
        {{3, -1, kNoStep}, "doubling", 32, 0xFFFFFFFFu}, // doubling past 32 bits ends there
        {{16, -1, 0x7FFFFFFF}, "step", 3, 0xFFFFFFFFu},  // and so does a step
        {{1, -1, 1}, "step", 0xFFFFFFFFu, 0xFFFFFFFFu},  // the most choices a position can number
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.range[0] << ", " << c.range[1] << ", " << c.range[2]);
        ASSERT_EQ(panel->SetRange(IntList({c.range[0], c.range[1], c.range[2]})), S_OK);
        EXPECT_EQ(Presentation(), c.presentation);
        EXPECT_EQ(panel->GetChoiceCount(), c.choices);
        EXPECT_EQ(panel->ValueAt(c.choices - 1), c.last);
        EXPECT_EQ(panel->ValueAt(c.choices), c.last) << "never past the maximum";
        if (c.presentation == "step")
            EXPECT_EQ(SliderPositions(), c.choices);
        else
            EXPECT_EQ(Items().size(), c.choices);
        EXPECT_EQ(panel->SetRange(IntList({c.range[0], c.range[1], c.range[2]})), S_FALSE) << "the same again";
    }
    ASSERT_EQ(panel->SetRange(IntList({64, 4096, kNoStep})), S_OK);
    EXPECT_EQ(Items(), (Texts{"64", "128", "256", "512", "1024", "2048", "4096"}));
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(BufferSizePanelTest, ARangeThatCannotBeShownIsRefusedAndTheDisplayStays)
{
    ASSERT_EQ(panel->SetRange(IntList({64, 4096, kNoStep})), S_OK);
    ASSERT_EQ(panel->SetBufferSize(256), S_OK);
    const Variant refused[] = {
        IntList({64, 32, 16}),       // minimum above the maximum
        IntList({64, 4096}),         // two items
        IntList({64, 4096, 32, 1}),  // four items
        IntList({64, 4096, -2}),     // a step below -1
        IntList({64, 4096, 0}),      // a step of 0 never reaches the maximum
        IntList({0, 4096, kNoStep}), // nor does doubling from 0
        IntList({0, -1, 1}),         // one choice more than a position can number
        Variant(4096),               // no list
        Variant(),
    };
    for (const Variant& range : refused)
    {
        EXPECT_EQ(panel->SetRange(range), E_INVALIDARG);
        EXPECT_EQ(Items().size(), 7u);
        EXPECT_EQ(Text(combo), "256");
        EXPECT_EQ(panel->GetPosition(), 2u);
    }
    EXPECT_EQ(panel->SetRange(IntList({0, 0, 0})), S_OK) << "a single choice 0 is shown";
}

TEST_F(BufferSizePanelTest, TheDevicesSizeSelectsItsChoiceSilently)
{
    ASSERT_EQ(panel->SetRange(IntList({64, 4096, kNoStep})), S_OK);
    EXPECT_EQ(panel->SetBufferSize(256), S_OK);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(panel->SetBufferSize(256), S_FALSE);
    EXPECT_EQ(panel->SetBufferSize(300), S_OK);
    EXPECT_EQ(Text(combo), "512") << "between two choices: the larger";
    EXPECT_EQ(panel->SetBufferSize(100000), S_OK);
    EXPECT_EQ(Text(combo), "4096") << "past the last: the last";

    // A new range keeps the size shown, or the next larger choice.
    ASSERT_EQ(panel->SetBufferSize(128), S_OK);
    ASSERT_EQ(panel->SetRange(IntList({64, 4096, 32})), S_OK);
    EXPECT_EQ(panel->GetPosition(), 2u);
    EXPECT_EQ(Text(Get<LLabel>(kLabelValue)), "128");
    EXPECT_EQ(panel->SetBufferSize(100), S_FALSE) << "100 shows as 128, already there";
    EXPECT_EQ(panel->SetBufferSize(64), S_OK);
    EXPECT_EQ(Text(Get<LLabel>(kLabelValue)), "64");
    EXPECT_EQ(slider->GetValue(), 0.0);
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(BufferSizePanelTest, ADropDownPickReportsItsSize)
{
    ASSERT_EQ(panel->SetRange(IntList({64, 4096, kNoStep})), S_OK);
    ASSERT_EQ(panel->SetBufferSize(256), S_OK);
    ASSERT_TRUE(input->Press(kCombo));
    ASSERT_TRUE(combo->IsDropDownOpen());
    const std::string fifth = std::string(kCombo) + "/listBox/ItemControl5";
    ASSERT_TRUE(input->Move(fifth));
    ASSERT_TRUE(input->Release(fifth));
    EXPECT_EQ(recorder->Take(), Sizes{1024});
    EXPECT_EQ(panel->GetPosition(), 4u);
}

TEST_F(BufferSizePanelTest, TheStepButtonsRepeatWhileHeldAndStopAtTheEnds)
{
    ASSERT_EQ(panel->SetRange(IntList({64, 192, 32})), S_OK); // 64, 96, 128, 160, 192
    ASSERT_EQ(panel->SetBufferSize(64), S_FALSE);
    ASSERT_TRUE(input->Press(kInc));
    EXPECT_EQ(recorder->Take(), Sizes{96}) << "at once";
    input->Step(290);
    EXPECT_TRUE(recorder->Take().empty()) << "the first repeat after 0.3 s";
    input->Step(20);
    EXPECT_EQ(recorder->Take(), Sizes{128});
    input->Step(240);
    EXPECT_TRUE(recorder->Take().empty()) << "then every 0.25 s";
    input->Step(20);
    EXPECT_EQ(recorder->Take(), Sizes{160});
    input->Step(250);
    EXPECT_EQ(recorder->Take(), Sizes{192});
    input->Step(500);
    EXPECT_TRUE(recorder->Take().empty()) << "the last choice stays";
    EXPECT_EQ(panel->GetPosition(), 4u);
    EXPECT_EQ(Text(Get<LLabel>(kLabelValue)), "192");
    ASSERT_TRUE(input->Release(kInc));

    ASSERT_TRUE(input->Press(kDec));
    EXPECT_EQ(recorder->Take(), Sizes{160});
    ASSERT_TRUE(input->Release(kDec));
    input->Step(1000);
    EXPECT_TRUE(recorder->Take().empty()) << "released: no repeat";

    ASSERT_EQ(panel->SetBufferSize(64), S_OK);
    ASSERT_TRUE(input->Click(kDec));
    EXPECT_TRUE(recorder->Take().empty()) << "nothing below the first choice";
    EXPECT_EQ(panel->GetPosition(), 0u);
}

TEST_F(BufferSizePanelTest, ASliderDragReportsOnceWhenItEnds)
{
    ASSERT_EQ(panel->SetRange(IntList({64, 4096, 32})), S_OK);
    ASSERT_EQ(panel->SetBufferSize(64), S_FALSE);
    const int32_t width = static_cast<int32_t>(slider->GetRect().width);
    const std::string thumb = std::string(kSlider) + "/thumb";
    ASSERT_TRUE(input->Press(thumb));
    for (int32_t x : {width / 4, width / 2, width * 3 / 4})
        ASSERT_TRUE(input->Move(kSlider, {x, 10}));
    EXPECT_TRUE(slider->IsThumbDragging());
    EXPECT_TRUE(recorder->Take().empty()) << "nothing while dragging";
    const uint32_t during = panel->GetPosition();
    EXPECT_GT(during, 0u) << "the panel follows the thumb";
    ASSERT_TRUE(input->Release(kSlider, 1, {width * 3 / 4, 10}));
    const Sizes sent = recorder->Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], panel->ValueAt(panel->GetPosition()));
    EXPECT_EQ(panel->GetPosition(), during);
    EXPECT_EQ(Text(Get<LLabel>(kLabelValue)), std::to_string(static_cast<uint32_t>(sent[0])));
    EXPECT_DOUBLE_EQ(slider->GetMappedValue(), during) << "the thumb on its choice";
}

}
