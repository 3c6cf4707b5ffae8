/*
 * Checks a copy-data record's code, pointer and size before converting its bytes to wide text;
 * every failure leaves the output empty.
 */
#include "ZIZizuzorir/Application/SecondInstanceText.h"

#include <cstdint>

namespace VX
{
bool ReadSecondInstanceText(const COPYDATASTRUCT& record, StringW* text)
{
    text->Empty();
    // The size has to fit the signed length that AssignNarrow takes.
    if (record.dwData != kSecondInstanceCopyDataCode || (record.cbData && !record.lpData) || record.cbData > INT32_MAX)
        return false;
    // Bounded by the block, stopping at the first zero.
    if (SUCCEEDED(text->AssignNarrow(static_cast<const char*>(record.lpData), static_cast<int32_t>(record.cbData))))
        return true;
    text->Empty();
    return false;
}
}
