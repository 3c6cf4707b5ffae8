// The driver-properties panel with our skin, fed as the engine feeds it: the buffer size before
// its choices, the clock sources and their effect on the sample-rate panel, the clock status,
// the rate list, the latency labels, and the user's picks sent to the device.
#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardProperties.h"
#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "Panel/Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "tests/Panel/Panel/ScreensScene.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace PanelTest;
using TestSupport::Bool;
using TestSupport::Double;
using TestSupport::Int;
using TestSupport::ListOf;

// Absolute ids with the engine's first id 0: the panel's offsets 0 to 6 are ids 2 to 8.
enum Id : int32_t
{
    kBufferSize = 2,
    kBufferChoices = 3,
    kSampleRate = 4,
    kRateList = 5,
    kClockSource = 6,
    kClockList = 7,
    kClockStatus = 8,
};

const std::string kPanel = "viewDevice/panelDriverStandardProperties/";
const std::string kBufferCombo = kPanel + "panelBufferSize/comboBoxBuffer";
const std::string kRateCombo = kPanel + "panelSampleRate/comboBoxSampleRate";
const std::string kClockCombo = kPanel + "comboBoxClockSource";

constexpr int32_t kSpdif = 0x73706466;
constexpr int32_t kAdat = 0x6164746F;

// The clock-source list as the server writes it: an entry [index, type] per source.
VX::Variant ClockList(const std::vector<int32_t>& types)
{
    std::vector<VX::Variant> items;
    for (int32_t type : types)
        items.push_back(ListOf({Int(static_cast<int32_t>(items.size())), Int(type)}));
    return ListOf(items);
}

class DriverProperties : public ScreensScene
{
protected:
    VX::RCPtr<VX::LSampleRatePanel> RatePanel() { return Get<VX::LSampleRatePanel>(kPanel + "panelSampleRate"); }
    bool Shown(const std::string& label) { return Get(kPanel + label)->IsDisplayed(0); }
    int32_t Selected(const std::string& combo) { return Get<VX::LComboBox>(combo)->GetSelectedIndex(); }
    int32_t Items(const std::string& combo) { return Get<VX::LComboBox>(combo)->GetListBox()->GetItemCount(); }
};

TEST_F(DriverProperties, ABufferSizeBeforeItsChoicesWaitsForThem)
{
    Start();
    Post(kBufferSize, Int(256));
    EXPECT_EQ(Items(kBufferCombo), 0) << "no choice until the range comes";
    Post(kBufferChoices, ListOf({Int(64), Int(4096), Int(-1)}));
    ASSERT_EQ(Items(kBufferCombo), 7);
    EXPECT_EQ(ItemText(kBufferCombo, 6), "4096");
    EXPECT_EQ(Selected(kBufferCombo), 2);
    EXPECT_EQ(ItemText(kBufferCombo, 2), "256");
    Post(kBufferSize, Int(1024));
    EXPECT_EQ(Selected(kBufferCombo), 4) << "once the choices are there, at once";
    EXPECT_TRUE(engine->sent.empty()) << "the device's own values go back to it";
}

TEST_F(DriverProperties, TheClockSourcesNameTheirTypesAndAnExternalOneLocksTheSampleRate)
{
    Start();
    Post(-2, Bool(true));
    Post(kClockSource, Int(1)); // waits for the list
    Post(kClockList, ClockList({0, kSpdif}));
    ASSERT_EQ(Items(kClockCombo), 2);
    EXPECT_EQ(ItemText(kClockCombo, 0), "Internal");
    EXPECT_EQ(ItemText(kClockCombo, 1), "Coaxial Digital");
    EXPECT_EQ(Selected(kClockCombo), 1);
    EXPECT_FALSE(RatePanel()->IsEnabled(false));
    EXPECT_TRUE(RatePanel()->IsExternalClock());
    EXPECT_TRUE(engine->sent.empty()) << "the waiting index is the device's own: shown, not sent back";

    // The internal clock while detached: the sample rate stays locked until the device is back.
    Post(-2, Bool(false));
    Post(kClockSource, Int(0));
    EXPECT_FALSE(RatePanel()->IsExternalClock());
    EXPECT_FALSE(RatePanel()->IsEnabled(false));
    EXPECT_FALSE(Get(kClockCombo)->IsEnabled(false));
    Post(-2, Bool(true));
    EXPECT_TRUE(RatePanel()->IsEnabled(false));
    EXPECT_TRUE(Get(kClockCombo)->IsEnabled(false));
}

