#pragma once
// A value of the tool's output in double quotes, escaped as a JSON string is: a quote, a
// backslash and every control character (line feeds, tabs, escape sequences, DEL) written as
// their escapes, so that each value reads back as the one value it is and no value forges
// fields or lines of its own, nor reaches a terminal as a control sequence. Other text, UTF-8
// beyond ASCII included, is written as it is.
#include <string>

namespace SkinTool
{
std::string QuotedText(const std::string& text);
}
