/*
 * Checks a gain matrix whose rows are sources and whose columns are destinations, along with what
 * it derives from its cells: identity and silence answers, a transposed copy, and each row's only
 * non-zero column. Cases size the matrix, edit it by cell, row or region, and then read both the
 * cells and the derived data, since an edit that updates one without the other would make mixes
 * wrong. Refused calls must change nothing, whereas a failed allocation empties the matrix.
 */
#include "Streaming/Common/DriverMemory.h"
#include "Streaming/Engine/RoutingMatrix.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using Row = std::vector<Gain>;
// Same value as the pair 0x80000000, 0 that FillRegion takes as the low and high halves of a gain.
constexpr Gain Half = Gain(0x80000000);

Row RowOf(const RoutingMatrix& matrix, ULONG row)
{
    Row cells(matrix.Columns());
    EXPECT_EQ(matrix.GetRow(row, cells.data(), 0, matrix.Columns()), S_OK);
    return cells;
}

// Reads the transposed block directly, where a column's gains lie one after another, one per row.
// Comparing it with RowOf's view shows whether both copies agree.
Row ColumnOf(const RoutingMatrix& matrix, ULONG column)
{
    return Row(matrix.ColumnTable()[column], matrix.ColumnTable()[column] + matrix.Rows());
}

TEST(RoutingMatrix, ResizeStartsWithIdentityRowsThenSilentOnes)
{
    RoutingMatrix matrix;
    EXPECT_FALSE(matrix.Resize(33, 2));
    ASSERT_TRUE(matrix.Resize(4, 2));
    EXPECT_EQ(RowOf(matrix, 0), (Row{kUnityGain, 0}));
    EXPECT_EQ(RowOf(matrix, 1), (Row{0, kUnityGain}));
    EXPECT_EQ(RowOf(matrix, 3), (Row{0, 0}));
    EXPECT_TRUE(matrix.RowsAreIdentity(0, 2));
    // Row 2 has no diagonal cell in a matrix of two columns, so it is silent and not identity.
    EXPECT_FALSE(matrix.RowIsIdentity(2));
    EXPECT_TRUE(matrix.RowsAreSilent(2, 2));
    EXPECT_FALSE(matrix.RowsAreSilent(1, 2));
    EXPECT_EQ(ColumnOf(matrix, 1), (Row{0, kUnityGain, 0, 0}));

    EXPECT_FALSE(matrix.Resize(40, 1)) << "a refused size keeps the matrix";
    EXPECT_EQ(matrix.Rows(), 4u);
}

TEST(RoutingMatrix, WithoutColumnsEveryRowIsSilent)
{
    RoutingMatrix matrix;
    ASSERT_TRUE(matrix.Resize(3, 0));
    EXPECT_TRUE(matrix.RowsAreSilent(0, 3));
    EXPECT_FALSE(matrix.RowIsIdentity(0));
    EXPECT_FALSE(matrix.SetCell(0, 0, kUnityGain));
    // With nothing to copy, a null source is accepted.
    EXPECT_EQ(matrix.SetRow(0, nullptr, 0, 0), S_OK);
    // Checked while the matrix still exists: three rows without columns take no pool memory.
    EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);
}

TEST(RoutingMatrix, CellChangesKeepMasksAndTheTransposedBlockInStep)
{
    RoutingMatrix matrix;
    ASSERT_TRUE(matrix.Resize(3, 3));
    ASSERT_TRUE(matrix.SetCell(0, 1, Half));
    EXPECT_FALSE(matrix.RowIsIdentity(0));
    EXPECT_FALSE(matrix.RowsAreSilent(0, 1));
    EXPECT_EQ(ColumnOf(matrix, 1), (Row{Half, kUnityGain, 0}));

    const Row gains = {0, 0};
    // Clears columns 1 and 2 of row 1, whose only gain was the unity at column 1, so the row turns
    // silent.
    EXPECT_EQ(matrix.SetRow(1, gains.data(), 1, 2), S_OK);
    EXPECT_TRUE(matrix.RowsAreSilent(1, 1));
    // Refused as columns 2 and 3 are asked for and the last is 2. The next two calls name a row
    // and a column just past the end.
    EXPECT_EQ(matrix.SetRow(1, gains.data(), 2, 2), E_FAIL);
    EXPECT_EQ(matrix.SetRow(3, gains.data(), 0, 1), E_FAIL);
    EXPECT_FALSE(matrix.SetCell(0, 3, 0));

    ASSERT_TRUE(matrix.SetCell(0, 1, 0));
    EXPECT_TRUE(matrix.RowIsIdentity(0)) << "restoring the cell restores the identity";
}

