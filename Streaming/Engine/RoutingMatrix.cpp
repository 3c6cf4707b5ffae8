/*
 * Stores a gain matrix twice, row-major and column-major, together with a summary of each row.
 * Edits go to the row-major cells first; the row summary and the transposed copy are then derived
 * from them, so every edit must finish with both updates. Resize drops the old contents and builds
 * an identity diagonal, and Release returns the object to its empty state.
 */
#include "Streaming/Engine/RoutingMatrix.h"

#include "Streaming/Common/DriverMemory.h"

// Offsets count from the region's corner, not the matrix's: a Diagonal region starting at row 2,
// column 4 sets (2, 4), (3, 5) and so on.
Gain MatrixPattern::ValueAt(ULONG rowOffset, ULONG columnOffset) const
{
    switch (PatternKind)
    {
    case Constant:
        return Value;
    case Diagonal:
        return rowOffset == columnOffset ? Value : 0;
    case EvenCheckerboard:
        return (rowOffset + columnOffset) % 2 == 0 ? Value : 0;
    case OddCheckerboard:
        return (rowOffset + columnOffset) % 2 == 1 ? Value : 0;
    default:
        return 0;
    }
}

bool RoutingMatrix::Resize(ULONG rows, ULONG columns)
{
    // Row numbers index the bits of two 32-bit masks and the fixed mOnlyColumn array, hence the
    // limit. It is tested before Release so that a refused size keeps the old matrix.
    if (rows > kMaxRows)
        return false;
    Release();
    if (rows == 0 || columns == 0)
    {
        // No cells: every row there is counts as silent, none as identity.
        mRows = rows;
        mColumns = columns;
        for (ULONG r = 0; r < rows; ++r)
            UpdateRowSummary(r);
        return true;
    }

    const SIZE_T cellBytes = static_cast<SIZE_T>(rows) * columns * sizeof(Gain);
    mCells = static_cast<Gain*>(AllocateDriverMemory(cellBytes));
    mRowTable = static_cast<Gain**>(AllocateDriverMemory(rows * sizeof(Gain*)));
    mTransposedCells = static_cast<Gain*>(AllocateDriverMemory(cellBytes));
    mColumnTable = static_cast<Gain**>(AllocateDriverMemory(static_cast<SIZE_T>(columns) * sizeof(Gain*)));
    if (!mCells || !mRowTable || !mTransposedCells || !mColumnTable)
    {
        Release();
        return false;
    }
    // The sizes must be set before UpdateRowSummary runs, because it scans mColumns cells.
    mRows = rows;
    mColumns = columns;
    for (ULONG r = 0; r < rows; ++r)
    {
        mRowTable[r] = mCells + static_cast<SIZE_T>(r) * columns;
        if (r < columns)
            mRowTable[r][r] = kUnityGain; // the cells came zero-filled
        UpdateRowSummary(r);
    }
    for (ULONG c = 0; c < columns; ++c)
        mColumnTable[c] = mTransposedCells + static_cast<SIZE_T>(c) * rows;
    RebuildTransposed();
    return true;
}

bool RoutingMatrix::SetCell(ULONG row, ULONG column, Gain gain)
{
    if (row >= mRows || column >= mColumns)
        return false;
    mRowTable[row][column] = gain;
    UpdateRowSummary(row);
    RebuildTransposed();
    return true;
}

HRESULT RoutingMatrix::SetRow(ULONG row, const Gain* gains, ULONG firstColumn, ULONG count)
{
    // The sum is taken in 64 bits: in 32 bits, firstColumn 0xFFFFFFFF plus count 2 would wrap to 1
    // and pass.
    if (row >= mRows || static_cast<ULONGLONG>(firstColumn) + count > mColumns)
        return E_FAIL;
    // Must come before the copy: a matrix with rows but no columns has a null mRowTable.
    if (count == 0)
        return S_OK;
    RtlCopyMemory(mRowTable[row] + firstColumn, gains, static_cast<SIZE_T>(count) * sizeof(Gain));
    UpdateRowSummary(row);
    RebuildTransposed();
    return S_OK;
}

