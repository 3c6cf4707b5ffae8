#include "Platform/Kernel/ProcessorFeatures.h"

#include <atomic>

namespace
{
std::atomic<ULONG64> hiddenFeatures{0};

ULONG64 Bit(ULONG feature)
{
    return feature < 64 ? ULONG64(1) << feature : 0;
}

// The known features the processor has, asked once: the streaming path asks on every pass.
ULONG64 PresentFeatures()
{
    static const ULONG64 present = [] {
        const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
        ULONG64 features = 0;
        if (__builtin_cpu_supports("avx2"))
            features |= Bit(PF_AVX2_INSTRUCTIONS_AVAILABLE);
        if (avx512)
            features |= Bit(PF_AVX512F_INSTRUCTIONS_AVAILABLE);
        if (avx512 && __builtin_cpu_supports("avx512vbmi"))
            features |= Bit(PF_AVX512VBMI_INSTRUCTIONS_AVAILABLE);
        return features;
    }();
    return present;
}
}

BOOLEAN ExIsProcessorFeaturePresent(ULONG feature)
{
    return PresentFeatures() & ~hiddenFeatures.load(std::memory_order_relaxed) & Bit(feature) ? TRUE : FALSE;
}

void KernelHideProcessorFeature(ULONG feature, bool hide)
{
    if (hide)
        hiddenFeatures.fetch_or(Bit(feature));
    else
        hiddenFeatures.fetch_and(~Bit(feature));
}
