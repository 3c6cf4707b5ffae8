/*
 * Finds, creates and retypes the nodes of a settings tree. Find does the walking: it splits a path
 * into names and indexes and descends with FindChild and ChildAt, and when creating it adds the
 * missing levels. A parent owns its children, so a node pointer stays good while siblings are
 * added but ends when the node is removed or its parent changes kind.
 */
#include "ZIZizuzorir/Application/Settings/XNode.h"

#include <cctype>

namespace VX
{
bool XNode::KeysEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Setting bit 0x20 folds letter case: "A" (0x41) becomes 0x61, the same as "a".
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    return true;
}

void XNode::SetType(Type newType)
{
    // An unchanged kind keeps its value and children, which lets SetCount resize an array in
    // place. The key is not touched on a change either, so the parent still finds the node.
    if (type == newType)
        return;
    type = newType;
    text.clear();
    boolean = false;
    integer = 0;
    real = 0;
    children.clear();
}

void XNode::SetInt(int32_t value)
{
    SetType(Type::Integer);
    integer = value;
}

void XNode::SetString(const std::string& value)
{
    SetType(Type::String);
    text = value;
}

XNode* XNode::AddChild(Type childType)
{
    children.push_back(std::make_unique<XNode>());
    children.back()->type = childType;
    return children.back().get();
}

void XNode::SetCount(size_t count)
{
    SetType(Type::Array);
    if (children.size() > count)
        children.resize(count);
    while (children.size() < count)
        AddChild(Type::String);
}

void XNode::RemoveChild(size_t index)
{
    if (index < children.size())
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
}

XNode* XNode::FindChild(const std::string& childKey) const
{
    if (type != Type::Dict && type != Type::Array)
        return nullptr;
    // With duplicate keys the first child wins; children without a key are passed over.
    for (const auto& child : children)
        if (child->hasKey && KeysEqual(child->key, childKey))
            return child.get();
    return nullptr;
}

XNode* XNode::ChildAt(size_t index, bool create)
{
    if ((type == Type::Dict || type == Type::Array) && index < children.size())
        return children[index].get();
    if (!create)
        return nullptr;
    // A dict with children stays a dict so that they are not lost; anything else that is not an
    // array becomes one.
    if (type != Type::Array && !(type == Type::Dict && !children.empty()))
        SetType(Type::Array);
    // Asking a new node for index 2 makes elements 0, 1 and 2, all empty dicts.
    while (children.size() <= index)
        AddChild(Type::Dict);
    return children[index].get();
}

XNode* XNode::Find(const std::string& path, bool create)
{
    XNode* node = this;
    size_t at = 0;
    while (node && at < path.size())
    {
        // Extra dots are skipped, so "a..b" equals "a.b", and an empty path returns this node.
        if (path[at] == '.')
        {
            ++at;
            continue;
        }
        size_t end = path.find_first_of(".[", at);
        if (end == std::string::npos)
            end = path.size();
        // There is no name when "[" comes at once, as at the second index of "a[1][2]".
        if (end > at)
        {
            std::string name = path.substr(at, end - at);
            XNode* child = node->FindChild(name);
            if (!child && create)
            {
                // Changing the kind drops what the node held, including the elements of an array.
                if (node->type != Type::Dict)
                    node->SetType(Type::Dict);
                child = node->AddChild(Type::None);
                child->key = name;
                child->hasKey = true;
            }
            node = child;
            at = end;
        }
        if (node && at < path.size() && path[at] == '[')
        {
            size_t digits = ++at;
            size_t index = 0;
            while (at < path.size() && std::isdigit(static_cast<unsigned char>(path[at])))
            {
                // An index past any container's reach cannot name a child; keep it from wrapping.
                if (index < (size_t(1) << 32))
                    index = index * 10 + static_cast<size_t>(path[at] - '0');
                ++at;
            }
            // The highest index accepted is 1048575, which bounds how many elements ChildAt may
            // create for one path.
            if (at == digits || index >= (size_t(1) << 20))
                return nullptr;
            if (at < path.size() && path[at] == ']')
                ++at;
            node = node->ChildAt(index, create);
        }
    }
    return node;
}
}