// The device's list says its only source is an ADAT input, then the internal clock: the sample
// rate is choosable again, and locked again when the list goes back.
TEST_F(DriverProperties, ALaterListGivesTheSelectedSourceItsNewType)
{
    Start();
    Post(-2, Bool(true));
    PostList({{kClockList, ClockList({kAdat})}, {kClockSource, Int(0)}});
    ASSERT_TRUE(RatePanel()->IsExternalClock());
    ASSERT_FALSE(RatePanel()->IsEnabled(false));
    Post(kClockList, ClockList({0}));
    EXPECT_EQ(ItemText(kClockCombo, 0), "Internal");
    EXPECT_EQ(Selected(kClockCombo), 0);
    EXPECT_FALSE(RatePanel()->IsExternalClock());
    EXPECT_TRUE(RatePanel()->IsEnabled(false));
    Post(kClockList, ClockList({kAdat}));
    EXPECT_TRUE(RatePanel()->IsExternalClock()) << "and back";
    EXPECT_TRUE(engine->sent.empty()) << "the device's own selection is not sent back";
}

// The engine holds a stand-in list (one S/PDIF source) until the device's own is read: it names
// no source of the device. The drop-down shows none (disabled while detached), and the index
// that came with the stand-in waits; the device's own list then shows the device's source.
// Nothing of it is sent: what the panel selects to show the device's value is no pick.
TEST_F(DriverProperties, TheEnginesStandInListShowsNoSourceUntilTheDevicesOwnComes)
{
    Start();
    Post(-2, Bool(false));
    // In the order the engine posts its stand-ins, and the other way round.
    PostList({{kClockList, ClockList({kSpdif})}, {kClockSource, Int(0)}});
    Post(kClockList, ClockList({kSpdif}));
    EXPECT_EQ(Items(kClockCombo), 0);
    EXPECT_EQ(Selected(kClockCombo), -1);
    EXPECT_EQ(TextOf(kClockCombo), "");
    EXPECT_FALSE(Get(kClockCombo)->IsEnabled(false));
    Post(-2, Bool(true));
    EXPECT_FALSE(RatePanel()->IsEnabled(false)) << "the device's clock unknown: its rate waits";

    Post(kClockSource, Int(1));
    Post(kClockList, ClockList({0, kSpdif}));
    EXPECT_EQ(Selected(kClockCombo), 1);
    EXPECT_EQ(TextOf(kClockCombo), "Coaxial Digital");
    EXPECT_TRUE(Get(kClockCombo)->IsEnabled(false));
    EXPECT_TRUE(RatePanel()->IsExternalClock());

    // A stand-in coming after the device's list (a server that has not read the device yet)
    // says nothing of the device either: the device's sources stay.
    Post(kClockList, ClockList({kSpdif}));
    EXPECT_EQ(Items(kClockCombo), 2);
    EXPECT_EQ(Selected(kClockCombo), 1);
    // Fewer sources than the selection's index: the selection goes, unsent.
    Post(kClockList, ClockList({0}));
    EXPECT_EQ(Selected(kClockCombo), -1);
    EXPECT_TRUE(engine->sent.empty());
}

