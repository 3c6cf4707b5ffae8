/*
 * Reads the processor's features into one word that the inline query in the header tests, with
 * features hidden by a test masked out. Hiding changes the mask and then reads again, so the
 * published word follows.
 */
#include "Platform/Kernel/ProcessorFeatures.h"

namespace
{
ULONG64 Bit(ULONG feature)
{
    return feature < 64 ? ULONG64(1) << feature : 0;
}

// The known features the processor has.
ULONG64 ProcessorFeatures()
{
    // Asked while libraries load, possibly before the compiler's own start-up code has.
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    ULONG64 features = 0;
    if (__builtin_cpu_supports("avx2"))
        features |= Bit(PF_AVX2_INSTRUCTIONS_AVAILABLE);
    if (avx512)
        features |= Bit(PF_AVX512F_INSTRUCTIONS_AVAILABLE);
    if (avx512 && __builtin_cpu_supports("avx512vbmi"))
        features |= Bit(PF_AVX512VBMI_INSTRUCTIONS_AVAILABLE);
    return features;
}

constinit std::atomic<ULONG64> hiddenFeatures{0};
}

// Both words are constant-initialised, so a query made before dynamic initialisers run finds the
// unread mark. A real reading sets at most bits 40, 41 and 48 and can't equal that all-ones mark.
constinit std::atomic<ULONG64> KernelPresentProcessorFeatures{kFeaturesUnread};

ULONG64 KernelReadProcessorFeatures()
{
    const ULONG64 present = ProcessorFeatures() & ~hiddenFeatures.load();
    KernelPresentProcessorFeatures.store(present);
    return present;
}

void KernelHideProcessorFeature(ULONG feature, bool hide)
{
    if (hide)
        hiddenFeatures.fetch_or(Bit(feature));
    else
        hiddenFeatures.fetch_and(~Bit(feature));
    KernelReadProcessorFeatures();
}