TEST(RoutingMatrix, MaskBitsBeyondTheLastCountAsSet)
{
    RoutingMatrix matrix;
    ASSERT_TRUE(matrix.Resize(32, 32));
    // Rows 30 to 34 are asked for and only 30 and 31 exist; the three beyond do not spoil the
    // answer.
    EXPECT_TRUE(matrix.RowsAreIdentity(30, 5));
    ASSERT_TRUE(matrix.SetCell(31, 0, Half));
    EXPECT_FALSE(matrix.RowsAreIdentity(30, 5));
    // Still true after row 31 changed, because the range begins past the last row.
    EXPECT_TRUE(matrix.RowsAreIdentity(32, 3));
}

TEST(RoutingMatrix, FillRegionPatterns)
{
    struct Case
    {
        ULONG kind;
        Row expected; // the 2 x 3 region at (1, 1), row-major
    };
    const Case cases[] = {
        {0, {Half, Half, Half, Half, Half, Half}},
        {1, {Half, 0, 0, 0, Half, 0}},
        {2, {Half, 0, Half, 0, Half, 0}},
        {3, {0, Half, 0, Half, 0, Half}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        RoutingMatrix matrix;
        ASSERT_TRUE(matrix.Resize(3, 4));
        // Patterns count from the region's own corner, so kind 2 sets (1, 1), (1, 3) and (2, 2).
        // Cells the pattern leaves out are zeroed: kind 3 clears the unity that Resize put at (1,
        // 1).
        ASSERT_TRUE(matrix.FillRegion(1, 2, 1, 3, c.kind, 0x80000000, 0));
        EXPECT_EQ(RowOf(matrix, 0), (Row{kUnityGain, 0, 0, 0}));
        EXPECT_EQ(RowOf(matrix, 1), (Row{0, c.expected[0], c.expected[1], c.expected[2]}));
        EXPECT_EQ(RowOf(matrix, 2), (Row{0, c.expected[3], c.expected[4], c.expected[5]}));
        // Row 2, column 2 of the matrix is the region's fifth cell, read here through the
        // transposed block.
        EXPECT_EQ(matrix.ColumnTable()[2][2], c.expected[4]);
    }

    RoutingMatrix matrix;
    ASSERT_TRUE(matrix.Resize(2, 2));
    // On a 2 x 2 region the even cells are exactly the diagonal, and the halves 0 and 1 make
    // unity, so the result is the identity.
    EXPECT_TRUE(matrix.FillRegion(0, 2, 0, 2, 2, 0, 1)) << "even checkerboard of unity";
    EXPECT_TRUE(matrix.RowsAreIdentity(0, 2));
    EXPECT_FALSE(matrix.FillRegion(0, 2, 0, 2, 4, 0, 1)) << "no such pattern";
    EXPECT_FALSE(matrix.FillRegion(1, 2, 0, 1, 0, 0, 1)) << "region too tall";
    EXPECT_TRUE(matrix.FillRegion(2, 0, 0, 2, 0, 0, 1)) << "no rows";
}

// Each row's one non-zero column, which the mixes read instead of the cells, follows every
// kind of change.
TEST(RoutingMatrix, EveryChangeKeepsEachRowsOnlyColumn)
{
    // Stands for a row without any gain; the other marker is for a row with two or more, where no
    // single column can be named.
    constexpr ULONG None = MatrixRows::kNoColumn;
    constexpr ULONG Several = MatrixRows::kSeveralColumns;
    using Edit = std::function<void(RoutingMatrix&)>;
    struct Case
    {
        const char* what;
        Edit edit;
        std::vector<ULONG> expected; // rows 0 to 3 of a 4 x 3 matrix
    };
    const Row pair = {Half, Half};
    const Row silence = {0, 0, 0};
    // Expected values follow from the identity start. The constant region, for example, puts Half
    // in column 1 of rows 2 and 3: row 2 also keeps its unity in column 2 and becomes Several,
    // while silent row 3 now has column 1 alone.
    const Case cases[] = {
        {"resized", [](RoutingMatrix&) {}, {0, 1, 2, None}},
        {"a cell beside the diagonal", [](RoutingMatrix& m) { m.SetCell(0, 2, Half); }, {Several, 1, 2, None}},
        {"the diagonal cell moved",
         [](RoutingMatrix& m) {
             // The row holds two gains after this step. Clearing the diagonal next must find the
             // remaining column 0 again rather than stay at Several.
             m.SetCell(1, 0, Half);
             m.SetCell(1, 1, 0);
         },
         {0, 0, 2, None}},
        {"a silent row's first cell", [](RoutingMatrix& m) { m.SetCell(3, 0, 1); }, {0, 1, 2, 0}},
        {"a row silenced", [&](RoutingMatrix& m) { m.SetRow(2, silence.data(), 0, 3); }, {0, 1, None, None}},
        {"part of a row", [&](RoutingMatrix& m) { m.SetRow(1, pair.data(), 1, 2); }, {0, Several, 2, None}},
        {"a refused row", [&](RoutingMatrix& m) { m.SetRow(1, pair.data(), 2, 2); }, {0, 1, 2, None}},
        {"a constant region", [](RoutingMatrix& m) { m.FillRegion(2, 2, 1, 1, 0, 0x80000000, 0); }, {0, 1, Several, 1}},
        {"an odd checkerboard",
         [](RoutingMatrix& m) { m.FillRegion(0, 4, 0, 2, 3, 0x80000000, 0); },
         {1, 0, Several, 0}},
        {"a diagonal of zero", [](RoutingMatrix& m) { m.FillRegion(0, 3, 0, 3, 1, 0, 0); }, {None, None, None, None}},
        {"resized smaller", [](RoutingMatrix& m) { m.Resize(4, 1); }, {0, None, None, None}},
        {"resized without columns", [](RoutingMatrix& m) { m.Resize(4, 0); }, {None, None, None, None}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RoutingMatrix matrix;
        ASSERT_TRUE(matrix.Resize(4, 3));
        c.edit(matrix);
        const MatrixRows rows = matrix.GainRows(0);
        EXPECT_EQ(std::vector<ULONG>(rows.OnlyColumn, rows.OnlyColumn + 4), c.expected);
        // GainRows starts its tables at the row asked for, so entry 0 is row 2 here.
        EXPECT_EQ(matrix.GainRows(2).OnlyColumn[0], c.expected[2]) << "from a later row";
    }
}

TEST(RoutingMatrix, AllocationFailureAndReleaseLeaveNothingAllocated)
{
    RoutingMatrix matrix;
    ASSERT_TRUE(matrix.Resize(2, 2));
    KernelPoolFailNext(1);
    // Unlike a refused size, a failed allocation does not keep the old 2 x 2 matrix: it ends with
    // no rows, null cells and nothing left in the pool.
    EXPECT_FALSE(matrix.Resize(4, 4));
    EXPECT_EQ(matrix.Rows(), 0u);
    EXPECT_EQ(matrix.GainRows(0).Cells, nullptr);
    EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);

    // The emptied matrix can be sized again.
    ASSERT_TRUE(matrix.Resize(4, 4));
    matrix.Release();
    EXPECT_EQ(matrix.Columns(), 0u);
    EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);
}
}