// The engine holds stand-ins for all seven values until the device's own are read, and posts
// them at its start: no rate and no buffer size of a device. The sample rate and the buffer size
// show none (disabled while detached) until the device's own lists come, which show the device's
// values; a stand-in list after them changes nothing shown. Nothing is sent.
TEST_F(DriverProperties, TheEnginesStandInsShowNoRateOrBufferSizeUntilTheDevicesOwnCome)
{
    Start();
    Post(-2, Bool(false));
    std::vector<std::pair<int32_t, VX::Variant>> standIns;
    for (int32_t id = kBufferSize; id <= kClockStatus; ++id)
        VX::LDriverStandardProperties::GetStandIn(id - kBufferSize, standIns.emplace_back(id, VX::Variant()).second);
    PostList(standIns);
    const std::string sizeLabel = kPanel + "panelBufferSize/labelValue";
    for (const std::string& combo : {kRateCombo, kBufferCombo})
    {
        EXPECT_EQ(Items(combo), 0) << combo;
        EXPECT_EQ(TextOf(combo), "") << combo;
        EXPECT_FALSE(Get(combo)->IsEnabled(true)) << combo;
    }
    EXPECT_TRUE(Get(kBufferCombo)->IsDisplayed(0)) << "the drop-down, not a slider with a size";

    // The device's own, in the order the engine posts them.
    Post(-2, Bool(true));
    PostList({{kBufferSize, Int(272)},
              {kBufferChoices, ListOf({Int(16), Int(2048), Int(16)})},
              {kSampleRate, Double(48000)},
              {kRateList, ListOf({Int(1), Int(-1), Double(44100), Double(48000), Double(96000)})},
              {kClockSource, Int(0)},
              {kClockList, ClockList({0, kSpdif})},
              {kClockStatus, Int(1)}});
    EXPECT_EQ(TextOf(kRateCombo), "48000");
    EXPECT_TRUE(Get(kRateCombo)->IsEnabled(true));
    EXPECT_EQ(TextOf(sizeLabel), "272");
    EXPECT_TRUE(Get(kPanel + "panelBufferSize/slider")->IsDisplayed(0));

    PostList({{kBufferChoices, standIns[1].second}, {kRateList, standIns[3].second}});
    EXPECT_EQ(Items(kRateCombo), 3);
    EXPECT_EQ(TextOf(kRateCombo), "48000");
    EXPECT_EQ(TextOf(sizeLabel), "272");
    EXPECT_TRUE(engine->sent.empty());
}

// What the panel shows is what the device holds: a list that comes after the user's pick, which
// the device never took, shows the source the device last reported.
TEST_F(DriverProperties, ALaterListShowsTheSourceTheDeviceLastReported)
{
    Start();
    Post(-2, Bool(true));
    PostList({{kClockList, ClockList({0, kSpdif})}, {kClockSource, Int(0)}});
    Get<VX::LComboBox>(kClockCombo)->SetSelectedIndex(1); // the user's pick
    ASSERT_EQ(engine->sent.size(), 1u);
    const struct
    {
        const char* name;
        std::optional<int32_t> reported; // the device's clock source before the list
        int32_t selected;
    } cases[] = {
        {"the pick the device never took", std::nullopt, 0},
        {"the device took the external one", 1, 1},
        {"and went back to its own clock", 0, 0},
    };
    for (const auto& c : cases)
    {
        if (c.reported)
            Post(kClockSource, Int(*c.reported));
        Post(kClockList, ClockList({0, kSpdif}));
        EXPECT_EQ(Selected(kClockCombo), c.selected) << c.name;
        EXPECT_EQ(RatePanel()->IsExternalClock(), c.selected == 1) << c.name;
        EXPECT_EQ(RatePanel()->IsEnabled(false), c.selected == 0) << c.name;
    }
}

