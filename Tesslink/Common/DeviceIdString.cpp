/*
 * Builds a device's id string from its two keys and takes it apart again, counting from the end,
 * so text before the last 64 characters plays no part in reading.
 */
#include "Tesslink/Common/DeviceIdString.h"

#include "Tesslink/Common/HexText.h"

#include <algorithm>

namespace VX
{
StringW MakeDeviceIdString(const GUID& productKey, const GUID& instanceKey)
{
    StringA text("DeviceID");
    text += BytesToHex32(&productKey);
    text += BytesToHex32(&instanceKey);
    return StringW(text.GetString());
}

StringW ProductKeyHex(const StringW& idString)
{
    // The full 72 characters give 32 from position 8; 40 characters give just the first 8, and 32
    // or fewer give none.
    int32_t start = std::max(idString.GetLength() - 64, 0);
    return idString.Mid(start, std::min(32, std::max(idString.GetLength() - 32, 0)));
}

StringW InstanceKeyHex(const StringW& idString)
{
    return idString.Right(32);
}

void ParseDeviceIdString(const StringW& idString, GUID& productKey, GUID& instanceKey)
{
    // Left-padded to 64 digits: missing leading digits count as 0.
    WCHAR digits[65];
    int32_t length = idString.GetLength();
    // With 60 characters, 4 zeros go in front of all 60; with 72, the first 8 are skipped.
    int32_t padding = std::max(64 - length, 0);
    const WCHAR* tail = idString.GetString() + std::max(length - 64, 0);
    std::fill(digits, digits + padding, u'0');
    std::copy(tail, tail + (64 - padding), digits + padding);
    digits[64] = 0;
    HexToBytes16(digits, &productKey);
    HexToBytes16(digits + 32, &instanceKey);
}
}
