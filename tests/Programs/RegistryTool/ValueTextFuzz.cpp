// Fuzzing tolvar-reg's value texts, both ways. The input's first line is a value as a person
// types it ("TYPE DATA"): it is read, and a value that reads is printed and must read back into
// the same bytes. The rest of the input is a stored value (its first byte the registry type)
// as another program may have written it: it is printed, and what prints as a known type must
// read back into a value that prints the same.
#include "Platform/Registry/Registry.h"
#include "Programs/RegistryTool/ValueText.h"

#include <cstdint>
#include <string>

namespace
{
// Prints `value`; when the text reads back, it must give a value of the same type that prints
// the same.
void PrintAndReadBack(const RegistryValueBytes& value)
{
    std::string text = FormatValue(value);
    size_t blank = text.find(' ');
    if (blank == std::string::npos && text != "empty")
        __builtin_trap();
    std::string type = text.substr(0, blank), data = blank == std::string::npos ? "" : text.substr(blank + 1);
    RegistryValueBytes again;
    std::string error;
    if (!ParseValue(type, data, &again, &error))
    {
        // Only what has no text form of its own prints as a type number.
        if (type.rfind("type", 0) != 0)
            __builtin_trap();
        return;
    }
    // Printing what was read back prints the same: a number that is none is printed as "nan",
    // an older record in today's form, so the bytes may differ, but never the value shown. A
    // stored text is printed up to its first null and in UTF-8, which has no form for the
    // halves of a pair of UTF-16 surrogates found alone: it must come back as a text.
    if (again.Type != value.Type || (value.Type != REG_SZ && FormatValue(again) != text))
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\n');
    std::string typed = input.substr(0, end);
    size_t blank = typed.find(' ');
    RegistryValueBytes value;
    std::string error;
    if (ParseValue(typed.substr(0, blank), blank == std::string::npos ? "" : typed.substr(blank + 1), &value, &error))
        PrintAndReadBack(value);
    else if (error.empty())
        __builtin_trap();

    if (end == std::string::npos || end + 1 == input.size())
        return 0;
    RegistryValueBytes stored;
    stored.Type = static_cast<uint8_t>(input[end + 1]);
    stored.Data = input.substr(end + 2);
    PrintAndReadBack(stored);
    return 0;
}
