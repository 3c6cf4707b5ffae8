#include "Streaming/Engine/SampleKernels.h"

#include "Platform/Kernel/DebugPrint.h"
#include "Platform/Kernel/ProcessorFeatures.h"
#include "Streaming/Engine/SampleRoutines.h"

#include <atomic>

namespace
{
constexpr SampleRoutineTables kGenericRoutines = BuildTables(kPairs);

const SampleRoutineTables& RoutinesFor(bool avx2)
{
    return avx2 ? Avx2SampleRoutines() : kGenericRoutines;
}

// The widest routines the processor runs. Asked per selection, which is once per range.
const SampleRoutineTables& Routines()
{
    return RoutinesFor(ExIsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE));
}

// The same for a copy, mix or gain routine, `pick` choosing its table: the widest set that has
// one for the pair. The AVX-512 routines are added to the AVX2 ones, and those for VBMI to the
// AVX-512 ones, so each runs only where the sets below it are present too.
template <class Pick>
auto WidestRoutine(int pair, Pick pick)
{
    const bool avx2 = ExIsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE);
    if (avx2 && ExIsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE))
    {
        if (ExIsProcessorFeaturePresent(PF_AVX512VBMI_INSTRUCTIONS_AVAILABLE))
            if (const auto routine = pick(Avx512VbmiRoutines())[pair])
                return routine;
        if (const auto routine = pick(Avx512Routines())[pair])
            return routine;
    }
    return pick(RoutinesFor(avx2))[pair];
}

// Index of a code in the layout order of the tables; the two labelled codes share one.
int LayoutIndex(SampleFormat format)
{
    switch (format)
    {
    case kSampleInt16LE:
        return 0;
    case kSampleInt24LE:
        return 1;
    case kSampleInt32LE:
        return 2;
    case kSampleInt16BE:
        return 3;
    case kSampleInt24BE:
        return 4;
    case kSampleLabel24BE:
    case kSampleLabel24BEMarked:
        return 5;
    default:
        return -1;
    }
}

// Index of a pair in the tables, or -1 when either code is unknown.
int PairIndex(SampleFormat source, SampleFormat destination)
{
    const int s = LayoutIndex(source);
    const int d = LayoutIndex(destination);
    return s < 0 || d < 0 ? -1 : s * int(SampleRoutineTables::kLayouts) + d;
}
}

SampleCopyRoutine SelectUnityKernel(SampleFormat source, SampleFormat destination, bool mix)
{
    const int pair = PairIndex(source, destination);
    if (pair < 0)
        return nullptr;
    return WidestRoutine(
        pair, [mix](const SampleRoutineTables& t) -> const auto& { return mix ? t.mix : t.copy; });
}

SampleGainRoutine SelectGainKernel(SampleFormat source, SampleFormat destination, bool mix)
{
    const int pair = PairIndex(source, destination);
    if (pair < 0)
        return nullptr;
    return WidestRoutine(
        pair, [mix](const SampleRoutineTables& t) -> const auto& { return mix ? t.gain.gainMix : t.gain.gainCopy; });
}

SampleChannelGainRoutine SelectChannelGainKernel(SampleFormat source, SampleFormat destination, bool mix)
{
    const int pair = PairIndex(source, destination);
    // A labelled destination keeps its label where a channel is left alone, which the
    // routine does not do.
    if (pair < 0 || LayoutIndex(destination) == LayoutIndex(kSampleLabel24BE))
        return nullptr;
    return WidestRoutine(
        pair, [mix](const SampleRoutineTables& t) -> const auto& {
            return mix ? t.gain.channelGainMix : t.gain.channelGainCopy;
        });
}

SamplePeakRoutine SelectPeakKernel(SampleFormat source)
{
    const int layout = LayoutIndex(source);
    return layout < 0 ? nullptr : Routines().peak[layout];
}

void FillSilence16(BYTE* destination, ULONG stride, ULONG frames)
{
    FillSilence<2>(destination, stride, frames);
}

void FillSilence24(BYTE* destination, ULONG stride, ULONG frames)
{
    FillSilence<3>(destination, stride, frames);
}

void FillSilence32(BYTE* destination, ULONG stride, ULONG frames)
{
    FillSilence<4>(destination, stride, frames);
}

void ReportUnknownSampleFormat(const char* where, SampleFormat source, SampleFormat destination)
{
    // The streaming path may hit this every cycle; the first reports say all there is.
    static std::atomic<ULONG> reports{0};
    if (reports.fetch_add(1, std::memory_order_relaxed) < 8)
        DbgPrint("VarnethTolvarX: %s: unknown sample format (source %08x, destination %08x), skipped\n", where, source,
                 destination);
}
