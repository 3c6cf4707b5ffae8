/*
 * Converts registry values to and from the "TYPE DATA" text of the command line. ParseValue
 * handles the plain registry types itself and passes the other known type names to ParseRecord,
 * which fills a variant that StoreRecord serialises into binary data. FormatValue goes the other
 * way: it tries binary data as a record first and falls back to hexadecimal digits. The number
 * parsers are stricter than the C library functions they call, so that text which does not fit its
 * type is refused and not stored as another value.
 */
#include "Programs/RegistryTool/ValueText.h"

#include "Platform/Registry/Registry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// Two upper-case digits per byte, high half first: the byte 31 becomes "1F". ParseHex reads this
// form back, and lower-case digits too.
std::string Hex(const void* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        uint8_t byte = static_cast<const uint8_t*>(data)[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

bool ParseHex(const std::string& text, std::string* bytes)
{
    // An odd count would leave the last digit without a partner. Empty text passes and gives no
    // bytes.
    if (text.size() % 2)
        return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2)
    {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end;
        // Both characters are checked first because strtoul alone would take a pair such as "+1"
        // or " 1" as a number. The casts matter too: isxdigit is undefined for negative char
        // values.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        bytes->push_back(static_cast<char>(std::strtoul(pair, &end, 16)));
    }
    return true;
}

// The C library skips blanks before a number, and would read " -1" as unsigned by wrapping it.
bool StartsWithBlank(const std::string& text)
{
    return text.empty() || std::isspace(static_cast<unsigned char>(text[0]));
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. `value` is set only on
// success.
bool ParseSigned(const std::string& text, int64_t low, int64_t high, int64_t* value)
{
    char* end;
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 0);
    // `*end` catches trailing text such as "12a", and errno a number beyond 64 bits. Empty text
    // reads as 0 without an error, so only StartsWithBlank refuses it.
    if (StartsWithBlank(text) || *end || errno || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool ParseUnsigned(const std::string& text, uint64_t high, uint64_t* value)
{
    char* end;
    errno = 0;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // strtoull accepts a minus sign and wraps the number, so "-1" would read as
    // 18446744073709551615.
    if (StartsWithBlank(text) || text[0] == '-' || *end || errno || parsed > high)
        return false;
    *value = parsed;
    return true;
}

// A number strtod reads whole; one too small for a normal double is kept as the subnormal it
// reads as (FormatValue prints those too), one that overflows or vanishes is refused.
bool ParseReal(const std::string& text, double* value)
{
    char* end;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // ERANGE is set both for overflow, which gives infinity, and for results too small for a
    // normal double; only a finite result other than 0 is kept. The text "inf" sets no error and
    // is accepted.
    bool representable = !errno || (errno == ERANGE && *value != 0 && std::isfinite(*value));
    return !text.empty() && !*end && representable;
}

// Whether the double rounds to a float that is neither infinite nor gone: the largest float
// printed with nine digits (3.40282347e+38) reads as a double a little above it, and must read
// back; a number below the smallest subnormal float would be stored as 0.
bool FitsFloat(double value)
{
    constexpr double kFirstRoundedAway = 0x1.ffffffp127; // FLT_MAX and half its last place
    // Infinities and NaN exist as floats too, so they pass.
    if (!std::isfinite(value))
        return true;
    return std::fabs(value) < kFirstRoundedAway && (value == 0 || static_cast<float>(value) != 0);
}

// For values FitsFloat has accepted. One slightly above the largest float, such as 3.40282347e+38
// read as a double, is brought down to that float with its sign kept, because converting a double
// outside the float's range is undefined.
float ToFloat(double value)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    return std::isfinite(value) && std::fabs(value) > kLargest ? static_cast<float>(std::copysign(kLargest, value))
                                                               : static_cast<float>(value);
}

// A record value as the framework stores it: a list block of one record.
void StoreRecord(const VX::Variant& item, RegistryValueBytes* value)
{
    VX::Variant block;
    block.SetArray(&item, 1);
    uint32_t size = 0;
    const void* bytes = block.GetData(size);
    value->Type = REG_BINARY;
    value->Data.assign(static_cast<const char*>(bytes), size);
}

// Each numeric branch tests the type and its data together. "int8" with "200" fails its own
// branch, matches no later one and ends in the final else, so false covers bad data as well as an
// unknown type; ParseValue rules out the unknown type beforehand.
bool ParseRecord(const std::string& type, const std::string& data, RegistryValueBytes* value)
{
    VX::Variant item;
    int64_t s;
    uint64_t u;
    double d;
    if (type == "empty")
    {
        // Takes no data, and `item` stays as it was constructed.
        if (!data.empty())
            return false;
    }
    else if (type == "bool" && (data == "true" || data == "false" || data == "1" || data == "0"))
        item.SetBool(data == "true" || data == "1");
    else if (type == "int8" && ParseSigned(data, INT8_MIN, INT8_MAX, &s))
        item.SetInt8(static_cast<int8_t>(s));
    else if (type == "uint8" && ParseUnsigned(data, UINT8_MAX, &u))
        item.SetUInt8(static_cast<uint8_t>(u));
    else if (type == "int16" && ParseSigned(data, INT16_MIN, INT16_MAX, &s))
        item.SetInt16(static_cast<int16_t>(s));
    else if (type == "uint16" && ParseUnsigned(data, UINT16_MAX, &u))
        item.SetUInt16(static_cast<uint16_t>(u));
    else if (type == "int32" && ParseSigned(data, INT32_MIN, INT32_MAX, &s))
        item.SetInt32(static_cast<int32_t>(s));
    else if (type == "uint32" && ParseUnsigned(data, UINT32_MAX, &u))
        item.SetUInt32(static_cast<uint32_t>(u));
    else if (type == "int64" && ParseSigned(data, INT64_MIN, INT64_MAX, &s))
        item.SetInt64(s);
    else if (type == "uint64" && ParseUnsigned(data, UINT64_MAX, &u))
        item.SetUInt64(u);
    else if (type == "float" && ParseReal(data, &d) && FitsFloat(d))
        item.SetFloat(ToFloat(d));
    else if (type == "double" && ParseReal(data, &d))
        item.SetDouble(d);
    else if (type == "string")
        item.SetString(data.c_str());
    else if (type == "bytes")
    {
        std::string bytes;
        if (!ParseHex(data, &bytes))
            return false;
        item.SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    else
        return false;
    StoreRecord(item, value);
    return true;
}

// Must list the same names as ParseRecord. A type missing here is refused as unknown before
// ParseRecord is called.
bool IsRecordType(const std::string& type)
{
    static const char* const types[] = {"empty",  "bool",  "int8",   "uint8", "int16",  "uint16", "int32",
                                        "uint32", "int64", "uint64", "float", "double", "string", "bytes"};
    for (const char* known : types)
        if (type == known)
            return true;
    return false;
}

// The record a binary value holds, when it is exactly one readable record.
bool FormatRecord(const std::string& data, std::string* text)
{
    VX::Variant item;
    uint32_t length = 0;
    if (data.size() < 12)
        return false;
    // The first four bytes must give the size of the whole data. Data that was cut short or has
    // bytes after the record fails this test and is shown as plain binary.
    std::memcpy(&length, data.data(), 4);
    if (length != data.size() || FAILED(VX::DeserializeVariant(item, data.data(), static_cast<uint32_t>(data.size()))))
        return false;
    char number[64];
    uint32_t size = 0;
    const void* bytes = item.GetData(size);
    switch (item.GetType())
    {
    case VX::VariantType::Empty:
        *text = "empty";
        return true;
    case VX::VariantType::Bool:
        *text = item.GetBool() ? "bool true" : "bool false";
        return true;
    case VX::VariantType::Int8:
        std::snprintf(number, sizeof number, "int8 %d", item.GetInt8());
        break;
    case VX::VariantType::UInt8:
        std::snprintf(number, sizeof number, "uint8 %u", item.GetUInt8());
        break;
    case VX::VariantType::Int16:
        std::snprintf(number, sizeof number, "int16 %d", item.GetInt16());
        break;
    case VX::VariantType::UInt16:
        std::snprintf(number, sizeof number, "uint16 %u", item.GetUInt16());
        break;
    case VX::VariantType::Int32:
        std::snprintf(number, sizeof number, "int32 %" PRId32, item.GetInt32());
        break;
    case VX::VariantType::UInt32:
        std::snprintf(number, sizeof number, "uint32 %" PRIu32, item.GetUInt32());
        break;
    case VX::VariantType::Int64:
        std::snprintf(number, sizeof number, "int64 %" PRId64, item.GetInt64());
        break;
    case VX::VariantType::UInt64:
        std::snprintf(number, sizeof number, "uint64 %" PRIu64, item.GetUInt64());
        break;
    case VX::VariantType::Float:
        // Nine significant digits identify every float, and the 17 used below every double, so the
        // text reads back as the same number: the float 0.1 prints as 0.100000001.
        std::snprintf(number, sizeof number, "float %.9g", static_cast<double>(item.GetFloat()));
        break;
    case VX::VariantType::Double:
        std::snprintf(number, sizeof number, "double %.17g", item.GetDouble());
        break;
    case VX::VariantType::String:
        *text = std::string("string ") + item.GetStringPtr();
        return true;
    case VX::VariantType::Bytes:
        *text = "bytes " + Hex(bytes, size);
        return true;
    default:
        return false; // a list: shown as the binary it is
    }
    *text = number;
    return true;
}
}

bool ParseValue(const std::string& type, const std::string& data, RegistryValueBytes* value, std::string* error)
{
    if (type == "sz")
    {
        VX::StringW text(data.c_str());
        value->Type = REG_SZ;
        // The terminating NUL is stored with the text, so "ab" takes 6 bytes.
        value->Data.assign(reinterpret_cast<const char*>(text.GetString()), (text.GetLength() + 1) * sizeof(WCHAR));
        return true;
    }
    uint64_t number;
    if (type == "dword" || type == "qword")
    {
        bool dword = type == "dword";
        if (!ParseUnsigned(data, dword ? UINT32_MAX : UINT64_MAX, &number))
        {
            *error = "not a " + type + " number: " + data;
            return false;
        }
        value->Type = dword ? REG_DWORD : REG_QWORD;
        // `number` has 8 bytes; for a dword the first 4 are its low half, and ParseUnsigned has
        // made sure the high half is 0. The number 1 is stored as 01 00 00 00.
        value->Data.assign(reinterpret_cast<const char*>(&number), dword ? 4 : 8); // little-endian
        return true;
    }
    if (type == "binary")
    {
        value->Type = REG_BINARY;
        if (ParseHex(data, &value->Data))
            return true;
        *error = "not an even number of hexadecimal digits: " + data;
        return false;
    }
    // Checked apart from ParseRecord so that the message can tell an unknown type from data that
    // does not fit a known one.
    if (!IsRecordType(type))
    {
        *error = "unknown value type: " + type;
        return false;
    }
    if (ParseRecord(type, data, value))
        return true;
    *error = "not a " + type + " value: " + data;
    return false;
}

std::string FormatValue(const RegistryValueBytes& value)
{
    const std::string& data = value.Data;
    uint64_t number = 0;
    switch (value.Type)
    {
    case REG_SZ:
    {
        const auto* text = reinterpret_cast<const WCHAR*>(data.data());
        int32_t length = 0;
        // Stops at the first NUL or at the end of the data, so text stored without a terminator is
        // not read past its end. An odd last byte is ignored: 5 bytes hold at most 2 characters.
        while (length < static_cast<int32_t>(data.size() / sizeof(WCHAR)) && text[length])
            ++length;
        return std::string("sz ") + VX::StringW(text, length).ToNarrow().GetString();
    }
    case REG_DWORD:
    case REG_QWORD:
        // Data of another size is not a number of this type; it leaves the switch and is shown
        // byte by byte below. As `number` starts at 0, copying 4 bytes fills only the low half.
        if (data.size() == (value.Type == REG_DWORD ? 4u : 8u))
        {
            std::memcpy(&number, data.data(), data.size());
            return (value.Type == REG_DWORD ? "dword " : "qword ") + std::to_string(number);
        }
        break;
    case REG_BINARY:
    {
        std::string record;
        if (FormatRecord(data, &record))
            return record;
        return "binary " + Hex(data.data(), data.size());
    }
    }
    // Every other type, and a dword or qword of the wrong size, is shown by its type number: a
    // REG_DWORD holding the two bytes 01 02 prints as "type4 0102".
    return "type" + std::to_string(value.Type) + " " + Hex(data.data(), data.size());
}
