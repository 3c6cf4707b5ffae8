/*
 * Folds, compares, splits and joins registry names. Folding and comparing share one per-unit fold,
 * so two names are equal exactly when their folded forms are. Splitting and then joining a path
 * drops its trailing separator, which gives the store one spelling to look up.
 */
#include "Platform/Registry/RegistryNames.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace Platform
{
namespace
{
// C.UTF-8 is built into the C library, so its case tables are there in every process; the
// process's own locale (which a program may change) must not decide how names fold.
locale_t FoldLocale()
{
    // Made once, on first use, and kept for the life of the process. If it cannot be made, only
    // ASCII letters fold.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char16_t FoldUnit(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c; // half of a pair: left alone
    locale_t locale = FoldLocale();
    if (!locale)
        return c;
    wint_t upper = towupper_l(static_cast<wint_t>(c), locale);
    // A result that needs more than one unit is dropped, so folding never changes a name's length;
    // RegistryNamesEqual relies on that when it compares sizes first.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}
}

std::u16string FoldRegistryName(const std::u16string& name)
{
    std::u16string folded = name;
    for (char16_t& c : folded)
        c = FoldUnit(c);
    return folded;
}

bool RegistryNamesEqual(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldUnit(a[i]) != FoldUnit(b[i]))
            return false;
    return true;
}

bool SplitRegistryPath(const std::u16string& path, std::vector<std::u16string>* components)
{
    components->clear();
    std::u16string text = path;
    // Only one separator is dropped: `A\\` becomes `A\`, whose last part is empty, and the path is
    // refused.
    if (!text.empty() && text.back() == u'\\')
        text.pop_back();
    if (text.empty())
        return true;
    size_t start = 0;
    for (;;)
    {
        // For `Software\Foo` the first pass finds the separator at 8 and takes `Software`; the
        // next starts at 9, finds none and ends with `Foo`.
        size_t end = text.find(u'\\', start);
        std::u16string part = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (part.empty() || part.size() > kMaxRegistryKeyNameLength)
            return false;
        components->push_back(std::move(part));
        if (end == std::u16string::npos)
            return true;
        start = end + 1;
    }
}

std::u16string JoinRegistryPath(const std::vector<std::u16string>& components)
{
    std::u16string path;
    for (const auto& part : components)
    {
        if (!path.empty())
            path += u'\\';
        path += part;
    }
    return path;
}
}
