#include "ZIZizuzorir/Controls/ControlClassNames.h"

#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/Controls/GeneratedCodeClasses.h"

#include <map>
#include <set>
#include <string_view>
#include <vector>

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

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A name as a string literal, so that one of any characters stays on its line of a report.
std::string InQuotes(const std::string& text)
{
    return "\"" + JsonSkinStore::EscapeStringLiteral(text) + "\"";
}

// As the headers generated code includes name their types and macros: upper case throughout
// (the platform's LONG, LPARAM, LANGID; the C headers' LONG_MAX, LC_ALL), or "_" right after the
// L (L_tmpnam). A class of such a name would be that type or macro, or would be made one by a
// header a later build includes.
bool ReadsAsTypeOrMacro(const std::string& className)
{
    if (className.size() > 1 && className[1] == '_')
        return true;
    for (char c : className)
        if (c >= 'a' && c <= 'z')
            return false;
    return true;
}

// The names between the "::"s of a qualified name, a leading "::" left out: one for a name
// without any, an empty one wherever two "::"s meet or one ends the text.
std::vector<std::string_view> QualifiedNameParts(std::string_view text)
{
    if (text.substr(0, 2) == "::")
        text.remove_prefix(2);
    std::vector<std::string_view> parts;
    for (;;)
    {
        const size_t separator = text.find("::");
        parts.push_back(text.substr(0, separator));
        if (separator == std::string_view::npos)
            return parts;
        text.remove_prefix(separator + 2);
    }
}

}

std::string GeneratedClassRefusal(const std::string& className)
{
    // Files generated code includes by name, which a skeleton's header would stand in for.
    static const std::set<std::string> kFiles = {"stringtables", "controlclassregistrations", "appcontrols_pch",
                                                 "control"};
    // What generated code has under other names: the registrations' factory handle
    // ControlFactoryRCPtr, the support header's notification handles and handler table.
    static const std::set<std::string> kTaken = {"LControlFactory", "LNotificationDistributor", "LConstNotification",
                                                 "LSkeletonNotificationHandler"};
    const std::string stem = className.substr(1);
    if (stem.size() + 4 > kMaxSkeletonFileNameBytes)
        return "its skeleton's file name would be longer than " + std::to_string(kMaxSkeletonFileNameBytes) + " bytes";
    // Generated code names each class's handle "<class without L>RCPtr" (LabelRCPtr, a
    // skeleton's FooRCPtr): a class of such a name would be a handle.
    if (std::string_view(className).substr(1).size() > 5 &&
        std::string_view(className).substr(className.size() - 5) == "RCPtr")
        return InQuotes(className) + " reads as the name of a handle of generated code (\"<class>RCPtr\")";
    if (ReadsAsTypeOrMacro(className))
        return InQuotes(className) +
               " reads as the name of a type or macro of the headers generated code includes (upper case throughout, "
               "as LONG and LPARAM, or \"_\" after the L)";
    if (kFiles.count(Lower(stem)) > 0)
        return "its header " + InQuotes(stem + ".h") +
               " would stand in for the generated code's own, letter case ignored";
    if (kTaken.count(className) > 0)
        return InQuotes(className) + " names something else in generated code";
    return std::string();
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

void GetControlClassInfo(const StringW& className, const ControlClassIndex& list, const LControlFactory& factory,
                         ControlClassInfo& info)
{
    info.name = JsonSkin::ToUtf8(className);
    info.implementingClass.clear();
    info.baseClass.clear();
    if (const ControlClassInfo* record = list.Find(info.name))
    {
        info.implementingClass = record->implementingClass;
        info.baseClass = record->baseClass;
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
    // How often each name occurs, and how many of those the list moved to the front: the
    // listed ones go first, in the list's order, then the rest in theirs.
    std::map<StringW, std::pair<uint32_t, uint32_t>> counts;
    for (const StringW& name : names)
        ++counts[name].first;
    StringArrayT ordered;
    for (const ControlClassInfo& record : list)
    {
        auto name = counts.find(JsonSkin::ToWide(record.name));
        if (name != counts.end() && name->second.second < name->second.first)
        {
            ++name->second.second;
            ordered.AddString(name->first);
        }
    }
    for (const StringW& name : names)
    {
        uint32_t& moved = counts[name].second;
        if (moved > 0)
            --moved;
        else
            ordered.AddString(name);
    }
    names = ordered;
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
    for (std::string_view name : QualifiedNameParts(text))
        if (!IsIdentifier(std::string(name)))
            return false;
    return true;
}

bool IsImplementingClassName(const std::string& text)
{
    // The words of C++ that are no names (a hand-edited "C++ Class" may be any text).
    static const std::set<std::string> kKeywords = {
        "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
        "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
        "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
        "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
        "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
        "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
        "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
        "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
        "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
        "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
        "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
        "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
        "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
        "xor_eq"};
    if (!IsQualifiedIdentifier(text))
        return false;
    const std::vector<std::string_view> names = QualifiedNameParts(text);
    for (std::string_view name : names)
        if (kKeywords.count(std::string(name)) > 0)
            return false;
    return names.back() != "L";
}

bool IsSkeletonClassName(const std::string& text)
{
    return text.size() > 1 && text[0] == 'L' && IsIdentifier(text.substr(1));
}

bool IsGeneratedCodeClass(const std::string& className)
{
#define VX_GENERATED_CODE_CLASS_NAME(name) "L" #name,
    static const std::set<std::string> kClasses = {VX_GENERATED_CODE_CLASSES(VX_GENERATED_CODE_CLASS_NAME)};
#undef VX_GENERATED_CODE_CLASS_NAME
    return kClasses.count(className) > 0;
}

std::map<std::string, std::string> RefusedGeneratedClasses(const ControlClassList& list)
{
    std::map<std::string, std::string> refused;
    // The names of the classes of each implementing class, and of each file name in lower case.
    std::map<std::string, std::set<std::string>> byClass, byFile;
    for (const ControlClassInfo& record : list)
    {
        const std::string& className = record.implementingClass;
        if (!IsSkeletonClassName(className) || IsGeneratedCodeClass(className))
            continue;
        const std::string own = GeneratedClassRefusal(className);
        if (!own.empty())
            refused.emplace(record.name, own);
        byClass[className].insert(record.name);
        byFile[Lower(className.substr(1))].insert(record.name);
    }
    auto refuseShared = [&refused](const std::set<std::string>& names, const std::string& what) {
        if (names.size() < 2)
            return;
        for (const std::string& name : names)
            for (const std::string& other : names)
                if (other != name)
                {
                    refused.emplace(name, "class " + InQuotes(other) + " " + what);
                    break;
                }
    };
    for (const auto& [className, names] : byClass)
        refuseShared(names, "makes the same class " + className);
    for (const auto& [file, names] : byFile)
        refuseShared(names, "makes a skeleton of the same file name, letter case ignored");
    return refused;
}

std::string NewControlClassRefusal(const ControlClassInfo& added, const ControlClassList& others)
{
    ControlClassList list;
    for (const ControlClassInfo& record : others)
        if (record.name != added.name && record.name.rfind("Framework.", 0) != 0)
            list.push_back(record);
    if (IsGeneratedCodeClass(added.implementingClass))
        return InQuotes(added.implementingClass) + " is a class of the framework's";
    list.push_back(added);
    const auto refused = RefusedGeneratedClasses(list);
    const auto found = refused.find(added.name);
    return found == refused.end() ? std::string() : found->second;
}
}
