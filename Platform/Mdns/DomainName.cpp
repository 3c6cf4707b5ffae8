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
}

bool MakeDomainName(std::string_view dotted, DomainName& name)
{
    if (dotted.empty())
        return false;
    std::string text(dotted);
    if (text.back() != '.')
        text.push_back('.');
    if (text.size() > kMaxName)
        return false;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t dot = text.find('.', start);
        const size_t length = dot - start;
        if (length == 0 || length > kMaxLabel)
            return false;
        start = dot + 1;
    }
    name.Dotted = std::move(text);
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
