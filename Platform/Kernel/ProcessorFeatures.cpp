#include "Platform/Kernel/ProcessorFeatures.h"

#include <atomic>

namespace
{
std::atomic<ULONG64> hiddenFeatures{0};

ULONG64 Bit(ULONG feature)
{
    return feature < 64 ? ULONG64(1) << feature : 0;
}
}

BOOLEAN ExIsProcessorFeaturePresent(ULONG feature)
{
    if (hiddenFeatures.load(std::memory_order_relaxed) & Bit(feature))
        return FALSE;
    switch (feature)
    {
    case PF_AVX2_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("avx2") ? TRUE : FALSE;
    case PF_AVX512F_INSTRUCTIONS_AVAILABLE:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

void KernelHideProcessorFeature(ULONG feature, bool hide)
{
    if (hide)
        hiddenFeatures.fetch_or(Bit(feature));
    else
        hiddenFeatures.fetch_and(~Bit(feature));
}
