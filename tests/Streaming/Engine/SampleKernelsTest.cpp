/*
 * Checks the routines that copy, mix, scale, measure and silence samples, running the copying,
 * mixing and gain ones under several sets of processor features. Expected bytes come from a
 * hand-worked table run by RunCase, from the per-sample rules of SampleModel applied through
 * ModelSample, or from the portable routines, which ExpectPortableResult holds against a wider
 * tier. UseTier hides processor features and the Select functions then choose a routine, so the
 * tier has to be set before the selection. What is hidden outlasts the call, and a test that
 * changes it and runs to its end hides nothing again.
 */
#include "Streaming/Engine/SampleKernels.h"
#include "tests/Streaming/Engine/SampleModel.h"

#include "Platform/Kernel/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<BYTE>;

// A gain is a fixed-point number with 32 fraction bits: SampleModel::Scale multiplies and then
// divides by 2^32, so 0x80000000 is one half.
constexpr Gain Half = Gain(0x80000000);
// The cast comes before the shift because shifting a 32-bit 2 by 32 places would be undefined.
constexpr Gain Two = Gain(2) << 32;
constexpr Gain MinusOne = -kUnityGain;

// The tests loop over this list for source and destination alike, so a format added here is tried
// against all the others in both directions.
constexpr SampleFormat AllFormats[] = {kSampleInt16LE, kSampleInt24LE,   kSampleInt32LE,        kSampleInt16BE,
                                       kSampleInt24BE, kSampleLabel24BE, kSampleLabel24BEMarked};

// The single-gain routines take the gain as two 32-bit halves, low half first. Two splits into 0
// and 2, and a gain of -1 into 0xFFFFFFFF twice.
ULONG Low(Gain gain)
{
    return static_cast<ULONG>(static_cast<ULONGLONG>(gain));
}

ULONG High(Gain gain)
{
    // The conversion to unsigned makes the shift bring in zeros rather than copies of the sign.
    return static_cast<ULONG>(static_cast<ULONGLONG>(gain) >> 32);
}

// Lays the value out by shifts, so the order of the bytes does not depend on the host: 0x12340000
// becomes 00 00 34 12.
Bytes Le32(ULONG value)
{
    return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
}

// The sets of routines the selection chooses from, widest first.
enum class Tier
{
    // The order carries meaning: UseTier compares tiers with >, and AreTheOnesSelected adds one to
    // reach the next narrower tier. A new tier has to go in at its place by width.
    Avx512Vbmi,
    Avx512,
    Avx2,
    Portable,
};
constexpr Tier AllTiers[] = {Tier::Avx512Vbmi, Tier::Avx512, Tier::Avx2, Tier::Portable};

const char* TierName(Tier tier)
{
    switch (tier)
    {
    case Tier::Avx512Vbmi:
        return "AVX-512 VBMI";
    case Tier::Avx512:
        return "AVX-512";
    case Tier::Avx2:
        return "AVX2";
    default:
        return "portable";
    }
}

// GoogleTest finds this function by argument-dependent lookup and uses it to print a tier
// parameter by name.
void PrintTo(Tier tier, std::ostream* out)
{
    *out << TierName(tier);
}

// Hides the processor's features above the tier (Avx512Vbmi: hides nothing).
void UseTier(Tier tier)
{
    // All three features are set on each call, so a call replaces what the previous one hid
    // instead of adding to it. Tier::Avx2, for example, hides VBMI and AVX512F, since it comes
    // after both of their tiers, and shows AVX2.
    KernelHideProcessorFeature(PF_AVX512VBMI_INSTRUCTIONS_AVAILABLE, tier > Tier::Avx512Vbmi);
    KernelHideProcessorFeature(PF_AVX512F_INSTRUCTIONS_AVAILABLE, tier > Tier::Avx512);
    KernelHideProcessorFeature(PF_AVX2_INSTRUCTIONS_AVAILABLE, tier > Tier::Avx2);
}

// Whether the processor has the tier's routines (asked with nothing hidden).
bool TierPresent(Tier tier)
{
    const bool avx2 = ExIsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE);
    // Each tier also requires the features of the narrower ones, so AVX512F reported without AVX2
    // does not count as the AVX-512 tier.
    const bool avx512 = avx2 && ExIsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE);
    switch (tier)
    {
    case Tier::Avx512Vbmi:
        return avx512 && ExIsProcessorFeaturePresent(PF_AVX512VBMI_INSTRUCTIONS_AVAILABLE);
    case Tier::Avx512:
        return avx512;
    case Tier::Avx2:
        return avx2;
    default:
        return true;
    }
}

// The mixing kinds add into what the destination already holds, the copying kinds replace it. Only
// the two gain kinds use a gain.
enum class Kind
{
    Copy,
    Mix,
    GainCopy,
    GainMix,
    Peak, // destination bytes: the peak word
};

