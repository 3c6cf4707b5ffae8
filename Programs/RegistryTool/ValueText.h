#pragma once
// Registry values as text for tolvar-reg: "TYPE DATA", where TYPE is a registry type (sz,
// dword, qword, binary) or, for a binary value that holds one value record as the framework
// writes every non-text value, the record's type (bool, int8 ... uint64, float, double,
// string, bytes, empty). What FormatValue prints, ParseValue reads back.
#include <cstdint>
#include <string>

struct RegistryValueBytes
{
    uint32_t Type = 0; // REG_SZ, REG_BINARY, ...
    std::string Data;
};

// False with `error` set for an unknown type or data that does not fit it.
bool ParseValue(const std::string& type, const std::string& data, RegistryValueBytes* value, std::string* error);
std::string FormatValue(const RegistryValueBytes& value);