TEST_F(DriverProperties, AnUnknownOrMalformedClockSourceStopsTheListAndItsIndexSelectsNothing)
{
    Start();
    Post(kClockSource, Int(1));
    Post(kClockList, ClockList({0, 0x12345678, kSpdif}));
    EXPECT_EQ(ItemText(kClockCombo, 0), "Internal");
    EXPECT_EQ(Get<VX::LDriverStandardPropertiesPanel>(kPanel)->GetClockSourceTypes().GetCount(), 1u);
    EXPECT_EQ(Selected(kClockCombo), -1) << "the waiting index was not applied";
    Post(kClockSource, Int(1));
    EXPECT_EQ(Selected(kClockCombo), -1) << "still waiting: the list was not taken";
    Post(kClockList, ClockList({0, kSpdif}));
    EXPECT_EQ(Selected(kClockCombo), 1) << "the list taken with its waiting index";

    // A later list that stops at an unknown type leaves items without a recorded type.
    Post(kClockList, ClockList({kSpdif, 0x12345678, 0}));
    ASSERT_EQ(Items(kClockCombo), 3);
    Post(kClockSource, Int(2));
    EXPECT_EQ(Selected(kClockCombo), 1) << "an item without a recorded type selects nothing";
    Post(kClockSource, Int(0));
    EXPECT_EQ(Selected(kClockCombo), 0);
    EXPECT_TRUE(RatePanel()->IsExternalClock());

    // An entry that is no list, an empty one or one with its index only, is refused like an
    // unknown type, not read as internal.
    for (const VX::Variant& entry : {Int(0), ListOf({}), ListOf({Int(1)})})
    {
        Post(kClockList, ListOf({ListOf({Int(0), Int(kSpdif)}), entry}));
        EXPECT_EQ(Get<VX::LDriverStandardPropertiesPanel>(kPanel)->GetClockSourceTypes().GetCount(), 1u);
        Post(kClockSource, Int(0));
        Post(kClockSource, Int(1));
        EXPECT_EQ(Selected(kClockCombo), 0) << "the malformed entry selects nothing";
        EXPECT_TRUE(RatePanel()->IsExternalClock());
    }
}

TEST_F(DriverProperties, TheClockStatusShowsOneWarningOrNoneWithTheExternalClockChosen)
{
    engine->values[kClockStatus] = Int(2);
    Start();
    Post(-2, Bool(true));
    PostList({{kClockList, ClockList({0, kSpdif})}, {kClockSource, Int(1)}});
    EXPECT_FALSE(Shown("labelClockExternalAbsent")) << "the engine's status at start";
    EXPECT_TRUE(Shown("labelClockRateMismatch"));
    EXPECT_TRUE(Shown("labelBufferInfo"));
    const struct
    {
        int32_t status;
        bool absent, mismatch;
    } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}, {7, false, true}, {-1, false, true}};
    for (const auto& c : cases)
    {
        Post(kClockStatus, Int(c.status));
        EXPECT_EQ(Shown("labelClockExternalAbsent"), c.absent) << c.status;
        EXPECT_EQ(Shown("labelClockRateMismatch"), c.mismatch) << c.status;
    }
}

// The status speaks of the external clock: with the internal clock chosen, or the device
// detached (its server posts status 0 when it goes), no warning shows; the status is kept for
// when the external clock is chosen on an attached device again.
TEST_F(DriverProperties, TheClockWarningsShowOnlyWhileAttachedWithTheExternalClock)
{
    Start();
    EXPECT_FALSE(Shown("labelClockExternalAbsent")) << "no device at start";
    EXPECT_FALSE(Shown("labelClockRateMismatch"));
    const struct
    {
        bool attached;
        int32_t source;
        int32_t status;
        bool absent, mismatch;
    } cases[] = {
        {true, 0, 0, false, false},  {true, 0, 2, false, false},  {true, 1, 0, true, false},
        {true, 1, 2, false, true},   {false, 1, 0, false, false}, {false, 1, 2, false, false},
        {false, 0, 0, false, false}, {true, 1, 1, false, false},
    };
    Post(kClockList, ClockList({0, kSpdif}));
    for (const auto& c : cases)
    {
        // In the order the device's values come: the clock, its status, then the attachment.
        Post(kClockSource, Int(c.source));
        Post(kClockStatus, Int(c.status));
        Post(-2, Bool(c.attached));
        EXPECT_EQ(Shown("labelClockExternalAbsent"), c.absent) << c.attached << c.source << c.status;
        EXPECT_EQ(Shown("labelClockRateMismatch"), c.mismatch) << c.attached << c.source << c.status;
    }
    // Detaching alone takes the warning away, attaching brings it back.
    Post(kClockStatus, Int(0));
    EXPECT_TRUE(Shown("labelClockExternalAbsent"));
    Post(-2, Bool(false));
    EXPECT_FALSE(Shown("labelClockExternalAbsent"));
    Post(-2, Bool(true));
    EXPECT_TRUE(Shown("labelClockExternalAbsent"));
}