// One worked example: sourceSample, run through the routine for `kind` into a destination holding
// `before`, has to leave `after`.
struct ByteCase
{
    const char* what;
    Kind kind;
    SampleFormat source;
    Bytes sourceSample;
    // Not read for Peak, whose rows put 0 here.
    SampleFormat destination;
    // Its length also sets the size of the destination sample in RunCase, so even a plain copy has
    // to give as many bytes as the format takes. For Peak it is the four-byte starting value of
    // the peak word.
    Bytes before;
    Gain gain;
    Bytes after;
};

// Runs a routine over `frames` copies of one sample: packed (stride = sample size), or
// interleaved between filler bytes that must survive.
void RunCase(const ByteCase& c, bool interleaved)
{
    constexpr ULONG Frames = 3;
    constexpr ULONG Lead = 2;
    constexpr ULONG Trail = 1;
    // Sizes come from the byte lists in the table and not from the formats, so a row with a list
    // of the wrong length would give the routine wrong strides.
    const ULONG sourceBytes = static_cast<ULONG>(c.sourceSample.size());
    const ULONG destinationBytes = static_cast<ULONG>(c.before.size());
    // A 24-bit sample has a stride of 3 bytes when packed and 2 + 3 + 1 = 6 when interleaved.
    const ULONG sourceStride = interleaved ? Lead + sourceBytes + Trail : sourceBytes;
    const ULONG destinationStride = interleaved ? Lead + destinationBytes + Trail : destinationBytes;
    const ULONG skip = interleaved ? Lead : 0;

    // The two fillers differ, so source filler copied into the destination by mistake cannot pass
    // for the destination's own.
    Bytes source(sourceStride * Frames, 0xEE);
    Bytes destination(destinationStride * Frames, 0xDD);
    for (ULONG f = 0; f < Frames; ++f)
    {
        std::copy(c.sourceSample.begin(), c.sourceSample.end(), source.begin() + f * sourceStride + skip);
        std::copy(c.before.begin(), c.before.end(), destination.begin() + f * destinationStride + skip);
    }
    // The routines get the address of the first sample, not of the first frame, and step from
    // there by the stride.
    const BYTE* s = source.data() + skip;
    BYTE* d = destination.data() + skip;

    switch (c.kind)
    {
    case Kind::Copy:
    case Kind::Mix:
        ASSERT_EQ(SelectUnityKernel(c.source, c.destination, c.kind == Kind::Mix)(s, sourceStride, d, destinationStride,
                                                                                  Frames),
                  S_OK);
        break;
    case Kind::GainCopy:
    case Kind::GainMix:
        ASSERT_EQ(SelectGainKernel(c.source, c.destination, c.kind == Kind::GainMix)(
                      s, sourceStride, d, destinationStride, Frames, Low(c.gain), High(c.gain)),
                  S_OK);
        break;
    case Kind::Peak:
    {
        // The peak routine updates this word in place, so it starts from the row's `before` value.
        // That lets the table check that silence, or a sample smaller than the word, leaves it
        // alone.
        ULONG peak;
        // The word is loaded in host order and compared through Le32, which agree on a
        // little-endian machine.
        std::memcpy(&peak, c.before.data(), sizeof peak);
        SelectPeakKernel(c.source)(s, sourceStride, &peak, Frames);
        EXPECT_EQ(Le32(peak), c.after);
        // A peak row has no destination samples to compare, so the checks below do not apply.
        return;
    }
    }

    for (ULONG f = 0; f < Frames; ++f)
    {
        const auto frame = destination.begin() + f * destinationStride;
        EXPECT_EQ(Bytes(frame + skip, frame + skip + destinationBytes), c.after) << "frame " << f;
        if (interleaved)
        {
            // The filler around each sample has to keep its value, which shows a routine that
            // writes wider than one sample or steps by the wrong stride.
            EXPECT_EQ(Bytes(frame, frame + skip), Bytes(skip, 0xDD)) << "bytes before frame " << f;
            EXPECT_EQ(frame[skip + destinationBytes], 0xDD) << "byte after frame " << f;
        }
    }
}

