/*
 * Builds a quoted, escaped copy of a text in one pass over its bytes.
 */
#include "Programs/SkinTool/QuotedText.h"

#include <cstdio>

namespace SkinTool
{
std::string QuotedText(const std::string& text)
{
    std::string quoted = "\"";
    quoted.reserve(text.size() + 2);
    for (const char c : text)
    {
        // Where char is signed, UTF-8 bytes such as 0xC3 are negative and would pass for control
        // characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", byte);
                quoted += escape;
            }
            else
                quoted += c;
        }
    }
    return quoted + "\"";
}
}
