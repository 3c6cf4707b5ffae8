/*
 * Stores a tagged value and converts it between types. Eight payload bytes hold either a small
 * value itself or a pointer to a block, and mType decides which, so payload, size and type have to
 * change together. The setters and Assign go through Reset, which frees owned data, then fill the
 * payload and write the type last. The integer getters funnel into GetInt64, while floating values
 * pass through GetDouble and the rounding helpers.
 */
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace VX
{
namespace
{
// Types 14 to 16 own their block. The upper bound keeps an unknown type number from having its
// payload freed as a pointer.
bool IsHeapType(uint32_t type)
{
    return type > VariantType::BorrowedData && type <= VariantType::Last;
}

bool HasDataPointer(uint32_t type)
{
    return type >= VariantType::BorrowedBytes && type <= VariantType::Last;
}

// 0 stands for a type without an inline value, so GetData and GetBool also use the width as the
// test for one.
uint32_t InlineWidth(uint32_t type)
{
    switch (type)
    {
    case VariantType::Bool:
    case VariantType::Int8:
    case VariantType::UInt8:
        return 1;
    case VariantType::Int16:
    case VariantType::UInt16:
        return 2;
    case VariantType::Int32:
    case VariantType::UInt32:
    case VariantType::Float:
        return 4;
    case VariantType::Double:
    case VariantType::Int64:
    case VariantType::UInt64:
        return 8;
    default:
        return 0;
    }
}

// Half away from zero: v - 0.5 below zero, else v + 0.5, then truncated. Values past the
// 64-bit range saturate and a NaN reads as 0.
int64_t RoundToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    double r = v < 0 ? v - 0.5 : v + 0.5;
    // The bound is 2^63, the first double past the int64 range; casting it would be undefined, so
    // the comparison has to come before the cast. In range, 2.5 becomes 3.0 and -2.5 becomes -3.0
    // before truncation.
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// Negative values wrap as the signed conversion does.
uint64_t RoundToUInt64(double v)
{
    double r = v < 0 ? v - 0.5 : v + 0.5;
    // Only 2^63 and above need the unsigned cast. The rest goes through the signed rounding, where
    // -1.0 gives -1 and so wraps to 2^64 - 1.
    if (!std::isnan(v) && r >= 9223372036854775808.0)
        return r >= 18446744073709551616.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(r);
    return static_cast<uint64_t>(RoundToInt64(v));
}
}

Variant::Variant(const Variant& other)
{
    Assign(other);
}

Variant& Variant::operator=(const Variant& other)
{
    Assign(other);
    return *this;
}

Variant::~Variant()
{
    // By now FreeStorage resolves to Variant's own version, so a derived class that overrides it
    // has to release owned data in its own destructor.
    Reset();
}

void* Variant::AllocateStorage(uint32_t bytes)
{
    // At least one byte is requested, because malloc(0) may answer null, which would be taken for
    // a failure.
    void* data = std::malloc(bytes ? bytes : 1);
    if (!data)
        throw std::bad_alloc();
    return data;
}

void Variant::FreeStorage(void* data)
{
    std::free(data);
}

const uint8_t* Variant::DataPointer() const
{
    const uint8_t* data;
    std::memcpy(&data, mPayload, sizeof data);
    return data;
}

uint64_t Variant::PayloadBits() const
{
    uint64_t bits;
    std::memcpy(&bits, mPayload, sizeof bits);
    return bits;
}

void Variant::Reset()
{
    // An owned value of size 0 has a null pointer here, so an override of FreeStorage must accept
    // null, as free does.
    if (IsHeapType(mType))
        FreeStorage(const_cast<uint8_t*>(DataPointer()));
    // Clearing all eight bytes keeps those above a narrow value zero. PayloadBits relies on that,
    // and so does equality, which compares the whole payload.
    std::memset(mPayload, 0, sizeof mPayload);
    mSize = 0;
    mType = VariantType::Empty;
}

void Variant::Clear()
{
    Reset();
}

void Variant::SetInline(uint32_t type, const void* value, uint32_t bytes)
{
    // The old payload is wiped before the copy, so `value` must not point into it.
    Reset();
    std::memcpy(mPayload, value, bytes);
    mType = type;
}

void Variant::SetOwned(uint32_t type, const void* data, uint32_t size)
{
    // The old block is freed before the new one is filled, so `data` must not lie inside it. A
    // null `data` with a size reserves the block without filling it.
    Reset();
    if (size > 0)
    {
        void* storage = AllocateStorage(size);
        // Variant's own AllocateStorage throws instead; this serves an override that answers null.
        // Size and type are still unset, so the value stays empty.
        if (!storage)
            return;
        if (data)
            std::memcpy(storage, data, size);
        std::memcpy(mPayload, &storage, sizeof storage);
    }
    mSize = size;
    mType = type;
}

void Variant::SetBorrowed(uint32_t type, const void* data, uint32_t size)
{
    Reset();
    std::memcpy(mPayload, &data, sizeof data);
    mSize = size;
    mType = type;
}

uint32_t Variant::Assign(const Variant& other)
{
    // Without this test Reset would free the very data about to be copied.
    if (&other == this)
        return mType;
    Reset();
    if (IsHeapType(other.mType) && other.mSize != 0)
    {
        void* storage = AllocateStorage(other.mSize);
        if (!storage)
            return mType;
        std::memcpy(storage, other.DataPointer(), other.mSize);
        std::memcpy(mPayload, &storage, sizeof storage);
    }
    else
    {
        // Inline values are copied as bits, and a borrowed value copies its pointer, so the bytes
        // referred to must outlive both. An owned block of size 0 carries a null pointer, so
        // nothing is shared.
        std::memcpy(mPayload, other.mPayload, sizeof mPayload);
    }
    mSize = other.mSize;
    mType = other.mType;
    return mType;
}

Variant::Variant(int32_t value)
{
    SetInt32(value);
}

void Variant::SetBool(bool value)
{
    // Storing exactly 0 or 1 makes any two true values equal bit for bit.
    uint8_t byte = value ? 1 : 0;
    SetInline(VariantType::Bool, &byte, 1);
}
void Variant::SetInt8(int8_t value)
{
    SetInline(VariantType::Int8, &value, 1);
}
void Variant::SetUInt8(uint8_t value)
{
    SetInline(VariantType::UInt8, &value, 1);
}
void Variant::SetInt16(int16_t value)
{
    SetInline(VariantType::Int16, &value, 2);
}
void Variant::SetUInt16(uint16_t value)
{
    SetInline(VariantType::UInt16, &value, 2);
}
void Variant::SetInt32(int32_t value)
{
    SetInline(VariantType::Int32, &value, 4);
}
void Variant::SetUInt32(uint32_t value)
{
    SetInline(VariantType::UInt32, &value, 4);
}
void Variant::SetFloat(float value)
{
    SetInline(VariantType::Float, &value, 4);
}
void Variant::SetDouble(double value)
{
    SetInline(VariantType::Double, &value, 8);
}
void Variant::SetInt64(int64_t value)
{
    SetInline(VariantType::Int64, &value, 8);
}
void Variant::SetUInt64(uint64_t value)
{
    SetInline(VariantType::UInt64, &value, 8);
}
void Variant::SetBytes(const void* data, uint32_t size)
{
    SetOwned(VariantType::Bytes, data, size);
}
uint32_t Variant::SetString(const char* text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    // The stored size includes the terminating zero and must fit 32 bits: a length of 4294967295
    // plus one would wrap to 0.
    if (length >= UINT32_MAX)
        throw std::bad_alloc();
    SetOwned(VariantType::String, text, static_cast<uint32_t>(length + 1));
    return VariantType::String;
}
void Variant::SetBorrowedBytes(const void* data, uint32_t size)
{
    SetBorrowed(VariantType::BorrowedBytes, data, size);
}
void Variant::SetBorrowedData(const void* data, uint32_t size)
{
    SetBorrowed(VariantType::BorrowedData, data, size);
}

const void* Variant::GetData(uint32_t& size) const
{
    uint32_t width = InlineWidth(mType);
    if (width)
    {
        size = width;
        // The pointer leads into this object, so the bytes change with the next setter and end
        // with the value.
        return mPayload;
    }
    if (HasDataPointer(mType))
    {
        size = mSize;
        return DataPointer();
    }
    size = 0;
    return nullptr;
}

const void* Variant::GetBlob(uint32_t& size) const
{
    if (mType == VariantType::BorrowedData || mType == VariantType::List)
    {
        size = 0;
        return nullptr;
    }
    return GetData(size);
}

const char* Variant::GetStringPtr() const
{
    return mType == VariantType::String ? reinterpret_cast<const char*>(DataPointer()) : nullptr;
}

namespace
{
// The first 8 bytes of a block, as many as it has (the rest reads as zero).
uint64_t LeadingBytes(const uint8_t* data, uint32_t size)
{
    uint64_t value = 0;
    if (data)
        std::memcpy(&value, data, size < sizeof value ? size : sizeof value);
    return value;
}
}

// The conversions of the getters, by source type. Integers go through 64 bits; narrower
// getters keep the low bits, so sign extension follows the source type.
bool Variant::GetBool() const
{
    switch (mType)
    {
    case VariantType::Float:
    {
        float v;
        std::memcpy(&v, mPayload, 4);
        // The number is compared rather than its bits, because -0.0 has its sign bit set and must
        // still read as false.
        return v != 0; // a NaN is true
    }
    case VariantType::Double:
    {
        double v;
        std::memcpy(&v, mPayload, 8);
        return v != 0;
    }
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
        return DataPointer() != nullptr;
    case VariantType::Bytes:
    case VariantType::List:
        return mSize != 0;
    case VariantType::String:
        // The size counts the terminating zero, so "" has size 1 and is false.
        return mSize > 1;
    default:
        return InlineWidth(mType) && PayloadBits() != 0;
    }
}

int64_t Variant::GetInt64() const
{
    switch (mType)
    {
    case VariantType::Bool:
    case VariantType::UInt8:
    case VariantType::UInt16:
    case VariantType::UInt32:
    case VariantType::Int64:
    case VariantType::UInt64:
        return static_cast<int64_t>(PayloadBits());
    case VariantType::Int8:
        // The payload is zero-extended, so an Int8 of -1 lies there as 255; the cast to the signed
        // type restores -1. The 16 and 32-bit cases do the same.
        return static_cast<int8_t>(mPayload[0]);
    case VariantType::Int16:
        return static_cast<int16_t>(PayloadBits());
    case VariantType::Int32:
        return static_cast<int32_t>(PayloadBits());
    case VariantType::Float:
    case VariantType::Double:
        // GetDouble decodes these two types itself and calls GetInt64 for others, so the two
        // getters do not call each other in a circle.
        return RoundToInt64(GetDouble());
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
    case VariantType::Bytes:
        return static_cast<int64_t>(LeadingBytes(DataPointer(), mSize));
    case VariantType::String:
        // The text is not parsed: a string reads as its length without the zero, so "12345" with
        // size 6 gives 5.
        return static_cast<int64_t>(mSize) - 1;
    default:
        return 0;
    }
}

uint64_t Variant::GetUInt64() const
{
    // GetInt64 would saturate at 2^63 - 1, so floating values from there up to 2^64 take the
    // unsigned rounding.
    if (mType == VariantType::Float || mType == VariantType::Double)
        return RoundToUInt64(GetDouble());
    return static_cast<uint64_t>(GetInt64());
}

// Narrowing does not saturate: a double of 3000000000.0 reads as -1294967296.
int32_t Variant::GetInt32() const
{
    // Blocks too: their first 4 bytes are the low half of their first 8 (little-endian).
    return static_cast<int32_t>(static_cast<uint64_t>(GetInt64()));
}

uint32_t Variant::GetUInt32() const
{
    if (mType == VariantType::Float || mType == VariantType::Double)
        return static_cast<uint32_t>(RoundToUInt64(GetDouble()));
    return static_cast<uint32_t>(GetInt32());
}

int16_t Variant::GetInt16() const
{
    return static_cast<int16_t>(static_cast<uint32_t>(GetInt32()));
}

uint16_t Variant::GetUInt16() const
{
    // A signed 8-bit value is not sign-extended here: -1 reads as 255.
    if (mType == VariantType::Int8)
        return mPayload[0];
    return static_cast<uint16_t>(GetInt16());
}

int8_t Variant::GetInt8() const
{
    // A bool reads as 0 or 1 whatever byte other than 0 it carries (the wider getters give
    // the byte).
    if (mType == VariantType::Bool)
        return mPayload[0] != 0;
    return static_cast<int8_t>(static_cast<uint32_t>(GetInt32()));
}

uint8_t Variant::GetUInt8() const
{
    // Going through GetInt8 keeps its 0 or 1 for a bool, and other bytes survive the detour: 200
    // becomes -56 and then 200 again.
    return static_cast<uint8_t>(GetInt8());
}

double Variant::GetDouble() const
{
    switch (mType)
    {
    case VariantType::Float:
    {
        float v;
        std::memcpy(&v, mPayload, 4);
        return v;
    }
    case VariantType::Double:
    {
        double v;
        std::memcpy(&v, mPayload, 8);
        return v;
    }
    // Through GetInt64 a value of 2^63 or more would turn negative.
    case VariantType::UInt64:
        return static_cast<double>(PayloadBits());
    case VariantType::List:
    case VariantType::Empty:
        return 0;
    default:
        return static_cast<double>(GetInt64());
    }
}

float Variant::GetFloat() const
{
    switch (mType)
    {
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
    case VariantType::Bytes:
    case VariantType::String:
        // Blocks count with their first 4 bytes here but with 8 in GetDouble: the bytes 1 0 0 0 1
        // 0 0 0 give 1 here and 4294967297 there.
        return static_cast<float>(GetInt32());
    default:
        return static_cast<float>(GetDouble());
    }
}
}
