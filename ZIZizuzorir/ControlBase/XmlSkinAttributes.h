#pragma once
// The value rules of the XML skin documents' attributes. An element's attributes are gathered
// into a map by name (UTF-16 code units, case-sensitive); each reader answers whether the
// attribute is present and leaves its target unchanged when it is not.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <map>
#include <string>

namespace VX::XmlSkin
{
using Attributes = std::map<StringW, StringW>;

// The value, or null when absent.
const StringW* Find(const Attributes& attributes, const char16_t* name);
bool Has(const Attributes& attributes, const char16_t* name);

// As written.
bool ReadString(const Attributes& attributes, const char16_t* name, StringW& value);
// True only for exactly "True".
bool ReadFlag(const Attributes& attributes, const char16_t* name, bool& value);
// The leading decimal floating-point number, 0 when there is none. A number beyond the float
// range raises, failing the document.
bool ReadReal(const Attributes& attributes, const char16_t* name, float& value);
// "0x" (lower-case x) and up to four hexadecimal digits, or a leading decimal integer.
bool ReadInteger(const Attributes& attributes, const char16_t* name, int32_t& value);
// A leading decimal integer after optional blanks and a sign; one beyond the 32-bit range
// raises, failing the document.
bool ReadDecimal(const Attributes& attributes, const char16_t* name, int32_t& value);

int32_t ParseInteger(const std::string& text);
int32_t ParseDecimal(const std::string& text);
float ParseReal(const std::string& text);
// A language id: "0x" or "0X" and hexadecimal digits when longer than two characters, else
// decimal with an optional "-"; 0 when no digit is read. A number that does not fit 32 bits
// raises "number out of range", failing the document.
int32_t ParseLanguageId(const std::string& text);
}
