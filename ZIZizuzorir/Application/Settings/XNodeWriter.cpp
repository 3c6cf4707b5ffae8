// The property-list text of a tree, and its safe writing to a file.
#include "ZIZizuzorir/Application/Settings/XNode.h"

#include "ZIZizuzorir/Utilities/Storage/StagedTextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace VX
{
namespace
{
constexpr char kLineEnd[] = "\r\n";

void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        // A reader turns a line end written as it is into "\n": a carriage return kept in a
        // value goes as a character reference.
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
}

std::string Attributes(const XNode& node)
{
    std::string attributes;
    if (node.flags & XNode::kVisible)
        attributes += " visible=\"true\"";
    if (node.flags & XNode::kLocked)
        attributes += " locked=\"true\"";
    return attributes;
}

void AppendNode(std::string& out, const XNode& node, int depth, bool keyed)
{
    if (node.type == XNode::Type::None)
        return;
    out.append(static_cast<size_t>(depth), '\t');
    if (keyed)
    {
        out += "<key>";
        AppendEscaped(out, node.key);
        out += "</key>";
    }
    std::string attributes = Attributes(node);
    auto textElement = [&](const char* name, const std::string& value) {
        out += std::string("<") + name + attributes + ">";
        AppendEscaped(out, value);
        out += std::string("</") + name + ">";
    };
    auto container = [&](const char* name) {
        // Children without a value (a key with nothing after it) are not written: a container
        // of only such children is written empty, as it reads back.
        bool written = std::any_of(node.children.begin(), node.children.end(),
                                   [](const auto& child) { return child->type != XNode::Type::None; });
        if (!written)
        {
            out += std::string("<") + name + attributes + "/>" + kLineEnd;
            return;
        }
        out += std::string("<") + name + attributes + ">" + kLineEnd;
        for (const auto& child : node.children)
            AppendNode(out, *child, depth + 1, node.type == XNode::Type::Dict);
        out.append(static_cast<size_t>(depth), '\t');
        out += std::string("</") + name + ">" + kLineEnd;
    };
    char number[64];
    switch (node.type)
    {
    case XNode::Type::String:
        textElement("string", node.text);
        break;
    // Data is escaped as strings are: one "<" or "&" must not make the whole file unreadable.
    case XNode::Type::Data:
        textElement("data", node.text);
        break;
    case XNode::Type::Bool:
        out += std::string("<") + (node.boolean ? "true" : "false") + attributes + "/>";
        break;
    case XNode::Type::Integer:
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(node.integer));
        textElement("integer", number);
        break;
    case XNode::Type::Real:
        std::snprintf(number, sizeof number, "%f", static_cast<double>(node.real));
        textElement("real", number);
        break;
    case XNode::Type::Dict:
        container("dict");
        return;
    case XNode::Type::Array:
        container("array");
        return;
    case XNode::Type::None:
        return;
    }
    out += kLineEnd;
}
}

std::string XNode::Output() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += kLineEnd;
    out += "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
    out += kLineEnd;
    out += "<plist version=\"1.0\">";
    out += kLineEnd;
    AppendNode(out, *this, 0, false);
    out += "</plist>";
    out += kLineEnd;
    return out;
}

int XNode::SaveFile(const std::string& path) const
{
    // The common settings folder is every user's: the text goes whole into a file beside the
    // document under a name nobody can foresee, made by this save alone, which then takes the
    // document's place. Nothing planted beside it (a link, a file of someone else's) is written
    // through or removed.
    try
    {
        StagedTextFile staged(path, Output());
        staged.Commit();
        return 0;
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), failure.what());
        return EIO;
    }
}
}
