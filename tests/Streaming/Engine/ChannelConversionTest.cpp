#include "Streaming/Engine/ChannelConversion.h"
#include "tests/Streaming/Engine/EngineTestSupport.h"
#include "tests/Streaming/Engine/SampleModel.h"

#include "Platform/Kernel/DebugPrint.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<BYTE>;
constexpr Gain Half = Gain(0x80000000);

std::vector<int32_t> Int32Frames(std::initializer_list<int32_t> samples)
{
    return std::vector<int32_t>(samples);
}

const BYTE* AsBytes(const std::vector<int32_t>& samples)
{
    return reinterpret_cast<const BYTE*>(samples.data());
}

BYTE* AsBytes(std::vector<int32_t>& samples)
{
    return reinterpret_cast<BYTE*>(samples.data());
}

TEST(ConvertChannelRange, IdenticalInterleavedLayoutsMoveAsOneOverlapSafeBlock)
{
    // Four stereo frames moved one frame up inside the same buffer: a sample-by-sample copy
    // would read frames it had already overwritten.
    auto buffer = Int32Frames({1, 2, 3, 4, 5, 6, 7, 8, 0, 0});
    const ChannelRange stereo{kSampleInt32LE, 2, 0, 2};
    EXPECT_EQ(ConvertChannelRange(4, /*mix*/ false, stereo, AsBytes(buffer), stereo, AsBytes(buffer) + 8, nullptr),
              S_OK);
    EXPECT_EQ(buffer, Int32Frames({1, 2, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ConvertChannelRange, MixAddsEachChannelWithClamping)
{
    const auto source = Int32Frames({INT32_MAX, -5, 100, INT32_MIN});
    auto destination = Int32Frames({1, 5, -100, -1});
    const ChannelRange stereo{kSampleInt32LE, 2, 0, 2};
    EXPECT_EQ(ConvertChannelRange(2, /*mix*/ true, stereo, AsBytes(source), stereo, AsBytes(destination), nullptr),
              S_OK);
    EXPECT_EQ(destination, Int32Frames({INT32_MAX, 0, 0, INT32_MIN}));
}

TEST(ConvertChannelRange, GainListRunsTheUnityRoutineForUnityChannelsOnly)
{
    // Labelled samples show which routine ran: a copy keeps the label, a gain writes 0x40.
    // Three channels per frame, the range covers the first two; the third stays untouched.
    const Bytes source = {0x99, 0x10, 0x00, 0x00, 0x99, 0x20, 0x00, 0x00, 0x99, 0x30, 0x00, 0x00};
    Bytes destination(12, 0xEE);
    const ChannelRange range{kSampleLabel24BE, 3, 0, 2};
    const Gain gains[] = {kUnityGain, Half};
    EXPECT_EQ(ConvertChannelRange(1, /*mix*/ false, range, source.data(), range, destination.data(), gains), S_OK);
    EXPECT_EQ(destination, (Bytes{0x99, 0x10, 0x00, 0x00, 0x40, 0x10, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(ConvertChannelRange, GainListsOverPackedFramesKeepEachChannelsRules)
{
    // Whole frames, a gain each: the same as one routine per channel.
    const auto source = Int32Frames({100, 100, -100, 7, INT32_MAX, 3});
    auto destination = Int32Frames({1, 2, 3, 4, INT32_MAX, 6});
    const ChannelRange stereo{kSampleInt32LE, 2, 0, 2};
    const Gain gains[] = {kUnityGain * 2, Half};
    EXPECT_EQ(ConvertChannelRange(3, /*mix*/ true, stereo, AsBytes(source), stereo, AsBytes(destination), gains), S_OK);
    // Gain 2 wraps the largest sample to -2; a half of 7 rounds up to 4.
    EXPECT_EQ(destination, Int32Frames({201, 52, -197, 8, INT32_MAX - 2, 8}));

    // Labelled frames: the unity channel keeps its label, the silenced one loses it.
    const Bytes labelled = {0x99, 0x01, 0x02, 0x03, 0x99, 0x04, 0x05, 0x06};
    Bytes out(8, 0xEE);
    const ChannelRange labelledStereo{kSampleLabel24BE, 2, 0, 2};
    const Gain keepAndSilence[] = {kUnityGain, 0};
    EXPECT_EQ(ConvertChannelRange(1, /*mix*/ false, labelledStereo, labelled.data(), labelledStereo, out.data(),
                                  keepAndSilence),
              S_OK);
    EXPECT_EQ(out, (Bytes{0x99, 0x01, 0x02, 0x03, 0, 0, 0, 0}));
}

TEST(ConvertChannelRange, RangesInsideWiderFramesConvertChannelByChannel)
{
    // Channels 1 and 2 of 4-channel 32-bit frames onto both channels of 16-bit stereo.
    const auto source = Int32Frames({0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x80000});
    std::vector<int16_t> destination(4, -1);
    const Gain gains[] = {kUnityGain, kUnityGain * 2};
    EXPECT_EQ(ConvertChannelRange(2, /*mix*/ false, {kSampleInt32LE, 4, 1, 2}, AsBytes(source),
                                  {kSampleInt16LE, 2, 0, 2}, reinterpret_cast<BYTE*>(destination.data()), gains),
              S_OK);
    EXPECT_EQ(destination, (std::vector<int16_t>{2, 6, 6, 14}));
}

TEST(ChannelConversion, UnknownFormatsAreSkippedReportedAndFail)
{
    KernelDebugCapture(true);
    const auto source = Int32Frames({1, 2});
    auto destination = Int32Frames({7, 7});
    const ChannelRange good{kSampleInt32LE, 2, 0, 2};
    const ChannelRange unknown{0x80000000, 2, 0, 2};
    RoutingMatrix matrix;
    ASSERT_TRUE(matrix.Resize(2, 2));
    EXPECT_EQ(ConvertChannelRange(1, /*mix*/ false, unknown, AsBytes(source), good, AsBytes(destination), nullptr),
              E_INVALIDARG);
    EXPECT_EQ(MixThroughMatrix(1, /*mix*/ true, matrix.GainRows(0), good, AsBytes(source), 0, unknown,
                               AsBytes(destination), 0),
              E_INVALIDARG);
    EXPECT_EQ(destination, Int32Frames({7, 7}));
    EXPECT_NE(TakeCapturedDebugOutput().find("unknown sample format"), std::string::npos);
    KernelDebugCapture(false);
}

// Mixes random packed frames of `channels` channels through the matrix's rows from rowOffset and
// columns from columnOffset into random 32-bit frames, and expects what the model gives.
void ExpectTheModelsMix(std::mt19937& random, const RoutingMatrix& matrix, SampleFormat sourceFormat, ULONG channels,
                        ULONG frames, ULONG rowOffset, ULONG columnOffset)
{
    const ULONG inBytes = BytesPerSample(sourceFormat);
    Bytes in(frames * channels * inBytes);
    Bytes out(frames * channels * 4);
    for (BYTE& b : in)
        b = BYTE(random());
    for (BYTE& b : out)
        b = BYTE(random());
    Bytes expected = out;
    const Gain* const* cells = matrix.GainRows(rowOffset).Cells;
    for (ULONG f = 0; f < frames; ++f)
        for (ULONG i = 0; i < channels; ++i)
            for (ULONG j = 0; j < channels; ++j)
                SampleModel::MixScaled(sourceFormat, &in[(f * channels + i) * inBytes], kSampleInt32LE,
                                       &expected[(f * channels + j) * 4], cells[i][columnOffset + j]);
    EXPECT_EQ(MixThroughMatrix(frames, /*mix*/ true, matrix.GainRows(0), {sourceFormat, channels, 0, channels},
                               in.data(), rowOffset, {kSampleInt32LE, channels, 0, channels}, out.data(), columnOffset),
              S_OK);
    EXPECT_EQ(out, expected);
}

// MixThroughMatrix against the rules: every destination channel receives, source channel by
// source channel, the clamped sum of gain x source.
TEST(MixThroughMatrix, EveryCellAddsItsScaledSourceIntoItsColumn)
{
    constexpr ULONG Channels = 5;
    constexpr ULONG Frames = 1000; // more than one cache block of the 5-channel frames
    std::mt19937 random(3);
    auto randomGains = [&] {
        std::vector<Gain> cells(Channels * Channels);
        for (Gain& cell : cells)
            cell = std::array<Gain, 4>{0, kUnityGain, Half, Gain(random()) * 3 - Gain(0x100000000)}[random() % 4];
        return cells;
    };
    std::vector<Gain> diagonal(Channels * Channels, 0);
    for (ULONG i = 0; i < Channels; ++i)
        diagonal[i * Channels + i] = Half;
    std::vector<Gain> faders(Channels * Channels, 0);
    for (ULONG i = 0; i < Channels; ++i)
        faders[i * Channels + i] = Half + Gain(i) * 0x1000000 - (i == 3 ? Gain(0x180000000) : 0);
    std::vector<Gain> identity(Channels * Channels, 0);
    for (ULONG i = 0; i < Channels; ++i)
        identity[i * Channels + i] = kUnityGain;

    for (const auto& cells : {randomGains(), diagonal, faders, identity})
        for (SampleFormat sourceFormat : {kSampleInt24LE, kSampleInt32LE})
        {
            SCOPED_TRACE(testing::Message() << std::hex << "source format " << sourceFormat);
            RoutingMatrix matrix;
            SetCells(matrix, Channels, Channels, cells);
            ExpectTheModelsMix(random, matrix, sourceFormat, Channels, Frames, 0, 0);
        }
}

// Only the cells of the rows and columns a mix covers decide whether each source channel feeds
// one destination channel: cells beside them, in the same rows or not, hold nothing back, and a
// covered cell off the diagonal is never left out.
TEST(MixThroughMatrix, OnlyTheCoveredCellsDecideWhatFeedsWhat)
{
    constexpr ULONG Channels = 4; // rows 1-4 and columns 2-5 of a 6 x 7 matrix
    constexpr ULONG RowOffset = 1;
    constexpr ULONG ColumnOffset = 2;
    constexpr ULONG Rows = 6;
    constexpr ULONG Columns = 7;
    constexpr ULONG Frames = 40;
    struct Cell
    {
        ULONG row;
        ULONG column;
        Gain gain;
    };
    struct Case
    {
        const char* what;
        std::vector<Cell> edits; // on faders along the covered diagonal
    };
    const Case cases[] = {
        {"faders alone", {}},
        {"the same rows feed columns beside", {{1, 0, Half}, {2, 6, kUnityGain}, {4, 1, Half}}},
        {"rows beside", {{0, 3, Half}, {5, 4, kUnityGain}}},
        {"a row feeds only a column beside", {{3, 4, 0}, {3, 0, Half}}},
        {"a silent row", {{2, 3, 0}}},
        {"a row feeds only another covered column", {{3, 4, 0}, {3, 5, Half}}},
        {"a row feeds its own and another covered column", {{4, 3, Half}}},
        {"and one beside too", {{4, 3, Half}, {4, 6, Half}}},
    };
    std::mt19937 random(5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Gain> cells(Rows * Columns, 0);
        for (ULONG i = 0; i < Channels; ++i)
            cells[(RowOffset + i) * Columns + ColumnOffset + i] = Half + Gain(i) * 0x1000000;
        for (const Cell& edit : c.edits)
            cells[edit.row * Columns + edit.column] = edit.gain;
        RoutingMatrix matrix;
        SetCells(matrix, Rows, Columns, cells);
        ExpectTheModelsMix(random, matrix, kSampleInt16LE, Channels, Frames, RowOffset, ColumnOffset);
    }
}

TEST(MixThroughMatrix, OffsetsSelectTheRowsColumnsAndChannels)
{
    // Source channels 1-2 of 3 (16-bit) through rows 1-2 and columns 1-2 of a 3 x 3 matrix
    // into channels 1-2 of 3 (32-bit); channel 0 of the destination stays untouched.
    const std::vector<int16_t> source = {9, 100, 200};
    auto destination = Int32Frames({-7, 1000, 1000});
    RoutingMatrix matrix;
    SetCells(matrix, 3, 3,
             {kUnityGain, kUnityGain, kUnityGain, //
              kUnityGain, kUnityGain, Half,       //
              kUnityGain, 0, kUnityGain * 2});
    EXPECT_EQ(MixThroughMatrix(1, /*mix*/ true, matrix.GainRows(0), {kSampleInt16LE, 3, 1, 2},
                               reinterpret_cast<const BYTE*>(source.data()), 1, {kSampleInt32LE, 3, 1, 2},
                               AsBytes(destination), 1),
              S_OK);
    EXPECT_EQ(destination, Int32Frames({-7, 1000 + (100 << 16), 1000 + (50 << 16) + (400 << 16)}));
}
}
