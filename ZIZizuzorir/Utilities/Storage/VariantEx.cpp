/*
 * Setters go through the base variant, whose writers take room from AllocateStorage, fill it and
 * keep the pointer in their payload, while mStorage holds the reference that keeps those bytes
 * alive. Getters look at the type first: a string is parsed from its text, and other types fall
 * through to the base getter. ToString and GetString call each other to render nested lists, and
 * UnpackVariantList splits a list into separate values.
 */
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include "Platform/Text/NumberText.h"
#include "Platform/Text/WideChar.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstring>

namespace VX
{
namespace
{
// Callers test for the String type first. The result is a temporary that lives to the end of the
// calling expression, long enough for the parser it is passed to.
StringW WideText(const Variant& value)
{
    StringW text;
    text.ConvertFrom(value.GetStringPtr());
    return text;
}
}

VariantEx::VariantEx() = default;

VariantEx::VariantEx(const VariantEx& other) : Variant(), IStringable()
{
    // Copying in the body rather than through the base copy constructor matters: virtual calls
    // made from here reach this class's AllocateStorage, with mStorage already constructed.
    Assign(other);
}

VariantEx::VariantEx(const Variant& other)
{
    Assign(other);
}

VariantEx::VariantEx(bool value)
{
    SetBool(value);
}

VariantEx::VariantEx(int32_t value)
{
    SetInt32(value);
}

VariantEx::VariantEx(int64_t value)
{
    SetInt64(value);
}

VariantEx::VariantEx(const StringW& text)
{
    SetString(text.ToNarrow());
}

VariantEx& VariantEx::operator=(const VariantEx& other)
{
    Assign(other);
    return *this;
}

VariantEx& VariantEx::operator=(const Variant& other)
{
    Assign(other);
    return *this;
}

VariantEx::~VariantEx()
{
    // Done here because virtual calls from the base destructor would no longer reach this class's
    // FreeStorage.
    Reset();
}

void* VariantEx::AllocateStorage(uint32_t bytes)
{
    mStorage = LTextBuffer::Create(bytes, 0, /*zeroFill*/ true);
    // The pointer is borrowed from mStorage and must not be freed by itself.
    return mStorage->GetData();
}

void VariantEx::FreeStorage(void* data)
{
    // The pointer serves only as a flag; what is dropped is this value's reference, so other
    // holders of the buffer keep its bytes.
    if (data)
        mStorage = nullptr;
}

uint32_t VariantEx::SetString(const StringA& text)
{
    // The extra byte is the terminating zero: "abc" is stored with size 4.
    SetOwned(VariantType::String, text.GetString(), static_cast<uint32_t>(text.GetLength()) + 1);
    return VariantType::String;
}

// Strings are read as text; every other type converts as in the plain variant.
bool VariantEx::GetBool() const
{
    if (GetType() != VariantType::String)
        return Variant::GetBool();
    // The whole text must match, so "1" is false here although GetInt32 reads it as 1.
    return _wcsicmp(WideText(*this).GetString(), u"True") == 0;
}

int8_t VariantEx::GetInt8() const
{
    // Parsed as 32 bits and then cut to the low byte, without a range check: "300" gives 44. The
    // other narrow getters cut the same way.
    return GetType() == VariantType::String ? static_cast<int8_t>(_wtoi(WideText(*this).GetString()))
                                            : Variant::GetInt8();
}

uint8_t VariantEx::GetUInt8() const
{
    return GetType() == VariantType::String ? static_cast<uint8_t>(_wtoi(WideText(*this).GetString()))
                                            : Variant::GetUInt8();
}

int16_t VariantEx::GetInt16() const
{
    return GetType() == VariantType::String ? static_cast<int16_t>(_wtoi(WideText(*this).GetString()))
                                            : Variant::GetInt16();
}

uint16_t VariantEx::GetUInt16() const
{
    return GetType() == VariantType::String ? static_cast<uint16_t>(_wtoi(WideText(*this).GetString()))
                                            : Variant::GetUInt16();
}

int32_t VariantEx::GetInt32() const
{
    return GetType() == VariantType::String ? _wtoi(WideText(*this).GetString()) : Variant::GetInt32();
}

uint32_t VariantEx::GetUInt32() const
{
    // Parsed as 64 bits because the upper half of the range, such as "4000000000", does not fit a
    // signed 32-bit parse.
    return GetType() == VariantType::String ? static_cast<uint32_t>(_atoi64(GetStringPtr())) : Variant::GetUInt32();
}

int64_t VariantEx::GetInt64() const
{
    return GetType() == VariantType::String ? _atoi64(GetStringPtr()) : Variant::GetInt64();
}

uint64_t VariantEx::GetUInt64() const
{
    return GetType() == VariantType::String ? static_cast<uint64_t>(_atoi64(GetStringPtr())) : Variant::GetUInt64();
}

float VariantEx::GetFloat() const
{
    return GetType() == VariantType::String ? static_cast<float>(_wtof(WideText(*this).GetString()))
                                            : Variant::GetFloat();
}

double VariantEx::GetDouble() const
{
    return GetType() == VariantType::String ? _wtof(WideText(*this).GetString()) : Variant::GetDouble();
}

StringW VariantEx::ToString() const
{
    return ToString(-1);
}

StringW VariantEx::ToString(int32_t depth) const
{
    // The formats pass each small integer twice, widened to 32 bits: an 8-bit -1 reads
    // "-1 (0xFFFFFFFF)".
    switch (GetType())
    {
    case VariantType::Empty:
        return StringW(u"<empty>");
    case VariantType::Bool:
        return StringW(GetBool() ? u"true" : u"false");
    case VariantType::Int8:
        return StringW::Format(u"%I32d (0x%02X)", GetInt32(), GetInt32());
    case VariantType::UInt8:
        return StringW::Format(u"%I32u (0x%02X)", GetUInt32(), GetUInt32());
    case VariantType::Int16:
        return StringW::Format(u"%I32d (0x%04X)", GetInt32(), GetInt32());
    case VariantType::UInt16:
        return StringW::Format(u"%I32u (0x%04X)", GetUInt32(), GetUInt32());
    case VariantType::Int32:
        return StringW::Format(u"%I32d (0x%08X)", GetInt32(), GetInt32());
    case VariantType::UInt32:
        return StringW::Format(u"%I32u (0x%08X)", GetUInt32(), GetUInt32());
    case VariantType::Float:
        return StringW::Format(u"%f", static_cast<double>(GetFloat()));
    case VariantType::Double:
        return StringW::Format(u"%lf", GetDouble());
    case VariantType::Int64:
        // The hex half takes the unsigned getter to show the same 64 bits, so -1 ends in sixteen F
        // digits.
        return StringW::Format(u"%I64d (0x%I64X)", GetInt64(), GetUInt64());
    case VariantType::UInt64:
        return StringW::Format(u"%I64X", GetUInt64());
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
    case VariantType::Bytes:
    {
        uint64_t payload;
        // These are the eight bytes of the payload field itself, not the contents of the buffer;
        // memcpy reads them whatever their alignment.
        std::memcpy(&payload, Payload(), sizeof payload);
        return StringW::Format(u"%I64X", payload);
    }
    case VariantType::String:
        return WideText(*this);
    case VariantType::List:
        // The parameterless ToString passes -1, which becomes the outermost level here.
        return GetString(depth < 0 ? 0 : depth);
    default:
        return StringW();
    }
}

StringW VariantEx::GetString(int32_t depth) const
{
    // This test and the List case in ToString send each type to the other function at most once,
    // so the pair cannot loop on one value.
    if (GetType() != VariantType::List)
        return ToString(depth);
    StringW prefix;
    for (int32_t i = 0; i < depth; ++i)
        prefix += StringW(u"  ");
    uint32_t count = GetArraySize();
    if (count == 0)
        return StringW(u"<empty array>");
    StringW text = StringW::Format(u"array(%u):", count);
    // Items sit one level deeper than their list. At depth 0, a list of 5 and true gives
    // "array(2):", then "  [0] 5 (0x00000005)" and "  [1] true" on lines of their own.
    prefix += StringW(u"  ");
    for (uint32_t i = 0; i < count; ++i)
    {
        VariantEx item;
        // The result is not checked: an item whose record cannot be read stays empty and prints as
        // "<empty>".
        GetArrayElement(i, item);
        text += StringW(u"\n") + prefix + StringW::Format(u"[%u] ", i) + item.GetString(depth + 1);
    }
    return text;
}

uint32_t UnpackVariantList(const Variant& list, Array<VariantEx>& items)
{
    uint32_t count = list.GetArraySize();
    // Sized before the loop, since GetAt must have an element to write into. The list must not
    // itself be an element of the array, or it would be overwritten while still being read.
    items.SetCount(count);
    // Each call walks the records from the start again, so the cost grows with the square of the
    // count.
    for (uint32_t i = 0; i < count; ++i)
        list.GetArrayElement(i, *items.GetAt(i));
    return count;
}
}