// A size picked while detached could not reach the device: the buffer-size panel is usable
// only while it is attached, as the clock source is.
TEST_F(DriverProperties, TheBufferSizeIsChoosableOnlyWhileAttached)
{
    Start();
    Post(kBufferChoices, ListOf({Int(64), Int(4096), Int(-1)}));
    Post(kBufferSize, Int(256));
    const std::string bufferPanel = kPanel + "panelBufferSize";
    Post(-2, Bool(false));
    EXPECT_FALSE(Get(bufferPanel)->IsEnabled(false));
    Post(-2, Bool(true));
    EXPECT_TRUE(Get(bufferPanel)->IsEnabled(false));
    Post(-2, Bool(false));
    EXPECT_FALSE(Get(bufferPanel)->IsEnabled(false));
    EXPECT_FALSE(Get(kBufferCombo)->IsEnabled(true)) << "its drop-down with it";
}

TEST_F(DriverProperties, TheRateListGivesTheRatesAndAFixedIndexPinsTheChoice)
{
    Start();
    // With the internal clock the drop-down shows the list's selected entry.
    Post(-2, Bool(true));
    PostList({{kClockList, ClockList({0})}, {kClockSource, Int(0)}});
    Post(kRateList, ListOf({Double(2.0), Double(-1.0), Double(44100), Double(48000), Double(96000)}));
    ASSERT_EQ(Items(kRateCombo), 3);
    EXPECT_EQ(ItemText(kRateCombo, 0), "44100");
    EXPECT_EQ(RatePanel()->GetSelectedIndex(), 2u);
    EXPECT_EQ(Selected(kRateCombo), 2);
    EXPECT_TRUE(Get(kRateCombo)->IsEnabled(false));

    Post(kRateList, ListOf({Double(2.0), Double(0.0), Double(44100), Double(48000), Double(96000)}));
    EXPECT_EQ(RatePanel()->GetSelectedIndex(), 0u);
    EXPECT_FALSE(Get(kRateCombo)->IsEnabled(false));

    Post(kRateList, ListOf({Double(0.0), Double(-1.0)}));
    EXPECT_EQ(Items(kRateCombo), 3) << "a list without rates changes nothing";
    EXPECT_TRUE(engine->sent.empty());
}

TEST_F(DriverProperties, TheHiddenLatencyLabelsFollowTheDevicesLatencies)
{
    Start();
    for (const char* label : {"labelInputLatencyLabel", "labelInputLatency", "labelOutputLatencyLabel",
                              "labelOutputLatency", "labelRoundTripLatencyLabel", "labelRoundTripLatency"})
        EXPECT_FALSE(Shown(label)) << label;
    const int32_t latencies[2] = {120, 184};
    VX::Variant bytes;
    bytes.SetBytes(latencies, sizeof(latencies));
    engine->values[-244] = bytes;
    Post(-2, Bool(true));
    EXPECT_EQ(TextOf(kPanel + "labelInputLatency"), "120");
    EXPECT_EQ(TextOf(kPanel + "labelOutputLatency"), "184");
    EXPECT_EQ(TextOf(kPanel + "labelRoundTripLatency"), "304");

    const int32_t large[2] = {INT32_MAX, INT32_MAX};
    bytes.SetBytes(large, sizeof(large));
    engine->values[-244] = bytes;
    Post(kSampleRate, Double(48000));
    EXPECT_EQ(TextOf(kPanel + "labelRoundTripLatency"), "4294967294") << "summed past 32 bits";

    engine->values[-244] = Int(7); // not the 8 bytes of two counts
    Post(kSampleRate, Double(48000));
    EXPECT_EQ(TextOf(kPanel + "labelRoundTripLatency"), "0");
    EXPECT_FALSE(Shown("labelRoundTripLatency"));
}