// Values are compared left-aligned in 32 bits. Half of 3 is 1.5 and rounds to 2, half of -3 is
// -1.5 and rounds up to -1. Narrowing then drops the low bits without rounding: half of a 16-bit 1
// is 0x00008000, whose top 16 bits are 0, while half of -1 is 0xFFFF8000, which stays -1. Gain 2
// takes 0x40000000 to 0x80000000, because a product wraps and only the sum of a mix is clamped. A
// negative peak counts as its bitwise complement, so the minimum fits as 0x7FFFFFFF.
TEST(SampleKernels, ByteCases)
{
    // clang-format off
    const ByteCase cases[] = {
        {"24-bit to 16-bit drops the low byte", Kind::Copy, kSampleInt24LE, {0xFF, 0x00, 0x80}, kSampleInt16LE, {0xAA, 0xAA}, 0, {0x00, 0x80}},
        {"16-bit mix clamps at the top", Kind::Mix, kSampleInt16LE, {0x00, 0x70}, kSampleInt16LE, {0x00, 0x70}, 0, {0xFF, 0x7F}},
        {"24-bit minimum into 16-bit minimum clamps", Kind::Mix, kSampleInt24LE, {0x00, 0x00, 0x80}, kSampleInt16LE, {0x00, 0x80}, 0, {0x00, 0x80}},
        {"mix adds the source's top bits only", Kind::Mix, kSampleInt24LE, {0xFF, 0x01, 0x00}, kSampleInt16LE, {0x01, 0x00}, 0, {0x02, 0x00}},
        {"half gain rounds 3 up to 2", Kind::GainCopy, kSampleInt32LE, Le32(3), kSampleInt32LE, Le32(0), Half, Le32(2)},
        {"half gain rounds -3 up to -1", Kind::GainCopy, kSampleInt32LE, Le32(ULONG(-3)), kSampleInt32LE, Le32(0), Half, Le32(ULONG(-1))},
        {"half gain keeps 16-bit -1", Kind::GainCopy, kSampleInt16LE, {0xFF, 0xFF}, kSampleInt16LE, {0, 0}, Half, {0xFF, 0xFF}},
        {"half gain takes 16-bit 1 to 0", Kind::GainCopy, kSampleInt16LE, {0x01, 0x00}, kSampleInt16LE, {0x55, 0x55}, Half, {0x00, 0x00}},
        {"gain 2 wraps without clamping", Kind::GainCopy, kSampleInt32LE, Le32(0x40000000), kSampleInt32LE, Le32(0), Two, Le32(0x80000000)},
        {"gain -1 wraps the minimum", Kind::GainCopy, kSampleInt32LE, Le32(0x80000000), kSampleInt32LE, Le32(0), MinusOne, Le32(0x80000000)},
        {"gain mix clamps at the bottom", Kind::GainMix, kSampleInt32LE, Le32(0x80000000), kSampleInt32LE, Le32(ULONG(-1)), kUnityGain, Le32(0x80000000)},
        {"gain mix adds the rounded product", Kind::GainMix, kSampleInt32LE, Le32(3), kSampleInt32LE, Le32(10), Half, Le32(12)},
        {"zero gain copy silences, label included", Kind::GainCopy, kSampleInt32LE, Le32(0x44332211), kSampleLabel24BE, {0x99, 0x12, 0x34, 0x56}, 0, {0, 0, 0, 0}},
        {"zero gain mix leaves the destination", Kind::GainMix, kSampleInt32LE, Le32(0x44332211), kSampleInt16LE, {0x34, 0x12}, 0, {0x34, 0x12}},
        {"16-bit into labelled gets label 0x40", Kind::Copy, kSampleInt16LE, {0x34, 0x12}, kSampleLabel24BE, {0xAA, 0xAA, 0xAA, 0xAA}, 0, {0x40, 0x12, 0x34, 0x00}},
        {"labelled to 24-bit ignores the label", Kind::Copy, kSampleLabel24BE, {0x99, 0x12, 0x34, 0x56}, kSampleInt24LE, {0, 0, 0}, 0, {0x56, 0x34, 0x12}},
        {"labelled copy keeps the label", Kind::Copy, kSampleLabel24BE, {0x99, 0x12, 0x34, 0x56}, kSampleLabel24BEMarked, {0, 0, 0, 0}, 0, {0x99, 0x12, 0x34, 0x56}},
        {"mix into labelled writes label 0x40", Kind::Mix, kSampleInt16BE, {0x00, 0x01}, kSampleLabel24BE, {0x99, 0x00, 0x00, 0x01}, 0, {0x40, 0x00, 0x01, 0x01}},
        {"big-endian 24-bit to 16-bit truncates", Kind::Copy, kSampleInt24BE, {0x12, 0x34, 0x56}, kSampleInt16BE, {0, 0}, 0, {0x12, 0x34}},
        {"32-bit to big-endian 24-bit", Kind::Copy, kSampleInt32LE, Le32(0x12345678), kSampleInt24BE, {0, 0, 0}, 0, {0x12, 0x34, 0x56}},
        {"16-bit to 32-bit is left-aligned", Kind::Copy, kSampleInt16LE, {0x34, 0x12}, kSampleInt32LE, Le32(0), 0, Le32(0x12340000)},
        {"peak of the 16-bit minimum", Kind::Peak, kSampleInt16LE, {0x00, 0x80}, 0, Le32(0), 0, Le32(0x7FFFFFFF)},
        {"peak of silence leaves the word", Kind::Peak, kSampleInt24LE, {0, 0, 0}, 0, Le32(5), 0, Le32(5)},
        {"peak counts negatives as ones' complement", Kind::Peak, kSampleInt32LE, Le32(ULONG(-5)), 0, Le32(0), 0, Le32(4)},
        {"peak ignores the label", Kind::Peak, kSampleLabel24BEMarked, {0xFF, 0x00, 0x00, 0x01}, 0, Le32(0), 0, Le32(0x100)},
        {"peak keeps a larger word", Kind::Peak, kSampleInt16BE, {0x00, 0x01}, 0, Le32(0x20000), 0, Le32(0x20000)},
    };
    // clang-format on
    for (const ByteCase& c : cases)
    {
        for (bool interleaved : {false, true})
        {
            // The checks in RunCase are shared by all rows, so the trace tells which row and
            // layout failed.
            SCOPED_TRACE(testing::Message() << c.what << (interleaved ? " (interleaved)" : " (packed)"));
            RunCase(c, interleaved);
        }
    }
}

