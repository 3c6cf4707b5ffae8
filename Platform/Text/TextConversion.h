#pragma once
// UTF-8 <-> UTF-16 for the substitutes themselves (paths, debug text, formatting): ill-formed
// input becomes U+FFFD, so a conversion never fails.
#include "Platform/Base/WinDef.h"

#include <string>

namespace Platform
{
void AppendCodePoint(std::string& out, uint32_t codePoint);
void AppendCodePoint(std::u16string& out, uint32_t codePoint);
// One code point from the text at text[i], advancing i.
uint32_t NextCodePoint(const WCHAR* text, size_t length, size_t& i);
uint32_t NextCodePoint(const char* text, size_t length, size_t& i);
// Whether the bytes are well-formed UTF-8, which converts to UTF-16 and back unchanged: no
// stray or missing continuation byte, no overlong form, no surrogate, nothing above U+10FFFF.
// Where a changed text would do harm (a path, a name that is stored), ill-formed text is
// refused with this, rather than converted.
bool IsUtf8(const char* text, size_t length);
// The text for a message: its well-formed characters as they are, each byte of an ill-formed
// sequence as \xNN.
std::string ShowUtf8(const std::string& text);

std::string Utf16ToUtf8(const WCHAR* text, size_t length);
// Up to the terminating zero; empty for null.
std::string Utf16ToUtf8(const WCHAR* text);
std::u16string Utf8ToUtf16(const char* text, size_t length);
}
