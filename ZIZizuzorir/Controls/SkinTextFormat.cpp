/*
 * Checks a skin text's conversions against those its caller declares, and writes the arguments
 * into it only when both agree. The scan that collects the conversions also proves each percent
 * sign well formed, which lets the replacing loop read the character after one without testing
 * again.
 */
#include "ZIZizuzorir/Controls/SkinTextFormat.h"

#include "ZIZizuzorir/ObjectBase/Exception.h"

#include <cstring>

namespace VX
{
StringW SkinTextArgument::ToText() const
{
    if (mKind == 's')
        return mText;
    return StringW(std::to_string(mNumber).c_str());
}

std::optional<std::string> SkinTextConversions(const StringW& text)
{
    std::string conversions;
    const WCHAR* chars = text.GetString();
    int32_t length = text.GetLength();
    for (int32_t at = 0; at < length; ++at)
    {
        if (chars[at] != u'%')
            continue;
        // Steps onto the character after the sign, so the second half of "%%" is not taken for a
        // new conversion. "%5d" fails here, as "5" is no kind.
        if (++at == length)
            return std::nullopt;
        WCHAR kind = chars[at];
        if (kind == u'%')
            continue;
        if (kind != u'd' && kind != u'u' && kind != u's')
            return std::nullopt;
        conversions += static_cast<char>(kind);
    }
    return conversions;
}

StringW FormatSkinText(const StringW& text, const char* conversions, std::initializer_list<SkinTextArgument> arguments)
{
    std::string declared = conversions ? conversions : "";
    std::string passed;
    for (const SkinTextArgument& argument : arguments)
        passed += argument.Kind();
    if (passed != declared)
        VX_THROW_LOGIC_ERROR("the arguments are not of the declared conversions");

    StringW out;
    // A malformed text yields no value, which equals no string, so it takes this branch too.
    if (SkinTextConversions(text) != declared)
    {
        for (const SkinTextArgument& argument : arguments)
        {
            if (!out.IsEmpty())
                out += StringW(u" ");
            out += argument.ToText();
        }
        return out;
    }
    const SkinTextArgument* next = arguments.begin();
    const WCHAR* chars = text.GetString();
    int32_t length = text.GetLength();
    int32_t plainFrom = 0;
    for (int32_t at = 0; at < length; ++at)
    {
        if (chars[at] != u'%')
            continue;
        out += text.Mid(plainFrom, at - plainFrom);
        ++at;
        // The matching conversions guarantee an argument for each step of next; "%%" uses none up.
        out += chars[at] == u'%' ? StringW(u"%") : (next++)->ToText();
        plainFrom = at + 1;
    }
    out += text.Mid(plainFrom, length - plainFrom);
    return out;
}
}