// Identical layouts, and the two labelled codes among themselves, copy their bytes unchanged.
bool SameBytesLayout(SampleFormat a, SampleFormat b)
{
    // Size alone would not do, since 32-bit integer samples take four bytes too; the 0x40000000
    // bit picks out the labelled codes. The distinction matters for the label byte, which a byte
    // copy keeps and SampleModel::Write replaces with 0x40.
    return a == b || (BytesPerSample(a) == 4 && BytesPerSample(b) == 4 && (a & 0x40000000) && (b & 0x40000000));
}

// Works out the expected bytes of one destination sample in place. `d` is input as well as output
// for the mixing kinds, so it has to hold the destination's bytes from before the routine ran.
void ModelSample(Kind kind, SampleFormat sf, const BYTE* s, SampleFormat df, BYTE* d, Gain gain)
{
    const ULONG bytes = BytesPerSample(df);
    switch (kind)
    {
    case Kind::Copy:
        // Reading and writing through the model would lose the label: 99 12 34 56 would come out
        // as 40 12 34 56.
        if (SameBytesLayout(sf, df))
            std::memcpy(d, s, bytes);
        else
            SampleModel::Write(df, d, SampleModel::Read(sf, s));
        break;
    case Kind::Mix:
        // The sum is taken in 64 bits, because two 32-bit samples can exceed the 32-bit range
        // before Clamp brings them back. A mix into a labelled sample rewrites the label even when
        // both layouts are the same.
        SampleModel::Write(df, d, SampleModel::Clamp(int64_t(SampleModel::Read(sf, s)) + SampleModel::Read(df, d)));
        break;
    case Kind::GainCopy:
        // Zero gain is a case of its own because writing a zero sample into a labelled destination
        // would still set the label to 0x40, while the rule is that all four bytes become zero.
        if (gain == 0)
            std::memset(d, 0, bytes);
        else
            SampleModel::Write(df, d, SampleModel::Scale(SampleModel::Read(sf, s), gain));
        break;
    case Kind::GainMix:
        // With a zero gain this writes nothing, so a labelled destination keeps its label as well
        // as its value.
        SampleModel::MixScaled(sf, s, df, d, gain);
        break;
    case Kind::Peak:
        break;
    }
}

// Fills labels as well as values with arbitrary bytes, so a copy that fails to keep a label, or a
// mix that fails to replace it, shows up.
Bytes RandomBytes(std::mt19937_64& random, size_t size)
{
    Bytes bytes(size);
    for (BYTE& b : bytes)
        b = BYTE(random());
    return bytes;
}

