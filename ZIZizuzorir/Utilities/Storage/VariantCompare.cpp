// Equality and the total order of variants, used wherever variants are held sorted (the
// parameter indexes of subscription sets).
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <cmath>
#include <cstring>

namespace VX
{
namespace
{
bool IsFloating(uint32_t type)
{
    return type == VariantType::Float || type == VariantType::Double;
}

bool IsSigned(uint32_t type)
{
    return type == VariantType::Int8 || type == VariantType::Int16 || type == VariantType::Int32 ||
           type == VariantType::Int64 || IsFloating(type);
}

// -1, 0 or 1: by size, then by the first differing byte (signed bytes for strings).
int CompareBlocks(const uint8_t* a, uint32_t sizeA, const uint8_t* b, uint32_t sizeB, bool signedBytes)
{
    if (sizeA != sizeB)
        return sizeA < sizeB ? -1 : 1;
    for (uint32_t i = 0; i < sizeA; ++i)
    {
        if (a[i] == b[i])
            continue;
        if (signedBytes)
            return static_cast<int8_t>(a[i]) < static_cast<int8_t>(b[i]) ? -1 : 1;
        return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}
}

bool Variant::operator==(const Variant& other) const
{
    if (mType != other.mType)
        return false;
    switch (mType)
    {
    case VariantType::Empty:
        return true;
    case VariantType::Float:
    case VariantType::Double:
        return GetDouble() == other.GetDouble(); // a NaN is never equal
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
        return DataPointer() == other.DataPointer() && mSize == other.mSize;
    case VariantType::Bytes:
    case VariantType::String:
    case VariantType::List:
        return mSize == other.mSize && (mSize == 0 || std::memcmp(DataPointer(), other.DataPointer(), mSize) == 0);
    default:
        // Inline values keep zero above their width, so all eight bytes compare.
        return mType <= VariantType::Last && PayloadBits() == other.PayloadBits();
    }
}

bool Variant::operator<(const Variant& other) const
{
    const uint32_t a = mType;
    const uint32_t b = other.mType;
    if (a == b)
    {
        switch (a)
        {
        case VariantType::Bool:
        case VariantType::UInt8:
        case VariantType::UInt16:
        case VariantType::UInt32:
        case VariantType::UInt64:
            return PayloadBits() < other.PayloadBits();
        case VariantType::Int8:
        case VariantType::Int16:
        case VariantType::Int32:
        case VariantType::Int64:
            return GetInt64() < other.GetInt64();
        case VariantType::Float:
        case VariantType::Double:
            return GetDouble() < other.GetDouble();
        case VariantType::BorrowedBytes:
        case VariantType::BorrowedData:
            // By size, then by address: a strict order even when sizes differ.
            if (mSize != other.mSize)
                return mSize < other.mSize;
            return DataPointer() < other.DataPointer();
        case VariantType::Bytes:
        case VariantType::String:
            return CompareBlocks(DataPointer(), mSize, other.DataPointer(), other.mSize, a == VariantType::String) < 0;
        case VariantType::List:
        {
            uint32_t countA = GetArraySize();
            uint32_t countB = other.GetArraySize();
            for (uint32_t i = 0; i < countA && i < countB; ++i)
            {
                Variant itemA;
                Variant itemB;
                GetArrayElement(i, itemA);
                other.GetArrayElement(i, itemB);
                if (!(itemA == itemB))
                    return itemA < itemB;
            }
            return countA < countB;
        }
        default:
            return false;
        }
    }
    if (a == VariantType::Empty)
        return true;
    if (b == VariantType::Empty)
        return false;
    if (a <= VariantType::Double && b <= VariantType::Double)
        return GetDouble() < other.GetDouble();
    if (a >= VariantType::BorrowedBytes || b >= VariantType::BorrowedBytes)
    {
        // Byte strings: an inline value contributes its eight payload bytes.
        auto bytes = [](const Variant& v, uint32_t& size) -> const uint8_t* {
            if (v.mType >= VariantType::BorrowedBytes && v.mType <= VariantType::Last)
            {
                size = v.mSize;
                return v.DataPointer();
            }
            size = sizeof v.mPayload;
            return v.mPayload;
        };
        uint32_t sizeA;
        uint32_t sizeB;
        const uint8_t* dataA = bytes(*this, sizeA);
        const uint8_t* dataB = bytes(other, sizeB);
        if (sizeA != sizeB)
            return sizeA < sizeB;
        if (!dataA || !dataB)
            return !dataA && dataB;
        return CompareBlocks(dataA, sizeA, dataB, sizeB, /*signedBytes*/ false) < 0;
    }
    // One side is a 64-bit integer: sign first, then the exact value.
    const bool negativeA = IsSigned(a) && GetDouble() < 0;
    const bool negativeB = IsSigned(b) && other.GetDouble() < 0;
    if (negativeA != negativeB)
        return negativeA;
    if (IsFloating(a) || IsFloating(b))
    {
        // A floating value beyond the 64-bit range decides outright.
        const double f = IsFloating(a) ? GetDouble() : other.GetDouble();
        if (f >= 18446744073709551616.0 || f < -9223372036854775808.0 || std::isnan(f))
        {
            bool floatFirst = f < 0;
            return IsFloating(a) ? floatFirst : !floatFirst;
        }
    }
    if (negativeA)
        return GetInt64() < other.GetInt64();
    return GetUInt64() < other.GetUInt64();
}
}
