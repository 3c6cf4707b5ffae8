#pragma once
// The device's stream layout turned into the wave filters Windows audio sees: one per stereo
// pair of each direction and one multichannel filter per direction with more than two
// channels, named after the product, with the pin-name category of each pair, the default
// filter chosen, and the factories of an earlier layout reused where the filter is the same.
#include "Streaming/WaveFilter/WaveFilterRequest.h"

class DeviceContext;

struct StreamLayout;

// PASSIVE_LEVEL, from the device's start and its deferred rebuild.
void RebuildWaveFilters(DeviceContext* device);

// What the device tells the plan besides its layout.
struct WaveFilterPlan
{
    ULONG OsVersion;
    ULONG OutputTotal; // the device's channels of each direction
    ULONG InputTotal;
    ULONG LowestRate;
    ULONG HighestRate;
    PCWSTR Product;
};
// The requests a layout calls for, in order: output pairs, output multichannel, input pairs,
// input multichannel. `take` gets each.
void PlanWaveFilters(const StreamLayout& layout, const WaveFilterPlan& plan,
                     void (*take)(const WaveFilterRequest& request, PVOID context), PVOID context);
// Reuses a switched-off factory of the same identity, else creates one (a request with
// channels only). PASSIVE_LEVEL.
HRESULT CreateOrUpdateWaveFilter(DeviceContext* device, const WaveFilterRequest& request);
// Switches off the device interfaces of every wave filter factory of the device.
void DisableWaveFilters(DeviceContext* device);
// Writes the names of the pin-name categories under the media categories. PASSIVE_LEVEL.
void RegisterPinNames();

// The name of a wave filter: the longest of "<maker> <product> <long>", "<maker> <product>
// <short>" and "<product> <short>" that fits 31 characters, `long` and `short` formatted
// with the channel numbers (none for a multichannel filter: first 0).
void FormatWaveFilterName(WCHAR (&name)[kWaveFilterNameCharacters], PCWSTR product, bool capture, bool multichannel,
                          ULONG firstChannel);