// Every routine of every pair against the plainly written rules, on random samples and
// gains, packed and interleaved, with and without the processor's wider routines, so that
// no fast path can drift from the rules.
TEST(SampleKernels, EveryRoutineFollowsTheRules)
{
    // The seed is fixed, so a failure comes back with the same samples on the next run.
    std::mt19937_64 random(7);
    const Gain gains[] = {0, kUnityGain, Half, Two, MinusOne, Gain(0x123456789), -Gain(0x9876543), Gain(random())};
    // A prime count, so a loop that takes several samples at a time is left with a remainder to
    // handle.
    constexpr ULONG Frames = 37;
    for (Tier tier : AllTiers)
    {
        // A tier that the processor lacks is not skipped here. Hiding features cannot add any, so
        // such a round just repeats the routines that the processor does have.
        UseTier(tier);
        for (SampleFormat sf : AllFormats)
            for (SampleFormat df : AllFormats)
            {
                for (Kind kind : {Kind::Copy, Kind::Mix, Kind::GainCopy, Kind::GainMix})
                    for (Gain gain : gains)
                        for (ULONG channels : {1u, 3u})
                        {
                            // Copy and Mix take no gain, so they run once, on the zero entry,
                            // instead of once for each gain.
                            if ((kind == Kind::Copy || kind == Kind::Mix) && gain != 0)
                                continue;
                            const ULONG ss = BytesPerSample(sf) * channels;
                            // With three channels the source steps by three samples and the
                            // destination by two, so a routine that mixes up its strides fails.
                            // From 24-bit to 16-bit, for example, the strides are 9 and 4 bytes.
                            const ULONG ds = BytesPerSample(df) * (channels == 1 ? 1 : 2);
                            Bytes source = RandomBytes(random, ss * Frames);
                            Bytes destination = RandomBytes(random, ds * Frames);
                            // Extremes mixed in, so that clamping is exercised both ways.
                            std::memset(source.data(), 0x7F, BytesPerSample(sf));
                            // The first source and destination samples are both near the maximum,
                            // so their mix passes the upper limit. The second pair, set to 0x80
                            // bytes, passes the lower one.
                            std::memset(destination.data(), 0x7F, BytesPerSample(df));
                            std::memset(source.data() + ss, 0x80, BytesPerSample(sf));
                            std::memset(destination.data() + ds, 0x80, BytesPerSample(df));
                            // Copied before the routine runs, both to give the model the old
                            // values to mix with and to keep the bytes between samples, which have
                            // to come through unchanged.
                            Bytes expected = destination;
                            for (ULONG f = 0; f < Frames; ++f)
                                ModelSample(kind, sf, &source[f * ss], df, &expected[f * ds], gain);

                            if (kind == Kind::Copy || kind == Kind::Mix)
                                SelectUnityKernel(sf, df, kind == Kind::Mix)(source.data(), ss, destination.data(), ds,
                                                                             Frames);
                            else
                                SelectGainKernel(sf, df, kind == Kind::GainMix)(source.data(), ss, destination.data(),
                                                                                ds, Frames, Low(gain), High(gain));
                            ASSERT_EQ(destination, expected)
                                << std::hex << "source " << sf << " destination " << df << " kind " << int(kind)
                                << " gain " << gain << " channels " << channels << " routines " << TierName(tier);
                        }

                // A gain per channel over packed 3-channel frames: one gain routine per channel.
                for (bool mix : {false, true})
                {
                    const SampleChannelGainRoutine routine = SelectChannelGainKernel(sf, df, mix);
                    // There is no per-channel routine for labelled destinations, so the selector
                    // has to return null and the caller must be ready for that.
                    if (BytesPerSample(df) == 4 && (df & 0x40000000))
                    {
                        EXPECT_EQ(routine, nullptr) << "labelled destinations keep per-channel routines";
                        continue;
                    }
                    // Drawn from the eight gains above, so zero and unity can stand next to other
                    // gains within one frame.
                    const Gain channelGains[] = {gains[random() % 8], gains[random() % 8], gains[random() % 8]};
                    const Bytes source = RandomBytes(random, BytesPerSample(sf) * 3 * Frames);
                    Bytes destination = RandomBytes(random, BytesPerSample(df) * 3 * Frames);
                    Bytes expected = destination;
                    for (ULONG f = 0; f < Frames; ++f)
                        for (ULONG c = 0; c < 3; ++c)
                            ModelSample(mix ? Kind::GainMix : Kind::GainCopy, sf,
                                        &source[(f * 3 + c) * BytesPerSample(sf)], df,
                                        &expected[(f * 3 + c) * BytesPerSample(df)], channelGains[c]);
                    // Takes the number of frames and the number of channels separately and steps
                    // through the gains itself, unlike the single-gain routine, which works from
                    // strides.
                    ASSERT_EQ(routine(source.data(), destination.data(), Frames, 3, channelGains), S_OK);
                    ASSERT_EQ(destination, expected) << std::hex << "source " << sf << " destination " << df << " mix "
                                                     << mix << " routines " << TierName(tier);
                }
            }
    }
    // Hides nothing again, so that the tests that follow see the whole processor.
    UseTier(Tier::Avx512Vbmi);
}

