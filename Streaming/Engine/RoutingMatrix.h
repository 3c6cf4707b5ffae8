#pragma once
// The gains between the engine's mix sources (rows) and its output channels (columns).
// Kept in both orientations, with masks of identity and silent rows, so that the mixing
// code can skip rows without looking at their cells. No lock of its own: the engine's main
// lock serialises every call.
#include "Streaming/Engine/SampleFormat.h"

// A value repeated over a region of the matrix in one of four patterns.
struct MatrixPattern
{
    enum Kind : ULONG
    {
        Constant = 0,         // V everywhere
        Diagonal = 1,         // V where row offset = column offset
        EvenCheckerboard = 2, // V where row offset + column offset is even
        OddCheckerboard = 3,  // V where row offset + column offset is odd
    };

    ULONG PatternKind;
    Gain Value;

    Gain ValueAt(ULONG rowOffset, ULONG columnOffset) const;
};

// Rows of gains as the mixing code reads them: each row's cells, and which of them can be
// non-zero, so that a mix can tell without reading the cells that it feeds each source channel
// into one output channel only.
struct MatrixRows
{
    static constexpr ULONG kNoColumn = 0xFFFFFFFFu;       // every cell of the row is 0
    static constexpr ULONG kSeveralColumns = 0xFFFFFFFEu; // more than one cell is not 0

    const Gain* const* Cells; // first cell of each row
    const ULONG* OnlyColumn;  // per row: the one column whose cell is not 0, or one of the two above
};

class RoutingMatrix
{
public:
    static constexpr ULONG kMaxRows = 32;

    RoutingMatrix() = default;
    ~RoutingMatrix() { Release(); }
    RoutingMatrix(const RoutingMatrix&) = delete;
    RoutingMatrix& operator=(const RoutingMatrix&) = delete;

    // Replaces the matrix with rows x columns cells: row r < columns is an identity row,
    // every other row is silent. More than 32 rows: false and no change. 0 rows or columns:
    // an empty matrix (all rows silent). Allocation failure: false and an empty matrix.
    bool Resize(ULONG rows, ULONG columns);
    bool SetCell(ULONG row, ULONG column, Gain gain);
    // E_FAIL when the row or the columns first to first + count - 1 do not exist.
    HRESULT SetRow(ULONG row, const Gain* gains, ULONG firstColumn, ULONG count);
    // The same checks; copies the cells out.
    HRESULT GetRow(ULONG row, Gain* gains, ULONG firstColumn, ULONG count) const;
    // Sets the region to the pattern. False when the region does not fit or the kind is not
    // one of the four; a region of no rows gives true.
    bool FillRegion(ULONG firstRow, ULONG rowCount, ULONG firstColumn, ULONG columnCount, ULONG kind, ULONG valueLow,
                    ULONG valueHigh);

    bool RowIsIdentity(ULONG row) const { return RowsAreIdentity(row, 1); }
    // True when the rows' mask bits are all set; bits beyond bit 31 count as set.
    bool RowsAreIdentity(ULONG firstRow, ULONG count) const { return MaskCovers(mIdentityMask, firstRow, count); }
    bool RowsAreSilent(ULONG firstRow, ULONG count) const { return MaskCovers(mSilentMask, firstRow, count); }

    ULONG Rows() const { return mRows; }
    ULONG Columns() const { return mColumns; }
    // The rows from firstRow on, for MixThroughMatrix (cells null when empty), and the
    // column-major columns (null when empty).
    MatrixRows GainRows(ULONG firstRow) const
    {
        return {mRowTable ? mRowTable + firstRow : nullptr, mOnlyColumn + firstRow};
    }
    const Gain* const* ColumnTable() const { return mColumnTable; }

    // Frees everything and clears every field.
    void Release();

private:
    static bool MaskCovers(ULONG mask, ULONG firstRow, ULONG count);
    // The row's bits in the masks and its entry in mOnlyColumn.
    void UpdateRowSummary(ULONG row);
    void RebuildTransposed();

    Gain* mCells = nullptr;           // rows x columns, row-major
    Gain** mRowTable = nullptr;       // first cell of each row
    Gain* mTransposedCells = nullptr; // the same values, column-major
    Gain** mColumnTable = nullptr;    // first cell of each column in the transposed block
    ULONG mRows = 0;
    ULONG mColumns = 0;
    ULONG mIdentityMask = 0;          // bit r: row r is unity on (r, r) and 0 elsewhere
    ULONG mSilentMask = 0;            // bit r: row r is all 0
    ULONG mOnlyColumn[kMaxRows] = {}; // see MatrixRows::OnlyColumn; kept for the rows there are
};