TEST_F(DriverProperties, TheDevicesOwnValuesAreShownWithoutAChangeSentBack)
{
    Start();
    Post(-2, Bool(true));
    PostList({{kBufferChoices, ListOf({Int(64), Int(4096), Int(-1)})},
              {kRateList, ListOf({Double(1.0), Double(-1.0), Double(44100), Double(48000), Double(96000)})},
              {kClockList, ClockList({0, kSpdif})},
              {kClockSource, Int(0)}});
    const struct
    {
        int32_t id;
        VX::Variant value;
        std::string combo;
        int32_t selected;
    } cases[] = {
        {kBufferSize, Int(1024), kBufferCombo, 4},
        {kRateList, ListOf({Double(2.0), Double(-1.0), Double(44100), Double(48000), Double(96000)}), kRateCombo, 2},
        {kClockSource, Int(1), kClockCombo, 1},
        {kClockSource, Int(0), kClockCombo, 0},
    };
    for (const auto& c : cases)
    {
        Post(c.id, c.value);
        EXPECT_EQ(Selected(c.combo), c.selected) << c.id;
    }
    EXPECT_TRUE(engine->sent.empty()) << "neither written nor requested";
}

// A pick the engine cannot write is answered with the value it holds (the device's, or its
// default when nothing was read yet): each control goes back to showing that value, never the
// failed pick.
TEST_F(DriverProperties, AFailedPickIsTakenBackByTheValueHeld)
{
    Start();
    Post(-2, Bool(true));
    PostList({{kBufferChoices, ListOf({Int(64), Int(4096), Int(-1)})},
              {kBufferSize, Int(256)},
              {kRateList, ListOf({Double(0.0), Double(-1.0), Double(44100), Double(48000), Double(96000)})},
              {kSampleRate, Double(44100)},
              {kClockList, ClockList({0, kSpdif})},
              {kClockSource, Int(0)}});
    const struct
    {
        std::string combo;
        int32_t pick;
        int32_t id;
        VX::Variant held;
        int32_t selected;
    } cases[] = {
        {kBufferCombo, 3, kBufferSize, Int(256), 2},
        {kRateCombo, 2, kSampleRate, Double(44100), 0},
        {kClockCombo, 1, kClockSource, Int(0), 0},
    };
    for (const auto& c : cases)
    {
        Get<VX::LComboBox>(c.combo)->SetSelectedIndex(c.pick); // as the user's pick reports it
        ASSERT_FALSE(engine->sent.empty());
        EXPECT_EQ(engine->sent.back().id, c.id);
        Post(c.id, c.held);
        EXPECT_EQ(Selected(c.combo), c.selected) << c.combo;
        EXPECT_EQ(TextOf(c.combo), ItemText(c.combo, c.selected)) << c.combo;
    }
    EXPECT_EQ(engine->sent.size(), 3u) << "taking a pick back sends nothing";
}

TEST_F(DriverProperties, SendsTheUsersPicksThroughTheMainControl)
{
    Start();
    Post(-2, Bool(true));
    PostList({{kBufferChoices, ListOf({Int(64), Int(4096), Int(-1)})},
              {kRateList, ListOf({Double(1.0), Double(-1.0), Double(44100), Double(48000), Double(96000)})},
              {kClockList, ClockList({0, kSpdif})}});
    ASSERT_TRUE(engine->sent.empty());

    // Each as the user's pick reports it.
    Get<VX::LComboBox>(kBufferCombo)->SetSelectedIndex(3);
    Get<VX::LComboBox>(kRateCombo)->SetSelectedIndex(2);
    Get<VX::LComboBox>(kClockCombo)->SetSelectedIndex(1);
    ASSERT_EQ(engine->sent.size(), 3u);
    EXPECT_EQ(engine->sent[0].id, kBufferSize);
    EXPECT_EQ(engine->sent[0].value, Int(512));
    EXPECT_EQ(engine->sent[1].id, kSampleRate);
    EXPECT_EQ(engine->sent[1].value, Double(96000));
    EXPECT_EQ(engine->sent[2].id, kClockSource);
    EXPECT_EQ(engine->sent[2].value, Int(1));
}
}
