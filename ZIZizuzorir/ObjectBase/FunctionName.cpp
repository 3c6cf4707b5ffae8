#include "ZIZizuzorir/ObjectBase/FunctionName.h"

#include <cctype>
#include <map>

namespace VX::Detail
{
namespace
{
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// "T = VX::LFont; int N = 4" -> {T: VX::LFont, N: 4}. Arguments hold no ';' at the outer level.
std::map<std::string, std::string, std::less<>> ParseBindings(std::string_view bindings)
{
    std::map<std::string, std::string, std::less<>> result;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= bindings.size(); ++i)
    {
        char c = i < bindings.size() ? bindings[i] : ';';
        if (c == '<' || c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == '>' || c == ')' || c == ']' || c == '}')
            --depth;
        else if (c == ';' && depth == 0)
        {
            std::string_view binding = bindings.substr(start, i - start);
            size_t equals = binding.find(" = ");
            if (equals != std::string_view::npos)
            {
                // A non-type parameter comes with its type: "unsigned int G = 1".
                std::string_view parameter = Trim(binding.substr(0, equals));
                parameter = parameter.substr(parameter.find_last_of(' ') + 1);
                result.emplace(std::string(parameter), std::string(Trim(binding.substr(equals + 3))));
            }
            start = i + 1;
        }
    }
    return result;
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Replaces template parameters inside <...> by their bound arguments.
std::string Substitute(std::string_view name, const std::map<std::string, std::string, std::less<>>& bindings)
{
    std::string out;
    int angle = 0;
    for (size_t i = 0; i < name.size();)
    {
        char c = name[i];
        if (angle > 0 && IsIdentifierChar(c) && (i == 0 || !IsIdentifierChar(name[i - 1])))
        {
            size_t end = i;
            while (end < name.size() && (IsIdentifierChar(name[end]) || name[end] == ':'))
                ++end;
            std::string_view word = name.substr(i, end - i);
            auto bound = bindings.find(word);
            out += bound != bindings.end() ? std::string_view(bound->second) : word;
            i = end;
            continue;
        }
        if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        out += c;
        ++i;
    }
    return out;
}
}

std::string QualifiedFunctionName(std::string_view pretty)
{
    // gcc ends a template's name with "[with T = X; int N = 4]" and names the parameters in the
    // qualified name, so they are bound here; clang ends it with "[T = X, N = 4]" and names the
    // arguments already.
    std::string_view bindings;
    size_t with = pretty.rfind(" [with ");
    size_t clangBindings = pretty.rfind(" [");
    if (with != std::string_view::npos && pretty.back() == ']')
    {
        bindings = pretty.substr(with + 7, pretty.size() - with - 8);
        pretty = pretty.substr(0, with);
    }
    else if (clangBindings != std::string_view::npos && pretty.back() == ']' &&
             pretty.find(" = ", clangBindings) != std::string_view::npos)
    {
        pretty = pretty.substr(0, clangBindings);
    }
    pretty = Trim(pretty);

    // Drop the qualifiers after the parameter list, then the parameter list itself.
    for (std::string_view qualifier : {" const", " volatile", " &&", " &"})
        while (pretty.size() > qualifier.size() && pretty.ends_with(qualifier))
            pretty.remove_suffix(qualifier.size());
    if (pretty.ends_with(")"))
    {
        int depth = 0;
        for (size_t i = pretty.size(); i-- > 0;)
        {
            if (pretty[i] == ')')
                ++depth;
            else if (pretty[i] == '(' && --depth == 0)
            {
                pretty = pretty.substr(0, i);
                break;
            }
        }
    }

    // The name starts after the last blank outside brackets (the return type and "virtual"
    // or "static" stand before it); "operator new" and the like keep their blank.
    int depth = 0;
    for (size_t i = pretty.size(); i-- > 0;)
    {
        char c = pretty[i];
        if (c == '>' || c == ')')
            ++depth;
        else if ((c == '<' || c == '(') && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0 && !pretty.substr(0, i).ends_with("operator"))
        {
            pretty = pretty.substr(i + 1);
            break;
        }
    }
    return bindings.empty() ? std::string(pretty) : Substitute(pretty, ParseBindings(bindings));
}
}
