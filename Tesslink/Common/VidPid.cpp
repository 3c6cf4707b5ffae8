/*
 * Finds each marker in an upper-case copy of the text and builds the id from the four characters
 * behind it in the original, four bits a digit.
 */
#include "Tesslink/Common/VidPid.h"

namespace
{
uint32_t HexDigit(WCHAR c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return 0;
}

uint32_t IdAfter(const VX::StringW& hardwareId, const VX::StringW& upper, const WCHAR* marker)
{
    // The position is found in `upper` but used in `hardwareId`, so the two must correspond
    // character for character.
    int32_t at = upper.Find(marker);
    if (at < 0)
        return 0;
    uint32_t id = 0;
    // Nothing past the text is read: a short id ends in zero digits.
    for (int32_t i = at + 4; i < at + 8; ++i)
        id = id * 16 + (i < hardwareId.GetLength() ? HexDigit(hardwareId.GetString()[i]) : 0);
    return id;
}
}

namespace Tesslink
{
void ParseVidPid(const VX::StringW& hardwareId, uint32_t& vendorId, uint32_t& productId)
{
    VX::StringW upper = hardwareId.ToUpper();
    vendorId = IdAfter(hardwareId, upper, u"VID_");
    productId = IdAfter(hardwareId, upper, u"PID_");
}
}
