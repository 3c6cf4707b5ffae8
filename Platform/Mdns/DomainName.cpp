// Domain names in dotted text form: checked at construction, compared without ASCII case.
#include "Platform/Mdns/MdnsEngine.h"

namespace Platform::Mdns
{
namespace
{
constexpr size_t kMaxLabel = 63;
constexpr size_t kMaxName = 255;

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the label that starts at `at` up to its closing dot, or to the end of the text: the
// bytes it stands for, with `at` moved past it (and past its dot). An escape is a backslash
// and the byte it keeps (a dot or a backslash inside a label), or a backslash and three
// decimal digits; false for an escape cut short or a value past a byte.
bool ReadLabel(std::string_view text, size_t& at, size_t& bytes, bool& closed)
{
    bytes = 0;
    closed = false;
    while (at < text.size())
    {
        const char c = text[at];
        if (c == '.')
        {
            ++at;
            closed = true;
            return true;
        }
        if (c != '\\')
        {
            ++at;
            ++bytes;
            continue;
        }
        if (at + 1 >= text.size())
            return false;
        if (!IsDigit(text[at + 1]))
        {
            at += 2;
            ++bytes;
            continue;
        }
        if (at + 3 >= text.size() || !IsDigit(text[at + 2]) || !IsDigit(text[at + 3]))
            return false;
        const int value = (text[at + 1] - '0') * 100 + (text[at + 2] - '0') * 10 + (text[at + 3] - '0');
        if (value > 255)
            return false;
        at += 4;
        ++bytes;
    }
    return true;
}
}

bool MakeDomainName(std::string_view dotted, DomainName& name)
{
    if (dotted.empty())
        return false;
    // Label and name bounds count the bytes a name has on the wire, where an escape ("\032"
    // for a space, as the engines write instance names) is one byte.
    size_t at = 0;
    size_t wire = 0;
    bool closed = false;
    while (at < dotted.size())
    {
        size_t bytes = 0;
        if (!ReadLabel(dotted, at, bytes, closed) || bytes == 0 || bytes > kMaxLabel)
            return false;
        wire += bytes + 1;
    }
    if (wire > kMaxName)
        return false;
    name.Dotted = std::string(dotted);
    if (!closed)
        name.Dotted.push_back('.');
    return true;
}

bool SameDomainName(const DomainName& a, const DomainName& b)
{
    if (a.Dotted.size() != b.Dotted.size())
        return false;
    for (size_t i = 0; i < a.Dotted.size(); ++i)
        if (LowerAscii(a.Dotted[i]) != LowerAscii(b.Dotted[i]))
            return false;
    return true;
}
}