HRESULT RoutingMatrix::GetRow(ULONG row, Gain* gains, ULONG firstColumn, ULONG count) const
{
    if (row >= mRows || static_cast<ULONGLONG>(firstColumn) + count > mColumns)
        return E_FAIL;
    if (count)
        RtlCopyMemory(gains, mRowTable[row] + firstColumn, static_cast<SIZE_T>(count) * sizeof(Gain));
    return S_OK;
}

bool RoutingMatrix::FillRegion(ULONG firstRow, ULONG rowCount, ULONG firstColumn, ULONG columnCount, ULONG kind,
                               ULONG valueLow, ULONG valueHigh)
{
    if (static_cast<ULONGLONG>(firstRow) + rowCount > mRows ||
        static_cast<ULONGLONG>(firstColumn) + columnCount > mColumns || kind > MatrixPattern::OddCheckerboard)
        return false;
    if (rowCount == 0)
        return true;
    // The gain arrives as two 32-bit halves: valueHigh 1 and valueLow 0 give 0x100000000.
    const MatrixPattern pattern{kind, static_cast<Gain>(static_cast<ULONGLONG>(valueHigh) << 32 | valueLow)};
    for (ULONG r = 0; r < rowCount; ++r)
    {
        for (ULONG c = 0; c < columnCount; ++c)
            mRowTable[firstRow + r][firstColumn + c] = pattern.ValueAt(r, c);
        UpdateRowSummary(firstRow + r);
    }
    // One rebuild after the whole region, since each rebuild visits every cell.
    RebuildTransposed();
    return true;
}

void RoutingMatrix::Release()
{
    FreeDriverMemory(mCells);
    FreeDriverMemory(mRowTable);
    FreeDriverMemory(mTransposedCells);
    FreeDriverMemory(mColumnTable);
    mCells = nullptr;
    mRowTable = nullptr;
    mTransposedCells = nullptr;
    mColumnTable = nullptr;
    mRows = 0;
    mColumns = 0;
    mIdentityMask = 0;
    mSilentMask = 0;
    for (ULONG& column : mOnlyColumn)
        column = 0;
}

// A count of 0 gives true. Mask 0b0110 covers rows 1 to 2 but not 1 to 3. Stopping at 32 keeps the
// shift defined.
bool RoutingMatrix::MaskCovers(ULONG mask, ULONG firstRow, ULONG count)
{
    for (ULONGLONG r = firstRow; r < static_cast<ULONGLONG>(firstRow) + count && r < 32; ++r)
        if (!(mask & (1u << r)))
            return false;
    return true;
}

void RoutingMatrix::UpdateRowSummary(ULONG row)
{
    const Gain* cells = mRowTable ? mRowTable[row] : nullptr;
    ULONG onlyColumn = MatrixRows::kNoColumn;
    // The first non-zero cell records its column and any further one turns that into
    // kSeveralColumns: cells 0, 5, 0 give 1, while 0, 5, 7 give kSeveralColumns. Without cells the
    // row stays at kNoColumn and counts as silent.
    for (ULONG c = 0; c < mColumns && cells; ++c)
        if (cells[c] != 0)
            onlyColumn = onlyColumn == MatrixRows::kNoColumn ? c : MatrixRows::kSeveralColumns;
    const bool silent = onlyColumn == MatrixRows::kNoColumn;
    // The column test comes first and guards the read: a row number past the last column never
    // equals onlyColumn, so cells[row] stays in range.
    const bool identity = onlyColumn == row && cells[row] == kUnityGain;
    const ULONG bit = 1u << row;
    mSilentMask = silent ? mSilentMask | bit : mSilentMask & ~bit;
    mIdentityMask = identity ? mIdentityMask | bit : mIdentityMask & ~bit;
    mOnlyColumn[row] = onlyColumn;
}

// In a matrix of 2 rows and 3 columns, cell (0, 2) is element 2 of mCells and element 4 of
// mTransposedCells. Without cells nothing is done.
void RoutingMatrix::RebuildTransposed()
{
    for (ULONG r = 0; r < mRows && mTransposedCells; ++r)
        for (ULONG c = 0; c < mColumns; ++c)
            mColumnTable[c][r] = mRowTable[r][c];
}
