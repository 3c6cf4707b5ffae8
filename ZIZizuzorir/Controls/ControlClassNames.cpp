#include "ZIZizuzorir/Controls/ControlClassNames.h"

#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"

#include <string_view>

namespace VX::SkinUtils
{
namespace
{
bool IsIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
}

std::string MakeIdentifier(const std::string& text)
{
    std::string identifier = text;
    for (char& c : identifier)
        if (!IsIdentifierCharacter(c))
            c = '_';
    if (identifier.empty() || IsDigit(identifier[0]))
        identifier.insert(identifier.begin(), '_');
    return identifier;
}

std::string DeriveBaseClass(const StringW& className)
{
    static const struct
    {
        std::u16string_view part;
        const char* base;
    } kBases[] = {
        {u"Dialog", "LDialog"}, {u"Panel", "LPanel"}, {u"View", "LScrollView"}, {u"TabControl", "LTabControl"}};
    const std::u16string_view name(className.GetString());
    for (const auto& base : kBases)
        if (name.find(base.part) != std::u16string_view::npos)
            return base.base;
    return "LControl";
}

void GetControlClassInfo(const StringW& className, const ControlClassList& list, const LControlFactory& factory,
                         ControlClassInfo& info)
{
    info.name = JsonSkin::ToUtf8(className);
    info.implementingClass.clear();
    info.baseClass.clear();
    for (const ControlClassInfo& record : list)
        if (record.name == info.name)
        {
            info.implementingClass = record.implementingClass;
            info.baseClass = record.baseClass;
            break;
        }
    if (!info.implementingClass.empty())
        return;
    // A class the program registers names the class its create function makes; nothing needs
    // to be made to learn it.
    const StringW registered = factory.GetControlClassName(className);
    info.implementingClass = registered.IsEmpty() ? MakeIdentifier("L" + info.name) : JsonSkin::ToUtf8(registered);
    info.baseClass = DeriveBaseClass(className);
}

void OrderClassNamesByList(const ControlClassList& list, StringArrayT& names)
{
    int32_t next = 0;
    for (const ControlClassInfo& record : list)
    {
        const int32_t found = names.Find(JsonSkin::ToWide(record.name), true, next);
        if (found < 0)
            continue;
        if (found != next)
        {
            StringW name;
            names.RemoveItem(static_cast<uint32_t>(found), name);
            names.InsertAt(static_cast<uint32_t>(next), name);
        }
        ++next;
    }
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || IsDigit(text[0]))
        return false;
    for (char c : text)
        if (!IsIdentifierCharacter(c))
            return false;
    return true;
}

bool IsQualifiedIdentifier(const std::string& text)
{
    std::string_view rest(text);
    if (rest.substr(0, 2) == "::")
        rest.remove_prefix(2);
    for (;;)
    {
        const size_t separator = rest.find("::");
        if (!IsIdentifier(std::string(rest.substr(0, separator))))
            return false;
        if (separator == std::string_view::npos)
            return true;
        rest.remove_prefix(separator + 2);
    }
}

bool IsImplementingClassName(const std::string& text)
{
    const size_t last = text.rfind("::");
    return IsQualifiedIdentifier(text) && text.substr(last == std::string::npos ? 0 : last + 2) != "L";
}

bool IsSkeletonClassName(const std::string& text)
{
    return text.size() > 1 && text[0] == 'L' && IsIdentifier(text.substr(1));
}
}