// Full-scale samples through the edge gains, into destinations at the limits, so that every
// product's rounding and wrap and every sum's clamp meet the vector paths' formulas: samples
// whose count is a whole number of vectors or not (the last vector reads no sample after it),
// one gain or one per channel.
TEST(SampleKernels, GainsAtTheEdgesFollowTheRules)
{
    // Neighbouring entries sit on either side of a rounding or wrapping step. A sample of 1 gives
    // 0 through 0x7FFFFFFF but 1 through Half, as bit 31 of the product is set only in the second.
    // Through INT64_MIN an odd sample becomes 0x80000000, and an even one wraps to 0.
    const Gain edgeGains[] = {
        1,
        0x7FFF,
        0x8000,
        0xFFFF,
        0x18000,
        0x7FFFFFFF,
        Half,
        0x80000001,
        0xC0000000,
        0xFFFFFFFF,
        kUnityGain,
        kUnityGain + 1,
        kUnityGain + 0x8000,
        Gain(0x17FFF8000),
        Two,
        -1,
        MinusOne,
        -kUnityGain - 0x8000,
        INT64_MAX,
        INT64_MIN,
        INT64_MIN + 0x80000000,
    };
    // These are left-aligned 32-bit values, cut down by SampleModel::Write for the narrower
    // formats: 0x00008000 stays itself in 32 bits but is 0 in 16.
    const ULONG edgeValues[] = {0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0,          1,
                                0x7FFF8000, 0x80008000, 0x00008000, 0xFFFF7FFF, 0x40000000, 0xC0000000};
    constexpr size_t kValues = sizeof edgeValues / sizeof edgeValues[0];
    for (Tier tier : AllTiers)
    {
        UseTier(tier);
        for (SampleFormat sf : AllFormats)
            for (SampleFormat df : AllFormats)
                for (ULONG channels : {1u, 3u, 20u})
                    for (ULONG frames : {8u, 17u})
                        for (size_t first = 0; first < sizeof edgeGains / sizeof edgeGains[0]; ++first)
                            for (bool mix : {false, true})
                            {
                                // With 8 frames the counts are 8, 24 and 160, all multiples of
                                // eight; with 17 they are 17, 51 and 340, none of which is.
                                const ULONG samples = frames * channels;
                                // Both buffers hold exactly the samples, with no spare bytes
                                // behind the last one.
                                Bytes source(BytesPerSample(sf) * samples);
                                Bytes destination(BytesPerSample(df) * samples);
                                for (ULONG i = 0; i < samples; ++i)
                                {
                                    SampleModel::Write(sf, &source[i * BytesPerSample(sf)],
                                                       int32_t(edgeValues[i % kValues]));
                                    // Each further block of twelve samples shifts the pairing by
                                    // one: source value 1 meets destination value 5 at sample 1
                                    // and value 6 at sample 13. After 144 samples every source
                                    // value has met every destination value, which the 20-channel
                                    // rounds reach.
                                    SampleModel::Write(df, &destination[i * BytesPerSample(df)],
                                                       int32_t(edgeValues[(i / kValues + 5 * i) % kValues]));
                                }
                                std::vector<Gain> gains(channels);
                                // Steps of 5 through the 21 gains do not repeat before the 21st,
                                // so even 20 channels all get different gains.
                                for (ULONG c = 0; c < channels; ++c)
                                    gains[c] = edgeGains[(first + 5 * c) % (sizeof edgeGains / sizeof edgeGains[0])];
                                Bytes expected = destination;
                                for (ULONG i = 0; i < samples; ++i)
                                    ModelSample(mix ? Kind::GainMix : Kind::GainCopy, sf,
                                                &source[i * BytesPerSample(sf)], df, &expected[i * BytesPerSample(df)],
                                                gains[i % channels]);

                                // Holds the result of whichever routine runs below, the
                                // single-gain one or the per-channel one.
                                Bytes oneGain = destination;
                                // One channel goes to the single-gain routine with packed strides,
                                // more channels to the per-channel routine. Where the selector has
                                // none, as for labelled destinations, the round is skipped.
                                if (channels == 1)
                                    SelectGainKernel(sf, df, mix)(source.data(), BytesPerSample(sf), oneGain.data(),
                                                                  BytesPerSample(df), samples, Low(gains[0]),
                                                                  High(gains[0]));
                                else if (const SampleChannelGainRoutine routine = SelectChannelGainKernel(sf, df, mix))
                                    ASSERT_EQ(routine(source.data(), oneGain.data(), frames, channels, gains.data()),
                                              S_OK);
                                else
                                    continue;
                                ASSERT_EQ(oneGain, expected)
                                    << std::hex << "source " << sf << " destination " << df << " gain " << gains[0]
                                    << std::dec << " channels " << channels << " frames " << frames << " mix " << mix
                                    << " routines " << TierName(tier);
                            }
    }
    UseTier(Tier::Avx512Vbmi);
}

// Compares the selected function pointers themselves: the two label codes have to lead to the very
// same routine, as source and as destination.
TEST(SampleKernels, SelectionTreatsBothLabelCodesAlikeAndRefusesUnknownCodes)
{
    for (SampleFormat other : AllFormats)
        for (bool mix : {false, true})
        {
            EXPECT_EQ(SelectUnityKernel(kSampleLabel24BE, other, mix),
                      SelectUnityKernel(kSampleLabel24BEMarked, other, mix));
            EXPECT_EQ(SelectGainKernel(other, kSampleLabel24BE, mix),
                      SelectGainKernel(other, kSampleLabel24BEMarked, mix));
        }
    EXPECT_EQ(SelectPeakKernel(kSampleLabel24BE), SelectPeakKernel(kSampleLabel24BEMarked));

    // One known format is not enough: the unknown code is tried as the source of a copy, as the
    // destination of a gain mix and alone for the peak, and has to give null each time.
    for (SampleFormat unknown : {0u, 0x80000000u, 0x00000003u, 0xC1000002u, 0x81000003u})
    {
        EXPECT_EQ(SelectUnityKernel(unknown, kSampleInt32LE, /*mix*/ false), nullptr) << std::hex << unknown;
        EXPECT_EQ(SelectGainKernel(kSampleInt32LE, unknown, /*mix*/ true), nullptr) << std::hex << unknown;
        EXPECT_EQ(SelectPeakKernel(unknown), nullptr) << std::hex << unknown;
    }
}

TEST(SampleKernels, SilenceFillersZeroOnlyTheirSamples)
{
    // Three frames of five bytes, each with a 3-byte sample at offset 1, so bytes 0 and 4 of each
    // frame have to keep 0xAB.
    Bytes buffer(5 * 3, 0xAB);
    FillSilence24(buffer.data() + 1, 5, 3);
    const Bytes frame = {0xAB, 0, 0, 0, 0xAB};
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(Bytes(buffer.begin() + 5 * f, buffer.begin() + 5 * f + 5), frame);
    Bytes packed(8, 0xAB);
    // Three 2-byte samples cover six of the eight bytes, so the last two show whether the count is
    // kept.
    FillSilence16(packed.data(), 2, 3);
    EXPECT_EQ(packed, (Bytes{0, 0, 0, 0, 0, 0, 0xAB, 0xAB}));
    // Runs on the same buffer, whose last two bytes are still 0xAB and have to be cleared by the
    // second 4-byte sample.
    FillSilence32(packed.data(), 4, 2);
    EXPECT_EQ(packed, Bytes(8, 0));
}
}

