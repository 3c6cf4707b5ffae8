#pragma once
// What the processor offers, for code that has faster paths for some instruction sets.
#include "Platform/Base/WinDef.h"

#include <atomic>

constexpr ULONG PF_AVX2_INSTRUCTIONS_AVAILABLE = 40;
// Reads as present only when the byte and word instructions (AVX-512 BW) come with the
// foundation, as on every processor with AVX-512 but the first many-core ones: the driver's
// routines use both.
constexpr ULONG PF_AVX512F_INSTRUCTIONS_AVAILABLE = 41;
// The byte permutes of AVX-512 VBMI; reads as present only with F and BW as above, which the
// routines that use it need too.
constexpr ULONG PF_AVX512VBMI_INSTRUCTIONS_AVAILABLE = 48;

// Bit f: feature f is present and not hidden; kFeaturesUnread until first asked, so that a
// question asked while libraries are still being initialised reads the processor rather than
// an empty word. Kept by ProcessorFeatures.cpp; read inline below because the streaming path
// asks on every pass.
constexpr ULONG64 kFeaturesUnread = ~ULONG64(0);
extern std::atomic<ULONG64> KernelPresentProcessorFeatures;
// Reads the processor's features into the word above and answers them.
ULONG64 KernelReadProcessorFeatures();

// True when the processor has the feature. Only the features the driver asks about are
// known here; any other reads as absent. Callable at any IRQL.
inline BOOLEAN ExIsProcessorFeaturePresent(ULONG feature)
{
    ULONG64 present = KernelPresentProcessorFeatures.load(std::memory_order_relaxed);
    if (present == kFeaturesUnread)
        present = KernelReadProcessorFeatures();
    return feature < 64 && (present >> feature & 1) ? TRUE : FALSE;
}

// Test hook: report a feature as absent even when the processor has it (hide false undoes).
void KernelHideProcessorFeature(ULONG feature, bool hide);
