/*
 * Turns the present state of a pedal's driver into a picture of the screens showing it.
 * ReadDriverValues gathers the values through one filter client as pairs of id and value, and
 * LookOfThePedalsSettings posts them one by one into screens of its own and captures their window.
 * Reading comes first, so a driver that does not answer costs no start of the screens. The screens
 * get their values from these posts, not from the driver.
 */
#include "tests/Panel/Panel/SettingsLook.h"

#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "ZIZizuzorir/Application/OSWindow.h"
#include "tests/Panel/Panel/ScreensScene.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <cstring>

namespace PanelTest
{
using namespace TestSupport;
namespace Dev = DevicePropertySet;

namespace
{
// The screens' ids of the driver's values (from the root's first id 0).
constexpr int32_t kConnection = -2;
constexpr int32_t kBufferSize = 2;
constexpr int32_t kBufferChoices = 3;
constexpr int32_t kSampleRate = 4;
constexpr int32_t kSampleRateList = 5;
constexpr int32_t kClockSource = 6;
constexpr int32_t kClockSourceList = 7;
constexpr int32_t kClockStatus = 8;
constexpr int32_t kStreaming = 9;

// The driver's values as the server tells them to the screens; false when one cannot be read.
bool ReadDriverValues(const std::string& instance, std::vector<std::pair<int32_t, VX::Variant>>& values)
{
    KsFilterClient filter;
    if (filter.Open(ControlInterfacePath(instance)) != ERROR_SUCCESS)
        return false;
    ClockSourceSelectData clocks{};
    SampleRateInfoData rates{};
    BufferSizeLimitsData sizes{};
    ULONG rate = 0, frames = 0, status = 0, streaming = 0;
    // The first read that fails ends the function. `values` is assigned only at the end, so the
    // caller's list stays as it was on every false return.
    if (filter.Get(Dev::Guid, Dev::ClockSourceSelect, &clocks) != ERROR_SUCCESS ||
        filter.Get(Dev::Guid, Dev::SampleRateInfo, &rates) != ERROR_SUCCESS ||
        filter.Get(Dev::Guid, Dev::SampleRate, &rate) != ERROR_SUCCESS ||
        filter.Get(Dev::Guid, Dev::BufferSize, &frames) != ERROR_SUCCESS ||
        filter.Get(Dev::Guid, Dev::ClockStatus, &status) != ERROR_SUCCESS ||
        filter.Get(Dev::Guid, Dev::StreamingActive, &streaming) != ERROR_SUCCESS ||
        filter.Get(StreamingPropertySet::Guid, StreamingPropertySet::BufferSizeLimits, &sizes) != ERROR_SUCCESS)
        return false;
    std::vector<VX::Variant> sources;
    for (ULONG i = 0; i < clocks.Count; ++i)
    {
        // The item's description holds the source's index and then its type.
        ClockSourceItemData item{};
        uint32_t fields[2];
        if (filter.GetIndexed(Dev::Guid, Dev::ClockSourceItem, i, &item, sizeof item) != ERROR_SUCCESS)
            return false;
        // Copied bytewise because the description is a raw buffer with no promise of alignment for
        // the two numbers. A source with index 1 and type 3 becomes the pair {1, 3}.
        std::memcpy(fields, item.Description + 4, sizeof fields);
        sources.push_back(ListOf({Int(static_cast<int32_t>(fields[0])), Int(static_cast<int32_t>(fields[1]))}));
    }
    // The list selects the rate the device runs at.
    std::vector<VX::Variant> list = {Int(-1), Int(static_cast<int32_t>(rates.SoleIndex))};
    for (ULONG i = 0; i < rates.RateCount; ++i)
    {
        SampleRateItemData item{};
        if (filter.GetIndexed(Dev::Guid, Dev::SampleRateItem, i, &item, sizeof item) != ERROR_SUCCESS)
            return false;
        // The list opens with two indices, so rate i stands at place i + 2. With rates 44100,
        // 48000 and 96000 and the device at 48000, the first entry becomes 1; it stays -1 when no
        // rate matches.
        if (item.Rate == rate)
            list[0] = Int(static_cast<int32_t>(i));
        list.push_back(Double(item.Rate));
    }
    // Posted in this order: the connection first, and each list of choices before the value
    // selected from it. Keep that order when adding a value.
    values = {
        {kConnection, Bool(true)},
        {kClockSourceList, ListOf(sources)},
        {kClockSource, Int(static_cast<int32_t>(clocks.Selected))},
        {kSampleRateList, ListOf(list)},
        {kSampleRate, Double(rate)},
        {kBufferChoices, ListOf({Int(static_cast<int32_t>(sizes.Minimum)), Int(static_cast<int32_t>(sizes.Maximum)),
                                 Int(static_cast<int32_t>(sizes.Granularity))})},
        {kBufferSize, Int(static_cast<int32_t>(frames))},
        {kClockStatus, Int(static_cast<int32_t>(status))},
        {kStreaming, Int(static_cast<int32_t>(streaming))},
    };
    return true;
}
}

Gui::Image LookOfThePedalsSettings(const std::string& instance)
{
    std::vector<std::pair<int32_t, VX::Variant>> values;
    if (!ReadDriverValues(instance, values))
    {
        // ADD_FAILURE rather than an ASSERT, which cannot be used in a function that returns a
        // value.
        ADD_FAILURE() << "the driver of the pedal " << instance << " did not say its settings";
        return {};
    }
    ScriptedScreens screens;
    screens.Start();
    Gui::Image look;
    // A failed Start has already recorded its failure; the capture is then skipped and the image
    // stays empty.
    if (screens.app && screens.app->GetMainWindow())
    {
        // Each Post runs the idle passes itself, so the last value has been handled before the
        // capture.
        for (const auto& [id, value] : values)
            screens.Post(id, value);
        look = Gui::CaptureWindow(screens.app->GetMainWindow()->m_hWnd);
    }
    // Nothing stops the screens by itself here, as ScreensScene does in its TearDown; the image
    // must be taken before this call destroys the window.
    screens.Stop();
    return look;
}
}