namespace
{
// A sample value that is often at or next to a limit, so that products wrap and sums clamp.
int32_t RandomValue(std::mt19937_64& random)
{
    // Half of the draws are any value at all. The rest split evenly between the four highest
    // values, the four lowest, and small ones from -256 to 255.
    switch (random() % 6)
    {
    case 0:
        return INT32_MAX - int32_t(random() % 4);
    case 1:
        return INT32_MIN + int32_t(random() % 4);
    case 2:
        return int32_t(random() % 512) - 256;
    default:
        return int32_t(random());
    }
}

// Any 64-bit gain: fully random, fractions below unity, a little above it, negative, and the
// extremes.
Gain RandomGain(std::mt19937_64& random)
{
    switch (random() % 7)
    {
    case 0:
        return Gain(random());
    case 1:
        return Gain(random() & 0xFFFFFFFF);
    case 2:
        // Runs from 1.0 below unity to just under 1.0 above it, as 1 << 32 stands for 1.0.
        return kUnityGain + Gain(random() % (Gain(1) << 33)) - (Gain(1) << 32);
    case 3:
        // From zero down to just above -4.0.
        return -Gain(random() % (Gain(1) << 34));
    case 4:
        // Steps inward from each limit, so the gain itself cannot overflow.
        return random() % 2 ? INT64_MAX - Gain(random() % 3) : INT64_MIN + Gain(random() % 3);
    case 5:
        // Gives -1, 0 or 1 in the lowest bit, which brings in the zero gain with its rules of its
        // own and its nearest neighbours.
        return Gain(random() % 3) - 1;
    default:
        // Unity and the smallest step to either side, so that a gain merely close to unity is not
        // treated as unity.
        return kUnityGain + Gain(random() % 3) - 1;
    }
}

// Goes through SampleModel::Write, so labelled samples carry the label 0x40 here, not a random one
// as from RandomBytes.
Bytes RandomSamples(std::mt19937_64& random, SampleFormat format, size_t samples)
{
    Bytes bytes(BytesPerSample(format) * samples);
    for (size_t i = 0; i < samples; ++i)
        SampleModel::Write(format, &bytes[i * BytesPerSample(format)], RandomValue(random));
    return bytes;
}

// Runs `pass` on a copy of `before` with the tier's routines and with the portable ones, and
// once more with the tier's routines on a copy followed by guard bytes: a buffer of exactly
// the samples shows a stray read or write under AddressSanitizer, but not one made under a
// mask, which the guard shows.
template <class Pass>
void ExpectPortableResult(Tier tier, const Bytes& before, Pass pass, const std::string& what)
{
    // As many bytes as one 512-bit vector holds.
    constexpr size_t kGuard = 64;
    // Must come before the passes: each pass selects its routine when it is called, so the
    // features hidden at that moment decide what runs.
    UseTier(tier);
    Bytes wide = before;
    pass(wide);
    Bytes guarded = before;
    // The pass does not take its sample count from the buffer's size, so the added bytes lie
    // beyond what it should touch.
    guarded.resize(before.size() + kGuard, 0xA5);
    pass(guarded);
    UseTier(Tier::Portable);
    Bytes portable = before;
    pass(portable);
    // Restored before the assertions, because a failing ASSERT leaves the function at once and
    // would otherwise leave the features hidden.
    UseTier(Tier::Avx512Vbmi);
    ASSERT_EQ(wide, portable) << what;
    ASSERT_EQ(Bytes(guarded.begin(), guarded.begin() + before.size()), wide) << what;
    ASSERT_EQ(Bytes(guarded.begin() + before.size(), guarded.end()), Bytes(kGuard, 0xA5)) << what << ": written past";
}

// Holds no state of its own; it only passes the tier under test to the TEST_P bodies.
class WideRoutines : public ::testing::TestWithParam<Tier>
{};
}

