// Equality and the total order of variants, used wherever variants are held sorted (the
// parameter indexes of subscription sets).
#include "ZIZizuzorir/Utilities/Storage/VariantView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VX
{
namespace
{
constexpr uint32_t kRecordHeaderSize = 12;

bool IsFloating(uint32_t type)
{
    return type == VariantType::Float || type == VariantType::Double;
}

bool IsSigned(uint32_t type)
{
    return type == VariantType::Int8 || type == VariantType::Int16 || type == VariantType::Int32 ||
           type == VariantType::Int64 || IsFloating(type);
}

bool HasData(uint32_t type)
{
    return type >= VariantType::BorrowedBytes && type <= VariantType::Last;
}

// How many leading bytes two blocks share (at most the shorter one's length).
uint32_t CommonPrefix(const uint8_t* a, uint32_t sizeA, const uint8_t* b, uint32_t sizeB)
{
    const uint32_t size = std::min(sizeA, sizeB);
    constexpr uint32_t kChunk = 64;
    uint32_t at = 0;
    while (size - at >= kChunk && std::memcmp(a + at, b + at, kChunk) == 0)
        at += kChunk;
    while (at < size && a[at] == b[at])
        ++at;
    return at;
}

// -1, 0 or 1: by size, then by the first differing byte (signed bytes for strings).
int CompareBlocks(const VariantView& a, const VariantView& b, bool signedBytes)
{
    if (a.size != b.size)
        return a.size < b.size ? -1 : 1;
    uint32_t stored = std::min(a.stored, b.stored);
    uint32_t at = a.data && b.data ? CommonPrefix(a.data, stored, b.data, stored) : 0;
    for (; at < a.size; ++at)
    {
        uint8_t x = a.ByteAt(at), y = b.ByteAt(at);
        if (x == y)
            continue;
        if (signedBytes)
            return static_cast<int8_t>(x) < static_cast<int8_t>(y) ? -1 : 1;
        return x < y ? -1 : 1;
    }
    return 0;
}

double DoubleOf(const VariantView& value)
{
    return value.Scalar().GetDouble();
}

bool Equal(const VariantView& a, const VariantView& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type)
    {
    case VariantType::Empty:
        return true;
    case VariantType::Float:
    case VariantType::Double:
        return DoubleOf(a) == DoubleOf(b); // a NaN is never equal
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
        return a.data == b.data && a.size == b.size;
    case VariantType::Bytes:
    case VariantType::String:
    case VariantType::List:
        return CompareBlocks(a, b, /*signedBytes*/ false) == 0;
    default:
        // Inline values keep zero above their width, so all eight bytes compare.
        return a.type <= VariantType::Last && a.bits == b.bits;
    }
}

// A record that reads as a NaN: equal to nothing, itself included.
bool IsNaNRecord(const uint8_t* record, uint32_t length)
{
    VariantView value;
    bool read;
    ReadVariantRecord(record, length, value, read);
    return IsFloating(value.type) && std::isnan(DoubleOf(value));
}

bool ListBefore(const VariantView& a, const VariantView& b);

// The order of two values of which at most one is a list: no nesting to follow.
bool Before(const VariantView& x, const VariantView& y)
{
    const uint32_t a = x.type;
    const uint32_t b = y.type;
    if (a == b)
    {
        switch (a)
        {
        case VariantType::Bool:
        case VariantType::UInt8:
        case VariantType::UInt16:
        case VariantType::UInt32:
        case VariantType::UInt64:
            return x.bits < y.bits;
        case VariantType::Int8:
        case VariantType::Int16:
        case VariantType::Int32:
        case VariantType::Int64:
            return x.Scalar().GetInt64() < y.Scalar().GetInt64();
        case VariantType::Float:
        case VariantType::Double:
            return DoubleOf(x) < DoubleOf(y);
        case VariantType::BorrowedBytes:
        case VariantType::BorrowedData:
            // By size, then by address: a strict order even when sizes differ.
            if (x.size != y.size)
                return x.size < y.size;
            return x.data < y.data;
        case VariantType::Bytes:
        case VariantType::String:
            return CompareBlocks(x, y, a == VariantType::String) < 0;
        case VariantType::List:
            return ListBefore(x, y);
        default:
            return false;
        }
    }
    if (a == VariantType::Empty)
        return true;
    if (b == VariantType::Empty)
        return false;
    if (a <= VariantType::Double && b <= VariantType::Double)
        return DoubleOf(x) < DoubleOf(y);
    if (a >= VariantType::BorrowedBytes || b >= VariantType::BorrowedBytes)
    {
        // Byte strings: an inline value contributes its eight payload bytes.
        auto bytes = [](const VariantView& v, uint8_t(&payload)[8]) {
            if (HasData(v.type))
                return v;
            VariantView block;
            std::memcpy(payload, &v.bits, sizeof payload);
            block.data = payload;
            block.size = sizeof payload;
            block.stored = sizeof payload;
            return block;
        };
        uint8_t payloadA[8], payloadB[8];
        VariantView blockA = bytes(x, payloadA), blockB = bytes(y, payloadB);
        if (blockA.size != blockB.size)
            return blockA.size < blockB.size;
        if (!blockA.data || !blockB.data)
            return !blockA.data && blockB.data;
        return CompareBlocks(blockA, blockB, /*signedBytes*/ false) < 0;
    }
    // One side is a 64-bit integer: sign first, then the exact value.
    const Variant numberA = x.Scalar(), numberB = y.Scalar();
    const bool negativeA = IsSigned(a) && numberA.GetDouble() < 0;
    const bool negativeB = IsSigned(b) && numberB.GetDouble() < 0;
    if (negativeA != negativeB)
        return negativeA;
    if (IsFloating(a) || IsFloating(b))
    {
        // A floating value beyond the 64-bit range decides outright.
        const double f = IsFloating(a) ? numberA.GetDouble() : numberB.GetDouble();
        if (f >= 18446744073709551616.0 || f < -9223372036854775808.0 || std::isnan(f))
        {
            bool floatFirst = f < 0;
            return IsFloating(a) ? floatFirst : !floatFirst;
        }
    }
    if (negativeA)
        return numberA.GetInt64() < numberB.GetInt64();
    return numberA.GetUInt64() < numberB.GetUInt64();
}

// Lists compare item by item; at the first pair that is not equal, that pair's order is the
// lists' order, and a list that runs out first comes first. When that pair is itself a pair
// of lists, their order is the answer: the walk goes down into them instead of recursing, so
// any nesting costs no stack. Items are compared where they lie, and runs of equal bytes are
// found once: every byte of both lists is looked at a bounded number of times.
bool ListBefore(const VariantView& listA, const VariantView& listB)
{
    VariantListCursor itemsA(listA), itemsB(listB);
    // How many of the bytes not walked yet are alike on both sides, once known.
    bool alikeKnown = false;
    uint32_t alike = 0;
    for (;;)
    {
        if (!alikeKnown)
        {
            uint32_t restA, restB;
            const uint8_t* a = itemsA.Rest(restA);
            const uint8_t* b = itemsB.Rest(restB);
            alike = CommonPrefix(a, restA, b, restB);
            alikeKnown = true;
        }
        const uint8_t *recordA, *recordB;
        uint32_t lengthA = 0, lengthB = 0;
        bool moreA = itemsA.NextRecord(recordA, lengthA);
        bool moreB = itemsB.NextRecord(recordB, lengthB);
        if (!moreA || !moreB)
            return !moreA && moreB;
        if (lengthA == lengthB && lengthA <= alike)
        {
            // The same bytes: an equal pair, unless it is a NaN, which equals nothing and
            // comes before nothing.
            if (IsNaNRecord(recordA, lengthA))
                return false;
            alike -= lengthA;
            continue;
        }
        VariantView x, y;
        bool read;
        ReadVariantRecord(recordA, lengthA, x, read);
        ReadVariantRecord(recordB, lengthB, y, read);
        if (x.type == VariantType::List && y.type == VariantType::List)
        {
            // Equal lists are equal bytes. Alike headers mean the same length, and the items
            // then differ where the bytes first differ.
            bool knownInside = alike >= kRecordHeaderSize;
            uint32_t alikeInside = knownInside ? alike - kRecordHeaderSize : 0;
            if (!knownInside && x.size == y.size && x.size > 0)
            {
                alikeInside = CommonPrefix(x.data, x.size, y.data, y.size);
                knownInside = true;
            }
            if (x.size == y.size && (x.size == 0 || (knownInside && alikeInside == x.size)))
            {
                alikeKnown = false;
                continue;
            }
            itemsA = VariantListCursor(x);
            itemsB = VariantListCursor(y);
            alikeKnown = knownInside;
            alike = alikeInside;
            continue;
        }
        if (!Equal(x, y))
            return Before(x, y);
        alikeKnown = false;
    }
}
}

bool Variant::operator==(const Variant& other) const
{
    return Equal(VariantView::Of(*this), VariantView::Of(other));
}

bool Variant::operator<(const Variant& other) const
{
    return Before(VariantView::Of(*this), VariantView::Of(other));
}
}
