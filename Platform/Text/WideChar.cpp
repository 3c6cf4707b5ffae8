/*
 * Measures, searches, copies, compares and case-maps zero-terminated 16-bit text one unit at a
 * time, so a surrogate pair counts as two. Apart from wcscpy_s, the functions that take text do
 * not test for null and rely on the terminator to stop.
 */
#include "Platform/Text/WideChar.h"

#include <cerrno>
#include <cstring>
#include <cwctype>

namespace
{
bool IsSurrogate(WCHAR c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}
}

size_t wcslen(const WCHAR* text)
{
    const WCHAR* end = text;
    while (*end)
        ++end;
    return static_cast<size_t>(end - text);
}

const WCHAR* wcschr(const WCHAR* text, WCHAR c)
{
    for (;; ++text)
    {
        // Tested before the end, so searching for 0 finds the terminator.
        if (*text == c)
            return text;
        if (*text == 0)
            return nullptr;
    }
}

const WCHAR* wcsrchr(const WCHAR* text, WCHAR c)
{
    const WCHAR* found = nullptr;
    for (;; ++text)
    {
        if (*text == c)
            found = text;
        if (*text == 0)
            return found;
    }
}

errno_t wcscpy_s(WCHAR* destination, size_t size, const WCHAR* source)
{
    if (!destination || size == 0)
        return EINVAL;
    if (!source)
    {
        destination[0] = 0;
        return EINVAL;
    }
    size_t length = wcslen(source);
    // The terminator needs a unit too: a size of 4 holds three units of text.
    if (length >= size)
    {
        destination[0] = 0;
        return ERANGE;
    }
    std::memcpy(destination, source, (length + 1) * sizeof(WCHAR));
    return 0;
}

const WCHAR* wcsstr(const WCHAR* text, const WCHAR* needle)
{
    if (*needle == 0)
        return text;
    for (; *text; ++text)
    {
        const WCHAR* a = text;
        const WCHAR* b = needle;
        // No test for the needle's end is needed: `*a` is not zero here, so it differs from the
        // terminator.
        while (*a && *a == *b)
        {
            ++a;
            ++b;
        }
        if (*b == 0)
            return text;
    }
    return nullptr;
}

WCHAR towupper(WCHAR c)
{
    if (IsSurrogate(c))
        return c;
    wint_t mapped = std::towupper(static_cast<wint_t>(c));
    // A mapping that does not fit one unit leaves the character unchanged.
    return mapped <= 0xFFFF ? static_cast<WCHAR>(mapped) : c;
}

WCHAR towlower(WCHAR c)
{
    if (IsSurrogate(c))
        return c;
    wint_t mapped = std::towlower(static_cast<wint_t>(c));
    return mapped <= 0xFFFF ? static_cast<WCHAR>(mapped) : c;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b)
{
    for (;; ++a, ++b)
    {
        int x = towlower(*a);
        int y = towlower(*b);
        // Equal units that are zero mean both texts ended together.
        if (x != y || x == 0)
            return x - y;
    }
}

int _stricmp(const char* a, const char* b)
{
    auto fold = [](char c) {
        // As unsigned, bytes from 0x80 up sort after ASCII.
        unsigned char u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    };
    for (;; ++a, ++b)
    {
        int x = fold(*a);
        int y = fold(*b);
        if (x != y || x == 0)
            return x - y;
    }
}