// The wider routines (AVX-512 with and without VBMI, AVX2) against the portable ones on the
// same random samples and gains, at every count of samples around the vectors' edges: unity,
// one gain, a gain per channel, copying and mixing.
TEST_P(WideRoutines, GiveWhatThePortableOnesGive)
{
    const Tier tier = GetParam();
    // Asked before any feature is hidden, as TierPresent needs. Without the routines the
    // comparison would set narrower code against itself and pass without testing the tier.
    if (!TierPresent(tier))
        GTEST_SKIP() << "no " << TierName(tier) << " on this processor";
    std::mt19937_64 random(65);
    for (SampleFormat sf : AllFormats)
        for (SampleFormat df : AllFormats)
            for (int round = 0; round < 40; ++round)
            {
                const bool mix = round % 2;
                const ULONG channels = 1 + ULONG(random() % 32);
                // The first 20 rounds stay at up to 4 frames, which keeps counts small and near
                // the vectors' edges; later rounds go up to 40 frames, or 1280 samples with 32
                // channels.
                const ULONG frames = 1 + ULONG(random() % (round < 20 ? 4 : 40));
                const size_t samples = size_t(channels) * frames;
                const Bytes source = RandomSamples(random, sf, samples);
                const Bytes before = RandomSamples(random, df, samples);
                std::vector<Gain> gains(channels);
                for (Gain& gain : gains)
                    gain = RandomGain(random);
                std::ostringstream what;
                what << std::hex << "source " << sf << " destination " << df << " gain " << gains[0] << std::dec
                     << " channels " << channels << " frames " << frames << " mix " << mix;

                ExpectPortableResult(
                    tier, before,
                    [&](Bytes& out) {
                        // Treats all channels as one packed run of samples, with the sample size
                        // as the stride.
                        SelectUnityKernel(sf, df, mix)(source.data(), BytesPerSample(sf), out.data(),
                                                       BytesPerSample(df), ULONG(samples));
                    },
                    what.str() + " unity");
                // A failed ASSERT in ExpectPortableResult ends only that function, so the test has
                // to check and stop by itself.
                if (HasFatalFailure())
                    return;

                ExpectPortableResult(
                    tier, before,
                    [&](Bytes& out) {
                        SelectGainKernel(sf, df, mix)(source.data(), BytesPerSample(sf), out.data(), BytesPerSample(df),
                                                      ULONG(samples), Low(gains[0]), High(gains[0]));
                    },
                    what.str() + " one gain");
                if (HasFatalFailure())
                    return;

                // Checked with nothing hidden, while the pass selects again under each tier, so
                // this relies on a pair having a per-channel routine in all tiers or in none.
                if (!SelectChannelGainKernel(sf, df, mix))
                    continue;
                ExpectPortableResult(
                    tier, before,
                    [&](Bytes& out) {
                        EXPECT_EQ(SelectChannelGainKernel(sf, df, mix)(source.data(), out.data(), frames, channels,
                                                                       gains.data()),
                                  S_OK);
                    },
                    what.str() + " a gain per channel");
                if (HasFatalFailure())
                    return;
            }
}

// Each tier has unity and gain routines of its own for the little-endian layouts (the VBMI tier
// for the pairs with packed 24-bit samples, either way), so that the tests compare different
// code.
TEST_P(WideRoutines, AreTheOnesSelected)
{
    const Tier tier = GetParam();
    if (!TierPresent(tier))
        GTEST_SKIP() << "no " << TierName(tier) << " on this processor";
    using Pair = std::pair<SampleFormat, SampleFormat>;
    // The lists differ because a tier is compared with the next narrower one, and the VBMI tier
    // differs from plain AVX-512 only where packed 24-bit samples take part.
    const std::vector<Pair> pairs = tier == Tier::Avx512Vbmi ? std::vector<Pair>{{kSampleInt24LE, kSampleInt32LE},
                                                                                 {kSampleInt32LE, kSampleInt24LE},
                                                                                 {kSampleInt16LE, kSampleInt24LE},
                                                                                 {kSampleInt24LE, kSampleInt24LE}}
                                                             : std::vector<Pair>{{kSampleInt16LE, kSampleInt32LE},
                                                                                 {kSampleInt24LE, kSampleInt32LE},
                                                                                 {kSampleInt32LE, kSampleInt32LE}};
    for (const auto& [source, destination] : pairs)
        for (bool mix : {false, true})
        {
            UseTier(tier);
            const SampleCopyRoutine unity = SelectUnityKernel(source, destination, mix);
            const SampleGainRoutine one = SelectGainKernel(source, destination, mix);
            const SampleChannelGainRoutine each = SelectChannelGainKernel(source, destination, mix);
            // The next narrower tier, which for Avx2 is Portable. Portable itself is not among the
            // test's parameters, so the sum stays within the enum.
            UseTier(Tier(int(tier) + 1));
            EXPECT_NE(unity, SelectUnityKernel(source, destination, mix))
                << std::hex << source << " to " << destination;
            EXPECT_NE(one, SelectGainKernel(source, destination, mix)) << std::hex << source << " to " << destination;
            // Two null pointers would be equal and fail here, so this also shows that at least one
            // of the two tiers has a per-channel routine for the pair.
            EXPECT_NE(each, SelectChannelGainKernel(source, destination, mix))
                << std::hex << source << " to " << destination;
        }
    UseTier(Tier::Avx512Vbmi);
}

// Portable is left out because it is the reference that the others are compared with.
INSTANTIATE_TEST_SUITE_P(SampleKernels, WideRoutines, ::testing::Values(Tier::Avx512Vbmi, Tier::Avx512, Tier::Avx2),
                         [](const ::testing::TestParamInfo<Tier>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the texts of TierName, with their hyphens and spaces,
                             // cannot be used.
                             return std::string(info.param == Tier::Avx512Vbmi ? "Avx512Vbmi"
                                                : info.param == Tier::Avx512   ? "Avx512"
                                                                               : "Avx2");
                         });
